/*
 * Checks how supported readers are matched by name, listed and looked up, with device lists held
 * in memory instead of real hardware. A test fills a FakeDevices with HID entries, PC/SC names and
 * a listing status, then passes it with a ReaderConfig to EnumReaders or CheckReaderPresent. The
 * assertions cover the order of the result, the filtering by ids and names, and the difference
 * between a missing device and a check that could not be made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pcsc/PcscStatus.h"
#include "terminal/ReaderEnum.h"

namespace {

using platform::hid::HidDeviceInfo;

// The one listing status drives both PC/SC answers: PcscReaders returns it, and
// PcscContextAvailable is false only for kNoService. With kNoReadersAvailable the context
// therefore still counts as available.
class FakeDevices final : public IDeviceEnumerator {
 public:
  std::vector<HidDeviceInfo> HidDevices() override { return hid; }
  int32_t PcscReaders(std::vector<std::string>& names) override {
    // The names are filled in even when listing is an error, so a test can show that the status
    // decides and not the leftover names.
    names = readers;
    return listing;
  }
  bool PcscContextAvailable() override { return listing != platform::pcsc::kNoService; }

  std::vector<HidDeviceInfo> hid;
  std::vector<std::string> readers;
  int32_t listing = 0;
};

// A null product stands for a string that could not be read: hasProduct is false and product is
// empty. Passing "" instead gives hasProduct true with an empty name.
HidDeviceInfo Hid(const std::string& path, uint16_t vid, uint16_t pid, const char* product) {
  HidDeviceInfo info;
  info.path = path;
  info.vendorId = vid;
  info.productId = pid;
  info.hasProduct = product != nullptr;
  info.product = product ? product : "";
  return info;
}

TEST(IsSupportedReader, MatchesAConfiguredNameAnywhereCaseSensitively) {
  struct Case {
    const char* name;
    bool supported;
  };
  const Case cases[] = {
      {"Tarvo THK20F07AC USB CCID 00 00", true},
      {"a TFCardReader b", true},
      {"a tfcardreader b", false},
      {"TMC Inc. THM6010 Dual Interface 01 00", true},
      {"FMSH FM15160 00 00", true},
      {"THTarvoHIDReaderC", true},
      {"HIDDem", false},
      {"hid:vid_ff00&pid_0001:/dev/hidraw0", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSupportedReader(c.name), c.supported) << c.name;
}

TEST(EnumReaders, ListsSupportedHidTerminalsFirstThenSupportedReaders) {
  FakeDevices devices;
  devices.hid = {
      Hid("hid:vid_046d&pid_c52b:/dev/hidraw0", 0x046D, 0xC52B, "TarvoREADER"),     // not a terminal's ids
      Hid("hid:vid_ff00&pid_0001:/dev/hidraw1", 0xFF00, 0x0001, "TarvoCardReaderC"),
      Hid("hid:vid_ff00&pid_0001:/dev/hidraw2", 0xFF00, 0x0001, "Keyboard"),        // unsupported product
      Hid("hid:vid_0483&pid_b110:/dev/hidraw3", 0x0483, 0xB110, nullptr),           // product unreadable
      Hid("hid:vid_0483&pid_b110:/dev/hidraw4", 0x0483, 0xB110, "TFCardReader"),
  };
  devices.readers = {"Generic USB Reader 00 00", "Tarvo THK20F07AC USB CCID 01 00", "FMSH FM15160 02 00"};
  // The old entry must be gone afterwards, so EnumReaders has to replace the list and not append
  // to it.
  std::vector<std::string> out{"stale"};
  EnumReaders(out, HttpReaderConfig(), devices);
  EXPECT_EQ(out, (std::vector<std::string>{"hid:vid_ff00&pid_0001:/dev/hidraw1", "hid:vid_0483&pid_b110:/dev/hidraw4",
                                           "Tarvo THK20F07AC USB CCID 01 00", "FMSH FM15160 02 00"}));

  // devices.readers still holds its names; only the status changes. The four entries of the first
  // call shrink to the two HID terminals, which do not depend on the PC/SC service.
  devices.listing = platform::pcsc::kNoService;
  EnumReaders(out, HttpReaderConfig(), devices);
  EXPECT_EQ(out.size(), 2u);
}

TEST(EnumReaders, FollowsTheConfiguredNamesAndHidKinds) {
  // A variant with one HID kind and without "TFCardReader".
  ReaderConfig config = HttpReaderConfig();
  // Both pop_back calls rely on the order in HttpReaderConfig: "TFCardReader" must be its last
  // name and 0483/b110 its last HID kind, or the expected list below no longer fits.
  config.names.pop_back();
  config.hidKinds.pop_back();
  FakeDevices devices;
  // The first entry has a supported product but the ids of the removed kind, the second has the
  // right ids but the removed name. Only the third passes both tests.
  devices.hid = {Hid("hid:vid_0483&pid_b110:/dev/hidraw4", 0x0483, 0xB110, "TarvoREADER"),
                 Hid("hid:vid_ff00&pid_0001:/dev/hidraw5", 0xFF00, 0x0001, "TFCardReader"),
                 Hid("hid:vid_ff00&pid_0001:/dev/hidraw6", 0xFF00, 0x0001, "TarvoREADER")};
  devices.readers = {"TFCardReader 00 00", "HUATENG HT USBKEY 00 00"};
  std::vector<std::string> out;
  EnumReaders(out, config, devices);
  EXPECT_EQ(out, (std::vector<std::string>{"hid:vid_ff00&pid_0001:/dev/hidraw6", "HUATENG HT USBKEY 00 00"}));
}

TEST(CheckReaderPresent, TellsWhetherTheCheckCouldBeMade) {
  const std::string reader = "Tarvo THK20F07AC USB CCID 00 00";
  const std::string hidPath = "hid:vid_ff00&pid_0001:/dev/hidraw1";
  struct Case {
    const char* name;
    std::string device;
    std::vector<std::string> readers;
    int32_t listing;
    bool checked;
    bool found;
  };
  // The two booleans are the return value and the found output. An empty system is a completed
  // check with nothing found, while kNoService makes the check fail even though the name is in the
  // list. HID paths are looked up in the HID list, so the same status does not matter to them.
  const Case cases[] = {
      {"reader listed", reader, {"Other 00 00", reader}, 0, true, true},
      {"reader gone", reader, {"Tarvo THK20F07AC USB CCID 01 00"}, 0, true, false},
      {"name must match whole", "Tarvo THK20F07AC USB CCID 00", {reader}, 0, true, false},
      {"no reader at all", reader, {}, platform::pcsc::kNoReadersAvailable, true, false},
      {"no service", reader, {reader}, platform::pcsc::kNoService, false, false},
      {"hid present", hidPath, {}, platform::pcsc::kNoService, true, true},
      {"hid gone", "hid:vid_ff00&pid_0001:/dev/hidraw9", {}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevices devices;
    devices.hid = {Hid(hidPath, 0xFF00, 0x0001, "TarvoECARD")};
    devices.readers = c.readers;
    devices.listing = c.listing;
    // Starts as the opposite of the expected value, so a CheckReaderPresent that leaves the output
    // untouched fails, also in the row where no check is possible.
    bool found = !c.found;
    EXPECT_EQ(CheckReaderPresent(c.device, found, HttpReaderConfig(), devices), c.checked);
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
