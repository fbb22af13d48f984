#pragma once
// The IUnknown (and, for a class with a dual interface, IDispatch) of a
// component's class, as a base to derive from:
//
//   class CFoo final : public ComClass<CFoo, IFoo, IObjectSafety> {
//     using Base = ComClass<CFoo, IFoo, IObjectSafety>;
//    public:
//     explicit CFoo(ComModule& module) : Base(module) {}
//     ...
//   };
//
// QueryInterface answers IUnknown, each listed interface and, for the one
// listed interface derived from IDispatch (it must come first), IDispatch;
// GetIDsOfNames and Invoke run on that interface's kDispatch table. The
// object counts as alive in its module from construction to destruction.
//
// Apartment rule: the object belongs to the thread that created it. Calls
// through QueryInterface and IDispatch from any other thread get
// RPC_E_WRONG_THREAD; members called through the vtable check
// ApartmentCheck() themselves. AddRef and Release work from any thread.
#include <atomic>
#include <new>
#include <thread>
#include <tuple>
#include <type_traits>

#include "platform/com/ComModule.h"
#include "platform/com/Dispatch.h"
#include "platform/com/DispatchTable.h"

namespace platform::com {

template <class Derived, class... Interfaces>
class ComObjectImpl : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "a class has at least one interface");
  static_assert(((Interfaces::kIid != IUnknown::kIid) && ...), "IUnknown comes with every interface");

 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (const HRESULT hr = ApartmentCheck(); hr != S_OK) return hr;
    void* found = nullptr;
    if (iid == IUnknown::kIid)
      found = static_cast<IUnknown*>(static_cast<First*>(this));
    else
      ((found = found != nullptr ? found : Match<Interfaces>(iid)), ...);
    if (found == nullptr) return E_NOINTERFACE;
    AddRef();
    *object = found;
    return S_OK;
  }
  std::uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
  std::uint32_t Release() override {
    const std::uint32_t left = references_.fetch_sub(1) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  explicit ComObjectImpl(ComModule& module) : module_(module) { module_.ObjectCreated(); }
  ~ComObjectImpl() { module_.ObjectDestroyed(); }

  // S_OK on the creating thread, RPC_E_WRONG_THREAD on any other.
  HRESULT ApartmentCheck() const { return std::this_thread::get_id() == creator_ ? S_OK : RPC_E_WRONG_THREAD; }
  ComModule& Module() const { return module_; }
  // QueryInterface's outcome for `iid`, keeping no reference.
  HRESULT Queried(const GUID& iid) {
    void* object = nullptr;
    const HRESULT hr = QueryInterface(iid, &object);
    if (object != nullptr) static_cast<IUnknown*>(object)->Release();
    return hr;
  }

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  template <class I>
  void* Match(const GUID& iid) {
    if (iid == I::kIid) return static_cast<I*>(this);
    if constexpr (std::is_base_of_v<IDispatch, I>)
      if (iid == IDispatch::kIid) return static_cast<IDispatch*>(static_cast<I*>(this));
    return nullptr;
  }

  ComModule& module_;
  const std::thread::id creator_ = std::this_thread::get_id();
  std::atomic<std::uint32_t> references_{0};
};

// The same with IDispatch answered from the first interface's kDispatch.
template <class Derived, class Dual, class... Others>
class DualObjectImpl : public ComObjectImpl<Derived, Dual, Others...> {
  using Base = ComObjectImpl<Derived, Dual, Others...>;
  static_assert(std::is_base_of_v<IDispatch, Dual>, "the dual interface comes first");
  static_assert((!std::is_base_of_v<IDispatch, Others> && ...), "one dual interface per class");

 public:
  HRESULT GetTypeInfoCount(std::uint32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t, const DispatchTable** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *info = &Dual::kDispatch;
    return S_OK;
  }
  HRESULT GetIDsOfNames(const GUID& iid, const char* const* names, std::uint32_t count, std::uint32_t,
                        std::int32_t* dispIds) override {
    if (const HRESULT hr = this->ApartmentCheck(); hr != S_OK) return hr;
    return TableGetIDsOfNames(Dual::kDispatch, iid, names, count, dispIds);
  }
  HRESULT Invoke(std::int32_t dispId, const GUID& iid, std::uint32_t, std::uint16_t flags, const DispParams* params,
                 Variant* result, std::uint32_t* argError) override {
    if (result != nullptr) result->Clear();
    if (const HRESULT hr = this->ApartmentCheck(); hr != S_OK) return hr;
    return TableInvoke(Dual::kDispatch, static_cast<Dual*>(this), dispId, iid, flags, params, result, argError);
  }

 protected:
  explicit DualObjectImpl(ComModule& module) : Base(module) {}
};

namespace detail {
template <class Derived, class... Interfaces>
struct ComClassOf {
  using type = std::conditional_t<std::disjunction_v<std::is_base_of<IDispatch, Interfaces>...>,
                                  DualObjectImpl<Derived, Interfaces...>, ComObjectImpl<Derived, Interfaces...>>;
};
}  // namespace detail

template <class Derived, class... Interfaces>
using ComClass = typename detail::ComClassOf<Derived, Interfaces...>::type;

// Creates a T (constructed from the module and `args`) and stores its
// interface `iid` in `*object`; usable as a CreateFunction. E_POINTER for a
// null `object`, E_OUTOFMEMORY, or E_NOINTERFACE (nothing is left alive).
template <class T, class... Args>
HRESULT CreateObject(ComModule& module, const GUID& iid, void** object, Args... args) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  T* created = nullptr;
  try {
    created = new T(module, args...);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
  created->AddRef();
  const HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

}  // namespace platform::com
