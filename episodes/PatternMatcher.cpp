/*
 * Finds successive matches of a pattern in UTF-8 text with PCRE2. The constructor takes compiled
 * code from a process-wide cache and adds match data, a match context and, for the JIT, a stack of
 * its own. setSubject() stores a pointer to the text and rewinds; each successful matchAgain()
 * then moves the offset to the end of its match and leaves the group offsets in the match data,
 * where groupSpan() and group() read them. Setting a subject therefore comes first, and groups are
 * read before the next search overwrites them.
 */
#include "episodes/PatternMatcher.h"

#include "common/SystemError.h"

#include <pcre2.h>

#include <map>
#include <mutex>

namespace korvani {
namespace {

const QString kOutOfMemory = QStringLiteral("Out of memory");

// These deleters let unique_ptr release PCRE2's objects through the library's own free functions,
// also when a constructor throws halfway.
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// The JIT stack starts at 32 KiB and may grow to 1 MiB; a match that needs more ends as an engine
// error, not as "no match".
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;

} // namespace

// A compiled pattern is shared by every matcher of the same pattern and
// engine: the program's patterns are fixed, and compiling them (with the JIT
// above all) would otherwise cost a load about as much as a scan.
struct CompiledPattern {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    // Set only when the JIT was asked for and its compilation succeeded; otherwise the same code
    // runs in the interpreter.
    bool jit = false;
};

namespace {

// Throws SystemError with PCRE2's own message when the pattern is invalid. The JIT step happens
// here, before the code is shared, because it modifies the code object; matching afterwards only
// reads it.
std::shared_ptr<const CompiledPattern> compile(const QString& pattern, PatternMatcher::Engine engine)
{
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compileContext(pcre2_compile_context_create(nullptr));
    if (!compileContext)
        throw SystemError(kOutOfMemory);
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);

    const QByteArray utf8 = pattern.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    auto compiled = std::make_shared<CompiledPattern>();
    compiled->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), static_cast<PCRE2_SIZE>(utf8.size()),
                                       PCRE2_UTF | PCRE2_DOTALL, &errorCode, &errorOffset, compileContext.get()));
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        throw SystemError(QString::fromUtf8(reinterpret_cast<const char*>(message)));
    }
    compiled->jit = engine == PatternMatcher::Engine::Jit && pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE) == 0;
    return compiled;
}

// The lock is held during compilation too, so two threads asking for the same pattern compile it
// once.
std::shared_ptr<const CompiledPattern> compiledOnce(const QString& pattern, PatternMatcher::Engine engine)
{
    static std::mutex mutex;
    static std::map<std::pair<QString, PatternMatcher::Engine>, std::shared_ptr<const CompiledPattern>> cache;
    const std::lock_guard lock(mutex);
    auto& entry = cache[{pattern, engine}];
    // If compile() throws, the map keeps a null entry, and the next request for that key tries
    // again.
    if (!entry)
        entry = compile(pattern, engine);
    return entry;
}

} // namespace

// What one matcher holds: the compiled code is shared, but the other three are written during a
// match and belong to this matcher alone.
struct PatternMatcher::Handles {
    std::shared_ptr<const CompiledPattern> compiled;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext;
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack;
};

PatternMatcher::PatternMatcher(const QString& pattern, Engine preferred) : m_handles(std::make_unique<Handles>())
{
    m_handles->compiled = compiledOnce(pattern, preferred);
    pcre2_code* const code = m_handles->compiled->code.get();
    // Sized from the pattern, so there is an offset pair for the whole match and for each capture
    // group.
    m_handles->matchData.reset(pcre2_match_data_create_from_pattern(code, nullptr));
    m_handles->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!m_handles->matchData || !m_handles->matchContext)
        throw SystemError(kOutOfMemory);

    if (m_handles->compiled->jit) {
        m_handles->jitStack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
        // With a null callback PCRE2 takes the last argument as the stack itself.
        if (m_handles->jitStack)
            pcre2_jit_stack_assign(m_handles->matchContext.get(), nullptr, m_handles->jitStack.get());
    }
    // Without its stack the JIT cannot run: the interpreter takes over.
    m_jit = m_handles->compiled->jit && m_handles->jitStack;
}

PatternMatcher::~PatternMatcher() = default;

// The limit lives in this matcher's own context, so other matchers sharing the compiled pattern
// keep theirs.
void PatternMatcher::setMatchLimit(uint32_t limit)
{
    pcre2_set_match_limit(m_handles->matchContext.get(), limit);
}

void PatternMatcher::setSubject(const QByteArray& utf8Subject, Utf8 validity)
{
    m_subject = &utf8Subject;
    m_offset = 0;
    m_checkedUtf = validity == Utf8::KnownValid;
    m_error = false;
}

bool PatternMatcher::matchAgain()
{
    // An offset equal to the size is still searched and ends as an ordinary "no match".
    if (!m_subject || m_offset > static_cast<size_t>(m_subject->size()))
        return false;
    // The first search validates the whole subject as UTF-8; later ones
    // skip that, or each would check the rest of the page again.
    uint32_t options = PCRE2_NOTEMPTY;
    if (m_checkedUtf)
        options |= PCRE2_NO_UTF_CHECK;
    if (!m_jit)
        options |= PCRE2_NO_JIT;
    const int rc = pcre2_match(m_handles->compiled->code.get(), reinterpret_cast<PCRE2_SPTR>(m_subject->constData()),
                               static_cast<PCRE2_SIZE>(m_subject->size()), m_offset, options,
                               m_handles->matchData.get(), m_handles->matchContext.get());
    // A failure leaves m_offset where it was; only an outcome other than "no match" counts as an
    // error.
    if (rc < 0) {
        m_error = rc != PCRE2_ERROR_NOMATCH;
        return false;
    }
    m_checkedUtf = true;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_handles->matchData.get());
    // The next search starts at the end of this match. PCRE2_NOTEMPTY matters here: an empty match
    // could leave the offset unchanged and be found again without end.
    m_offset = ovector[1];
    return true;
}

// Offsets lie in pairs, pair 0 being the whole match: group 2 with ovector[4] = 10 and ovector[5]
// = 14 gives begin 10, length 4. A number outside the pattern's groups gives the empty span.
PatternMatcher::Span PatternMatcher::groupSpan(int n) const
{
    if (!m_subject || n < 0 || static_cast<uint32_t>(n) >= pcre2_get_ovector_count(m_handles->matchData.get()))
        return {};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_handles->matchData.get());
    const PCRE2_SIZE begin = ovector[2 * n];
    const PCRE2_SIZE end = ovector[2 * n + 1];
    // PCRE2_UNSET marks a group that took no part; the second test keeps the length from going
    // negative.
    if (begin == PCRE2_UNSET || end < begin)
        return {};
    return {static_cast<qsizetype>(begin), static_cast<qsizetype>(end - begin)};
}

QString PatternMatcher::group(int n) const
{
    const Span span = groupSpan(n);
    if (!m_subject || span.length == 0)
        return QString();
    return QString::fromUtf8(m_subject->constData() + span.begin, span.length);
}

} // namespace korvani
