/*
 * Sorts the page's requests for new windows by whether the user caused them: those go to the
 * desktop browser, the rest are logged and dropped. Neither path calls openIn(), so Qt opens no
 * window itself.
 */
#include "app/pages/AdvertPage.h"

#include "app/AppLog.h"
#include "platform/ExceptionHandler.h"
#include "platform/Shell.h"

#include <QWebEngineNewWindowRequest>

namespace korvani {

AdvertPage::AdvertPage(QObject* parent) : WebPage(parent)
{
    setObjectName(QStringLiteral("AdvertPage"));
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        if (!request.isUserInitiated()) {
            qCInfo(lcPanes) << "advert page refused a window the user did not ask for:" << request.requestedUrl();
            return;
        }
        guarded([&] { openInBrowser(request.requestedUrl()); });
    });
}

} // namespace korvani
