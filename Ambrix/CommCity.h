#pragma once
// The control's card object of one city: the card's and the trade's values,
// the five virtual operations that the city classes vary (the city's M1 read,
// CPU read and card number), the terminal display steps, card detection, the
// card-side runners of the card server's command lists and scripts, the
// trades with the card server (CPU, M1 and Shenzhen) and the result record.
// Operations return client codes (0 success) and never throw; every terminal
// command goes through the control's terminal (ThePosTerminal), every
// card-server message and the result file through the card manager the
// object belongs to (without one they fail with 850002).
//
// Every loop that waits on the card server ends after kMaxServerPasses
// passes. A new object serves every page call; it is used by the page's
// thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace ambrix {

class CityManager;
class MessageFields;

class CommCity {
 public:
  CommCity() = default;
  virtual ~CommCity() = default;
  CommCity(const CommCity&) = delete;
  CommCity& operator=(const CommCity&) = delete;

  // Passes of a server loop (the Xiamen retry, M1 and Shenzhen passes).
  static constexpr int kMaxServerPasses = 16;

  // The card manager whose exchange and result file the object uses.
  void SetManager(CityManager* manager) { m_pManager = manager; }

  // After detection of an M1 card: the city's blocks into m_CardData (and
  // the card number for some cities), with the city check. 0, 840003,
  // 840005, 850002 (a reply too short for what is read); the base 840002.
  virtual int ReadM1Card();
  // After detection of a CPU card: the city's CPU read and the balance into
  // m_Blance. The base 840002.
  virtual int GetCPUCardInfo();
  // The CPU card's files 05 and 15, the city check and m_CardNo. 0, 840002,
  // 840003, 840005, 850001, 850002; the base 840002.
  virtual int ReadCPUCardNo();
  // The card number the page reads.
  virtual std::string GetCardNo();

  // The terminal shows the balance before, the amount or the balance after
  // (type "4" terminals only).
  void ShowBalanceBefore();
  void ShowAmount();
  void ShowBalanceAfter();

  // Finds and classifies the card (sets g_bCpuCard and g_nCardType). 0, or
  // 830001 to 830004, 840001, 840002, 840004.
  int DetectCard();
  // The CPU card's purse balance as "%08d" cents. 0 or 840005.
  int ReadBalance(std::string& out);
  // Runs a CPU command list of the card server; the answers go to m_CmdRes.
  // 0, 840005 (a command failed), or 850001 (the list runs past its end, has
  // an odd or non-hex command: nothing is sent).
  int RunApduList(const std::string& list);
  // RunApduList, then the card is found and activated again and the city's
  // CPU read runs anew. 0, 840005, 850001 or the CPU read's code.
  int RunApduListAndReselect(const std::string& list);
  // Runs an M1 card script of the card server; its result text goes to
  // m_CmdRes. 0 when it ran through, 840005 when a command failed, 850001
  // when the script is malformed (runs past its end, an odd, non-hex or over
  // 255-byte record, an unknown operation, more than 31 random blocks):
  // nothing is sent then.
  int RunM1Script(const std::string& script);

  // The page's card calls on this object, after its city was chosen: the
  // card-information path (detection, then the Shenzhen, CPU or M1 steps,
  // the balance shown) and the trade path (with m_Amt and the page's values
  // set: detection, the amount shown, the steps of the card's kind, the
  // balance after shown). 0 or the code of the step that ended it.
  int CardInfoCore();
  int TradeCore();

  // CPU cards. The transaction request ("110101"; the Xiamen retry on
  // "011011"): m_OrderID1. 0, a socket code, 810001, 850001, 850002, the
  // server's code, or the re-selection's code.
  int RequestTrade();
  // The load or debit request ("2011"/"3011") and the card's initialise
  // step: m_strMac1 (and m_InitData). 0, a socket code, 810001, 850001,
  // 850002, the server's code, or 840005.
  int InitTrade();
  // The result record as the trade stands (m_bWritten from the balance
  // after, when it was read), framed and stored. 0, 850001 (a field does not
  // fit), 850003 (not stored on disk; it is still delivered from memory),
  // 860002 (the amount or balance is no number of cents).
  int BuildResult();
  // The credit ("2101"/"3101") and the card write. 0 when written, a socket
  // code, 810001, 850001, 850002, the server's code, or 840005 (the first
  // command failed, or the server sent none).
  int CreditCard();
  // m_afterBlance from the card, "10000000" when it cannot be read.
  int ReadAfterBalance();

  // M1 cards. The trade ("110101") in passes: operation "0" card
  // information, "1" load or debit. 0, a socket code, 810001, 850001,
  // 850002 (also when the server never ends the passes), the server's code.
  int M1Trade(const std::string& operation);
  // The write-back ("201101") and the write script. 0 when written, a socket
  // code, 810001, 850001, 850002, the server's code, or 840005 (the script
  // failed or none came).
  int M1WriteBack();

  // Shenzhen ("101101"; "2001"/"3003"), pass after pass. 0, a socket code,
  // 810001, 850001, 850002 (also when the server never ends the passes), or
  // the server's code.
  int SZCardInfo();
  int SZLoad();
  // Runs a Shenzhen script ("%04X" length and APDU, repeated); the answers
  // go to m_CmdRes. False when a command failed or the script is malformed
  // (then nothing is sent).
  bool RunSZScript(const std::string& script);

