/*
 * Keeps one live browser pane for all channel tabs and replaces it instead of reusing it.
 * showChannel() decides whether a replacement is due and renew() carries it out: the old pane is
 * put away, a new one comes from newPane(), and the toolbar follows it to the tab. The pane is
 * held weakly, as the owner may destroy it, so calls that use it check it first. Requests for new
 * windows come back from the page as a signal and end in openRequestedWindow().
 */
#include "app/ChannelBrowser.h"

#include "app/AppLog.h"
#include "app/pages/ChannelPage.h"
#include "common/Hosts.h"
#include "episodes/AddressRules.h"
#include "platform/EdgeLayout.h"
#include "platform/ExceptionHandler.h"
#include "text/WebAddress.h"

#include <QToolBar>

namespace korvani {

// Entries 0 and 7 to 11 are empty, so tab numbers can index the array directly.
const std::array<QString, 12> kChannelTabAddresses = {
    QString(),
    QStringLiteral("http://original.videosite.example/"),
    QStringLiteral("http://tv.videosite.example/"),
    QStringLiteral("http://movie.videosite.example/"),
    QStringLiteral("http://variety.videosite.example/"),
    QStringLiteral("http://anime.videosite.example/"),
    QStringLiteral("http://") + kMainHost + QStringLiteral("/top/"),
    QString(), QString(), QString(), QString(), QString(),
};

// The position is the button's tag less kFirstSubCategoryTag: tag 103 gives entry 3, the tech
// address.
const std::array<QString, 16> kSubCategoryAddresses = {
    QStringLiteral("http://hot.videosite.example/"),
    QStringLiteral("http://finance.videosite.example/"),
    QStringLiteral("http://auto.videosite.example/"),
    QStringLiteral("http://tech.videosite.example/"),
    QStringLiteral("http://sports.videosite.example/"),
    QStringLiteral("http://ent.videosite.example/"),
    QStringLiteral("http://music.videosite.example/"),
    QStringLiteral("http://games.videosite.example/"),
    QStringLiteral("http://comedy.videosite.example/"),
    QStringLiteral("http://fashion.videosite.example/"),
    QStringLiteral("http://beauty.videosite.example/"),
    QStringLiteral("http://women.videosite.example/"),
    QStringLiteral("http://lifestyle.videosite.example/"),
    QStringLiteral("http://health.videosite.example/"),
    QStringLiteral("http://edu.videosite.example/"),
    QStringLiteral("http://city.videosite.example/"),
};

namespace {

const QString kChannelBrowserName = QStringLiteral("频道浏览器");

} // namespace

ChannelBrowser::ChannelBrowser(QWidget* owner, QToolBar* toolBar, QWidget* subCategoryTab,
                               std::function<void(const QString&)> playVideoLink)
    : m_owner(owner), m_toolBar(toolBar), m_subCategoryTab(subCategoryTab), m_playVideoLink(std::move(playVideoLink))
{
    m_pane = newPane();
}

BrowserPane* ChannelBrowser::newPane()
{
    BrowserPane* pane = BrowserPane::createOwned(m_owner);
    pane->setObjectName(QStringLiteral("Web"));
    pane->setAccessibleName(kChannelBrowserName);
    auto* page = new ChannelPage(pane);
    pane->usePage(page);
    // A fresh page needs its own connection, so this is made here for every pane. The address is
    // passed on percent-encoded.
    connect(page, &ChannelPage::windowRequested, this, [this, pane = QPointer<BrowserPane>(pane)](const QUrl& url) {
        guarded([&] {
            bool cancel = false;
            openRequestedWindow(pane, cancel, QString::fromUtf8(url.toEncoded()));
        });
    });
    return pane;
}

void ChannelBrowser::showChannel(QWidget* tab, const QString& url)
{
    if (!m_pane)
        return;
    // The first pane has no parent, so the first tab shown always renews it. After a renewal here
    // m_address equals url, so the second test cannot renew again. On a tab other than the
    // sub-category one, a pane already in place keeps its page whatever url says.
    if (m_pane->parentWidget() != tab)
        renew(tab, url);
    if (tab == m_subCategoryTab && m_address != url)
        renew(tab, url);
}

void ChannelBrowser::renew(QWidget* tab, const QString& url)
{
    // The old pane may be loading, or be the one whose signal is running:
    // it is retired and hidden now and deleted once control is back in the
    // event loop.
    if (BrowserPane* old = m_pane.data()) {
        // Cleared before the old pane is touched, so that anything stop() or hide() sets off finds
        // no pane instead of the outgoing one.
        m_pane = nullptr;
        if (auto* page = qobject_cast<ChannelPage*>(old->page()))
            page->retire();
        old->stop();
        old->hide();
        old->deleteLater();
    }
    m_pane = newPane();
    m_pane->showOn(tab);
    // Skipped when only the sub-category changes, as the toolbar is then on the right tab already.
    // Moving it hides it, hence the show().
    if (m_toolBar->parentWidget() != tab) {
        m_toolBar->setParent(tab);
        EdgeLayout::of(tab)->insertWidget(0, m_toolBar, EdgeLayout::Edge::Top);
        m_toolBar->show();
    }
    m_pane->fillParent();
    // Set nowhere else: links followed in the pane leave it alone, so choosing the same
    // sub-category again keeps the page the user has reached.
    m_address = url;
    m_pane->navigate(url);
}

void ChannelBrowser::goBack()
{
    if (m_pane)
        m_pane->back();
}

void ChannelBrowser::goForward()
{
    if (m_pane)
        m_pane->forward();
}

void ChannelBrowser::openRequestedWindow(QObject*, bool& cancel, const QString& url)
{
    cancel = true;
    // Tested first, so a video link that is also a web address is played, not loaded. An empty
    // address passes the second test and gives a blank page.
    if (isVideoLink(url)) {
        m_playVideoLink(url);
    } else if (m_pane && (url.isEmpty() || isWebAddress(url))) {
        m_pane->navigate(url);
    } else {
        qCInfo(lcPanes) << "channel browser ignored a window for" << url;
    }
}

} // namespace korvani
