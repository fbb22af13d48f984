#pragma once
// The spreadsheet application that saves the client's exports as legacy
// .xls workbooks: LibreOffice Calc, run headless with a private profile, one
// run per save. It gets a flat OpenDocument spreadsheet and saves it in the
// Excel 97-2003 form of the legacy binary format (it cannot write the
// Excel 95 form). Nothing here writes the workbook format itself.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct SpreadsheetSetup {
  // The application's start program.
  std::filesystem::path program;
  // Its private profile folder, kept between runs: the first start with a
  // fresh profile costs several seconds.
  std::filesystem::path profile;
  // The longest one save may run.
  std::chrono::milliseconds limit{0};
};

// The installed LibreOffice's soffice; the profile "Tarvo/spreadsheet-profile"
// in the user's state folder ($XDG_STATE_HOME, else ~/.local/state); five
// minutes a save.
SpreadsheetSetup DefaultSpreadsheetSetup();

// Tests: the setup that SpreadsheetApp takes when given none; nullopt
// restores the default.
void OverrideSpreadsheetSetup(std::optional<SpreadsheetSetup> setup);

class SpreadsheetApp {
 public:
  // With the default (or the tests') setup.
  SpreadsheetApp();
  explicit SpreadsheetApp(SpreadsheetSetup setup);

  // True when the application can be started: its program is there and may
  // be run, and the profile folder exists or could be made (mode 0700).
  bool Start();

  // Has the application save `document`, a flat OpenDocument spreadsheet,
  // as a legacy .xls workbook at `target`. The file at `target` is replaced
  // only by a complete workbook. Blocks until the application has ended: at
  // the time limit it is killed with everything it started, and nothing it
  // started is left running when this returns. False on any failure, with
  // `target` as it was. Any thread; Start must have succeeded.
  bool SaveAs(const std::string& document, const std::filesystem::path& target) const;

  const SpreadsheetSetup& Setup() const { return setup_; }

 private:
  SpreadsheetSetup setup_;
  bool started_ = false;
};

// `path` (absolute) as a file URL, every byte outside the unreserved set and
// "/" percent-encoded.
std::string FileUrl(const std::filesystem::path& path);

}  // namespace platform
