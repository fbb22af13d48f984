// BankPayer URL: the demo's stand-in for a web browser on a machine without
// one. Opens the payment-gate address of the simulated bank and pays the
// order on its page, as a user would; prints the page's answer. Exit status
// 0 when the payment page answered 200.
#include <cstdio>
#include <string>

#include "sim/bank/BankCustomer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: BankPayer URL\n");
    return 2;
  }
  const sim::WebPage page = sim::BankCustomer::Pay(argv[1]);
  std::printf("BankPayer: %s -> %ld\n", argv[1], page.status);
  return page.ok && page.status == 200 ? 0 : 1;
}
