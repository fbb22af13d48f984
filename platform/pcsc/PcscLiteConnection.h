#pragma once
// IPcscConnection on pcsc-lite (the client library of pcscd).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pcsc/PcscConnection.h"

namespace platform::pcsc {

class PcscLiteConnection final : public IPcscConnection {
 public:
  PcscLiteConnection() = default;
  ~PcscLiteConnection() override;
  PcscLiteConnection(const PcscLiteConnection&) = delete;
  PcscLiteConnection& operator=(const PcscLiteConnection&) = delete;

  int32_t EstablishContext() override;
  int32_t Connect(const std::string& reader, bool shared) override;
  int32_t Status(std::vector<uint8_t>& atr) override;
  int32_t Transmit(const uint8_t* command, std::size_t length, uint8_t* reply, std::size_t replyCapacity,
                   std::size_t& replyLength) override;
  int32_t BeginTransaction() override;
  int32_t EndTransaction() override;
  void Disconnect() override;
  void ReleaseContext() override;

 private:
  // pcsc-lite's handle types are integers of the platform's long width.
  long context_ = 0;
  long card_ = 0;
  unsigned long protocol_ = 0;  // the active protocol of the connect
  bool hasContext_ = false;
  bool hasCard_ = false;
};

}  // namespace platform::pcsc
