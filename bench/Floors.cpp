/*
 * Times ICU's bare decoding and runs a scan's pattern directly on PCRE2, to give the program's own
 * steps something to be compared with. BareScan compiles once in its constructor, and its loops
 * then share one match block, context and JIT stack.
 */
#include "Floors.h"

#include "Timing.h"

#include <QString>

#include <unicode/ucnv.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace korvani::bench {

double icuFloorMs(const QByteArray& gbk, int repeats)
{
    // GBK gives at most one UTF-16 unit per byte, so the page's size is room enough.
    std::vector<UChar> buffer(static_cast<size_t>(gbk.size()) + 16);
    return medianMs(repeats, [&] {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GBK", &status), &ucnv_close);
        ucnv_toUChars(converter.get(), buffer.data(), static_cast<int32_t>(buffer.size()), gbk.constData(),
                      static_cast<int32_t>(gbk.size()), &status);
        if (U_FAILURE(status))
            std::fprintf(stderr, "ICU floor failed: %s\n", u_errorName(status));
    });
}

BareScan::BareScan(Scan scan)
{
    const QByteArray pattern = scanPattern(scan).toUtf8();
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), static_cast<PCRE2_SIZE>(pattern.size()),
                           PCRE2_UTF | PCRE2_DOTALL, &error, &offset, context);
    pcre2_compile_context_free(context);
    pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    // Sized from the pattern, so there is a slot for each of its groups. The const loops write
    // into it, so one BareScan must not run on two threads at once.
    m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
    m_context = pcre2_match_context_create(nullptr);
    // Starts at 32 KiB and may grow to 1 MiB; a match that needs more fails, which ends the loops
    // below.
    m_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(m_context, nullptr, m_stack);
}

BareScan::~BareScan()
{
    pcre2_jit_stack_free(m_stack);
    pcre2_match_context_free(m_context);
    pcre2_match_data_free(m_data);
    pcre2_code_free(m_code);
}

qsizetype BareScan::rows(const QByteArray& subject) const
{
    PCRE2_SIZE offset = 0;
    std::vector<std::array<QString, 3>> found;
    const auto text = [&](const PCRE2_SIZE* v, int n) {
        // Group n lies between v[2n] and v[2n + 1], so group 2 runs from v[4] to v[5].
        return QString::fromUtf8(subject.constData() + v[2 * n], static_cast<qsizetype>(v[2 * n + 1] - v[2 * n]));
    };
    // Without PCRE2's check the subject must already be valid UTF-8. Any negative result, no match
    // or an error, ends the loop.
    while (pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.constData()), static_cast<PCRE2_SIZE>(subject.size()),
                       offset, PCRE2_NOTEMPTY | PCRE2_NO_UTF_CHECK, m_data, m_context) >= 0) {
        const PCRE2_SIZE* v = pcre2_get_ovector_pointer(m_data);
        found.push_back({text(v, 2), text(v, 3), text(v, 1)});
        offset = v[1];
    }
    return static_cast<qsizetype>(found.size());
}

int BareScan::count(const QByteArray& subject, bool checkUtf) const
{
    PCRE2_SIZE offset = 0;
    uint32_t options = PCRE2_NOTEMPTY | (checkUtf ? 0 : PCRE2_NO_UTF_CHECK);
    int matches = 0;
    while (pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.constData()), static_cast<PCRE2_SIZE>(subject.size()),
                       offset, options, m_data, m_context) >= 0) {
        offset = pcre2_get_ovector_pointer(m_data)[1];
        // The first call has checked the whole page, so later ones skip it; otherwise the check
        // would be paid for again at each match.
        options |= PCRE2_NO_UTF_CHECK;
        ++matches;
    }
    return matches;
}

} // namespace korvani::bench
