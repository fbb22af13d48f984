// The test component loaded in this process through the page host, the way
// a browser loads a control: by ProgID from the class registry.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "PageHost.h"
#include "ProbeInterfaces.h"
#include "ScratchRegistry.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/ObjectSafety.h"

namespace {

using namespace platform::com;
using com_probe::IComProbe;
using com_tests::IsMapped;
using com_tests::kProbeModule;
using com_tests::ScratchRegistry;
using pagehost::PageHost;

// Each test gets a fresh ScratchRegistry with the probe component already registered, so a test
// may rewrite the hive files without disturbing the next one.
class PageHostTest : public testing::Test {
 protected:
  void SetUp() override {
    // With neither -n nor -i the tool registers for the machine. The user's hive does not exist
    // yet, which leaves it free for tests that lay entries over the machine's.
    const auto run = registry_.RegSvr({"-s", kProbeModule.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  // The probe object created by ProgID, ready for calls.
  void CreateProbe(PageHost& host) { ASSERT_EQ(host.Create("ComProbe.Probe"), S_OK) << host.Error(); }

  // Holds the hive files. A PageHost gets their places through Files() and not from the process
  // environment.
  ScratchRegistry registry_;
};

// Takes a view and not a C string, so text with a zero byte inside keeps its full length; the
// Length case with "a\0b" counts on that.
Variant Text(std::string_view text) { return Variant(text); }

// Drives calls through the host by name and compares three things: the result code, the type of
// the out value and the value itself. S_FALSE still comes with a value (Sign of -5 gives -1),
// while a failure leaves an empty one.
TEST_F(PageHostTest, MembersAnswerByNameWithTheirResultAndOutValue) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::uint16_t kMethod = DISPATCH_METHOD;
  const std::uint16_t kGet = DISPATCH_PROPERTYGET;
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::vector<Variant> args;
    HRESULT result;
    Variant out;
  };
  // Names match in any letter case, and arguments are converted to the declared type: " -7 " and
  // "+3" become -7 and 3 and add up to -4. Text 2147483648 is one above the largest 32-bit integer
  // and overflows during conversion, whereas the largest value plus 1 overflows in the sum. "1e3"
  // is no integer text, hence a type mismatch. Length counts bytes: four Chinese characters give
  // 8, two bytes each, where UTF-8 would give 12.
  const Case cases[] = {
      {"Echo", kMethod, {Text("读卡失败")}, S_OK, Text("读卡失败")},
      {"echo", kMethod, {Variant(1000)}, S_OK, Text("1000")},
      {"ECHO", kMethod, {Variant()}, S_OK, Text("")},
      {"Add", kMethod, {Text("12"), Variant(30)}, S_OK, Variant(42)},
      {"Add", kMethod, {Text(" -7 "), Text("+3")}, S_OK, Variant(-4)},
      {"Add", kMethod, {Variant(kMax), Variant(1)}, DISP_E_OVERFLOW, Variant()},
      {"Add", kMethod, {Text("2147483648"), Variant(0)}, DISP_E_OVERFLOW, Variant()},
      {"Add", kMethod, {Text("1e3"), Variant(0)}, DISP_E_TYPEMISMATCH, Variant()},
      {"Add", kMethod, {Variant(1)}, DISP_E_BADPARAMCOUNT, Variant()},
      {"Add", kMethod, {Variant(1), Variant(2), Variant(3)}, DISP_E_BADPARAMCOUNT, Variant()},
      {"Name", kGet, {}, S_OK, Text("ComProbe")},
      {"Name", kMethod | kGet, {}, S_OK, Text("ComProbe")},
      {"Name", kMethod, {}, DISP_E_MEMBERNOTFOUND, Variant()},
      {"Echo", kGet, {Text("x")}, DISP_E_MEMBERNOTFOUND, Variant()},
      {"Sign", kMethod, {Variant(-5)}, S_FALSE, Variant(-1)},
      {"Sign", kMethod, {Variant(0)}, S_OK, Variant(0)},
      {"Sign", kMethod, {Text("9")}, S_OK, Variant(1)},
      {"Refuse", kMethod, {}, E_FAIL, Variant()},
      {"Quiet", kMethod, {}, S_OK, Variant::FromBstr(nullptr)},
      {"Length", kMethod, {Text("读卡失败")}, S_OK, Variant(8)},
      {"Length", kMethod, {Text(std::string_view("a\0b", 3))}, S_OK, Variant(3)},
      {"Missing", kMethod, {}, DISP_E_UNKNOWNNAME, Variant()},
  };
  PageHost host(registry_.Files());
  CreateProbe(host);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags << " with " << c.args.size() << " arguments");
    // Starts with a value that no case expects, so a failed call has to clear it: a leftover 77
    // would not compare equal to the empty Variant.
    Variant out(77);
    EXPECT_EQ(host.Call(c.name, c.flags, c.args, out), c.result);
    // The type is compared on its own too, because Quiet must answer a null BSTR, which is a
    // string result and not an empty Variant.
    EXPECT_EQ(out.Type(), c.out.Type());
    EXPECT_EQ(out, c.out);
  }
}

