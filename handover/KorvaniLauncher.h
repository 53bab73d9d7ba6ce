#pragma once

#include <QString>

namespace korvani {

// Starts the korvani beside this program (or else the one on PATH) with the
// address as its one argument, detached: it outlives this process and never
// holds the caller's pipes. Returns an error text, empty on success.
QString startKorvaniDetached(const QString& address);

} // namespace korvani
