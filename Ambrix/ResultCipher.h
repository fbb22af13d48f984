#pragma once
// The cipher of the control's result file: AES-128-CBC with PKCS #7 padding
// under the operator's key and IV (AmbrixResultKey, AmbrixResultIv; the same
// IV for every record). The file holds the raw cipher bytes and nothing else.
// Any thread may call these.
#include <optional>
#include <string>

namespace ambrix {

// The cipher bytes of `record`: 1 to 16 bytes longer, a multiple of 16.
// Nothing when the settings hold no valid key and IV: a record is never
// stored in clear or under a made-up key.
std::optional<std::string> EncryptResult(const std::string& record);
// The record of `cipher`. Nothing when it is empty, not a multiple of 16
// bytes, badly padded, or when there is no valid key and IV.
std::optional<std::string> DecryptResult(const std::string& cipher);

}  // namespace ambrix
