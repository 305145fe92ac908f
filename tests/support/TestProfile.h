#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Points OSTRANE_PROFILE at a fresh, empty INI file in a temporary folder for each test, so
// no test sees the user's settings or another test's.
class TestProfileListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo&) override;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The folder of the current test's profile: a scratch folder the test may use.
QString TestScratchDir();
// A path to a fixture file in tests/data.
QString TestDataPath(const QString& name);
