/*
 * Adds a feature to the disabled ones in the web engine's environment flags, keeping the flags
 * already there. withFeatureDisabled only works on text; its caller reads and writes the variable.
 */
#include "platform/ChromiumFeatures.h"

#include <QList>

namespace korvani {
namespace {

const char* const kFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
const QByteArray kDisableFeatures = "--disable-features=";
const QByteArray kMediaKeyHandling = "HardwareMediaKeyHandling";

} // namespace

QByteArray withFeatureDisabled(const QByteArray& flags, const QByteArray& feature)
{
    QList<QByteArray> words = flags.split(' ');
    // Searched from the back to meet the last switch first: adding C to "--disable-features=A
    // --disable-features=B" changes only the end, to "B,C".
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        if (!word->startsWith(kDisableFeatures))
            continue;
        const QByteArray list = word->mid(kDisableFeatures.size());
        if (list.split(',').contains(feature))
            return flags;
        *word += list.isEmpty() ? feature : ',' + feature;
        return words.join(' ');
    }
    const QByteArray added = kDisableFeatures + feature;
    return flags.trimmed().isEmpty() ? added : flags + ' ' + added;
}

void switchOffChromiumMediaPlayer()
{
    qputenv(kFlagsVariable, withFeatureDisabled(qgetenv(kFlagsVariable), kMediaKeyHandling));
}

} // namespace korvani
