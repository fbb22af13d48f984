#pragma once
// The control's card manager: the current city object (a new one for every
// card call of the page), the folder of the result file, and the exchange
// with the card server that every card-server message goes through.
//
// The exchange holds one lock from connect to close, so the page's exchanges
// and the resend thread's never share the connection at once. The result
// store and the resend thread join the manager with the result file.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "Ambrix/SocketComm.h"

namespace ambrix {

class CommCity;

// A new city object for a 4-digit city code: one of the nine city classes,
// or a plain CommCity for any other code.
std::unique_ptr<CommCity> MakeCity(const std::string& code);

class CityManager {
 public:
  // The root folder from the settings; a plain city object.
  CityManager();
  ~CityManager();
  CityManager(const CityManager&) = delete;
  CityManager& operator=(const CityManager&) = delete;

  // Replaces the current object with a new one for `code`. The new object is
  // made before the old one goes. Page's thread only.
  void SelectCity(const std::string& code);
  // The current city object; never absent. Page's thread only.
  CommCity& Current() { return *m_current; }

  // The result file's folder (AmbrixResultFolder, else the user's state
  // folder), made with mode 0700 when missing; the root text is the folder
  // with a trailing "/". When it cannot be made, the root stays as it was.
  void InitRoot();
  std::string GetRoot() const;

  // One exchange with the card server of the settings: connect, send the
  // framed message, receive one reply (its length field and the rest), close
  // in every case. 0 or 800001 to 800005. Any thread.
  int CardServerExchange(const std::string& message, std::string& length, std::string& reply);
  // The connection's time-out in seconds (20 at load).
  void SetServerTimeOut(int seconds) { m_socket.m_nTimeOut = seconds; }

 private:
  std::unique_ptr<CommCity> m_current;
  mutable std::mutex m_rootLock;
  std::string m_root;
  std::mutex m_exchangeLock;
  SocketComm m_socket;
};

}  // namespace ambrix
