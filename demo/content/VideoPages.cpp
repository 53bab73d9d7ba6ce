/*
 * Builds the HTML of the album, playlist, single programme and player pages and gives access to
 * the embedded clip. Counts, ids and texts are derived from the code through Fnv and the seeded
 * helpers, so a code gives the same page each time. The album and playlist pages fill one vector
 * of episodes and write it out twice, as a visible list and as a script array. PlayerPage returns
 * a finished Reply in GBK, while the other page functions return only a UTF-8 body that still
 * needs its frame.
 */
#include "VideoPages.h"

#include "Markup.h"
#include "RequestParts.h"
#include "SeededChoices.h"

#include <vector>

namespace korvani::demo {

// Defined in the source generated from data/clip.webm.
extern const unsigned char kClipData[];
// The array above is declared without a bound, so sizeof cannot be used on it here and the length
// has to come from this constant.
extern const std::size_t kClipSize;

namespace {

// The strings are written into markup and double-quoted script strings just as they are, so they
// must hold no quotes or tags.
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

// The name must go on after the prefix: "LargeAlbum1" is large, plain "LargeAlbum" is an ordinary
// album.
bool IsLargeAlbum(std::string_view code) { return code.substr(0, 10) == "LargeAlbum" && code.size() > 10; }
bool IsHugeAlbum(std::string_view code) { return code.substr(0, 9) == "HugeAlbum" && code.size() > 9; }

} // namespace

std::string AlbumPage(std::string_view code, std::size_t grown)
{
    const std::string name = AlbumName(code);
    const bool large = IsLargeAlbum(code);
    const bool huge = IsHugeAlbum(code);
    // The large album's descriptions carry the bulk of its two megabytes;
    // the huge one is about its rows.
    const std::size_t count = (huge ? 50000 : large ? 2000 : 3 + Fnv(code) % 6) + grown;
    // An ordinary album has 3 + (0 to 5), so 3 to 8 episodes of two sentences, before `grown` is
    // added.
    const std::size_t sentences = huge ? 1 : large ? 33 : 2;
    const std::uint64_t base = ItemIdBase(code);
    std::vector<Episode> episodes;
    // A row depends on the code and its own number, never on the count, so a grown album keeps its
    // earlier rows unchanged. For code "ABC" and i = 3 the seed is "ABC#3" and the id is base + 3.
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
        // The '@' keeps these seeds apart from the '#' seeds of an album with the same code.
        const std::string seed = S(code) + "@" + std::to_string(i);
        const std::string clipName = NameFor(seed);
        clips.push_back({base + i * 7, clipName + " 精彩片段", name + " " + clipName, CodeFor(seed), Sentences(seed, 1)});
    }
    std::string body = SiteBar("播放列表");
    body += "<div class=\"wrap\">\n<h1>" + name + "</h1>\n<p>共" + std::to_string(count) + "个视频，连续播放</p>\n" +
            EpisodeList(clips) + "</div>\n" + ScriptObjects("playList", clips);
    return body;
}

std::string SinglePage(std::string_view code)
{
    const std::size_t related = 3 + Fnv(code) % 4;
    const std::uint64_t base = ItemIdBase(code);
    std::string body = SiteBar("单集");
    body += "<div class=\"wrap\">\n<h1>" + ProgrammeName(code) + "</h1>\n<p>" + Sentences(code, 3) +
            "</p>\n<h2>相关视频</h2>\n<ul class=\"rel\">\n";
    // The bound is inclusive: entry 0 is the programme itself under its own code, followed by 3 to
    // 6 related ones, so 4 to 7 entries in all.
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
    // Decoding has to come before escaping; the other way round, a "%3C" in the query would turn
    // into a live '<' in the page.
    const std::string code = Escape(PercentDecode(raw));
    const std::string style =
        "html,body{margin:0;height:100%;background:#000;color:#eee;overflow:hidden;font-family:sans-serif}"
        "video{position:absolute;inset:0;width:100%;height:100%;object-fit:contain}"
        ".code{position:absolute;left:10px;top:8px;padding:3px 8px;background:rgba(0,0,0,.6);border-radius:3px;"
        "font-size:14px}";
    const std::string body = "<video src=\"" + S(kClipPath) +
                             "\" autoplay playsinline></video>\n<div class=\"code\">正在播放 " + code +
                             "</div>\n";
    return {200, "text/html; charset=gb2312", ToGbk(Frame("gb2312", "播放器 " + code, style, body))};
}

std::string_view ClipBytes()
{
    // The explicit size matters because the clip is binary and may hold zero bytes. The view
    // points into static data, so it stays valid and nothing is copied.
    return {reinterpret_cast<const char*>(kClipData), kClipSize};
}

} // namespace korvani::demo
