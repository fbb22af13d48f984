// The body layouts of the requests, field by field at their widths.
#include "CardServerRequest.h"
#include "FieldReader.h"

namespace cardserver_sim {
namespace {

using Rule = FieldReader::Rule;

// FieldReader gets this as its starting position; the card-data block is read with a reader of its
// own that starts at 0.
constexpr std::size_t kBodyOffset = 94;  // of the body in the frame
// Block counts these closing zeros when it checks the length and Tail then reads them, so both
// must use the same number.
constexpr std::size_t kTail = 10;

void Zeros(FieldReader& r, std::size_t count) { r.Literal("zeros", std::string(count, '0')); }

// Takes six characters. The suffix is "02" in SzCardInfo and SzTrade and "00" for the other
// callers.
void City(FieldReader& r, std::string_view suffix) {
  r.Field("m_Cityno", 4, Rule::Digits);
  r.Literal("city suffix", suffix);
}

void Merchant(FieldReader& r) { r.Field("g_strMeroid", 20, Rule::Digits); }
void Posid(FieldReader& r) { r.Field("bodyPosid", 12, Rule::Hex); }
void CardNo(FieldReader& r) { r.Field("m_CardNo", 20, Rule::Padded); }
void OrderId(FieldReader& r) { r.Field("m_OrderID", 20, Rule::Digits); }
void OrderId1(FieldReader& r) { r.Field("m_OrderID1", 20, Rule::Padded); }

// The 14 digits and 50 zeros make up the 64 characters. Just the digits are stored, so Same can
// compare them with g_strTradeTime directly.
void DateTime64(FieldReader& r) {
  r.Field("dateTime64", 14, Rule::Digits);
  Zeros(r, 50);
}

// The block of the header's card-data length, then `tail` more characters.
void Block(FieldReader& r, std::size_t length, std::size_t tail) {
  // The length is checked before anything is read, so a wrong header length is reported as such
  // and not as a bad field further on. With length 22 and tail 10, exactly 32 characters must be
  // left; if 30 are left, the message says 20 are there. Fewer than `tail` counts as 0, because
  // the unsigned subtraction would wrap.
  if (r.Failed()) return;
  if (r.Left() != length + tail) {
    r.Fail("cardData: the header announces " + std::to_string(length) + " characters, " +
           std::to_string(r.Left() < tail ? 0 : r.Left() - tail) + " are there");
    return;
  }
  r.Field("cardData", length, Rule::Hex);
}

void Tail(FieldReader& r) {
  Zeros(r, kTail);
  r.End();
}

// The page signature block: "00", "%04d" of X, X (city, date-time, amount,
// merchant id of the page), "0032", the page's signature.
void PageSignature(FieldReader& r) {
  r.Literal("page signature", "00");
  // 46 is 4 + 14 + 8 + 20, the widths of the four fields of X below; a change to one of them
  // changes this literal too.
  r.Literal("length of X", "0046");
  r.Field("X.m_Cityno", 4, Rule::Digits);
  r.Field("X.m_DateAndTime", 14, Rule::Digits);
  r.Field("X.m_Amt", 8, Rule::Digits);
  r.Field("X.m_strMeroid", 20, Rule::Digits);
  r.Literal("length of the signature", "0032");
  r.Field("m_Md5SignData", 32, Rule::Printable);
}

// Compares two stored fields, so it has to run after both were read. It does nothing once the
// reader has failed, since a field may then be absent and would compare as empty.
void Same(FieldReader& r, std::map<std::string, std::string>& f, const char* a, const char* b) {
  if (!r.Failed() && f[a] != f[b]) r.Fail(std::string(a) + " \"" + f[a] + "\" differs from " + b + " \"" + f[b] + "\"");
}

// The card data starts at body offset 155: 26 for city and merchant, 129 for the fields from
// "00005555" to m_Blance.
void CpuTrade(FieldReader& r, std::size_t length) {
  City(r, "00");
  Merchant(r);
  r.Literal("fixed", "00005555");
  CardNo(r);
  Zeros(r, 20);
  r.Literal("card kind", "01");
  r.Literal("fixed", "01");
  Posid(r);
  Zeros(r, 9);
  Zeros(r, 16);
  OrderId(r);
  Zeros(r, 12);
  r.Field("m_Blance", 8, Rule::Digits);
  Block(r, length, kTail);
  Tail(r);
}

// Keeps the card data at offset 155, as in CpuTrade: the last 20 characters before it are 10
// zeros, operation, eight balance zeros and passMark, where CpuTrade has 12 zeros and a balance.
void M1Trade(FieldReader& r, std::size_t length) {
  City(r, "00");
  Merchant(r);
  r.Literal("fixed", "00005555");
  CardNo(r);
  r.Field("m_OrderID1", 20, Rule::Digits);
  r.Literal("card kind", "02");
  r.Literal("fixed", "01");
  Posid(r);
  r.Field("m_SvrSeq", 9, Rule::Digits);
  Zeros(r, 16);
  Zeros(r, 20);
  Zeros(r, 10);
  r.OneOf("operation", {"0", "1"});
  r.Literal("m_Blance", "00000000");
  r.OneOf("passMark", {"0", "2"});
  Block(r, length, kTail);
  Tail(r);
}

// "2011"/"3011" and "2101"/"3101" share their middle part.
void TradeMiddle(FieldReader& r, bool load) {
  r.Literal("fixed", "0099999999");
  r.Literal("fixed", "01");
  Posid(r);
  Zeros(r, 9);
  Zeros(r, 16);
  // The literal "01" stands before the order number in a debit and after the date-time in a load.
  // Either way the middle part is 197 characters long, so a misplaced "01" shifts the fields
  // between without changing the total.
  if (!load) r.Literal("fixed", "01");
  OrderId(r);
  DateTime64(r);
  if (load) r.Literal("fixed", "01");
  CardNo(r);
  OrderId1(r);
  r.Field("g_strTradeTime", 14, Rule::Digits);
  r.Field("m_Amt", 8, Rule::Digits);
}

void TradeRequest(FieldReader& r, std::map<std::string, std::string>& f, std::size_t length, bool load) {
  City(r, "00");
  Merchant(r);
  if (load) {
    PageSignature(r);
    r.Literal("fixed", "00005555");
  }
  TradeMiddle(r, load);
  r.Field("m_Blance", 8, Rule::Digits);
  Block(r, length, kTail);
  Tail(r);
  // The comparisons wait until the whole body is read, because the page's X comes before the
  // fields that it must agree with.
  Same(r, f, "dateTime64", "g_strTradeTime");
  if (load) {
    Same(r, f, "X.m_Cityno", "m_Cityno");
    Same(r, f, "X.m_DateAndTime", "g_strTradeTime");
    Same(r, f, "X.m_Amt", "m_Amt");
    Same(r, f, "X.m_strMeroid", "g_strMeroid");
  }
}

void Credit(FieldReader& r, std::map<std::string, std::string>& f, std::size_t length, bool load) {
  City(r, "00");
  Merchant(r);
  if (load) r.Literal("fixed", "00005555");
  TradeMiddle(r, load);
  // The card's initialise answer (and the debit's init data) are the
  // stretch between the amount and the block.
  if (!r.Failed()) {
    // Works out the width of the unannounced part from what is left. In a debit with 20 characters
    // of card data and 78 left, 78 - 20 - 10 gives 48, so 18 characters of m_InitData come before
    // the 30 of m_strMac1. A body too short for block and tail gives 0, which both checks below
    // refuse.
    const std::size_t stretch = r.Left() < length + kTail ? 0 : r.Left() - length - kTail;
    if (load && stretch != 32) r.Fail("m_strMac1: " + std::to_string(stretch) + " characters where 32 belong");
    if (!load && stretch != 30 && stretch != 48)
      r.Fail("m_InitData and m_strMac1: " + std::to_string(stretch) + " characters where 30 or 18 + 30 belong");
    if (!load) {
      // A debit without init data still stores the field, as an empty string.
      if (stretch == 48) r.Field("m_InitData", 18, Rule::Hex);
      else f["m_InitData"] = "";
    }
    r.Field("m_strMac1", load ? 32 : 30, Rule::Hex);
  }
  Block(r, length, kTail);
  Tail(r);
  Same(r, f, "dateTime64", "g_strTradeTime");
}

void Result(FieldReader& r, std::map<std::string, std::string>& f, std::size_t length, bool load) {
  // A result has no card-data block, so Block is not called and the header has to announce
  // nothing.
  if (length != 0) r.Fail("the header's card-data length of a result must be 0000");
  // City() does not fit here, because the result flag stands between the city number and its "00".
  r.Field("m_Cityno", 4, Rule::Digits);
  r.OneOf("resultFlag", {"0", "1"});
  r.Literal("fixed", "00");
  Merchant(r);
  r.Literal("fixed", "00005555");
  r.Literal("fixed", "0099999999");
  r.Literal("fixed", "01");
  Posid(r);
  Zeros(r, 9);
  Zeros(r, 16);
  OrderId(r);
  DateTime64(r);
  r.OneOf("cardKind", {"01", "02"});
  CardNo(r);
  OrderId1(r);
  r.Field("g_strTradeTime", 14, Rule::Digits);
  r.Field("m_Amt", 8, Rule::Digits);
  r.Field("m_Blance", 8, Rule::Digits);
  r.Field("m_afterBlance", 8, Rule::Balance);
  r.Field("m_CardSeq", 8, Rule::Digits);
  r.Field("m_strTac", 8, Rule::Hex);
  if (!load) r.Field("m_strMac2", 8, Rule::Hex);
  Tail(r);
  Same(r, f, "dateTime64", "g_strTradeTime");
}

// Does not use TradeMiddle, which demands nine zeros where this request carries the server
// sequence of the read script.
void M1WriteBack(FieldReader& r, std::map<std::string, std::string>& f, std::size_t length) {
  City(r, "00");
  Merchant(r);
  Zeros(r, 10);
  r.Literal("fixed", "00005555");
  Zeros(r, 10);
  r.Literal("fixed", "01");
  Posid(r);
  r.Field("m_SvrSeq", 9, Rule::Digits);
  Zeros(r, 16);
  OrderId(r);
  DateTime64(r);
  r.Literal("card kind", "02");
  CardNo(r);
  OrderId1(r);
  r.Field("g_strTradeTime", 14, Rule::Digits);
  r.Field("m_Amt", 8, Rule::Digits);
  r.Field("m_Blance", 8, Rule::Digits);
  Block(r, length, kTail);
  Tail(r);
  Same(r, f, "dateTime64", "g_strTradeTime");
}

void SzPass(FieldReader& r, std::size_t length) {
  r.Field("passCounter", 2, Rule::Digits);
  r.OneOf("passMark", {"0", "2"});
  // The 10 is the nine zeros and the "1" below; this ending replaces the ten zeros of Tail.
  Block(r, length, 10);
  Zeros(r, 9);
  r.Literal("fixed", "1");
  r.End();
}

// The fields up to passMark take 109 characters, the length that ShenZhenDesk echoes as kInfoBody.
// The sequence lies at offset 50, the 20 zeros at 75 and passMark at 108.
void SzCardInfo(FieldReader& r, std::size_t length) {
  City(r, "02");
  Merchant(r);
  r.Literal("fixed", "00005555");
  r.OneOf("cardKind", {"01", "03"});
  r.Literal("fixed", "01");
  Posid(r);
  r.Field("m_SvrSeq", 9, Rule::Digits);
  Zeros(r, 16);
  Zeros(r, 20);
  Zeros(r, 10);
  r.Literal("fixed", "0");
  SzPass(r, length);
}

void SzTrade(FieldReader& r, std::map<std::string, std::string>& f, std::size_t length) {
  City(r, "02");
  Merchant(r);
  PageSignature(r);
  r.Literal("fixed", "00005555");
  Zeros(r, 10);
  r.Literal("fixed", "01");
  Posid(r);
  r.Field("m_SvrSeq", 9, Rule::Digits);
  Zeros(r, 16);
  OrderId(r);
  DateTime64(r);
  r.OneOf("cardKind", {"01", "03"});
  r.Field("serialField", 20, Rule::Hex);
  CardNo(r);
  r.Field("g_strTradeTime", 14, Rule::Digits);
  r.Field("m_Amt", 8, Rule::Digits);
  r.Field("m_Blance", 8, Rule::Digits);
  SzPass(r, length);
  // X.m_DateAndTime is not compared with g_strTradeTime here: on later passes g_strTradeTime
  // carries the date-time of the last reply. ShenZhenDesk::OpenTrade makes that comparison for the
  // first pass.
  Same(r, f, "dateTime64", "g_strTradeTime");
  Same(r, f, "X.m_Cityno", "m_Cityno");
  Same(r, f, "X.m_Amt", "m_Amt");
}

}  // namespace

// Reads `body` by the layout of its kind into `f`, adds what is wrong to `problems` and returns
// the position the reader reached, also after a failure.
std::size_t ParseBody(MessageKind kind, const std::string& body, std::size_t length,
                      std::map<std::string, std::string>& f, std::vector<std::string>& problems) {
  FieldReader r(body, kBodyOffset, f, problems);
  switch (kind) {
    case MessageKind::CpuTrade: CpuTrade(r, length); break;
    case MessageKind::M1Trade: M1Trade(r, length); break;
    case MessageKind::LoadRequest: TradeRequest(r, f, length, true); break;
    case MessageKind::DebitRequest: TradeRequest(r, f, length, false); break;
    case MessageKind::LoadCredit: Credit(r, f, length, true); break;
    case MessageKind::DebitCredit: Credit(r, f, length, false); break;
    case MessageKind::LoadResult: Result(r, f, length, true); break;
    case MessageKind::DebitResult: Result(r, f, length, false); break;
    case MessageKind::M1WriteBack: M1WriteBack(r, f, length); break;
    case MessageKind::SzCardInfo: SzCardInfo(r, length); break;
    case MessageKind::SzLoad:
    case MessageKind::SzDebit: SzTrade(r, f, length); break;
    case MessageKind::Unknown: r.Fail("no layout"); break;
  }
  const std::size_t reach = r.Position();
  const bool cpuBlock = kind == MessageKind::CpuTrade || kind == MessageKind::LoadRequest ||
                        kind == MessageKind::DebitRequest || kind == MessageKind::LoadCredit ||
                        kind == MessageKind::DebitCredit;
  // Runs just when the body was read without failure, as cardData may be missing otherwise. The
  // block and the city are passed as references into the same map that the call fills; that works
  // because inserting into a std::map leaves references to its elements valid. The M1 and Shenzhen
  // kinds keep their block as plain hex.
  if (!r.Failed() && cpuBlock) ParseCpuCardData(f["cardData"], kind == MessageKind::CpuTrade, f["m_Cityno"], f, problems);
  return reach;
}

void ParseCpuCardData(const std::string& block, bool withZeros, const std::string& city,
                      std::map<std::string, std::string>& fields, std::vector<std::string>& problems) {
  // Problems are gathered apart so that they can be prefixed with "cardData " before they join the
  // caller's list.
  std::vector<std::string> found;
  FieldReader r(block, 0, fields, found);
  r.Field("m_CSN", 8, Rule::Hex);
  r.Counted("m_CardSerial", 2);
  r.Counted("m_05File", 2);
  r.Counted("m_15File", 2);
  // These zeros are part of the block in a CpuTrade request and absent in the load and debit
  // requests.
  if (withZeros) Zeros(r, 8);
  r.Counted("m_SpDate", 4);
  r.End();
  // For other cities the field must still be present, but with nothing in it.
  if (!r.Failed() && city != "1575" && !fields["m_SpDate"].empty()) r.Fail("m_SpDate: only city 1575 sends one");
  for (const std::string& problem : found) problems.push_back("cardData " + problem);
}

}  // namespace cardserver_sim
