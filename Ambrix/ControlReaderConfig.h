#pragma once
// The reader device as the control builds it in: the desktop library's
// supported names without "TFCardReader" (eleven, in the same order), only
// the chunked HID terminal (vendor FF00, product 0001), PC/SC readers opened
// in shared mode, and no restart of the smart-card service after a time-out.
#include "terminal/ReaderConfig.h"

namespace ambrix {

ReaderConfig ControlReaderConfig();

}  // namespace ambrix
