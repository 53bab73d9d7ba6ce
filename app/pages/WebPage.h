#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace korvani {

// What an empty address shows: the one page a pane may show that is not on the web.
inline const QUrl kBlankPage{QStringLiteral("about:blank")};

// What every pane's page shares: it never leaves the web. A link or script
// on a remote page may not send the pane to a local file or any scheme but
// http, https and about:blank.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPage(QObject* parent);

    static bool isAllowedNavigation(const QUrl& url);

    // A silent page opens no dialog of its own. Only a role that can be
    // silent takes the request; every other page stays as it is.
    virtual void setSilent(bool) {}
    virtual bool silent() const { return false; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

} // namespace korvani
