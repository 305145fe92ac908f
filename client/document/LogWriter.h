#pragma once

#include "document/DataPoint.h"
#include "document/VnlFile.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Appends the logged records of one document to its file, in logging order, on a thread of
// its own, so the user-interface thread never waits for the disk. Like every append, it
// first cuts off a record cut short at the end of the file. A record that cannot be
// written stays queued and is tried again (with those behind it) until it can; the failure
// is announced once per episode, never per record, and nothing queued is dropped.
class LogWriter : public QObject {
    Q_OBJECT
public:
    explicit LogWriter(const QString& path, QObject* parent = nullptr);
    // Makes a last attempt at what is still queued, then stops the thread.
    ~LogWriter() override;

    // Queues a record; returns at once.
    void Append(const CDataPoint& point);
    // The file that queued records go to from now on (Save As, a new path).
    void SetPath(const QString& path);
    QString Path() const;

    // Records not yet in the file.
    int Pending() const;
    // Records queued since the writer was made, and those of them now in the file; records
    // reach the file in the order they were queued.
    std::uint64_t Appended() const;
    std::uint64_t Written() const;
    // Waits until the queue is empty or `timeout` has passed; true when empty.
    bool WaitUntilWritten(std::chrono::milliseconds timeout);
    // How long a failed write waits before it is tried again.
    void SetRetryInterval(std::chrono::milliseconds interval);

    // Called on the writer thread with a write in flight (the records taken, the lock
    // released), just before they go to the file. It may block to hold the write there: tests
    // use it to take a pause or to stop the writer at exactly that moment. Set it before the
    // first Append.
    void SetWriteHook(std::function<void()> hook);
    // Pauses taken now that are waiting for the write in flight to end.
    int PausesWaiting() const;

    // Holds the writer between two writes while the document file is rewritten or copied;
    // records queued meanwhile wait and go to the file that is there afterwards.
    class Pause {
    public:
        explicit Pause(LogWriter* writer);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        LogWriter* m_writer;
    };

signals:
    // Emitted from the writer thread when writes start failing (connect queued).
    void writeFailed(const QString& message);
    // Emitted when the file can be written again after a failure.
    void writeRecovered();
    // Emitted from the writer thread after records have reached the file (connect queued).
    void recordsWritten();

private:
    void Run();
    bool WriteBatch(std::unique_lock<std::mutex>& lock);
    void WaitForWriteInFlight(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;    // work arrived, pause ended, or stopping
    std::condition_variable m_changed; // the queue shrank or the writer went idle
    std::deque<DataRecord::Bytes> m_queue;
    std::uint64_t m_appended = 0;
    std::uint64_t m_written = 0;
    QString m_path;
    std::chrono::milliseconds m_retry{2000};
    int m_pauses = 0;
    int m_pausesWaiting = 0;
    std::function<void()> m_writeHook;
    bool m_writing = false;
    bool m_failing = false;
    bool m_stop = false;
    bool m_retryNow = false; // a new path: try again without waiting
    // The end of the file as the last write left it (only the writer thread uses it, while
    // writing); forgotten after a pause or a new path, since the file may have been rewritten.
    VnlFile::AppendMark m_mark;
    bool m_forgetMark = false;
    std::thread m_thread;
};
