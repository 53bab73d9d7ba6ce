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
    // Ready at once, with a first pane on no tab yet. `owner` owns every
    // pane; `web` and `lastAddress` are the owner's fields that name the
    // pane and the address it was last loaded with; `toolBar` is the
    // back/forward bar; a video link that a page opens is handed to
    // `playVideoLink`.
    ChannelBrowser(QWidget* owner, QPointer<TWebBrowser>& web, QString& lastAddress, QToolBar* toolBar,
                   QWidget* subCategoryTab, std::function<void(const QString&)> playVideoLink);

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
    QPointer<TWebBrowser>& Web; // the pane
    QString& xiaolei;           // the address the pane was last loaded with
    QToolBar* m_toolBar;
    QWidget* m_subCategoryTab;
    std::function<void(const QString&)> m_playVideoLink;
};

} // namespace korvani
