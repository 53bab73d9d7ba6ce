/*
 * Cuts a version and an address out of a page by their text markers, then compares that version
 * with the running one.
 */
#include "text/UpdateCheck.h"

#include "text/TextBetween.h"

namespace korvani {
namespace {

const QString kVersionMarker = QStringLiteral("Korvani无广告播放器###");
const QString kUpdateAddressMarker = QStringLiteral("Korvani无广告更新地址###");
const QString kEndMarker = QStringLiteral("###");

} // namespace

PublishedUpdate readUpdatePage(const QString& page)
{
    return {TextBetween(page, kVersionMarker, kEndMarker), TextBetween(page, kUpdateAddressMarker, kEndMarker)};
}

bool offersUpdate(const PublishedUpdate& published, const QString& runningVersion)
{
    // Any difference counts, not just a higher number: published "2.0" against running "2.1" gives
    // true.
    return published.version != runningVersion;
}

} // namespace korvani
