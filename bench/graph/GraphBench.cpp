// Speed of the graph's core: the well analysis summary of a million rows (goal: at most
// 50 ms), reading the chart model file of a million rows (goal: within 1 s), and adding
// one row to a table of 10 or of a million rows (goal: the same cost). Each benchmark checks
// that its work was done: a wrong count is an error (and a non-zero exit), not a figure.
#include "graph/core/ChartModelFile.h"
#include "graph/core/ChartRows.h"
#include "graph/core/ChartTable.h"
#include "graph/core/Summary.h"

#include <QTemporaryDir>

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using bench::Check;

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
    SummaryFigures f;
    for (auto _ : state) {
        f = Summary::Compute(table);
        double azimuth = f.vectorAzimuth; // a copy: DoNotOptimize may clobber a double in place
        benchmark::DoNotOptimize(azimuth);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Check(state, f.pointCount == state.range(0) && f.vectorAzimuth >= 0.0,
          "the summary did not count every row");
}
BENCHMARK(BM_Summary)->Arg(1000)->Arg(bench::Size(1000000, 20000))->Unit(benchmark::kMillisecond);

void BM_ModelFileRead(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.VTC"));
    ChartModel model;
    model.table = TableOf(int(state.range(0)));
    if (!Check(state, ChartModelFile::Write(path, model).ok, "cannot write the model"))
        return;
    bool read = true;
    int rows = 0;
    for (auto _ : state) {
        ChartModel back;
        read = read && ChartModelFile::Read(path, back).ok;
        rows = back.table.RowCount();
        benchmark::DoNotOptimize(rows);
    }
    Check(state, read && rows == state.range(0), "the model was not read back whole");
}
BENCHMARK(BM_ModelFileRead)->Arg(bench::Size(1000000, 20000))->Unit(benchmark::kMillisecond);

void BM_AppendRow(benchmark::State& state) {
    ChartTable table = TableOf(int(state.range(0)));
    table.Reserve(int(state.range(0)) + 1000000);
    const ChartPoint p{1490205933, 120.0, 50.0, 12, 0};
    std::int64_t added = 0;
    for (auto _ : state) {
        ChartRows::Append(table, p);
        ++added;
    }
    Check(state, table.RowCount() == state.range(0) + added, "a row was not added");
}
BENCHMARK(BM_AppendRow)->Arg(10)->Arg(bench::Size(1000000, 20000));

} // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv);
}
