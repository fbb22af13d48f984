#pragma once
// The card procedures of one city: the whole state of one recharge, spread
// over several exports, and the operations that read the card, talk to the
// card front-end and save the outcome. Card failures are thrown as
// MyRunTimeError. One object is current (g_CurrentCity); it has no lock:
// callers run one card operation at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CommCity {
 public:
  CommCity() = default;
  CommCity(const CommCity&) = delete;
  CommCity& operator=(const CommCity&) = delete;

  // Slots in order. The base throws 840002 except for InitLoad.
  virtual ~CommCity();
  virtual void ReadM1Card();
  virtual void GetM1CardInfo();
  virtual void GetCPUCardInfo();
  virtual void InitLoad(const double& amount);
  virtual void CPULoad();
  virtual void M1Load();
  virtual void ReadTradeRecord();
  virtual void SZExecuteScript();
  virtual std::string GetM1Balance();
  virtual std::string ReadCPUCardNo();

  // Card steps shared by every city.
  void WriteCardFile();

  // Card front-end messages. Each throws MyRunTimeError: a local code, or the
  // front-end's result code.
  void QueryCard(const std::string& action);  // 1301
  void RequestLoad(double amount);            // 1305
  void PreLoadCheck();                        // 1307
  void DoLoad();                              // 1309, resent as 1317
  void SZLockCard();                          // 1313
  // Builds the load outcome (1311) and saves it as the result record; sends nothing.
  void ConfirmResult();

  // The bank payment gate, for the order of the last amount check (1307):
  // the signed order form (also the body of the bill-state query), and the
  // gate's address that carries it.
  std::string QueryBillStates() const;
  std::string Jump2Bank() const;

  // Diagnostic reports (1315), stored for the upload thread. They never throw.
  void ReportCardError(const std::string& reply, const std::string& command);
  void ReportNetworkError(const std::string& messageNo, int code);
  void ReportError(const std::string& resultCode, const std::string& messageNo);

  std::string m_BuCardFaceNo;
  std::string m_BuOrderID;
  std::string m_BuOrderFlagID;
  std::uint8_t m_bCardChanged = 0;
  std::string m_CpuAts;
  std::string m_Cityno;
  std::string m_Yktno;
  std::string m_CardNo;
  std::string m_Blance;
  std::string m_afterBlance;
  std::string m_CardData;
  std::string m_CardSerial;
  std::string m_CardUid;
  std::string m_Random;
  std::string m_Amt;
  std::string m_OrderID;
  std::string m_Action;
  std::uint8_t m_bWritten = 0;
  std::uint8_t m_bLoadGranted = 0;
  std::uint8_t m_bLoad = 0;
  std::string m_TermNo;
  std::string m_LoadData;
  std::string m_InitReply;
  std::string m_CreditData;
  std::string m_Tac;
  std::string m_Atc;
  std::string m_VerifyData;
  std::string m_RecordData;
  std::string m_LoadPin;
  std::string m_M1Key;
  std::string m_M1Blocks;
  std::string m_ScriptFlag;
  std::string m_Confirm1;
  std::string m_Confirm2;
  std::string m_Confirm3;
  std::string m_strPosSeq;
  std::string m_strPrelocalseq;
  std::string m_strRetinfo;
  std::string m_strReserved1;
  std::string m_strReserved2;
  std::string m_strReserved3;
  std::string m_strReserved4;
  std::string m_strReserved5;

 protected:
  [[noreturn]] static void NotSupported();

 private:
  struct Reply {
    std::string head;
    std::string rest;
    std::string ResultCode() const;
  };
  // One exchange of a message; connection failures and head-only replies are
  // reported and thrown here.
  Reply Exchange(const std::string& message, const std::string& messageNo, bool quick);
  // Throws 800005 (reported) when the rest is shorter than `minimum`, and 2
  // when the reply signature over `values` does not match.
  void CheckReply(const Reply& reply, std::size_t minimum, const std::string& messageNo, const std::string& values);
  void BuildAndStoreReport(const std::string& text);
};

// The card on the terminal: 1 CPU card, 0 MIFARE Classic card; 1 ordinary
// card, 4 a card whose search answer has the type "FF".
extern std::uint8_t g_bCpuCard;
extern int g_nCardKind;

// The current card object; never empty between LibraryInit and LibraryExit.
extern std::unique_ptr<CommCity> g_CurrentCity;
