/*
 * Loads an INI file into a list of entries when constructed and answers every lookup from that
 * list, without reading the file again. Each entry keeps its section, name and value bytes beside
 * the decoded key and text, so a write can put the other plain entries back in the spelling they
 * were read in. A write starts from the list as loaded, not from the file as it stands now, builds
 * the new content apart, and changes the list only once the new file is in place.
 */
#include "files/SettingsFile.h"

#include "files/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <utility>

namespace korvani {
namespace {

// Keys of this section carry no prefix: name "x" under [General] is the key "x", while under [A]
// it is "A/x".
const QByteArray kRootSection = QByteArrayLiteral("General");
const QByteArray kHexDigits = QByteArrayLiteral("0123456789ABCDEF");
// The escapes QSettings writes: the letter after the backslash, the character.
constexpr std::array<std::pair<char, char>, 9> kEscapes{{{'\\', '\\'}, {'"', '"'}, {'a', '\a'}, {'b', '\b'},
                                                         {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                                         {'v', '\v'}}};

// Lower case is accepted too, although escapedKey writes upper-case digits only.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `count` hex digits at `at`, or -1.
int hexAt(const QByteArray& text, qsizetype at, int count)
{
    // Keeps the reads below inside the text; an escape cut off by the end of the key is thus no
    // escape.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexValue(text.at(at + i));
        if (digit < 0)
            return -1;
        // "4E" gives 4, then 4 * 16 + 14 = 78.
        value = value * 16 + digit;
    }
    return value;
}

std::optional<QString> fromUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of bytes held back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// QSettings' key form: "\" between parts, %XX and %UXXXX for other characters.
QString unescapedKey(const QByteArray& raw)
{
    QString key;
    QByteArray plain;
    // Plain bytes are gathered and decoded together, since decoding byte by byte would break
    // characters of several bytes. Each escape flushes first, or its character would land ahead of
    // the text before it.
    const auto flush = [&] {
        key += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '\\') {
            plain += '/';
        } else if (c == '%' && i + 1 < raw.size() && raw.at(i + 1) == 'U' && hexAt(raw, i + 2, 4) >= 0) {
            flush();
            key += QChar(static_cast<char16_t>(hexAt(raw, i + 2, 4)));
            // With the loop's own step this passes the six characters of "%U4E2D". A "%" without
            // enough valid digits falls through to the last branch and stays as it is.
            i += 5;
        } else if (c == '%' && hexAt(raw, i + 1, 2) >= 0) {
            flush();
            key += QChar(static_cast<char16_t>(hexAt(raw, i + 1, 2)));
            i += 2;
        } else {
            plain += c;
        }
    }
    flush();
    return key;
}

// Works on UTF-16 units, so a character beyond U+FFFF becomes two %U escapes, which unescapedKey
// joins again as a surrogate pair. A space becomes "%20".
QByteArray escapedKey(const QString& key)
{
    QByteArray raw;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            raw += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                   c == u'-' || c == u'.') {
            raw += static_cast<char>(c);
        } else if (c <= 0xff) {
            raw += '%';
            raw += kHexDigits.at(c / 16);
            raw += kHexDigits.at(c % 16);
        } else {
            raw += "%U";
            // Highest digit first: 0x4E2D gives 4, E, 2, D at shifts 12, 8, 4 and 0.
            for (int shift = 12; shift >= 0; shift -= 4)
                raw += kHexDigits.at((c >> shift) & 0xf);
        }
    }
    return raw;
}

// A plain value as QSettings writes a text: optionally quoted, with
// backslash escapes. Anything else (a value of QSettings' own forms, a list,
// a comment in the line) is not plain.
std::optional<QString> plainValue(const QByteArray& raw)
{
    const QByteArray value = raw.trimmed();
    if (value.startsWith('@'))
        return std::nullopt;
    QByteArray bytes;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '"') {
            // Quotes are dropped and only switch the state, so "a, b" in quotes is one text, while
            // the same comma outside them makes a list.
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == ';')) {
            return std::nullopt;
        } else if (c == '\\') {
            // Steps onto the escaped character, so an escaped quote never reaches the quote
            // branch. A backslash at the very end has nothing to escape.
            if (++i == value.size())
                return std::nullopt;
            const auto escape = std::find_if(kEscapes.cbegin(), kEscapes.cend(),
                                             [&](const auto& pair) { return pair.first == value.at(i); });
            // \x, \0 and the like: not a value the program writes.
            if (escape == kEscapes.cend())
                return std::nullopt;
            bytes += escape->second;
        } else {
            bytes += c;
        }
    }
    if (quoted)
        return std::nullopt;
    // Decoded only after the escapes are gone; a value that is not valid UTF-8 is refused like the
    // other forms.
    return fromUtf8(bytes);
}