// The first name is the member and the names after it are its arguments. An argument's id is its
// position in the declaration, not in the request.
TEST_F(PageHostTest, NamesOfMembersAndArgumentsGiveTheirIds) {
  PageHost host(registry_.Files());
  CreateProbe(host);
  IDispatch* object = host.Object();

  // Asked for in reverse, b and a still get 1 and 0, and letter case plays no part.
  const char* addAndArguments[] = {"ADD", "B", "a"};
  std::int32_t ids[3] = {};
  ASSERT_EQ(object->GetIDsOfNames(IID_NULL, addAndArguments, 3, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 0);

  // A name that is not found fails the call, but the ids around it are still filled in: Add keeps
  // its 2 and only the argument becomes DISPID_UNKNOWN.
  const char* unknownArgument[] = {"Add", "c"};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, unknownArgument, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  // Argument names mean something only within a member, so "a" has no id here although Add has an
  // argument of that name.
  const char* unknownMember[] = {"Nope", "a"};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, unknownMember, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  // The interface id must be IID_NULL, at least one name has to be asked for, and the name array
  // may not be null.
  EXPECT_EQ(object->GetIDsOfNames(IComProbe::kIid, addAndArguments, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, addAndArguments, 0, 0, ids), E_INVALIDARG);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_POINTER);
}

// Calls Invoke directly, with ids in place of names, to reach what the host's Call does not show:
// the index of the bad argument and the checks on the raw parameters.
TEST_F(PageHostTest, InvokeNamesTheArgumentThatDoesNotFit) {
  PageHost host(registry_.Files());
  CreateProbe(host);
  IDispatch* object = host.Object();
  struct Case {
    std::vector<Variant> args;
    std::uint32_t badArgument;
  };
  // Both rows call Add, id 2. Arguments are counted from 0 in the order they are passed, so "x" in
  // front reports 0 and "y" behind the 1 reports 1.
  const Case cases[] = {{{Text("x"), Variant(1)}, 0}, {{Variant(1), Text("y")}, 1}};
  for (const auto& c : cases) {
    const DispParams params{c.args.data(), static_cast<std::uint32_t>(c.args.size())};
    // No row expects 99, so a match proves that Invoke wrote the index.
    std::uint32_t argError = 99;
    Variant out;
    EXPECT_EQ(object->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &out, &argError), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, c.badArgument);
  }

  const Variant text = Text("kept");
  const DispParams one{&text, 1};
  Variant out;
  // No member has id 99. The next call uses a real id, 1 for Echo, and fails only because its
  // interface id is not IID_NULL.
  EXPECT_EQ(object->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &one, &out, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(object->Invoke(1, IComProbe::kIid, 0, DISPATCH_METHOD, &one, &out, nullptr), DISP_E_UNKNOWNINTERFACE);
  // Without a place for the out value the call still runs (and frees it).
  EXPECT_EQ(object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr), S_OK);
  // Null parameters count as no arguments, and Echo needs one.
  EXPECT_EQ(object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, &out, nullptr), DISP_E_BADPARAMCOUNT);
}

