/*
 * Looks up the CUPS, IPP and HTTP functions that printing uses in libcups at run time and hands
 * them out as one table through Cups().
 */
#include "platform/print/CupsLibrary.h"

#include "platform/process/LibrarySymbol.h"

namespace platform {
namespace {

// One failed lookup ends the chain with false, even if the others would succeed. Each new member
// of CupsLibrary needs a line here before code may call through it.
bool Bind(void* library, CupsLibrary& cups) {
  return BindSymbol(library, "cupsGetOption", cups.getOption) && BindSymbol(library, "cupsCreateJob", cups.createJob) &&
         BindSymbol(library, "cupsStartDocument", cups.startDocument) &&
         BindSymbol(library, "cupsWriteRequestData", cups.writeRequestData) &&
         BindSymbol(library, "cupsFinishDocument", cups.finishDocument) &&
         BindSymbol(library, "cupsCancelJob2", cups.cancelJob2) &&
         BindSymbol(library, "cupsGetNamedDest", cups.getNamedDest) &&
         BindSymbol(library, "cupsFreeDests", cups.freeDests) && BindSymbol(library, "cupsServer", cups.server) &&
         BindSymbol(library, "cupsEncryption", cups.encryption) && BindSymbol(library, "ippPort", cups.ippPort) &&
         BindSymbol(library, "httpConnect2", cups.httpConnect2) && BindSymbol(library, "httpClose", cups.httpClose);
}

}  // namespace

const CupsLibrary* Cups() { return LoadLibraryOnce("libcups.so.2", Bind); }

}  // namespace platform
