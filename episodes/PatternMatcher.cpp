#include "episodes/PatternMatcher.h"

#include "common/SystemError.h"

#include <pcre2.h>

namespace korvani {
namespace {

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

constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;

} // namespace

struct PatternMatcher::Handles {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext;
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack;
};

PatternMatcher::PatternMatcher(const QString& pattern, Engine preferred) : m_handles(std::make_unique<Handles>())
{
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compileContext(pcre2_compile_context_create(nullptr));
    if (!compileContext)
        throw SystemError(QStringLiteral("Out of memory"));
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);

    const QByteArray utf8 = pattern.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    m_handles->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), static_cast<PCRE2_SIZE>(utf8.size()),
                                        PCRE2_UTF | PCRE2_DOTALL, &errorCode, &errorOffset, compileContext.get()));
    if (!m_handles->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        throw SystemError(QString::fromUtf8(reinterpret_cast<const char*>(message)));
    }
    m_handles->matchData.reset(pcre2_match_data_create_from_pattern(m_handles->code.get(), nullptr));
    m_handles->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!m_handles->matchData || !m_handles->matchContext)
        throw SystemError(QStringLiteral("Out of memory"));

    if (preferred == Engine::Jit && pcre2_jit_compile(m_handles->code.get(), PCRE2_JIT_COMPLETE) == 0) {
        m_handles->jitStack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
        if (m_handles->jitStack) {
            pcre2_jit_stack_assign(m_handles->matchContext.get(), nullptr, m_handles->jitStack.get());
            m_jit = true;
        }
    }
}

PatternMatcher::~PatternMatcher() = default;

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
    if (!m_subject || m_offset > static_cast<size_t>(m_subject->size()))
        return false;
    // The first search validates the whole subject as UTF-8; later ones
    // skip that, or each would check the rest of the page again.
    uint32_t options = PCRE2_NOTEMPTY;
    if (m_checkedUtf)
        options |= PCRE2_NO_UTF_CHECK;
    const int rc = pcre2_match(m_handles->code.get(), reinterpret_cast<PCRE2_SPTR>(m_subject->constData()),
                               static_cast<PCRE2_SIZE>(m_subject->size()), m_offset, options,
                               m_handles->matchData.get(), m_handles->matchContext.get());
    if (rc < 0) {
        m_error = rc != PCRE2_ERROR_NOMATCH;
        return false;
    }
    m_checkedUtf = true;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_handles->matchData.get());
    m_offset = ovector[1];
    return true;
}

QString PatternMatcher::group(int n) const
{
    if (!m_subject || n < 0 || static_cast<uint32_t>(n) >= pcre2_get_ovector_count(m_handles->matchData.get()))
        return QString();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_handles->matchData.get());
    const PCRE2_SIZE begin = ovector[2 * n];
    const PCRE2_SIZE end = ovector[2 * n + 1];
    if (begin == PCRE2_UNSET || end < begin)
        return QString();
    return QString::fromUtf8(m_subject->constData() + begin, static_cast<qsizetype>(end - begin));
}

} // namespace korvani