// As QSettings writes a text, so that it reads it back the same; none for a
// control character without a named escape, which the reader refuses.
std::optional<QByteArray> escapedValue(const QString& text)
{
    QByteArray raw;
    bool needsQuotes = false;
    for (const char c : text.toUtf8()) {
        // Without quotes plainValue would refuse a semicolon or comma. An equals sign would not
        // trouble parse, which splits at the first one in the line.
        needsQuotes = needsQuotes || c == ';' || c == ',' || c == '=';
        const auto escape = std::find_if(kEscapes.cbegin(), kEscapes.cend(),
                                         [&](const auto& pair) { return pair.second == c; });
        if (escape != kEscapes.cend()) {
            raw += '\\';
            raw += escape->first;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        } else {
            raw += c;
        }
    }
    // plainValue trims what stands outside quotes, so spaces at either end would be lost.
    if (needsQuotes || raw.startsWith(' ') || raw.endsWith(' '))
        return '"' + raw + '"';
    return raw;
}

} // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path))
{
    const RegularFileRead read = readRegularFile(m_path, kMaxBytes);
    switch (read.outcome) {
    case RegularFileRead::Outcome::Read:
        parse(read.bytes);
        return;
    case RegularFileRead::Outcome::Missing:
        // A missing file stays usable, so the first write can create it.
        return;
    case RegularFileRead::Outcome::NotRegular:
        qCWarning(lcFiles) << m_path << "is not a regular file; ignored and left as it is";
        break;
    case RegularFileRead::Outcome::TooLarge:
        qCWarning(lcFiles) << m_path << "is larger than" << kMaxBytes << "bytes; ignored and left as it is";
        break;
    case RegularFileRead::Outcome::Unreadable:
        qCWarning(lcFiles) << m_path << "cannot be read; ignored and left as it is";
        break;
    }
    // Reached only by the three refused outcomes; from here on setText returns false and lookups
    // find nothing.
    m_usable = false;
}

void SettingsFile::parse(const QByteArray& bytes)
{
    QByteArray section = kRootSection;
    for (QByteArray line : bytes.split('\n')) {
        // Also takes off the carriage return of files with CRLF line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype end = line.indexOf(']');
            // Needs a closing bracket and at least one character before it; after "[]" or "[A" the
            // previous section stays in force.
            if (end > 1)
                section = line.mid(1, end - 1).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // A line with no name or no equals sign makes no entry, so the next write leaves it out.
        if (equals <= 0)
            continue;
        Entry entry;
        entry.section = section;
        entry.name = line.left(equals).trimmed();
        entry.value = line.mid(equals + 1);
        const QString name = unescapedKey(entry.name);
        // A section may hold escapes of its own, so it is decoded apart from the name and then
        // joined to it.
        entry.key = section == kRootSection ? name : unescapedKey(section) + QLatin1Char('/') + name;
        // Four bytes a character at most, so a longer value is never decoded.
        if (entry.value.size() <= kMaxTextLength * 4 + 2) {
            entry.text = plainValue(entry.value);
            // The entry stays in the list without its text: lookups treat it as absent, and it
            // still lends its section and name to a later setText of the same key.
            if (entry.text && entry.text->size() > kMaxTextLength)
                entry.text.reset();
        }
        m_entries.push_back(std::move(entry));
    }
}

// The pointer goes into m_entries and is good only until setText replaces the list.
const SettingsFile::Entry* SettingsFile::find(const QString& key) const
{
    // The last of a key counts, as with QSettings.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->key == key)
            return &*it;
    }
    return nullptr;
}

// A last entry that is not plain hides an earlier plain one of the same key.
std::optional<QString> SettingsFile::text(const QString& key) const
{
    const Entry* entry = find(key);
    return entry ? entry->text : std::nullopt;
}

// Only the exact lower-case words count; anything else is none, which lets the caller tell "not
// set" from false.
std::optional<bool> SettingsFile::boolean(const QString& key) const
{
    const std::optional<QString> value = text(key);
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

bool SettingsFile::setBoolean(const QString& key, bool value)
{
    return setText(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool SettingsFile::setText(const QString& key, const QString& value)
{
    // The path is looked at afresh, since something else may have taken the file's place after it
    // was loaded.
    const FileKind kind = fileKindAt(m_path);
    const std::optional<QByteArray> escaped = escapedValue(value);
    if (!m_usable || (kind != FileKind::Regular && kind != FileKind::Missing) || !escaped)
        return false;

    // What the reader did not take goes: no later reader meets it again.
    std::vector<Entry> entries;
    for (const Entry& entry : m_entries) {
        // Drops every entry of this key, duplicates included, so the one added below is the only
        // one left.
        if (entry.text && entry.key != key)
            entries.push_back(entry);
    }
    // Searches the old list, as the new one no longer has the key, to reuse the section and name
    // as the file spells them.
    const auto found = std::find_if(m_entries.crbegin(), m_entries.crend(), [&](const Entry& entry) { return entry.key == key; });
    Entry entry;
    if (found != m_entries.crend()) {
        entry.section = found->section;
        entry.name = found->name;
    } else {
        // Only the first slash parts section from name: "A/B/C" is the name "B\C" in section "A".
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        entry.section = slash < 0 ? kRootSection : escapedKey(key.left(slash));
        entry.name = escapedKey(slash < 0 ? key : key.mid(slash + 1));
    }
    entry.key = key;
    entry.value = *escaped;
    entry.text = value;
    entries.push_back(std::move(entry));

    // One section each, in the order they first appear.
    QHash<QByteArray, qsizetype> sectionOrder;
    for (const Entry& kept : entries) {
        if (!sectionOrder.contains(kept.section))
            sectionOrder.insert(kept.section, sectionOrder.size());
    }
    // Gathers sections that appear more than once under one header. The sort must be stable to
    // keep the order within a section; the entry just set comes last in its own.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return sectionOrder.value(a.section) < sectionOrder.value(b.section);
    });
    QByteArray bytes;
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        // A header goes out only where the section changes, with an empty line before each but the
        // first.
        if (i == 0 || entries[i].section != entries[i - 1].section)
            bytes += QByteArray(i == 0 ? "[" : "\n[") + entries[i].section + "]\n";
        bytes += entries[i].name + '=' + entries[i].value + '\n';
    }

    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file that takes the real one's place on commit, so a failure
    // at any of these steps leaves the old file whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // Only after the commit, so a failed write leaves lookups answering as before.
    m_entries = std::move(entries);
    return true;
}

} // namespace korvani
