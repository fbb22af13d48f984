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

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// Runs a list through the simulated flash; returns the first refusal.
std::string Flash(sim::FirmwareFlashSim& flash, const std::vector<std::string>& list) {
  for (const std::string& command : list) {
    if (flash.Process(FromHex(command)) != Bytes{0x90, 0x00}) return flash.FirstError();
  }
  return {};
}

class FirmwareListsTest : public testing::Test {
 protected:
  sim::SyntheticFirmware firmware_ = sim::SyntheticFirmware::Make(11);
};

TEST(Crc16CcittFalse, GivesTheCatalogueCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc16CcittFalse(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x29B1);
  EXPECT_EQ(Crc16CcittFalse(nullptr, 0), 0xFFFF);
  const uint8_t zero = 0;
  EXPECT_EQ(Crc16CcittFalse(&zero, 1), 0xE1F0);
}

TEST_F(FirmwareListsTest, ListAWritesTheWholeImageInTheChipsOrder) {
  const std::vector<std::string> list = BuildFirmwareListA(DataA(firmware_));
  ASSERT_EQ(list.size(), 390u);

  // The fixed commands and the start of each run, by position (from 1).
  const std::map<int, std::string> fixed = {
      {1, "0020000008" + ToHex(firmware_.accessCode)},
      {2, "0050000600"},
      {3, "002E820002003F"},
      {4, "0050000000"},
      {5, "002E800002001E"},
      {6, "0050000600"},
      {259, "0050000000"},
      {380, "0050000600"},
      {381, "005E8200047E00" + Hex4(firmware_.check06)},
      {382, "0050000000"},
      {383, "005E8000043C00" + Hex4(firmware_.check00)},
      {384, "0050000600"},
      {389, "0050000800"},
      {390, "005C800002A55A"},
  };
  for (const auto& [position, command] : fixed) EXPECT_EQ(list[position - 1], command) << "position " << position;

  // Every write: instruction, address, Lc 80 and the 128 image bytes there.
  const auto expectWrite = [&](int position, const char* instruction, unsigned address, const Bytes& area) {
    const std::string& command = list[position - 1];
    const Bytes data(area.begin() + (address - 0x8000), area.begin() + (address - 0x8000) + 128);
    EXPECT_EQ(command, instruction + Hex4(address) + "80" + ToHex(data)) << "position " << position;
  };
  for (int i = 0; i < 252; ++i) expectWrite(7 + i, "0058", 0x8200 + 0x80 * i, firmware_.area06);
  for (int i = 0; i < 120; ++i) expectWrite(260 + i, "0058", 0x8000 + 0x80 * i, firmware_.area00);
  for (int i = 0; i < 4; ++i) expectWrite(385 + i, "005C", 0x8000 + 0x80 * i, firmware_.area06);

  // And the chip agrees: everything accepted, the flash holds the image.
  sim::FirmwareFlashSim flash(firmware_.accessCode);
  EXPECT_EQ(Flash(flash, list), "");
  EXPECT_TRUE(flash.ListAComplete());
  EXPECT_EQ(flash.Area(0x06), firmware_.area06);
  const Bytes area00 = flash.Area(0x00);
  EXPECT_EQ(Bytes(area00.begin(), area00.begin() + 0x3C00), firmware_.area00);
}

