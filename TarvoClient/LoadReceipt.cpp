/*
 * Builds the text of a load receipt and puts it on disk, reporting separately whether creating or
 * writing failed.
 */
#include "LoadReceipt.h"

#include <fcntl.h>
#include <unistd.h>

#include "RechargeRules.h"

std::string BuildReceiptText(const std::string& cardNo, double amount, double before, double after) {
  std::string text = "\n      Tarvo充值";
  text += "\n充值卡号为:" + cardNo;
  text += "\n本次的交易金额为:" + FormatYuan(amount);
  text += "\n充值前金额为:" + FormatYuan(before);
  text += "\n充值后金额为:" + FormatYuan(after);
  text += "\n      充值成功!\n\n\n\n";
  return text;
}

ReceiptWrite WriteReceiptFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ReceiptWrite::CannotCreate;
  const ssize_t written = ::write(fd, text.data(), text.size());
  // Closed before the result is judged, so a short write releases the descriptor too; a failing
  // close also counts, since a write error may surface only there.
  const bool closed = ::close(fd) == 0;
  return written == static_cast<ssize_t>(text.size()) && closed ? ReceiptWrite::Written : ReceiptWrite::CannotWrite;
}
