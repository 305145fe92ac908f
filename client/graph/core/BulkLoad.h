#pragma once

#include "graph/core/ChartDocument.h"
#include "graph/core/ChartModel.h"
#include "graph/core/ChartPoint.h"
#include "graph/core/Summary.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// What a bulk load hands to the pane once its thread has ended: the chart's rows (or the
// whole model read from its file), built on the loader thread, so the pane only takes them.
struct LoadedChart {
    // From the model file: the whole model. From the log: a model holding the rows only.
    ChartModel model;
    // The running sums of the summary over the rows, and the first and last point's time
    // (from the log).
    SummarySums sums;
    std::int64_t firstTime = 0;
    std::int64_t lastTime = 0;
    // The document's running figures of every point of the log, filled on the loader thread
    // (of a model read: of its rows); null when the document keeps none.
    std::unique_ptr<LogFigures> figures;
    // The well's records the chart was made from (of a model read: those its stamp names).
    std::int64_t records = 0;
    // Reading the log: why it stopped early (empty at its end). Reading a model: why the
    // model was not taken (empty when it was).
    QString error;
    bool fromModelFile = false;
};

// A bulk load of a document's chart: a loader thread reads either the chart model file or
// every point of the log, and builds the rows and the summary's sums from them, then runs
// the owner's finishing step on the result (the view prepares its drawing data there), while
// the user-interface thread goes on. The owner takes the result once the thread has ended.
// Destroying the load stops and joins the thread.
class BulkLoad {
public:
    // Runs on the loader thread after the rows are built (not after a refused model file).
    using Finish = std::function<void(const ChartModel&)>;

    // Reads the log from `reader` (stopping at its end or at the first error), filling
    // `figures` (may be null) with every point.
    BulkLoad(std::unique_ptr<ChartPointReader> reader, std::unique_ptr<LogFigures> figures,
             Finish finish = {});
    // Reads the chart model file `modelFile` of the well at `documentPath`, taking it only
    // when it was made from the well as it is now (`records` of it in the document's file),
    // and fills `figures` with its rows.
    // A chart file keeps its rows' labels but not their times: `times` (may be null) reads the
    // well's log again for them, each charted point's time going to its row while the labels
    // agree. Where they do not (a row the designer edited), no row gets one and the time axis
    // reads the labels.
    BulkLoad(const QString& modelFile, const QString& documentPath, std::int64_t records,
             std::unique_ptr<LogFigures> figures, Finish finish = {},
             std::unique_ptr<ChartPointReader> times = nullptr);
    ~BulkLoad();
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

    // True while the loader thread still works.
    bool IsReading() const { return m_reading; }
    bool IsModelFile() const { return m_fromModelFile; }
    // The points of the log read so far (for a progress display; any thread).
    std::int64_t PointsRead() const { return m_pointsRead; }
    // After reading: the result, once (later calls give an empty one).
    LoadedChart Take();

private:
    void ReadLog(ChartPointReader& reader);
    void ReadModel(const QString& modelFile, const QString& documentPath, std::int64_t records);
    void ReadTimes(ChartPointReader& reader);

    LoadedChart m_result;
    Finish m_finish;
    bool m_fromModelFile = false;
    std::atomic<bool> m_reading{true};
    std::atomic<bool> m_cancel{false};
    std::atomic<std::int64_t> m_pointsRead{0};
    std::thread m_thread;
};
