#pragma once
// The fetch thread honours these as well as http_proxy: a test that points the
// program at its own server clears them, so no request passes it by.

#include <QtGlobal>

namespace korvani::test {

inline void ClearProxyBypass()
{
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

} // namespace korvani::test
