#pragma once
// The transport on libcurl: a multi handle driving any number of
// CurlTransfers for the fetch worker, and the blocking fetch.

#include "web/TransferEngine.h"

namespace korvani {

const TransportEntry& curlTransport();

} // namespace korvani
