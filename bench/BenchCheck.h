#pragma once

// What every benchmark program shares: a benchmark checks that its work was done, and a check
// that fails makes it an error (the run goes on, and the program's exit code says so) rather
// than a figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace bench {

inline bool& Failed() {
    static bool failed = false;
    return failed;
}

// A brief run (OSTRANE_BENCH_BRIEF set, as the test suite runs every benchmark once) only
// shows that each benchmark's checks hold: it works on small sizes, once.
inline bool Brief() {
    static const bool brief = std::getenv("OSTRANE_BENCH_BRIEF") != nullptr;
    return brief;
}

// The size, repetition or iteration count to register: `full` for figures, `brief` otherwise.
inline std::int64_t Size(std::int64_t full, std::int64_t brief) {
    return Brief() ? brief : full;
}

// Fails the benchmark unless `ok`; returns `ok`.
inline bool Check(benchmark::State& state, bool ok, const std::string& what) {
    if (!ok) {
        Failed() = true;
        state.SkipWithError(what.c_str());
    }
    return ok;
}

// Runs the benchmarks chosen on the command line; 0 when every check held.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return Failed() ? 1 : 0;
}

} // namespace bench
