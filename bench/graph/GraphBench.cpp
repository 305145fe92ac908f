// Speed of the graph's figures: the well analysis summary of a million rows (goal: at most
// 100 ms).
#include "graph/ChartRows.h"
#include "graph/ChartTable.h"
#include "graph/Summary.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

ChartTable TableOf(int rows) {
    ChartTable t;
    t.Reserve(rows);
    for (int i = 0; i < rows; ++i) {
        // A flow wandering around 200 degrees, with some markers.
        const ChartPoint p{1490205933 + i, std::fmod(200.0 + 40.0 * std::sin(i * 0.001), 360.0),
                           50.0 + (i % 97), 12, std::uint8_t(i % 1000 == 0 ? 'A' : 0)};
        ChartRows::Append(t, p);
    }
    return t;
}

void BM_Summary(benchmark::State& state) {
    const ChartTable table = TableOf(int(state.range(0)));
    for (auto _ : state) {
        const SummaryFigures f = Summary::Compute(table);
        benchmark::DoNotOptimize(f.vectorAzimuth);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Summary)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
