/*
 * Hands out the installed print backend or, when there is none, a CUPS backend built on first use
 * and shared by later calls.
 */
#include "platform/print/PrintBackend.h"

#include <atomic>

#include "platform/print/CupsPrintBackend.h"

namespace platform {
namespace {

std::atomic<PrintBackend*> g_installed{nullptr};

}  // namespace

PrintBackend& CurrentPrintBackend() {
  static CupsPrintBackend cups;
  PrintBackend* installed = g_installed.load();
  return installed != nullptr ? *installed : cups;
}

void InstallPrintBackend(PrintBackend* backend) { g_installed.store(backend); }

}  // namespace platform
