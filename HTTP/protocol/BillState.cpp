/*
 * Asks the application server about one order and checks the reply in a fixed order: messagecode
 * first, then the sign, and only then the order number and state that the sign covers.
 */
#include "protocol/BillState.h"

#include <pugixml.hpp>

#include "protocol/AppServerTransport.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

bool QueryBillState(const std::string& form, const std::string& orderId) {
  const std::string reply = HttpPost(BuildRequestUrl(kQueryBillStatesAction), form);
  pugi::xml_document document;
  // A reply cut short is no XML either: nothing of a partial document is read.
  if (!document.load_buffer(reply.data(), reply.size(), pugi::parse_default, pugi::encoding_auto)) return false;
  const pugi::xml_node out = document.child("out");
  const std::string messagecode = out.child("messagecode").child_value();
  const std::string orderid = out.child("orderid").child_value();
  const std::string orderstates = out.child("orderstates").child_value();
  const std::string sign = out.child("sign").child_value();
  if (messagecode != "000000") return false;
  // The digest input is these values joined in this order without separators, the key last. An
  // element missing from the reply reads as an empty string.
  if (sign != MD5Hex(g_strMchnitid.Get() + messagecode + orderid + orderstates + g_strSignKey2.Get()))
    throw MyRunTimeError(2);
  if (orderid != orderId) throw MyRunTimeError(2);
  if (orderstates != kPaidOrderState) throw MyRunTimeError(16);
  return true;
}
