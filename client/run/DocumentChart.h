#pragma once

#include "graph/ChartDocument.h"

class CVarnelDoc;

// The graph pane's access to a measurement document: the child frame gives each graph pane
// one over its document. It lives on the user-interface thread; the log reader it opens is
// used by the pane's reader thread alone.
class DocumentChart final : public ChartDocument {
public:
    explicit DocumentChart(CVarnelDoc& document) : m_doc(document) {}

    QString PathName() const override;
    ChartWell Well() const override;
    bool TakeOpenedMark() override;
    bool IsOlderFormat() const override;
    void AddToStatistics(double direction, double velocity) override;
    void ResetStatistics() override;
    // The document keeps a 16-bit count: a larger one is given as 32767.
    void SetSummaryStatistics(int count, double azimuth, double velocity) override;
    double SummaryAzimuth() const override;
    double SummaryVelocity() const override;
    void RebuildFromTable(const ChartTable& table) override;
    void RereadFile() override;
    std::unique_ptr<ChartPointReader> OpenLog(QString* why) override;
    std::optional<ChartPoint> PointOf(const std::any& hintObject) const override;
    void SetSeriesShown(int series, bool shown) override;

private:
    CVarnelDoc& m_doc;
};
