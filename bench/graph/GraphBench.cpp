// Speed of the graph's core: the well analysis summary of a million rows (goal: at most
// 100 ms), reading the chart model file of a million rows (goal: within 1 s), and adding
// one row to a table of 10 or of a million rows (goal: the same cost).
#include "graph/ChartModelFile.h"
#include "graph/ChartRows.h"
#include "graph/ChartTable.h"
#include "graph/Summary.h"

#include <QTemporaryDir>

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

void BM_ModelFileRead(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.VTC"));
    ChartModel model;
    model.table = TableOf(int(state.range(0)));
    if (!ChartModelFile::Write(path, model).ok)
        state.SkipWithError("cannot write the model");
    for (auto _ : state) {
        ChartModel back;
        benchmark::DoNotOptimize(ChartModelFile::Read(path, back).ok);
    }
}
BENCHMARK(BM_ModelFileRead)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AppendRow(benchmark::State& state) {
    ChartTable table = TableOf(int(state.range(0)));
    table.Reserve(int(state.range(0)) + 1000000);
    const ChartPoint p{1490205933, 120.0, 50.0, 12, 0};
    for (auto _ : state)
        ChartRows::Append(table, p);
}
BENCHMARK(BM_AppendRow)->Arg(10)->Arg(1000000);

} // namespace

BENCHMARK_MAIN();
