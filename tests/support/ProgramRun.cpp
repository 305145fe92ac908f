/*
 * Starts child programs with an optional working folder and extra environment variables, waits for
 * them to end within a time limit, and packs the outcome into a ProgramRun that ExitedWith then
 * judges. FinishProgram is shared by RunProgram and by tests that start a QProcess themselves. A
 * file-wide flag, set when any program hangs, makes every later RunProgram return at once with a
 * "not started" record.
 */
#include "ProgramRun.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {
// Set by FinishProgram when a program outlived its time and never cleared, so it holds for the
// rest of this test program.
bool g_aProgramHung = false;

// The program followed by its arguments, joined with spaces and unquoted, for failure messages
// only.
QString Describe(const QProcess& process) {
    return (QStringList{process.program()} + process.arguments()).join(QLatin1Char(' '));
}
} // namespace

ProgramRun FinishProgram(QProcess& process, int timeoutMs) {
    ProgramRun run;
    run.command = Describe(process);
    // A starting program may use up the whole timeout here, and the wait for its end below gets
    // another full timeout.
    if (process.state() == QProcess::Starting)
        process.waitForStarted(timeoutMs);
    // A program that never started keeps finished false and exitCode -1, with the reason in err,
    // so ExitedWith reports it as not run to its end.
    if (process.error() == QProcess::FailedToStart) {
        run.err = QStringLiteral("could not be started: ") + process.errorString();
        return run;
    }
    // waitForFinished() says false for a program that has ended already.
    run.finished = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    // After the kill, finished stays false, so exitCode below is -1 whatever the killed process
    // reported; the bounded wait lets the process end before its remaining output is read.
    if (!run.finished) {
        g_aProgramHung = true;
        process.kill();
        process.waitForFinished(10000);
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.finished && !run.crashed ? process.exitCode() : -1;
    run.out += QString::fromUtf8(process.readAllStandardOutput());
    run.err += QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProgramRun RunProgram(const QString& program, const QStringList& args,
                      const ProgramOptions& options) {
    if (g_aProgramHung) {
        ProgramRun run;
        run.command = (QStringList{program} + args).join(QLatin1Char(' '));
        run.err = QStringLiteral("not started: an earlier program of this test hung");
        return run;
    }
    QProcess process;
    if (!options.workDir.isEmpty())
        process.setWorkingDirectory(options.workDir);
    // Each entry is split at its first '=': "A=b=c" sets A to "b=c", and "A" alone sets A to an
    // empty value. Entries override variables of the same name in the test's environment.
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : options.environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
    }
    // Nothing is typed into the program: its standard input ends at once.
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    process.start(program, args);
    process.closeWriteChannel();
    return FinishProgram(process, options.timeoutMs);
}

bool HasSanitizerReport(const QString& err) {
    // Matches lines such as "ERROR: AddressSanitizer" or "SUMMARY: LeakSanitizer" and the "runtime
    // error: " lines of undefined behaviour checks; static, so it is built once.
    static const QRegularExpression report(
        QStringLiteral(R"((ERROR|WARNING|SUMMARY): \w*Sanitizer|runtime error: )"));
    return err.contains(report);
}

::testing::AssertionResult ExitedWith(const ProgramRun& run, int code) {
    auto failure = [&run]() {
        return ::testing::AssertionFailure() << qPrintable(run.command) << ": ";
    };
    // The checks run in this order: a hang, then a crash, then a sanitizer report, then the code.
    // A run that leaks but exits with the expected code still fails.
    if (!run.finished)
        return failure() << "did not run to its end (a hang is killed after its time):\n"
                         << qPrintable(run.err);
    if (run.crashed)
        return failure() << "crashed, standard error:\n" << qPrintable(run.err);
    if (HasSanitizerReport(run.err))
        return failure() << "sanitizer report:\n" << qPrintable(run.err);
    if (run.exitCode != code)
        return failure() << "exit code " << run.exitCode << ", expected " << code
                         << ", standard error:\n"
                         << qPrintable(run.err);
    return ::testing::AssertionSuccess();
}
