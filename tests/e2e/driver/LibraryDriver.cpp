// tarvo-e2e-driver: the desktop client's side of libHTTP.so in the
// whole-flow tests. It links the shared library as the client does and runs
// in an application folder of the test's own (the folder of its copy), so
// the library finds that folder's operator settings and keeps its records
// there.
//
// One request line on standard input, one reply line on standard output:
//   request  <member> [<argument> ...]
//   reply    ok [<result> ...]
//            error MyRunTimeError|PhoneRunTimeError|other <what()>
// Fields are separated by one blank; every argument, result and text is
// its bytes in hex (empty for an empty text). Each member runs on a worker
// thread of its own with a fresh HttpInterface, as the client's workers do.
// "exit", or the end of the input, returns from main: the library unloads.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "protocol/HttpInterface.h"

namespace {

using Fields = std::vector<std::string>;

// Goes from byte to two upper-case digits, high half first, so the text "4" (byte 0x34) becomes
// "34" and an empty string stays empty. Run and Error pass every reply text through here, which
// keeps blanks and line breaks inside a text from splitting the reply line.
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    // Where char is signed, a byte of a Chinese character is negative; without this cast the shift
    // would give a negative index into kDigits.
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Takes the digits in pairs: "3431" gives "41", and an empty string gives an empty result. On
// false, bytes may already hold the pairs read so far, so the caller must not use it.
bool Unhex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long byte = std::strtol(pair.c_str(), &end, 16);
    // strtol stops at the first character it can't read: for "4G" the end pointer is one past the
    // start, not two, and the pair is refused.
    if (end != pair.c_str() + 2) return false;
    bytes += static_cast<char>(byte);
  }
  return true;
}

// Keeps empty fields, because an empty argument is sent as nothing after its blank: "SetDllVer "
// gives "SetDllVer" and "". At least one field is returned, even for an empty line, so Answer may
// read fields[0] unchecked.
Fields Split(const std::string& line) {
  Fields fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    // For the last field blank is npos and the count becomes huge; substr cuts it to what is left
    // of the line.
    fields.push_back(line.substr(start, blank - start));
    if (blank == std::string::npos) return fields;
    start = blank + 1;
  }
}

// Text that doesn't start with a number gives 0 instead of an error.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Seventeen significant digits are enough for a double to be read back exactly; 0.1 goes out as
// 0.10000000000000001.
std::string Text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Flag(bool value) { return value ? "1" : "0"; }

// The eleven fields of an unfinished order, in declaration order.
tagBuCZResponse Order(const Fields& a, std::size_t from) {
  tagBuCZResponse order;
  // The position in this table is the position on the wire. Records for tagBuCZResponse writes the
  // same order, so a record from a QueryBuCZ reply can be sent back as the order of ReloadDebit;
  // change both together.
  CString* const fields[] = {&order.orderid, &order.cardno,      &order.cardmianhao,   &order.yktid,
                             &order.cityid,  &order.posid,       &order.cityname,      &order.orderflagid,
                             &order.orderflagname, &order.amt,   &order.ordertime};
  // Reads a[from] to a[from + 10] unchecked. The callers pass from = 2 and are registered with 13
  // arguments, so the last index is 12.
  for (std::size_t i = 0; i < 11; ++i) *fields[i] = a[from + i];
  return order;
}

// The records of a list reply in key order, each record's fields in
// declaration order, one after another.
Fields Records(const std::map<int, tagCardTradeList>& list) {
  // The map key isn't sent, nor is a record count: the receiver divides the flat list by six
  // fields per record. An empty map gives a bare "ok".
  Fields out;
  for (const auto& [key, r] : list)
    out.insert(out.end(), {r.orderid, r.yktname, r.cardno, r.amt, r.senddate, r.orderstates});
  return out;
}
// Five fields per record; QueryPointValueList puts its total in front of them.
Fields Records(const std::map<int, tagPointValue>& list) {
  Fields out;
  for (const auto& [key, r] : list) out.insert(out.end(), {r.orderid, r.posid, r.pointvalue, r.pointtxn, r.applytime});
  return out;
}
Fields Records(const std::map<int, tagBuCZResponse>& list) {
  Fields out;
  for (const auto& [key, r] : list)
    out.insert(out.end(), {r.orderid, r.cardno, r.cardmianhao, r.yktid, r.cityid, r.posid, r.cityname, r.orderflagid,
                           r.orderflagname, r.amt, r.ordertime});
  return out;
}

