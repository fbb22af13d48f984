// When the test component may be unloaded, which thread may call it, and
// that loading it again and again leaves nothing behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PageHost.h"
#include "ProbeInterfaces.h"
#include "ScratchRegistry.h"
#include "platform/com/ClassFactory.h"

namespace {

using namespace platform::com;
using com_probe::IComProbe;
using com_probe::kProbeClsid;
using com_tests::IsMapped;
using com_tests::kProbeModule;
using com_tests::ScratchRegistry;
using pagehost::PageHost;

class ModuleLifetime : public testing::Test {
 protected:
  // Registration has to come first: the page host finds the class by its ProgID through the
  // registry's files.
  void SetUp() override {
    const auto run = registry_.RegSvr({"-s", kProbeModule.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(host_.Create("ComProbe.Probe"), S_OK) << host_.Error();
  }

  // The returned pointer itself keeps the module loaded while it lives, so tests that expect an
  // unload hold it in a block that ends before the last Close.
  ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(host_.Module().GetClassObject(kProbeClsid, IClassFactory::kIid, factory.OutVoid()), S_OK);
    return factory;
  }

  ScratchRegistry registry_;
  // Declared after the registry because it is built from the registry's files; it is also
  // destroyed first.
  PageHost host_{registry_.Files()};
};

TEST_F(ModuleLifetime, ObjectStillHeldKeepsTheModuleLoaded) {
  // The test's own reference, which outlives the page host's when the host closes below.
  ComPtr<IDispatch> kept(host_.Object());
  EXPECT_EQ(host_.Module().CanUnloadNow(), S_FALSE);
  // S_FALSE means that the host gave up its object but the module had to stay. The module remains
  // usable, and Close can be called again later.
  EXPECT_EQ(host_.Close(), S_FALSE);
  EXPECT_TRUE(IsMapped(kProbeModule));

  Variant out;
  const Variant text("still here");
  const DispParams params{&text, 1};
  EXPECT_EQ(kept->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &out, nullptr), S_OK);
  EXPECT_EQ(out.Text(), "still here");
  out.Clear();

  kept.Reset();
  EXPECT_EQ(host_.Module().CanUnloadNow(), S_OK);
  // The first Close left the module loaded, so it is called again; now nothing holds the module
  // and it is unmapped.
  EXPECT_EQ(host_.Close(), S_OK);
  EXPECT_FALSE(IsMapped(kProbeModule));
}

TEST_F(ModuleLifetime, ServerLockAndHeldFactoryKeepTheModuleLoaded) {
  {
    auto factory = Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->LockServer(0), E_UNEXPECTED);  // no lock to give back
    ASSERT_EQ(factory->LockServer(1), S_OK);
  }
  EXPECT_EQ(host_.Close(), S_FALSE);  // the object is gone, the lock is not
  EXPECT_TRUE(IsMapped(kProbeModule));
  {
    auto factory = Factory();
    // Two things hold the module here, the lock and this factory. Giving back the lock removes
    // only the first, so the answer stays S_FALSE until the block ends.
    EXPECT_EQ(host_.Module().CanUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(0), S_OK);
    // The factory itself is still held.
    EXPECT_EQ(host_.Module().CanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(host_.Close(), S_OK);
  EXPECT_FALSE(IsMapped(kProbeModule));
}

TEST_F(ModuleLifetime, FactoryRefusesWhatItCannotMakeAndLeavesNothingAlive) {
  {
    auto factory = Factory();
    ComPtr<IUnknown> object;
    // A non-null outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(host_.Object(), IUnknown::kIid, object.OutVoid()), CLASS_E_NOAGGREGATION);
    // An interface the object lacks: the attempt must fail without leaving an object alive, which
    // the final Close would reveal.
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::kIid, object.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(object);
    EXPECT_EQ(factory->CreateInstance(nullptr, IUnknown::kIid, nullptr), E_POINTER);
    ASSERT_EQ(factory->CreateInstance(nullptr, IComProbe::kIid, object.OutVoid()), S_OK);
    EXPECT_TRUE(object);
  }
  // Starts non-null to show that a failed lookup sets the pointer to null and does not just leave
  // it alone.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      host_.Module().GetClassObject(MakeGuid("{00000000-1111-2222-3333-444444444444}"), IClassFactory::kIid, &object),
      CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(host_.Module().GetClassObject(kProbeClsid, IClassFactory::kIid, nullptr), E_POINTER);
  // S_OK here proves that none of the refused calls above left a reference counted in the module.
  EXPECT_EQ(host_.Close(), S_OK);
  EXPECT_FALSE(IsMapped(kProbeModule));
}

TEST_F(ModuleLifetime, OtherThreadsAreRefusedButMayHoldAndRelease) {
  IDispatch* object = host_.Object();
  // Queried on the owning thread, because QueryInterface is itself one of the calls refused
  // elsewhere.
  ComPtr<IComProbe> probe;
  ASSERT_EQ(object->QueryInterface(IComProbe::kIid, probe.OutVoid()), S_OK);
  ComPtr<IClassFactory> factory = Factory();

  // The starting values are ones the test does not accept, so each field must be overwritten by
  // its call. The queried pointer in particular has to be set to null.
  struct Seen {
    HRESULT names = S_OK, invoke = S_OK, query = S_OK, direct = S_OK, create = S_OK;
    void* queried = reinterpret_cast<void*>(1);
  } seen;
  std::thread other([&] {
    const char* names[] = {"Echo"};
    std::int32_t id = 0;
    seen.names = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    const Variant text("x");
    const DispParams params{&text, 1};
    Variant out;
    seen.invoke = object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &out, nullptr);
    seen.query = object->QueryInterface(IComProbe::kIid, &seen.queried);
    Bstr copy;
    // Called directly and not through Invoke, so Echo has to check the thread on its own.
    seen.direct = probe->Echo(nullptr, copy.Out());
    ComPtr<IUnknown> created;
    seen.create = factory->CreateInstance(nullptr, IUnknown::kIid, created.OutVoid());
    // Reference counting works from anywhere.
    object->AddRef();
    object->Release();
  });
  other.join();
  EXPECT_EQ(seen.names, RPC_E_WRONG_THREAD);
  EXPECT_EQ(seen.invoke, RPC_E_WRONG_THREAD);
  EXPECT_EQ(seen.query, RPC_E_WRONG_THREAD);
  EXPECT_EQ(seen.queried, nullptr);
  EXPECT_EQ(seen.direct, RPC_E_WRONG_THREAD);
  EXPECT_EQ(seen.create, RPC_E_WRONG_THREAD);

  Variant out;
  EXPECT_EQ(host_.Call("Echo", DISPATCH_METHOD, {Variant("mine")}, out), S_OK);
  EXPECT_EQ(out.Text(), "mine");
}

TEST_F(ModuleLifetime, ObjectMadeOnAnotherThreadBelongsToThatThread) {
  ComPtr<IClassFactory> factory;
  ComPtr<IDispatch> theirs;
  // Starts as a failure because a fatal assertion inside the thread only leaves the lambda; the
  // check after the join then notices that Invoke was never reached.
  HRESULT there = E_FAIL;
  std::thread other([&] {
    ASSERT_EQ(host_.Module().GetClassObject(kProbeClsid, IClassFactory::kIid, factory.OutVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::kIid, theirs.OutVoid()), S_OK);
    const Variant text("there");
    const DispParams params{&text, 1};
    Variant out;
    there = theirs->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &out, nullptr);
  });
  other.join();
  EXPECT_EQ(there, S_OK);
  const Variant text("here");
  const DispParams params{&text, 1};
  Variant out;
  // Ownership follows the thread that made the object, not the one that loaded the module. It also
  // holds after that thread has ended, and for the factory obtained there as well.
  EXPECT_EQ(theirs->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &out, nullptr), RPC_E_WRONG_THREAD);
  ComPtr<IUnknown> created;
  EXPECT_EQ(factory->CreateInstance(nullptr, IUnknown::kIid, created.OutVoid()), RPC_E_WRONG_THREAD);
}

