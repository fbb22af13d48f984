#pragma once
// Builds the rows of a member table from the interface's own virtual
// functions, so argument types come from the signature and cannot drift:
//
//   constexpr DispatchMember kMembers[] = {
//       DispMethod<&ICrdMan::SendCmd>("SendCmd", 1, "strAPDU", "method SendCmd"),
//       DispPropertyGet<&ICrdMan::get_pOutVal>("pOutVal", 3, "property pOutVal"),
//   };
//   const DispatchTable ICrdMan::kDispatch{"ICrdMan", ICrdMan::kIid, kMembers};
//
// A member is `HRESULT F(in..., out)`: [in] arguments are BSTR or int32_t,
// the optional last [out, retval] argument is BSTR* or int32_t*. The out
// slot starts as 0 or a null BSTR, so a member that does not write it gives
// 0 or an empty text.
#include <cstdint>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/DispatchTable.h"

namespace platform::com {
namespace binding {

template <class T>
struct InArg;
template <>
struct InArg<BSTR> {
  static constexpr VarType kType = VarType::Bstr;
  static BSTR From(const Variant& value) { return value.BstrValue(); }
};
template <>
struct InArg<std::int32_t> {
  static constexpr VarType kType = VarType::Int32;
  static std::int32_t From(const Variant& value) { return value.Int(); }
};

template <class T>
struct OutArg;
template <>
struct OutArg<BSTR*> {
  static constexpr VarType kType = VarType::Bstr;
  using Slot = BSTR;
  static Variant Take(BSTR text) { return Variant::FromBstr(text); }
  static void Drop(BSTR text) { SysFreeString(text); }
};
template <>
struct OutArg<std::int32_t*> {
  static constexpr VarType kType = VarType::Int32;
  using Slot = std::int32_t;
  static Variant Take(std::int32_t value) { return Variant(value); }
  static void Drop(std::int32_t) {}
};

template <class T>
inline constexpr bool kIsOut = std::is_same_v<T, BSTR*> || std::is_same_v<T, std::int32_t*>;

template <class M>
struct Signature;
template <class C, class... A>
struct Signature<HRESULT (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr std::size_t kCount = sizeof...(A);
};
template <class C, class... A>
struct Signature<HRESULT (C::*)(A...) noexcept> : Signature<HRESULT (C::*)(A...)> {};

template <auto Method>
struct Member {
  using Sig = Signature<decltype(Method)>;
  template <std::size_t I>
  using Arg = std::tuple_element_t<I, typename Sig::Args>;

  static constexpr bool HasOut() {
    if constexpr (Sig::kCount == 0)
      return false;
    else
      return kIsOut<Arg<Sig::kCount - 1>>;
  }
  static constexpr std::size_t kIn = HasOut() ? Sig::kCount - 1 : Sig::kCount;
  static_assert(kIn <= kMaxDispatchArguments, "too many arguments for a dispatch member");

  static constexpr VarType ResultType() {
    if constexpr (HasOut())
      return OutArg<Arg<kIn>>::kType;
    else
      return VarType::Empty;
  }
  static constexpr std::array<VarType, kMaxDispatchArguments> ArgTypes() {
    return TypesOf(std::make_index_sequence<kIn>{});
  }

  static HRESULT Call(void* itf, const Variant* args, Variant* result) {
    try {
      return CallWith(static_cast<typename Sig::Class*>(itf), args, result, std::make_index_sequence<kIn>{});
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  template <std::size_t... I>
  static constexpr std::array<VarType, kMaxDispatchArguments> TypesOf(std::index_sequence<I...>) {
    return {InArg<Arg<I>>::kType...};
  }

  template <std::size_t... I>
  static HRESULT CallWith(typename Sig::Class* self, const Variant* args, Variant* result, std::index_sequence<I...>) {
    if constexpr (HasOut()) {
      using Out = OutArg<Arg<kIn>>;
      typename Out::Slot slot{};
      const HRESULT hr = (self->*Method)(InArg<Arg<I>>::From(args[I])..., &slot);
      if (Succeeded(hr) && result != nullptr)
        *result = Out::Take(slot);
      else
        Out::Drop(slot);
      return hr;
    } else {
      return (self->*Method)(InArg<Arg<I>>::From(args[I])...);
    }
  }
};

consteval std::size_t CountWords(const char* text) {
  std::size_t words = 0;
  bool inWord = false;
  for (const char* c = text; *c != '\0'; ++c) {
    const bool blank = *c == ' ';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

}  // namespace binding

// A method row. `argNames` names the [in] arguments, separated by blanks;
// `help` may be nullptr. A count of names that does not match the signature
// does not compile.
template <auto Method>
consteval DispatchMember DispMethod(const char* name, std::int32_t dispId, const char* argNames, const char* help) {
  using M = binding::Member<Method>;
  if (binding::CountWords(argNames) != M::kIn) throw "argument names do not match the signature";
  return DispatchMember{.name = name,
                        .dispId = dispId,
                        .kind = MemberKind::Method,
                        .argCount = static_cast<std::uint8_t>(M::kIn),
                        .argTypes = M::ArgTypes(),
                        .argNames = argNames,
                        .resultType = M::ResultType(),
                        .helpString = help,
                        .call = &M::Call};
}

// A property-get row: no [in] arguments, one [out, retval].
template <auto Method>
consteval DispatchMember DispPropertyGet(const char* name, std::int32_t dispId, const char* help) {
  using M = binding::Member<Method>;
  static_assert(M::kIn == 0 && M::HasOut(), "a property get takes only its out argument");
  return DispatchMember{.name = name,
                        .dispId = dispId,
                        .kind = MemberKind::PropertyGet,
                        .argCount = 0,
                        .argTypes = M::ArgTypes(),
                        .argNames = "",
                        .resultType = M::ResultType(),
                        .helpString = help,
                        .call = &M::Call};
}

}  // namespace platform::com
