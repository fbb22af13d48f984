// ICrdMan's members as script sees them: names, dispatch ids, kinds,
// argument names and help texts, in dispatch-id order.
#include "Ambrix/AmbrixLib.h"

#include "platform/com/DispatchBinding.h"

namespace ambrix {
namespace {

using platform::com::DispatchMember;
using platform::com::DispMethod;
using platform::com::DispPropertyGet;

// Each entry ties a script name and dispatch id to one ICrdMan member. The argument names stand in
// one space-separated text, in the order of the C++ parameters, without the trailing out pointer:
// CardInfo names strCityCode and bDeal but not strRes. A change to a member's parameters therefore
// needs the same change here. Debit and PosClose carry no help text.
constexpr DispatchMember kMembers[] = {
    DispMethod<&ICrdMan::SendCmd>("SendCmd", 1, "strAPDU", "method SendCmd"),
    DispMethod<&ICrdMan::FindCard>("FindCard", 2, "", "method FindCard"),
    DispPropertyGet<&ICrdMan::get_pOutVal>("pOutVal", 3, "property pOutVal"),
    DispMethod<&ICrdMan::ReadDevInfo>("ReadDevInfo", 4, "", "method ReadDevInfo"),
    DispMethod<&ICrdMan::PosInit>("PosInit", 5, "", "method PosInit"),
    DispMethod<&ICrdMan::Version>("Version", 6, "", "Version"),
    DispMethod<&ICrdMan::CardInfo>("CardInfo", 7, "strCityCode bDeal", "method CardInfo"),
    DispPropertyGet<&ICrdMan::get_CardId>("CardId", 8, "property CardId"),
    DispPropertyGet<&ICrdMan::get_CardBalance>("CardBalance", 9, "property CardBalance"),
    DispPropertyGet<&ICrdMan::get_AfterBalance>("AfterBalance", 10, "property AfterBalance"),
    DispMethod<&ICrdMan::Reload>("Reload", 11, "AMT szDate OrderID Mchnitid strUserType strCityCode SigneDate",
                                 "method Reload"),
    DispMethod<&ICrdMan::Debit>("Debit", 12, "AMT DateAndTime OrderID Mchnitid UserType CitrCode SigneDate", nullptr),
    DispMethod<&ICrdMan::PosClose>("PosClose", 13, "", nullptr),
};

}  // namespace

// Defined in this file because kMembers is visible only here; the table has static storage, so it
// lasts as long as the module.
const platform::com::DispatchTable ICrdMan::kDispatch{"ICrdMan", ICrdMan::kIid, kMembers};

}  // namespace ambrix
