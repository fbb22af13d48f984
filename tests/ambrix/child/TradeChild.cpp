// ambrix-trade-child SETTINGS KIND CITY PREFIX COUNT WHEN: runs one load of
// 500 cents through the card control on the in-process simulated terminal,
// with the operator settings file SETTINGS (which names the card server and
// the result folder). KIND is "cpu" or "m1" (the card in the field, of city
// CITY). The process kills itself with SIGKILL at the COUNT-th card command
// that begins with PREFIX (hex): WHEN "before" the card sees it, "after" the
// card did it. Without a kill it prints the load's result and exits 0.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Ambrix/CityManager.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/PosTerminal.h"
#include "CardKeys.h"
#include "ControlCityCards.h"
#include "SimBackend.h"
#include "SimDeviceList.h"
#include "TerminalSim.h"
#include "platform/settings/OperatorSettings.h"
#include "support/FakeServiceControl.h"

namespace {

// The card in the field, dying with the process at the command asked for.
class KillingCard final : public sim::CardModel {
 public:
  KillingCard(std::shared_ptr<sim::CardModel> card, std::string prefix, int count, bool after)
      : card_(std::move(card)), prefix_(std::move(prefix)), left_(count), after_(after) {}

  sim::Bytes Apdu(const sim::Bytes& command) override {
    Before(command);
    sim::Bytes reply = card_->Apdu(command);
    After();
    return reply;
  }
  std::optional<sim::Bytes> TerminalCardCommand(const sim::Bytes& command) override {
    Before(command);
    std::optional<sim::Bytes> reply = card_->TerminalCardCommand(command);
    After();
    return reply;
  }
  sim::Bytes PassThroughStatus() const override { return card_->PassThroughStatus(); }

 private:
  void Before(const sim::Bytes& command) {
    due_ = !prefix_.empty() && sim::ToHex(command).starts_with(prefix_) && --left_ == 0;
    if (due_ && !after_) ::raise(SIGKILL);
  }
  void After() {
    if (due_) ::raise(SIGKILL);
  }

  std::shared_ptr<sim::CardModel> card_;
  std::string prefix_;
  int left_;
  bool after_;
  bool due_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const platform::OperatorSettings settings = platform::OperatorSettings::Load(argv[1]);
  ambrix::LoadControlSettings(settings);
  ambrix::ResetControlGlobals(ambrix::CurrentSettings());
  testing_support::FakeServiceControl service;
  service.state = testing_support::FakeServiceControl::State::Running;
  platform::service::InstallServiceControl(&service);

  const std::string kind = argv[2];
  const std::string city = argv[3];
  const sim::CardKeys keys = sim::CardKeys::FromSettings(settings);
  std::shared_ptr<sim::CardModel> card;
  if (kind == "cpu") card = sim::MakeControlCpuCard(city, keys, 2000);
  else card = sim::MakeControlM1Card(city, keys, sim::FromHex("0A1B2C3D"));
  auto terminal = std::make_shared<sim::TerminalSim>();
  terminal->InsertCard(
      std::make_shared<KillingCard>(card, argv[4], std::atoi(argv[5]), std::string(argv[6]) == "after"));
  sim::SimDeviceList devices;
  devices.AddReader("Tarvo THK20F07AC USB CCID 00 00");
  ambrix::PosTerminalDevices setup;
  setup.backend = std::make_shared<sim::SimBackend>(terminal);
  setup.enumerator = &devices;
  ambrix::PosTerminal pos(setup, ambrix::CurrentSettings().terminalRecord);
  ambrix::InstallPosTerminal(&pos);

  int result = 0;
  {
    ambrix::CityManager manager;
    result = manager.Reload({"00000500", "20240301120000", "20240301000000000017", "41110100100000600000", "1", city,
                             "0123456789abcdef0123456789ABCDEF"});
  }
  ambrix::InstallPosTerminal(nullptr);
  platform::service::InstallServiceControl(nullptr);
  std::printf("%06d\n", result);
  return 0;
}
