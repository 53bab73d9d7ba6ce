#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace korvani {

// One compiled pattern over PCRE2, UTF-8 mode, "." matching line breaks and
// any Unicode newline sequence as newline. Steps through successive,
// non-overlapping, non-empty matches of one subject.
//
// The JIT is used where the platform has it: the interpreter restarts its
// match limit at every start position, so a hostile page can keep it busy
// for many seconds where the JIT needs milliseconds. Rows are the same
// wherever the interpreter finishes.
class PatternMatcher {
public:
    enum class Engine { Jit, Interpreter };

    explicit PatternMatcher(const QString& pattern, Engine preferred = Engine::Jit);
    ~PatternMatcher();
    PatternMatcher(const PatternMatcher&) = delete;
    PatternMatcher& operator=(const PatternMatcher&) = delete;

    bool usesJit() const { return m_jit; }

    // Sets the text to search; the search starts again from its first byte.
    // The subject must outlive the matching.
    void setSubject(const QByteArray& utf8Subject);

    // Finds the next match after the previous one. False when there is none,
    // or when the engine reports any error (match limit, bad UTF-8, ...).
    bool matchAgain();

    // The text of group n of the last match; empty when it took no part.
    QString group(int n) const;

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    bool m_jit = false;
    const QByteArray* m_subject = nullptr;
    size_t m_offset = 0;
    bool m_checkedUtf = false;
};

} // namespace korvani
