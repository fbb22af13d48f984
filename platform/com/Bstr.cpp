/*
 * Builds and frees length-prefixed texts, each in a single malloc block, and moves their ownership
 * through Bstr. Callers hold a pointer just past the prefix, so measuring and freeing step back by
 * the prefix size to reach the block's start. Bstr's assignment and Out() free the old text before
 * the slot is reused.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform::com {
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

char* Block(BSTR text) { return text - kPrefix; }

}  // namespace

BSTR SysAllocStringLen(std::string_view text) {
  // Leaves room for prefix and terminator, so the sum below cannot wrap even with a 32-bit size_t.
  if (text.size() > std::numeric_limits<std::uint32_t>::max() - kPrefix - 1) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kPrefix + text.size() + 1));
  if (block == nullptr) return nullptr;
  const auto length = static_cast<std::uint32_t>(text.size());
  std::memcpy(block, &length, kPrefix);
  if (!text.empty()) std::memcpy(block + kPrefix, text.data(), text.size());
  block[kPrefix + text.size()] = '\0';
  return block + kPrefix;
}

BSTR SysAllocString(const char* text) { return text == nullptr ? nullptr : SysAllocStringLen(text); }

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(Block(text));
}

std::uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t length;
  std::memcpy(&length, Block(text), kPrefix);
  return length;
}

std::string_view BstrText(BSTR text) {
  return text == nullptr ? std::string_view() : std::string_view(text, SysStringLen(text));
}

Bstr::Bstr(std::string_view text) : text_(SysAllocStringLen(text)) {
  if (text_ == nullptr) throw std::bad_alloc();
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  // Without this test a self-move would free the text and then keep the dangling pointer.
  if (this != &other) {
    SysFreeString(text_);
    text_ = other.Detach();
  }
  return *this;
}

Bstr Bstr::Attach(BSTR text) {
  Bstr owner;
  owner.text_ = text;
  return owner;
}

BSTR Bstr::Detach() {
  BSTR text = text_;
  text_ = nullptr;
  return text;
}

BSTR* Bstr::Out() {
  SysFreeString(text_);
  text_ = nullptr;
  return &text_;
}

}  // namespace platform::com
