// ostrane-cli compass against the simulated module: the whole road from the terminal to the
// printed azimuth.
#include "CompassTestSupport.h"
#include "ProgramRun.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct CliRun : ProgramRun {
    QList<QJsonObject> lines; // --json output
};

CliRun RunCli(const QStringList& args) {
    CliRun run{RunProgram(CliPath(), QStringList{"compass"} + args), {}};
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
        run.lines.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return run;
}

// The module talks until the test silences it: the printed status follows, and the silence is
// reported once the watchdog has waited its two seconds, whatever the machine's load.
TEST(CompassCli, ReportsHeadingThenSilence) {
    SimProcess sim({"--heading", "123.4", "--rate", "5"});
    ASSERT_FALSE(sim.Path().isEmpty());
    QProcess cli;
    cli.start(CliPath(), {"compass", sim.Path(), "--seconds", "20", "--json"});
    ASSERT_TRUE(cli.waitForStarted(10000));
    QList<QJsonObject> lines;
    // Reads the printed lines until one is `wanted`; false when the program ended first.
    const auto readUntil = [&](const std::function<bool(const QJsonObject&)>& wanted) {
        for (;;) {
            while (cli.canReadLine()) {
                lines.append(QJsonDocument::fromJson(cli.readLine()).object());
                if (wanted(lines.back()))
                    return true;
            }
            if (!cli.waitForReadyRead(30000))
                return false;
        }
    };
    const auto heading = [](const QJsonObject& line) {
        return line["status"].toInt() == 0 && line["azimuth"].toDouble() == 123.4 &&
               line["text"].toString() == "Success";
    };
    const auto timeout = [](const QJsonObject& line) { return line["status"].toInt() == 9997; };

    ASSERT_TRUE(readUntil(heading));
    const qint64 talking = lines.back()["t"].toInteger(); // printed before the silence began
    sim.FallSilent();
    ASSERT_TRUE(readUntil(timeout));
    const qint64 firstTimeout = lines.size() - 1;
    // The last heading may have come up to one line of the module (200 ms) before `talking`.
    EXPECT_GE(lines.back()["t"].toInteger() - talking, 1500);

    const ProgramRun run = FinishProgram(cli);
    ASSERT_TRUE(ExitedWith(run, 0));
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
        lines.append(QJsonDocument::fromJson(line.toUtf8()).object());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject& line = lines[i];
        ASSERT_TRUE(line.contains("t") && line.contains("status") && line.contains("text") &&
                    line.contains("azimuth"))
            << i;
        if (i < firstTimeout)
            continue;
        // Silent for good: no heading, no azimuth from here on.
        EXPECT_EQ(line["status"].toInt(), 9997) << i;
        EXPECT_EQ(line["text"].toString(), "Timeout on Recv Data") << i;
        EXPECT_EQ(line["azimuth"].toDouble(), -1.0) << i;
    }
}

TEST(CompassCli, PlainOutputForAMissingPort) {
    const CliRun run = RunCli({"/nonexistent/ttyUSB0", "--seconds", "1"});
    EXPECT_TRUE(ExitedWith(run, 0));
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.first().startsWith("t=0ms")) << lines.first().toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith("status=2 text=\"Invalid COM Port or Port In-Use(2)\" "
                                  "azimuth=-1"))
            << line.toStdString();
}

TEST(CompassCli, BadArguments) {
    const QStringList cases[] = {{},
                                 {"COM1", "--seconds"},
                                 {"COM1", "--seconds", "0"},
                                 {"COM1", "--seconds", "x"},
                                 {"COM1", "COM2"},
                                 {"COM1", "--fast"}};
    for (const QStringList& args : cases) {
        const CliRun run = RunCli(args);
        EXPECT_TRUE(ExitedWith(run, 2));
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace
