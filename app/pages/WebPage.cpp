/*
 * Makes each page on the shared profile and checks where its main frame may go before Qt's own
 * handling sees the request.
 */
#include "app/pages/WebPage.h"

#include "app/AppLog.h"
#include "app/pages/PaneProfile.h"
#include "text/WebAddress.h"

#include <QWebEngineSettings>

namespace korvani {

WebPage::WebPage(QObject* parent) : QWebEnginePage(paneProfile(), parent)
{
    // An episode should start playing as soon as its player page is loaded.
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

bool WebPage::isAllowedNavigation(const QUrl& url)
{
    return isWebAddress(url) || url == kBlankPage;
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Only the main frame is held to the rule; a frame inside the page goes straight on to the
    // base class, whatever its scheme.
    if (isMainFrame && !isAllowedNavigation(url)) {
        qCWarning(lcPanes) << "refused to navigate" << objectName() << "to" << url;
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace korvani
