// Speed and size of the graph pane on a well of a million records, as the user meets them
// (offscreen, Release build):
//   - opened without a chart model file: the chart shown with every point (goal: 2 s median),
//     the user-interface thread never blocked for more than 50 ms at a time (longestTurnMs:
//     the longest turn of the event loop, seen by a 1 ms probe) and busy for at most 100 ms
//     in all (windowCpuMs: its CPU time from the open on), and the heap the chart takes (goal:
//     at most 150 MB above the program without it);
//   - opened with its model file (goal: within 1 s, and the same limits for the window
//     thread);
//   - one live point at 10 and at a million rows, with and without the redraw that follows
//     (goal: the same cost at both sizes);
//   - the print preview of "Summary & Graph" (goal: open within 1 s) and the graph written as
//     PDF (goal: within 2 s).
// Each benchmark checks that its work was done; a failed check is an error, not a figure.
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/DocHints.h"
#include "graph/core/ChartModelFile.h"
#include "graph/widgets/ChartForm.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/GraphOutput.h"
#include "graph/widgets/GraphPrint.h"
#include "graph/widgets/PrintPreviewView.h"
#include "run/DocumentChart.h"
#include "run/ProfileGraphSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchCheck.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

using bench::Check;

QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Bytes the program holds on its heap now (small blocks and the large ones malloc maps).
double HeapMegabytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// A well of n records (every 30th without particles, a marker every 1000th), made once per
// size; empty when it cannot be written.
QString WellOf(std::int64_t n) {
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    const QString path = Scratch().filePath(QStringLiteral("well%1.vnl").arg(n));
    WellHeader h;
    h.wellName = QStringLiteral("Bench");
    h.date = QStringLiteral("Mar 22, 2017");
    h.depth = QStringLiteral("40 ft");
    std::int64_t i = 0;
    const Result written = VnlFile::Rewrite(path, h, [&](CDataPoint& p) {
        if (i >= n)
            return false;
        p = CDataPoint();
        p.time = 1490191533 + 5 * i;
        p.direction = std::fmod(200.0 + 40.0 * std::sin(double(i) * 0.001), 360.0);
        p.velocity = 50.0 + double(i % 977) / 7.0;
        p.alphaCount = 40;
        p.betaCount = 42;
        p.particleCount = int(i % 30);
        p.marker = std::uint8_t(i % 1000 == 1 ? 'A' : 0);
        ++i;
        return true;
    });
    if (!written.ok || i != n)
        return {};
    made[n] = path;
    return path;
}

// The window thread's work while the probe lives. A 1 ms timer fires once per turn of the
// event loop at most: the longest gap between two firings is the longest time the window could
// not answer the user. The thread's CPU time is its whole share of the job (the loop sleeps
// while it waits, so waiting is not counted; the probe's own firings cost a few percent).
class TurnProbe {
public:
    TurnProbe() : m_cpuStart(ThreadCpuNs()) {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Turned(); });
        m_clock.start();
        m_timer.start();
    }
    // Ends the measurement: the work since the last firing counts as a turn.
    void Stop() {
        Turned();
        m_timer.stop();
        m_cpuNs = ThreadCpuNs() - m_cpuStart;
    }
    double LongestMs() const { return double(m_longest) / 1e6; }
    double CpuMs() const { return double(m_cpuNs) / 1e6; }
    double PeakHeap() const { return m_peakHeap; }

private:
    static qint64 ThreadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void Turned() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        m_peakHeap = std::max(m_peakHeap, HeapMegabytes());
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_cpuStart = 0;
    qint64 m_cpuNs = 0;
    double m_peakHeap = 0.0;
};

// The window thread's share of an opening: its longest turn and its CPU time in all (goal: at
// most 100 ms in all, no turn over 50 ms).
void TurnCounters(benchmark::State& state, const TurnProbe& probe) {
    state.counters["longestTurnMs"] = probe.LongestMs();
    state.counters["windowCpuMs"] = probe.CpuMs();
}

