#include "platform/pcsc/PcscLiteConnection.h"

#include <PCSC/winscard.h>

#include <type_traits>

namespace platform::pcsc {

static_assert(std::is_same_v<SCARDCONTEXT, long> && std::is_same_v<SCARDHANDLE, long>);

namespace {

int32_t ToStatus(LONG rv) { return static_cast<int32_t>(static_cast<uint32_t>(rv)); }

// A terminal that leaves the bus during an exchange shows as "device not
// connected", as the terminal layer expects of a device that is gone.
int32_t ExchangeStatus(LONG rv) {
  if (rv == SCARD_E_READER_UNAVAILABLE || rv == SCARD_W_REMOVED_CARD || rv == SCARD_E_NO_SMARTCARD)
    return kDeviceNotConnected;
  return ToStatus(rv);
}

}  // namespace

PcscLiteConnection::~PcscLiteConnection() {
  Disconnect();
  ReleaseContext();
}

int32_t PcscLiteConnection::EstablishContext() {
  if (hasContext_) return kSuccess;
  SCARDCONTEXT context = 0;
  const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
  if (rv != SCARD_S_SUCCESS) return ToStatus(rv);
  context_ = context;
  hasContext_ = true;
  return kSuccess;
}

int32_t PcscLiteConnection::Connect(const std::string& reader, bool shared) {
  if (!hasContext_) return kInvalidHandle;
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  const LONG rv = SCardConnect(context_, reader.c_str(), shared ? SCARD_SHARE_SHARED : SCARD_SHARE_EXCLUSIVE,
                               SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
  if (rv != SCARD_S_SUCCESS) return ToStatus(rv);
  card_ = card;
  protocol_ = protocol;
  hasCard_ = true;
  return kSuccess;
}

int32_t PcscLiteConnection::Status(std::vector<uint8_t>& atr) {
  atr.clear();
  if (!hasCard_) return kInvalidHandle;
  char name[256];
  DWORD nameLength = sizeof name;
  DWORD state = 0;
  DWORD protocol = 0;
  BYTE buffer[MAX_ATR_SIZE];
  DWORD atrLength = sizeof buffer;
  const LONG rv = SCardStatus(card_, name, &nameLength, &state, &protocol, buffer, &atrLength);
  if (rv != SCARD_S_SUCCESS) return ToStatus(rv);
  atr.assign(buffer, buffer + atrLength);
  return kSuccess;
}

int32_t PcscLiteConnection::Transmit(const uint8_t* command, std::size_t length, uint8_t* reply,
                                     std::size_t replyCapacity, std::size_t& replyLength) {
  replyLength = 0;
  if (!hasCard_) return kInvalidHandle;
  // The protocol the connect agreed on holds until a reconnect, which this
  // connection never makes; a card reset by another program fails the
  // transmit itself.
  const SCARD_IO_REQUEST* pci = SCARD_PCI_RAW;
  if (protocol_ == SCARD_PROTOCOL_T0) pci = SCARD_PCI_T0;
  else if (protocol_ == SCARD_PROTOCOL_T1) pci = SCARD_PCI_T1;
  DWORD received = static_cast<DWORD>(replyCapacity);
  const LONG rv = SCardTransmit(card_, pci, command, static_cast<DWORD>(length), nullptr, reply, &received);
  if (rv == SCARD_S_SUCCESS) {
    replyLength = received;
    return kSuccess;
  }
  // A failed exchange reports what the status of the connection says, as a
  // status query made before the transmit would have; the transmit's own
  // error when the connection itself is fine.
  DWORD state = 0;
  DWORD protocol = 0;
  DWORD nameLength = 0;
  DWORD atrLength = 0;
  const LONG status = SCardStatus(card_, nullptr, &nameLength, &state, &protocol, nullptr, &atrLength);
  return ExchangeStatus(status != SCARD_S_SUCCESS ? status : rv);
}

int32_t PcscLiteConnection::BeginTransaction() {
  if (!hasCard_) return kInvalidHandle;
  const LONG rv = SCardBeginTransaction(card_);
  return rv == SCARD_S_SUCCESS ? kSuccess : ExchangeStatus(rv);
}

int32_t PcscLiteConnection::EndTransaction() {
  if (!hasCard_) return kInvalidHandle;
  const LONG rv = SCardEndTransaction(card_, SCARD_LEAVE_CARD);
  return rv == SCARD_S_SUCCESS ? kSuccess : ExchangeStatus(rv);
}

void PcscLiteConnection::Disconnect() {
  if (!hasCard_) return;
  SCardDisconnect(card_, SCARD_LEAVE_CARD);
  hasCard_ = false;
  card_ = 0;
  protocol_ = 0;
}

void PcscLiteConnection::ReleaseContext() {
  if (!hasContext_) return;
  SCardReleaseContext(context_);
  hasContext_ = false;
  context_ = 0;
}

}  // namespace platform::pcsc
