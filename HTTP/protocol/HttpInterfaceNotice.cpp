#include "protocol/HttpInterface.h"

// Notice board: not built yet.
void HttpInterface::Report(const CString&, std::map<CString, CString>&, std::map<CString, CString>&) {
  throw MyRunTimeError(850002);
}
