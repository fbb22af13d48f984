// TerminalSimVpcd: the simulated terminal as a vpcd virtual card.
//   TerminalSimVpcd --port N [--type C] [--version VVV] [--id XXXXXXXXXXXX]
//                   [--update atr|name] [--wait-ms N]
//                   [--purse CENTS --settings operator.xml [--card FILE]] [--reader NAME]
// Connects to vpcd on 127.0.0.1:N (with --reader: and waits until pcscd
// sees the card in that slot), prints "ready N" and serves until
// SIGINT or SIGTERM. With --purse a Chongqing purse card holding that many
// cents lies on the terminal, keyed from the operator settings given; its
// balance is printed as "card balance CENTS" when the terminal stops. With
// --card the card is kept in FILE (CpuPurseCardFile.h): what FILE holds is
// taken back (balance, counters, files, transaction proofs), so --purse is
// only the balance of a card that FILE does not hold yet, and FILE is
// written after each change to the card; what was done is told on stderr.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CityPurseCards.h"
#include "CpuPurseCardFile.h"
#include "PcscdInstance.h"
#include "TerminalSim.h"
#include "platform/settings/OperatorSettings.h"
#include "VpcdCard.h"
#include "sim/StopSignals.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: TerminalSimVpcd --port N [--type C] [--version VVV] [--id XXXXXXXXXXXX]"
               " [--update atr|name] [--wait-ms N] [--purse CENTS --settings operator.xml [--card FILE]]"
               " [--reader NAME]\n");
  return 2;
}

bool IsHex(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  long waitMs = 10000;
  sim::TerminalSim::Identity identity;
  std::string update;
  long purse = -1;
  std::string settingsFile;
  std::string cardFile;
  std::string reader;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--port") port = std::strtol(value.c_str(), nullptr, 10);
    else if (option == "--type" && IsHex(value, 1)) identity.type = value[0];
    else if (option == "--version" && IsHex(value, 3)) identity.version = value;
    else if (option == "--id" && IsHex(value, 12)) identity.terminalId = value;
    else if (option == "--update" && (value == "atr" || value == "name")) update = value;
    else if (option == "--wait-ms") waitMs = std::strtol(value.c_str(), nullptr, 10);
    else if (option == "--purse") purse = std::strtol(value.c_str(), nullptr, 10);
    else if (option == "--settings") settingsFile = value;
    else if (option == "--card" && !value.empty()) cardFile = value;
    else if (option == "--reader") reader = value;
    else return Usage();
  }
  if (argc % 2 == 0 || port <= 0 || port > 0xFFFF || waitMs <= 0) return Usage();
  if ((purse >= 0) != !settingsFile.empty() || purse > 0x7FFFFFFF) return Usage();
  if (!cardFile.empty() && purse < 0) return Usage();

  const sim::StopSignals stop;

  auto terminal = std::make_shared<sim::TerminalSim>(identity);
  if (!update.empty())
    terminal->SetUpdateMode(true, update == "atr" ? sim::TerminalSim::UpdateLook::AtrMarker
                                                  : sim::TerminalSim::UpdateLook::ReaderName);
  std::shared_ptr<sim::CpuPurseCard> purseCard;
  if (purse >= 0) {
    try {
      const auto keys = sim::CardKeys::FromSettings(platform::OperatorSettings::Load(settingsFile));
      purseCard = sim::MakeChongqingPurse(keys, static_cast<uint32_t>(purse));
      if (!cardFile.empty()) {
        std::string note;
        sim::KeepPurseCard(*purseCard, cardFile, note);
        std::fprintf(stderr, "TerminalSimVpcd: %s\n", note.c_str());
      }
      terminal->InsertCard(purseCard);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "TerminalSimVpcd: no card keys in %s: %s\n", settingsFile.c_str(), error.what());
      return 1;
    }
  }
  sim::VpcdCard card(terminal, static_cast<uint16_t>(port));
  if (!card.Start(std::chrono::milliseconds(waitMs))) {
    std::fprintf(stderr, "TerminalSimVpcd: vpcd does not listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  if (!reader.empty() && !sim::WaitForPcscCard(reader, true, std::chrono::milliseconds(waitMs))) {
    std::fprintf(stderr, "TerminalSimVpcd: pcscd sees no card in \"%s\"\n", reader.c_str());
    card.Stop();
    return 1;
  }
  std::printf("ready %ld\n", port);
  std::fflush(stdout);
  stop.Wait();
  card.Stop();
  if (purseCard) std::printf("card balance %u\n", static_cast<unsigned>(purseCard->Balance()));
  return 0;
}
