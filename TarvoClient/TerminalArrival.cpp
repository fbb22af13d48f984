/*
 * Ties a device arrival to the firmware upgrade, which runs as the worker of a wait dialog and
 * reports through m_strLastError.
 */
#include "TerminalArrival.h"

#include "CTarvoClientApp.h"
#include "MsgDialog.h"

void OnTerminalArrival() {
  if (!HttpInterface().PosInUpdate()) return;
  DoModalWorker([] { return FirmwareUpdateThread(GetClientApp()); },
                "Tarvo终端固件版本升级中，请稍后......约需1分钟");
}

int FirmwareUpdateThread(CTarvoClientApp& app) {
  int result = 0;
  bool thrown = false;
  try {
    result = HttpInterface().Update();
  } catch (const MyRunTimeError&) {
    thrown = true;
  }
  app.m_strLastError = FirmwareUpdateText(result, thrown, app.m_strLastError);
  return -1;
}

std::string FirmwareUpdateText(int result, bool thrown, const std::string& previous) {
  // A thrown upgrade leaves the result at 0, which below means success, so `thrown` has to be
  // tested first.
  if (thrown || result == -1 || result == -2) return "升级失败！！请重新插入Tarvo终端，继续升级";
  if (result == 0) return "Tarvo终端固件版本升级完成，请重新插入设备生效";
  if (result == 1) return "Tarvo终端固件版本升级完成，听到蜂鸣声后可以正常使用";
  return previous;
}
