#pragma once
// The control's card object of one city: the card's and the trade's values,
// the five virtual operations that the city classes vary (the city's M1 read,
// CPU read and card number), the terminal display steps, card detection and
// the card-side runners of the card server's command lists and scripts.
// Operations return client codes (0 success) and never throw; every terminal
// command goes through the control's terminal (ThePosTerminal).
//
// A new object serves every page call; it is used by the page's thread only.
#include <cstdint>
#include <string>

namespace ambrix {

class CommCity {
 public:
  CommCity() = default;
  virtual ~CommCity() = default;
  CommCity(const CommCity&) = delete;
  CommCity& operator=(const CommCity&) = delete;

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
};

}  // namespace ambrix