// The count includes "." and "..", and for /proc/self/fd the descriptor of the listing itself.
// These are the same each time, so only differences between counts matter. A folder that cannot be
// opened counts as 0.
std::size_t EntriesIn(const char* folder) {
  std::size_t count = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

TEST_F(ModuleLifetime, LoadingManyTimesLeavesNothingBehind) {
  // The fixture's own module has to be gone before the base counts are taken, or its resources
  // would be part of them.
  ASSERT_EQ(host_.Close(), S_OK);
  ASSERT_FALSE(IsMapped(kProbeModule));
  const std::size_t threads = EntriesIn("/proc/self/task");
  const std::size_t files = EntriesIn("/proc/self/fd");
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    PageHost host(registry_.Files());
    // Even rounds use the plain ProgID and odd rounds the one with a version, so both names are
    // followed to the class.
    ASSERT_EQ(host.Create(round % 2 == 0 ? "ComProbe.Probe" : "ComProbe.Probe.1"), S_OK) << host.Error();
    ASSERT_TRUE(IsMapped(kProbeModule));
    Variant out;
    // The round number is passed as a number and must come back as its decimal text, so round 7
    // gives "7".
    ASSERT_EQ(host.Call("Echo", DISPATCH_METHOD, {Variant(round)}, out), S_OK);
    EXPECT_EQ(out.Text(), std::to_string(round));
    ASSERT_EQ(host.Close(), S_OK);
    ASSERT_FALSE(IsMapped(kProbeModule));
  }
  EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
  EXPECT_EQ(EntriesIn("/proc/self/fd"), files);
}

TEST(ComProbeModule, ExportsOnlyTheFiveEntryPoints) {
  // Undefined symbols are listed without an address, which would upset the reading in threes
  // below; limiting the list to defined ones gives three words on each line.
  const auto run = testing_support::RunChild({"/usr/bin/nm", "-D", "--defined-only", kProbeModule.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  std::string address, type, name;
  while (lines >> address >> type >> name) names.push_back(name);
  // Sorted here so that the comparison does not depend on the order in which nm lists the names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllInstall", "DllRegisterServer",
                                             "DllUnregisterServer"}));
}

}  // namespace
