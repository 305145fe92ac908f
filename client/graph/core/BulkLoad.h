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
    // Direction and velocity of every point of the log, in order: the document's running
    // figures count them all. (Of a model read, they count its rows.)
    std::vector<std::pair<double, double>> counted;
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

    // Reads the log from `reader` (stopping at its end or at the first error).
    explicit BulkLoad(std::unique_ptr<ChartPointReader> reader, Finish finish = {});
    // Reads the chart model file `modelFile` of the well at `documentPath`, taking it only
    // when it was made from the well as it is now (`records` of it in the document's file).
    BulkLoad(const QString& modelFile, const QString& documentPath, std::int64_t records,
             Finish finish = {});
    ~BulkLoad();
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

    // True while the loader thread still works.
    bool IsReading() const { return m_reading; }
    bool IsModelFile() const { return m_fromModelFile; }
    // After reading: the result, once (later calls give an empty one).
    LoadedChart Take();

private:
    void ReadLog(ChartPointReader& reader);
    void ReadModel(const QString& modelFile, const QString& documentPath, std::int64_t records);

    LoadedChart m_result;
    Finish m_finish;
    bool m_fromModelFile = false;
    std::atomic<bool> m_reading{true};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
