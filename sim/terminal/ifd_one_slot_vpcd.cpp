// An IFD handler for the demo's private pcscd: the vpcd driver with one slot.
// vpcd answers two slots for every reader, which pcscd lists as two readers
// ("NAME 00 00" and "NAME 00 01"); the demo's simulated terminal is one
// device, so this handler answers one slot and hands every other call to the
// vpcd driver, loaded from VPCD_DRIVER_PATH. Named in a reader.conf as
// LIBPATH in place of the vpcd driver; its channel settings are vpcd's.
#include <dlfcn.h>

#include <cstdio>

#define IFDHANDLERv3
extern "C" {
#include <ifdhandler.h>
}

namespace {

struct VpcdDriver {
  decltype(&IFDHCreateChannelByName) createChannelByName = nullptr;
  decltype(&IFDHCreateChannel) createChannel = nullptr;
  decltype(&IFDHCloseChannel) closeChannel = nullptr;
  decltype(&IFDHGetCapabilities) getCapabilities = nullptr;
  decltype(&IFDHSetCapabilities) setCapabilities = nullptr;
  decltype(&IFDHSetProtocolParameters) setProtocolParameters = nullptr;
  decltype(&IFDHPowerICC) powerIcc = nullptr;
  decltype(&IFDHTransmitToICC) transmitToIcc = nullptr;
  decltype(&IFDHControl) control = nullptr;
  decltype(&IFDHICCPresence) iccPresence = nullptr;
  bool loaded = false;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

VpcdDriver Load() {
  VpcdDriver driver;
  // Local and deep-bound: the driver's calls of its own entry points stay
  // inside it and never reach the ones of this handler.
  void* library = ::dlopen(VPCD_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (library == nullptr) {
    std::fprintf(stderr, "one-slot vpcd: %s\n", ::dlerror());
    return driver;
  }
  driver.loaded = Bind(library, "IFDHCreateChannelByName", driver.createChannelByName) &&
                  Bind(library, "IFDHCreateChannel", driver.createChannel) &&
                  Bind(library, "IFDHCloseChannel", driver.closeChannel) &&
                  Bind(library, "IFDHGetCapabilities", driver.getCapabilities) &&
                  Bind(library, "IFDHSetCapabilities", driver.setCapabilities) &&
                  Bind(library, "IFDHSetProtocolParameters", driver.setProtocolParameters) &&
                  Bind(library, "IFDHPowerICC", driver.powerIcc) &&
                  Bind(library, "IFDHTransmitToICC", driver.transmitToIcc) &&
                  Bind(library, "IFDHControl", driver.control) && Bind(library, "IFDHICCPresence", driver.iccPresence);
  if (!driver.loaded) std::fprintf(stderr, "one-slot vpcd: %s lacks an IFD handler entry point\n", VPCD_DRIVER_PATH);
  return driver;
}

const VpcdDriver& Driver() {
  static const VpcdDriver driver = Load();
  return driver;
}

}  // namespace

RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName) {
  return Driver().loaded ? Driver().createChannelByName(Lun, DeviceName) : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHCreateChannel(DWORD Lun, DWORD Channel) {
  return Driver().loaded ? Driver().createChannel(Lun, Channel) : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHCloseChannel(DWORD Lun) {
  return Driver().loaded ? Driver().closeChannel(Lun) : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length, PUCHAR Value) {
  if (Tag == TAG_IFD_SLOTS_NUMBER) {
    if (*Length < 1) return IFD_ERROR_INSUFFICIENT_BUFFER;
    *Length = 1;
    *Value = 1;
    return IFD_SUCCESS;
  }
  return Driver().loaded ? Driver().getCapabilities(Lun, Tag, Length, Value) : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHSetCapabilities(DWORD Lun, DWORD Tag, DWORD Length, PUCHAR Value) {
  return Driver().loaded ? Driver().setCapabilities(Lun, Tag, Length, Value) : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHSetProtocolParameters(DWORD Lun, DWORD Protocol, UCHAR Flags, UCHAR PTS1,
                                                        UCHAR PTS2, UCHAR PTS3) {
  return Driver().loaded ? Driver().setProtocolParameters(Lun, Protocol, Flags, PTS1, PTS2, PTS3)
                         : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr, PDWORD AtrLength) {
  return Driver().loaded ? Driver().powerIcc(Lun, Action, Atr, AtrLength) : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER SendPci, PUCHAR TxBuffer, DWORD TxLength,
                                                PUCHAR RxBuffer, PDWORD RxLength, PSCARD_IO_HEADER RecvPci) {
  return Driver().loaded ? Driver().transmitToIcc(Lun, SendPci, TxBuffer, TxLength, RxBuffer, RxLength, RecvPci)
                         : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHControl(DWORD Lun, DWORD dwControlCode, PUCHAR TxBuffer, DWORD TxLength,
                                          PUCHAR RxBuffer, DWORD RxLength, LPDWORD pdwBytesReturned) {
  return Driver().loaded
             ? Driver().control(Lun, dwControlCode, TxBuffer, TxLength, RxBuffer, RxLength, pdwBytesReturned)
             : IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHICCPresence(DWORD Lun) {
  return Driver().loaded ? Driver().iccPresence(Lun) : IFD_COMMUNICATION_ERROR;
}