// Pins the member table that GetTypeInfo hands out: names, ids, kinds, types and help strings, in
// declaration order. Changing a row changes what callers see, so the expected rows have to move
// along with the component.
TEST_F(PageHostTest, MemberTableDescribesTheInterface) {
  PageHost host(registry_.Files());
  CreateProbe(host);
  IDispatch* object = host.Object();
  std::uint32_t count = 0;
  ASSERT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  const DispatchTable* table = nullptr;
  // There is one table, so 0 is the only valid index.
  EXPECT_EQ(object->GetTypeInfo(1, 0, &table), DISP_E_BADINDEX);
  ASSERT_EQ(object->GetTypeInfo(0, 0, &table), S_OK);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->name, "IComProbe");
  EXPECT_EQ(table->iid, IComProbe::kIid);

  struct Row {
    const char* name;
    std::int32_t dispId;
    MemberKind kind;
    std::vector<VarType> args;
    VarType result;
    const char* help;
  };
  // The ids run from 1 to 7 without a gap. Quiet is the one member without a help string, and the
  // table must then hold null and not an empty string.
  const Row expected[] = {
      {"Echo", 1, MemberKind::Method, {VarType::Bstr}, VarType::Bstr, "method Echo"},
      {"Add", 2, MemberKind::Method, {VarType::Int32, VarType::Int32}, VarType::Int32, "method Add"},
      {"Name", 3, MemberKind::PropertyGet, {}, VarType::Bstr, "property Name"},
      {"Sign", 4, MemberKind::Method, {VarType::Int32}, VarType::Int32, "method Sign"},
      {"Refuse", 5, MemberKind::Method, {}, VarType::Bstr, "method Refuse"},
      {"Quiet", 6, MemberKind::Method, {}, VarType::Bstr, nullptr},
      {"Length", 7, MemberKind::Method, {VarType::Bstr}, VarType::Int32, "method Length"},
  };
  // Ends the test on a different size, because the loop below reads the table by the index of the
  // expected rows and would run past the end of a shorter one.
  ASSERT_EQ(table->members.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& member = table->members[i];
    const auto& row = expected[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(member.name, row.name);
    EXPECT_EQ(member.dispId, row.dispId);
    EXPECT_EQ(member.kind, row.kind);
    // Stops here for the same reason: the argument types are read by the expected count.
    ASSERT_EQ(member.argCount, row.args.size());
    for (std::size_t a = 0; a < row.args.size(); ++a) EXPECT_EQ(member.argTypes[a], row.args[a]);
    EXPECT_EQ(member.resultType, row.result);
    if (row.help == nullptr)
      EXPECT_EQ(member.helpString, nullptr);
    else
      EXPECT_STREQ(member.helpString, row.help);
  }
}

// Checks the binary layout that compiled clients depend on. IUnknown takes slots 0 to 2 and
// IDispatch 3 to 6, so the member with id 1 sits in slot 7. Reordering the members or adding a
// virtual method before them would make such clients call the wrong function.
TEST_F(PageHostTest, DualInterfaceMembersSitAtTheirDispatchIdPlusSix) {
  PageHost host(registry_.Files());
  CreateProbe(host);
  ComPtr<IComProbe> probe;
  ASSERT_EQ(host.Object()->QueryInterface(IComProbe::kIid, probe.OutVoid()), S_OK);
  Bstr text{"hello"};
  Bstr copy;
  ASSERT_EQ(probe->Echo(text.Get(), copy.Out()), S_OK);
  EXPECT_EQ(copy.Text(), "hello");

  // What a client compiled against the interface's layout alone calls.
  void** slots = *reinterpret_cast<void***>(probe.Get());
  using EchoSlot = HRESULT (*)(IComProbe*, BSTR, BSTR*);
  using LengthSlot = HRESULT (*)(IComProbe*, BSTR, std::int32_t*);
  // Slot 7 is Echo. The object goes in as the explicit first argument, as a call through the table
  // passes it.
  ASSERT_EQ(reinterpret_cast<EchoSlot>(slots[1 + 6])(probe.Get(), text.Get(), copy.Out()), S_OK);
  EXPECT_EQ(copy.Text(), "hello");
  std::int32_t length = 0;
  // Slot 13 is Length, the last member, so everything between it and Echo must be in place as
  // well.
  ASSERT_EQ(reinterpret_cast<LengthSlot>(slots[7 + 6])(probe.Get(), text.Get(), &length), S_OK);
  EXPECT_EQ(length, 5);
}

// COM compares objects by their IUnknown pointer, so asking for IUnknown through any interface of
// one object must give the same address, here once through IDispatch and once through
// IObjectSafety.
TEST_F(PageHostTest, ObjectAnswersForEachOfItsInterfacesOnly) {
  PageHost host(registry_.Files());
  CreateProbe(host);
  IDispatch* object = host.Object();
  ComPtr<IUnknown> viaDispatch;
  ASSERT_EQ(object->QueryInterface(IUnknown::kIid, viaDispatch.OutVoid()), S_OK);
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(object->QueryInterface(IObjectSafety::kIid, safety.OutVoid()), S_OK);
  ComPtr<IUnknown> viaSafety;
  ASSERT_EQ(safety->QueryInterface(IUnknown::kIid, viaSafety.OutVoid()), S_OK);
  EXPECT_EQ(viaDispatch.Get(), viaSafety.Get());  // one identity

  // The host enabled the untrusted-caller option.
  std::uint32_t supported = 0;
  std::uint32_t enabled = 0;
  ASSERT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::kIid, &supported, &enabled), S_OK);
  // Exact equality: the control supports this one option and no other.
  EXPECT_EQ(supported, INTERFACESAFE_FOR_UNTRUSTED_CALLER);
  EXPECT_EQ(enabled, INTERFACESAFE_FOR_UNTRUSTED_CALLER);

  ComPtr<IClassFactory> factory;
  // The factory is a separate object, so the probe does not answer for it, and the out pointer
  // stays empty.
  EXPECT_EQ(object->QueryInterface(IClassFactory::kIid, factory.OutVoid()), E_NOINTERFACE);
  EXPECT_FALSE(factory);
  EXPECT_EQ(object->QueryInterface(IUnknown::kIid, nullptr), E_POINTER);
}

