/*
 * Turns the server's list replies into numbered records. Each request function starts from
 * ListForm, adds its own fields, and posts through PostListForm, whose reply checks run before
 * anything is stored. StoreList then walks the reply with a table that pairs an XML element with a
 * record member and a conversion. Amounts are parsed and printed in the "C" locale, so the decimal
 * point does not depend on the locale the program runs in.
 */
#include "protocol/ListRequests.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <locale.h>
#include <vector>

#include "protocol/AppServerForm.h"
#include "protocol/AppServerReply.h"
#include "protocol/AppServerTransport.h"
#include "protocol/FormValueCheck.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/CommonFunc.h"

namespace {

// Runs `body` with the "C" locale on this thread only.
template <class Body>
auto InCLocale(Body&& body) {
  // Created once, on the first call from whichever thread comes first, then shared by all threads
  // and kept until the process ends.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(cLocale);
  // The destructor puts the thread's earlier locale back on every way out, also when `body`
  // throws. The result of `body` is built before that happens.
  struct Restore {
    locale_t previous;
    ~Restore() { uselocale(previous); }
  } restore{previous};
  return body();
}

// Formats in two passes: the first snprintf only measures, the second writes. For 12.5 the
// measured size is 5 and the text "12.50". The extra byte in the second call is for the
// terminator, which lands on the string's own closing null.
std::string FormatYuan(double yuan) {
  return InCLocale([yuan] {
    const int size = std::snprintf(nullptr, 0, "%.2f", yuan);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.2f", yuan);
    return text;
  });
}

// strtod stops at the first character that does not belong to the number, so "150x" reads as 150
// and an empty text as 0.
double ReadNumber(const std::string& text) {
  return InCLocale([&text] { return std::strtod(text.c_str(), nullptr); });
}

// How an element's text becomes the member's text: taken as it stands, URL-decoded, or turned from
// cents to yuan by one of the two formulas.
enum class Conversion { None, Decoded, YuanByTenThousand, YuanByHundred };

// One row of a query's table: the child element to read, the record member that receives it, and
// the conversion between them. The member pointer lets StoreList serve every record type.
template <class Record>
struct ListField {
  const char* element;
  CString Record::*member;
  Conversion conversion;
};

std::string Convert(const std::string& value, Conversion conversion) {
  switch (conversion) {
    case Conversion::Decoded: return UrlDecode(value);
    case Conversion::YuanByTenThousand: return CentsToYuanByTenThousand(value);
    case Conversion::YuanByHundred: return CentsToYuanByHundred(value);
    case Conversion::None: break;
  }
  // Reached through the `break` of Conversion::None: the text goes on unchanged.
  return value;
}

// Reads every child `listElement` of cupMobile into records and stores them
// under 1, 2, 3 ... once all are read.
template <class Record>
void StoreList(const AppServerReply& reply, const char* listElement, std::initializer_list<ListField<Record>> fields,
               std::map<int, Record>& list) {
  // Kept apart from the caller's map, so an exception while reading or converting leaves that map
  // as it was.
  std::vector<Record> records;
  for (pugi::xml_node node = reply.Root().child(listElement); node; node = node.next_sibling(listElement)) {
    Record record;
    for (const ListField<Record>& field : fields) {
      // An element that is absent reads as empty text: plain and decoded members become empty,
      // amounts become "0.00".
      record.*(field.member) = Convert(node.child(field.element).child_value(), field.conversion);
    }
    records.push_back(std::move(record));
  }
  // Keys start at 1 on each call and overwrite what is there. With keys 1 to 5 in the map and two
  // records in the reply, 1 and 2 are replaced and 3 to 5 stay, so pass an empty map to get this
  // reply alone.
  int key = 1;
  for (Record& record : records) list[key++] = std::move(record);
}

// The form of every list query: the code, the account's credentials, and
// what the query adds.
AppServerForm ListForm(const std::string& code) {
  AppServerForm form(PlainFormValue(code));
  form.Add("userid", PlainFormValue(g_strUserid.Get())).Add("password", PlainFormValue(g_strPwdHash.Get()));
  return form;
}

// The backcode is checked before the echo, so an error reported by the server is thrown ahead of a
// mismatched code. The echo is compared with the code the form was built with.
AppServerReply PostListForm(const AppServerForm& form) {
  AppServerReply reply = PostAppServerForm(kIndividualManagerAction, form);
  reply.CheckBackcode();
  reply.CheckEcho(form.RequestCode());
  return reply;
}

}  // namespace

// "150" becomes 150 × 100 ÷ 10000 = 1.5 and prints as "1.50". The arithmetic is in double, so no
// cents are lost to integer division.
std::string CentsToYuanByTenThousand(const std::string& cents) { return FormatYuan(ReadNumber(cents) * 100 / 10000); }

