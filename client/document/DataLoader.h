#pragma once

#include "document/DataPoint.h"
#include "document/VnlFormat.h"

#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QFile;

// A first-in first-out queue of data points with the file they are read from. One thread may
// fill it while another empties it; every operation on the queue takes its lock.
class CDataLoader {
public:
    CDataLoader();
    virtual ~CDataLoader();
    CDataLoader(const CDataLoader&) = delete;
    CDataLoader& operator=(const CDataLoader&) = delete;

    // Opens the file for reading with a reader on it; false when it cannot be opened (the
    // queue then stays closed). Only regular files are opened, so a pipe cannot hang us.
    bool Open(const QString& path);
    // The reader of the open file: the header first, then records. Null while closed.
    VnlReader* GetArchive() const { return m_reader.get(); }
    // Why the last Open failed.
    QString ErrorString() const { return m_error; }

    // Appends at the tail; returns the number of queued points afterwards.
    int Add(std::unique_ptr<CDataPoint> point);
    int Add(const CDataPoint& point) { return Add(std::make_unique<CDataPoint>(point)); }
    // Takes the oldest point (null when the queue is empty).
    std::unique_ptr<CDataPoint> RemoveHead();
    int GetCount() const;
    bool IsOpen() const { return m_open; }
    // Closes the file; queued points stay queued.
    void Close();

private:
    mutable std::mutex m_lock;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<VnlReader> m_reader;
    std::atomic<bool> m_open{false};
    std::deque<std::unique_ptr<CDataPoint>> m_points;
    QString m_error;
};
