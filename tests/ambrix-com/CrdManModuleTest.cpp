// The card control's module as an installer and a page host meet it, without
// a terminal: its exports, its registration, its member table, its safety
// options, when it may be unloaded, and its apartment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ControlModuleHost.h"
#include "Ambrix/AmbrixLib.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/ObjectSafety.h"
#include "support/ElfSymbols.h"
#include "support/TestAppFolder.h"

namespace {

using namespace platform::com;
using com_tests::ControlModuleHost;
using com_tests::IsMapped;
using com_tests::kControlModule;
using com_tests::Outcome;
using com_tests::ScratchRegistry;

// Both identities are spelled out here rather than read from the module, so the class lookup, the
// interface queries and the member table check fail if the module's own values change.
const GUID kCrdManClsid = MakeGuid("{76056ABB-01BD-4C17-829E-5123C56C3F9E}");
const GUID kICrdManIid = MakeGuid("{353348FA-6ECE-4FF1-A536-8059305FF243}");

TEST(CrdManModule, ExportsTheFiveEntryPointsAndNothingElse) {
  // The whole set is compared, so one additional exported symbol fails the test just as a missing
  // one does. The order in the symbol table does not matter.
  EXPECT_EQ(testing_support::DefinedDynamicSymbols(kControlModule),
            (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllInstall", "DllRegisterServer",
                                   "DllUnregisterServer"}));
}

// Every key and value the control registers, in file order.
const char* const kRegistered =
    "; Tarvo class registry\n"
    "[Ambrix.CrdMan]\n"
    "@=\"CrdMan Class\"\n"
    "[Ambrix.CrdMan\\CLSID]\n"
    "@=\"{76056ABB-01BD-4C17-829E-5123C56C3F9E}\"\n"
    "[Ambrix.CrdMan.1]\n"
    "@=\"CrdMan Class\"\n"
    "[Ambrix.CrdMan.1\\CLSID]\n"
    "@=\"{76056ABB-01BD-4C17-829E-5123C56C3F9E}\"\n"
    "[CLSID]\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}]\n"
    "@=\"CrdMan Class\"\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\Control]\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\InprocServer32]\n"
    "@=\"$MODULE\"\n"
    "\"ThreadingModel\"=\"Apartment\"\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\MiscStatus]\n"
    "@=\"0\"\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\MiscStatus\\1]\n"
    "@=\"132497\"\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\Programmable]\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\ToolboxBitmap32]\n"
    "@=\"$MODULE, 106\"\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\TypeLib]\n"
    "@=\"{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}\"\n"
    "[CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\Version]\n"
    "@=\"1.0\"\n"
    "[Interface]\n"
    "[Interface\\{353348FA-6ECE-4FF1-A536-8059305FF243}]\n"
    "@=\"ICrdMan\"\n"
    "[Interface\\{353348FA-6ECE-4FF1-A536-8059305FF243}\\TypeLib]\n"
    "@=\"{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}\"\n"
    "\"Version\"=\"1.0\"\n"
    "[TypeLib]\n"
    "[TypeLib\\{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}]\n"
    "[TypeLib\\{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}\\1.0]\n"
    "@=\"AmbrixLib\"\n"
    "[TypeLib\\{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}\\1.0\\HELPDIR]\n"
    "@=\"$DIR\"\n";

// Puts the real module path and its folder in place of the marks in the expected text, so
// "$MODULE, 106" becomes the path followed by ", 106". Each search resumes behind the value just
// inserted; a path that itself contained the mark would otherwise be replaced without end.
std::string WithModulePaths(std::string text, const std::filesystem::path& module) {
  const std::pair<std::string, std::string> swaps[] = {{"$MODULE", module.string()},
                                                       {"$DIR", module.parent_path().string()}};
  for (const auto& [mark, value] : swaps)
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}

