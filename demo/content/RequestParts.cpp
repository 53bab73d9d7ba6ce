/*
 * Takes request text apart without touching its meaning: paths and queries stay raw, and a caller
 * that wants a decoded value asks PercentDecode for it. SplitTarget comes first and produces owned
 * strings; Between and QueryValue then pick pieces out of them, and IsCode and IsNumber decide
 * whether a piece is acceptable. The functions hold no state.
 */
#include "RequestParts.h"

#include "DemoContent.h"

#include <algorithm>
#include <cctype>

namespace korvani::demo {

// Does not depend on the locale, and bytes above 0x7f pass through unchanged.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// An escape that is cut short or not hexadecimal stays as written, so "%41+b%" becomes "A b%". A
// '+' that comes out of %2B is not turned into a space, because the loop has already stepped past
// it.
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

// Returns true with an empty value for "name=", and false for a bare "name". `value` is left alone
// when nothing is found.
bool QueryValue(std::string_view query, std::string_view name, std::string& value)
{
    std::size_t pos = 0;
    while (pos <= query.size()) {
        // Without a further '&' the field ends at the end of the query, and `pos` then moves one
        // past it, which stops the loop.
        const std::size_t end = std::min(query.find('&', pos), query.size());
        const std::string_view field = query.substr(pos, end - pos);
        // The '=' must follow directly, so a search for "iid" does not stop at "iid_code=". The
        // length test keeps that index in range.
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
    // Takes the character as unsigned because isalnum is undefined for negative values.
    return !text.empty() && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool IsNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool Between(std::string_view path, std::string_view prefix, std::string_view suffix, std::string_view& middle)
{
    // The length test stops prefix and suffix from sharing characters: "/programs/view/" alone
    // does not match with the suffix "/". It also keeps the subtraction below from wrapping. An
    // empty suffix matches any ending.
    if (path.size() < prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
        path.substr(path.size() - suffix.size()) != suffix)
        return false;
    middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    return true;
}

Target SplitTarget(std::string_view target, std::string_view hostHeader)
{
    std::string_view authority = hostHeader;
    std::string_view rest = target;
    constexpr std::string_view kScheme = "http://";
    if (Lower(target.substr(0, kScheme.size())) == kScheme) {
        const std::string_view afterScheme = target.substr(kScheme.size());
        // A query may follow the host directly, so either character ends the authority. With
        // neither, the path is "/".
        const std::size_t slash = afterScheme.find_first_of("/?");
        authority = afterScheme.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view("/") : afterScheme.substr(slash);
    }
    // Drop user info and port; an IPv6 literal keeps its brackets.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    const std::size_t colon = authority.rfind(':');
    // A bracket after the last colon means the colon belongs to an IPv6 literal: "[::1]" stays
    // whole, while "[::1]:80" loses its port.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos)
        authority = authority.substr(0, colon);

    Target out;
    out.host = Lower(authority);
    // Never empty after this, which the index in the next line needs.
    std::string pathAndQuery(rest.empty() ? std::string_view("/") : rest);
    if (pathAndQuery[0] == '?')
        pathAndQuery = "/" + pathAndQuery;
    const std::size_t question = pathAndQuery.find('?');
    out.path = pathAndQuery.substr(0, question);
    if (question != std::string::npos)
        out.query = pathAndQuery.substr(question + 1);
    // Rebuilt from the cleaned host, so port and user info do not appear, but path and query are
    // unchanged.
    out.address = "http://" + out.host + pathAndQuery;
    return out;
}

} // namespace korvani::demo
