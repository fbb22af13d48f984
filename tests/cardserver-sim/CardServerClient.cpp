/*
 * Builds signed request frames, sends them over one TCP connection each and takes the replies
 * apart by fixed positions. Frame wraps a header and body in two length fields and an MD5; Mutated
 * unwraps such a frame, edits it and passes it through Frame again so that it is consistent.
 * Exchange collects the raw bytes in an Exchanged, whose CardData and WellFormed then read them.
 */
#include "CardServerClient.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>

#include <cctype>
#include <cstdio>

using platform::net::IoResult;
using platform::net::TcpSocket;
using namespace std::chrono_literals;

namespace cardserver_test {
namespace {

constexpr std::size_t kHeaderAt = 62;  // after the outer length, posid, fixed texts, signature, inner length

}  // namespace

std::string Dec4(std::size_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04zu", value);
  return text;
}

std::string Md5(const std::string& text) {
  CryptoPP::Weak::MD5 md5;
  std::string hex;
  CryptoPP::StringSource(text, true,
                         new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
  return hex;
}

// Both lengths count their own four digits. The signature covers the inner length, header and body
// followed by the constant, so the inner part must be complete before it is signed.
std::string Frame(const std::string& headerAndBody, const std::string& posid) {
  const std::string inner = Dec4(4 + headerAndBody.size()) + headerAndBody;
  const std::string rest = posid + "0000" "010002" + Md5(inner + kRequestConstant) + inner;
  return Dec4(4 + rest.size()) + rest;
}

std::string Mutated(const std::string& frame, const std::string& from, const std::string& to, int cardDataDelta) {
  std::string headerAndBody = frame.substr(kHeaderAt);
  const std::size_t at = headerAndBody.find(from);
  // A missing `from` gives a text beginning with "no ", which a caller can test for, instead of an
  // unchanged frame.
  if (at == std::string::npos) return "no " + from + " in the frame";
  headerAndBody.replace(at, from.size(), to);
  const int length = std::stoi(headerAndBody.substr(22, 4)) + cardDataDelta;
  headerAndBody.replace(22, 4, Dec4(static_cast<std::size_t>(length)));
  return Frame(headerAndBody, frame.substr(4, 12));
}

std::string Exchanged::CardData() const {
  const std::string text = Text();
  // Text() leaves out the outer length, so the header runs from 58 to 90 and its card-data length
  // stands at 58 + 22 = 80. A reply too short for that count gives an empty string.
  if (text.size() < 90) return {};
  const std::size_t length = std::stoul(text.substr(80, 4));
  if (text.size() < 90 + length + 10) return {};
  return text.substr(text.size() - 10 - length, length);
}

bool Exchanged::WellFormed() const {
  const std::string text = Text();
  if (text.size() < 90 || LengthField() != Dec4(received.size())) return false;
  if (text.substr(54, 4) != Dec4(text.size() - 54)) return false;
  std::string signature = text.substr(22, 32);
  for (char& c : signature) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return signature == Md5(text.substr(54) + kReplyConstant);
}

Exchanged Exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit) {
  Exchanged out;
  // One deadline covers connecting, sending and receiving; the waits of 50 ms bound how long a
  // step goes on without looking at it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  TcpSocket socket;
  out.connect = socket.StartConnect("127.0.0.1", port);
  while (out.connect == IoResult::WouldBlock && left() > 0ms) out.connect = socket.FinishConnect(50ms);
  if (out.connect != IoResult::Done) return out;
  std::string_view rest(bytes);
  while (!rest.empty() && left() > 0ms) {
    std::size_t sent = 0;
    const IoResult result = socket.SendSome(rest, sent);
    if (result == IoResult::Done) rest.remove_prefix(sent);
    else if (result == IoResult::WouldBlock) socket.WaitWritable(50ms);
    else return out;
  }
  while (left() > 0ms) {
    const IoResult result = socket.ReceiveSome(out.received, 4096);
    if (result == IoResult::WouldBlock) {
      socket.WaitReadable(50ms);
    } else if (result != IoResult::Done) {
      // Any result other than data or would-block ends the reply and counts as closed; running out
      // of time leaves the flag false.
      out.closed = true;
      break;
    }
  }
  return out;
}

}  // namespace cardserver_test
