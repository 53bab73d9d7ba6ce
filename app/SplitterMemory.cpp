#include "app/SplitterMemory.h"

#include <QSplitter>

namespace korvani {

SplitterMemory::SplitterMemory(QSplitter* splitter, const QString& settingsPath, const QString& key,
                               const QList<int>& designWidths)
    : QObject(splitter), m_splitter(splitter), m_settings(settingsPath, QSettings::IniFormat), m_key(key)
{
    // The first pane keeps its width when the window grows; the others take the room.
    for (int pane = 0; pane < splitter->count(); ++pane)
        splitter->setStretchFactor(pane, pane == 0 ? 0 : 1);
    if (!splitter->restoreState(m_settings.value(m_key).toByteArray()))
        splitter->setSizes(designWidths);
    connect(splitter, &QSplitter::splitterMoved, this,
            [this] { m_settings.setValue(m_key, m_splitter->saveState()); });
}

} // namespace korvani
