#pragma once

#include <QString>
#include <stdexcept>

namespace korvani {

// A failure of a system component (transport, decoder, browser pane, ...),
// carrying the component's own description of what went wrong.
class SystemError : public std::runtime_error {
public:
    explicit SystemError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

} // namespace korvani
