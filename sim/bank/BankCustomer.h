#pragma once
// The user at the bank payment gate, as a browser would act: opens the
// payment-gate address, reads the payment form of the page and submits it.
// Plain http only; one request per call; nothing is kept between calls.
#include <string>

namespace sim {

struct WebPage {
  bool ok = false;  // a whole response arrived
  long status = 0;
  std::string body;
};

class BankCustomer {
 public:
  // GETs `url`.
  static WebPage Open(const std::string& url);
  // Opens `gateUrl`, then posts the page's form (its hidden fields, to its
  // action on the same server). The page that the payment answers with; a
  // gate page without a form is returned as it is.
  static WebPage Pay(const std::string& gateUrl);
};

}  // namespace sim
