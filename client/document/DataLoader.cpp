/*
 * Keeps a locked FIFO that owns its points, beside the file and reader opened on it. Open and
 * Close replace or drop the file without touching the queue, and a failed Open leaves the loader
 * closed with its reason kept.
 */
#include "document/DataLoader.h"

#include "document/VnlFile.h"

#include <QFile>

CDataLoader::CDataLoader() = default;

CDataLoader::~CDataLoader() {
    Close();
}

bool CDataLoader::Open(const QString& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The reader was built on the file, so it goes first and the file after it.
    m_reader.reset();
    m_file.reset();
    m_open = false;
    auto file = std::make_unique<QFile>();
    const Result r = VnlFile::OpenForReading(path, *file);
    if (!r.ok) {
        m_error = r.message;
        return false;
    }
    m_file = std::move(file);
    m_reader = std::make_unique<VnlReader>(*m_file);
    m_open = true;
    return true;
}

int CDataLoader::Add(std::unique_ptr<CDataPoint> point) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A null point is ignored; the current count still comes back.
    if (point)
        m_points.push_back(std::move(point));
    return int(m_points.size());
}

std::unique_ptr<CDataPoint> CDataLoader::RemoveHead() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_points.empty())
        return nullptr;
    std::unique_ptr<CDataPoint> head = std::move(m_points.front());
    m_points.pop_front();
    return head;
}

int CDataLoader::GetCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_points.size());
}

void CDataLoader::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_reader.reset();
    m_file.reset();
    m_open = false;
}
