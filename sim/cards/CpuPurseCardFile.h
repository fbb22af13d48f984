#pragma once
// A purse card's contents (CpuPurseCard::Contents) in a file, so that the
// card of a demo terminal started again holds what it held:
//
//   <purse-card version="1" serial="HEX" balance="CENTS" online="N" offline="N">
//     <binary sfi="5" data="HEX"/>
//     <record sfi="24" data="HEX"/>            newest first, per file
//     <pin reference="0" tries="3"/>
//     <transaction type="2" counter="5" amount="5000" balanceAfter="6000"
//                  terminal="HEX" date="HEX" time="HEX" mac2="HEX" tac="HEX"/>
//   </purse-card>
//
// Written to a temporary file beside it, flushed and renamed over the old
// one, so a reader finds the old contents or the new, never half of them.
#include <filesystem>
#include <string>

#include "CpuPurseCard.h"

namespace sim {

enum class PurseCardFileRead {
  Loaded,
  Missing,  // no such file
  Damaged,  // unreadable, not XML, or not a purse card of this form
};

// Reads `file` into `contents` (left as they were unless Loaded); `problem`
// says what is wrong when the file is Damaged.
PurseCardFileRead ReadPurseCardFile(const std::filesystem::path& file, CpuPurseCard::Contents& contents,
                                    std::string& problem);

// Replaces `file` with `contents` (mode 0600). False when it cannot be
// written; the old file is then left as it was.
bool WritePurseCardFile(const std::filesystem::path& file, const CpuPurseCard::Contents& contents);

// Keeps `card` in `file`: what the file holds is taken back (a missing file
// keeps the card as it was made; a damaged one, or another card's, is moved
// aside to FILE.damaged and the card kept as it was made), the file is
// written, and written again after each change to the card (its change hook
// is taken). True when contents were taken back; `note` says in one line
// what was done, for the log. A write that fails is told on stderr.
bool KeepPurseCard(CpuPurseCard& card, const std::filesystem::path& file, std::string& note);

}  // namespace sim
