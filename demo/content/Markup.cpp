/*
 * Turns page bodies into complete replies. Page text is UTF-8 while it is being put together:
 * Frame wraps a body in the HTML document, Utf8Page sends that as it is, and SitePage passes it
 * through ToGbk as the last step. Nothing here escapes titles or bodies, so callers apply Escape
 * to the pieces that need it before building markup around them.
 */
#include "Markup.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>

namespace korvani::demo {

// Goes through the text once, so the '&' of an entity it has just written is not escaped again.
// Escaping the same text twice does change it: '&' becomes "&amp;" and then "&amp;amp;". Working
// by bytes does no harm to UTF-8, whose multi-byte characters contain no ASCII bytes.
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

namespace {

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

} // namespace

// All four arguments go in verbatim. `charset` is only a label; the caller has to send bytes and a
// content type that agree with it.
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

// The label says gb2312 although the bytes are GBK, its superset; browsers decode the two names
// alike. The whole document is converted, so the title and the style sheet are held to the code
// page too, not only the body.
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

// Goes through UTF-16, the form ICU converts from. Failures in either half are thrown as
// std::runtime_error, so a caller never gets a partly converted page.
std::string ToGbk(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    // A UTF-8 text never needs more UTF-16 units than it has bytes: ASCII takes one for one, three
    // bytes make one unit and four make two. The byte count is thus always enough room, and the
    // resize below trims the rest.
    std::u16string utf16(utf8.size(), u'\0');
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    // Pure ASCII fills the buffer to the last unit and leaves no place for a terminator. ICU
    // reports that as a warning, which U_FAILURE does not count as an error.
    if (U_FAILURE(status))
        throw std::runtime_error("page text is not UTF-8");
    utf16.resize(static_cast<std::size_t>(length));

    // Owned by the pointer so that the throws below also close it.
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GBK", &status), &ucnv_close);
    if (U_FAILURE(status))
        throw std::runtime_error("no GBK converter");
    // A character the code page lacks is a bug in the page text, not a '?'.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // GBK spends at most two bytes on a UTF-16 unit; the 16 are spare room.
    std::string out(utf16.size() * 2 + 16, '\0');
    const int32_t written = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                            reinterpret_cast<const UChar*>(utf16.data()),
                                            static_cast<int32_t>(utf16.size()), &status);
    // Also catches a failure to set the callback, because ICU functions do nothing when handed a
    // status that already holds an error.
    if (U_FAILURE(status))
        throw std::runtime_error("page text has characters outside code page 936");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace korvani::demo
