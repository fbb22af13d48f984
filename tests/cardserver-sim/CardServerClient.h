#pragma once
// A small client of the simulated card server, standing in for the card
// control: it frames and signs requests with its own MD5 and the sample
// constants, exchanges one message per connection, and reads the replies by
// position.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/net/TcpSocket.h"

namespace cardserver_test {

// The sample operator settings' constants (config/operator.sample.xml).
inline constexpr const char* kRequestConstant = "Rk7vQ2mp";
inline constexpr const char* kReplyConstant = "Zx4nW8cd";
inline constexpr const char* kPosid = "000012345678";

std::string Md5(const std::string& text);
// "%04d".
std::string Dec4(std::size_t value);

// A signed frame of `headerAndBody` (type, date-time, "10", card-data
// length, "000000", body) from terminal `posid`.
std::string Frame(const std::string& headerAndBody, const std::string& posid = kPosid);
// The frame again with its lengths and signature made to fit, after the
// first `from` at or after the header has become `to` and the header's
// card-data length has moved by `cardDataDelta`.
std::string Mutated(const std::string& frame, const std::string& from, const std::string& to, int cardDataDelta = 0);

struct Exchanged {
  platform::net::IoResult connect = platform::net::IoResult::Failed;
  std::string received;  // everything, length field included
  bool closed = false;   // the server closed the connection

  std::string LengthField() const { return received.substr(0, 4); }
  // The reply after its length field.
  std::string Text() const { return received.size() < 4 ? std::string() : received.substr(4); }
  std::string At(std::size_t position, std::size_t count) const { return Text().substr(position, count); }
  std::string Code() const { return At(84, 6); }
  // The card data: the header's count of characters ending 10 before the end.
  std::string CardData() const;
  // Length field, inner length and signature (lower case) all fit.
  bool WellFormed() const;
};

// Connects to 127.0.0.1:`port`, sends `bytes`, reads until the server closes
// (at most `limit`).
Exchanged Exchange(std::uint16_t port, const std::string& bytes,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace cardserver_test
