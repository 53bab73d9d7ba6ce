/*
 * Puts a splitter's kept pane widths back when it is built and saves them after the user drags a
 * handle. The constructor applies the text kept under the key; after that each splitterMoved
 * copies the sizes and restarts a timer whose timeout calls write. The destructor writes a move
 * still waiting for that timer.
 */
#include "app/SplitterMemory.h"

#include "files/SettingsFile.h"

#include <QSplitter>
#include <QStringList>

#include <utility>

namespace korvani {
namespace {

// Kept as plain text, "153,632": the settings file takes nothing else.
constexpr int kWriteAfterMs = 300;
constexpr int kWidestPane = 100'000;

// All or nothing: "153,632" gives two widths for two panes, but with three panes, or with a part
// that is no number, the result is empty and the caller falls back to the design widths.
QList<int> widthsIn(const QString& text, int panes)
{
    QList<int> widths;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int width = part.toInt(&ok);
        if (!ok || width < 0 || width > kWidestPane)
            return {};
        widths << width;
    }
    return widths.size() == panes ? widths : QList<int>();
}

} // namespace

SplitterMemory::SplitterMemory(QSplitter* splitter, const QString& settingsPath, const QString& key,
                               const QList<int>& designWidths)
    : QObject(splitter), m_splitter(splitter), m_path(settingsPath), m_key(key)
{
    // The first pane keeps its width when the window grows; the others take the room.
    for (int pane = 0; pane < splitter->count(); ++pane)
        splitter->setStretchFactor(pane, pane == 0 ? 0 : 1);
    const QList<int> kept = widthsIn(SettingsFile(m_path).text(m_key).value_or(QString()), splitter->count());
    splitter->setSizes(kept.isEmpty() ? designWidths : kept);
    m_writeSoon.setSingleShot(true);
    m_writeSoon.setInterval(kWriteAfterMs);
    connect(&m_writeSoon, &QTimer::timeout, this, &SplitterMemory::write);
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        m_widths = m_splitter->sizes();
        m_writeSoon.start();
    });
}

SplitterMemory::~SplitterMemory()
{
    // When the splitter deletes this child, its QSplitter part is already destroyed, so write
    // works from m_widths and must not ask m_splitter.
    if (m_writeSoon.isActive())
        write();
}

void SplitterMemory::write()
{
    m_writeSoon.stop();
    QStringList widths;
    for (const int width : std::as_const(m_widths))
        widths << QString::number(width);
    SettingsFile(m_path).setText(m_key, widths.join(QLatin1Char(',')));
}

} // namespace korvani
