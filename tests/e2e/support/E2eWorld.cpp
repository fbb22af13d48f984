/*
 * Builds the simulated peers on construction, adds the terminal on request and starts the library
 * last, once the ports it needs are known. Front-end, application server and bank share one
 * settings object loaded from the folder's operator.xml, while the library learns the ports from
 * the same file, extended just before its process starts. StartTerminal is optional and goes
 * through InsertTerminal, which RemoveTerminal undoes.
 */
#include "E2eWorld.h"

#include <stdexcept>

#include "SyntheticFirmware.h"

namespace e2e {

using namespace std::chrono_literals;

E2eWorld::E2eWorld()
    : settings(platform::OperatorSettings::Load(folder / "operator.xml")),
      frontEnd(settings),
      appServer(std::make_unique<sim::AppServerSim>(settings)),
      accounts(std::make_unique<sim::AccountServiceSim>(*appServer)),
      bank(std::make_unique<sim::BankSim>(*appServer, settings)) {
  if (!frontEnd.Start()) throw std::runtime_error("the simulated front-end cannot listen");
  frontEndPort_ = frontEnd.Port();
  // The identity and the account below share kTerminalId, so the account belongs to this very
  // terminal.
  terminal->SetIdentity({'4', "131", kTerminalId});
  accounts->AddAccount({kLoginName, kPassword, kUserid, "张三", kTerminalId, "N0001", "a@b.cn", "13800138000",
                        "0532-1", "香港中路 1号", "266000", "1500", "1532"});
}

E2eWorld::~E2eWorld() {
  // The library goes first because it is the client of the peers stopped after it.
  library.reset();
  terminal->Shutdown();
  if (card) card->Stop();
  if (pcscd) pcscd->Stop();
  frontEnd.Stop();
}

std::string E2eWorld::StartTerminal(bool& skip) {
  skip = false;
  if (std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) {
    skip = true;
    return why;
  }
  pcscd = std::make_unique<sim::PcscdInstance>(kReaderName);
  std::string error;
  if (!pcscd->Start(15s, error)) {
    // Only an error text containing "namespace" counts as a machine that cannot run pcscd; any
    // other start error leaves skip false and fails the fixture.
    skip = error.find("namespace") != std::string::npos;
    return error;
  }
  card = std::make_unique<sim::VpcdCard>(terminal, pcscd->Port(0));
  if (!InsertTerminal()) return "the terminal does not show in the reader\n" + pcscd->Log();
  return {};
}

bool E2eWorld::InsertTerminal() {
  return card->Start(10s) && pcscd->WaitForCard(kReaderSlot, true, 10s);
}

bool E2eWorld::RemoveTerminal() {
  card->Stop();
  return pcscd->WaitForCard(kReaderSlot, false, 10s);
}

LibraryProcess& E2eWorld::StartLibrary() {
  // Written this late so that a port given to UseFrontEndPort still takes effect.
  sim::AppendOperatorSettings(folder / "operator.xml",
                              "<AppServerHost>127.0.0.1</AppServerHost>"
                              "<AppServerPort>" + std::to_string(appServer->Port()) + "</AppServerPort>"
                              "<FrontEndPort>" + std::to_string(frontEndPort_) + "</FrontEndPort>"
                              "<PayGatePort>" + std::to_string(bank->Port()) + "</PayGatePort>");
  library = std::make_unique<LibraryProcess>(folder.Path());
  return *library;
}

LibraryReply E2eWorld::Call(const std::string& member, const std::vector<std::string>& arguments) {
  return library->Call(member, arguments);
}

}  // namespace e2e
