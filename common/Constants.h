/*
 * Holds fixed texts as inline const objects, so the sources that include them share one object for
 * each. Some are joined from others when the program starts, and those that take the video site's
 * name from kMainHost need it defined above them. The tables work by position, the scan patterns
 * by capture group, and the markers and the placeholder by matching text exactly, so the order or
 * spelling of an entry is part of its meaning.
 */
#pragma once
// Every fixed text of the program: hosts, addresses, captions, markers,
// patterns and messages. Nothing here is configurable at run time.

#include <QString>
#include <QStringList>
#include <array>

namespace korvani {

// --- Hosts and addresses -------------------------------------------------

inline const QString kMainHost = QStringLiteral("www.videosite.example");

inline const QString kMakerHomePage = QStringLiteral("http://www.trelvane.example/");
inline const QString kStartPage = QStringLiteral("http://www.trelvane.example/adt/korvani001/start.html");
inline const QString kAdvertPage = QStringLiteral("http://www.trelvane.example/adt/korvani001/ad1.html");
inline const QString kUpdateInfoPage = QStringLiteral("http://weblog.example/trelvane/korvani-version.html");

// Channel addresses of PageControl1's tabs by index; an empty entry is a tab
// that loads nothing when selected.
inline const std::array<QString, 12> kChannelTabAddresses = {
    QString(),
    QStringLiteral("http://original.videosite.example/"),
    QStringLiteral("http://tv.videosite.example/"),
    QStringLiteral("http://movie.videosite.example/"),
    QStringLiteral("http://variety.videosite.example/"),
    QStringLiteral("http://anime.videosite.example/"),
    QStringLiteral("http://") + kMainHost + QStringLiteral("/top/"),
    QString(), QString(), QString(), QString(), QString(),
};

// Sub-category buttons carry the tags kFirstSubCategoryTag, kFirstSubCategoryTag + 1, ...
inline constexpr int kFirstSubCategoryTag = 100;
// A button's tag minus kFirstSubCategoryTag is the index here: tag 104 gives index 4, the sports
// channel, and the sixteen entries cover tags 100 to 115. Inserting an entry in the middle shifts
// the tags of those after it.
inline const std::array<QString, 16> kSubCategoryAddresses = {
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

// Addresses that a channel page opens in a new window and that name a video.
inline const QStringList kVideoLinkMarkers = {
    QStringLiteral("albumplay"), QStringLiteral("programs"), QStringLiteral("listplay")};

// --- Version and captions ------------------------------------------------

inline const QString kVersion = QStringLiteral("1.1");
inline const QString kApplicationTitle = QStringLiteral("Korvani");
// The version is written out here and in kPlayingPrefix, so a change of kVersion has to be
// repeated in both.
inline const QString kPlainCaption = QStringLiteral("Korvani无广告简易播放器Ver1.1");
inline const QString kPlayingPrefix = QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ");
inline const QString kStyleName = QStringLiteral("Auric");

// --- Fetching --------------------------------------------------------------

inline const QString kMethodGet = QStringLiteral("GET");
inline const QString kVideoPageCharset = QStringLiteral("GB2312");
// The update markers below contain Chinese characters, so they are found only in a page decoded
// with the charset it was really written in.
inline const QString kUpdatePageCharset = QStringLiteral("UTF-8");

// --- Update check ----------------------------------------------------------

inline const QString kVersionMarker = QStringLiteral("Korvani无广告播放器###");
inline const QString kUpdateAddressMarker = QStringLiteral("Korvani无广告更新地址###");
// The two markers above end in this same text, so a search for the end has to begin behind the
// marker: in "Korvani无广告播放器###1.2###" that gives 1.2, while a search from the marker's start would
// stop at its own ###.
inline const QString kEndMarker = QStringLiteral("###");
inline const QString kUpdatePromptText = QStringLiteral("已经有新版本是否更新?");
inline const QString kUpdatePromptTitle = QStringLiteral("更新提示");

// --- Context-menu entry ------------------------------------------------------

inline const QString kContextMenuKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt\\使用无广告Korvani播放器");
inline const QString kContextMenuPageName = QStringLiteral("korvani.html");

// --- Episode list and playback -----------------------------------------------

// The three scans; the link scan's pattern has the main host in its middle.
inline const QString kTitleScanPattern = QStringLiteral("iid:(.*?),.*?title:\"(.*?)\".*?icode:\"(.*?)\"");
inline const QString kLinkScanHead =
    QStringLiteral("iid=\"(.*?)\">.*?<div class=\"txt\"><h6><a title=\"(.*?)\" href=\"http://");
inline const QString kLinkScanTail = QStringLiteral("/programs/view/(.*?)/?fr=rec1\">");
// Has the same three groups in the same order as the title scan, with kw in place of title:
// iid:7,kw:"A",icode:"Zx9" gives 7, A and Zx9. The gaps between the fields are lazy, so each field
// is taken at its nearest following occurrence.
inline const QString kKwScanPattern = QStringLiteral("iid:(.*?),.*?kw:\"(.*?)\".*?icode:\"(.*?)\"");

inline const QString kPlayerPageTemplate =
    QStringLiteral("http://") + kMainHost + QStringLiteral("/programs/view/popplayer.action?iid_code=替&playTimePos=0");
// Must match the character in kPlayerPageTemplate exactly and occur there just once: with the code
// Zx9 put in its place, the address reads iid_code=Zx9&playTimePos=0.
inline const QString kPlayCodePlaceholder = QStringLiteral("替");
// In an address ending in /programs/view/8CM7kuR4cG8/ the text between this and the next
// kViewCodeEnd is the code 8CM7kuR4cG8.
inline const QString kViewCodeStart = QStringLiteral("/view/");
inline const QString kViewCodeEnd = QStringLiteral("/");

// --- Messages ------------------------------------------------------------------

inline const QString kEmptyAddressMessage = QStringLiteral("请输入播放器地址");
// The three sample addresses contain albumplay, programs and listplay, the same words as
// kVideoLinkMarkers, so a change to the markers calls for new samples here.
inline const QString kAddressFormatMessage =
    QStringLiteral("请输入正确格式播放地址 例:\r\n剧集地址:http://") + kMainHost +
    QStringLiteral("/albumplay/FgpMiUUsazU.html\r\n单页地址:http://") + kMainHost +
    QStringLiteral("/programs/view/8CM7kuR4cG8/\r\nKorvani单地址:http://") + kMainHost +
    QStringLiteral("/listplay/pxNEvm7DBls.html");
inline const QString kNotAvailableMessage = QStringLiteral("功能头疼中");
inline const QString kStyleNotFoundMessage = QStringLiteral("Style '%1' not found");
inline const QString kRegistryWriteFailedMessage = QStringLiteral("Failed to set data for '%1'");

} // namespace korvani
