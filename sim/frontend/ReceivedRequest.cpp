/*
 * Turns a raw request into named fields and a list of everything wrong with it. ParseRequest reads
 * the 25-byte frame head, lets CutBody slice the body by message number, runs CheckFields over the
 * slices and last compares the signature. Cutter and Checker both write into the same
 * ReceivedRequest, and a failed check only adds a problem, so one pass can report several. Only a
 * frame that is too short or of unknown type ends the parse early. Cutting must come before
 * checking, because the checks look fields up by name.
 */
#include "ReceivedRequest.h"

#include <algorithm>
#include <functional>
#include <set>

#include "SimSignature.h"

namespace frontend_sim {
namespace {

bool AllOf(const std::string& text, const std::function<bool(char)>& test) {
  return std::all_of(text.begin(), text.end(), test);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Cuts fields from both ends of a body; what stays between is the one
// free-length field.
class Cutter {
 public:
  Cutter(const std::string& body, ReceivedRequest& request) : body_(body), back_(body.size()), request_(request) {}

  bool Front(const std::string& name, std::size_t width) {
    // Front and back cuts share one remaining span, so they can never overlap.
    if (back_ - front_ < width) return Short(name);
    request_.fields[name] = body_.substr(front_, width);
    front_ += width;
    return true;
  }
  bool Back(const std::string& name, std::size_t width) {
    if (back_ - front_ < width) return Short(name);
    back_ -= width;
    request_.fields[name] = body_.substr(back_, width);
    return true;
  }
  void Middle(const std::string& name) {
    request_.fields[name] = body_.substr(front_, back_ - front_);
    front_ = back_;
  }
  bool Done() {
    if (front_ == back_) return true;
    request_.problems.push_back("body has " + std::to_string(back_ - front_) + " bytes too many");
    return false;
  }

 private:
  // Drops the rest of the body, so later fields are reported as too short instead of being cut
  // from a wrong place. Done then finds nothing left over and adds no second complaint.
  bool Short(const std::string& name) {
    request_.problems.push_back("body too short for " + name);
    front_ = back_;
    return false;
  }

  const std::string& body_;
  std::size_t front_ = 0;
  std::size_t back_;
  ReceivedRequest& request_;
};

// Checks fields by name and passes over those the message does not have, so one list of checks
// serves all messages. An empty value passes Digits and Hex, as no character fails the test.
class Checker {
 public:
  explicit Checker(ReceivedRequest& request) : request_(request) {}

  void Digits(const std::string& name) {
    if (Has(name) && !AllOf(Value(name), IsDigit)) Problem(name + " is not decimal: '" + Value(name) + "'");
  }
  void Hex(const std::string& name) {
    if (Has(name) && !AllOf(Value(name), IsHex)) Problem(name + " is not hex: '" + Value(name) + "'");
  }
  void OneOf(const std::string& name, const std::set<std::string>& allowed) {
    if (Has(name) && !allowed.count(Value(name))) Problem(name + " has an unexpected value '" + Value(name) + "'");
  }
  void Equals(const std::string& name, const std::string& expected) {
    if (Has(name) && Value(name) != expected) Problem(name + " is '" + Value(name) + "', expected '" + expected + "'");
  }

 private:
  // Value throws for an absent name, so each check asks Has first.
  bool Has(const std::string& name) const { return request_.fields.count(name) != 0; }
  const std::string& Value(const std::string& name) const { return request_.fields.at(name); }
  void Problem(const std::string& text) { request_.problems.push_back(text); }

  ReceivedRequest& request_;
};

const char* const kReserved[] = {"R1", "R2", "R3", "R4", "R5"};

// The first 84 bytes, common to all messages but 1317.
void CutHead(Cutter& cut) {
  cut.Front("m_Yktno", 6);
  cut.Front("m_Cityno", 4);
  cut.Front("m_CardNo", 20);
  cut.Front("strCardPhType", 2);
  cut.Front("g_strPosid", 12);
  cut.Front("g_strMeroid", 20);
  cut.Front("g_strProxyoid", 20);
}

// Cuts from the end inwards, so the signature goes first and then R5 down to R1, 132 bytes
// together. Whatever is cut from the back after this lies just before R1.
void CutReservedAndSignature(Cutter& cut) {
  cut.Back("sign", 32);
  for (int i = 4; i >= 0; --i) cut.Back(kReserved[i], 20);
}

// [T]: the terminal data block for M1 cards of some card systems.
bool CarriesPosData(const std::string& phType, const std::string& yktno, bool withTaizhou) {
  return phType == "02" && (yktno == "361000" || yktno == "150000" || (withTaizhou && yktno == "318000"));
}

// Cuts the body by message; returns the values the signature covers (before
// the date-time and key 1).
std::string CutBody(const std::string& messageNo, const std::string& body, ReceivedRequest& request) {
  Cutter cut(body, request);
  // Reading a name through [] adds an empty entry when it was not cut, so the checks then see that
  // field as present but empty.
  auto& f = request.fields;
  // 1317 has its own head without card number or medium type. All its fields are of fixed width,
  // 252 bytes in sum, so everything is cut from the front and Done reports any surplus.
  if (messageNo == "1317") {
    for (const auto& [name, width] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"m_Yktno", 6}, {"m_Cityno", 4}, {"g_strPosid", 12}, {"g_strMeroid", 20}, {"g_strProxyoid", 20},
             {"m_Amt", 8}, {"m_Blance", 8}, {"m_Action", 1}, {"m_OrderID", 20}, {"loadKind", 1}, {"R1", 20},
             {"R1again", 20}, {"R2", 20}, {"R3", 20}, {"R4", 20}, {"g_strDllVer", 20}, {"sign", 32}})
      cut.Front(name, width);
    cut.Done();
    // The signed order is not the body's order: the terminal id comes first in the body but third
    // here.
    return f["g_strMeroid"] + f["g_strProxyoid"] + f["g_strPosid"] + f["m_Amt"] + f["m_OrderID"] + f["m_Action"] +
           f["loadKind"];
  }
  CutHead(cut);
  const std::string mpo = f["g_strMeroid"] + f["g_strProxyoid"] + f["g_strPosid"];
  const std::string phType = f["strCardPhType"];
  const std::string yktno = f["m_Yktno"];
  // CPU cards send extra fields at the back: the initialise answer in 1309 and a second TAC in
  // 1311.
  const bool cpu = phType == "01" || phType == "03";
  if (messageNo == "1301") {
    cut.Front("m_Action", 1);
    if (CarriesPosData(phType, yktno, false)) cut.Front("g_strPosData", 256);
    CutReservedAndSignature(cut);
    // The card data carries no length of its own, so it is whatever remains. Middle must therefore
    // come after all front and back cuts, or it would swallow the fields behind it.
    cut.Middle("m_CardData");
    return mpo;
  }
  if (messageNo == "1305") {
    cut.Front("m_Amt", 8);
    cut.Front("m_Blance", 8);
    cut.Front("m_Action", 1);
    cut.Front("m_Random", 64);
    if (CarriesPosData(phType, yktno, false)) cut.Front("g_strPosData", 256);
    CutReservedAndSignature(cut);
    cut.Middle("m_CardData");
    // The action and the random are signed here, but the amount and the balance are not.
    return mpo + f["m_Action"] + f["m_Random"];
  }
  if (messageNo == "1307") {
    // R4 is cut in four pieces here, 10 + 3 + 1 + 6 = 20 bytes, so the terminal version and type
    // can be read by name. No field is of free length, hence Done.
    for (const auto& [name, width] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"m_Amt", 8}, {"m_Action", 1}, {"R1", 20}, {"R2", 20}, {"R3", 20}, {"R4head", 10}, {"PosVer", 3},
             {"PosType", 1}, {"blanks", 6}, {"R5", 20}, {"sign", 32}})
      cut.Front(name, width);
    cut.Done();
    return mpo + f["m_Amt"] + f["m_Action"];
  }
  if (messageNo == "1309") {
    cut.Front("m_Amt", 8);
    cut.Front("m_Blance", 8);
    cut.Front("m_Action", 1);
    cut.Front("m_OrderID", 20);
    cut.Front("m_Random", 64);
    // Unlike 1301 and 1305, the load also expects the terminal data block from card system 318000.
    if (CarriesPosData(phType, yktno, true)) cut.Front("g_strPosData", 256);
    CutReservedAndSignature(cut);
    // The initialise answer, 16 bytes as 32 hex digits, lies between the card data and R1, so it
    // can only be cut once the reserved fields are gone. Card system 518000 sends none here.
    if (cpu && yktno != "518000") cut.Back("m_InitReply", 32);
    cut.Middle("m_CardData");
    return mpo + f["m_Amt"] + f["m_OrderID"] + f["m_Action"] + f["m_Random"];
  }
  if (messageNo == "1313") {
    cut.Front("m_Action", 1);
    cut.Front("m_strPosSeq", 10);
    cut.Front("g_strPosData", 256);
    cut.Front("m_Random", 64);
    CutReservedAndSignature(cut);
    cut.Middle("m_CardData");
    return mpo + f["m_Random"];
  }
  if (messageNo == "1311") {
    for (const auto& [name, width] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"m_Amt", 8}, {"m_Blance", 8}, {"m_Action", 1}, {"m_OrderID", 20}, {"m_afterBlance", 8},
             {"m_Confirm1", 12}, {"m_Confirm2", 10}, {"m_Confirm3", 12}, {"m_strPosSeq", 10},
             {"m_strPrelocalseq", 10}, {"m_Tac", 8}, {"strResult", 1}, {"m_strRetinfo", 120}})
      cut.Front(name, width);
    CutReservedAndSignature(cut);
    // The second TAC lies just before R1. CheckFields compares it with m_Tac.
    if (cpu) cut.Back("m_Tac2", 8);
    cut.Middle("m_CardData");
    return mpo + f["m_Amt"] + f["m_OrderID"] + f["m_Action"];
  }
  // 1315
  cut.Front("m_Blance", 8);
  cut.Front("m_afterBlance", 8);
  cut.Front("m_Amt", 8);
  cut.Front("m_Action", 1);
  cut.Front("m_OrderID", 20);
  CutReservedAndSignature(cut);
  cut.Middle("text");
  return mpo;
}

