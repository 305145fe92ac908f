// Memory of `ostrane-cli summary` as a well grows: the program's peak resident size for a
// well of 10 thousand records and for one of 4 million (164 MB). Goal: the large well takes
// at most 8 MB more than the small one (the summary reads the file in passes and keeps no
// rows). The summary is also timed. Each run checks the point count the program printed.
// Figures in a Release build only: the sanitizers of the test build add their own memory.
#include "document/DataPoint.h"
#include "document/VnlFormat.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using bench::Check;

// A well of `records` points wandering around 200 degrees, one every 2 seconds.
bool WriteWell(const QString& path, std::int64_t records) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    WellHeader well;
    well.wellName = QStringLiteral("Bench");
    well.date = QStringLiteral("Mar 22, 2017");
    f.write(VnlFormat::EncodeHeader(well));
    QByteArray chunk;
    for (std::int64_t i = 0; i < records; ++i) {
        CDataPoint p;
        p.time = 1490191533 + 2 * i;
        p.direction = std::fmod(200.0 + 40.0 * std::sin(double(i) * 0.001), 360.0);
        p.velocity = 50.0 + double(i % 97);
        p.particleCount = 12;
        p.belowResolution = i % 50 == 0;
        const DataRecord::Bytes b = DataRecord::Encode(p);
        chunk.append(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
        if (chunk.size() >= (1 << 20)) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return f.write(chunk) == chunk.size();
}

// Runs `ostrane-cli summary WELL --json`; its peak resident size in kB, and its output.
bool RunSummary(const QString& well, const QString& out, long* peakKb) {
    const std::string cli = OSTRANE_CLI_PATH;
    const std::string wellPath = well.toStdString(), outPath = out.toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(cli.c_str()), const_cast<char*>("summary"),
                    const_cast<char*>(wellPath.c_str()), const_cast<char*>("--json"), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *peakKb = usage.ru_maxrss;
    return true;
}

struct Well {
    QTemporaryDir dir;
    QString path;
    bool ok = false;
};

Well& WellOf(std::int64_t records) {
    static std::map<std::int64_t, Well> wells;
    Well& w = wells[records];
    if (w.path.isEmpty()) {
        w.path = w.dir.filePath(QStringLiteral("well.vnl"));
        w.ok = WriteWell(w.path, records);
    }
    return w;
}

void BM_SummaryPeakMemory(benchmark::State& state) {
    const std::int64_t records = state.range(0);
    Well& well = WellOf(records);
    if (!Check(state, well.ok, "cannot write the well"))
        return;
    const QString out = well.dir.filePath(QStringLiteral("summary.json"));
    long peakKb = 0;
    bool ran = true;
    for (auto _ : state)
        ran = ran && RunSummary(well.path, out, &peakKb);
    if (!Check(state, ran, "ostrane-cli summary failed"))
        return;
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    const QJsonObject json = QJsonDocument::fromJson(f.readAll()).object();
    Check(state, json.value(QStringLiteral("points")).toInteger() == records,
          "the summary did not count every record");
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    state.counters["file_MB"] = double(203 + 41 * records) / (1024.0 * 1024.0);
    static long smallKb = 0;
    if (records == 10000)
        smallKb = peakKb;
    else if (smallKb > 0 && !bench::Brief())
        Check(state, peakKb - smallKb <= 8 * 1024,
              "the summary's memory grows with the well: " + std::to_string(peakKb - smallKb) +
                  " kB more");
}
BENCHMARK(BM_SummaryPeakMemory)
    ->Arg(10000)
    ->Arg(bench::Size(4000000, 200000))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv);
}
