// Delivery of the stored result record: the page's flush and the resend
// thread.
#include "Ambrix/CardServerMessage.h"
#include "Ambrix/CityManager.h"

namespace ambrix {

CityManager::Delivery CityManager::DeliverStoredResult(bool fromThread) {
  std::lock_guard lock(m_results.ResultLock());
  // The server must not see the provisional record of a trade still running.
  if (fromThread && m_results.TradeRunning()) return Delivery::TradeRunning;
  // Another process may be trading, or delivering: the record is its own.
  const platform::FileLockHold owned(m_results.Ownership());
  switch (owned.Result()) {
    case platform::ProcessFileLock::Result::Held:
      break;
    case platform::ProcessFileLock::Result::Busy:
      return Delivery::OwnedElsewhere;
    case platform::ProcessFileLock::Result::Fault:
      return Delivery::StoreFault;
  }
  const std::string record = m_results.Read();
  if (record.empty()) return Delivery::Nothing;
  std::string length;
  std::string reply;
  if (CardServerExchange(record, length, reply) != 0) return Delivery::Failed;
  // Whatever the result code, the server has the record; but only its own
  // signed word lets the record go.
  if (!ReplySignatureOk(reply)) return Delivery::Failed;
  m_results.Delete();
  return Delivery::Taken;
}

bool CityManager::FlushResult() {
  const Delivery delivery = DeliverStoredResult(false);
  return delivery == Delivery::Nothing || delivery == Delivery::Taken;
}

void CityManager::StartResendThread() { m_resend.Start(); }

bool CityManager::WaitForResendThread(std::chrono::milliseconds limit) const { return m_resend.WaitUntilIdle(limit); }

}  // namespace ambrix