// Applies the format rules by message number. Fields that a message lacks are passed over by
// Checker, so the common checks need no case of their own.
void CheckFields(const std::string& messageNo, ReceivedRequest& request, const std::string& meroid) {
  Checker check(request);
  check.Digits("m_Yktno");
  check.Digits("m_Cityno");
  check.OneOf("strCardPhType", {"01", "02", "03"});
  check.Equals("g_strMeroid", meroid);
  check.Digits("m_Amt");
  check.Digits("m_afterBlance");
  check.Hex("g_strPosData");
  check.Hex("m_InitReply");
  check.Hex("m_Tac");
  if (messageNo == "1305" || messageNo == "1313") {
    // In these two messages a field of nothing but blanks means not supplied and is accepted;
    // anything else must have the right digits. For an absent field, Field returns the "<missing
    // ...>" text, which differs from the blanks, and Checker then skips it.
    if (request.Field("m_Random") != std::string(64, ' ')) check.Hex("m_Random");
    if (request.Field("m_Blance") != std::string(8, ' ')) check.Digits("m_Blance");
  } else {
    // Shenzhen cards fetch no terminal random: the load keeps the blanks.
    const bool shenzhenLoad = messageNo == "1309" && request.Field("m_Yktno") == "518000";
    if (!(shenzhenLoad && request.Field("m_Random") == std::string(64, ' '))) check.Hex("m_Random");
    if (messageNo != "1315") check.Digits("m_Blance");
  }
  if (messageNo == "1311") {
    check.OneOf("m_Action", {"1", "4", "5"});
    check.OneOf("strResult", {"1", "2"});
    // Has an effect only for CPU cards, since no other card's 1311 has m_Tac2 cut.
    check.Equals("m_Tac2", request.Field("m_Tac"));
  } else if (messageNo != "1313" && messageNo != "1315") {
    check.OneOf("m_Action", {"1", "4", "5", "8"});
  }
  if (messageNo == "1307") check.Equals("blanks", std::string(6, ' '));
  if (messageNo == "1317") {
    check.Equals("R1again", request.Field("R1"));
    // The load kind follows from the action: "1" needs "2", every other action needs "1".
    check.Equals("loadKind", request.Field("m_Action") == "1" ? "2" : "1");
  }
}

}  // namespace

