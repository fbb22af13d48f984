/*
 * Builds the configuration that ReaderComm and the reader search use when their caller passes
 * none; the time-outs keep the defaults of their struct.
 */
#include "terminal/ReaderConfig.h"

ReaderConfig HttpReaderConfig() {
  ReaderConfig config;
  // Matched as substrings, so "TarvoECARD" also accepts "FMSH TarvoECARD".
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
                  "TarvoREADER",
                  "TFCardReader"};
  config.hidKinds = {{0xFF00, 0x0001, HidFraming::Chunked}, {0x0483, 0xB110, HidFraming::Framed}};
  config.shared = false;
  config.restartServiceOnTimeout = true;
  return config;
}
