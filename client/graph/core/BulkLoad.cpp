#include "graph/core/BulkLoad.h"

#include "graph/core/ChartModelFile.h"
#include "graph/core/ChartRows.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The loader thread gives way to the user-interface thread (and to the measuring run): on a
// busy machine a loader of equal standing takes the window's turns away for tens of
// milliseconds at a time. A thread whose standing cannot be lowered loads as it is.
void GiveWay() {
    const pid_t self = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(self));
    if (errno == 0)
        setpriority(PRIO_PROCESS, id_t(self), std::min(nice + 5, 19));
}

} // namespace

BulkLoad::BulkLoad(std::unique_ptr<ChartPointReader> reader, std::unique_ptr<LogFigures> figures,
                   Finish finish)
    : m_finish(std::move(finish)) {
    m_result.figures = std::move(figures);
    m_thread = std::thread([this, reader = std::move(reader)]() mutable {
        GiveWay();
        ReadLog(*reader);
        reader.reset(); // closes the file
        m_reading = false;
    });
}

BulkLoad::BulkLoad(const QString& modelFile, const QString& documentPath, std::int64_t records,
                   std::unique_ptr<LogFigures> figures, Finish finish,
                   std::unique_ptr<ChartPointReader> times)
    : m_finish(std::move(finish)), m_fromModelFile(true) {
    m_result.figures = std::move(figures);
    m_thread = std::thread([this, modelFile, documentPath, records, times = std::move(times)] {
        GiveWay();
        ReadModel(modelFile, documentPath, records);
        if (times && m_result.error.isEmpty() && !m_cancel)
            ReadTimes(*times);
        if (m_finish && !m_cancel && m_result.error.isEmpty())
            m_finish(m_result.model);
        m_reading = false;
    });
}

BulkLoad::~BulkLoad() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void BulkLoad::ReadLog(ChartPointReader& reader) {
    ChartTable& table = m_result.model.table;
    ChartPoint p;
    ChartPointReader::Status s = ChartPointReader::Status::Point;
    while (!m_cancel) {
        s = reader.Next(p);
        if (s != ChartPointReader::Status::Point)
            break;
        // The document's running figures count every logged point; the chart and its
        // summary only those with particles.
        if (m_result.figures)
            m_result.figures->Add(p.direction, p.velocity);
        ++m_result.records;
        if ((m_result.records & 0xFFF) == 0)
            m_pointsRead = m_result.records;
        if (!ChartRows::Append(table, p))
            continue;
        if (table.RowCount() == 1)
            m_result.firstTime = p.time;
        m_result.lastTime = p.time;
        m_result.sums.Add(p.direction, p.velocity);
    }
    if (s == ChartPointReader::Status::Error)
        m_result.error = reader.ErrorString();
    if (m_finish && !m_cancel)
        m_finish(m_result.model);
}

void BulkLoad::ReadModel(const QString& modelFile, const QString& documentPath,
                         std::int64_t records) {
    m_result.fromModelFile = true;
    const Result read =
        ChartModelFile::ReadForWell(modelFile, documentPath, records, m_result.model);
    if (!read.ok) {
        m_result.error = read.message;
        return;
    }
    const ChartTable& t = m_result.model.table;
    m_result.records = m_result.model.well.records;
    for (int i = 1; i <= t.RowCount() && !m_cancel; ++i) {
        m_result.sums.Add(t.Data(i, 1), t.Data(i, 2));
        if (m_result.figures)
            m_result.figures->Add(t.Data(i, 1), t.Data(i, 2));
    }
}

void BulkLoad::ReadTimes(ChartPointReader& reader) {
    ChartTable& t = m_result.model.table;
    ChartPoint p;
    int row = 0;
    bool agree = true;
    // Points logged since the chart was written (a run started at once) come after its rows.
    while (agree && row < t.RowCount() && !m_cancel &&
           reader.Next(p) == ChartPointReader::Status::Point) {
        if (!ChartRows::IsCharted(p))
            continue;
        agree = t.RowLabel(++row) == ChartRows::TimeLabel(p.time);
        if (agree)
            t.SetRowTime(row, p.time);
    }
    if (agree && row == t.RowCount())
        return;
    for (int r = 1; r <= t.RowCount(); ++r)
        t.SetRowTime(r, ChartTable::kNoTime);
}

LoadedChart BulkLoad::Take() {
    if (m_reading)
        return {};
    if (m_thread.joinable())
        m_thread.join();
    return std::exchange(m_result, LoadedChart());
}
