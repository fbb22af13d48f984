/*
 * Checks the two command lists that carry firmware to a terminal chip. Images with a predictable
 * byte pattern go through the builders, and selected commands are compared with values worked out
 * independently; the whole list is then played into a simulated flash that answers each command
 * and must end up holding the image. Spoiled lists are played in as well, to show that the
 * simulator's agreement means something. Order matters throughout, as the simulator keeps state
 * from one command to the next, so each list gets a new one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/terminal/FirmwareFlashSim.h"
#include "sim/terminal/SimHex.h"
#include "sim/terminal/SyntheticFirmware.h"
#include "terminal/FirmwareLists.h"

namespace {

using sim::Bytes;
using sim::FromHex;
using sim::ToHex;

// Copies the synthetic firmware into the builder's input. The access code goes into storage that
// std::copy does not enlarge, so the source must not be longer than the destination.
FirmwareDataA DataA(const sim::SyntheticFirmware& f) {
  FirmwareDataA data;
  data.area06 = f.area06;
  data.area00 = f.area00;
  std::copy(f.accessCode.begin(), f.accessCode.end(), data.accessCode.begin());
  data.check06 = f.check06;
  data.check00 = f.check00;
  return data;
}

FirmwareDataB DataB(const sim::SyntheticFirmware& f) { return FirmwareDataB{f.imageB, f.value0A}; }

// Images whose bytes tell where they lie: byte k of area 06 is k mod 253, of
// area 00 (k mod 251) xor FF, of image B k mod 251. The commands, XOR bytes,
// CRC and check values expected below were worked out from them with python3.
const Bytes kPatternAccessCode = {0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68, 0xAC, 0xE0};

// The patterns repeat every 253 and 251 bytes, which does not fit the 128-byte writes, so
// neighbouring writes differ and a wrong offset shows. The write to 0x8200, for instance, takes
// its data from offset 0x200 = 512, and 512 % 253 = 6, so it starts with 06. The XOR with FF sets
// area 00 apart from area 06.
FirmwareDataA PatternDataA() {
  FirmwareDataA data;
  for (std::size_t k = 0; k < kFirmwareArea06Size; ++k) data.area06.push_back(static_cast<uint8_t>(k % 253));
  for (std::size_t k = 0; k < kFirmwareArea00Size; ++k) data.area00.push_back(static_cast<uint8_t>((k % 251) ^ 0xFF));
  std::copy(kPatternAccessCode.begin(), kPatternAccessCode.end(), data.accessCode.begin());
  data.check06 = 0xC74C;  // CRC-16/CCITT-FALSE of area 06 from 0x8200, the simulated chip's check
  data.check00 = 0xB981;
  return data;
}

// Repeating every 251 bytes against packets of 248 shifts the pattern by three each time: the
// first packet starts with 00, the second with F8. A repeated or skipped packet is therefore
// visible in its data.
FirmwareDataB PatternDataB() {
  FirmwareDataB data;
  for (std::size_t k = 0; k < kFirmwareImageBSize; ++k) data.image.push_back(static_cast<uint8_t>(k % 251));
  data.value0A = 0x00008080;
  return data;
}

// Runs a list through the simulated flash; returns the first refusal.
std::string Flash(sim::FirmwareFlashSim& flash, const std::vector<std::string>& list) {
  for (const std::string& command : list) {
    // 90 00 is the card status for success. Anything else ends the run at once, so the returned
    // text belongs to the first refused command and nothing after it is sent. An empty result
    // means that the whole list was accepted.
    if (flash.Process(FromHex(command)) != Bytes{0x90, 0x00}) return flash.FirstError();
  }
  return {};
}

class FirmwareListsTest : public testing::Test {
 protected:
  sim::SyntheticFirmware firmware_ = sim::SyntheticFirmware::Make(11);
};

// 0x29B1 is the published check value of this CRC for "123456789". The empty input returns the
// start value 0xFFFF, and a null pointer must be accepted when the length is 0. The single zero
// byte shows that leading zeros count, which they would not with a start value of 0.
TEST(Crc16CcittFalse, GivesTheCatalogueCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc16CcittFalse(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x29B1);
  EXPECT_EQ(Crc16CcittFalse(nullptr, 0), 0xFFFF);
  const uint8_t zero = 0;
  EXPECT_EQ(Crc16CcittFalse(&zero, 1), 0xE1F0);
}

// The 390 commands are 6 for access code, selection and erasing, 252 writes to area 06 from
// 0x8200, one selection, 120 writes to area 00, 5 around the two checks, 4 writes for the head of
// area 06, and 2 to finish. The head, 0x8000 to 0x81FF, is held back until both areas have passed
// their checks.
TEST(FirmwareLists, ListAWritesTheWholeImageInTheChipsOrder) {
  const FirmwareDataA data = PatternDataA();
  const std::vector<std::string> list = BuildFirmwareListA(data);
  ASSERT_EQ(list.size(), 390u);

  // The fixed commands, the first and last write of each run, by position (from 1).
  const std::map<int, std::string> expected = {
      {1, "002000000813579BDF2468ACE0"},
      {2, "0050000600"},
      {3, "002E820002003F"},
      {4, "0050000000"},
      {5, "002E800002001E"},
      {6, "0050000600"},
      {7, "0058820080060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F30"
          "3132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F60"
          "6162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F808182838485"},
      {258, "0058FF8080030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D"
            "2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D"
            "5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F808182"},
      {259, "0050000000"},
      {260, "0058800080FFFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0EFEEEDECEBEAE9E8E7E6E5E4E3E2E1E0DFDEDDDCDBDAD9D8D7D6D5"
            "D4D3D2D1D0CFCECDCCCBCAC9C8C7C6C5C4C3C2C1C0BFBEBDBCBBBAB9B8B7B6B5B4B3B2B1B0AFAEADACABAAA9A8A7A6A5"
            "A4A3A2A1A09F9E9D9C9B9A999897969594939291908F8E8D8C8B8A89888786858483828180"},
      {379, "0058BB8080535251504F4E4D4C4B4A494847464544434241403F3E3D3C3B3A393837363534333231302F2E2D2C2B2A29"
            "2827262524232221201F1E1D1C1B1A191817161514131211100F0E0D0C0B0A0908070605FFFEFDFCFBFAF9F8F7F6F5F4"
            "F3F2F1F0EFEEEDECEBEAE9E8E7E6E5E4E3E2E1E0DFDEDDDCDBDAD9D8D7D6D5D4D3D2D1D0CF"},
      {380, "0050000600"},
      {381, "005E8200047E00C74C"},
      {382, "0050000000"},
      {383, "005E8000043C00B981"},
      {384, "0050000600"},
      {388, "005C818080838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACAD"
            "AEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDD"
            "DEDFE0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFC000102030405"},
      {389, "0050000800"},
      {390, "005C800002A55A"},
  };
  // Positions count from 1, the vector from 0. Commands absent from the map are covered by the
  // simulator run below.
  for (const auto& [position, command] : expected) EXPECT_EQ(list[position - 1], command) << "position " << position;

  // And the simulated chip, which checks every command on its own, agrees:
  // everything accepted, the flash holds the image.
  sim::FirmwareFlashSim flash(kPatternAccessCode);
  EXPECT_EQ(Flash(flash, list), "");
  EXPECT_TRUE(flash.ListAComplete());
  EXPECT_EQ(flash.Area(0x06), data.area06);
  const Bytes area00 = flash.Area(0x00);
  // Just the first 0x3C00 bytes are compared, the part filled by the 120 writes of 128 bytes: 120
  // * 128 = 15360 = 0x3C00.
  EXPECT_EQ(Bytes(area00.begin(), area00.begin() + 0x3C00), data.area00);
}

TEST_F(FirmwareListsTest, SimulatedChipRefusesAListOutOfShape) {
  // The simulated chip must catch what a wrong list would do to a terminal.
  const std::vector<std::string> good = BuildFirmwareListA(DataA(firmware_));
  struct Case {
    const char* what;
    std::vector<std::string> list;
  };
  std::vector<Case> cases;
  // Gives each case its own edited copy of the good list. The indexes used below count from 0, so
  // they are one less than the positions in the test above.
  auto changed = [&](auto edit) {
    std::vector<std::string> list = good;
    edit(list);
    return list;
  };
  // Index 380 is the check of area 06 and 384 the first write of its head, so after the swap the
  // head is written before its turn.
  cases.push_back({"head of area 06 written before the checks", changed([](auto& l) {
                     std::swap(l[380], l[384]);
                   })});
  // The first 10 characters are the command header, so character 20 is the first digit of data
  // byte 5. The command stays well formed, and the digit chosen always differs from the old one.
  cases.push_back({"a data byte changed", changed([](auto& l) { l[100][20] = l[100][20] == '0' ? '1' : '0'; })});
  // Headers stay in place and just the data changes sides: the addresses still rise correctly, but
  // the contents are wrong.
  cases.push_back({"data of two writes swapped", changed([](auto& l) {
                     const std::string first = l[10];
                     l[10] = l[10].substr(0, 10) + l[11].substr(10);
                     l[11] = l[11].substr(0, 10) + first.substr(10);
                   })});
  // Index 300 lies among the writes to area 00, positions 260 to 379, so one block of 128 bytes is
  // missing there.
  cases.push_back({"a write left out", changed([](auto& l) { l.erase(l.begin() + 300); })});
  cases.push_back({"wrong access code", changed([](auto& l) { l[0][10] = l[0][10] == 'F' ? 'E' : 'F'; })});
  cases.push_back({"erase left out", changed([](auto& l) { l.erase(l.begin() + 2); })});
  for (const Case& c : cases) {
    sim::FirmwareFlashSim flash(firmware_.accessCode);
    EXPECT_NE(Flash(flash, c.list), "") << c.what;
    EXPECT_FALSE(flash.ListAComplete()) << c.what;
  }
}

// The image has 163 * 248 + 8 = 40432 = 0x9DF0 bytes, which makes 164 data packets; with the
// opening packet and three closing ones that is 168. The first packet gives start 0x8000 and end
// 0x8000 + 0x9DF0 = 0x11DF0, whereas the CRC packet gives start and length. A data packet's length
// byte counts the 4 address bytes too: 4 + 248 = FC, and 4 + 8 = 0C in the last one.
TEST(FirmwareLists, ListBFramesTheImageInPacketsWithTheirChecks) {
  const FirmwareDataB data = PatternDataB();
  const std::vector<std::string> list = BuildFirmwareListB(data);
  ASSERT_EQ(list.size(), 168u);
  // Packets by position (from 1): begin, data (check word = XOR of the data,
  // length, address, data), the CRC-16 of the whole image, 0x0A, finish.
  const std::map<int, std::string> expected = {
      {1, "F004000008" "00008000" "00011DF0"},
      {2, "F0060000FC00008000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223242526"
          "2728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F50515253545556"
          "5758595A5B5C5D5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F80818283848586"
          "8788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6"
          "B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6"
          "E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7"},
      {3, "F006000FFC000080F8F8F9FA000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223"
          "2425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F50515253"
          "5455565758595A5B5C5D5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F80818283"
          "8485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3"
          "B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3"
          "E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4"},
      {83, "F00600FFFC0000CE7808090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E"
           "2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E"
           "5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F808182838485868788898A8B8C8D8E"
           "8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBE"
           "BFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9EAEBECEDEE"
           "EFF0F1F2F3F4F5F6F7F8F9FA0001020304"},
      {165, "F00600180C00011DE80D0E0F1011121314"},  // the last 8 bytes
      {166, "F00C4BD908" "00008000" "00009DF0"},
      {167, "F00A000004" "00008080"},
      {168, "F00800000000"},
  };
  for (const auto& [position, packet] : expected) EXPECT_EQ(list[position - 1], packet) << "packet " << position;
  // Every data packet carries 248 bytes but the last.
  for (int position = 2; position <= 164; ++position) EXPECT_EQ(list[position - 1].size(), 2u * (5 + 4 + 248));

  // The simulated chip checks each packet's address, XOR and the CRC on its own.
  sim::FirmwareFlashSim flash(kPatternAccessCode);
  EXPECT_EQ(Flash(flash, list), "");
  EXPECT_TRUE(flash.ListBComplete());
  EXPECT_EQ(flash.ImageB(), data.image);
  EXPECT_EQ(flash.Value0A(), data.value0A);
}

TEST_F(FirmwareListsTest, SimulatedChipRefusesABrokenPacket) {
  const std::vector<std::string> good = BuildFirmwareListB(DataB(firmware_));
  struct Case {
    const char* what;
    int index;
    std::string packet;
  };
  // Characters 4 to 7 of a packet are its check word, so character 7 is the last digit of the XOR
  // here and of the CRC in packet 166, index 165. Changing the last character of the packet
  // instead spoils the data and leaves the check word as it was.
  std::string badXor = good[5];
  badXor[7] = badXor[7] == '0' ? '1' : '0';
  std::string badData = good[5];
  badData.back() = badData.back() == '0' ? '1' : '0';
  std::string badCrc = good[165];
  badCrc[7] = badCrc[7] == '0' ? '1' : '0';
  // For the address gap, packet 6 is replaced by a copy of packet 7. Its XOR is correct, but its
  // address is 248 bytes too far on, so the simulator has to compare addresses to refuse it.
  const Case cases[] = {
      {"XOR byte", 5, badXor},
      {"data byte", 5, badData},
      {"CRC", 165, badCrc},
      {"address gap", 5, good[6]},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = good;
    list[c.index] = c.packet;
    sim::FirmwareFlashSim flash(firmware_.accessCode);
    EXPECT_NE(Flash(flash, list), "") << c.what;
    EXPECT_FALSE(flash.ListBComplete()) << c.what;
  }
}

// The builders refuse an image of the wrong size outright and return no commands, so a partial
// list cannot reach a terminal. One byte too few, one too many and no image at all are tried.
TEST_F(FirmwareListsTest, ImagesOfTheWrongSizeGiveNoList) {
  FirmwareDataA a = DataA(firmware_);
  a.area00.pop_back();
  EXPECT_TRUE(BuildFirmwareListA(a).empty());
  a = DataA(firmware_);
  a.area06.push_back(0);
  EXPECT_TRUE(BuildFirmwareListA(a).empty());
  FirmwareDataB b = DataB(firmware_);
  // Cuts off the 8 bytes of the last packet. What remains divides evenly into 163 full packets, so
  // the exact size has to be tested, not just divisibility.
  b.image.resize(163 * 248);
  EXPECT_TRUE(BuildFirmwareListB(b).empty());
  EXPECT_TRUE(BuildFirmwareListB(FirmwareDataB{}).empty());
}

}  // namespace