  // The result file, through the card manager's store.
  bool WriteResult(const std::string& frame);
  std::string ReadResult();
  void DeleteResult();
  bool FlushResult();
  bool CanWriteRoot();

  std::string m_Cityno;      // 4 digits, set by the city class
  std::string m_CityPrefix;  // 4 digits of the card system the city checks
  std::string m_CardNo;
  std::string m_OrderID1;
  std::string m_Blance;       // balance before, 8 digits (cents)
  std::string m_afterBlance;  // balance after; "10000000" until it is read
  std::string m_CardData;     // block image of an M1 card
  std::string m_05File;
  std::string m_15File;
  std::string m_CardSerial;
  std::string m_CSN;  // 4-byte UID of a CPU card
  std::string m_Amt;
  std::string m_OrderID;
  std::uint8_t m_bWritten = 0;
  std::uint8_t m_bLoad = 0;
  std::string m_CmdRes;
  std::string m_CardSeq;
  std::string m_SpDate;
  std::string m_Md5SignData;
  std::string m_strMeroid;
  std::string m_SvrSeq;
  std::string m_strMac1;
  std::string m_strMac2;
  std::string m_strTac;
  std::string m_M1Key;  // key A of the M1 data sectors, 12 hex
  std::string m_InitData;
  std::string m_DateAndTime;
  std::string m_Challenge;

 protected:
  // Building blocks of the city reads.

  // One terminal command through the terminal's check.
  static bool Send(const std::string& command, std::string& reply);
  // `count` reply characters from `from` when the reply holds them.
  static bool Cut(const std::string& reply, std::size_t from, std::size_t count, std::string& out);
  // The answer of a CPU command: the reply without its first 4 and last 8
  // characters. False when the reply is too short to have one.
  static bool CardAnswer(const std::string& reply, std::string& answer);
  // 0 when the 4 reply characters at `at` are m_CityPrefix, else 840003;
  // 850002 when the reply does not reach them.
  int CheckCity(const std::string& reply, std::size_t at) const;

  // SELECT 3F00, then READ BINARY of file 05 into `reply`. 0 or 840005.
  static int ReadFile05(std::string& reply);
  // m_05File from that reply. 0 or 850002.
  int KeepFile05(const std::string& reply);
  // SELECT 3F01, then READ BINARY of file 15 into m_15File. 0, 840005 or 850002.
  int ReadFile15();
  // The common CPU read with balance: ReadCPUCardNo, then ReadBalance.
  int CommonCPUCardInfo();
  // m_CardNo as 16 characters at `at` of the file 05 reply. 0 or 850002.
  int TakeCardNo(const std::string& reply, std::size_t at);
  // m_CardNo as reply characters 20-27 followed by the decimal form of
  // characters 28-35. 0 or 850002.
  int TakeSplitCardNo(const std::string& reply);

  // An M1 multi-block read: 0, 840005, or 850002 when the reply holds less
  // than `blocks` blocks.
  static int ReadBlocks(const std::string& command, int blocks, std::string& reply);
  // The block image into m_CardData. 0 or 840005.
  int ReadBlockImage(const std::string& command);
  // The M1 read of the cities whose city text is in block 2 (sector 0 under
  // the published key).
  int ReadM1SectorZero();

  // The published key A of sector 0 (the MAD key).
  static constexpr const char* kMadKey = "A0A1A2A3A4A5";

  // The commands of a CPU command list: count (2 decimal digits), 2
  // characters not read, then per command LL (2 hex digits, its length in
  // characters), the command and 2 characters that are skipped. False when
  // the list runs past its end or holds an odd, non-hex or over-long command.
  static bool SplitApduList(const std::string& list, std::vector<std::string>& commands);

  // Building blocks of the card-server messages.

  // One exchange of a framed request; `reply` without its length field.
  // 0, a socket code, or 850002 without a card manager.
  int Exchange(const std::string& frame, std::string& reply);
  // Frames `body` (its card data block `cardData` already in it) and
  // exchanges it. 0, 810001, 850001 or the exchange's code.
  int SendMessage(const std::string& type, const std::string& body, std::size_t cardDataLength,
                  std::string& reply);
  // The card data block of the CPU messages: the transaction request's
  // (`withZeros`) or that of the load, debit and credit messages. False
  // when a length does not fit its field.
  bool CpuCardData(bool withZeros, std::string& block) const;
  // Xiamen: the card's challenge grows the serial before each message that
  // carries the card data block.
  void AppendChallenge();
  // The page signature block of the load messages.
  void PageSignature(MessageFields& fields) const;

  // Where a Shenzhen exchange stands between passes.
  struct SzPass {
    std::string outgoing;  // card data of the next message
    int counter = 0;
    std::string mark = "0";
  };
  // Step to the next Shenzhen pass: the server's sequence in the first, the
  // script from `incoming` run and its answers made the next card data.
  // 0 or 850002 (the reply does not reach a field read).
  int NextSzPass(const std::string& reply, std::size_t sequenceAt, const std::string& incoming, SzPass& pass);

 private:
  CityManager* m_pManager = nullptr;
};

}  // namespace ambrix
