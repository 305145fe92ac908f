#include "graph/core/SummaryStream.h"
#include "graph/core/ChartRows.h"
#include "graph/core/ChartTable.h"
#include "graph/core/SummaryPeriod.h"

#include "PeriodOf.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Rows = std::vector<SummaryStream::Row>;

// The chart's table of the rows, as the graph and a bulk load build it.
ChartTable TableOf(const Rows& rows) {
    ChartTable t;
    for (const SummaryStream::Row& r : rows)
        ChartRows::Append(t, {r.time, r.direction, r.velocity, 5, 0, r.belowResolution});
    return t;
}

// Hands the rows out once per pass, counting the passes.
SummaryStream::Rows Source(const Rows& rows, int* passes = nullptr) {
    return [&rows, passes](const std::function<void(const SummaryStream::Row&)>& take) {
        if (passes)
            ++*passes;
        for (const SummaryStream::Row& r : rows)
            take(r);
        return true;
    };
}

constexpr std::int64_t kStart = 1490191533; // a March afternoon

// `n` rows `step` seconds apart; direction and velocity of row i from `value`.
Rows Generated(int n, int step, const std::function<std::pair<double, double>(int)>& value,
               int belowEvery = 0) {
    Rows rows;
    for (int i = 0; i < n; ++i) {
        const auto [d, v] = value(i);
        rows.push_back({kStart + std::int64_t(i) * step, d, v, belowEvery && i % belowEvery == 0});
    }
    return rows;
}

} // namespace

// The figures read in passes are those of the table, to the last bit, for every kind of
// well: even and odd counts, ties, points below resolution, directions around north and
// without a mean, periods that cut the log, also across midnight.
TEST(SummaryStream, GivesTheFiguresOfTheTable) {
    std::mt19937 random(27);
    std::uniform_real_distribution<double> angle(0.0, 360.0), speed(0.0, 500.0);
    const Rows continuous = Generated(
        10001, 13, [&](int) { return std::pair(angle(random), speed(random)); }, 7);
    const Rows even = Rows(continuous.begin(), continuous.end() - 1);
    // Few distinct values: many ties at and around the middle.
    const Rows ties = Generated(4000, 9, [](int i) {
        return std::pair(double(i % 3 * 5 + 350) - (i % 2) * 360, double(i % 4));
    });
    const Rows same = Generated(1000, 1, [](int) { return std::pair(90.0, 12.5); });
    const Rows north =
        Generated(6, 60, [](int i) { return std::pair(i % 2 ? 350.0 + i : 10.0 - i, i * 1.5); });
    // Vectors that cancel out: no mean direction, the directions are taken as they are.
    const Rows cancel = Generated(4, 60, [](int i) { return std::pair(i * 90.0, 10.0); });
    // Values far apart in size and sign, and zeros of both signs.
    const Rows extremes = Generated(9, 60, [](int i) {
        const double v[] = {0.0, -0.0, 1e-300, 5e-324, 1e300, -3.5, 7.25, 0.0, 1e-5};
        return std::pair(i * 40.0, v[i]);
    });
    const struct {
        const char* what;
        Rows rows;
        SummaryPeriod period;
    } cases[] = {
        {"no rows", {}, {}},
        {"one row", Rows(north.begin(), north.begin() + 1), {}},
        {"two rows", Rows(north.begin(), north.begin() + 2), {}},
        {"odd count", continuous, {}},
        {"even count", even, {}},
        {"ties", ties, {}},
        {"all alike", same, {}},
        {"around north", north, {}},
        {"no mean direction", cancel, {}},
        {"extremes", extremes, {}},
        {"skip minutes", continuous, PeriodOf(nullptr, nullptr, 90)},
        {"from and to", even, PeriodOf("20:00", "03:30")}, // across midnight
        {"from only, next day", continuous, PeriodOf("15:00", nullptr)},
        {"a period without rows", ties, PeriodOf("03:00", "03:01")},
        {"ties in a period", ties, PeriodOf(nullptr, "14:20:00", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int passes = 0;
        const ResultWith<SummaryFigures> streamed =
            SummaryStream::Compute(Source(c.rows, &passes), c.period);
        ASSERT_TRUE(streamed.result.ok);
        EXPECT_EQ(streamed.value, Period::Compute(TableOf(c.rows), c.period));
        EXPECT_LE(passes, 5);
    }
}

// A file that changes between the passes, or cannot be read, gives no figures rather than
// figures of a mixture.
TEST(SummaryStream, RowsThatChangeOrFailGiveNoFigures) {
    const Rows rows = Generated(101, 5, [](int i) { return std::pair(i * 3.0, i * 0.5); });
    int pass = 0;
    const SummaryStream::Rows growing =
        [&](const std::function<void(const SummaryStream::Row&)>& take) {
            ++pass;
            for (const SummaryStream::Row& r : rows)
                take(r);
            if (pass > 1)
                take(rows.back()); // a record appended meanwhile
            return true;
        };
    const Result grown = SummaryStream::Compute(growing, {}).result;
    EXPECT_FALSE(grown.ok);
    EXPECT_EQ(grown.message, QStringLiteral("the rows changed while they were read"));

    // Same count, other values: the median's buckets no longer hold its rank.
    pass = 0;
    const SummaryStream::Rows shifting =
        [&](const std::function<void(const SummaryStream::Row&)>& take) {
            ++pass;
            for (SummaryStream::Row r : rows) {
                if (pass > 1)
                    r.velocity = -1.0;
                take(r);
            }
            return true;
        };
    EXPECT_FALSE(SummaryStream::Compute(shifting, {}).result.ok);

    const SummaryStream::Rows failing = [](const std::function<void(const SummaryStream::Row&)>&) {
        return false;
    };
    EXPECT_FALSE(SummaryStream::Compute(failing, {}).result.ok);
}
