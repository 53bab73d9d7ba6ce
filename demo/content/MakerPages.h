#pragma once
// The maker's pages: home, download, the start page and advert strip the
// program shows, and the update information it reads.

#include "DemoContent.h"

namespace korvani::demo {

Reply MakerHome(const SiteOptions& options);
Reply DownloadPage(const SiteOptions& options);
Reply StartPage();
Reply AdvertPage();
Reply UpdateInfoPage(const SiteOptions& options);

} // namespace korvani::demo
