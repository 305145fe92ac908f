/*
 * Appends encoded records to the document's file on one writer thread, so callers only encode and
 * queue under m_lock and then signal m_wake. Run sleeps on m_wake and hands each batch to
 * WriteBatch, which writes with the lock released and removes records from the queue only after
 * they reach the file. m_changed wakes anyone waiting for the queue to drain or for a write to
 * end. Pause holds Run between batches and makes the next batch forget the stored end-of-file
 * mark.
 */
#include "document/LogWriter.h"

#include "document/VnlFile.h"
#include "framework/Logger.h"

LogWriter::LogWriter(const QString& path, QObject* parent) : QObject(parent), m_path(path) {
    // The thread starts before the constructor returns, so every field Run reads must already be
    // initialised by the member initializers.
    m_thread = std::thread([this] { Run(); });
}

LogWriter::~LogWriter() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock so Run cannot miss it between testing its wait predicate and going to
        // sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    // Returns once Run has made its last attempt; records still queued after that attempt are not
    // written.
    m_thread.join();
}

void LogWriter::Append(const CDataPoint& point) {
    // Encoded outside the lock so the lock is held only for the push.
    const DataRecord::Bytes record = DataRecord::Encode(point);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(record);
        // Counts every record ever queued, so each record's number can be compared with Written.
        ++m_appended;
    }
    m_wake.notify_all();
}

void LogWriter::SetPath(const QString& path) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_path = path;
        // m_retryNow cuts short a retry wait so the queued records try the new path at once.
        m_retryNow = true;
        m_forgetMark = true;
    }
    m_wake.notify_all();
}

QString LogWriter::Path() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

int LogWriter::Pending() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_queue.size());
}

std::uint64_t LogWriter::Appended() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_appended;
}

std::uint64_t LogWriter::Written() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_written;
}

bool LogWriter::WaitUntilWritten(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_lock);
    // False on timeout with records still queued, as happens while writes keep failing.
    return m_changed.wait_for(lock, timeout, [this] { return m_queue.empty() && !m_writing; });
}

void LogWriter::SetRetryInterval(std::chrono::milliseconds interval) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_retry = interval;
    }
    m_wake.notify_all();
}

void LogWriter::SetWriteHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_writeHook = std::move(hook);
}

int LogWriter::PausesWaiting() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pausesWaiting;
}

void LogWriter::WaitForWriteInFlight(std::unique_lock<std::mutex>& lock) {
    // A write that has started finishes into the file it opened: the rewrite that the pause
    // protects must not replace that file under it, or the records would be lost with it.
    if (!m_writing)
        return;
    ++m_pausesWaiting;
    m_changed.wait(lock, [this] { return !m_writing; });
    --m_pausesWaiting;
}

LogWriter::Pause::Pause(LogWriter* writer) : m_writer(writer) {
    if (!m_writer)
        return;
    std::unique_lock<std::mutex> lock(m_writer->m_lock);
    // Raised before waiting, so Run starts no new batch while this pause waits for the current
    // one.
    ++m_writer->m_pauses;
    m_writer->WaitForWriteInFlight(lock);
}

LogWriter::Pause::~Pause() {
    if (!m_writer)
        return;
    {
        std::lock_guard<std::mutex> guard(m_writer->m_lock);
        --m_writer->m_pauses;
        m_writer->m_forgetMark = true;
    }
    // Records queued during the pause may now be written.
    m_writer->m_wake.notify_all();
}

void LogWriter::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (!m_queue.empty() && m_pauses == 0); });
        // Reached only when m_stop woke the wait; if a pause is held at that moment, the queued
        // records stay unwritten.
        if (m_queue.empty() || m_pauses > 0) {
            if (m_stop)
                return;
            continue;
        }
        // WriteBatch releases and retakes the lock, so m_stop and the queue are read again
        // afterwards.
        const bool ok = WriteBatch(lock);
        if (m_stop && (!ok || m_queue.empty()))
            return; // one last attempt was made for what is left
        if (!ok) {
            // Wait before the next attempt; new records, a new path or stopping wake us.
            m_wake.wait_for(lock, m_retry, [this] { return m_stop || m_retryNow; });
        }
    }
}

bool LogWriter::WriteBatch(std::unique_lock<std::mutex>& lock) {
    // Records leave the queue only once they are in the file.
    const std::size_t count = m_queue.size();
    QByteArray bytes;
    bytes.reserve(qsizetype(count * DataRecord::kSize));
    for (std::size_t i = 0; i < count; ++i)
        bytes.append(reinterpret_cast<const char*>(m_queue[i].data()), DataRecord::kSize);
    // Copied under the lock, so a SetPath during the write applies to the next batch.
    const QString path = m_path;
    m_retryNow = false;
    if (m_forgetMark)
        m_mark = {};
    m_forgetMark = false;
    // Keeps WaitUntilWritten and Pause waiting until this write has finished with the file.
    m_writing = true;
    const std::function<void()> hook = m_writeHook;
    lock.unlock();
    if (hook)
        hook();
    std::int64_t dropped = 0;
    // m_mark is used without the lock; only this thread touches it.
    const Result r = VnlFile::AppendRecords(path, bytes, &m_mark, &dropped);
    if (dropped > 0)
        LogReport("LogWriter", CLogger::Warn, VnlFile::CutShortMessage(path, dropped));
    lock.lock();
    m_writing = false;
    bool announce = false;
    bool recovered = false;
    if (r.ok) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + qsizetype(count));
        m_written += count;
        recovered = m_failing;
        m_failing = false;
    } else {
        // True only for the first failure of a run: three failed tries in a row emit writeFailed
        // once, and the next success emits writeRecovered.
        announce = !m_failing;
        m_failing = true;
    }
    // Wakes waiters after both success and failure, since m_writing has cleared.
    m_changed.notify_all();
    if (announce || recovered || r.ok) {
        // Emitted with the lock released, so a directly connected slot can call back into the
        // writer without deadlocking.
        lock.unlock();
        if (announce)
            emit writeFailed(r.message);
        else if (recovered)
            emit writeRecovered();
        if (r.ok)
            emit recordsWritten();
        lock.lock();
    }
    return r.ok;
}
