#pragma once
// One connection to a smart-card reader: context, card handle and the
// exchanges on it. The reader device makes every call from its worker thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pcsc/PcscStatus.h"

namespace platform::pcsc {

class IPcscConnection {
 public:
  virtual ~IPcscConnection() = default;

  // Establishes a context of system scope. Returns 0 or the stack's error.
  virtual int32_t EstablishContext() = 0;
  // One connect attempt to the named reader, exclusive unless `shared`,
  // preferring T=0 or T=1. Returns 0 or the stack's error.
  virtual int32_t Connect(const std::string& reader, bool shared) = 0;
  // Status of the connected card; fills its ATR.
  virtual int32_t Status(std::vector<uint8_t>& atr) = 0;
  // Sends the command with the protocol information of the active protocol.
  // `reply` holds up to `replyCapacity` bytes; the count goes to
  // `replyLength`. A failed send returns the error of a status query of the
  // connection when that fails too, else its own.
  virtual int32_t Transmit(const uint8_t* command, std::size_t length, uint8_t* reply,
                           std::size_t replyCapacity, std::size_t& replyLength) = 0;
  // Holds the connected card for this connection alone until EndTransaction
  // (or the disconnect): other connections sharing the reader wait meanwhile.
  // Returns 0 or the stack's error.
  virtual int32_t BeginTransaction() = 0;
  // Ends the transaction, leaving the card in place. Returns 0 or the error.
  virtual int32_t EndTransaction() = 0;
  // Disconnects, leaving the card in place, and releases the context; each
  // only when present. Safe to call twice.
  virtual void Disconnect() = 0;
  virtual void ReleaseContext() = 0;
};

}  // namespace platform::pcsc
