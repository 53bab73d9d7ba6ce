// Which page answers which address.

#include "DemoContent.h"

#include "ChannelPages.h"
#include "MakerPages.h"
#include "Markup.h"
#include "RequestParts.h"
#include "SeededChoices.h"
#include "VideoPages.h"

namespace korvani::demo {
namespace {

// The main host's routes, tried from top to bottom, the first match answering. Exact paths come
// before the patterns; a pattern answers only if the part cut out of the path also passes IsCode,
// otherwise the request falls through to the 404.
Reply SiteReply(std::string_view path, std::string_view query, const SiteOptions& options)
{
    std::string_view code;
    if (path == "/")
        return SitePage("示例视频", PortalPage());
    if (path == "/top/")
        return SitePage("排行榜", TopPage());
    if (path == kClipPath)
        return {200, "video/webm", std::string(ClipBytes())};
    // Shares its prefix with the programme patterns below, so it is tested before them.
    if (path == "/programs/view/popplayer.action")
        return PlayerPage(query);
    if (Between(path, "/albumplay/", ".html", code) && IsCode(code))
        return SitePage(AlbumName(code), AlbumPage(code, GrownEpisodes(code, options)));
    if (Between(path, "/listplay/", ".html", code) && IsCode(code))
        return SitePage(ListName(code), ListPage(code));
    // A programme answers with or without the closing slash: "/programs/view/abc/" and
    // "/programs/view/abc" both give the code "abc".
    if ((Between(path, "/programs/view/", "/", code) || Between(path, "/programs/view/", "", code)) && IsCode(code))
        return SitePage(ProgrammeName(code), SinglePage(code));
    return NotFound();
}

} // namespace

Reply Serve(std::string_view host, std::string_view path, std::string_view query, const SiteOptions& options)
{
    std::string site = Lower(host);
    // Renamed before any lookup, so that every test below sees a local address as the main host.
    if (site == "127.0.0.1" || site == "localhost")
        site = S(kMainHost);

    std::string_view number;
    // News must come before the host branches, since each of them returns for every path. Being in
    // here also means that a site other than the main host has a channel, so the lookup for its
    // name is not null.
    if (site == kMainHost || FindChannel(site)) {
        if (Between(path, "/news/", ".html", number) && IsNumber(number))
            return SitePage("资讯", NewsPage(site == kMainHost ? "排行榜" : FindChannel(site)->name, number));
    }
    if (site == kMainHost)
        return SiteReply(path, query, options);
    if (const Channel* channel = FindChannel(site)) {
        if (path == "/")
            return SitePage(S(channel->name) + "频道", ChannelPage(*channel));
        return NotFound();
    }
    if (site == kMakerHost) {
        if (path == "/")
            return MakerHome(options);
        if (path == "/download.html")
            return DownloadPage(options);
        if (path == "/adt/korvani001/start.html")
            return StartPage();
        if (path == "/adt/korvani001/ad1.html")
            return AdvertPage();
        return NotFound();
    }
    if (site == kWeblogHost && path == "/trelvane/korvani-version.html")
        return UpdateInfoPage(options);
    return NotFound();
}

std::size_t GrownEpisodes(std::string_view code, const SiteOptions& options)
{
    // Also keeps zero out of the division, and a negative quotient from becoming a huge unsigned
    // count.
    if (options.growEverySeconds <= 0 || code != options.growingAlbum || options.secondsRunning < 0)
        return 0;
    // Whole intervals only: at one episode every 30 seconds, 95 seconds give 3.
    return static_cast<std::size_t>(options.secondsRunning / options.growEverySeconds);
}

Reply ServeAddress(std::string_view address, const SiteOptions& options)
{
    const Target target = SplitTarget(address, "");
    return Serve(target.host, target.path, target.query, options);
}

} // namespace korvani::demo
