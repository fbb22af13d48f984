#include "city/CommCity.h"

#include "terminal/MyRunTimeError.h"

std::uint8_t g_bCpuCard = 0;
int g_nCardKind = 1;
std::unique_ptr<CommCity> g_CurrentCity;

CommCity::~CommCity() = default;

void CommCity::NotSupported() { throw MyRunTimeError(840002); }

void CommCity::ReadM1Card() { NotSupported(); }
void CommCity::GetM1CardInfo() { NotSupported(); }
void CommCity::GetCPUCardInfo() { NotSupported(); }
void CommCity::CPULoad() { NotSupported(); }
void CommCity::M1Load() { NotSupported(); }
void CommCity::ReadTradeRecord() { NotSupported(); }
void CommCity::SZExecuteScript() { NotSupported(); }
std::string CommCity::GetM1Balance() { NotSupported(); }
std::string CommCity::ReadCPUCardNo() { NotSupported(); }

// The terminal steps below need the terminal command layer; until it is
// wired in they refuse like an unsupported card.
void CommCity::InitLoad(const double&) { NotSupported(); }
void CommCity::WriteCardFile() { NotSupported(); }
