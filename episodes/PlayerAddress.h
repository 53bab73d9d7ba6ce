#pragma once

#include <QString>

namespace korvani {

// The pop-up player page's address for a play code, inserted unchanged.
QString playerAddress(const QString& playCode);

// Where the play code comes from is decided by the address box's text at the
// time of playing: a single-page address carries its own code, a series or
// playlist address uses the row's.
enum class PlaySource { FromAddress, FromRow, Nothing };
PlaySource playSourceFor(const QString& address);

// The code between the first "/view/" of an address and the next "/".
QString codeFromAddress(const QString& address);

} // namespace korvani
