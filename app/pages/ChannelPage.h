#pragma once

#include "app/pages/WebPage.h"

namespace korvani {

// A channel browser's page: it opens no window itself but reports each
// request upward, and the window decides. A retired page (one whose pane is
// on its way out) refuses every window and reports nothing.
class ChannelPage : public WebPage {
    Q_OBJECT
public:
    explicit ChannelPage(QObject* parent);

    void retire() { m_retired = true; }
    bool retired() const { return m_retired; }

Q_SIGNALS:
    // The address as the page gave it.
    void windowRequested(const QUrl& url);

private:
    bool m_retired = false;
};

} // namespace korvani
