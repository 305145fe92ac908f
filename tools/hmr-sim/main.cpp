// hmr-sim: the HMR compass module on a pseudo-terminal. Prints the device path of its
// terminal, then sends heading lines ("123.4,0.0,0.0" + CR LF) at the chosen rate. "*S"
// switches the output over, "*U" switches it on; "#BAU=2400" and "*R" are accepted. Every
// command received is reported on standard error. SIGUSR1 makes it fall silent for good, as
// a module whose cable is pulled, so a test can choose the moment by an event of its own.
// With --scene it tells the synthetic borescope scene of the profile how it turns, so that
// the scene's flow keeps its true direction while the heading turns (see SimulatedTurning).
#include "OptionReader.h"

#include "devices/BorescopeScene.h"
#include "framework/Version.h"
#include "video/VideoSettings.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

struct Options {
    double heading = 123.4;
    double turnPerSecond = 0.0; // degrees per second; 0 for a fixed heading
    double rate = 5.0;          // lines per second
    bool startSilent = false;
    double silentAfter = -1.0;     // seconds; negative: never
    double exitAfter = -1.0;       // seconds; negative: run until terminated
    std::optional<double> epochMs; // wall-clock milliseconds at which the heading holds
    bool scene = false;
};

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The values of the options as read, before the defaults fill the gaps.
struct OptionValues {
    std::optional<double> heading, turn, rate, silentAfter, exitAfter, epochMs;
    bool silent = false;
    bool scene = false;
    bool version = false;
};

// The one list of options: read from the command line and shown by the help.
CliOptions::OptionReader MakeReader(OptionValues& v) {
    using CliOptions::Decimal;
    constexpr double kAny = std::numeric_limits<double>::max();
    CliOptions::OptionReader reader;
    reader.Value(QStringLiteral("--heading"), QStringLiteral("DEG"),
                 Decimal(v.heading, -kAny, kAny, QStringLiteral("degrees")));
    reader.Value(QStringLiteral("--turn"), QStringLiteral("DEG_PER_S"),
                 Decimal(v.turn, -kAny, kAny, QStringLiteral("degrees per second")));
    reader.Value(QStringLiteral("--rate"), QStringLiteral("LINES_PER_S"),
                 Decimal(v.rate, -kAny, kAny, QStringLiteral("lines per second")));
    reader.Switch(QStringLiteral("--silent"), &v.silent, QStringLiteral("start silent"));
    reader.Value(QStringLiteral("--silent-after"), QStringLiteral("S"),
                 Decimal(v.silentAfter, -kAny, kAny, QStringLiteral("seconds")));
    reader.Value(QStringLiteral("--exit-after"), QStringLiteral("S"),
                 Decimal(v.exitAfter, -kAny, kAny, QStringLiteral("seconds")));
    reader.Value(QStringLiteral("--epoch"), QStringLiteral("MS"),
                 Decimal(v.epochMs, 0, kAny, QStringLiteral("milliseconds since 1970")));
    reader.Switch(QStringLiteral("--scene"), &v.scene,
                  QStringLiteral("store the turning for the synthetic scene"));
    reader.Switch(QStringLiteral("--version"), &v.version,
                  QStringLiteral("print the program version"));
    return reader;
}

// The help: on standard output when asked for, on standard error after a refusal.
void Usage(std::FILE* to) {
    OptionValues unused;
    std::fprintf(to,
                 "Usage: hmr-sim [--heading DEG] [--turn DEG_PER_S] [--rate LINES_PER_S] "
                 "[--silent] [--silent-after S] [--exit-after S] [--epoch MS] [--scene]\n"
                 "Simulates the HMR compass module on a pseudo-terminal and prints its path.\n"
                 "The heading is --heading at --epoch (milliseconds since 1970; default: the\n"
                 "start) and turns by --turn. --scene stores that turning in the profile, so\n"
                 "that the synthetic scene keeps its flow's true direction while it turns.\n"
                 "SIGUSR1 makes it fall silent.\n\nOptions:\n%s",
                 qUtf8Printable(MakeReader(unused).OptionLines()));
}