TEST_F(FirmwareListsTest, SimulatedChipRefusesAListOutOfShape) {
  // The simulated chip must catch what a wrong list would do to a terminal.
  const std::vector<std::string> good = BuildFirmwareListA(DataA(firmware_));
  struct Case {
    const char* what;
    std::vector<std::string> list;
  };
  std::vector<Case> cases;
  auto changed = [&](auto edit) {
    std::vector<std::string> list = good;
    edit(list);
    return list;
  };
  cases.push_back({"head of area 06 written before the checks", changed([](auto& l) {
                     std::swap(l[380], l[384]);
                   })});
  cases.push_back({"a data byte changed", changed([](auto& l) { l[100][20] = l[100][20] == '0' ? '1' : '0'; })});
  cases.push_back({"data of two writes swapped", changed([](auto& l) {
                     const std::string first = l[10];
                     l[10] = l[10].substr(0, 10) + l[11].substr(10);
                     l[11] = l[11].substr(0, 10) + first.substr(10);
                   })});
  cases.push_back({"a write left out", changed([](auto& l) { l.erase(l.begin() + 300); })});
  cases.push_back({"wrong access code", changed([](auto& l) { l[0][10] = l[0][10] == 'F' ? 'E' : 'F'; })});
  cases.push_back({"erase left out", changed([](auto& l) { l.erase(l.begin() + 2); })});
  for (const Case& c : cases) {
    sim::FirmwareFlashSim flash(firmware_.accessCode);
    EXPECT_NE(Flash(flash, c.list), "") << c.what;
    EXPECT_FALSE(flash.ListAComplete()) << c.what;
  }
}

TEST_F(FirmwareListsTest, ListBFramesTheImageInPacketsWithTheirChecks) {
  const std::vector<std::string> list = BuildFirmwareListB(DataB(firmware_));
  ASSERT_EQ(list.size(), 168u);
  EXPECT_EQ(list.front(), "F004000008" "00008000" "00011DF0");
  for (int i = 0; i < 164; ++i) {
    const std::size_t offset = 248u * i;
    const std::size_t count = i < 163 ? 248 : 8;
    const Bytes data(firmware_.imageB.begin() + offset, firmware_.imageB.begin() + offset + count);
    uint8_t x = 0;
    for (uint8_t b : data) x ^= b;
    char head[32];
    std::snprintf(head, sizeof head, "F006%04X%02X%08X", x, static_cast<unsigned>(count + 4),
                  static_cast<unsigned>(0x8000 + offset));
    ASSERT_EQ(list[1 + i], head + ToHex(data)) << "packet " << 2 + i;
  }
  EXPECT_EQ(list[164].size(), 2u * (5 + 4 + 8));
  const uint16_t crc = Crc16CcittFalse(firmware_.imageB.data(), firmware_.imageB.size());
  EXPECT_EQ(list[165], "F00C" + Hex4(crc) + "08" "00008000" "00009DF0");
  char value[16];
  std::snprintf(value, sizeof value, "%08X", firmware_.value0A);
  EXPECT_EQ(list[166], std::string("F00A000004") + value);
  EXPECT_EQ(list[167], "F00800000000");

  sim::FirmwareFlashSim flash(firmware_.accessCode);
  EXPECT_EQ(Flash(flash, list), "");
  EXPECT_TRUE(flash.ListBComplete());
  EXPECT_EQ(flash.ImageB(), firmware_.imageB);
  EXPECT_EQ(flash.Value0A(), firmware_.value0A);
}

TEST_F(FirmwareListsTest, SimulatedChipRefusesABrokenPacket) {
  const std::vector<std::string> good = BuildFirmwareListB(DataB(firmware_));
  struct Case {
    const char* what;
    int index;
    std::string packet;
  };
  std::string badXor = good[5];
  badXor[7] = badXor[7] == '0' ? '1' : '0';
  std::string badData = good[5];
  badData.back() = badData.back() == '0' ? '1' : '0';
  std::string badCrc = good[165];
  badCrc[7] = badCrc[7] == '0' ? '1' : '0';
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

TEST_F(FirmwareListsTest, ImagesOfTheWrongSizeGiveNoList) {
  FirmwareDataA a = DataA(firmware_);
  a.area00.pop_back();
  EXPECT_TRUE(BuildFirmwareListA(a).empty());
  a = DataA(firmware_);
  a.area06.push_back(0);
  EXPECT_TRUE(BuildFirmwareListA(a).empty());
  FirmwareDataB b = DataB(firmware_);
  b.image.resize(163 * 248);
  EXPECT_TRUE(BuildFirmwareListB(b).empty());
  EXPECT_TRUE(BuildFirmwareListB(FirmwareDataB{}).empty());
}

}  // namespace
