/*
 * Builds the HTML bodies of the demo site's channel, ranking, portal and news pages and lists the
 * addresses they stand under. One channel table feeds the lookup, the portal and the address
 * lists, so a new row reaches all of them. The cards come from MakeItem, which derives address,
 * name and labels from a text seed made of the host or page and a position; no clock or random
 * source is used here. OpenAttributes then decides how the link opens, and the page functions join
 * the pieces into one string.
 */
#include "ChannelPages.h"

#include "DemoContent.h"
#include "Markup.h"
#include "SeededChoices.h"

#include <array>

namespace korvani::demo {

namespace {

// The first five hosts are those of the channel tabs and the other sixteen those of the
// sub-category buttons in common/Constants.h, so a host renamed here must be renamed there too.
// The portal shows the channels in this order.
constexpr std::array<Channel, 21> kChannels = {{
    {"original.videosite.example", "原创", "每个人都是导演"},
    {"tv.videosite.example", "电视剧", "热播好剧天天看"},
    {"movie.videosite.example", "电影", "光影之间的好故事"},
    {"variety.videosite.example", "综艺", "轻松一刻，快乐加倍"},
    {"anime.videosite.example", "动漫", "画笔下的奇妙世界"},
    {"hot.videosite.example", "热点", "此刻大家都在看"},
    {"finance.videosite.example", "财经", "看懂身边的经济"},
    {"auto.videosite.example", "汽车", "试驾、评测与用车常识"},
    {"tech.videosite.example", "科技", "新鲜好玩的科技"},
    {"sports.videosite.example", "体育", "赛场内外的精彩"},
    {"ent.videosite.example", "娱乐", "台前幕后的故事"},
    {"music.videosite.example", "音乐", "好歌天天听"},
    {"games.videosite.example", "游戏", "玩家的聚会"},
    {"comedy.videosite.example", "搞笑", "每天笑一笑"},
    {"fashion.videosite.example", "时尚", "穿搭与潮流"},
    {"beauty.videosite.example", "美容", "美丽的小秘诀"},
    {"women.videosite.example", "女性", "她的生活与态度"},
    {"lifestyle.videosite.example", "生活", "把日子过成诗"},
    {"health.videosite.example", "健康", "健康生活每一天"},
    {"edu.videosite.example", "教育", "学习也可以很有趣"},
    {"city.videosite.example", "城市", "城市里的新鲜事"},
}};

// Album, List and Single lead to the main host, with a path holding one of the kVideoLinkMarkers
// words. News stays on the host it is given and holds none of them, so the pages also carry links
// that name no video.
enum class Kind { Album, List, Single, News };

struct Item {
    Kind kind;
    std::string address;
    std::string name;
    std::string badge;
    // Empty for Single and News, whose cards then show an empty length label.
    std::string note;
};

// The three video kinds return from the switch, while News leaves it for the shared end, the one
// place where host is used. The switch has no default, so a compiler can warn when a new Kind is
// not handled.
Item MakeItem(Kind kind, std::string_view host, std::string_view seed)
{
    const std::string code = CodeFor(seed);
    const std::string main = "http://" + S(kMainHost);
    switch (kind) {
    case Kind::Album:
        // The episode count is hashed from the code, not from the seed: a hash of 10 gives 3 + 10
        // % 6 = 7.
        return {kind, main + "/albumplay/" + code + ".html", AlbumName(code), "专辑",
                "更新至" + std::to_string(3 + Fnv(code) % 6) + "集"};
    case Kind::List:
        return {kind, main + "/listplay/" + code + ".html", ListName(code), "列表", "连续播放"};
    case Kind::Single:
        return {kind, main + "/programs/view/" + code + "/", ProgrammeName(code), "单集", ""};
    case Kind::News:
        break;
    }
    // A hash of 1234 gives 100 + 1234 % 900 = 434, a number of three digits.
    const std::string number = std::to_string(100 + Fnv(seed) % 900);
    return {kind, "http://" + S(host) + "/news/" + number + ".html", "频道动态 第" + number + "期", "资讯", ""};
}

// Links open in a new window, half through target="_blank" and half through
// window.open, as the real channel pages mix both.
std::string OpenAttributes(const Item& item, std::size_t index)
{
    if (index % 2 == 0)
        return "href=\"" + item.address + "\" target=\"_blank\"";
    // The address sits in single quotes inside a double-quoted attribute, so it must contain
    // neither kind of quote. Returning false keeps the click from also following the href.
    return "href=\"javascript:void(0)\" onclick=\"window.open('" + item.address + "');return false;\"";
}

} // namespace

// Compares the whole host exactly, without folding case. The result points into the constant
// table, so it stays valid and must not be freed; a host outside the table, such as the main host,
// gives null.
const Channel* FindChannel(std::string_view host)
{
    for (const Channel& channel : kChannels) {
        if (channel.host == host)
            return &channel;
    }
    return nullptr;
}

std::string ChannelPage(const Channel& channel)
{
    const std::string_view host = channel.host;
    // The position also picks the way a link opens: both News cards stand at odd positions, 5 and
    // 11, and use window.open, while albums and lists occur in both forms.
    static constexpr std::array<Kind, 12> kLayout = {Kind::Album, Kind::List,   Kind::Single, Kind::Album,
                                                     Kind::Single, Kind::News,  Kind::List,   Kind::Album,
                                                     Kind::Single, Kind::List,  Kind::Album,  Kind::News};
    std::string body = SiteBar(S(channel.name) + "频道 · " + S(channel.slogan));
    body += "<div class=\"wrap\">\n<h1>" + S(channel.name) + " · 节目单</h1>\n<div class=\"grid\">\n";
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
        // For example tv.videosite.example#3; item, colours and description all hang on this text,
        // so changing its form changes every card.
        const std::string seed = S(host) + "#" + std::to_string(i);
        const Item item = MakeItem(kLayout[i], host, seed);
        body += "<a class=\"card\" " + OpenAttributes(item, i) + "><span class=\"thumb\" style=\"" + Gradient(seed) +
                "\"><span class=\"badge\">" + item.badge + "</span><span class=\"len\">" + item.note +
                "</span></span><span class=\"name\">" + item.name + "</span><span class=\"desc\">" +
                Sentences(seed, 1) + "</span></a>\n";
    }
    body += "</div>\n</div>\n";
    return body;
}

