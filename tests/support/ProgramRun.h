#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

// How a program that a test ran came to its end. A test of a program always checks the whole
// of it through ExitedWith: that it ended by itself, with the exact code expected, and that
// no sanitizer reported anything on its standard error (leaks and undefined behaviour show
// up at exit, on error paths most of all).
struct ProgramRun {
    QString command;       // the program and its arguments, for messages
    bool finished = false; // false: it did not end in the time allowed and was killed
    bool crashed = false;  // ended by a signal
    int exitCode = -1;
    QString out;
    QString err;
};

struct ProgramOptions {
    QString workDir;         // empty: the test's own working folder
    int timeoutMs = 60000;   // ample for a sanitizer build on a busy machine; a hang is a fault
    QStringList environment; // NAME=value pairs added to the test's environment
};

// Runs a program to its end (or kills it after the time allowed). Once a program has hung,
// later calls in the same test program fail at once instead of each waiting out its time.
ProgramRun RunProgram(const QString& program, const QStringList& args,
                      const ProgramOptions& options = {});

// Waits for a program the test started itself (a simulator, a run to interrupt) and collects
// what is left of its output.
ProgramRun FinishProgram(QProcess& process, int timeoutMs = 60000);

// True when a sanitizer (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer) wrote a
// report into this standard error.
bool HasSanitizerReport(const QString& err);

// The run ended by itself with exactly `code` and without a sanitizer report.
::testing::AssertionResult ExitedWith(const ProgramRun& run, int code);
