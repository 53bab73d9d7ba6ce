#pragma once
// Remembers where the user left a splitter, in the settings file, and puts
// it back there at the next start; until it is first moved, its panes start
// at the widths they are given here (the window's design).

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSplitter;

namespace korvani {

class SplitterMemory : public QObject {
    Q_OBJECT
public:
    // `key` names the splitter in the settings file at `settingsPath`.
    SplitterMemory(QSplitter* splitter, const QString& settingsPath, const QString& key,
                   const QList<int>& designWidths);
    ~SplitterMemory() override; // a width still to be written is written

private:
    void write();

    QSplitter* m_splitter;
    QString m_path;
    QString m_key;
    QList<int> m_widths; // as last moved: the splitter may be going when they are written
    // A drag's many moves are written once, when it rests.
    QTimer m_writeSoon;
};

} // namespace korvani
