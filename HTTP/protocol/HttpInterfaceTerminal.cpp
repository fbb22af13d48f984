#include "protocol/HttpInterface.h"

// Terminal members: not built yet; the queries report "nothing there".
void HttpInterface::ConnectReader() {}
void HttpInterface::DisConnectReader() {}
void HttpInterface::GetPosID(CString&) { throw MyRunTimeError(850002); }
int HttpInterface::GetPosNum() { return 0; }
void HttpInterface::GetPosVector(std::vector<std::string>& readers) { readers.clear(); }
bool HttpInterface::IsReaderRemove() { return true; }
bool HttpInterface::HasReader() { return false; }
bool HttpInterface::ResOk() { return false; }
bool HttpInterface::PosInitSuccess() { return false; }
bool HttpInterface::PosInWork() { return false; }
bool HttpInterface::IsOldVerPos() { return false; }
long HttpInterface::GetErrCode() { return 0; }
void HttpInterface::ServiceRestart() {}
bool HttpInterface::PosInUpdate() { return false; }
int HttpInterface::Update() { return -1; }
