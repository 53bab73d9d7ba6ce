#include "app/pages/PaneProfile.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace korvani {
namespace {

const QString kStorageName = QStringLiteral("korvani");
const QString kProfileFolder = QStringLiteral("/webengine");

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
        // No parent: the profile must outlive every page and still go before
        // the application does.
        profile = new QWebEngineProfile(kStorageName);
        profile->setPersistentStoragePath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                          kProfileFolder);
        profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + kProfileFolder);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        qCDebug(lcPanes) << "web profile in" << profile->persistentStoragePath() << "cache in" << profile->cachePath();
        // Tests and other callers that never reach releasePaneProfile() still
        // end it while the application exists.
        qAddPostRoutine(releasePaneProfile);
    }
    return profile;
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