TEST(CrdManModule, RegistersItsKeysForTheMachineOrTheUserAndUnregistrationKeepsTheParents) {
  // The module's path is appended to both argument lists later, so the rows hold only the options.
  // The flag tells which of the two registry files must change.
  struct Case {
    std::vector<std::string> registerArgs;
    std::vector<std::string> unregisterArgs;
    bool user;
  };
  // The two user rows differ only in the letter case of the word after "-i:"; both must end in the
  // user's file.
  const Case cases[] = {
      {{}, {"-u"}, false},
      {{"-n", "-i:user"}, {"-u", "-n", "-i:user"}, true},
      {{"-n", "-i:USER"}, {"-u", "-n", "-i:USER"}, true},
  };
  for (const Case& c : cases) {
    // The machine row has an empty argument list, so index 1 may be read only when the user flag
    // is set.
    SCOPED_TRACE(c.user ? c.registerArgs[1] : "machine");
    testing_support::TestAppFolder folder(false);
    ControlModuleHost control(folder.Path());
    ScratchRegistry& registry = control.Registry();
    const auto hive = c.user ? registry.UserFile() : registry.MachineFile();
    const auto other = c.user ? registry.MachineFile() : registry.UserFile();
    // Another class's key under the same parent stays through it all.
    ScratchRegistry::Write(hive, "[CLSID\\{00000000-1111-2222-3333-444444444444}]\n@=\"Other\"\n");

    auto args = c.registerArgs;
    args.push_back(control.Module().string());
    auto run = registry.RegSvr(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string expected = WithModulePaths(kRegistered, control.Module());
    // The file is in key order and "{0" sorts before "{7", so the other class's key is expected
    // directly before the first of the control's own CLSID keys.
    expected.insert(expected.find("[CLSID\\{76"), "[CLSID\\{00000000-1111-2222-3333-444444444444}]\n@=\"Other\"\n");
    EXPECT_EQ(ScratchRegistry::Read(hive), expected);
    // The other file must not even be created. This can be asserted because every case starts with
    // a folder and registry of its own.
    EXPECT_FALSE(std::filesystem::exists(other));

    args = c.unregisterArgs;
    args.push_back(control.Module().string());
    run = registry.RegSvr(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The control's ProgID keys and everything below its own identities are gone. Interface and
    // TypeLib stay as empty parents although the registration made them, and the other class keeps
    // its key and value.
    EXPECT_EQ(ScratchRegistry::Read(hive),
              "; Tarvo class registry\n"
              "[CLSID]\n"
              "[CLSID\\{00000000-1111-2222-3333-444444444444}]\n"
              "@=\"Other\"\n"
              "[Interface]\n"
              "[TypeLib]\n");
  }
}

// A control in a folder of its own, with settings that lead nowhere: no
// terminal, no card server.
class CrdManHost : public testing::Test {
 protected:
  // The settings are written before the control is created. A fatal failure here keeps the test
  // body from running, so the tests can rely on a live object.
  void SetUp() override {
    com_tests::AddSettings(folder_ / "operator.xml", "<AmbrixResultFolder>" + (folder_ / "state").string() +
                                                         "</AmbrixResultFolder><AmbrixServerPort>1</AmbrixServerPort>");
    ASSERT_TRUE(control_.Create());
  }

  // Goes straight to the module's class object function, past the page host's own creation. A
  // fatal assertion cannot be used in a function that returns a value, so after a failure the
  // caller gets an empty pointer.
  ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(control_.Host().Module().GetClassObject(kCrdManClsid, IClassFactory::kIid, factory.OutVoid()), S_OK);
    return factory;
  }

  // Must stay declared before the control: the control's initializer reads this path, and
  // destruction in reverse order ends the control while its folder still exists.
  testing_support::TestAppFolder folder_;
  ControlModuleHost control_{folder_.Path()};
};

TEST_F(CrdManHost, MemberTableGivesTheInterfaceMemberByMember) {
  // One expected table entry. Argument names are one text separated by spaces, and a null help
  // means the member must have no help string at all, not an empty one.
  struct Row {
    const char* name;
    std::int32_t dispId;
    MemberKind kind;
    const char* argNames;
    VarType result;
    const char* help;
  };
  const Row rows[] = {
      {"SendCmd", 1, MemberKind::Method, "strAPDU", VarType::Int32, "method SendCmd"},
      {"FindCard", 2, MemberKind::Method, "", VarType::Int32, "method FindCard"},
      {"pOutVal", 3, MemberKind::PropertyGet, "", VarType::Bstr, "property pOutVal"},
      {"ReadDevInfo", 4, MemberKind::Method, "", VarType::Bstr, "method ReadDevInfo"},
      {"PosInit", 5, MemberKind::Method, "", VarType::Int32, "method PosInit"},
      {"Version", 6, MemberKind::Method, "", VarType::Bstr, "Version"},
      {"CardInfo", 7, MemberKind::Method, "strCityCode bDeal", VarType::Bstr, "method CardInfo"},
      {"CardId", 8, MemberKind::PropertyGet, "", VarType::Bstr, "property CardId"},
      {"CardBalance", 9, MemberKind::PropertyGet, "", VarType::Bstr, "property CardBalance"},
      {"AfterBalance", 10, MemberKind::PropertyGet, "", VarType::Bstr, "property AfterBalance"},
      {"Reload", 11, MemberKind::Method, "AMT szDate OrderID Mchnitid strUserType strCityCode SigneDate",
       VarType::Bstr, "method Reload"},
      {"Debit", 12, MemberKind::Method, "AMT DateAndTime OrderID Mchnitid UserType CitrCode SigneDate",
       VarType::Bstr, nullptr},
      {"PosClose", 13, MemberKind::Method, "", VarType::Bstr, nullptr},
  };
  IDispatch* object = control_.Host().Object();
  const DispatchTable* table = nullptr;
  // Fatal, because the table pointer would still be null after a failure and is dereferenced next.
  ASSERT_EQ(object->GetTypeInfo(0, 0, &table), S_OK);
  EXPECT_STREQ(table->name, "ICrdMan");
  EXPECT_EQ(table->iid, kICrdManIid);
  // Fatal as well: the loop indexes the module's table by the length of the expected one.
  ASSERT_EQ(table->members.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    const DispatchMember& member = table->members[i];
    EXPECT_STREQ(member.name, row.name);
    EXPECT_EQ(member.dispId, row.dispId);
    EXPECT_EQ(member.kind, row.kind);
    EXPECT_STREQ(member.argNames, row.argNames);
    // Arguments are declared as strings throughout, the amount and the dates included; the card
    // calls look at their text themselves.
    for (std::size_t a = 0; a < member.argCount; ++a) EXPECT_EQ(member.argTypes[a], VarType::Bstr);
    EXPECT_EQ(member.resultType, row.result);
    if (row.help == nullptr) EXPECT_EQ(member.helpString, nullptr);
    else EXPECT_STREQ(member.helpString, row.help);

    // Script names the member in any letter case.
    std::string lower = row.name;
    // Setting bit 0x20 lowers an ASCII letter: 'S' is 0x53 and becomes 0x73, 's', while a
    // lower-case letter stays as it is. This works because the member names consist of letters
    // only; an underscore, 0x5F, would become 0x7F.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c | 0x20; });
    for (const std::string& name : {std::string(row.name), lower}) {
      const char* names[] = {name.c_str()};
      std::int32_t id = 0;
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
      EXPECT_EQ(id, row.dispId) << name;
    }
  }
  // The identity the table reports must also be one the object answers to when queried.
  ComPtr<IUnknown> itf;
  EXPECT_EQ(object->QueryInterface(kICrdManIid, itf.OutVoid()), S_OK);
}

TEST_F(CrdManHost, ObjectSafetyOffersOnlyTheUntrustedCallerOption) {
  // A new object from the factory, not the page host's one, so nothing the host did to its own
  // object can affect the starting options.
  ComPtr<IUnknown> object;
  ASSERT_EQ(Factory()->CreateInstance(nullptr, IUnknown::kIid, object.OutVoid()), S_OK);
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(object.As(safety), S_OK);
  // The control object does not offer the class factory's interface, which makes this identity a
  // valid GUID that must be refused.
  const GUID foreign = IClassFactory::kIid;

  // Both start at 7, a value no answer here contains, so the zeros seen after the refused
  // interface must have been written by the call itself.
  std::uint32_t supported = 7;
  std::uint32_t enabled = 7;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::kIid, nullptr, &enabled), E_POINTER);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::kIid, &supported, nullptr), E_POINTER);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(foreign, &supported, &enabled), E_NOINTERFACE);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(enabled, 0u);
  // The supported mask is the same for all three interfaces, and the option has to be turned on
  // explicitly.
  for (const GUID& iid : {IDispatch::kIid, kICrdManIid, IUnknown::kIid}) {
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(enabled, 0u) << "off at creation";
  }

  // The mask selects the option bits to change and the enable value gives their new state. The
  // last field is what must be in force afterwards, also when the step was refused.
  struct Step {
    GUID iid;
    std::uint32_t mask;
    std::uint32_t enable;
    HRESULT hr;
    std::uint32_t enabledAfter;
  };
  // The steps run on one object and build on each other, so their order matters. Mask 3 with
  // enable 1 is refused as a whole because bit 2 is not supported, and bit 1 stays off. Mask 1
  // with enable 3 keeps 3 & 1 = 1. Mask 8 is refused even with enable 0, and the 1 set before it
  // remains.
  const Step steps[] = {
      {foreign, 1, 1, E_NOINTERFACE, 0},
      {IDispatch::kIid, 2, 2, E_FAIL, 0},
      {IDispatch::kIid, 3, 1, E_FAIL, 0},
      {IDispatch::kIid, 1, 3, S_OK, 1},  // only the mask's bits are taken
      {IDispatch::kIid, 0, 0, S_OK, 1},  // an empty mask changes nothing
      {kICrdManIid, 1, 0, S_OK, 0},
      {kICrdManIid, 1, 1, S_OK, 1},
      {IDispatch::kIid, 0x8, 0, E_FAIL, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "mask " << step.mask << " enable " << step.enable);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(step.iid, step.mask, step.enable), step.hr);
    // Read back through IDispatch whichever interface the step named: a change made through
    // ICrdMan shows here too, so the object has one setting and not one for each interface.
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::kIid, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, step.enabledAfter);
  }
}

