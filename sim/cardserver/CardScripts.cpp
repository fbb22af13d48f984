/*
 * Writes the text scripts that carry card commands, and reads the answers to two kinds of them.
 * Items are preceded by their length, counted in characters of hex text and not in bytes. The
 * readers step through an answer with a FieldReader that collects problems; on failure they return
 * no value and put the first problem into the caller's string, which is left alone on success.
 */
#include "CardScripts.h"

#include <cstdio>

#include "FieldReader.h"

namespace cardserver_sim {
namespace {

// The format must hold exactly one size_t conversion, such as %02zu or %04zX. Text beyond 15
// characters would be cut.
std::string Format(const char* format, std::size_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

bool IsHexText(const std::string& text) { return FieldReader::Follows(text, FieldReader::Rule::Hex); }

}  // namespace

std::string ApduList(const std::vector<std::string>& apdus) {
  std::string list = Format("%02zu", apdus.size()) + "00";
  // The count above is decimal but this length is hex. A single 8-character APDU 00A40000 gives
  // 0100, then 08, 00A40000 and 90. The width is a minimum, so an APDU over 255 characters would
  // get a third digit and shift what follows.
  for (const std::string& apdu : apdus) list += Format("%02zX", apdu.size()) + apdu + "90";
  return list;
}

std::string M1Script(int randomBlocks, const std::vector<M1Record>& records) {
  std::string script = Format("%02zu", static_cast<std::size_t>(randomBlocks)) + std::string(32, '0');
  script += randomBlocks > 0 ? "01" : "00";
  script += Format("%02zu", records.size());
  for (const M1Record& r : records)
    script += std::string(1, r.returned ? '1' : '0') + r.operation + Format("%04zX", r.packetHex.size()) + r.packetHex;
  return script;
}

std::optional<std::vector<std::string>> ReadM1Answer(const std::string& answer, int randomBlocks,
                                                     std::size_t records, std::string& problem) {
  std::map<std::string, std::string> fields;
  std::vector<std::string> problems;
  FieldReader r(answer, 0, fields, problems);
  r.Literal("script answer head", "01" + std::string(32, '0'));
  if (randomBlocks > 0) {
    r.Literal("random flag", "01");
    r.Field("random", static_cast<std::size_t>(randomBlocks) * 16, FieldReader::Rule::Hex);
  } else {
    r.Literal("random flag", "00");
  }
  // The answer gives its record count in hex, whereas M1Script writes it in decimal: ten records
  // are 10 in the script and 0A here.
  r.Literal("returned records", Format("%02zX", records));
  std::vector<std::string> data;
  // Stops at the first record that can't be read; the Failed test below then discards those
  // already collected.
  for (std::size_t i = 0; i < records && r.Counted("record", 4); ++i) data.push_back(r.Last());
  r.End();
  if (r.Failed()) {
    problem = "card data " + problems.front();
    return std::nullopt;
  }
  return data;
}

std::string SzScript(const std::string& head, const std::vector<std::string>& apdus) {
  std::string script = head;
  for (const std::string& apdu : apdus) script += Format("%04zX", apdu.size()) + apdu;
  return script;
}

std::optional<SzAnswer> ReadSzAnswer(const std::string& cardData, std::string& problem) {
  std::map<std::string, std::string> fields;
  std::vector<std::string> problems;
  FieldReader r(cardData, 0, fields, problems);
  SzAnswer answer;
  r.Field("head", 18, FieldReader::Rule::Hex);
  answer.head = r.Last();
  r.OneOf("script status", {"0000", "FFFF"});
  answer.failed = r.Last() == "FFFF";
  // The number of answers isn't given, so reading goes on until the text is used up or a field
  // fails.
  while (!r.Failed() && r.Left() > 0 && r.Counted("answer", 4)) {
    // A status word is four hex characters, so a shorter answer can't contain one.
    if (r.Last().size() < 4) r.Fail("answer: shorter than its status word");
    answer.answers.push_back(r.Last());
  }
  // The hex test covers the entire text and can fail when each field was read without complaint;
  // problems is then empty, and front() must not be called on it.
  if (r.Failed() || !IsHexText(cardData)) {
    problem = "card data " + (problems.empty() ? std::string("is not upper-case hex") : problems.front());
    return std::nullopt;
  }
  return answer;
}

}  // namespace cardserver_sim
