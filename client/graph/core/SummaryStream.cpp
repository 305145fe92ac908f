#include "graph/core/SummaryStream.h"

#include "graph/core/ChartRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kDigitBits = 16;
constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;

// A key whose unsigned order is the order of the numbers: the sign bit flipped for positive
// numbers, every bit for negative ones. Zero and minus zero compare equal, as in a sort, and
// share a key.
std::uint64_t KeyOf(double v) {
    if (v == 0.0)
        v = 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}

double ValueOf(std::uint64_t key) {
    const std::uint64_t bits = key >> 63 ? key & ~(std::uint64_t(1) << 63) : ~key;
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Finds the value of a given rank (from 0, ascending) among the values of several passes:
// each pass counts the values that share the key bits found so far by their next 16 bits,
// and the bucket that holds the rank gives those bits.
class RankSelect {
public:
    void Add(double v) {
        const std::uint64_t key = KeyOf(v);
        if (m_shift < 64 && key >> m_shift != m_prefix)
            return;
        ++m_counts[std::size_t(key >> (m_shift - kDigitBits)) & (kBuckets - 1)];
    }
    // After a pass over all values; false when the counts cannot hold the rank (the values
    // of this pass were not those of the first).
    bool Narrow(std::uint64_t rank) {
        std::uint64_t below = m_below;
        std::size_t bucket = 0;
        while (bucket < kBuckets && below + m_counts[bucket] <= rank)
            below += m_counts[bucket++];
        if (bucket == kBuckets)
            return false;
        m_below = below;
        m_prefix = m_prefix << kDigitBits | bucket;
        m_shift -= kDigitBits;
        std::fill(m_counts.begin(), m_counts.end(), 0u);
        return true;
    }
    bool Found() const { return m_shift == 0; }
    double Value() const { return ValueOf(m_prefix); }

private:
    std::vector<std::uint32_t> m_counts = std::vector<std::uint32_t>(kBuckets, 0u);
    std::uint64_t m_prefix = 0;
    std::uint64_t m_below = 0; // values with a smaller key than any in the prefix
    int m_shift = 64;
};

// The middle value of n, or the mean of the two middle ones (the lower middle one is
// followed as well, so that passes may begin before n is known).
class MedianSelect {
public:
    void Add(double v) {
        m_upper.Add(v);
        m_lower.Add(v);
    }
    bool Narrow(std::uint64_t n) {
        return m_upper.Narrow(n / 2) && (n % 2 != 0 || m_lower.Narrow(n / 2 - 1));
    }
    bool Found() const { return m_upper.Found(); }
    double Value(std::uint64_t n) const {
        return n % 2 ? m_upper.Value() : (m_lower.Value() + m_upper.Value()) / 2.0;
    }

private:
    RankSelect m_upper;
    RankSelect m_lower;
};

// Average, extremes and the sum of squares of one column, taken as a table's summary takes
// them: in row order, the extremes starting from the first value.
struct Moments {
    std::uint64_t count = 0;
    double sum = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double squares = 0.0;
    void Add(double v) {
        if (count++ == 0) {
            minimum = v;
            maximum = v;
        }
        sum += v;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    double Average() const { return sum / double(count); }
    void AddSquare(double v, double average) { squares += (v - average) * (v - average); }
    SummaryFigures::Spread Spread(double median) const {
        SummaryFigures::Spread s;
        s.average = Average();
        s.minimum = minimum;
        s.maximum = maximum;
        s.stdDev = std::sqrt(squares / double(count));
        s.median = median;
        return s;
    }
};

} // namespace

ResultWith<SummaryFigures> SummaryStream::Compute(const Rows& rows, const SummaryPeriod& period) {
    const auto fail = [](const QString& reason) {
        return ResultWith<SummaryFigures>::Failure(Result::Failure(reason));
    };
    const QString changed = QStringLiteral("the rows changed while they were read");
    // Each pass hands the rows of the period to `take` and counts them.
    const auto pass = [&](const std::function<void(const Row&)>& take, std::uint64_t& counted) {
        PeriodFilter filter(period);
        counted = 0;
        return rows([&](const Row& r) {
            if (filter.Take(period.IsSet() ? std::optional<int>(ChartRows::SecondOfDay(r.time))
                                           : std::nullopt)) {
                ++counted;
                take(r);
            }
        });
    };

    // The first pass: every row's time; the sums, the velocity extremes and the first bits
    // of the velocity median of the period's rows.
    std::uint64_t all = 0, n = 0;
    std::int64_t firstAll = 0, lastAll = 0, first = 0, last = 0;
    SummarySums sums;
    Moments velocity;
    MedianSelect velocityMedian;
    int belowResolution = 0;
    {
        PeriodFilter filter(period);
        const bool read = rows([&](const Row& r) {
            if (all++ == 0)
                firstAll = r.time;
            lastAll = r.time;
            if (!filter.Take(period.IsSet() ? std::optional<int>(ChartRows::SecondOfDay(r.time))
                                            : std::nullopt))
                return;
            if (n++ == 0)
                first = r.time;
            last = r.time;
            sums.Add(r.direction, r.velocity);
            velocity.Add(r.velocity);
            velocityMedian.Add(r.velocity);
            belowResolution += r.belowResolution ? 1 : 0;
        });
        if (!read)
            return fail({});
    }

    SummaryFigures f;
    sums.FillVector(f);
    f.belowResolution = belowResolution;
    if (n > 0) {
        f.firstTime = ChartRows::TimeLabel(first);
        f.lastTime = ChartRows::TimeLabel(last);
        if (!velocityMedian.Narrow(n))
            return fail(changed);
        // The directions are taken turned so that their mean sits at 180 degrees.
        const double mean = Summary::MeanDirection(sums);
        const double velocityAverage = velocity.Average();
        Moments direction;
        MedianSelect directionMedian;
        // The second pass takes the velocity deviations and the turned directions' sums, the
        // third their deviations; every pass narrows the medians down until both are found.
        for (int p = 2; !velocityMedian.Found() || !directionMedian.Found(); ++p) {
            const bool velocityOpen = !velocityMedian.Found();
            const double directionAverage = p >= 3 ? direction.Average() : 0.0;
            std::uint64_t counted = 0;
            const bool read = pass(
                [&](const Row& r) {
                    const double d = Summary::NormalizeDegrees(r.direction - mean + 180.0);
                    if (p == 2) {
                        velocity.AddSquare(r.velocity, velocityAverage);
                        direction.Add(d);
                    } else if (p == 3) {
                        direction.AddSquare(d, directionAverage);
                    }
                    if (velocityOpen)
                        velocityMedian.Add(r.velocity);
                    directionMedian.Add(d);
                },
                counted);
            if (!read)
                return fail({});
            if (counted != n || (velocityOpen && !velocityMedian.Narrow(n)) ||
                !directionMedian.Narrow(n))
                return fail(changed);
        }
        f.velocity = velocity.Spread(velocityMedian.Value(n));
        f.direction = direction.Spread(directionMedian.Value(n));
        const double turnBack = mean - 180.0;
        f.direction.average = Summary::NormalizeDegrees(f.direction.average + turnBack);
        f.direction.median = Summary::NormalizeDegrees(f.direction.median + turnBack);
        f.direction.minimum = Summary::NormalizeDegrees(f.direction.minimum + turnBack);
        f.direction.maximum = Summary::NormalizeDegrees(f.direction.maximum + turnBack);
    }
    if (period.IsSet()) {
        const QString counts = QStringLiteral("(%1 of %2 points)").arg(n).arg(all);
        f.period = n == 0 ? QStringLiteral("no points ") + counts
                          : QStringLiteral("%1 - %2 %3").arg(f.firstTime, f.lastTime, counts);
        f.firstTime = all > 0 ? ChartRows::TimeLabel(firstAll) : QString();
        f.lastTime = all > 0 ? ChartRows::TimeLabel(lastAll) : QString();
    }
    return ResultWith<SummaryFigures>::Success(f);
}
