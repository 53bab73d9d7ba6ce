/*
 * Wraps a web view so that navigation and silent mode go to the role page kept by UsePage(), or to
 * the view itself while there is no page. UsePage() has to come before SetSilent(), because
 * without a page the request is dropped and Silent() stays false.
 */
#include "app/browser.h"

#include "app/AppLog.h"
#include "app/pages/WebPage.h"
#include "platform/EdgeLayout.h"

namespace korvani {

TWebBrowser::TWebBrowser(QWidget* parent) : QWebEngineView(parent) {}

TWebBrowser* TWebBrowser::CreateOwned(QWidget* owner)
{
    auto* pane = new TWebBrowser(nullptr);
    // A pane placed on one of the owner's tabs goes with the owner as a
    // child; one that still has no parent is freed here.
    connect(owner, &QObject::destroyed, pane, [pane = QPointer<TWebBrowser>(pane)] {
        if (pane && !pane->parentWidget())
            delete pane.data();
    });
    return pane;
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::UsePage(WebPage* page)
{
    // setPage() leaves ownership where it was, so the pane becomes the parent here.
    page->setParent(this);
    setPage(page);
    m_page = page;
}

void TWebBrowser::SetParent(QWidget* parent)
{
    setParent(parent);
    // Qt hides a widget whose parent changes, so it has to be shown again.
    if (parent)
        show();
}

void TWebBrowser::AlignClient()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    EdgeLayout::of(parent)->addWidget(this, EdgeLayout::Edge::Client);
}

void TWebBrowser::Navigate(const QString& address)
{
    // fromUserInput() completes a typed host name that lacks a scheme.
    Navigate(address.isEmpty() ? kBlankPage : QUrl::fromUserInput(address));
}

void TWebBrowser::Navigate(const QUrl& url)
{
    qCDebug(lcPanes) << objectName() << "navigates to" << url;
    if (m_page)
        m_page->load(url);
    else
        load(url);
}

void TWebBrowser::GoBack()
{
    back();
}

void TWebBrowser::GoForward()
{
    forward();
}

void TWebBrowser::SetSilent(bool silent)
{
    if (m_page)
        m_page->setSilent(silent);
}

bool TWebBrowser::Silent() const
{
    return m_page && m_page->silent();
}

} // namespace korvani
