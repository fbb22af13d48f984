#pragma once
// The whole boundary of libHTTP.so: one stateless facade class and the
// records that cross it. All 8-bit text is GBK. Every member may be called
// from any thread on a fresh object; failures are thrown as MyRunTimeError or
// PhoneRunTimeError, whose what() is the message for the user, except for the
// members that report through a bool or int result.
#include <map>
#include <string>
#include <vector>

#include "HttpExport.h"
#include "terminal/MyRunTimeError.h"

// The 8-bit string type of the boundary: GBK bytes, ordered by byte value.
using CString = std::string;

struct tagLoginResponse {
  CString userid, username, posid, nfcid, email, mobiltel, tel, address, postcode, provincename, cityname;
};

struct tagRegisterInfo {
  CString email, username, password, posid, cityname, mobiltel, address, postcode;
};

struct tagUserInfo {
  CString tel, mobiltel, provincename, cityname, address, postcode;
};

struct tagPaymentLife {
  // `typename_` is the reply element "typename" (a C++ keyword).
  CString orderid, payamount, paymoney, balance, typename_, areaname, customername, billkey, companyname, ordertime,
      acctdate, type, orderstates, errorcode;
};

struct tagBuCZResponse {
  CString orderid, cardno, cardmianhao, yktid, cityid, posid, cityname, orderflagid, orderflagname, amt, ordertime;
};

struct tagCardTradeList {
  CString orderid, yktname, cardno, amt, senddate, orderstates;
};

struct tagPointValue {
  CString orderid, posid, pointvalue, pointtxn, applytime;
};

class HTTP_API HttpInterface {
 public:
  HttpInterface();
  ~HttpInterface();
  HttpInterface& operator=(const HttpInterface& other);

  // Account requests.
  void Login(const std::string& loginName, const std::string& password, tagLoginResponse& reply);
  void Register(const tagRegisterInfo& info);
  void UserInfo(tagUserInfo& info);
  void ModifyPwd(const CString& userId, const CString& oldPassword, const CString& newPassword);
  void GetSMSpwd(const std::string& mobile, std::string& pwdseq, std::string& dypwd);

  // List queries: records are written under the keys 1, 2, 3 ... in reply
  // order; the map is not emptied first.
  void QueryCardList(const std::string& requestType, const std::string& startDate, const std::string& endDate,
                     std::map<int, tagCardTradeList>& list);
  void QueryPayLifeCardList(const std::string& startDate, const std::string& endDate,
                            std::map<int, tagPaymentLife>& list);
  void QueryBuCZ(const std::string& startDate, const std::string& endDate, std::map<int, tagBuCZResponse>& list);
  void QueryPointValueList(std::string& totalPoint, std::map<int, tagPointValue>& list);

  // Notice board: both maps are emptied and filled with title -> link.
  void Report(const CString& keyword, std::map<CString, CString>& newNotices, std::map<CString, CString>& allNotices);

  // Province and city directory.
  std::map<CString, CString> GetMapCityInfo();
  std::map<CString, CString> GetMapProv();
  std::map<CString, CString> GetCityInProv(CString province);
  CString GetCityName(CString cityCode);

  // Card operations.
  void ChangeCity(CString cityName);
  void ReadCardInfo(CString& cardNo, double& balance, std::string action, double amount);
  void ReloadDebit_Before(std::string action, const double& amount);
  void ReloadDebit_After(std::string action, const double& amount);
  void ReloadDebit(std::string action, const double& amount, tagBuCZResponse& order);
  double GetResult();
  void Jump2Bank(CString& url);
  bool queryBillStates(CString& text);
  void DisConnectServer();
  void SZReadCardInfo(CString& cardNo, double& balance, std::string action, double amount);
  void SZReloadDebit_Before(std::string action, const double& amount);
  void SZReloadDebit_after(std::string action, const double& amount);
  void SZReloadDebit(std::string action, const double& amount, tagBuCZResponse& order);
  void SZLockCard();

  // Terminal.
  void ConnectReader();
  void DisConnectReader();
  void GetPosID(CString& posId);
  int GetPosNum();
  void GetPosVector(std::vector<std::string>& readers);
  bool IsReaderRemove();
  bool HasReader();
  bool ResOk();
  bool PosInitSuccess();
  bool PosInWork();
  bool IsOldVerPos();
  long GetErrCode();
  void ServiceRestart();
  bool PosInUpdate();
  int Update();

  // Library settings and services.
  void SetType(int type);
  void SetDllVer(const std::string& version);
  void StrTest();
  void StrRelease();
  bool Printer(CString fileName);
  bool DownloadFile(const std::string& url, const std::string& path);
};
