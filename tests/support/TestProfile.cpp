/*
 * Gives each test a fresh temporary folder, points OSTRANE_PROFILE and XDG_STATE_HOME inside it,
 * and clears both at the test's end, when the folder is deleted with its QTemporaryDir.
 */
#include "TestProfile.h"

namespace {
QString g_scratch;
}

void TestProfileListener::OnTestStart(const ::testing::TestInfo&) {
    m_dir = std::make_unique<QTemporaryDir>();
    g_scratch = m_dir->path();
    qputenv("OSTRANE_PROFILE", (g_scratch + QStringLiteral("/Ostrane.ini")).toLocal8Bit());
    // The diagnostic log's state folder too, so no test writes into the user's home.
    qputenv("XDG_STATE_HOME", (g_scratch + QStringLiteral("/state")).toLocal8Bit());
}

void TestProfileListener::OnTestEnd(const ::testing::TestInfo&) {
    qunsetenv("OSTRANE_PROFILE");
    qunsetenv("XDG_STATE_HOME");
    m_dir.reset();
    g_scratch.clear();
}

// Empty outside a running test.
QString TestScratchDir() {
    return g_scratch;
}

QString TestDataPath(const QString& name) {
    return QStringLiteral(OSTRANE_TEST_DATA_DIR "/") + name;
}
