#include "app/pages/PaneProfile.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace korvani {
namespace {

const QString kStorageName = QStringLiteral("korvani");
const QString kCacheFolder = QStringLiteral("/webengine");
// Where versions up to 1.1 kept the profile's storage.
const QString kEarlierStorageFolder = QStringLiteral("/webengine");
const QString kPreferencesFile = QStringLiteral("user_prefs.json");

QPointer<QWebEngineProfile>& sharedProfile()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

} // namespace

QWebEngineProfile* paneProfile()
{
    QPointer<QWebEngineProfile>& profile = sharedProfile();
    if (!profile) {
        // Storage stays in Qt's own folder for a named profile: Qt makes that
        // folder, and writes preferences into it, before any other path
        // could be set.
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        adoptEarlierProfileFolder(dataFolder + kEarlierStorageFolder,
                                  dataFolder + QStringLiteral("/QtWebEngine/") + kStorageName);
        // No parent: the profile must outlive every page and still go before
        // the application does.
        profile = new QWebEngineProfile(kStorageName);
        profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + kCacheFolder);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        qCDebug(lcPanes) << "web profile in" << profile->persistentStoragePath() << "cache in" << profile->cachePath();
        // Tests and other callers that never reach releasePaneProfile() still
        // end it while the application exists.
        qAddPostRoutine(releasePaneProfile);
    }
    return profile;
}

bool adoptEarlierProfileFolder(const QString& earlier, const QString& current)
{
    QDir dir;
    if (!dir.exists(earlier))
        return false;
    // Beside an earlier profile, Qt's folder holds nothing but the preferences
    // written before the earlier path was set; anything more is a profile of
    // its own and both are left as they are.
    QDir target(current);
    const QStringList entries = target.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!entries.isEmpty() && (entries != QStringList{kPreferencesFile} || !target.remove(kPreferencesFile)))
        return false;
    if (target.exists() && !dir.rmdir(current))
        return false;
    if (!dir.mkpath(QFileInfo(current).absolutePath()) || !dir.rename(earlier, current)) {
        qCWarning(lcPanes) << "could not move the web profile from" << earlier << "to" << current;
        return false;
    }
    return true;
}

void releasePaneProfile()
{
    QPointer<QWebEngineProfile>& profile = sharedProfile();
    if (!profile)
        return;
    // Panes retired with deleteLater() still hold pages of this profile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete profile.data();
}

} // namespace korvani
