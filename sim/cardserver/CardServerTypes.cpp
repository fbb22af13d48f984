/*
 * Two lookups by message kind, one for the name in problem texts and one for the shortest reply
 * length, which FrameReply uses to shape its length faults.
 */
#include "CardServerTypes.h"

namespace cardserver_sim {

const char* KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::CpuTrade: return "CpuTrade";
    case MessageKind::M1Trade: return "M1Trade";
    case MessageKind::LoadRequest: return "LoadRequest";
    case MessageKind::DebitRequest: return "DebitRequest";
    case MessageKind::LoadCredit: return "LoadCredit";
    case MessageKind::DebitCredit: return "DebitCredit";
    case MessageKind::LoadResult: return "LoadResult";
    case MessageKind::DebitResult: return "DebitResult";
    case MessageKind::M1WriteBack: return "M1WriteBack";
    case MessageKind::SzCardInfo: return "SzCardInfo";
    case MessageKind::SzLoad: return "SzLoad";
    case MessageKind::SzDebit: return "SzDebit";
    // Listed by name instead of a default, so compilers that check enum switches can point out a
    // new kind without a name.
    case MessageKind::Unknown: break;
  }
  return "Unknown";
}

std::size_t MinimumReplyLength(MessageKind kind) {
  switch (kind) {
    // Counted without the 4-digit length field: 255 leaves 165 characters for the body.
    case MessageKind::CpuTrade: return 255;
    case MessageKind::LoadRequest:
    case MessageKind::DebitRequest:
    case MessageKind::LoadCredit:
    case MessageKind::DebitCredit: return 259;
    default: return 0;
  }
}

}  // namespace cardserver_sim
