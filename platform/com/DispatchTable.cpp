/*
 * Serves late-bound name lookups and calls on an interface from a constant table of its members. A
 * caller first turns a member name, with argument names if wanted, into ids through
 * TableGetIDsOfNames. It then passes the member's id to TableInvoke, which checks the request
 * against the table row, converts the arguments into a local array and hands them to the row's
 * call function. Nothing is remembered between the two calls.
 */
#include "platform/com/DispatchTable.h"

#include <algorithm>

namespace platform::com {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Position of `name` among the blank-separated argument names; -1 when absent.
std::int32_t ArgumentIndex(const DispatchMember& member, std::string_view name) {
  // A string_view must not be built from a null pointer, so a member without argument names is
  // read as an empty list.
  std::string_view names = member.argNames != nullptr ? member.argNames : "";
  std::int32_t index = 0;
  while (!names.empty()) {
    const auto start = names.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    names.remove_prefix(start);
    // The last name has no blank after it; min turns the npos into the remaining length. Looking
    // for "SPEED" in "port speed" compares "port" first, moves index to 1, then matches and
    // returns 1.
    const auto end = std::min(names.find(' '), names.size());
    if (SameName(names.substr(0, end), name)) return index;
    names.remove_prefix(end);
    ++index;
  }
  return DISPID_UNKNOWN;
}

}  // namespace

const DispatchMember* FindMember(const DispatchTable& table, std::string_view name) {
  for (const auto& member : table.members)
    if (SameName(member.name, name)) return &member;
  return nullptr;
}

const DispatchMember* FindMember(const DispatchTable& table, std::int32_t dispId) {
  for (const auto& member : table.members)
    if (member.dispId == dispId) return &member;
  return nullptr;
}

HRESULT TableGetIDsOfNames(const DispatchTable& table, const GUID& iid, const char* const* names, std::uint32_t count,
                           std::int32_t* dispIds) {
  if (names == nullptr || dispIds == nullptr) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // Every slot is filled before the lookup, so an unknown member leaves no id unset.
  std::fill(dispIds, dispIds + count, DISPID_UNKNOWN);
  const DispatchMember* member = names[0] != nullptr ? FindMember(table, std::string_view(names[0])) : nullptr;
  if (member == nullptr) return DISP_E_UNKNOWNNAME;
  dispIds[0] = member->dispId;
  HRESULT hr = S_OK;
  for (std::uint32_t i = 1; i < count; ++i) {
    // An unknown argument name does not stop the loop: the other names still get their positions,
    // and the call as a whole reports DISP_E_UNKNOWNNAME.
    dispIds[i] = names[i] != nullptr ? ArgumentIndex(*member, names[i]) : DISPID_UNKNOWN;
    if (dispIds[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TableInvoke(const DispatchTable& table, void* itf, std::int32_t dispId, const GUID& iid, std::uint16_t flags,
                    const DispParams* params, Variant* result, std::uint32_t* argError) {
  // Cleared ahead of the checks, so a refused call leaves no old value in the result.
  if (result != nullptr) result->Clear();
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const DispatchMember* member = FindMember(table, dispId);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
  const std::uint16_t needed = member->kind == MemberKind::Method ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
  // Flags are a bit set: a caller may ask for a method and a property read at once, and the bit
  // that fits the member's kind is enough.
  if ((flags & needed) == 0) return DISP_E_MEMBERNOTFOUND;
  const std::uint32_t count = params != nullptr ? params->count : 0;
  // The count must match exactly, as there are no optional arguments. The loop below relies on the
  // table keeping argCount within kMaxDispatchArguments, the size of its arrays.
  if (count != member->argCount) return DISP_E_BADPARAMCOUNT;
  if (count > 0 && params->args == nullptr) return E_POINTER;

  std::array<Variant, kMaxDispatchArguments> args;
  for (std::uint32_t i = 0; i < count; ++i) {
    const HRESULT hr = ChangeType(params->args[i], member->argTypes[i], args[i]);
    if (Failed(hr)) {
      // Tells the caller which argument could not be converted, as its index in params->args.
      if (argError != nullptr) *argError = i;
      return hr;
    }
  }
  return member->call(itf, args.data(), result);
}

}  // namespace platform::com
