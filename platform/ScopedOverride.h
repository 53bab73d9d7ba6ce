#pragma once

#include <utility>

namespace korvani {

// Replaces a seam's current value for as long as the guard lives; tests use
// it to take over message boxes, the browser hand-over or the command line.
template <class T>
class ScopedOverride {
public:
    ScopedOverride(T& slot, T value) : m_slot(slot), m_previous(std::exchange(slot, std::move(value))) {}
    ~ScopedOverride() { m_slot = std::move(m_previous); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T& m_slot;
    T m_previous;
};

} // namespace korvani
