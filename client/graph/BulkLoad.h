#pragma once

#include "graph/ChartDocument.h"
#include "graph/ChartPoint.h"

#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A bulk load of a document's log: a reader thread reads every point and queues it, while
// the user-interface thread takes the queued points out once reading has ended. Reading
// stops at the end of the log or at the first error, whose text is kept for the owner to
// show. Destroying the load stops and joins the thread.
class BulkLoad {
public:
    explicit BulkLoad(std::unique_ptr<ChartPointReader> reader);
    ~BulkLoad();
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

    // True while the reader thread still reads.
    bool IsReading() const { return m_reading; }
    int Queued() const;
    // Takes up to `most` points from the head of the queue.
    std::vector<ChartPoint> Take(int most);
    // After reading: the reason it stopped early, or empty at the end of the log.
    QString Error() const;

private:
    void Run();

    std::unique_ptr<ChartPointReader> m_reader;
    mutable std::mutex m_lock;
    std::deque<ChartPoint> m_points;
    QString m_error;
    std::atomic<bool> m_reading{true};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
