#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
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

    // Lowers the engine's work limit per start position (PCRE2's default is
    // ten million steps); the tests use it to keep the interpreter short.
    void setMatchLimit(uint32_t limit);

    // Whether the engine checks the subject is UTF-8 before the first search.
    // The check reads the whole subject and costs several times a scan, so it
    // is left out only for bytes that are valid by construction; anything
    // else must be checked, or the engine may read out of bounds.
    enum class Utf8 { Check, KnownValid };

    // Sets the text to search; the search starts again from its first byte.
    // The subject must outlive the matching.
    void setSubject(const QByteArray& utf8Subject, Utf8 validity = Utf8::Check);

    // Finds the next match after the previous one. False when there is none,
    // or when the engine reports any error (match limit, bad UTF-8, ...).
    bool matchAgain();

    // The text of group n of the last match; empty when it took no part.
    QString group(int n) const;
    // Where group n of the last match lies in the subject, in bytes; an
    // empty span at 0 when it took no part.
    struct Span {
        qsizetype begin = 0;
        qsizetype length = 0;
    };
    Span groupSpan(int n) const;

    // True when the last matchAgain() ended on an engine error (match limit,
    // bad UTF-8, ...) rather than on running out of matches.
    bool stoppedOnError() const { return m_error; }

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    bool m_jit = false;
    const QByteArray* m_subject = nullptr;
    size_t m_offset = 0;
    bool m_checkedUtf = false;
    bool m_error = false;
};

} // namespace korvani
