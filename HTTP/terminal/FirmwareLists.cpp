/*
 * Builds two firmware command lists as upper-case hex text, entirely in memory. List A selects a
 * flash area, erases or writes it by address, and finishes with check commands and a last group of
 * writes. List B wraps the image in packets with a code, a check word, a length and a body. Both
 * depend on command order, and both builders refuse data of the wrong size first, because the
 * loops index the buffers without further checks.
 */
#include "terminal/FirmwareLists.h"

#include <algorithm>

namespace {

constexpr std::size_t kWriteBlock = 0x80;     // list A writes 128 bytes per command
constexpr std::size_t kPacketData = 248;      // list B data bytes per full packet
constexpr uint32_t kImageBStart = 0x8000;

// Appends values as hex, most significant byte first, so Word(0x8200) adds "8200". The calls chain
// on a temporary, and Take moves the text out, so it comes last.
class HexText {
 public:
  HexText& Byte(uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text_ += kDigits[value >> 4];
    text_ += kDigits[value & 0x0F];
    return *this;
  }
  HexText& Word(uint16_t value) { return Byte(static_cast<uint8_t>(value >> 8)).Byte(static_cast<uint8_t>(value)); }
  HexText& Long(uint32_t value) { return Word(static_cast<uint16_t>(value >> 16)).Word(static_cast<uint16_t>(value)); }
  HexText& Bytes(const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Byte(data[i]);
    return *this;
  }
  HexText& Text(const char* hex) {
    text_ += hex;
    return *this;
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

const char* const kSelectArea06 = "0050000600";
const char* const kSelectArea00 = "0050000000";

// Writes with `instruction` of the area bytes in [from, to) (addresses from
// 0x8000), 128 bytes each.
void AppendWrites(std::vector<std::string>& list, uint8_t instruction, const std::vector<uint8_t>& area,
                  uint32_t from, uint32_t to) {
  // The address is 32 bits wide because the end may be 0x10000, which 16 bits cannot hold. The
  // range must be a multiple of 128 bytes and lie inside the area. Address 0x8200 reads from
  // offset 0x200 and gives "0058820080" followed by 256 hex digits.
  for (uint32_t address = from; address < to; address += kWriteBlock) {
    list.push_back(HexText()
                       .Byte(0x00)
                       .Byte(instruction)
                       .Word(static_cast<uint16_t>(address))
                       .Byte(static_cast<uint8_t>(kWriteBlock))
                       .Bytes(area.data() + (address - 0x8000), kWriteBlock)
                       .Take());
  }
}

// The length field is one byte, so a body may have at most 255 bytes. The largest built here is 4
// address bytes plus 248 data bytes, 252 in all.
std::string Packet(uint8_t code, uint16_t check, const std::vector<uint8_t>& body) {
  return HexText()
      .Byte(0xF0)
      .Byte(code)
      .Word(check)
      .Byte(static_cast<uint8_t>(body.size()))
      .Bytes(body.data(), body.size())
      .Take();
}

void PutLong(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

uint16_t Crc16CcittFalse(const uint8_t* data, std::size_t length) {
  uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    // Each byte enters at the top of the register, and the eight shifts below then work it
    // through, high bit first.
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::vector<std::string> BuildFirmwareListA(const FirmwareDataA& data) {
  if (data.area06.size() != kFirmwareArea06Size || data.area00.size() != kFirmwareArea00Size) return {};
  std::vector<std::string> list;
  list.reserve(kFirmwareListASize);
  list.push_back(HexText().Text("0020000008").Bytes(data.accessCode.data(), data.accessCode.size()).Take());
  list.push_back(kSelectArea06);
  list.push_back("002E820002003F");  // 0x3F pages of 512 bytes from 0x8200
  list.push_back(kSelectArea00);
  list.push_back("002E800002001E");  // 0x1E pages from 0x8000
  // Both areas use addresses from 0x8000, so the address alone does not tell them apart. Area 00
  // was selected last, and area 06 must be selected again before its writes.
  list.push_back(kSelectArea06);
  // 0x7E00 bytes make 252 commands; the first 0x200 bytes are left for the end.
  AppendWrites(list, 0x58, data.area06, 0x8200, 0x10000);
  list.push_back(kSelectArea00);
  AppendWrites(list, 0x58, data.area00, 0x8000, 0xBC00);
  list.push_back(kSelectArea06);
  // The command data is the length checked, 0x7E00 bytes from 0x8200, followed by the expected
  // check value.
  list.push_back(HexText().Text("005E820004").Word(0x7E00).Word(data.check06).Take());
  list.push_back(kSelectArea00);
  list.push_back(HexText().Text("005E800004").Word(0x3C00).Word(data.check00).Take());
  // The first 512 bytes of area 06 go last, once everything else checks.
  list.push_back(kSelectArea06);
  AppendWrites(list, 0x5C, data.area06, 0x8000, 0x8200);
  list.push_back("0050000800");
  list.push_back("005C800002A55A");
  return list;
}

std::vector<std::string> BuildFirmwareListB(const FirmwareDataB& data) {
  if (data.image.size() != kFirmwareImageBSize) return {};
  const auto length = static_cast<uint32_t>(data.image.size());
  std::vector<std::string> list;
  list.reserve(kFirmwareListBSize);

  std::vector<uint8_t> body;
  PutLong(body, kImageBStart);
  // The second address is one past the last image byte: 0x8000 + 40432 = 0x11DF0.
  PutLong(body, kImageBStart + length);
  list.push_back(Packet(0x04, 0, body));

  for (std::size_t offset = 0; offset < data.image.size(); offset += kPacketData) {
    // Full packets carry 248 bytes; the last one starts at offset 40424 and carries the remaining
    // 8.
    const std::size_t count = std::min(kPacketData, data.image.size() - offset);
    body.clear();
    PutLong(body, kImageBStart + static_cast<uint32_t>(offset));
    // The XOR covers the data bytes only, not the address in front of them, and fills the low byte
    // of the check word.
    uint8_t xorValue = 0;
    for (std::size_t i = 0; i < count; ++i) {
      body.push_back(data.image[offset + i]);
      xorValue ^= data.image[offset + i];
    }
    list.push_back(Packet(0x06, xorValue, body));
  }

  body.clear();
  PutLong(body, kImageBStart);
  PutLong(body, length);
  // Unlike the data packets, this one carries a CRC over the whole image, with the start address
  // and length as its body.
  list.push_back(Packet(0x0C, Crc16CcittFalse(data.image.data(), data.image.size()), body));

  body.clear();
  PutLong(body, data.value0A);
  list.push_back(Packet(0x0A, 0, body));

  list.push_back(kFirmwareFinishPacket);
  return list;
}
