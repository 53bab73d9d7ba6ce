/*
 * Wraps a web view around a page that it remembers by itself, so that loads and silent mode reach
 * that page whichever view shows it. Without such a page, navigation uses the view's own and
 * silent mode has no effect.
 */
#include "app/BrowserPane.h"

#include "app/AppLog.h"
#include "app/pages/WebPage.h"
#include "platform/EdgeLayout.h"

namespace korvani {

BrowserPane::BrowserPane(QWidget* parent) : QWebEngineView(parent) {}

BrowserPane* BrowserPane::createOwned(QWidget* owner)
{
    auto* pane = new BrowserPane(nullptr);
    // A pane placed on one of the owner's tabs goes with the owner as a
    // child; one that still has no parent is freed here.
    connect(owner, &QObject::destroyed, pane, [pane = QPointer<BrowserPane>(pane)] {
        // By now ~QWidget has deleted the owner's children, so a pane that was among them reads as
        // null here.
        if (pane && !pane->parentWidget())
            delete pane.data();
    });
    return pane;
}

BrowserPane::~BrowserPane() = default;

void BrowserPane::usePage(WebPage* page)
{
    page->setParent(this);
    setPage(page);
    m_page = page;
}

void BrowserPane::showOn(QWidget* parent)
{
    setParent(parent);
    // setParent() hides a widget, so it must be shown again; shown without a parent, it would
    // become a window of its own.
    if (parent)
        show();
}

void BrowserPane::fillParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    EdgeLayout::of(parent)->addWidget(this, EdgeLayout::Edge::Client);
}

void BrowserPane::navigate(const QString& address)
{
    navigate(address.isEmpty() ? kBlankPage : QUrl::fromUserInput(address));
}

void BrowserPane::navigate(const QUrl& url)
{
    qCDebug(lcPanes) << objectName() << "navigates to" << url;
    if (m_page)
        m_page->load(url);
    else
        load(url);
}

void BrowserPane::setSilent(bool silent)
{
    if (m_page)
        m_page->setSilent(silent);
}

bool BrowserPane::isSilent() const
{
    return m_page && m_page->silent();
}

} // namespace korvani
