#pragma once
// The channel browser: one pane that moves between the channel tabs. Moving
// it, or choosing another sub-category, renews it (a fresh pane, a fresh
// history); its back/forward bar goes with it; and what its pages open in a
// new window is loaded instead of opened.

#include "app/browser.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class QToolBar;

namespace korvani {

// Channel addresses of the window's tabs by index; an empty entry is a tab
// that loads nothing when selected.
extern const std::array<QString, 12> kChannelTabAddresses;
// Sub-category buttons carry the tags kFirstSubCategoryTag, kFirstSubCategoryTag + 1, ...
inline constexpr int kFirstSubCategoryTag = 100;
extern const std::array<QString, 16> kSubCategoryAddresses;

class ChannelBrowser : public QObject {
    Q_OBJECT
public:
    // `owner` owns every pane; `toolBar` is the back/forward bar; a video
    // link that a page opens is handed to `playVideoLink`.
    explicit ChannelBrowser(QWidget* owner);
    // The window's bar and sub-category tab, once its controls exist.
    void attach(QToolBar* toolBar, QWidget* subCategoryTab, std::function<void(const QString&)> playVideoLink);

    QPointer<TWebBrowser> Web; // the pane
    QString xiaolei;           // the address the pane was last loaded with

    // A first pane, on no tab yet.
    void create();
    // Puts the pane on `tab` with `url`, renewing it when it moves or when the
    // sub-category tab is asked for another address.
    void SetWeb(QWidget* tab, const QString& url);
    void goBack();
    void goForward();
    // A page of the pane asks for a new window: it is always refused; a video
    // link is played, anything else on the web is loaded into the pane.
    void NewWindow3(QObject* sender, bool& cancel, const QString& url);

private:
    TWebBrowser* newPane();
    void renew(QWidget* tab, const QString& url);

    QWidget* m_owner;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_subCategoryTab = nullptr;
    std::function<void(const QString&)> m_playVideoLink;
};

} // namespace korvani
