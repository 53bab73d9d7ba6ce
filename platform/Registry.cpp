/*
 * Stores string values in one INI file, addressed by a registry-style key path. OpenKey turns the
 * key into a section prefix, and WriteString and ReadString put that prefix before the value's
 * name.
 */
#include "platform/Registry.h"

#include "common/SystemError.h"
#include "files/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvani {
namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
// An INI file has no unnamed value; the default value goes under this name.
const QString kDefaultValueName = QStringLiteral("@");
const QString kRegistryWriteFailedMessage = QStringLiteral("Failed to set data for '%1'");

} // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry()
{
    CloseKey();
}

QString TRegistry::StoragePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/registry.ini");
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    // Closing first means a failed open leaves no key open, so a later write throws instead of
    // landing in the former key.
    CloseKey();
    const QFileInfo file(StoragePath());
    if (!file.exists() && !canCreate)
        return false;
    if (!QDir().mkpath(file.absolutePath()))
        return false;
    // Key "A\B" gives the group "HKEY_CURRENT_USER/A/B", so its value "C" is stored as
    // "HKEY_CURRENT_USER/A/B/C".
    m_store = std::make_unique<SettingsFile>(file.filePath());
    // INI sections nest with "/", registry keys with "\".
    m_group = kRoot + QLatin1Char('/') + QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return true;
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    if (!m_store)
        throw SystemError(kRegistryWriteFailedMessage.arg(name));
    if (!m_store->setText(m_group + QLatin1Char('/') + (name.isEmpty() ? kDefaultValueName : name), value))
        throw SystemError(kRegistryWriteFailedMessage.arg(name));
}

QString TRegistry::ReadString(const QString& name) const
{
    // A closed key, a missing value and a stored empty string all read as empty; unlike
    // WriteString, nothing is thrown here.
    if (!m_store)
        return QString();
    return m_store->text(m_group + QLatin1Char('/') + (name.isEmpty() ? kDefaultValueName : name)).value_or(QString());
}

void TRegistry::CloseKey()
{
    m_store.reset();
    m_group.clear();
}

} // namespace korvani
