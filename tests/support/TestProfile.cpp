#include "TestProfile.h"

namespace {
QString g_scratch;
}

void TestProfileListener::OnTestStart(const ::testing::TestInfo&) {
    m_dir = std::make_unique<QTemporaryDir>();
    g_scratch = m_dir->path();
    qputenv("OSTRANE_PROFILE", (g_scratch + QStringLiteral("/Ostrane.ini")).toLocal8Bit());
}

void TestProfileListener::OnTestEnd(const ::testing::TestInfo&) {
    qunsetenv("OSTRANE_PROFILE");
    m_dir.reset();
    g_scratch.clear();
}

QString TestScratchDir() {
    return g_scratch;
}

QString TestDataPath(const QString& name) {
    return QStringLiteral(OSTRANE_TEST_DATA_DIR "/") + name;
}
