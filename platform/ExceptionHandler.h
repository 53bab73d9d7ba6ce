#pragma once
// The application's default exception handler. No exception may cross Qt's
// event loop, so every handler runs its body through guarded(), which hands
// any failure to handleException and returns normally.

#include <QString>

#include <exception>
#include <utility>

namespace korvani {

// The text the box shows: the failure's own text, with a full stop added when
// its last character sorts after ".".
QString exceptionMessage(const QString& text);
QString exceptionText(const std::exception& error);

// Shows the failure in an error box titled with the application's name.
void handleException(const std::exception& error);
void handleUnknownException();

template <class Body>
void guarded(Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        handleException(error);
    } catch (...) {
        handleUnknownException();
    }
}

} // namespace korvani
