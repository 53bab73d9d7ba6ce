#pragma once
// The application's default exception handler. No exception may cross Qt's
// event loop, so every handler runs its body through Guarded(), which hands
// any failure to HandleException and returns normally.

#include <QString>

#include <exception>
#include <utility>

namespace korvani {

// The text the box shows: the failure's own text, with a full stop added when
// its last character sorts after ".".
QString ExceptionMessage(const QString& text);
QString ExceptionText(const std::exception& error);

// Shows the failure in an error box titled with the application's name.
void HandleException(const std::exception& error);
void HandleUnknownException();

template <class Body>
void Guarded(Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        HandleException(error);
    } catch (...) {
        HandleUnknownException();
    }
}

} // namespace korvani