// The argument count is exact. Answer compares it before calling, and the lambdas index their
// arguments relying on that, so a lambda that reads a[n] needs a count above n.
struct Member {
  std::size_t arguments;
  std::function<Fields(HttpInterface&, const Fields&)> call;
};

using L = HttpInterface;

// Built on the first request and kept until the program ends, so the reference Answer hands to Run
// stays valid while the worker uses it. Names are matched exactly, including case.
const std::map<std::string, Member>& Members() {
  static const std::map<std::string, Member> members = {
      {"ChangeCity", {1, [](L& l, const Fields& a) { l.ChangeCity(a[0]); return Fields{}; }}},
      {"ReadCardInfo", {2, [](L& l, const Fields& a) {
         CString cardNo;
         double balance = 0;
         l.ReadCardInfo(cardNo, balance, a[0], Number(a[1]));
         return Fields{cardNo, Text(balance)};
       }}},
      {"ReloadDebit_Before", {2, [](L& l, const Fields& a) { l.ReloadDebit_Before(a[0], Number(a[1])); return Fields{}; }}},
      {"ReloadDebit_After", {2, [](L& l, const Fields& a) { l.ReloadDebit_After(a[0], Number(a[1])); return Fields{}; }}},
      {"ReloadDebit", {13, [](L& l, const Fields& a) {
         tagBuCZResponse order = Order(a, 2);
         l.ReloadDebit(a[0], Number(a[1]), order);
         return Fields{};
       }}},
      {"GetResult", {0, [](L& l, const Fields&) { return Fields{Text(l.GetResult())}; }}},
      {"Jump2Bank", {0, [](L& l, const Fields&) {
         CString url;
         l.Jump2Bank(url);
         return Fields{url};
       }}},
      {"queryBillStates", {0, [](L& l, const Fields&) {
         // The member's output string is dropped; only its yes or no is sent.
         CString unused;
         return Fields{Flag(l.queryBillStates(unused))};
       }}},
      {"DisConnectServer", {0, [](L& l, const Fields&) { l.DisConnectServer(); return Fields{}; }}},
      {"SZReadCardInfo", {2, [](L& l, const Fields& a) {
         CString cardNo;
         double balance = 0;
         l.SZReadCardInfo(cardNo, balance, a[0], Number(a[1]));
         return Fields{cardNo, Text(balance)};
       }}},
      {"SZReloadDebit_Before", {2, [](L& l, const Fields& a) { l.SZReloadDebit_Before(a[0], Number(a[1])); return Fields{}; }}},
      {"SZReloadDebit_after", {2, [](L& l, const Fields& a) { l.SZReloadDebit_after(a[0], Number(a[1])); return Fields{}; }}},
      {"SZReloadDebit", {13, [](L& l, const Fields& a) {
         tagBuCZResponse order = Order(a, 2);
         l.SZReloadDebit(a[0], Number(a[1]), order);
         return Fields{};
       }}},
      {"SZLockCard", {0, [](L& l, const Fields&) { l.SZLockCard(); return Fields{}; }}},
      {"ConnectReader", {0, [](L& l, const Fields&) { l.ConnectReader(); return Fields{}; }}},
      {"DisConnectReader", {0, [](L& l, const Fields&) { l.DisConnectReader(); return Fields{}; }}},
      {"GetPosID", {0, [](L& l, const Fields&) {
         CString id;
         l.GetPosID(id);
         return Fields{id};
       }}},
      {"GetPosNum", {0, [](L& l, const Fields&) { return Fields{std::to_string(l.GetPosNum())}; }}},
      {"GetPosVector", {0, [](L& l, const Fields&) {
         // The list isn't empty on entry, so the reply shows what the member does with earlier
         // contents: if it only appends, this text comes back as the first field.
         std::vector<std::string> readers{"left by the caller"};
         l.GetPosVector(readers);
         return readers;
       }}},
      {"IsReaderRemove", {0, [](L& l, const Fields&) { return Fields{Flag(l.IsReaderRemove())}; }}},
      {"HasReader", {0, [](L& l, const Fields&) { return Fields{Flag(l.HasReader())}; }}},
      {"ResOk", {0, [](L& l, const Fields&) { return Fields{Flag(l.ResOk())}; }}},
      {"PosInitSuccess", {0, [](L& l, const Fields&) { return Fields{Flag(l.PosInitSuccess())}; }}},
      {"PosInWork", {0, [](L& l, const Fields&) { return Fields{Flag(l.PosInWork())}; }}},
      {"IsOldVerPos", {0, [](L& l, const Fields&) { return Fields{Flag(l.IsOldVerPos())}; }}},
      {"GetErrCode", {0, [](L& l, const Fields&) { return Fields{std::to_string(l.GetErrCode())}; }}},
      {"PosInUpdate", {0, [](L& l, const Fields&) { return Fields{Flag(l.PosInUpdate())}; }}},
      {"Update", {0, [](L& l, const Fields&) { return Fields{std::to_string(l.Update())}; }}},
      {"SetType", {1, [](L& l, const Fields& a) { l.SetType(std::atoi(a[0].c_str())); return Fields{}; }}},
      {"QueryCardList", {3, [](L& l, const Fields& a) {
         std::map<int, tagCardTradeList> list;
         l.QueryCardList(a[0], a[1], a[2], list);
         return Records(list);
       }}},
      {"QueryPointValueList", {0, [](L& l, const Fields&) {
         std::string total;
         std::map<int, tagPointValue> list;
         l.QueryPointValueList(total, list);
         // The total is the first field, so a reply with two records has 1 + 2 * 5 = 11 fields.
         Fields out{total};
         const Fields records = Records(list);
         out.insert(out.end(), records.begin(), records.end());
         return out;
       }}},
      {"QueryBuCZ", {2, [](L& l, const Fields& a) {
         std::map<int, tagBuCZResponse> list;
         l.QueryBuCZ(a[0], a[1], list);
         return Records(list);
       }}},
      {"SetDllVer", {1, [](L& l, const Fields& a) { l.SetDllVer(a[0]); return Fields{}; }}},
      {"StrTest", {0, [](L& l, const Fields&) { l.StrTest(); return Fields{}; }}},
      {"StrRelease", {0, [](L& l, const Fields&) { l.StrRelease(); return Fields{}; }}},
      {"Login", {2, [](L& l, const Fields& a) {
         tagLoginResponse reply;
         l.Login(a[0], a[1], reply);
         return Fields{reply.userid, reply.username, reply.posid, reply.nfcid, reply.email, reply.mobiltel,
                       reply.tel, reply.address, reply.postcode, reply.provincename, reply.cityname};
       }}},
  };
  return members;
}