TEST_F(CrdManHost, ObjectsAndLocksKeepTheModuleLoaded) {
  // A second reference beside the page host's. Closing the host drops only the host's own, so the
  // module still has a live object and answers S_FALSE.
  ComPtr<IDispatch> kept(control_.Host().Object());
  EXPECT_EQ(control_.Host().Close(), S_FALSE);
  EXPECT_TRUE(IsMapped(control_.Module()));
  Outcome version;
  // 6 is the dispatch id of Version in the member table. The object must still do its work after
  // the page host has closed, and a null parameter block is accepted for a member without
  // arguments.
  EXPECT_EQ(kept->Invoke(6, IID_NULL, 0, DISPATCH_METHOD, nullptr, &version.value, nullptr), S_OK);
  EXPECT_EQ(version.Shown(), "1.0.1.2");
  // With the last object gone, only the server lock taken next can keep the module loaded.
  kept.Reset();
  {
    // The factory pointer ends with this block but its lock does not, so the S_FALSE below comes
    // from the lock alone.
    ComPtr<IClassFactory> factory = Factory();
    ASSERT_EQ(factory->LockServer(1), S_OK);
  }
  EXPECT_EQ(control_.Host().Module().CanUnloadNow(), S_FALSE);
  EXPECT_TRUE(IsMapped(control_.Module()));
  // The lock is given back through a newly requested factory pointer. Without this step the module
  // would still be locked and the unload below would fail.
  ASSERT_EQ(Factory()->LockServer(0), S_OK);
  EXPECT_TRUE(control_.CloseAndUnload());
}

