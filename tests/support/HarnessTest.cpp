// The harness catches what it promises to catch. Each fault below is a disabled test of this
// program; the real tests run the program on one of them and require that it fails, with the
// reason in its output, and quickly (a hang would show as a time-out of the run).
#include "ModalDriver.h"
#include "ProgramRun.h"
#include "ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace {

TEST(HarnessFaults, DISABLED_LeavesAScriptedAnswerUnused) {
    TestPrompts().Answer(PromptAnswer::Yes);
}

TEST(HarnessFaults, DISABLED_FailsAnAssertWhileDrivingADialog) {
    QDialog dialog;
    const auto driver = DriveModal<QDialog>([](QDialog*) { ASSERT_TRUE(false) << "driven"; });
    dialog.exec();
}

TEST(HarnessFaults, DISABLED_LeavesADialogOpen) {
    QDialog dialog;
    const auto driver = DriveModal<QDialog>([](QDialog*) {}, 500);
    dialog.exec();
}

TEST(HarnessFaults, DISABLED_ExpectsADialogThatNeverShows) {
    const auto driver = DriveModal<QDialog>([](QDialog*) {}, 500);
}

TEST(HarnessFaults, DISABLED_Leaks) {
    // Leaked on purpose: the leak checker must fail the program at its exit.
    [[maybe_unused]] static int* volatile lost = nullptr;
    lost = new int[16];
    lost = nullptr;
}

// Runs this test program on one of the faults above.
ProgramRun RunFault(const char* name) {
    ProgramOptions options;
    options.timeoutMs = 60000;
    return RunProgram(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=HarnessFaults.DISABLED_") + QString::fromLatin1(name)},
        options);
}

TEST(Harness, FaultsFailTheirTest) {
    struct Case {
        const char* fault;
        const char* reason; // in the failure's output
    };
    const Case cases[] = {
        {"LeavesAScriptedAnswerUnused", "1 scripted prompt answer(s) were not used"},
        {"FailsAnAssertWhileDrivingADialog", "driven"},
        {"LeavesADialogOpen", "the dialog was still open 500 ms after the driver was made"},
        {"ExpectsADialogThatNeverShows", "the modal dialog the test expected was never shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const ProgramRun run = RunFault(c.fault);
        EXPECT_TRUE(ExitedWith(run, 1));
        EXPECT_TRUE(run.out.contains(QLatin1String(c.reason))) << qPrintable(run.out);
        EXPECT_TRUE(run.out.contains(QLatin1String("[  FAILED  ] HarnessFaults.DISABLED_") +
                                     QLatin1String(c.fault)))
            << qPrintable(run.out);
    }
}

TEST(Harness, ALeakFailsTheProgramWithTheSanitizersCode) {
#if defined(__SANITIZE_ADDRESS__)
    const ProgramRun run = RunFault("Leaks");
    ASSERT_TRUE(run.finished);
    // The code the test configuration gives the sanitizers (tests/CMakeLists.txt).
    EXPECT_EQ(run.exitCode, OSTRANE_SANITIZER_EXIT) << qPrintable(run.err);
    EXPECT_TRUE(HasSanitizerReport(run.err)) << qPrintable(run.err);
    EXPECT_FALSE(ExitedWith(run, 0));
#else
    GTEST_SKIP() << "this build has no leak checker (configure with OSTRANE_SANITIZE=ON)";
#endif
}

} // namespace
