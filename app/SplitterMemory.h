#pragma once
// Remembers where the user left a splitter, in the settings file, and puts
// it back there at the next start; until it is first moved, its panes start
// at the widths they are given here (the window's design).

#include <QObject>
#include <QList>
#include <QSettings>

class QSplitter;

namespace korvani {

class SplitterMemory : public QObject {
    Q_OBJECT
public:
    // `key` names the splitter in the settings file at `settingsPath`.
    SplitterMemory(QSplitter* splitter, const QString& settingsPath, const QString& key,
                   const QList<int>& designWidths);

private:
    QSplitter* m_splitter;
    // Kept open: a drag's many moves are written once, when the event loop
    // is idle, and whatever is pending is written when it closes.
    QSettings m_settings;
    QString m_key;
};

} // namespace korvani