std::string TopPage()
{
    static constexpr std::array<Kind, 4> kCycle = {Kind::Album, Kind::Single, Kind::List, Kind::Album};
    std::string body = SiteBar("排行榜 · 今日最热");
    body += "<div class=\"wrap\">\n<h1>今日排行</h1>\n<ol class=\"rank\">\n";
    for (std::size_t i = 0; i < 20; ++i) {
        const std::string seed = "top#" + std::to_string(i);
        // Rank 10 (i = 9) is a news item in place of the Single the cycle would give, so the
        // ranking too has an entry that is no video.
        const Item item = MakeItem(i == 9 ? Kind::News : kCycle[i % kCycle.size()], kMainHost, seed);
        body += "<li><a " + OpenAttributes(item, i) + "><span class=\"no\">" + std::to_string(i + 1) +
                "</span><span class=\"thumb\" style=\"width:64px;height:36px;border-radius:3px;" + Gradient(seed) +
                "\"></span><span><b>" + item.name + "</b> <small>" + item.badge + "</small><br><small>" +
                Sentences(seed, 1) + "</small></span></a></li>\n";
    }
    body += "</ol>\n</div>\n";
    return body;
}

std::string PortalPage()
{
    std::string body = SiteBar("首页");
    body += "<div class=\"wrap\">\n<h1>频道</h1>\n<div class=\"grid\">\n";
    for (const Channel& channel : kChannels) {
        body += "<a class=\"card\" href=\"http://" + S(channel.host) + "/\"><span class=\"thumb\" style=\"height:48px;" +
                Gradient(channel.host) + "\"></span><span class=\"name\">" + S(channel.name) +
                "</span><span class=\"desc\">" + S(channel.slogan) + "</span></a>\n";
    }
    body += "<a class=\"card\" href=\"/top/\"><span class=\"thumb\" style=\"height:48px;" + Gradient("top") +
            "\"></span><span class=\"name\">排行榜</span><span class=\"desc\">今日最热</span></a>\n";
    body += "</div>\n</div>\n";
    return body;
}

std::string NewsPage(std::string_view channelName, std::string_view number)
{
    // Channel name and number both enter the seed, so issue 434 of two channels draws on different
    // seeds; the paragraph index is added to tell the three paragraphs apart.
    const std::string seed = "news:" + S(channelName) + S(number);
    std::string body = SiteBar(S(channelName) + "频道 · 资讯");
    body += "<div class=\"wrap\">\n<h1>频道动态 第" + S(number) + "期</h1>\n";
    for (int i = 0; i < 3; ++i)
        body += "<p>" + Sentences(seed + std::to_string(i), 4) + "</p>\n";
    // The link is relative to the host, so it leads back to the channel whose address the page was
    // opened under.
    body += "<p><a href=\"/\">返回频道首页</a></p>\n</div>\n";
    return body;
}

const std::vector<std::string>& ChannelHosts()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> all;
        for (const Channel& channel : kChannels)
            all.emplace_back(channel.host);
        return all;
    }();
    return hosts;
}

std::vector<std::string> ChannelAddresses()
{
    std::vector<std::string> addresses;
    for (const std::string& host : ChannelHosts())
        addresses.push_back("http://" + host + "/");
    // The ranking belongs to the main host, which is not in the channel table, so its address is
    // added by hand after the 21 channels.
    addresses.push_back("http://" + S(kMainHost) + "/top/");
    return addresses;
}

} // namespace korvani::demo
