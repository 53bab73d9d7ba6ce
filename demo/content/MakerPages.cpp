/*
 * Builds the maker's pages as UTF-8 replies with the text written in place. Each function composes
 * a body and hands it to Utf8Page with a style sheet; home, download and start page share one
 * style and the header from MakerHead, while the advert strip and the update page bring their own.
 * The published version comes from the options and passes through Escape, because Utf8Page inserts
 * the body as it stands.
 */
#include "MakerPages.h"

#include "Markup.h"
#include "SeededChoices.h"

namespace korvani::demo {

namespace {

constexpr std::string_view kMakerStyle =
    "body{margin:0;font-family:'Noto Sans CJK SC',sans-serif;background:#fbfaf7;color:#2a2a2a}"
    ".head{background:#24425e;color:#fff;padding:14px 28px;font-size:20px}"
    ".wrap{max-width:820px;margin:0 auto;padding:18px 28px}code{background:#eee;padding:1px 4px;border-radius:3px}"
    "a{color:#24629c}";

// Leaves the "wrap" division open, so each page that starts with it has to end its body with the
// closing tag.
std::string MakerHead(std::string_view section)
{
    return "<div class=\"head\">Trelvane 工作室 · " + S(section) + "</div>\n<div class=\"wrap\">\n";
}

} // namespace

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

// The sample addresses are computed from fixed seeds, so they are the same on every run. CodeFor
// yields letters and digits, which the main host's routes accept, so all three examples lead to a
// real page.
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
    // The height is set on the page and on the strip, and border-box counts the padding inside it;
    // otherwise 10 pixels above and below would make the strip 95 high and the overflow would be
    // cut off.
    const std::string style =
        "html,body{margin:0;height:75px;overflow:hidden;font-family:'Noto Sans CJK SC',sans-serif}"
        ".strip{height:75px;box-sizing:border-box;padding:10px 22px;color:#fff;"
        "background:linear-gradient(90deg,#24425e,#3b7ea1 60%,#5fb3a8);display:flex;align-items:center;gap:18px}"
        ".strip b{font-size:20px}.strip span{font-size:13px;opacity:.9}"
        ".strip a{margin-left:auto;color:#24425e;background:#fff;padding:5px 12px;border-radius:14px;"
        "text-decoration:none;font-size:13px}";
    // The link opens in a new window, since the page it leads to would not fit the strip.
    return Utf8Page("Trelvane", style,
                    "<div class=\"strip\"><b>Trelvane 工作室</b><span>小而好用的桌面工具 · 感谢使用 Korvani</span>"
                    "<a href=\"http://" + S(kMakerHost) + "/\" target=\"_blank\">了解更多</a></div>\n");
}

// Each value stands between a pair of ### marks, right after its label, so that it can be cut out
// of the text; the default version appears as ###1.1###. Labels, marks and their order are
// therefore data and not just wording.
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

} // namespace korvani::demo
