// The page host as a program: runs a page script (PageScript.h) from a file
// or standard input against the class registry of the environment
// ($TARVO_MACHINE_REGISTRY, $XDG_CONFIG_HOME).
//
//   PageHost [SCRIPT]
#include <fstream>
#include <iostream>

#include "PageHost.h"
#include "PageScript.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: " << argv[0] << " [SCRIPT]\n";
    return 2;
  }
  pagehost::PageHost host(platform::com::RegistryFiles::FromEnvironment());
  if (argc == 1) return pagehost::RunPageScript(std::cin, std::cout, host);
  std::ifstream script(argv[1], std::ios::binary);
  if (!script) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 2;
  }
  return pagehost::RunPageScript(script, std::cout, host);
}
