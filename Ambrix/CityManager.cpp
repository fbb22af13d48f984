#include "Ambrix/CityManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "Ambrix/CityChangChun.h"
#include "Ambrix/CityChongQing.h"
#include "Ambrix/CityHaErbin.h"
#include "Ambrix/CityNanChang.h"
#include "Ambrix/CityNingBo.h"
#include "Ambrix/CityQingDao.h"
#include "Ambrix/CityShaoXing.h"
#include "Ambrix/CityShenZhen.h"
#include "Ambrix/CityXiaMen.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/PosTerminal.h"

namespace ambrix {
namespace {

template <class City>
std::unique_ptr<CommCity> Make() {
  return std::make_unique<City>();
}

struct CityEntry {
  const char* code;
  std::unique_ptr<CommCity> (*make)();
};

// In the order the codes are compared.
constexpr CityEntry kCities[] = {
    {"1532", Make<CityQingDao>},  {"1123", Make<CityChongQing>}, {"1791", Make<CityNanChang>},
    {"1574", Make<CityNingBo>},   {"1451", Make<CityHaErbin>},   {"1755", Make<CityShenZhen>},
    {"1575", Make<CityShaoXing>}, {"1592", Make<CityXiaMen>},    {"1431", Make<CityChangChun>},
};

// The folder, its missing parents with the usual mode, the folder itself
// private to the user.
bool MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && std::filesystem::is_directory(folder, error));
}

}  // namespace

std::unique_ptr<CommCity> MakeCity(const std::string& code) {
  for (const CityEntry& entry : kCities)
    if (code == entry.code) return entry.make();
  return std::make_unique<CommCity>();
}

CityManager::CityManager(ModuleHold hold)
    : m_current(std::make_unique<CommCity>()),
      m_resend(
          [this] {
            // The record of a running trade is the trade's: it flushes it
            // itself and starts the thread again when that fails. One that
            // another process owns is tried again later: that process may
            // die before it delivers. So is one behind a lock file that
            // cannot be used now (logged).
            const Delivery delivery = DeliverStoredResult(true);
            return delivery == Delivery::Nothing || delivery == Delivery::Taken ||
                   delivery == Delivery::TradeRunning;
          },
          std::move(hold)) {
  m_current->SetManager(this);
  InitRoot();
  StartResendThread();
}

CityManager::~CityManager() {
  m_socket.m_bCancel = true;
  m_resend.Stop();
}

void CityManager::SelectCity(const std::string& code) {
  std::unique_ptr<CommCity> next = MakeCity(code);
  next->SetManager(this);
  m_current = std::move(next);
}

CardFigures CityManager::Figures() const {
  std::lock_guard lock(m_figuresLock);
  return m_figures;
}

void CityManager::KeepFigures() {
  CommCity& city = Current();
  CardFigures figures{city.GetCardNo(), city.m_Blance, city.m_afterBlance};
  std::lock_guard lock(m_figuresLock);
  m_figures = std::move(figures);
}

std::chrono::milliseconds CityManager::TurnPatience() { return ThePosTerminal().TimeOut(); }

void CityManager::InitRoot() {
  const std::filesystem::path folder = CurrentSettings().resultFolder;
  if (folder.empty() || !MakeFolder(folder)) return;
  std::string root = folder.string();
  if (!root.ends_with('/')) root += '/';
  std::lock_guard lock(m_rootLock);
  m_root = root;
  m_results.SetRoot(root);
}

std::string CityManager::GetRoot() const {
  std::lock_guard lock(m_rootLock);
  return m_root;
}

int CityManager::CardServerExchange(const std::string& message, std::string& length, std::string& reply) {
  std::lock_guard lock(m_exchangeLock);
  length.clear();
  reply.clear();
  const ControlSettings settings = CurrentSettings();
  int code = m_socket.ConnectIfNeeded(settings.cardServerHost, settings.cardServerPort);
  if (code == 0) code = m_socket.SendMsg(message);
  if (code == 0) code = m_socket.RecvMsg(length, reply);
  m_socket.Close();
  return code;
}

}  // namespace ambrix
