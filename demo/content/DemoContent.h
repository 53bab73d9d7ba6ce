#pragma once
// The demo video site's pages, generated from the address alone so that every
// run, the server and the benchmark see the same bytes. No Qt here: the site
// must not share code with the program it stands in for.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvani::demo {

inline constexpr std::string_view kMainHost = "www.videosite.example";
inline constexpr std::string_view kMakerHost = "www.trelvane.example";
inline constexpr std::string_view kWeblogHost = "weblog.example";

// About 2,000 episodes and about 2 MB, for speed measurements.
inline constexpr std::string_view kLargeAlbumAddress = "http://www.videosite.example/albumplay/LargeAlbum0.html";
// 50,000 episodes with short descriptions: 100,000 rows once both scans have
// run, the most one page may put into the list.
inline constexpr std::string_view kHugeAlbumAddress = "http://www.videosite.example/albumplay/HugeAlbum0.html";
inline constexpr std::string_view kClipPath = "/media/clip.webm";

struct SiteOptions {
    std::string publishedVersion = "1.1";
    // The album (by its code) that grows by one episode every
    // `growEverySeconds` from the site's start; `secondsRunning` is how long
    // the site has run when the page is asked for.
    std::string growingAlbum;
    long growEverySeconds = 0;
    long secondsRunning = 0;
};

// The episodes `code`'s album has gained by now: 0 unless it is the growing one.
std::size_t GrownEpisodes(std::string_view code, const SiteOptions& options);

struct Reply {
    int status = 404;
    std::string contentType;
    std::string body;
};

// A request target split into the parts the site answers by. `address` is the
// absolute form, rebuilt verbatim for the request log.
struct Target {
    std::string host;  // lower case, without port
    std::string path;  // raw, not percent-decoded
    std::string query; // without the '?'
    std::string address;
};

// Accepts the absolute form a proxy receives ("http://host/path?q") and the
// origin form ("/path?q") with the value of the Host header.
Target SplitTarget(std::string_view target, std::string_view hostHeader);

// What the site answers to a GET. Hosts it does not know, and paths it does
// not serve, get a 404. "127.0.0.1" and "localhost" stand for the main host
// so the site can be looked at in a browser without a proxy.
Reply Serve(std::string_view host, std::string_view path, std::string_view query,
            const SiteOptions& options = {});
Reply ServeAddress(std::string_view address, const SiteOptions& options = {});

// The 21 hosts whose "/" is a channel home page: the five channel tabs, then
// the sixteen sub-categories. The main host's "/top/" is a channel page too.
const std::vector<std::string>& ChannelHosts();
std::vector<std::string> ChannelAddresses(); // all 22, as absolute addresses

// UTF-8 to code page 936, as the site sends its pages.
std::string ToGbk(std::string_view utf8);

// The WebM clip every player page plays once: 65 seconds of test pattern with
// a quiet tone, a key frame every second (data/make-clip.sh).
std::string_view ClipBytes();

} // namespace korvani::demo
