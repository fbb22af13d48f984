/*
 * Objects hold no data, so assignment has nothing to copy.
 */
#include "protocol/HttpInterface.h"

HttpInterface::HttpInterface() = default;
HttpInterface::~HttpInterface() = default;
HttpInterface& HttpInterface::operator=(const HttpInterface&) { return *this; }
