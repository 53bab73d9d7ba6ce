#include "app/browser.h"

#include "app/AppLog.h"

#include "platform/EdgeLayout.h"
#include "platform/ExceptionHandler.h"
#include "platform/Shell.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace korvani {

class TWebBrowser::Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    bool silent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override
    {
        if (!silent)
            QWebEnginePage::javaScriptAlert(origin, message);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override
    {
        return !silent && QWebEnginePage::javaScriptConfirm(origin, message);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override
    {
        return !silent && QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override
    {
        return silent ? QStringList() : QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }
};

TWebBrowser::TWebBrowser(QWidget* parent) : QWebEngineView(parent), m_page(new Page(this))
{
    setPage(m_page);
    // An episode should start playing as soon as its player page is loaded.
    m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                newWindowRequested(request.requestedUrl(), request.isUserInitiated());
            });
}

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

void TWebBrowser::SetParent(QWidget* parent)
{
    setParent(parent);
    if (parent)
        show();
}

void TWebBrowser::AlignClient()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    EdgeLayout::Of(parent)->addWidget(this, EdgeLayout::Edge::Client);
}

void TWebBrowser::Navigate(const QString& address)
{
    load(address.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl::fromUserInput(address));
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
    m_page->silent = silent;
}

bool TWebBrowser::Silent() const
{
    return m_page->silent;
}

void TWebBrowser::Retire()
{
    m_retired = true;
    OnNewWindow2 = nullptr;
    OnNewWindow3 = nullptr;
}

void TWebBrowser::newWindowRequested(const QUrl& url, bool userInitiated)
{
    // Not calling openIn() is what refuses the window; the flag is set before
    // the handlers run any further, so a failure in them still refuses it.
    if (m_retired) {
        qCDebug(lcPanes) << "retired pane refused a window for" << url;
        return;
    }
    const QString address = QString::fromUtf8(url.toEncoded());
    bool cancel = false;
    Guarded([&] {
        if (OnNewWindow2)
            OnNewWindow2(cancel);
        if (!cancel && OnNewWindow3)
            OnNewWindow3(cancel, address);
    });
    if (cancel)
        return;
    // A page may open windows on a timer; only a click or a key of the user's
    // reaches the desktop browser.
    if (!userInitiated) {
        qCInfo(lcPanes) << "refused a window the user did not ask for:" << url;
        return;
    }
    OpenInBrowser(address);
}

} // namespace korvani
