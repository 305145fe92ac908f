// The desktop program's start to its main window, beside a bare Qt window: each is started as
// a process until its window has been shown and painted (the program's --quit-after-ms 0 ends
// it at the first turn of its event loop), and the figures are the process's wall time and
// the CPU time it used (user and system, from wait4). The time column is the wall time; the
// CPU column is the benchmark's own and means nothing here: read the counters.
// Every start runs offscreen on a scratch home, profile and state folder, made once and
// removed at the end: no user setting is read or touched.
#include "BenchCheck.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Start {
    double wallMs = 0;
    double cpuMs = 0;
};

double Ms(const timeval& t) {
    return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

// The scratch folders and the environment every start gets: the caller's, with the home, the
// profile and the folders of the desktop's base directories moved into the scratch folder.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/ostrane-bench-start-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        m_dir = pattern;
        for (const char* sub : {"config", "state", "cache", "data", "runtime"})
            fs::create_directories(m_dir / sub);
        fs::permissions(m_dir / "runtime", fs::perms::owner_all); // as a runtime folder must be
        // A card chosen: a profile without one asks for it before the window shows.
        std::ofstream(m_dir / "Ostrane.ini") << "[VideoCard]\nCardType=1\n";
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string pair = *e;
            const std::size_t eq = pair.find('=');
            if (eq != std::string::npos)
                env[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
        env["HOME"] = m_dir;
        env["OSTRANE_PROFILE"] = m_dir / "Ostrane.ini";
        env["XDG_CONFIG_HOME"] = m_dir / "config";
        env["XDG_STATE_HOME"] = m_dir / "state";
        env["XDG_CACHE_HOME"] = m_dir / "cache";
        env["XDG_DATA_HOME"] = m_dir / "data";
        env["XDG_RUNTIME_DIR"] = m_dir / "runtime";
        env["QT_QPA_PLATFORM"] = "offscreen";
        for (const auto& [name, value] : env)
            m_env.push_back(name + "=" + value);
    }
    ~Scratch() {
        std::error_code ignored;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool Ok() const { return !m_dir.empty(); }
    fs::path Output() const { return m_dir / "output.txt"; }

    // Starts `argv` and waits for it; false with `error` unless it ended with exit code 0.
    bool Run(const std::vector<std::string>& argv, Start& start, std::string& error) const {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& e : m_env)
            env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = Output();
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const auto begin = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned =
            ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            error = "cannot start " + argv[0];
            return false;
        }
        int status = 0;
        rusage usage{};
        if (::wait4(pid, &status, 0, &usage) != pid) {
            error = "lost " + argv[0];
            return false;
        }
        start.wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count();
        start.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::ifstream in(Output());
            std::string said((std::istreambuf_iterator<char>(in)), {});
            error = argv[0] + " failed (status " + std::to_string(status) + "): " + said;
            return false;
        }
        return true;
    }

private:
    fs::path m_dir;
    std::vector<std::string> m_env;
};

std::string AppPath() {
    const char* other = std::getenv("OSTRANE_BENCH_APP");
    return other && *other ? other : OSTRANE_APP_PATH;
}

std::vector<std::string> AppCommand() {
    return {AppPath(), "--quit-after-ms", "0"};
}

std::vector<std::string> BareCommand() {
    return {OSTRANE_BARE_WINDOW_PATH};
}

// One untimed start first: the libraries in the page cache, the font cache written.
bool WarmUp(benchmark::State& state, const Scratch& scratch,
            const std::vector<std::vector<std::string>>& commands) {
    if (!bench::Check(state, scratch.Ok(), "no scratch folder"))
        return false;
    for (const auto& command : commands) {
        Start start;
        std::string error;
        if (!bench::Check(state, scratch.Run(command, start, error), error))
            return false;
    }
    return true;
}

void SetCounters(benchmark::State& state, const std::string& name, const Start& sum) {
    state.counters[name + "_wall_ms"] =
        benchmark::Counter(sum.wallMs, benchmark::Counter::kAvgIterations);
    state.counters[name + "_cpu_ms"] =
        benchmark::Counter(sum.cpuMs, benchmark::Counter::kAvgIterations);
}

void StartOne(benchmark::State& state, const std::vector<std::string>& command) {
    const Scratch scratch;
    if (!WarmUp(state, scratch, {command}))
        return;
    Start sum;
    for (auto _ : state) {
        Start start;
        std::string error;
        if (!bench::Check(state, scratch.Run(command, start, error), error))
            return;
        state.SetIterationTime(start.wallMs / 1e3);
        sum.wallMs += start.wallMs;
        sum.cpuMs += start.cpuMs;
    }
    SetCounters(state, "start", sum);
}

void BM_StartBareWindow(benchmark::State& state) {
    StartOne(state, BareCommand());
}

void BM_StartApplication(benchmark::State& state) {
    StartOne(state, AppCommand());
}

// Both in turn, so that a busy moment of the machine weighs on both alike; the ratios are the
// program's times over the bare window's.
void BM_StartRatio(benchmark::State& state) {
    const Scratch scratch;
    if (!WarmUp(state, scratch, {BareCommand(), AppCommand()}))
        return;
    Start app, bare;
    for (auto _ : state) {
        Start a, b;
        std::string error;
        if (!bench::Check(state, scratch.Run(BareCommand(), b, error), error) ||
            !bench::Check(state, scratch.Run(AppCommand(), a, error), error))
            return;
        state.SetIterationTime(a.wallMs / 1e3);
        app.wallMs += a.wallMs, app.cpuMs += a.cpuMs;
        bare.wallMs += b.wallMs, bare.cpuMs += b.cpuMs;
    }
    SetCounters(state, "app", app);
    SetCounters(state, "bare", bare);
    if (bare.wallMs > 0 && bare.cpuMs > 0) {
        state.counters["wall_ratio"] = app.wallMs / bare.wallMs;
        state.counters["cpu_ratio"] = app.cpuMs / bare.cpuMs;
    }
}

const std::int64_t kStarts = bench::Size(3, 1);
BENCHMARK(BM_StartBareWindow)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartApplication)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartRatio)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv);
}
