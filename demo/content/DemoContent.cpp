#include "DemoContent.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace korvani::demo {

// Defined in the source generated from data/clip.webm.
extern const unsigned char kClipData[];
extern const std::size_t kClipSize;

namespace {

// --- Deterministic choices -------------------------------------------------

std::uint64_t Fnv(std::string_view text)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// splitmix64 seeded by a text: the same seed always yields the same page.
class Rng {
public:
    explicit Rng(std::string_view seed) : state_(Fnv(seed)) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) { return items[Below(N)]; }

private:
    std::uint64_t state_;
};

std::string S(std::string_view v) { return std::string(v); }

std::string CodeFor(std::string_view seed)
{
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    Rng rng(seed);
    std::string code;
    for (int i = 0; i < 11; ++i)
        code += kAlphabet[rng.Below(kAlphabet.size())];
    return code;
}

std::uint64_t ItemIdBase(std::string_view seed) { return 10000000 + Fnv(seed) % 80000000; }

constexpr std::array<std::string_view, 16> kNameHeads = {
    "星河", "江湖", "城南", "长街", "青春", "远方", "山海", "夜雨",
    "风起", "归途", "春日", "白露", "晨光", "旧梦", "云端", "海岸"};
constexpr std::array<std::string_view, 16> kNameTails = {
    "往事", "少年", "传奇", "日记", "旅行", "故事", "来信", "小馆",
    "人家", "岁月", "歌声", "约定", "烟火", "笔记", "信号", "时光"};
constexpr std::array<std::string_view, 6> kProgrammeKinds = {"花絮", "片段", "预告", "访谈", "精华版", "幕后"};
constexpr std::array<std::string_view, 16> kSentences = {
    "一段关于成长与选择的温暖故事。", "镜头跟随主人公走过四季。", "本集讲述了一次意外的重逢。",
    "小城的日常里藏着不平凡的心事。", "朋友们为了共同的梦想再次出发。", "雨夜里的一通电话改变了一切。",
    "老街的面馆迎来了新的客人。", "一场比赛让两个对手成为知己。", "远行的人终于踏上了回家的路。",
    "清晨的码头上人来人往。", "她在旧书里发现了一封没有寄出的信。", "他们在山顶等到了第一缕阳光。",
    "热闹的集市上传来熟悉的歌声。", "一次小小的误会让大家笑出了眼泪。", "新来的老师带来了不一样的课堂。",
    "故事在海边的小屋里悄悄展开。"};

std::string NameFor(std::string_view seed)
{
    Rng rng(seed);
    std::string name = S(rng.Pick(kNameHeads));
    return name + S(rng.Pick(kNameTails));
}

std::string AlbumName(std::string_view code) { return NameFor("album:" + S(code)); }
std::string ListName(std::string_view code) { return NameFor("list:" + S(code)) + "精选"; }
std::string ProgrammeName(std::string_view code)
{
    Rng rng("programme:" + S(code));
    return NameFor("programme-name:" + S(code)) + " " + S(rng.Pick(kProgrammeKinds));
}

std::string Sentences(std::string_view seed, std::size_t count)
{
    Rng rng(seed);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += rng.Pick(kSentences);
    return text;
}

int HueFor(std::string_view seed) { return static_cast<int>(Fnv(seed) % 360); }

std::string Gradient(std::string_view seed)
{
    const int hue = HueFor(seed);
    return "background:linear-gradient(135deg,hsl(" + std::to_string(hue) + ",65%,58%),hsl(" +
           std::to_string((hue + 50) % 360) + ",60%,38%))";
}

