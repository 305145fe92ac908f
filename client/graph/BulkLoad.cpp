/*
 * Runs the reader on a thread started in the constructor. Points move through a locked deque to
 * Take, and m_reading turns false only after the last batch and any error are stored, so a caller
 * who sees it false finds everything queued.
 */
#include "graph/BulkLoad.h"

#include <algorithm>

BulkLoad::BulkLoad(std::unique_ptr<ChartPointReader> reader) : m_reader(std::move(reader)) {
    m_thread = std::thread([this] { Run(); });
}

BulkLoad::~BulkLoad() {
    // Run checks the flag before each point, so the join waits at most for one read and the final
    // flush.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void BulkLoad::Run() {
    // Points go to the queue in batches, so the lock is taken once per thousand points.
    std::vector<ChartPoint> batch;
    batch.reserve(1024);
    ChartPoint p;
    ChartPointReader::Status s = ChartPointReader::Status::Point;
    while (!m_cancel) {
        s = m_reader->Next(p);
        if (s != ChartPointReader::Status::Point)
            break;
        batch.push_back(p);
        if (batch.size() == 1024) {
            std::lock_guard lock(m_lock);
            m_points.insert(m_points.end(), batch.begin(), batch.end());
            batch.clear();
        }
    }
    {
        std::lock_guard lock(m_lock);
        m_points.insert(m_points.end(), batch.begin(), batch.end());
        if (s == ChartPointReader::Status::Error)
            m_error = m_reader->ErrorString();
    }
    m_reader.reset(); // closes the file
    m_reading = false;
}

int BulkLoad::Queued() const {
    std::lock_guard lock(m_lock);
    return int(m_points.size());
}

std::vector<ChartPoint> BulkLoad::Take(int most) {
    std::lock_guard lock(m_lock);
    // A negative `most` counts as 0. With 3 points queued and `most` at 5, three points are taken.
    const auto n = std::min<std::size_t>(m_points.size(), std::size_t(std::max(most, 0)));
    std::vector<ChartPoint> out(m_points.begin(), m_points.begin() + std::ptrdiff_t(n));
    m_points.erase(m_points.begin(), m_points.begin() + std::ptrdiff_t(n));
    return out;
}

QString BulkLoad::Error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}
