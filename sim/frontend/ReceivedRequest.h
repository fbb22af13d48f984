#pragma once
// One request as the simulated front-end received it: the raw bytes, every
// field cut at its place, and every check that failed.
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace frontend_sim {

struct ReceivedRequest {
  std::string raw;
  std::string messageNo;  // "1301" ... "1317"
  std::string dateTime;
  std::map<std::string, std::string> fields;
  std::vector<std::string> problems;  // empty when well-formed and correctly signed
  bool signatureOk = false;
  // When it came, and on which connection (counted from 1).
  std::chrono::steady_clock::time_point received{};
  int connection = 0;

  bool Ok() const { return problems.empty(); }
  // The field, or "<missing NAME>" so a comparison shows what was absent.
  std::string Field(const std::string& name) const;
  // True for a CPU card (medium type "01" or "03").
  bool CpuCard() const;
};

// Checks and cuts a whole request (frame and body). `signKey1` verifies the
// signature; `meroid` is the merchant id the front-end expects.
ReceivedRequest ParseRequest(const std::string& raw, const std::string& signKey1, const std::string& meroid);

}  // namespace frontend_sim
