// Speed of the document file: reading a million records, exporting them, and logging one
// point into files of growing length.
#include "document/DataLoader.h"
#include "document/LogText.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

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

// A document of n records, made once per size.
QString DocumentOf(std::int64_t n) {
    static std::map<std::int64_t, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    const QString path = Scratch().filePath(QStringLiteral("doc%1.vnl").arg(n));
    std::int64_t i = 0;
    VnlFile::Rewrite(path, Well(), [&](CDataPoint& p) {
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
    made[n] = path;
    return path;
}

// The whole log into memory, through the data point queue as the graph and editing read it.
void BM_ReadRecordsIntoQueue(benchmark::State& state) {
    const QString path = DocumentOf(state.range(0));
    for (auto _ : state) {
        CDataLoader loader;
        loader.Open(path);
        WellHeader h;
        loader.GetArchive()->ReadHeader(h, nullptr);
        CDataPoint p;
        while (loader.GetArchive()->ReadRecord(p) == VnlReader::Status::Ok)
            loader.Add(p);
        loader.Close();
        benchmark::DoNotOptimize(loader.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRecordsIntoQueue)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same into a plain vector (ostrane-cli info and the record scan).
void BM_ReadRecordsIntoVector(benchmark::State& state) {
    const QString path = DocumentOf(state.range(0));
    for (auto _ : state) {
        std::vector<CDataPoint> all;
        all.reserve(std::size_t(state.range(0)));
        VnlFile::Scan(path, true, [&](const CDataPoint& p) { all.push_back(p); });
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRecordsIntoVector)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ExportRecords(benchmark::State& state) {
    const QString path = DocumentOf(state.range(0));
    const QString out = Scratch().filePath(QStringLiteral("out.log"));
    for (auto _ : state) {
        const LogText::Outcome o = LogText::ExportLog(path, out);
        benchmark::DoNotOptimize(o.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportRecords)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What the user-interface thread spends on one logged point, by the length of the file.
void BM_LogOnePoint(benchmark::State& state) {
    const QString path = Scratch().filePath(QStringLiteral("log%1.vnl").arg(state.range(0)));
    QFile::remove(path);
    QFile::copy(DocumentOf(state.range(0)), path);
    CVarnelDoc doc;
    doc.SetGraphOption(false);
    doc.OnOpenDocument(path);
    doc.SetLogFilter(0, 1000000);
    std::int64_t now = 1600000000;
    doc.SetClock([&] { return now; });
    MeasurementResult r;
    r.velocity = 12.5;
    r.direction = 100.0;
    r.matchCount = 9;
    for (auto _ : state) {
        ++now;
        benchmark::DoNotOptimize(doc.AppendMeasurement(r));
    }
    doc.Writer()->WaitUntilWritten(std::chrono::seconds(30));
}
BENCHMARK(BM_LogOnePoint)
    ->Arg(0)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(20000) // each point also goes to the file
    ->Unit(benchmark::kMicrosecond);

// What the writer thread spends on the disk for one record, by the length of the file.
void BM_AppendOneRecord(benchmark::State& state) {
    const QString path = Scratch().filePath(QStringLiteral("app%1.vnl").arg(state.range(0)));
    QFile::remove(path);
    QFile::copy(DocumentOf(state.range(0)), path);
    CDataPoint p;
    p.time = 1600000000;
    const DataRecord::Bytes b = DataRecord::Encode(p);
    const QByteArray record(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    VnlFile::AppendMark mark; // as the writer keeps it: the end is looked at once
    for (auto _ : state)
        benchmark::DoNotOptimize(VnlFile::AppendRecords(path, record, &mark).ok);
}
BENCHMARK(BM_AppendOneRecord)->Arg(0)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
