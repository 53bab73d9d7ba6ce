// Linked into programs that carry the transport themselves (the tests, the
// benchmark, the demo's tools): no module is looked for.
#include "web/TransportLoader.h"
#include "web/curl/CurlEngine.h"

namespace {

[[maybe_unused]] const bool builtInTransportUsed = [] {
    korvani::useBuiltInTransport(&korvani::curlTransport());
    return true;
}();

} // namespace