// --- Text helpers --------------------------------------------------------------

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string Escape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// The raw value of the first `name=` in a query, up to the next '&'.
bool QueryValue(std::string_view query, std::string_view name, std::string& value)
{
    std::size_t pos = 0;
    while (pos <= query.size()) {
        const std::size_t end = std::min(query.find('&', pos), query.size());
        const std::string_view field = query.substr(pos, end - pos);
        if (field.size() > name.size() && field.substr(0, name.size()) == name && field[name.size()] == '=') {
            value = std::string(field.substr(name.size() + 1));
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool IsCode(std::string_view text)
{
    return !text.empty() && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool IsNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// The part of `path` between `prefix` and `suffix`, when it has both.
bool Between(std::string_view path, std::string_view prefix, std::string_view suffix, std::string_view& middle)
{
    if (path.size() < prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
        path.substr(path.size() - suffix.size()) != suffix)
        return false;
    middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    return true;
}

// --- Page frames -------------------------------------------------------------------

constexpr std::string_view kSiteStyle =
    "body{margin:0;font-family:'Noto Sans CJK SC','Noto Sans SC',sans-serif;background:#f3f4f6;color:#222}"
    ".bar{background:#d9412b;color:#fff;padding:10px 24px;display:flex;align-items:baseline;gap:14px}"
    ".bar b{font-size:20px;letter-spacing:1px}.bar span{opacity:.85;font-size:13px}"
    ".wrap{max-width:1080px;margin:0 auto;padding:14px 24px 28px}"
    "h1{font-size:20px;margin:6px 0 12px}h2{font-size:16px;margin:18px 0 10px}"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(170px,1fr));gap:14px}"
    ".card{display:block;background:#fff;border-radius:6px;overflow:hidden;text-decoration:none;color:inherit;"
    "box-shadow:0 1px 3px rgba(0,0,0,.15)}.card:hover{box-shadow:0 2px 8px rgba(0,0,0,.3)}"
    ".thumb{height:96px;position:relative;display:block}"
    ".badge{position:absolute;left:6px;top:6px;background:rgba(0,0,0,.55);color:#fff;font-size:12px;"
    "padding:1px 6px;border-radius:3px}"
    ".len{position:absolute;right:6px;bottom:6px;color:#fff;font-size:12px;text-shadow:0 1px 2px #000}"
    ".name{display:block;font-weight:bold;padding:8px 10px 2px;font-size:14px}"
    ".desc{display:block;font-size:12px;color:#666;padding:0 10px 10px}"
    ".rank{list-style:none;padding:0;margin:0;background:#fff;border-radius:6px}"
    ".rank li{border-bottom:1px solid #eee}.rank a{display:flex;gap:12px;padding:8px 12px;"
    "text-decoration:none;color:inherit;align-items:center}"
    ".no{width:26px;text-align:center;font-weight:bold;color:#d9412b}"
    ".episodes li{margin:6px 0}.episodes p{margin:2px 0;color:#666;font-size:12px}"
    "ul.rel{list-style:none;padding:0}ul.rel li{display:flex;gap:10px;margin:8px 0;align-items:center}"
    "ul.rel h6{font-size:14px;margin:0}ul.rel .thumb{width:96px;height:54px;border-radius:4px}"
    "a{color:#1a5fb4}";

std::string Frame(std::string_view charset, std::string_view title, std::string_view style, std::string_view body)
{
    return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + S(charset) +
           "\">\n<title>" + S(title) + "</title>\n<style>" + S(style) + "</style></head>\n<body>\n" + S(body) +
           "</body></html>\n";
}

std::string SiteBar(std::string_view section)
{
    return "<div class=\"bar\"><b>示例视频</b><span>" + S(section) + "</span></div>\n";
}

// Pages of the video site go out in code page 936, as the program expects.
Reply SitePage(std::string_view title, std::string_view body)
{
    return {200, "text/html; charset=gb2312", ToGbk(Frame("gb2312", title, kSiteStyle, body))};
}

Reply Utf8Page(std::string_view title, std::string_view style, std::string_view body)
{
    return {200, "text/html; charset=utf-8", Frame("utf-8", title, style, body)};
}

Reply NotFound()
{
    return {404, "text/html; charset=utf-8",
            Frame("utf-8", "404", "body{font-family:sans-serif;padding:24px}", "<h1>404 找不到页面</h1>\n")};
}

// --- Channel pages -----------------------------------------------------------------

struct Channel {
    std::string_view host;
    std::string_view name;
    std::string_view slogan;
};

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

const Channel* FindChannel(std::string_view host)
{
    for (const Channel& channel : kChannels) {
        if (channel.host == host)
            return &channel;
    }
    return nullptr;
}

enum class Kind { Album, List, Single, News };

struct Item {
    Kind kind;
    std::string address;
    std::string name;
    std::string badge;
    std::string note;
};

Item MakeItem(Kind kind, std::string_view host, std::string_view seed)
{
    const std::string code = CodeFor(seed);
    const std::string main = "http://" + S(kMainHost);
    switch (kind) {
    case Kind::Album:
        return {kind, main + "/albumplay/" + code + ".html", AlbumName(code), "专辑",
                "更新至" + std::to_string(3 + Fnv(code) % 6) + "集"};
    case Kind::List:
        return {kind, main + "/listplay/" + code + ".html", ListName(code), "列表", "连续播放"};
    case Kind::Single:
        return {kind, main + "/programs/view/" + code + "/", ProgrammeName(code), "单集", ""};
    case Kind::News:
        break;
    }
    const std::string number = std::to_string(100 + Fnv(seed) % 900);
    return {kind, "http://" + S(host) + "/news/" + number + ".html", "频道动态 第" + number + "期", "资讯", ""};
}

// Links open in a new window, half through target="_blank" and half through
// window.open, as the real channel pages mix both.
std::string OpenAttributes(const Item& item, std::size_t index)
{
    if (index % 2 == 0)
        return "href=\"" + item.address + "\" target=\"_blank\"";
    return "href=\"javascript:void(0)\" onclick=\"window.open('" + item.address + "');return false;\"";
}

std::string ChannelPage(std::string_view host, std::string_view name, std::string_view slogan)
{
    static constexpr std::array<Kind, 12> kLayout = {Kind::Album, Kind::List,   Kind::Single, Kind::Album,
                                                     Kind::Single, Kind::News,  Kind::List,   Kind::Album,
                                                     Kind::Single, Kind::List,  Kind::Album,  Kind::News};
    std::string body = SiteBar(S(name) + "频道 · " + S(slogan));
    body += "<div class=\"wrap\">\n<h1>" + S(name) + " · 节目单</h1>\n<div class=\"grid\">\n";
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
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
    const std::string seed = "news:" + S(channelName) + S(number);
    std::string body = SiteBar(S(channelName) + "频道 · 资讯");
    body += "<div class=\"wrap\">\n<h1>频道动态 第" + S(number) + "期</h1>\n";
    for (int i = 0; i < 3; ++i)
        body += "<p>" + Sentences(seed + std::to_string(i), 4) + "</p>\n";
    body += "<p><a href=\"/\">返回频道首页</a></p>\n</div>\n";
    return body;
}

// --- Video pages -------------------------------------------------------------------

struct Episode {
    std::uint64_t itemId;
    std::string title;
    std::string kw;
    std::string code;
    std::string description;
};

// One script object per episode: the title scan and the kw scan read these.
std::string ScriptObjects(std::string_view variable, const std::vector<Episode>& episodes)
{
    std::string script = "<script type=\"text/javascript\">\nvar " + S(variable) + " = [\n";
    for (const Episode& e : episodes) {
        script += "{iid:" + std::to_string(e.itemId) + ", title:\"" + e.title + "\", kw:\"" + e.kw + "\", icode:\"" +
                  e.code + "\"},\n";
    }
    script += "];\n</script>\n";
    return script;
}

std::string EpisodeList(const std::vector<Episode>& episodes)
{
    std::string list = "<ol class=\"episodes\">\n";
    for (const Episode& e : episodes)
        list += "<li><b>" + e.title + "</b><p>" + e.description + "</p></li>\n";
    return list + "</ol>\n";
}

bool IsLargeAlbum(std::string_view code) { return code.substr(0, 10) == "LargeAlbum" && code.size() > 10; }

std::string AlbumPage(std::string_view code)
{
    const std::string name = AlbumName(code);
    const bool large = IsLargeAlbum(code);
    // The large album's descriptions carry the bulk of its two megabytes.
    const std::size_t count = large ? 2000 : 3 + Fnv(code) % 6;
    const std::size_t sentences = large ? 33 : 2;
    const std::uint64_t base = ItemIdBase(code);
    std::vector<Episode> episodes;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string number = std::to_string(i);
        const std::string seed = S(code) + "#" + number;
        episodes.push_back({base + i, "第" + number + "集 " + name, name + " 第" + number + "集", CodeFor(seed),
                            Sentences(seed, sentences)});
    }
    std::string body = SiteBar("专辑");
    body += "<div class=\"wrap\">\n<h1>" + name + "</h1>\n<p>共" + std::to_string(count) + "集 · " +
            Sentences(code, 2) + "</p>\n" + EpisodeList(episodes) + "</div>\n" + ScriptObjects("albumList", episodes);
    return body;
}

std::string ListPage(std::string_view code)
{
    const std::string name = ListName(code);
    const std::size_t count = 4 + Fnv(code) % 6;
    const std::uint64_t base = ItemIdBase(code);
    std::vector<Episode> clips;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string seed = S(code) + "@" + std::to_string(i);
        const std::string clipName = NameFor(seed);
        clips.push_back({base + i * 7, clipName + " 精彩片段", name + " " + clipName, CodeFor(seed), Sentences(seed, 1)});
    }
    std::string body = SiteBar("播放列表");
    body += "<div class=\"wrap\">\n<h1>" + name + "</h1>\n<p>共" + std::to_string(count) + "个视频，连续播放</p>\n" +
            EpisodeList(clips) + "</div>\n" + ScriptObjects("playList", clips);
    return body;
}

