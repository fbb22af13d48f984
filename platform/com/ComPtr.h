#pragma once
// Holds one reference to an interface and releases it when it goes.
#include <utility>

#include "platform/com/Unknown.h"

namespace platform::com {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference of its own.
  explicit ComPtr(T* pointer) : pointer_(pointer) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
  ComPtr& operator=(const ComPtr& other) {
    ComPtr copy(other);
    std::swap(pointer_, copy.pointer_);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr moved(std::move(other));
    std::swap(pointer_, moved.pointer_);
    return *this;
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Releases the reference held.
  void Reset() {
    if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
  }
  // For out arguments that hand over a reference (QueryInterface,
  // CreateInstance): releases the current one first.
  void** OutVoid() {
    Reset();
    return reinterpret_cast<void**>(&pointer_);
  }

  // QueryInterface for another interface of the same object.
  template <class U>
  HRESULT As(ComPtr<U>& other) const {
    if (pointer_ == nullptr) return E_POINTER;
    return pointer_->QueryInterface(U::kIid, other.OutVoid());
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace platform::com
