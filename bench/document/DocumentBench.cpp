// Speed of the document file: reading a million records, exporting them, queueing one
// logged point, and appending one record to files of growing length. Each benchmark checks
// that its work was done: a wrong count is an error (and a non-zero exit), not a figure.
#include "document/DataLoader.h"
#include "document/LogText.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

namespace {

using bench::Check;

QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

WellHeader Well() {
    WellHeader h;
    h.wellName = "Bench";
    h.date = "Mar 22, 2017";
    h.depth = "40 ft";
    h.declination = -10.0;
    return h;
}

// A document of n records, made once per size; empty when it cannot be written.
QString DocumentOf(std::int64_t n) {
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    const QString path = Scratch().filePath(QStringLiteral("doc%1.vnl").arg(n));
    std::int64_t i = 0;
    const Result written = VnlFile::Rewrite(path, Well(), [&](CDataPoint& p) {
        if (i >= n)
            return false;
        p.time = 1490191533 + 5 * i;
        p.direction = double(i % 3600) / 10.0;
        p.velocity = 50.0 + double(i % 977) / 7.0;
        p.alphaCount = 40;
        p.betaCount = 42;
        p.particleCount = int(i % 30);
        p.marker = 0;
        ++i;
        return true;
    });
    if (!written.ok || i != n)
        return {};
    made[n] = path;
    return path;
}

// The document of state.range(0) records, or an error for the benchmark.
std::optional<QString> Document(benchmark::State& state) {
    const QString path = DocumentOf(state.range(0));
    if (!Check(state, !path.isEmpty(), "cannot write the document to read"))
        return std::nullopt;
    return path;
}

// The whole log into memory, through the data point queue as the graph and editing read it.
void BM_ReadRecordsIntoQueue(benchmark::State& state) {
    const auto path = Document(state);
    if (!path)
        return;
    for (auto _ : state) {
        CDataLoader loader;
        if (!Check(state, loader.Open(*path), "cannot open the document"))
            break;
        loader.GetArchive()->ReadHeader();
        CDataPoint p;
        while (loader.GetArchive()->ReadRecord(p) == VnlReader::Status::Ok)
            loader.Add(p);
        const int count = loader.GetCount();
        loader.Close();
        if (!Check(state, count == state.range(0), "not every record was read"))
            break;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRecordsIntoQueue)->Arg(bench::Size(1000000, 3000))->Unit(benchmark::kMillisecond);

// The same into a plain vector (ostrane-cli info and the record scan).
void BM_ReadRecordsIntoVector(benchmark::State& state) {
    const auto path = Document(state);
    if (!path)
        return;
    for (auto _ : state) {
        std::vector<CDataPoint> all;
        all.reserve(std::size_t(state.range(0)));
        const DocumentScan scan =
            VnlFile::Scan(*path, true, [&](const CDataPoint& p) { all.push_back(p); });
        if (!Check(state, scan.result.ok && std::int64_t(all.size()) == state.range(0),
                   "not every record was read"))
            break;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRecordsIntoVector)->Arg(bench::Size(1000000, 3000))->Unit(benchmark::kMillisecond);

// The scan that opening a well runs on the window's thread: every record checked and
// counted, none kept (goal: a small part of the 100 ms the window may spend on opening).
void BM_ScanOnOpening(benchmark::State& state) {
    const auto path = Document(state);
    if (!path)
        return;
    for (auto _ : state) {
        const DocumentScan scan = VnlFile::Scan(*path, true);
        if (!Check(state, scan.result.ok && scan.records == state.range(0) && !scan.olderFormat,
                   "not every record was counted"))
            break;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanOnOpening)->Arg(bench::Size(1000000, 3000))->Unit(benchmark::kMillisecond);

void BM_ExportRecords(benchmark::State& state) {
    const auto path = Document(state);
    if (!path)
        return;
    const QString out = Scratch().filePath(QStringLiteral("out.log"));
    for (auto _ : state) {
        const LogText::Outcome o = LogText::ExportLog(*path, out);
        if (!Check(state, o.result.ok && o.count == state.range(0), "not every record exported"))
            break;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportRecords)->Arg(bench::Size(1000000, 3000))->Unit(benchmark::kMillisecond);

// What the user-interface thread spends on one logged point: the record is only queued for
// the writer thread, so the length of the file (the argument) must not matter.
void BM_QueueOnePoint(benchmark::State& state) {
    const auto source = Document(state);
    if (!source)
        return;
    const QString path = Scratch().filePath(QStringLiteral("log%1.vnl").arg(state.range(0)));
    QFile::remove(path);
    if (!Check(state, QFile::copy(*source, path), "cannot copy the document"))
        return;
    CVarnelDoc doc;
    doc.SetGraphOption(false);
    if (!Check(state, doc.OnOpenDocument(path), "cannot open the document"))
        return;
    doc.SetLogFilter(0, 1000000);
    std::int64_t now = 1600000000;
    doc.SetClock([&] { return now; });
    MeasurementResult r;
    r.velocity = 12.5;
    r.direction = 100.0;
    r.matchCount = 9;
    std::int64_t logged = 0;
    for (auto _ : state) {
        ++now;
        logged += doc.AppendMeasurement(r);
    }
    Check(state, logged == state.iterations(), "not every point was logged");
    Check(state, doc.Writer()->WaitUntilWritten(std::chrono::seconds(60)),
          "the logged points did not reach the file");
}
BENCHMARK(BM_QueueOnePoint)
    ->Arg(0)
    ->Arg(bench::Size(100000, 1000))
    ->Arg(bench::Size(1000000, 3000))
    ->Iterations(bench::Size(20000, 100)) // each point also goes to the file
    ->Unit(benchmark::kMicrosecond);

// What the writer thread spends on the disk for one record, by the length of the file.
void BM_AppendOneRecord(benchmark::State& state) {
    const auto source = Document(state);
    if (!source)
        return;
    const QString path = Scratch().filePath(QStringLiteral("app%1.vnl").arg(state.range(0)));
    QFile::remove(path);
    if (!Check(state, QFile::copy(*source, path), "cannot copy the document"))
        return;
    CDataPoint p;
    p.time = 1600000000;
    const DataRecord::Bytes b = DataRecord::Encode(p);
    const QByteArray record(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    VnlFile::AppendMark mark; // as the writer keeps it: the end is looked at once
    for (auto _ : state) {
        if (!Check(state, VnlFile::AppendRecords(path, record, &mark).ok,
                   "cannot append the record"))
            break;
    }
}
BENCHMARK(BM_AppendOneRecord)
    ->Arg(0)
    ->Arg(bench::Size(100000, 1000))
    ->Arg(bench::Size(1000000, 3000))
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
