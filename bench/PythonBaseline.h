#pragma once
// The same extraction by a typical Python scraper (bench/baseline.py):
// bytes.decode('gbk'), then re.finditer with re.DOTALL.

#include "episodes/EpisodeScan.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace korvani::bench {

struct BaselineResult {
    bool finished = false;
    double decodeMs = 0;
    std::vector<double> scanMs;
    double totalMs = 0;
    int rows = 0;
    QString failure;
};

BaselineResult runBaseline(const QByteArray& page, const QList<Scan>& scans, int repeats, int timeoutSeconds);

} // namespace korvani::bench
