#pragma once
// The floors a step is measured against: the library calls it is made of, alone.

#include "episodes/EpisodeScan.h"

#include <QByteArray>

#include <pcre2.h>

namespace korvani::bench {

// ICU decoding the whole page as code page 936.
double icuFloorMs(const QByteArray& gbk, int repeats);

// The compiled, JIT-translated pattern and its match loop, nothing else.
class BareScan {
public:
    explicit BareScan(Scan scan);
    ~BareScan();
    BareScan(const BareScan&) = delete;
    BareScan& operator=(const BareScan&) = delete;

    // The match loop and the three groups of each match made into strings,
    // which is all a scan has to do.
    qsizetype rows(const QByteArray& subject) const;
    // The match loop alone, with or without PCRE2's UTF-8 check of the page.
    int count(const QByteArray& subject, bool checkUtf) const;

private:
    pcre2_code* m_code = nullptr;
    pcre2_match_data* m_data = nullptr;
    pcre2_match_context* m_context = nullptr;
    pcre2_jit_stack* m_stack = nullptr;
};

} // namespace korvani::bench
