#pragma once

// Shared by the video tests: a fixture that runs each test in its own working folder (the
// MRT card keeps "mrt.ini" there) with no armed library faults, and small helpers.
#include "devices/SimFaults.h"
#include "video/VideoUi.h"

#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <thread>

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = QDir::currentPath();
        QDir::setCurrent(TestScratchDir());
        SimFaults::Clear();
    }
    void TearDown() override {
        SimFaults::Clear();
        QDir::setCurrent(m_previous);
    }

private:
    QString m_previous;
};

// Polls until the condition holds or 15 s have passed; the tests run on busy machines.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A library answer as these tests read it: true for success, else the reason in `error`.
inline bool Succeeded(const Result& result, std::string& error) {
    error = result.message.toStdString();
    return result.ok;
}

inline QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// A double for the video windows, installed for its lifetime: each dialog runs the test's
// function (Cancel when there is none); the panel is the test's, none when there is none.
class TestVideoUi final : public IVideoUi {
public:
    std::function<bool(VPP_CONFIG&)> mrtFormat;
    std::function<bool(VCE_CONFIG&)> vceFormat;
    std::function<IVceProPanel*(const VceProPanelValues&)> vceProPanel;

    TestVideoUi() : m_previous(SetVideoUi(this)) {}
    ~TestVideoUi() override { SetVideoUi(m_previous); }
    TestVideoUi(const TestVideoUi&) = delete;
    TestVideoUi& operator=(const TestVideoUi&) = delete;

    bool EditMrtFormat(QObject*, VPP_CONFIG& config) override {
        return mrtFormat && mrtFormat(config);
    }
    bool EditVceFormat(QObject*, VCE_CONFIG& config) override {
        return vceFormat && vceFormat(config);
    }
    IVceProPanel* OpenVceProPanel(CVceProCard&, const VceProPanelValues& values,
                                  QObject*) override {
        return vceProPanel ? vceProPanel(values) : nullptr;
    }

private:
    IVideoUi* m_previous;
};
