#pragma once

#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>
#include <string>

// Polls `condition` until it holds or `timeoutMs` passed (the tests run on busy machines
// under sanitizers: wait for a state, never for a fixed time). Returns the last result.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 8000);

// A pseudo-terminal whose slave side stands for a serial port: the test writes what the
// module would send to the master and reads there what the program sent.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    const std::string& Path() const { return m_path; }
    void Send(const std::string& bytes);
    // Everything the program sent within `timeoutMs`, read until `until` was seen (if given).
    std::string Received(int timeoutMs = 300, const std::string& until = {});
    // The terminal goes away, as an unplugged adapter does.
    void Close();

private:
    int m_master = -1;
    int m_slave = -1; // kept open, so the terminal lives while the port opens and closes
    std::string m_path;
    std::string m_received;
};

// The module simulator tools/hmr-sim, started with the given arguments.
class SimProcess {
public:
    explicit SimProcess(const QStringList& args);
    ~SimProcess();
    // The device path the simulator printed (empty when it failed to start).
    const QString& Path() const { return m_path; }
    // The commands it reported receiving so far, one per line.
    QString Commands();
    // The module falls silent for good (SIGUSR1), as one that is unplugged.
    void FallSilent();

private:
    QProcess m_process;
    QString m_path;
    QString m_stderr;
};

// Paths of the built programs.
QString HmrSimPath();
QString CliPath();
