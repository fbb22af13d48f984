#pragma once
// The run state of the simulated application server (SimRunState) in a file:
//
//   <appserver-run version="1" registered="N">
//     <account userid="..." hash="..." loginName="..." .../>
//     <registration userid="..." .../>
//     <bill order="..." state="..."/>
//     <order owner="..." orderid="..." .../>
//     <load owner="..." orderId="..." completedOrder="..." .../>
//     <completed order="..."/>
//   </appserver-run>
//
// UTF-8; the texts come back as GBK, as the server keeps them. Written to a
// temporary file beside it, flushed and renamed over the old one, so a
// reader finds the old state or the new one, never half of one.
#include <filesystem>
#include <string>

#include "sim/appserver/SimRunState.h"

namespace sim {

enum class SimRunStateRead {
  Loaded,
  Missing,  // no such file
  Damaged,  // unreadable, not XML, or not a run state of this form
};

// Reads `file` into `state` (left as it was unless Loaded); `problem` says
// what is wrong when the file is Damaged.
SimRunStateRead ReadSimRunState(const std::filesystem::path& file, SimRunState& state, std::string& problem);

// Replaces `file` with `state` (mode 0600). False when it cannot be written;
// the old file is then left as it was.
bool WriteSimRunState(const std::filesystem::path& file, const SimRunState& state);

}  // namespace sim
