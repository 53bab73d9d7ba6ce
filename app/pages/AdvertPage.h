#pragma once

#include "app/pages/WebPage.h"

namespace korvani {

// The advert strip's page: a window the user asked for (a click, a key)
// opens in the desktop browser; windows a page opens by itself are refused.
class AdvertPage : public WebPage {
    Q_OBJECT
public:
    explicit AdvertPage(QObject* parent);
};

} // namespace korvani
