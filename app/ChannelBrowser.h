#pragma once
// The channel browser: one pane that moves between the channel tabs. Moving
// it, or choosing another sub-category, renews it (a fresh pane, a fresh
// history); its back/forward bar goes with it; and what its pages open in a
// new window is loaded instead of opened.

#include "app/BrowserPane.h"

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
    // pane; `toolBar` is the back/forward bar; a video link that a page
    // opens is handed to `playVideoLink`.
    ChannelBrowser(QWidget* owner, QToolBar* toolBar, QWidget* subCategoryTab,
                   std::function<void(const QString&)> playVideoLink);

    // The pane (its object name is "Web"), and the address it was last loaded with.
    BrowserPane* pane() const { return m_pane.data(); }
    const QString& lastAddress() const { return m_address; }

    // Puts the pane on `tab` with `url`, renewing it when it moves or when the
    // sub-category tab is asked for another address.
    void showChannel(QWidget* tab, const QString& url);
    void goBack();
    void goForward();
    // A page of the pane asks for a new window: it is always refused; a video
    // link is played, anything else on the web is loaded into the pane.
    void openRequestedWindow(QObject* sender, bool& cancel, const QString& url);

private:
    BrowserPane* newPane();
    void renew(QWidget* tab, const QString& url);

    QWidget* m_owner;
    QPointer<BrowserPane> m_pane;
    QString m_address; // the pane was last loaded with
    QToolBar* m_toolBar;
    QWidget* m_subCategoryTab;
    std::function<void(const QString&)> m_playVideoLink;
};

} // namespace korvani