// The programme itself and its related programmes, in the markup the link
// scan reads; the links end in "/?fr=rec1".
std::string SinglePage(std::string_view code)
{
    const std::size_t related = 3 + Fnv(code) % 4;
    const std::uint64_t base = ItemIdBase(code);
    std::string body = SiteBar("单集");
    body += "<div class=\"wrap\">\n<h1>" + ProgrammeName(code) + "</h1>\n<p>" + Sentences(code, 3) +
            "</p>\n<h2>相关视频</h2>\n<ul class=\"rel\">\n";
    for (std::size_t i = 0; i <= related; ++i) {
        const std::string relCode = i == 0 ? S(code) : CodeFor(S(code) + "/rel" + std::to_string(i));
        const std::string title = ProgrammeName(relCode);
        body += "<li iid=\"" + std::to_string(base + i) + "\"><div class=\"pic\"><span class=\"thumb\" style=\"" +
                Gradient(relCode) + "\"></span></div><div class=\"txt\"><h6><a title=\"" + title +
                "\" href=\"http://" + S(kMainHost) + "/programs/view/" + relCode + "/?fr=rec1\">" + title +
                "</a></h6></div></li>\n";
    }
    body += "</ul>\n</div>\n";
    return body;
}

Reply PlayerPage(std::string_view query)
{
    std::string raw;
    if (!QueryValue(query, "iid_code", raw))
        return NotFound();
    const std::string code = Escape(PercentDecode(raw));
    const std::string style =
        "html,body{margin:0;height:100%;background:#000;color:#eee;overflow:hidden;font-family:sans-serif}"
        "video{position:absolute;inset:0;width:100%;height:100%;object-fit:contain}"
        ".code{position:absolute;left:10px;top:8px;padding:3px 8px;background:rgba(0,0,0,.6);border-radius:3px;"
        "font-size:14px}";
    const std::string body = "<video src=\"" + S(kClipPath) +
                             "\" autoplay muted loop playsinline></video>\n<div class=\"code\">正在播放 " + code +
                             "</div>\n";
    return {200, "text/html; charset=gb2312", ToGbk(Frame("gb2312", "播放器 " + code, style, body))};
}