TEST_F(CrdManHost, CallsFromAnotherThreadAreRefused) {
  IDispatch* object = control_.Host().Object();
  // Both interfaces are fetched on the owning thread, so the other thread tests the calls
  // themselves and not a query for them.
  ComPtr<ambrix::ICrdMan> crdMan;
  ASSERT_EQ(object->QueryInterface(kICrdManIid, crdMan.OutVoid()), S_OK);
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(object->QueryInterface(IObjectSafety::kIid, safety.OutVoid()), S_OK);

  // The results start as S_OK, which is not the expected answer, so a call that was never made
  // fails the check too.
  struct Seen {
    HRESULT invoke = S_OK, names = S_OK, vtable = S_OK, pos = S_OK, safety = S_OK;
    BSTR version = nullptr;
  } seen;
  std::thread other([&] {
    Variant out;
    seen.invoke = object->Invoke(6, IID_NULL, 0, DISPATCH_METHOD, nullptr, &out, nullptr);
    const char* names[] = {"Version"};
    std::int32_t id = 0;
    seen.names = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    // A call through the interface pointer does not pass through Invoke, so the members have to
    // check the thread themselves.
    seen.vtable = crdMan->Version(&seen.version);
    std::int32_t result = 0;
    seen.pos = crdMan->PosInit(&result);
    std::uint32_t supported = 0, enabled = 0;
    seen.safety = safety->GetInterfaceSafetyOptions(IDispatch::kIid, &supported, &enabled);
    // Holding and releasing works from any thread.
    object->AddRef();
    object->Release();
  });
  // The results are read only after the join; until then the other thread may still be writing
  // them.
  other.join();
  for (const HRESULT hr : {seen.invoke, seen.names, seen.vtable, seen.pos, seen.safety})
    EXPECT_EQ(hr, RPC_E_WRONG_THREAD);
  // A refused call must leave no string behind, since this caller would not free one.
  EXPECT_EQ(seen.version, nullptr);

  // The page's own thread is served.
  BSTR version = nullptr;
  // The same interface pointer works here, so the earlier refusals came from the thread and not
  // from the object's state. The returned string belongs to the caller, who frees it below.
  EXPECT_EQ(crdMan->Version(&version), S_OK);
  EXPECT_EQ(BstrText(version), "1.0.1.2");
  SysFreeString(version);
}

