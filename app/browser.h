#pragma once
// The browser pane: a web view with the handful of operations the window
// uses (create with an owner, set parent, align to client, Navigate, back,
// forward, silent mode). What a pane's pages may do (new windows, dialogs,
// schemes) is decided by its page, one class per role (app/pages).

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

namespace korvani {

class WebPage;

class TWebBrowser : public QWebEngineView {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    // A pane without a parent, shown nowhere, destroyed with `owner` unless
    // it is freed first.
    static TWebBrowser* CreateOwned(QWidget* owner);
    ~TWebBrowser() override;

    // Gives the pane its role; the pane owns the page.
    void UsePage(WebPage* page);

    // Shows the pane on `parent` (or nowhere, for nullptr).
    void SetParent(QWidget* parent);
    // Makes the pane fill what its parent's aligned bars leave free.
    void AlignClient();

    // Starts loading and returns at once; an empty address loads a blank page.
    void Navigate(const QString& address);
    void Navigate(const QUrl& url);
    void GoBack();
    void GoForward();

    // Silent mode, as the pane's page takes it: only the player's can be silent.
    void SetSilent(bool silent);
    bool Silent() const;

private:
    // The role's page, also while another view shows it (full screen), when
    // asking the view would give a new page.
    QPointer<WebPage> m_page;
};

} // namespace korvani
