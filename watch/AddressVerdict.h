#pragma once
// The one verdict on an address before anything is fetched, in the words the
// user is shown.

#include <QString>

namespace korvani {

// Why a load of `address` does not start (empty, or not of a video page's
// form); empty when it may.
QString loadRefusal(const QString& address);

// Why an address from outside (a hand-over) is refused: a load's refusal, or
// a scheme the fetch would refuse; empty when it is taken.
QString handOverRefusal(const QString& address);

} // namespace korvani
