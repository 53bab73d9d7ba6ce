#include "platform/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void loadKorvaniResources()
{
    Q_INIT_RESOURCE(korvani);
}

namespace korvani {

void loadResources()
{
    static const bool loaded = (loadKorvaniResources(), true);
    Q_UNUSED(loaded);
}

} // namespace korvani
