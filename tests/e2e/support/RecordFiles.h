#pragma once
// The library's record files ("RESULT", "log/*.log") read and written from
// the outside: AES-128-CBC with PKCS #7 padding under the key and IV of the
// folder's operator settings, done here with Crypto++ on its own.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {
class OperatorSettings;
}

namespace e2e {

void WriteRecordFile(const std::filesystem::path& file, const std::string& text,
                     const platform::OperatorSettings& settings);
// The deciphered record; nothing when the file is missing or does not
// decipher.
std::optional<std::string> ReadRecordFile(const std::filesystem::path& file,
                                          const platform::OperatorSettings& settings);

}  // namespace e2e
