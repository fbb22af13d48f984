#pragma once
// The print spooler on CUPS: the default destination of the CUPS server that
// libcups is set up for (CUPS_SERVER, client.conf), jobs added and scheduled
// with IPP.
//
// A queue without a driver ("Local Raw Printer") gets the text bytes
// unchanged, for a printer that prints raw text itself. Any other queue gets
// the text as a PDF rendered here with a font that has the Chinese
// characters, since the text filters of CUPS print them as empty boxes.
#include "platform/print/PrintBackend.h"

namespace platform {

class CupsPrintBackend final : public PrintBackend {
 public:
  std::optional<std::string> DefaultPrinterName() override;
  std::unique_ptr<PrintConnection> OpenPrinter(const std::string& name) override;
};

}  // namespace platform
