#pragma once
// Pages of the video site as the tests need them.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace korvani::test {

struct FixtureEpisode {
    QString itemId;
    QString title;
    QString kw;
    QString code;
};

// Text encoded with code page 936, as the site sends its pages.
QByteArray Gbk(const QString& text);

// A series or playlist page: one script object per episode, carrying the
// fields that both the title scan and the kw scan look for.
QString AlbumPage(const QVector<FixtureEpisode>& episodes);

// A single page: the programme list whose links the link scan reads.
QString SinglePage(const QVector<FixtureEpisode>& programmes);

// Three episodes with Chinese titles, one of them only in GBK (not in the
// narrower GB2312 table).
QVector<FixtureEpisode> SampleEpisodes();

} // namespace korvani::test
