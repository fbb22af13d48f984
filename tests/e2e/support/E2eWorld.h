#pragma once
// Everything a whole flow runs against, in one test's application folder:
// the simulated application server, payment gate and card front-end on
// 127.0.0.1, optionally the simulated terminal as a vpcd card behind a
// private pcscd, the folder's operator settings pointing at them, and the
// library in a process of its own in that folder. Plain class, so the
// benchmark can use it too; the GoogleTest fixtures wrap it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FrontEndSim.h"
#include "LibraryProcess.h"
#include "PcscdInstance.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "platform/settings/OperatorSettings.h"
#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AppServerSim.h"
#include "sim/bank/BankSim.h"
#include "support/TestAppFolder.h"

namespace e2e {

class E2eWorld {
 public:
  // The vpcd reader, named like a supported terminal.
  static constexpr const char* kReaderName = "Tarvo THK20F07AC USB CCID";
  static constexpr const char* kReaderSlot = "Tarvo THK20F07AC USB CCID 00 00";
  static constexpr const char* kTerminalId = "0123456789AB";
  // The account the application server knows.
  static constexpr const char* kLoginName = "shop01";
  static constexpr const char* kPassword = "secret-1";
  static constexpr const char* kUserid = "U0001";

  // Starts the application server, the payment gate and the front-end;
  // throws std::runtime_error when one cannot start.
  E2eWorld();
  // Stops the library (killing it when it does not end), then the peers.
  ~E2eWorld();
  E2eWorld(const E2eWorld&) = delete;
  E2eWorld& operator=(const E2eWorld&) = delete;

  // Starts pcscd with one vpcd reader and puts the terminal in. "" on
  // success, else why it cannot run here (`skip` tells whether the machine
  // lacks what it needs rather than something failed).
  std::string StartTerminal(bool& skip);
  // Takes the terminal out of the reader, or puts it back.
  bool RemoveTerminal();
  bool InsertTerminal();

  // Where the library's front-end port points (the simulated front-end
  // unless a test gives another one before StartLibrary).
  void UseFrontEndPort(std::uint16_t port) { frontEndPort_ = port; }
  // Writes the ports into the folder's settings and starts the library.
  LibraryProcess& StartLibrary();
  LibraryReply Call(const std::string& member, const std::vector<std::string>& arguments = {});

  testing_support::TestAppFolder folder;
  platform::OperatorSettings settings;
  frontend_sim::FrontEndSim frontEnd;
  std::unique_ptr<sim::AppServerSim> appServer;
  std::unique_ptr<sim::AccountServiceSim> accounts;
  std::unique_ptr<sim::BankSim> bank;
  std::shared_ptr<sim::TerminalSim> terminal = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd;
  std::unique_ptr<sim::VpcdCard> card;
  std::unique_ptr<LibraryProcess> library;

 private:
  std::uint16_t frontEndPort_ = 0;
};

}  // namespace e2e
