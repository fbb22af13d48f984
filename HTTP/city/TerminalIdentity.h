#pragma once
// What the card front-end messages need of the card terminal: its firmware
// version (3 characters) and type (1 character), carried by 1307 and by every
// diagnostic report. Without a source of their own (tests set one) they are
// the open terminal's; empty while none is open. Any thread may read them.
#include <functional>
#include <string>

void SetTerminalIdentitySource(std::function<std::string()> posVer, std::function<std::string()> posType);
std::string TerminalPosVer();
std::string TerminalPosType();
