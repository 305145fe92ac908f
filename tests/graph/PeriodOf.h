#pragma once

#include "graph/core/SummaryPeriod.h"

// A summary period from its texts as the dialog takes them ("HH:MM" or "HH:MM:SS"; null for
// an open end) and the minutes skipped at its start.
inline SummaryPeriod PeriodOf(const char* from, const char* to, int skip = 0) {
    SummaryPeriod p;
    if (from)
        p.from = SummaryPeriod::ParseTime(from);
    if (to)
        p.to = SummaryPeriod::ParseTime(to);
    p.skipMinutes = skip;
    return p;
}
