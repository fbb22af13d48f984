#pragma once
// A PC/SC connection in front of another that passes every call on: a test's
// backend derives from it and changes only the calls it is about.
#include <memory>
#include <utility>

#include "platform/pcsc/PcscConnection.h"

namespace sim {

class ForwardingPcscConnection : public platform::pcsc::IPcscConnection {
 public:
  explicit ForwardingPcscConnection(std::unique_ptr<platform::pcsc::IPcscConnection> inner)
      : inner_(std::move(inner)) {}

  int32_t EstablishContext() override { return inner_->EstablishContext(); }
  int32_t Connect(const std::string& reader, bool shared) override { return inner_->Connect(reader, shared); }
  int32_t Status(std::vector<uint8_t>& atr) override { return inner_->Status(atr); }
  int32_t Transmit(const uint8_t* command, std::size_t length, uint8_t* reply, std::size_t capacity,
                   std::size_t& replyLength) override {
    return inner_->Transmit(command, length, reply, capacity, replyLength);
  }
  int32_t BeginTransaction() override { return inner_->BeginTransaction(); }
  int32_t EndTransaction() override { return inner_->EndTransaction(); }
  void Disconnect() override { inner_->Disconnect(); }
  void ReleaseContext() override { inner_->ReleaseContext(); }

 private:
  std::unique_ptr<platform::pcsc::IPcscConnection> inner_;
};

}  // namespace sim
