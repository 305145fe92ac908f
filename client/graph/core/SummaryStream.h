#pragma once

#include "graph/core/Summary.h"
#include "graph/core/SummaryPeriod.h"

#include "framework/Result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The summary of rows that are read, not held: a well of any size is summarised in memory
// that does not grow with it (about 1 MB). Averages, extremes and the velocity vector come
// from sums taken as the rows go by; deviations need the averages first, and a median is
// found by narrowing down its value, 16 bits of it per pass over the rows. So the rows are
// read up to five times, and the figures are exactly those a table of the same rows gives
// (Period::Compute, Summary::Compute without a period): the same operations on the same
// numbers in the same order.
namespace SummaryStream {

// One row of the chart's table, as the summary takes it.
struct Row {
    std::int64_t time = 0; // seconds since 1970; the row's label is ChartRows::TimeLabel(time)
    double direction = 0.0;
    double velocity = 0.0;
    bool belowResolution = false;
};

// Hands every row, in table order, to `take`, and is called once for every pass over the
// rows. False: the rows could not be read (the caller knows why).
using Rows = std::function<bool(const std::function<void(const Row&)>& take)>;

// The figures of the rows in the period (every row without one). Fails when a pass failed
// (with no message: the caller knows why) or did not hand out the rows of the first (the
// file changed meanwhile).
ResultWith<SummaryFigures> Compute(const Rows& rows, const SummaryPeriod& period);

} // namespace SummaryStream