// --- The maker's pages -------------------------------------------------------------

constexpr std::string_view kMakerStyle =
    "body{margin:0;font-family:'Noto Sans CJK SC',sans-serif;background:#fbfaf7;color:#2a2a2a}"
    ".head{background:#24425e;color:#fff;padding:14px 28px;font-size:20px}"
    ".wrap{max-width:820px;margin:0 auto;padding:18px 28px}code{background:#eee;padding:1px 4px;border-radius:3px}"
    "a{color:#24629c}";

std::string MakerHead(std::string_view section)
{
    return "<div class=\"head\">Trelvane 工作室 · " + S(section) + "</div>\n<div class=\"wrap\">\n";
}

Reply MakerHome(const SiteOptions& options)
{
    return Utf8Page("Trelvane 工作室", kMakerStyle,
                    MakerHead("首页") + "<h1>Korvani 无广告播放器</h1>\n<p>当前版本 " +
                        Escape(options.publishedVersion) +
                        "。粘贴视频页面地址，列出全部剧集，点一下就能播放。</p>\n"
                        "<p><a href=\"/download.html\">下载 Korvani</a></p>\n</div>\n");
}

Reply DownloadPage(const SiteOptions& options)
{
    return Utf8Page("下载 Korvani", kMakerStyle,
                    MakerHead("下载") + "<h1>Korvani " + Escape(options.publishedVersion) +
                        "</h1>\n<p>这是演示站点，没有可以下载的文件。</p>\n<p><a href=\"/\">返回首页</a></p>\n</div>\n");
}

