#pragma once
// MD5 in lower-case hex, computed with Crypto++ directly so the simulated
// front-end never shares code with the client it checks.
#include <string>

namespace frontend_sim {

std::string Md5Hex(const std::string& bytes);

}  // namespace frontend_sim
