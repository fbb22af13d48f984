// The system check's worker: the steps of one check, in order. It reads only
// what the page set before it started and posts everything it finds.
#include <string>
#include <vector>

#include "CheckProbes.h"
#include "pages/CDlgCheck.h"
#include "platform/text/Gbk.h"

namespace {

constexpr const char* kAllGood = "检测完成，可以正常交易";
constexpr const char* kSomeProblem = "检测完成，可能无法正常交易，请按提示操作";

}  // namespace

void CDlgCheck::CheckThread() {
  AppendLog(FormatLogLine("%s", m_strOsLine.c_str()));
  AppendLog(FormatLogLine("%s  %s", m_strSysTypeLine.c_str(), m_strWorkVersion.c_str()));

  const CheckAddresses addresses = ReadCheckAddresses();
  for (const std::string& url : {addresses.http, addresses.https}) {
    if (Stopping()) return;
    // A page that does not answer counts as a failure only if no stop was asked for, since a stop
    // also ends the request early. After a stop, the next test of Stopping() leaves the method.
    if (WebPageAnswers(url, addresses.caFile, m_bStop) || Stopping()) continue;
    m_bWebOk = false;
    AppendLog(FormatLogLine("连接网址%s失败", platform::Utf8ToGbk(url).c_str()));
  }

  if (Stopping()) return;
  // Starting the service is tried only when it is not running already.
  m_bServiceOk = SCardSvrRunning() || StartSCardSvr(m_bStop);
  if (Stopping()) return;
  if (!m_bServiceOk) AppendLog(FormatLogLine("智能卡服务未启动，请手动启动Smart Card服务"));

  bool ready = false;
  if (m_bServiceOk) {
    HttpInterface http;
    CheckTerminals(http, ready);
  }
  if (Stopping()) return;

  PostButtons(true);
  // `ready` also implies exactly one terminal, because CheckTerminals sets it in no other case.
  if (m_bWebOk && m_bServiceOk && ready) {
    PostStatus(kAllGood);
    AppendLog(FormatLogLine("%s", kAllGood));
  } else {
    PostStatus(kSomeProblem);
    if (!m_bWebOk) AppendLog(FormatLogLine("网络异常，请检测网络"));
    // The count is still the 0 set by StartCheck when the service did not run, so this hint
    // appears then too. With a count of 1 neither device hint is given; CheckTerminals has logged
    // its reason.
    if (m_nPosNum == 0) {
      AppendLog(m_nOsFamily == 0 ? FormatLogLine("请插入设备，重新检测，若已插入设备，请重新安装客户端")
                                 : FormatLogLine("请插入设备，重新检测"));
    }
    if (m_nPosNum > 1) AppendLog(FormatLogLine("连接多个设备，请拔出其它设备"));
    AppendLog(FormatLogLine("%s", kSomeProblem));
  }
  // Queued last, so IsChecking() turns false only after the verdict has been shown.
  PostChecked();
}

void CDlgCheck::CheckTerminals(HttpInterface& http, bool& ready) {
  m_nPosNum = http.GetPosNum();
  std::vector<std::string> readers;
  try {
    http.GetPosVector(readers);
  } catch (const MyRunTimeError&) {
    // No list: nothing to name.
  }
  for (const std::string& reader : readers) AppendLog(FormatLogLine("已插入设备:%s", reader.c_str()));
  // With no terminal, or with two or more, none is examined and `ready` stays false.
  if (m_nPosNum != 1 || Stopping()) return;

  // The exports report through their results; a connect that throws all the
  // same leaves the flags to tell.
  try {
    http.ConnectReader();
  } catch (const MyRunTimeError&) {
  }
  // The first test that fails decides the message; `ready` is set only when all four pass.
  if (!http.ResOk()) {
    AppendLog(FormatLogLine("智能卡服务异常,错误码%X,请联系客服", static_cast<unsigned>(http.GetErrCode())));
  } else if (!http.PosInitSuccess()) {
    AppendLog(FormatLogLine("设备可能被其它程序占用,错误码%X,请关闭其它程序重试",
                            static_cast<unsigned>(http.GetErrCode())));
  } else if (!http.PosInWork()) {
    AppendLog(FormatLogLine("固件版本升级未完成，请重新插入设备继续升级"));
  } else if (http.IsOldVerPos()) {
    AppendLog(FormatLogLine("设备固件版本过低"));
    AppendLog(FormatLogLine("请在主界面点击查询，开始升级固件，大约需要1分钟"));
  } else {
    ready = true;
  }
  // Runs after every connect attempt, failed ones included. An error here changes nothing, as
  // `ready` and the log lines are already settled.
  try {
    http.DisConnectReader();
  } catch (const MyRunTimeError&) {
  }
}
