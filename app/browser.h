#pragma once
// The browser pane: a web view with the handful of operations the window
// uses (create with an owner, set parent, align to client, Navigate, back,
// forward, silent mode) and the two new-window events.

#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include <functional>

namespace korvani {

class TWebBrowser : public QWebEngineView {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    // A pane without a parent, shown nowhere, destroyed with `owner` unless
    // it is freed first.
    static TWebBrowser* CreateOwned(QWidget* owner);
    ~TWebBrowser() override;

    // Shows the pane on `parent` (or nowhere, for nullptr).
    void SetParent(QWidget* parent);
    // Makes the pane fill what its parent's aligned bars leave free.
    void AlignClient();

    // Starts loading and returns at once.
    void Navigate(const QString& address);
    void GoBack();
    void GoForward();

    // A silent pane opens no dialog of its own: script alerts, confirmations,
    // prompts and file choosers are answered quietly.
    void SetSilent(bool silent);
    bool Silent() const;

    // Called when a page asks for a new window, with the address as the page
    // gave it (percent-escapes kept). Setting `cancel` refuses the window; a
    // window nobody refuses opens in the user's web browser, but only when
    // the user asked for it with a click or a key.
    std::function<void(bool& cancel)> OnNewWindow2;
    std::function<void(bool& cancel, const QString& url)> OnNewWindow3;

    // A pane on its way out refuses every new window and calls no handler.
    void Retire();
    bool Retired() const { return m_retired; }

private:
    void newWindowRequested(const QUrl& url, bool userInitiated);
    bool m_retired = false;

    class Page;
    Page* m_page;
};

} // namespace korvani