bool ParseOptions(int argc, char** argv, Options& o, bool& version) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    OptionValues v;
    if (const std::optional<QString> problem = MakeReader(v).Parse(args, nullptr)) {
        std::fprintf(stderr, "hmr-sim: %s\n", qUtf8Printable(*problem));
        return false;
    }
    version = v.version;
    o.startSilent = v.silent;
    o.heading = v.heading.value_or(o.heading);
    o.turnPerSecond = v.turn.value_or(o.turnPerSecond);
    o.rate = v.rate.value_or(o.rate);
    o.silentAfter = v.silentAfter.value_or(o.silentAfter);
    o.exitAfter = v.exitAfter.value_or(o.exitAfter);
    o.epochMs = v.epochMs;
    o.scene = v.scene;
    if (o.rate <= 0 || o.rate > 1000) {
        std::fprintf(stderr, "hmr-sim: the rate must lie in (0, 1000]\n");
        return false;
    }
    return true;
}

// Opens the master side and sets the terminal to raw bytes, as a serial line carries them.
int OpenTerminal(int& slave) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    // Keeping a descriptor of our own on the terminal keeps it alive while the program under
    // test opens and closes it.
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0)
        return -1;
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B2400);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

volatile std::sig_atomic_t g_quit = 0;
volatile std::sig_atomic_t g_unplugged = 0;
void OnSignal(int) {
    g_quit = 1;
}
void OnUnplug(int) {
    g_unplugged = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && CliOptions::OptionReader::AsksForHelp({QString::fromLocal8Bit(argv[1])})) {
        Usage(stdout);
        return 0;
    }
    Options options;
    bool version = false;
    if (!ParseOptions(argc, argv, options, version)) {
        Usage(stderr);
        return 2;
    }
    if (version) {
        std::printf("hmr-sim %s\n", kOstraneRelease);
        return 0;
    }
    int slave = -1;
    const int master = OpenTerminal(slave);
    if (master < 0) {
        std::perror("hmr-sim: pseudo-terminal");
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGUSR1, OnUnplug);
    std::signal(SIGPIPE, SIG_IGN);
    SimulatedTurning turning{true, options.heading, options.turnPerSecond,
                             options.epochMs ? static_cast<std::int64_t>(*options.epochMs)
                                             : WallMs()};
    if (options.scene)
        StoreSimulatedTurning(turning); // before the path: whoever reads it finds the turning
    std::printf("%s\n", ::ptsname(master));
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto period = std::chrono::duration<double>(1.0 / options.rate);
    Clock::time_point nextLine = start;
    bool output = !options.startSilent;
    std::string command; // the command being received, at most a line's worth
    while (!g_quit) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (options.exitAfter >= 0 && elapsed >= options.exitAfter)
            break;
        const bool gone =
            g_unplugged || (options.silentAfter >= 0 && elapsed >= options.silentAfter);
        if (Clock::now() >= nextLine) {
            nextLine += std::chrono::duration_cast<Clock::duration>(period);
            if (output && !gone) {
                const double heading = turning.HeadingAt(WallMs());
                char line[64];
                const int n = std::snprintf(line, sizeof line, "%.1f,0.0,0.0\r\n", heading);
                // A full line (nobody reading) drops lines, as on a real serial line.
                [[maybe_unused]] const ssize_t w = ::write(master, line, static_cast<size_t>(n));
            }
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextLine - Clock::now());
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::max<long long>(0, wait.count()) + 1)) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\r' || c == '\n') {
                if (command == "*S")
                    output = !output;
                else if (command == "*U")
                    output = true;
                if (!command.empty()) {
                    std::fprintf(stderr, "hmr-sim: received %s\n", command.c_str());
                    std::fflush(stderr);
                }
                command.clear();
            } else if (command.size() < 64) {
                command += c;
            }
        }
    }
    if (options.scene)
        ClearSimulatedTurning();
    ::close(slave);
    ::close(master);
    return 0;
}