// Runs the event loop until `done` holds (checked after every turn) or a minute has passed.
// The loop sleeps between events as the program's own loop does (a 5 ms timer wakes it
// for the check), so the window thread's CPU time is its work, not spinning.
template <typename Done> bool RunUntil(Done done) {
    QElapsedTimer guard;
    guard.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (guard.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// An opened document with its graph pane, shown, as the child frame makes them.
struct OpenWell {
    explicit OpenWell(const QString& path) {
        opened = doc.OnOpenDocument(path);
        form = std::make_unique<CChartForm>(&doc, link, settings);
        form->resize(1000, 600);
        // The direction series has a point in every row.
        QCustomPlot* plot = form->Chart()->Plot();
        QObject::connect(plot, &QCustomPlot::afterReplot, [this, plot] {
            ++replots;
            drawnRows = plot->graph(0)->dataCount();
        });
    }
    ~OpenWell() { form.reset(); }
    // The initial update and its load, up to the chart drawn with every point.
    bool ShowChart() {
        QElapsedTimer clock;
        clock.start();
        const auto drawn = qScopeGuard([&] { paneMs = double(clock.nsecsElapsed()) / 1e6; });
        form->show();
        form->OnInitialUpdate();
        return RunUntil([&] {
            return !form->IsLoading() && drawnRows == Rows() && !form->Chart()->IsDrawingInParts();
        });
    }
    int Rows() const { return form->Model().table.RowCount(); }

    CVarnelDoc doc;
    DocumentChart link{doc};
    ProfileGraphSettings settings;
    std::unique_ptr<CChartForm> form;
    bool opened = false;
    int replots = 0;
    int drawnRows = -1;
    double paneMs = 0.0; // the pane's own part: its initial update until the chart is drawn
};

// A well of a million records (a few thousand when run once in the suite), each repetition one
// iteration timed by hand in milliseconds: opening a well or a preview happens once.
void OncePerRepetition(benchmark::internal::Benchmark* b) {
    b->Arg(bench::Size(1000000, 3000))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// The well of state.range(0) records opened without a model file, its chart built and shown
// (the starting point of the benchmarks of a chart in use); null after a failed check.
std::unique_ptr<OpenWell> ChartedWell(benchmark::State& state) {
    const QString path = WellOf(state.range(0));
    if (!Check(state, !path.isEmpty(), "cannot write the well"))
        return nullptr;
    QFile::remove(ChartModelFile::NameFor(path));
    auto well = std::make_unique<OpenWell>(path);
    if (!Check(state, well->opened && well->ShowChart(), "cannot build the chart"))
        return nullptr;
    return well;
}

// Charted rows of a well of n records: those with particles.
int ChartedRows(std::int64_t n) {
    int rows = 0;
    for (std::int64_t i = 0; i < n; ++i)
        rows += i % 30 != 0;
    return rows;
}

void BM_OpenWithoutModel(benchmark::State& state) {
    const QString path = WellOf(state.range(0));
    if (!Check(state, !path.isEmpty(), "cannot write the well"))
        return;
    for (auto _ : state) {
        QFile::remove(ChartModelFile::NameFor(path));
        const double heapBefore = HeapMegabytes();
        QElapsedTimer clock;
        clock.start();
        TurnProbe probe;
        auto well = std::make_unique<OpenWell>(path);
        state.counters["documentMs"] = double(clock.nsecsElapsed()) / 1e6;
        const double heapOpened = HeapMegabytes();
        const bool shown = well->opened && well->ShowChart();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        probe.Stop();
        if (!Check(state, shown && well->Rows() == ChartedRows(state.range(0)),
                   "the chart did not show every point"))
            return;
        TurnCounters(state, probe);
        state.counters["paneMs"] = well->paneMs;
        state.counters["chartHeapMB"] = HeapMegabytes() - heapOpened;
        state.counters["peakChartHeapMB"] = probe.PeakHeap() - heapOpened;
        state.counters["documentHeapMB"] = heapOpened - heapBefore;
    }
}
BENCHMARK(BM_OpenWithoutModel)
    ->Apply(OncePerRepetition)
    ->Repetitions(bench::Size(5, 1))
    ->ReportAggregatesOnly(false);

void BM_OpenWithModel(benchmark::State& state) {
    const QString path = WellOf(state.range(0));
    if (!Check(state, !path.isEmpty(), "cannot write the well"))
        return;
    {
        // The model file a closed well leaves behind.
        OpenWell first(path);
        if (!Check(state, first.opened && first.ShowChart(), "cannot build the chart"))
            return;
        first.doc.UpdateAllViews(nullptr, DocHint::Closing);
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TurnProbe probe;
        OpenWell well(path);
        state.counters["documentMs"] = double(clock.nsecsElapsed()) / 1e6;
        const bool shown = well.opened && well.ShowChart();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        probe.Stop();
        if (!Check(state, shown && well.Rows() == ChartedRows(state.range(0)),
                   "the chart was not read"))
            return;
        TurnCounters(state, probe);
        state.counters["paneMs"] = well.paneMs;
    }
}
BENCHMARK(BM_OpenWithModel)->Apply(OncePerRepetition)->Repetitions(bench::Size(5, 1));

// One point logged while the chart holds n rows: the hint, the tick that charts it and the
// drawing that follows (the new rows alone, or the whole chart queued and drawn at once).
void BM_LivePoint(benchmark::State& state) {
    const std::unique_ptr<OpenWell> charted = ChartedWell(state);
    if (!charted)
        return;
    OpenWell& well = *charted;
    const int rows = well.Rows();
    CDataPoint p;
    p.direction = 190.0;
    p.velocity = 60.0;
    p.particleCount = 9;
    std::int64_t added = 0;
    const int replotsBefore = well.replots;
    for (auto _ : state) {
        p.time = 1500000000 + added;
        QElapsedTimer clock;
        clock.start();
        well.doc.UpdateAllViews(nullptr, DocHint::NewDataPoint, static_cast<const CDataPoint*>(&p));
        well.form->Tick();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        ++added;
    }
    Check(state, well.Rows() == rows + added, "a live point was not charted");
    // How often the whole chart was drawn again.
    state.counters["wholeDrawings"] = double(well.replots - replotsBefore) / double(added);
}
BENCHMARK(BM_LivePoint)
    ->Arg(10)
    ->Arg(bench::Size(1000000, 3000))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same without the redraw: what the pane does with the point itself.
void BM_LivePointNoRedraw(benchmark::State& state) {
    const std::unique_ptr<OpenWell> charted = ChartedWell(state);
    if (!charted)
        return;
    OpenWell& well = *charted;
    well.form->hide();
    const int rows = well.Rows();
    CDataPoint p;
    p.direction = 190.0;
    p.velocity = 60.0;
    p.particleCount = 9;
    std::int64_t added = 0;
    for (auto _ : state) {
        p.time = 1500000000 + added;
        well.doc.UpdateAllViews(nullptr, DocHint::NewDataPoint, static_cast<const CDataPoint*>(&p));
        well.form->Tick();
        ++added;
    }
    Check(state, well.Rows() == rows + added, "a live point was not charted");
}
BENCHMARK(BM_LivePointNoRedraw)
    ->Arg(10)
    ->Arg(bench::Size(1000000, 3000))
    ->Unit(benchmark::kMicrosecond);

// "Print Preview" of "Summary & Graph": the preview window up with both pages drawn.
void BM_PrintPreview(benchmark::State& state) {
    const std::unique_ptr<OpenWell> charted = ChartedWell(state);
    if (!charted)
        return;
    OpenWell& well = *charted;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PrintPreviewView* preview = GraphOutput::OpenPrintPreview(
            *well.form, PrintChoice::SummaryAndGraph, well.form.get());
        const bool shown = RunUntil([&] { return preview->Preview()->pageCount() == 2; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        delete preview;
        if (!Check(state, shown, "the preview did not show both pages"))
            return;
    }
}
BENCHMARK(BM_PrintPreview)->Apply(OncePerRepetition)->Repetitions(bench::Size(3, 1));

// The graph of the well written as a PDF (the chart already built, as in the pane).
void BM_GraphPdf(benchmark::State& state) {
    const std::unique_ptr<OpenWell> charted = ChartedWell(state);
    if (!charted)
        return;
    OpenWell& well = *charted;
    const QString out = Scratch().filePath(QStringLiteral("graph.pdf"));
    for (auto _ : state) {
        const bool written =
            GraphPrint::WriteGraph(*well.form->Chart(), out, GraphOutput::GraphSize(*well.form));
        if (!Check(state, written, "cannot write the PDF"))
            return;
    }
    state.counters["pdfKB"] = double(QFile(out).size()) / 1024.0;
}
BENCHMARK(BM_GraphPdf)
    ->Arg(bench::Size(1000000, 3000))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen, and a profile of its own: the user's settings are never touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("OSTRANE_PROFILE", Scratch().filePath(QStringLiteral("bench.ini")).toUtf8());
    QApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
