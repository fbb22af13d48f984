/*
 * Translates result codes to their symbolic names and back by scanning one constant table in
 * either direction.
 */
#include "platform/com/HResult.h"

#include <string_view>

namespace platform::com {

namespace {

struct Named {
  HRESULT code;
  // Must view a string literal: HResultName returns data() as a C string, which needs the
  // terminating zero and a lifetime beyond the call.
  std::string_view name;
};

// Both lookups know just the codes listed here, so a constant added to the header needs a row too.
constexpr Named kNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_MOD_NOT_FOUND, "E_MOD_NOT_FOUND"},
    {E_PROC_NOT_FOUND, "E_PROC_NOT_FOUND"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB"},
    {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
    {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
    {RPC_E_WRONG_THREAD, "RPC_E_WRONG_THREAD"},
};

}  // namespace

const char* HResultName(HRESULT hr) {
  // A linear scan is enough for a table this short; the codes are distinct, so row order does not
  // matter.
  for (const auto& named : kNames)
    if (named.code == hr) return named.name.data();
  return nullptr;
}

std::optional<HRESULT> HResultFromName(std::string_view name) {
  for (const auto& named : kNames)
    if (named.name == name) return named.code;
  return std::nullopt;
}

}  // namespace platform::com