Reply StartPage()
{
    const std::string main = "http://" + S(kMainHost);
    return Utf8Page("欢迎使用 Korvani", kMakerStyle,
                    MakerHead("欢迎") +
                        "<h1>欢迎使用 Korvani 无广告播放器</h1>\n<p>在上方输入视频页面地址，按“播放”列出剧集，双击剧集开始播放。例如：</p>\n"
                        "<ul>\n<li>剧集地址：<code>" + main + "/albumplay/" + CodeFor("start#album") +
                        ".html</code></li>\n<li>列表地址：<code>" + main + "/listplay/" + CodeFor("start#list") +
                        ".html</code></li>\n<li>单页地址：<code>" + main + "/programs/view/" + CodeFor("start#single") +
                        "/</code></li>\n</ul>\n<p>也可以在下方的频道页里直接点开节目。</p>\n</div>\n");
}

// Shown in a pane 75 pixels high at the bottom of the window.
Reply AdvertPage()
{
    const std::string style =
        "html,body{margin:0;height:75px;overflow:hidden;font-family:'Noto Sans CJK SC',sans-serif}"
        ".strip{height:75px;box-sizing:border-box;padding:10px 22px;color:#fff;"
        "background:linear-gradient(90deg,#24425e,#3b7ea1 60%,#5fb3a8);display:flex;align-items:center;gap:18px}"
        ".strip b{font-size:20px}.strip span{font-size:13px;opacity:.9}"
        ".strip a{margin-left:auto;color:#24425e;background:#fff;padding:5px 12px;border-radius:14px;"
        "text-decoration:none;font-size:13px}";
    return Utf8Page("Trelvane", style,
                    "<div class=\"strip\"><b>Trelvane 工作室</b><span>小而好用的桌面工具 · 感谢使用 Korvani</span>"
                    "<a href=\"http://" + S(kMakerHost) + "/\" target=\"_blank\">了解更多</a></div>\n");
}

Reply UpdateInfoPage(const SiteOptions& options)
{
    const std::string style = "body{font-family:sans-serif;max-width:760px;margin:24px auto;color:#333}"
                              ".post{border-left:4px solid #24425e;padding-left:14px}";
    return Utf8Page("Korvani 版本信息", style,
                    "<h1>Trelvane 的小本子</h1>\n<div class=\"post\">\n<h2>Korvani 版本信息</h2>\n<p>Korvani无广告播放器###" +
                        Escape(options.publishedVersion) +
                        "###</p>\n<p>Korvani无广告更新地址###http://" + S(kMakerHost) +
                        "/download.html###</p>\n</div>\n");
}