std::string CentsToYuanByHundred(const std::string& cents) { return FormatYuan(ReadNumber(cents) / 100); }

void RequestPayLifeList(const std::string& startDate, const std::string& endDate,
                        std::map<int, tagPaymentLife>& list) {
  AppServerForm form = ListForm("SHJFOS");
  form.Add("startdate", PlainFormValue(startDate)).Add("enddate", PlainFormValue(endDate));
  const AppServerReply reply = PostListForm(form);
  using R = tagPaymentLife;
  // The member is `typename_` because `typename` is a C++ keyword; the element name has no
  // underscore.
  StoreList<R>(reply, "orderlist",
               {{"orderid", &R::orderid, Conversion::None},
                {"payamount", &R::payamount, Conversion::YuanByTenThousand},
                {"paymoney", &R::paymoney, Conversion::YuanByTenThousand},
                {"balance", &R::balance, Conversion::YuanByTenThousand},
                {"typename", &R::typename_, Conversion::Decoded},
                {"areaname", &R::areaname, Conversion::Decoded},
                {"customername", &R::customername, Conversion::Decoded},
                {"billkey", &R::billkey, Conversion::None},
                {"companyname", &R::companyname, Conversion::Decoded},
                {"ordertime", &R::ordertime, Conversion::None},
                {"acctdate", &R::acctdate, Conversion::None},
                {"type", &R::type, Conversion::Decoded},
                {"orderstates", &R::orderstates, Conversion::Decoded},
                {"errorcode", &R::errorcode, Conversion::None}},
               list);
}

void RequestBuCZList(const std::string& startDate, const std::string& endDate, std::map<int, tagBuCZResponse>& list) {
  AppServerForm form = ListForm("BCZOS");
  // The `false` argument is what keeps a field out of the signature. The other dated queries leave
  // it out, so their dates are signed.
  form.Add("startdate", PlainFormValue(startDate), false)
      .Add("enddate", PlainFormValue(endDate), false)
      .Add("posid", "", false)
      .Add("cardno", "", false);
  const AppServerReply reply = PostListForm(form);
  using R = tagBuCZResponse;
  StoreList<R>(reply, "orderlist",
               {{"orderid", &R::orderid, Conversion::None},
                {"cardno", &R::cardno, Conversion::None},
                {"cardmianhao", &R::cardmianhao, Conversion::None},
                {"yktid", &R::yktid, Conversion::None},
                {"cityid", &R::cityid, Conversion::None},
                {"posid", &R::posid, Conversion::None},
                {"cityname", &R::cityname, Conversion::Decoded},
                {"orderflagid", &R::orderflagid, Conversion::None},
                {"orderflagname", &R::orderflagname, Conversion::Decoded},
                {"amt", &R::amt, Conversion::YuanByTenThousand},
                {"ordertime", &R::ordertime, Conversion::None}},
               list);
}

void RequestCardTradeList(const std::string& requestType, const std::string& startDate, const std::string& endDate,
                          std::map<int, tagCardTradeList>& list) {
  // The caller's code is also the echo that PostListForm expects back.
  AppServerForm form = ListForm(requestType);
  form.Add("startdate", PlainFormValue(startDate)).Add("enddate", PlainFormValue(endDate));
  const AppServerReply reply = PostListForm(form);
  using R = tagCardTradeList;
  // Here `amt` is divided by 100 directly: "250" becomes "2.50".
  StoreList<R>(reply, "orderlist",
               {{"orderid", &R::orderid, Conversion::None},
                {"yktname", &R::yktname, Conversion::Decoded},
                {"cardno", &R::cardno, Conversion::None},
                {"amt", &R::amt, Conversion::YuanByHundred},
                {"senddate", &R::senddate, Conversion::None},
                {"orderstates", &R::orderstates, Conversion::Decoded}},
               list);
}

void RequestPointList(std::string& totalPoint, std::map<int, tagPointValue>& list) {
  const AppServerReply reply = PostListForm(ListForm("JFSE"));
  // Set before the list is read, but after the reply checks, so a failed request leaves
  // `totalPoint` untouched. Points are stored as the server's text, without the yuan conversion.
  totalPoint = reply.Value("totalpoint");
  using R = tagPointValue;
  StoreList<R>(reply, "pointlist",
               {{"orderid", &R::orderid, Conversion::None},
                {"posid", &R::posid, Conversion::None},
                {"pointvalue", &R::pointvalue, Conversion::None},
                {"pointtxn", &R::pointtxn, Conversion::Decoded},
                {"applytime", &R::applytime, Conversion::None}},
               list);
}
