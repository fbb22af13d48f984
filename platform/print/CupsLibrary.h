#pragma once
// libcups, loaded when the first print job needs it: it brings its own TLS
// stack, DNS-SD and Kerberos libraries, which a program pays for at start-up
// whether it prints or not.
#include <cups/cups.h>

namespace platform {

struct CupsLibrary {
  decltype(&::cupsGetOption) getOption;
  decltype(&::cupsCreateJob) createJob;
  decltype(&::cupsStartDocument) startDocument;
  decltype(&::cupsWriteRequestData) writeRequestData;
  decltype(&::cupsFinishDocument) finishDocument;
  decltype(&::cupsCancelJob2) cancelJob2;
  decltype(&::cupsGetNamedDest) getNamedDest;
  decltype(&::cupsFreeDests) freeDests;
  decltype(&::cupsServer) server;
  decltype(&::cupsEncryption) encryption;
  decltype(&::ippPort) ippPort;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpClose) httpClose;
};

// The library, loaded on the first call (from any thread) and kept until the
// process ends; nullptr when it cannot be loaded.
const CupsLibrary* Cups();

}  // namespace platform
