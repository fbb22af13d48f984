#pragma once
// The simulated bank payment gate on a SimHttpServer at 127.0.0.1. The
// payment-gate address ("/proxyn/showPayGate.action?" + the signed order
// form) opens a page that shows the order and carries a form; posting it
// ("/proxyn/payOrder.action", field orderid) pays the order: its bill state
// in the simulated application server becomes paid. The order form is
// checked like the bill-state query (field order, merchant id, sign with
// signing key 1); an order whose form failed the checks cannot be paid.
//
// Pages are GBK HTML. All members may be called from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/httpserver/SimHttpServer.h"

namespace platform {
class OperatorSettings;
}

namespace sim {

class AppServerSim;

class BankSim {
 public:
  static constexpr const char* kGatePath = "/proxyn/showPayGate.action";
  static constexpr const char* kPayPath = "/proxyn/payOrder.action";

  // Keys and merchant ids come from `settings`; `appServer` must outlive this
  // object. Listens on 127.0.0.1 at `port` (0: a free one); throws
  // std::runtime_error when it cannot.
  BankSim(AppServerSim& appServer, const platform::OperatorSettings& settings, std::uint16_t port = 0);
  ~BankSim();
  BankSim(const BankSim&) = delete;
  BankSim& operator=(const BankSim&) = delete;

  std::uint16_t Port() const;
  // What the checks found wrong in the order forms, in order.
  std::vector<std::string> Problems() const;
  std::vector<SimHttpRequest> Requests() const;
  // Orders paid so far: order id -> chargeamt, as the gate received them.
  std::map<std::string, std::string> Paid() const;

 private:
  SimHttpReply Handle(const SimHttpRequest& request);
  SimHttpReply ShowGate(const SimHttpRequest& request);
  SimHttpReply Pay(const SimHttpRequest& request);
  // The signing key 1 of the set whose merchant id is `merid`; empty when none.
  std::string KeyOf(const std::string& merid) const;

  AppServerSim& appServer_;
  std::map<std::string, std::string> keys_;  // merchant id -> signing key 1
  mutable std::mutex mutex_;
  std::map<std::string, std::string> shown_;  // orders whose form passed
  std::map<std::string, std::string> paid_;
  std::vector<std::string> problems_;
  std::unique_ptr<SimHttpServer> server_;
};

}  // namespace sim
