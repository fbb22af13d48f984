/*
 * Points fontconfig, through its environment variable, at a file beside the program; a variable
 * already set wins, even an empty one.
 */
#include "controls/ClientFonts.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/fs/AppFolder.h"

bool InstallClientFontAlias() {
  if (std::getenv("FONTCONFIG_FILE")) return true;  // the caller chose a configuration
  std::error_code error;
  std::filesystem::path file;
  try {
    file = platform::ApplicationFolder() / "fonts.conf";
  } catch (const std::runtime_error&) {
    return false;
  }
  // The overload with an error code reports failure as false instead of throwing.
  if (!std::filesystem::is_regular_file(file, error)) return false;
  return setenv("FONTCONFIG_FILE", file.c_str(), 1) == 0;
}
