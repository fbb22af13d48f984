#pragma once
// The card control as a page meets it: libAmbrix.so copied into a test's own
// folder, beside the operator settings it reads from there, registered in a
// scratch class registry by the registration tool, and created by its ProgID
// through the page host in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PageHost.h"
#include "PageScript.h"
#include "ScratchRegistry.h"
#include "platform/com/Dispatch.h"

namespace com_tests {

inline const std::filesystem::path kControlModule = AMBRIX_MODULE;

// Adds `elements` to the operator settings file `file` (inside its root).
inline void AddSettings(const std::filesystem::path& file, const std::string& elements) {
  std::string text = ScratchRegistry::Read(file);
  const auto end = text.rfind("</");
  ASSERT_NE(end, std::string::npos) << file;
  text.insert(end, elements + "\n");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Polls `done` until it holds; `bound` only limits a failing test.
inline testing::AssertionResult Eventually(const std::function<bool()>& done, const char* what,
                                           std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= giveUp) return testing::AssertionFailure() << "never " << what;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return testing::AssertionSuccess();
}

// What a member call gave the script.
struct Outcome {
  platform::com::HRESULT hr = platform::com::E_UNEXPECTED;
  platform::com::Variant value;
  // The out value as the page sees it: a text, or a number in decimal.
  std::string Shown() const {
    if (value.Type() == platform::com::VarType::Int32) return std::to_string(value.Int());
    return std::string(value.Text());
  }
};

class ControlModuleHost {
 public:
  // `folder` holds the control's operator.xml.
  explicit ControlModuleHost(const std::filesystem::path& folder) : module_(folder / kControlModule.filename()) {
    std::filesystem::copy_file(kControlModule, module_, std::filesystem::copy_options::overwrite_existing);
  }

  const std::filesystem::path& Module() const { return module_; }
  ScratchRegistry& Registry() { return registry_; }
  pagehost::PageHost& Host() { return host_; }

  // Registers the module for the machine and creates the control by ProgID.
  testing::AssertionResult Create() {
    const auto run = registry_.RegSvr({"-s", module_.string()});
    if (run.exitCode != 0) return testing::AssertionFailure() << "registration: " << run.err;
    if (const auto hr = host_.Create("Ambrix.CrdMan"); hr != platform::com::S_OK)
      return testing::AssertionFailure() << "creation: " << host_.Error();
    return testing::AssertionSuccess();
  }

  Outcome Call(const std::string& name, std::vector<platform::com::Variant> args = {}) {
    Outcome outcome;
    outcome.hr = host_.Call(name, platform::com::DISPATCH_METHOD, args, outcome.value);
    return outcome;
  }
  Outcome Get(const std::string& name) {
    Outcome outcome;
    outcome.hr = host_.Call(name, platform::com::DISPATCH_PROPERTYGET, {}, outcome.value);
    return outcome;
  }

  // Runs a page script on the host: its exit status and what it printed.
  std::pair<int, std::string> Script(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream out;
    const int status = pagehost::RunPageScript(in, out, host_);
    return {status, out.str()};
  }

  // Releases the object and unloads the module once DllCanUnloadNow allows
  // it (the resend thread may still be ending).
  testing::AssertionResult CloseAndUnload() {
    host_.Close();
    if (!Eventually([&] { return host_.Close() == platform::com::S_OK; }, "unloadable"))
      return testing::AssertionFailure() << "the module never allowed unloading";
    if (IsMapped(module_)) return testing::AssertionFailure() << "the module is still mapped";
    return testing::AssertionSuccess();
  }

 private:
  ScratchRegistry registry_;
  std::filesystem::path module_;
  pagehost::PageHost host_{registry_.Files()};
};

}  // namespace com_tests
