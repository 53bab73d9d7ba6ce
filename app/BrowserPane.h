#pragma once
// A browser pane: a web view with the handful of operations the window
// uses (create with an owner, show on a parent, fill it, navigate, silent
// mode). What a pane's pages may do (new windows, dialogs,
// schemes) is decided by its page, one class per role (app/pages).

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

namespace korvani {

class WebPage;

class BrowserPane : public QWebEngineView {
    Q_OBJECT
public:
    explicit BrowserPane(QWidget* parent = nullptr);
    // A pane without a parent, shown nowhere, destroyed with `owner` unless
    // it is freed first.
    static BrowserPane* createOwned(QWidget* owner);
    ~BrowserPane() override;

    // Gives the pane its role; the pane owns the page.
    void usePage(WebPage* page);

    // Shows the pane on `parent` (or nowhere, for nullptr).
    void showOn(QWidget* parent);
    // Makes the pane fill what its parent's aligned bars leave free.
    void fillParent();

    // Starts loading and returns at once; an empty address loads a blank page.
    void navigate(const QString& address);
    void navigate(const QUrl& url);

    // Silent mode, as the pane's page takes it: only the player's can be silent.
    void setSilent(bool silent);
    bool isSilent() const;

private:
    // The role's page, also while another view shows it (full screen), when
    // asking the view would give a new page.
    QPointer<WebPage> m_page;
};

} // namespace korvani