Reply SiteReply(std::string_view path, std::string_view query)
{
    std::string_view code;
    if (path == "/")
        return SitePage("示例视频", PortalPage());
    if (path == "/top/")
        return SitePage("排行榜", TopPage());
    if (path == kClipPath)
        return {200, "video/webm", std::string(ClipBytes())};
    if (path == "/programs/view/popplayer.action")
        return PlayerPage(query);
    if (Between(path, "/albumplay/", ".html", code) && IsCode(code))
        return SitePage(AlbumName(code), AlbumPage(code));
    if (Between(path, "/listplay/", ".html", code) && IsCode(code))
        return SitePage(ListName(code), ListPage(code));
    if ((Between(path, "/programs/view/", "/", code) || Between(path, "/programs/view/", "", code)) && IsCode(code))
        return SitePage(ProgrammeName(code), SinglePage(code));
    return NotFound();
}

} // namespace

// --- Public ---------------------------------------------------------------------------

std::string ToGbk(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    std::u16string utf16(utf8.size(), u'\0');
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("page text is not UTF-8");
    utf16.resize(static_cast<std::size_t>(length));

    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GBK", &status), &ucnv_close);
    if (U_FAILURE(status))
        throw std::runtime_error("no GBK converter");
    // A character the code page lacks is a bug in the page text, not a '?'.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string out(utf16.size() * 2 + 16, '\0');
    const int32_t written = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                            reinterpret_cast<const UChar*>(utf16.data()),
                                            static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("page text has characters outside code page 936");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string_view ClipBytes() { return {reinterpret_cast<const char*>(kClipData), kClipSize}; }

const std::vector<std::string>& ChannelHosts()
{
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
    addresses.push_back("http://" + S(kMainHost) + "/top/");
    return addresses;
}

Target SplitTarget(std::string_view target, std::string_view hostHeader)
{
    std::string_view authority = hostHeader;
    std::string_view rest = target;
    constexpr std::string_view kScheme = "http://";
    if (Lower(target.substr(0, kScheme.size())) == kScheme) {
        const std::string_view afterScheme = target.substr(kScheme.size());
        const std::size_t slash = afterScheme.find_first_of("/?");
        authority = afterScheme.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view("/") : afterScheme.substr(slash);
    }
    // Drop user info and port; an IPv6 literal keeps its brackets.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos)
        authority = authority.substr(0, colon);

    Target out;
    out.host = Lower(authority);
    std::string pathAndQuery(rest.empty() ? std::string_view("/") : rest);
    if (pathAndQuery[0] == '?')
        pathAndQuery.insert(0, "/");
    const std::size_t question = pathAndQuery.find('?');
    out.path = pathAndQuery.substr(0, question);
    if (question != std::string::npos)
        out.query = pathAndQuery.substr(question + 1);
    out.address = "http://" + out.host + pathAndQuery;
    return out;
}

Reply Serve(std::string_view host, std::string_view path, std::string_view query, const SiteOptions& options)
{
    std::string site = Lower(host);
    if (site == "127.0.0.1" || site == "localhost")
        site = S(kMainHost);

    std::string_view number;
    if (site == kMainHost || FindChannel(site)) {
        if (Between(path, "/news/", ".html", number) && IsNumber(number))
            return SitePage("资讯", NewsPage(site == kMainHost ? "排行榜" : FindChannel(site)->name, number));
    }
    if (site == kMainHost)
        return SiteReply(path, query);
    if (const Channel* channel = FindChannel(site)) {
        if (path == "/")
            return SitePage(S(channel->name) + "频道", ChannelPage(channel->host, channel->name, channel->slogan));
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

Reply ServeAddress(std::string_view address, const SiteOptions& options)
{
    const Target target = SplitTarget(address, "");
    return Serve(target.host, target.path, target.query, options);
}

} // namespace korvani::demo
