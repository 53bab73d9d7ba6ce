#pragma once
// The hosts and addresses that more than one part of the program (and the
// demo site standing in for them) must agree on.

#include <QString>

namespace korvani {

// The video site: its scans, its player page and its channel pages.
inline const QString kMainHost = QStringLiteral("www.videosite.example");
// The site sends its pages in this charset.
inline const QString kVideoPageCharset = QStringLiteral("GB2312");

// The maker's own pages, read at start.
inline const QString kMakerHomePage = QStringLiteral("http://www.trelvane.example/");
inline const QString kStartPage = QStringLiteral("http://www.trelvane.example/adt/korvani001/start.html");
inline const QString kAdvertPage = QStringLiteral("http://www.trelvane.example/adt/korvani001/ad1.html");
inline const QString kUpdateInfoPage = QStringLiteral("http://weblog.example/trelvane/korvani-version.html");
inline const QString kUpdatePageCharset = QStringLiteral("UTF-8");

} // namespace korvani
