// The main of every test program: a Qt application object (headless for widget tests), a
// temporary settings profile, and the scripted prompt service installed around each test.
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include <gtest/gtest.h>

#ifdef OSTRANE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestProfileListener);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScriptedPromptsListener);
    return RUN_ALL_TESTS();
}
