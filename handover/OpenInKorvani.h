#pragma once

#include <QString>

namespace korvani {

// Plays a web address in Korvani: hands it to the running window, or starts
// one with it. Returns an error text, empty on success.
QString openInKorvani(const QString& address);

} // namespace korvani