// Covers both ways to be refused: Wary has IObjectSafety but does not offer the needed option, and
// Sealed lacks the interface altogether. Either way the caller gets E_ACCESSDENIED, and only the
// error text tells them apart.
TEST_F(PageHostTest, HostRefusesControlsThatAreNotSafeForUntrustedCallersAndUnloadsThem) {
  struct Case {
    const char* progId;
    const char* why;
  };
  const Case cases[] = {
      {"ComProbe.Wary", "the control is not safe for untrusted callers"},
      {"ComProbe.Sealed", "the control has no IObjectSafety: E_NOINTERFACE (0x80004002)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progId);
    PageHost host(registry_.Files());
    EXPECT_EQ(host.Create(c.progId), E_ACCESSDENIED);
    EXPECT_EQ(host.Error(), c.why);
    EXPECT_EQ(host.Object(), nullptr);
    // The host is still alive here, so it is the failed Create that must have let go of the
    // module, not the destructor.
    EXPECT_FALSE(host.ModuleLoaded());
    EXPECT_FALSE(IsMapped(kProbeModule));
  }
}

TEST_F(PageHostTest, HostReportsWhatItCouldNotFindOrLoad) {
  // Each entry breaks the lookup one step later. No.Module has a class id without a server,
  // Gone.Module names a file that does not exist, Not.A.Module names the machine's hive, a file
  // that is no shared library, and Other.Class names the probe component, which does not know that
  // class. Not.Registered is left out on purpose.
  ScratchRegistry::Write(registry_.UserFile(),
                         "[Gone.Module\\CLSID]\n@=\"{11111111-1111-1111-1111-111111111111}\"\n"
                         "[CLSID\\{11111111-1111-1111-1111-111111111111}\\InprocServer32]\n@=\"/nonexistent/x.so\"\n"
                         "[Not.A.Module\\CLSID]\n@=\"{22222222-2222-2222-2222-222222222222}\"\n"
                         "[CLSID\\{22222222-2222-2222-2222-222222222222}\\InprocServer32]\n@=\"" +
                             registry_.MachineFile().string() +
                             "\"\n"
                             "[No.Module\\CLSID]\n@=\"{33333333-3333-3333-3333-333333333333}\"\n"
                             "[Other.Class\\CLSID]\n@=\"{44444444-4444-4444-4444-444444444444}\"\n"
                             "[CLSID\\{44444444-4444-4444-4444-444444444444}\\InprocServer32]\n@=\"" +
                             kProbeModule.string() + "\"\n");
  struct Case {
    const char* progId;
    HRESULT result;
  };
  const Case cases[] = {
      {"Not.Registered", CO_E_CLASSSTRING},       {"No.Module", REGDB_E_CLASSNOTREG},
      {"Gone.Module", E_MOD_NOT_FOUND},           {"Not.A.Module", CO_E_ERRORINDLL},
      {"Other.Class", CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progId);
    PageHost host(registry_.Files());
    EXPECT_EQ(host.Create(c.progId), c.result);
    EXPECT_FALSE(host.Error().empty());
    EXPECT_FALSE(host.ModuleLoaded());
  }
  // The Other.Class row gets as far as loading the component, so this also shows that it was
  // unloaded again.
  EXPECT_FALSE(IsMapped(kProbeModule));
}

TEST_F(PageHostTest, UsersRegistrationWinsOverTheMachines) {
  // The machine's entry now points nowhere; the user's registration of the
  // same class is the one the host finds.
  ScratchRegistry::Write(registry_.MachineFile(),
                         "[ComProbe.Probe\\CLSID]\n@=\"{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\"\n"
                         "[CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\InprocServer32]\n@=\"/nonexistent/x.so\"\n");
  // Shows first that the broken machine entry is really in effect; without this the success below
  // would prove nothing.
  PageHost before(registry_.Files());
  EXPECT_EQ(before.Create("ComProbe.Probe"), E_MOD_NOT_FOUND);

  // With -n and -i:user only the user's hive is written, so the machine's entry stays broken and
  // the probe can come only from the user's.
  ASSERT_EQ(registry_.RegSvr({"-s", "-n", "-i:user", kProbeModule.string()}).exitCode, 0);
  PageHost host(registry_.Files());
  CreateProbe(host);
  Variant out;
  EXPECT_EQ(host.Call("Name", DISPATCH_PROPERTYGET, {}, out), S_OK);
  EXPECT_EQ(out.Text(), "ComProbe");
}

}  // namespace
