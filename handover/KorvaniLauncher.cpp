/*
 * Finds the korvani executable, first in this program's own folder and then on PATH, and starts it
 * as a detached process.
 */
#include "handover/KorvaniLauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace korvani {

namespace {

const QString kProgramName = QStringLiteral("korvani");

QString KorvaniProgram()
{
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kProgramName);
    if (beside.isFile() && beside.isExecutable())
        return beside.filePath();
    return QStandardPaths::findExecutable(kProgramName);
}

} // namespace

QString startKorvaniDetached(const QString& address)
{
    const QString program = KorvaniProgram();
    if (program.isEmpty())
        return QStringLiteral("korvani is not installed");
    QProcess process;
    process.setProgram(program);
    // Passed as a list without a shell, so spaces or quotes in the address do not split it.
    process.setArguments({address});
    // The child would otherwise inherit the standard streams and could keep a caller's pipe open.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
    return {};
}

} // namespace korvani
