/*
 * Builds a fixed reader configuration afresh on each call, starting from ReaderConfig's defaults,
 * so a field that is not assigned here keeps its default.
 */
#include "Ambrix/ControlReaderConfig.h"

namespace ambrix {

ReaderConfig ControlReaderConfig() {
  ReaderConfig config;
  config.names = {"TMC Inc. THM6010 Dual Interface",
                  "TMC THK20F07AC USB CCID",
                  "Tarvo THK20F07AC USB CCID",
                  "FMSH TarvoECARD",
                  "HUATENG HT USBKEY",
                  "FMSH FM15160",
                  "TarvoCardReaderC",
                  "HIDDemo",
                  "TarvoECARD",
                  "THTarvoHIDReaderC",
                  "TarvoREADER"};
  // The assignment replaces the whole list, so no default kind stays beside this one.
  config.hidKinds = {{0xFF00, 0x0001, HidFraming::Chunked}};
  config.shared = true;
  config.restartServiceOnTimeout = false;
  return config;
}

}  // namespace ambrix
