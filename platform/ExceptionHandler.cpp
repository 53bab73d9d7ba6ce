/*
 * Turns a caught exception into a message and shows it in an error box; a further exception while
 * showing it is dropped.
 */
#include "platform/ExceptionHandler.h"

#include "platform/MessageBoxes.h"
#include "common/SystemError.h"

namespace korvani {

QString exceptionMessage(const QString& text)
{
    // Letters and digits sort after the full stop, so "Disk full" gains one, while "Done." and
    // "Done!" stay as they are.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

QString exceptionText(const std::exception& error)
{
    if (const auto* webError = dynamic_cast<const SystemError*>(&error))
        return webError->text();
    return QString::fromUtf8(error.what());
}

void handleException(const std::exception& error)
{
    // Showing the box must not throw out of a noexcept edge either.
    try {
        MessageBoxes::showError(exceptionMessage(exceptionText(error)));
    } catch (...) {
    }
}

void handleUnknownException()
{
    try {
        MessageBoxes::showError(exceptionMessage(QStringLiteral("Unknown failure")));
    } catch (...) {
    }
}

} // namespace korvani
