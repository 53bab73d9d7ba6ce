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

ChannelBrowser::ChannelBrowser(QWidget* owner, QPointer<TWebBrowser>& web, QString& lastAddress, QToolBar* toolBar,
                               QWidget* subCategoryTab, std::function<void(const QString&)> playVideoLink)
    : m_owner(owner), Web(web), xiaolei(lastAddress), m_toolBar(toolBar), m_subCategoryTab(subCategoryTab),
      m_playVideoLink(std::move(playVideoLink))
{
    Web = newPane();
}

TWebBrowser* ChannelBrowser::newPane()
{
    TWebBrowser* pane = TWebBrowser::CreateOwned(m_owner);
    pane->setObjectName(QStringLiteral("Web"));
    pane->setAccessibleName(kChannelBrowserName);
    auto* page = new ChannelPage(pane);
    pane->UsePage(page);
    connect(page, &ChannelPage::windowRequested, this, [this, pane = QPointer<TWebBrowser>(pane)](const QUrl& url) {
        guarded([&] {
            bool cancel = false;
            NewWindow3(pane, cancel, QString::fromUtf8(url.toEncoded()));
        });
    });
    return pane;
}

void ChannelBrowser::SetWeb(QWidget* tab, const QString& url)
{
    if (!Web)
        return;
    if (Web->parentWidget() != tab)
        renew(tab, url);
    if (tab == m_subCategoryTab && xiaolei != url)
        renew(tab, url);
}

void ChannelBrowser::renew(QWidget* tab, const QString& url)
{
    // The old pane may be loading, or be the one whose signal is running:
    // it is retired and hidden now and deleted once control is back in the
    // event loop.
    if (TWebBrowser* old = Web.data()) {
        Web = nullptr;
        if (auto* page = qobject_cast<ChannelPage*>(old->page()))
            page->retire();
        old->stop();
        old->hide();
        old->deleteLater();
    }
    Web = newPane();
    Web->SetParent(tab);
    if (m_toolBar->parentWidget() != tab) {
        m_toolBar->setParent(tab);
        EdgeLayout::of(tab)->insertWidget(0, m_toolBar, EdgeLayout::Edge::Top);
        m_toolBar->show();
    }
    Web->AlignClient();
    xiaolei = url;
    Web->Navigate(url);
}

void ChannelBrowser::goBack()
{
    if (Web)
        Web->GoBack();
}

void ChannelBrowser::goForward()
{
    if (Web)
        Web->GoForward();
}

void ChannelBrowser::NewWindow3(QObject*, bool& cancel, const QString& url)
{
    cancel = true;
    if (isVideoLink(url)) {
        m_playVideoLink(url);
    } else if (Web && (url.isEmpty() || isWebAddress(url))) {
        Web->Navigate(url);
    } else {
        qCInfo(lcPanes) << "channel browser ignored a window for" << url;
    }
}

} // namespace korvani
