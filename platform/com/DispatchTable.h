#pragma once
// The member table of a dual interface: names, dispatch ids, kinds,
// argument types and help texts, and for each member the call that unpacks
// the arguments into the interface's own virtual function. Tables are built
// at compile time with DispMethod/DispPropertyGet (DispatchBinding.h).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/Dispatch.h"

namespace platform::com {

enum class MemberKind : std::uint8_t { Method, PropertyGet };

inline constexpr std::size_t kMaxDispatchArguments = 8;

// Calls the member on `itf` (the interface the table describes) with
// arguments already coerced to the declared types; stores the out value in
// `result` (may be null) when the member succeeds.
using MemberCall = HRESULT (*)(void* itf, const Variant* args, Variant* result);

struct DispatchMember {
  const char* name;
  std::int32_t dispId;
  MemberKind kind;
  std::uint8_t argCount;
  std::array<VarType, kMaxDispatchArguments> argTypes;
  const char* argNames;    // the [in] arguments' names, separated by blanks
  VarType resultType;      // type of the [out, retval] argument; Empty when there is none
  const char* helpString;  // nullptr when the member has none
  MemberCall call;
};

struct DispatchTable {
  const char* name;  // the interface's name
  GUID iid;
  std::span<const DispatchMember> members;
};

// The member called `name` without regard to ASCII letter case; nullptr when none.
const DispatchMember* FindMember(const DispatchTable& table, std::string_view name);
// The member with `dispId`; nullptr when none.
const DispatchMember* FindMember(const DispatchTable& table, std::int32_t dispId);

// IDispatch::GetIDsOfNames and IDispatch::Invoke over a table; `itf` is the
// interface the table describes. Same results as the interface's functions.
HRESULT TableGetIDsOfNames(const DispatchTable& table, const GUID& iid, const char* const* names, std::uint32_t count,
                           std::int32_t* dispIds);
HRESULT TableInvoke(const DispatchTable& table, void* itf, std::int32_t dispId, const GUID& iid, std::uint16_t flags,
                    const DispParams* params, Variant* result, std::uint32_t* argError);

}  // namespace platform::com