// The kind goes out as plain text and only the message in hex: kind "other" with "?" gives "error
// other 3F".
std::string Error(const char* kind, const std::string& what) { return std::string("error ") + kind + " " + Hex(what); }

// Runs one member on a worker thread of its own and gives the reply line.
std::string Run(const Member& member, const Fields& arguments) {
  std::string reply;
  // Every exception has to be caught inside the thread, since one that leaves a thread's function
  // ends the whole process through std::terminate.
  std::thread worker([&] {
    try {
      // Made inside the try, so a throwing constructor also becomes an error reply. The object is
      // destroyed on the worker before join returns; whatever one request leaves for the next must
      // therefore live outside it.
      HttpInterface library;
      // Set before the call, but the handlers assign the whole reply, so no "ok" remains in front
      // of an error.
      reply = "ok";
      for (const std::string& result : member.call(library, arguments)) reply += " " + Hex(result);
    } catch (const PhoneRunTimeError& error) {
      reply = Error("PhoneRunTimeError", error.what());
    } catch (const MyRunTimeError& error) {
      reply = Error("MyRunTimeError", error.what());
    } catch (const std::exception& error) {
      // Handlers are tried from top to bottom; this general one has to stay below the two named
      // types, or it could take their errors and report them as "other".
      reply = Error("other", error.what());
    } catch (...) {
      reply = Error("other", "?");
    }
  });
  // The worker writes reply by reference, so it may be read only after the join. This also means
  // requests run one at a time.
  worker.join();
  return reply;
}

// Checks name, then count, then hex, and calls the library only when all three pass. "SetType 34"
// splits into two fields, the argument decodes to "4", SetType gets 4 and the reply is "ok". A
// refused request is reported with kind "other", as a foreign exception is.
std::string Answer(const std::string& line) {
  const Fields fields = Split(line);
  const auto member = Members().find(fields[0]);
  if (member == Members().end()) return Error("other", "no such member: " + fields[0]);
  if (fields.size() - 1 != member->second.arguments) return Error("other", "wrong argument count for " + fields[0]);
  Fields arguments(fields.size() - 1);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (!Unhex(fields[i + 1], arguments[i])) return Error("other", "argument not in hex");
  return Run(member->second, arguments);
}

}  // namespace

int main() {
  // "exit" must be the whole line. endl flushes each reply, so a test waiting on a pipe gets it
  // before the driver reads on.
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") std::cout << Answer(line) << std::endl;
  return 0;
}
