/*
 * Builds the HTML the tests serve and encodes text as GBK through ICU. The page builders return
 * Unicode strings although their meta tag names gb2312, so a page has to go through Gbk before its
 * bytes agree with that tag. Field values are inserted without escaping, so a double quote in a
 * title would end the attribute or script string early.
 */
#include "Fixtures.h"

#include "common/Hosts.h"
#include "common/Product.h"

#include <unicode/ucnv.h>

#include <memory>
#include <stdexcept>

namespace korvani::test {

QByteArray Gbk(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GBK", &status), &ucnv_close);
    if (U_FAILURE(status))
        throw std::runtime_error("no GBK converter");
    // GBK needs at most two bytes for a UTF-16 unit, so this holds the longest result, and the
    // spare 16 bytes keep the buffer non-empty for empty text.
    QByteArray out(text.size() * 2 + 16, Qt::Uninitialized);
    const int32_t length = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                           reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("GBK encoding failed");
    out.truncate(length);
    return out;
}

QString AlbumPage(const QVector<FixtureEpisode>& episodes)
{
    QString page = QStringLiteral("<html><head><meta charset=\"gb2312\"><title>专辑</title></head><body>\n<script>\nvar list = [\n");
    for (const FixtureEpisode& e : episodes) {
        // The arguments are replaced in one pass, so a "%1" inside a title stays as it is.
        page += QStringLiteral("  {iid:%1, title:\"%2\", kw:\"%3\", icode:\"%4\"},\n").arg(e.itemId, e.title, e.kw, e.code);
    }
    page += QStringLiteral("];\n</script>\n</body></html>\n");
    return page;
}

QString SinglePage(const QVector<FixtureEpisode>& programmes)
{
    QString page = QStringLiteral("<html><head><meta charset=\"gb2312\"></head><body><ul>\n");
    for (const FixtureEpisode& p : programmes) {
        page += QStringLiteral("<li iid=\"%1\"><div class=\"pic\"><img src=\"x.jpg\"></div>"
                               "<div class=\"txt\"><h6><a title=\"%2\" href=\"http://%3/programs/view/%4/?fr=rec1\">%2</a></h6></div></li>\n")
                    .arg(p.itemId, p.title, kMainHost, p.code);
    }
    page += QStringLiteral("</ul></body></html>\n");
    return page;
}

QVector<FixtureEpisode> SampleEpisodes()
{
    return {
        {QStringLiteral("1001"), QStringLiteral("第1集 喆的旅程"), QStringLiteral("旅程一"), QStringLiteral("AbC123xyz")},
        {QStringLiteral("1002"), QStringLiteral("第2集 镕与昇"), QStringLiteral("旅程二"), QStringLiteral("DeF456uvw")},
        {QStringLiteral("1003"), QStringLiteral("第3集 大结局"), QStringLiteral("旅程三"), QStringLiteral("GhI789rst")},
    };
}

} // namespace korvani::test
