// The transport module's one exported symbol (see web/TransferEngine.h).
#include "web/curl/CurlEngine.h"

extern "C" __attribute__((visibility("default"))) const korvani::TransportEntry*
korvani_transport_entry(int interfaceVersion)
{
    return interfaceVersion == korvani::kTransportInterfaceVersion ? &korvani::curlTransport() : nullptr;
}
