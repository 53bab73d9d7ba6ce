#pragma once
// cpp-httplib's server with one change in how it reads requests: the program
// asks for player pages whose query holds a second '?' ("iid_code=ABC/?&..."),
// a request line httplib 0.11 refuses with 400. Each request line's query is
// escaped on the way in ('%' and '?' as %25 and %3F) and RawTarget undoes it.

#include <httplib.h>

#include <string>
#include <string_view>

namespace korvani::demo {

// The request line with the query of its target escaped; other lines as given.
std::string EscapeRequestLine(std::string_view line);

// The target as the client sent it, from the target httplib saw.
std::string RawTarget(std::string_view escapedTarget);

class DemoServer : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override;
};

} // namespace korvani::demo