std::string ReceivedRequest::Field(const std::string& name) const {
  const auto it = fields.find(name);
  return it == fields.end() ? "<missing " + name + ">" : it->second;
}

bool ReceivedRequest::CpuCard() const {
  const std::string phType = Field("strCardPhType");
  return phType == "01" || phType == "03";
}

ReceivedRequest ParseRequest(const std::string& raw, const std::string& signKey1, const std::string& meroid) {
  // The frame's type is the message number followed by "01".
  static const std::map<std::string, std::string> kTypes = {{"130101", "1301"}, {"130501", "1305"},
                                                             {"130701", "1307"}, {"130901", "1309"},
                                                             {"131101", "1311"}, {"131301", "1313"},
                                                             {"131501", "1315"}, {"131701", "1317"}};
  ReceivedRequest request;
  request.raw = raw;
  // The head is 6 bytes of type, 14 of date-time, 1 flag and 4 of length, 25 in all; the fixed
  // offsets below rely on it.
  if (raw.size() < 25) {
    request.problems.push_back("shorter than a frame head");
    return request;
  }
  const auto type = kTypes.find(raw.substr(0, 6));
  if (type == kTypes.end()) {
    request.problems.push_back("unknown type " + raw.substr(0, 6));
    return request;
  }
  request.messageNo = type->second;
  request.dateTime = raw.substr(6, 14);
  if (!AllOf(request.dateTime, IsDigit)) request.problems.push_back("date-time is not 14 digits");
  if (raw[20] != '0') request.problems.push_back("flag is not 0");
  const std::string length = raw.substr(21, 4);
  const std::string body = raw.substr(25);
  // The digit test comes first because stoul throws on text without a number. The length counts
  // the body only: a 1317 of 277 bytes carries "0252". On a mismatch the cutting goes on with the
  // bytes really received.
  if (!AllOf(length, IsDigit) || std::stoul(length) != body.size())
    request.problems.push_back("length field " + length + " for a body of " + std::to_string(body.size()));

  const std::string signedValues = CutBody(request.messageNo, body, request);
  CheckFields(request.messageNo, request, meroid);
  // The digest covers the message's signed values, then the date-time, then the key. It is
  // lower-case hex, so a signature in upper case does not match.
  const std::string expected = Md5Hex(signedValues + request.dateTime + signKey1);
  request.signatureOk = request.Field("sign") == expected;
  if (!request.signatureOk) request.problems.push_back("signature does not verify");
  return request;
}

}  // namespace frontend_sim
