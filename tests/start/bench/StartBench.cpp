// The launcher's costs: the time from starting Start to the client being
// started when nothing needs updating (one manifest fetch on loopback), and
// the time to check and put in place a pair of 20 MB files, next to a plain
// copy of the same bytes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <random>

#include "ChildProcess.h"
#include "InstallTransaction.h"
#include "platform/fs/AppFolder.h"
#include "sim/webserver/UpdateServerSim.h"
#include "support/TestAppFolder.h"
#include "support/VersionedElf.h"

namespace {

using testing_support::MakeVersionedElf;

// The monotonic clock is shared by all processes on the machine and does not jump when the time of
// day is set, so a reading here can be compared with one made in another process.
long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void StartToClientSpawned(benchmark::State& state) {
  testing_support::TestAppFolder folder;
  std::string probe;
  platform::ReadWholeFile(START_PROBE_CLIENT, probe);
  const std::string core = MakeVersionedElf({1, 0, 0, 1}, 4096);
  platform::WriteFileAtomically(folder / "TarvoClient", probe, 0755);
  platform::WriteFileAtomically(folder / "libHTTP.so", core, 0755);
  std::filesystem::copy_file(START_PROGRAM, folder / "Start");
  sim::UpdateServerSim server;
  // The offer has the same version and bytes as the files just installed, which is what makes this
  // the case with nothing to update.
  server.Offer({"1.0.0.1", probe}, {"1.0.0.1", core});
  std::string settings;
  platform::ReadWholeFile(folder / "operator.xml", settings);
  const std::string key = "<UpdateBaseAddress>";
  // Replaces the text between the opening tag and the next angle bracket. The folder's
  // operator.xml must already contain this element, since the result of find is used unchecked.
  const auto at = settings.find(key) + key.size();
  settings.replace(at, settings.find('<', at) - at, server.BaseAddress());
  platform::WriteFileAtomically(folder / "operator.xml", settings, 0600);

  start_test::ChildOptions options;
  options.environment = start_test::CurrentEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
  options.environment->push_back("XDG_RUNTIME_DIR=" + folder.Path().string());
  for (auto _ : state) {
    // The record of the previous iteration has to go, or WaitForFile would return at once with an
    // old time.
    std::filesystem::remove(folder / "client-argv.txt");
    const long long started = MonotonicNs();
    start_test::RunChild({(folder / "Start").string(), "0"}, options);
    std::string record;
    if (!start_test::WaitForFile(folder / "client-argv.txt", record)) {
      state.SkipWithError("the client was not started");
      break;
    }
    // The record begins with the client's own reading of the clock in nanoseconds. Subtracting
    // leaves out both the time to notice the file and whatever the launcher does after starting
    // the client.
    state.SetIterationTime(static_cast<double>(std::stoll(record) - started) / 1e9);
  }
  state.counters["manifest_fetches"] = static_cast<double>(server.Fetched().size()) / state.iterations();
}
// Manual time makes the library use the values from SetIterationTime and not its own measurement
// around the loop body.
BENCHMARK(StartToClientSpawned)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Two programs of 20 MB that do not compress much, as real ones.
struct Pair {
  std::string main;
  std::string core;
  std::string mainGz;
  std::string coreGz;
};

const Pair& TwentyMegabytePair() {
  // Built once, on the first call, and then shared, so both benchmarks work on the same bytes.
  static const Pair pair = [] {
    std::mt19937 random(1);
    // The generator is captured by reference and runs on from call to call, so the two programs
    // differ in content although both carry version 1.0.0.2.
    auto program = [&random](std::uint16_t minor) {
      std::string bytes = MakeVersionedElf({1, 0, 0, minor});
      const std::size_t size = 20u << 20;
      bytes.reserve(size);
      while (bytes.size() < size) bytes.push_back(static_cast<char>(random() % 64));
      return bytes;
    };
    Pair p{program(2), program(2), {}, {}};
    p.mainGz = sim::GzipBytes(p.main);
    p.coreGz = sim::GzipBytes(p.core);
    return p;
  }();
  return pair;
}

void VerifyAndSwapPair(benchmark::State& state) {
  const Pair& pair = TwentyMegabytePair();
  testing_support::TestAppFolder folder(false);
  const std::string old = MakeVersionedElf({1, 0, 0, 1}, 20u << 20);
  for (auto _ : state) {
    // Laying out the files and hashing the packages is preparation and stays out of the measured
    // time. It is repeated because each commit replaces the old programs.
    state.PauseTiming();
    platform::WriteFileAtomically(folder / "TarvoClient", old, 0755);
    platform::WriteFileAtomically(folder / "libHTTP.so", old, 0755);
    platform::WriteFileAtomically(folder / "TarvoClient.gz", pair.mainGz);
    platform::WriteFileAtomically(folder / "libHTTP.so.gz", pair.coreGz);
    // The digest is that of the compressed file, while the version is the one built into the
    // unpacked program. The size is left open.
    const PackageExpectation main{std::nullopt, sim::Sha256Hex(pair.mainGz), "1.0.0.2"};
    const PackageExpectation core{std::nullopt, sim::Sha256Hex(pair.coreGz), "1.0.0.2"};
    state.ResumeTiming();
    // What the launcher does once both files are downloaded (the package
    // check hashes them).
    InstallTransaction transaction(folder.Path(), nullptr);
    // The commit comes only after both packages have unpacked; the first failure ends the chain,
    // so half a pair is never committed.
    if (!transaction.UnpackGz("TarvoClient", main) || !transaction.UnpackGz("libHTTP.so", core) ||
        !transaction.Commit()) {
      state.SkipWithError("the update did not go through");
      break;
    }
  }
  // Counts the unpacked size, 2 x 20971520 = 41943040 bytes per iteration, as the plain copy does,
  // so the two rates can be set side by side.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * (20 << 20));
}
BENCHMARK(VerifyAndSwapPair)->Unit(benchmark::kMillisecond)->Iterations(5);

void PlainCopyOfThePair(benchmark::State& state) {
  const Pair& pair = TwentyMegabytePair();
  testing_support::TestAppFolder folder(false);
  platform::WriteFileAtomically(folder / "main.new", pair.main, 0755);
  platform::WriteFileAtomically(folder / "core.new", pair.core, 0755);
  // From the second iteration on the targets exist, and copy_file would fail on them without this
  // option.
  const auto overwrite = std::filesystem::copy_options::overwrite_existing;
  for (auto _ : state) {
    std::filesystem::copy_file(folder / "main.new", folder / "TarvoClient", overwrite);
    std::filesystem::copy_file(folder / "core.new", folder / "libHTTP.so", overwrite);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * (20 << 20));
}
BENCHMARK(PlainCopyOfThePair)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
