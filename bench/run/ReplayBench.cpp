// Re-analysis of a long recording: ten minutes at 30 frames per second, measured again with a
// capture delay of 500 ms, by either method. The goal is the whole run within 2 s (and by
// correlation at most twice the time by particles), as it is for the whole
// `ostrane-cli measure --replay` process: the frames between the pairs are skipped by their
// stamps, never read. The recording is made once, in a temporary
// folder: 300 distinct pictures of the synthetic scene (ten seconds), the other frames
// hard links to them in turn, so that it costs little disk.
#include "devices/BorescopeScene.h"
#include "devices/PackedDib.h"
#include "devices/Recording.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "run/ReplayRun.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
using bench::Check;

// A brief run replays 20 seconds.
const int kFrames = int(bench::Size(10 * 60 * 30, 20 * 30));
constexpr int kDistinct = 300;

// The recording's folder, made on first use; empty when it could not be made.
QString Recording10Minutes(QTemporaryDir& dir) {
    const QString folder = dir.filePath(QStringLiteral("rec"));
    QDir().mkpath(folder);
    SceneSettings settings;
    settings.seed = 11;
    settings.flowSpeed = 60.0;
    BorescopeScene scene(settings);
    RecordingWriter writer(folder.toStdString(), 1'765'000'000'000LL, {{"Source", "scene"}});
    std::vector<std::uint8_t> grey;
    std::vector<QString> originals;
    for (int i = 0; i < kFrames; ++i) {
        const auto stamp = static_cast<std::uint32_t>(1000 + (std::int64_t(i) * 1000 + 15) / 30);
        const std::string name = RecordingWriter::FrameFileName(i + 1, stamp);
        const QString path = folder + '/' + QString::fromStdString(name);
        if (i < kDistinct) {
            scene.Capture(stamp, 320, 240, grey);
            const auto file =
                BitmapFileBytes(PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) ||
                out.write(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())) !=
                    qsizetype(file.size()))
                return {};
            originals.push_back(path);
        } else if (::link(QFile::encodeName(originals[std::size_t(i % kDistinct)]).constData(),
                          QFile::encodeName(path).constData()) != 0) {
            return {};
        }
        writer.Add(stamp, name);
    }
    return writer.Flush().ok ? folder : QString();
}

void BM_ReplayTenMinutes(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = Recording10Minutes(dir);
    if (!Check(state, !folder.isEmpty(), "the recording could not be made"))
        return;
    const auto opened = Recording::Open(folder.toStdString());
    const auto& recording = opened.value;
    if (!Check(state, opened.result.ok, opened.result.message.toStdString()))
        return;
    int points = 0;
    int run = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("well%1.vnl").arg(run++));
        if (!Check(state, VnlFile::Create(path, WellHeader{}, false).ok, "no document"))
            break;
        CVarnelDoc doc;
        doc.SetRecentFilesKept(false);
        if (!Check(state, doc.OnOpenDocument(path), "the document did not open"))
            break;
        TrackingParameters parameters;
        parameters.FrameDelay = 500;
        parameters.Method =
            state.range(0) != 0 ? MeasureMethod::Correlation : MeasureMethod::Particles;
        QString failure;
        {
            ReplayRun replay(&doc, *recording);
            replay.ApplyParameters(parameters);
            if (!Check(state, replay.Run(failure), failure.toStdString()))
                break;
        }
        if (LogWriter* writer = doc.Writer())
            writer->WaitUntilWritten(std::chrono::seconds(30));
        points = int(doc.Statistics().pointCount);
    }
    state.counters["points"] = points;
    // About one pair per 533 ms; the pairs across the seam of the looped pictures and those
    // the logging filter refuses aside, most give a point.
    Check(state, points > kFrames / 16 / 2, "too few points: " + std::to_string(points));
}
// By each method (0: particles, 1: correlation); the time is the wall-clock time of the
// run, the processor time that of all its threads (the worker's and the frame reader's too).
BENCHMARK(BM_ReplayTenMinutes)
    ->ArgName("correlation")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
