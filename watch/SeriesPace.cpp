#include "watch/SeriesPace.h"

#include <algorithm>
#include <cmath>

namespace korvani {

double steppedSeriesRate(double rate, int steps)
{
    // Bounding comes before rounding, so NaN never reaches it: 1.1 with one step rounds to 1.0 and
    // gives 1.25.
    const double onStep = std::round(keptSeriesRate(rate) / kSeriesRateStep) * kSeriesRateStep;
    return std::clamp(onStep + steps * kSeriesRateStep, kMinimumSeriesRate, kMaximumSeriesRate);
}

double keptSeriesRate(double rate)
{
    // Negated so that NaN, which fails the comparison, lands here too.
    if (!(rate > 0))
        return SeriesSettings::kNormalRate;
    return std::clamp(rate, kMinimumSeriesRate, kMaximumSeriesRate);
}

bool outroStartFits(qint64 startMs, qint64 durationMs)
{
    return durationMs > 0 && startMs < durationMs && startMs >= durationMs / 2;
}

bool introEndFits(qint64 endMs, qint64 durationMs)
{
    return durationMs > 0 && endMs >= 0 && endMs < durationMs / 2;
}

bool outroApplies(const SeriesSettings& settings, qint64 durationMs)
{
    return settings.outroStartMs > 0 && outroStartFits(settings.outroStartMs, durationMs);
}

qint64 episodeEndMs(const SeriesSettings& settings, qint64 durationMs)
{
    if (durationMs <= 0)
        return -1;
    return outroApplies(settings, durationMs) ? settings.outroStartMs : durationMs;
}

std::optional<qint64> introSkipTo(const SeriesSettings& settings, qint64 positionMs, qint64 durationMs)
{
    const qint64 end = episodeEndMs(settings, durationMs);
    if (settings.introEndMs <= 0 || end < 0 || settings.introEndMs >= end || positionMs >= settings.introEndMs
        || !introEndFits(settings.introEndMs, durationMs))
        return std::nullopt;
    return settings.introEndMs;
}

bool inUpNextStretch(const SeriesSettings& settings, qint64 positionMs, qint64 durationMs)
{
    const qint64 end = episodeEndMs(settings, durationMs);
    // With an end under kUpNextMs the lower bound is negative, so the announcement covers the
    // whole episode.
    return end >= 0 && positionMs < end && positionMs >= end - kUpNextMs;
}

QString clockText(qint64 ms)
{
    const qint64 s = std::max<qint64>(ms, 0) / 1000;
    const QString minutesAndSeconds = QStringLiteral("%1:%2").arg(s / 60 % 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s < 3600)
        return minutesAndSeconds;
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString rateText(double rate)
{
    return QString::number(rate) + QStringLiteral("×");
}

} // namespace korvani
