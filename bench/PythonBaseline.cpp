/*
 * Runs the Python baseline script in a child process and turns its JSON output into a
 * BaselineResult. The page reaches the script through a temporary file, the repeat count and scan
 * patterns through its arguments. A step that fails returns early, with finished still false and
 * the reason in failure.
 */
#include "PythonBaseline.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

namespace korvani::bench {

BaselineResult runBaseline(const QByteArray& page, const QList<Scan>& scans, int repeats, int timeoutSeconds)
{
    BaselineResult result;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/korvani-bench-XXXXXX.html"));
    // The child opens the page by name, so the buffered bytes must be in the file before it
    // starts; a short write counts as a failure too.
    if (!file.open() || file.write(page) != page.size() || !file.flush()) {
        result.failure = QStringLiteral("cannot write the page");
        return result;
    }
    QStringList arguments{QStringLiteral(KORVANI_BENCH_BASELINE), file.fileName(), QString::number(repeats)};
    for (Scan scan : scans)
        arguments << scanPattern(scan);
    QProcess python;
    const QString interpreter = qEnvironmentVariable("KORVANI_PYTHON", QStringLiteral("python3"));
    python.start(interpreter, arguments);
    if (!python.waitForStarted()) {
        result.failure = QStringLiteral("%1 does not start").arg(interpreter);
        return result;
    }
    if (!python.waitForFinished(timeoutSeconds * 1000)) {
        // The second wait lets the killed child end before its QProcess is destroyed.
        python.kill();
        python.waitForFinished();
        result.failure = QStringLiteral("> %1 s (stopped)").arg(timeoutSeconds);
        return result;
    }
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // Output that is not a JSON object parses to an empty one, so it fails here even with exit
    // code 0.
    if (python.exitCode() != 0 || json.isEmpty()) {
        result.failure = QStringLiteral("failed: %1").arg(QString::fromUtf8(python.readAllStandardError()).trimmed());
        return result;
    }
    result.finished = true;
    result.decodeMs = json.value(QStringLiteral("decode_ms")).toDouble();
    for (const QJsonValue& v : json.value(QStringLiteral("scan_ms")).toArray())
        result.scanMs.push_back(v.toDouble());
    result.totalMs = json.value(QStringLiteral("total_ms")).toDouble();
    result.rows = json.value(QStringLiteral("rows")).toInt();
    return result;
}

} // namespace korvani::bench
