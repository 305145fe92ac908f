// ostrane-cli compass against the simulated module: the whole road from the terminal to the
// printed azimuth.
#include "CompassTestSupport.h"
#include "ProgramRun.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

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

TEST(CompassCli, ReportsHeadingThenSilence) {
    SimProcess sim({"--heading", "123.4", "--rate", "5", "--silent-after", "5"});
    ASSERT_FALSE(sim.Path().isEmpty());
    const CliRun run = RunCli({sim.Path(), "--seconds", "10", "--json"});
    ASSERT_TRUE(ExitedWith(run, 0));
    ASSERT_GE(run.lines.size(), 20);

    qint64 lastHeading = -1;
    qint64 firstTimeout = -1;
    for (const QJsonObject& line : run.lines) {
        ASSERT_TRUE(line.contains("t") && line.contains("status") && line.contains("text") &&
                    line.contains("azimuth"));
        const int status = line["status"].toInt();
        const double azimuth = line["azimuth"].toDouble();
        if (status == 0 && azimuth == 123.4 && line["text"].toString() == "Success" &&
            firstTimeout < 0)
            lastHeading = line["t"].toInteger();
        if (status == 9997 && firstTimeout < 0 && lastHeading >= 0)
            firstTimeout = line["t"].toInteger();
    }
    ASSERT_GE(lastHeading, 0) << run.out.toStdString();
    ASSERT_GE(firstTimeout, 0) << run.out.toStdString();
    // The watchdog's two seconds plus the half-second between two reports.
    EXPECT_LE(firstTimeout - lastHeading, 3000) << run.out.toStdString();
    const QJsonObject last = run.lines.back();
    EXPECT_EQ(last["status"].toInt(), 9997);
    EXPECT_EQ(last["text"].toString(), "Timeout on Recv Data");
    EXPECT_EQ(last["azimuth"].toDouble(), -1.0);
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