TEST_F(CrdManHost, MembersWithoutATerminal) {
  // Terminal results come first: no reader, so every terminal member says
  // "not open", also for a command text that is malformed.
  struct Row {
    const char* member;
    std::vector<Variant> args;
    HRESULT hr;
    const char* shown;
  };
  // The rows run in order on one object. PosClose succeeds with an empty text although nothing was
  // opened, and the PosInit after it must fail just as the first one did.
  const Row rows[] = {
      {"Version", {}, S_OK, "1.0.1.2"},
      {"PosInit", {}, S_FALSE, "-1"},
      {"FindCard", {}, S_FALSE, "-1"},
      {"SendCmd", {Variant("COM00A40000023F01")}, S_FALSE, "-1"},
      {"SendCmd", {Variant("")}, S_FALSE, "-1"},
      {"SendCmd", {Variant("00A4")}, S_FALSE, "-1"},
      {"ReadDevInfo", {}, S_FALSE, ""},
      {"PosClose", {}, S_OK, ""},
      {"PosInit", {}, S_FALSE, "-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member);
    const auto outcome = control_.Call(row.member, row.args);
    EXPECT_EQ(outcome.hr, row.hr);
    EXPECT_EQ(outcome.Shown(), row.shown);
  }
  // Read after the failed calls above: none of them may leave a text in these properties, and
  // reading them is not an error.
  for (const char* property : {"pOutVal", "CardId"}) {
    const auto outcome = control_.Get(property);
    EXPECT_EQ(outcome.hr, S_OK) << property;
    EXPECT_EQ(outcome.Shown(), "") << property;
  }
  // A script that calls with too few arguments is refused by the dispatch.
  EXPECT_EQ(control_.Call("CardInfo", {Variant("1574")}).hr, DISP_E_BADPARAMCOUNT);
  // Too many arguments are refused in the same way, as Version takes none.
  EXPECT_EQ(control_.Call("Version", {Variant("x")}).hr, DISP_E_BADPARAMCOUNT);
  // The failed terminal calls must not leave anything that holds the module.
  EXPECT_TRUE(control_.CloseAndUnload());
}

// No terminal anywhere: 820001 while the machine's smart-card service is
// not running (the module asks the real service manager), else 830001.
const char* const kNoTerminal = "820001 or 830001";

// The no-terminal text is a marker and not a code: when a row expects it, either of its two codes
// passes. A different expected text has to match exactly, so "860001" accepts only "860001".
void ExpectCode(const std::string& shown, const std::string& expected) {
  if (expected == kNoTerminal) EXPECT_TRUE(shown == "820001" || shown == "830001") << shown;
  else EXPECT_EQ(shown, expected);
}

TEST_F(CrdManHost, CardCallsCheckTheirArgumentsInOrderCityFirst) {
  // A complete set of acceptable arguments in the order in which both Reload and Debit take them.
  // Each row starts from a copy and spoils only the fields it names.
  const std::vector<std::string> good = {"00000400",
                                         "20240301120000",
                                         "20240301000000000017",
                                         "41110100100000600000",
                                         "1",
                                         "1574",
                                         "0123456789abcdef0123456789ABCDEF"};
  // The enumerators double as indexes into the list above, so their order must follow it: kCity is
  // 5 and selects "1574".
  enum Field { kAmount, kDate, kOrder, kMerchant, kUser, kCity, kSignature };
  struct Row {
    const char* what;
    std::vector<std::pair<Field, std::string>> changes;
    const char* code;
  };
  // Checks run city, amount, date, order, merchant, signature, although the city is the sixth
  // argument. Rows with two wrong fields pin that order: seven amount digits with a bad date give
  // 860002. "1000.000" has eight characters and passes, so the 13-digit date beside it is reported
  // as 860003. An empty user type gets as far as the terminal.
  const Row rows[] = {
      {"everything wrong: the city is checked first",
       {{kAmount, "1"}, {kDate, "1"}, {kOrder, "1"}, {kMerchant, "1"}, {kSignature, "1"}, {kCity, "17555"}},
       "860001"},
      {"city with a letter", {{kCity, "175A"}}, "860001"},
      {"city of three digits", {{kCity, "175"}}, "860001"},
      {"amount of 7 digits, date wrong too", {{kAmount, "0000400"}, {kDate, "1"}}, "860002"},
      {"amount 1000.000 passes the numeric test", {{kAmount, "1000.000"}, {kDate, "2024030112000"}}, "860003"},
      {"date with a letter", {{kDate, "2024030112000A"}}, "860003"},
      {"order id of 19 digits", {{kOrder, "2024030100000000001"}}, "860004"},
      {"merchant id of 21 digits", {{kMerchant, "411101001000006000001"}}, "860005"},
      {"signature of 31 characters", {{kSignature, "0123456789abcdef0123456789ABCDE"}}, "860006"},
      {"signature of 33 characters", {{kSignature, "0123456789abcdef0123456789ABCDEF0"}}, "860006"},
      {"user type is not checked; all good but no terminal", {{kUser, ""}}, kNoTerminal},
  };
  for (const char* member : {"Reload", "Debit"}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(member) + ": " + row.what);
      std::vector<std::string> args = good;
      for (const auto& [field, value] : row.changes) args[field] = value;
      std::vector<Variant> values;
      for (const std::string& arg : args) values.emplace_back(arg);
      const auto outcome = control_.Call(member, values);
      // Refused arguments are not a failed call: the HRESULT stays S_OK and the code travels in
      // the returned text.
      EXPECT_EQ(outcome.hr, S_OK);
      ExpectCode(outcome.Shown(), row.code);
    }
  }
  // A number from script is its decimal text: 400 is no 8-digit amount.
  std::vector<Variant> values{Variant(400)};
  // Starts at 1 because position 0, the amount, is already filled with the number 400, whose text
  // "400" has three digits.
  for (std::size_t i = 1; i < good.size(); ++i) values.emplace_back(good[i]);
  EXPECT_EQ(control_.Call("Reload", values).Shown(), "860002");

  struct Info {
    Variant city;
    const char* code;
  };
  // The number 1755 turns into the four-digit text "1755" and passes the city check, so it ends at
  // the missing terminal like "1111". An empty city is refused like a malformed one.
  const Info infos[] = {{Variant("175A"), "860001"}, {Variant("17555"), "860001"}, {Variant(""), "860001"},
                        {Variant(1755), kNoTerminal},   {Variant("1111"), kNoTerminal}};
  for (const Info& info : infos) {
    const auto outcome = control_.Call("CardInfo", {info.city, Variant("1")});
    EXPECT_EQ(outcome.hr, S_OK);
    ExpectCode(outcome.Shown(), info.code);
  }
}

