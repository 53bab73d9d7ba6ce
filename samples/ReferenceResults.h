#pragma once
// The slow, plain ways to the results the program computes fast, for the
// tests and the fuzzers to compare against. Header-only: the fuzzers build
// without Qt Test.

#include "episodes/EpisodeScan.h"

#include <QByteArray>
#include <QString>

#include <unicode/ucnv.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace korvani::test {

// Code page 936 decoded by ICU alone on the whole input, as DecodeBytes
// decodes "GB2312"; nothing when ICU fails.
inline std::optional<QString> IcuGbk(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GBK", &status), &ucnv_close);
    QString text(bytes.size() * 2 + 16, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                         bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Every match, then the bounds applied one rule after the other: rows with
// an overlong code or item id go, long titles are cut, the first maxRows stay.
inline EpisodeRows WithinBounds(const EpisodeRows& matches, const ScanBounds& bounds)
{
    EpisodeRows rows;
    for (EpisodeRow row : matches) {
        if (row.code.size() > bounds.maxFieldLength || row.itemId.size() > bounds.maxFieldLength)
            continue;
        row.title = boundedTitle(row.title, bounds.maxTitleLength);
        rows.append(row);
    }
    if (rows.size() > bounds.maxRows)
        rows.truncate(bounds.maxRows);
    return rows;
}

// The rows of one scan by the interpreter with the given match limit, within
// `bounds`; nothing when it gave up on a valid page (an invalid one matches
// nothing, whichever engine runs).
inline std::optional<EpisodeRows> InterpreterRows(Scan scan, const QByteArray& page, uint32_t matchLimit,
                                                  const ScanBounds& bounds = {})
{
    PatternMatcher matcher(scanPattern(scan), PatternMatcher::Engine::Interpreter);
    matcher.setMatchLimit(matchLimit);
    matcher.setSubject(page);
    EpisodeRows matches;
    while (matcher.matchAgain())
        matches.append(EpisodeRow{matcher.group(2), matcher.group(3), matcher.group(1)});
    const bool validUtf8 = QString::fromUtf8(page).toUtf8() == page;
    if (matcher.stoppedOnError() && validUtf8)
        return std::nullopt;
    return WithinBounds(matches, bounds);
}

} // namespace korvani::test
