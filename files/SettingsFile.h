#pragma once
// One of the program's own settings files, in Qt's INI form (QSettings reads
// what it writes), read as input: only plain values of the kinds the program
// stores are taken (a boolean, a short text), and a value in any other form
// (`@Variant(…)`, `@ByteArray(…)`, a list) is absent, never decoded. A file
// that is not a regular file, or is larger than kMaxBytes, is ignored with
// one warning and left in place: nothing is written to it.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace korvani {

class SettingsFile {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    // Longer texts are absent.
    static constexpr qsizetype kMaxTextLength = 4096;

    // Reads the file now. A key is "Section/Name", as QSettings names it.
    explicit SettingsFile(QString path);

    // False when the file in place is one the program does not use.
    bool usable() const { return m_usable; }

    std::optional<bool> boolean(const QString& key) const;
    std::optional<QString> text(const QString& key) const;

    // Each writes the whole file at once: `key` set, every other plain entry
    // as it was, and nothing the reader did not take; false when it could not
    // (or for a text with a control character other than \t, \n and the
    // like, which the reader would not take back).
    bool setBoolean(const QString& key, bool value);
    bool setText(const QString& key, const QString& value);

private:
    struct Entry {
        QString key; // as QSettings names it
        QByteArray section; // both as they stand in the file
        QByteArray name;
        QByteArray value;
        std::optional<QString> text; // the value, when it is a plain one
    };

    void parse(const QByteArray& bytes);
    const Entry* find(const QString& key) const;

    QString m_path;
    bool m_usable = true;
    std::vector<Entry> m_entries;
};

} // namespace korvani