TEST(CrdManModuleLifetime, LoadsAndUnloadsAgainAndAgainLeavingNothingBehind) {
  // Counts the entries of a folder. For /proc/self/fd this includes the descriptor opened for the
  // listing itself; it is there at each count, so comparing two counts still works.
  const auto count = [](const char* folder) {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  };
  testing_support::TestAppFolder folder;
  com_tests::AddSettings(folder / "operator.xml", "<AmbrixResultFolder>" + (folder / "state").string() +
                                                      "</AmbrixResultFolder><AmbrixServerPort>1</AmbrixServerPort>");
  ControlModuleHost control(folder.Path());
  // The first round loads what stays with the process (the system's
  // libraries the module needs); later rounds must not add to it.
  long threads = 0;
  long files = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Every round goes through the whole life of the module: load, version, a failed terminal
    // open, a card call that ends without a terminal, and unload. One host and one folder serve
    // all twelve rounds.
    ASSERT_TRUE(control.Create());
    EXPECT_EQ(control.Call("Version").Shown(), "1.0.1.2");
    EXPECT_EQ(control.Call("PosInit").Shown(), "-1");
    ExpectCode(control.Call("CardInfo", {Variant("1574"), Variant("")}).Shown(), kNoTerminal);
    ASSERT_TRUE(control.CloseAndUnload());
    // The base is taken after the first unload, not before the first load. The eleven later rounds
    // must match it exactly, so even one thread or descriptor left by a round is noticed.
    if (round == 0) {
      threads = count("/proc/self/task");
      files = count("/proc/self/fd");
    } else {
      EXPECT_EQ(count("/proc/self/task"), threads);
      EXPECT_EQ(count("/proc/self/fd"), files);
    }
  }
}

}  // namespace
