#include "app/pages/PaneProfile.h"

#include <QWebEngineProfile>

namespace korvani {

QWebEngineProfile* PaneProfile()
{
    return QWebEngineProfile::defaultProfile();
}

} // namespace korvani
