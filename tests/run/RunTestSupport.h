#pragma once

// Shared by the tests of the tracking run: a document on a scratch file with a settable
// compass and clock, synthetic frames, a view that records hints, and a host that is ready.
#include "document/AzimuthSource.h"
#include "document/DataPoint.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/DocHints.h"
#include "framework/View.h"
#include "run/TrackingRun.h"
#include "tracking/TrackingParameters.h"
#include "video/VidCard.h"
#include "video/VidFrame.h"
#include "video/VideoSettings.h"

#include "ProcessUntil.h"
#include "TestProfile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace runtest {

class FakeAzimuth final : public IAzimuthSource {
public:
    double value = 0.0;
    bool automatic = false; // a compass in automatic mode: no reading, no point
    double GetAzimuth() override { return value; }
    QString StatusText() const override { return QStringLiteral("Fake"); }
    bool NeedsReading() const override { return automatic; }
};

// Every hint the document sends, and the points logged.
class HintRecorder final : public View {
public:
    std::vector<Hint> hints;
    std::vector<CDataPoint> points;
    void OnUpdate(View*, Hint hint, const HintObject& object) override {
        hints.push_back(hint);
        if (const CDataPoint* p = HintValue<const CDataPoint*>(object))
            points.push_back(*p);
    }
    int Count(Hint hint) const { return int(std::count(hints.begin(), hints.end(), hint)); }
};

// A document on a new file in the test's scratch folder (the well `name`, file `name`.vnl in
// lower case), declination `declination`, logging
// every result (no filter, no interval) at a clock that advances one second per point.
class DocFixture {
public:
    explicit DocFixture(double declination = 0.0, const QString& name = QStringLiteral("RUN")) {
        path = QDir(TestScratchDir()).filePath(name.toLower() + QStringLiteral(".vnl"));
        WellHeader well;
        well.wellName = name;
        well.declination = declination;
        EXPECT_TRUE(VnlFile::Create(path, well, true).ok);
        doc.SetGraphOption(false);
        EXPECT_TRUE(doc.OnOpenDocument(path));
        doc.SetAzimuthSource(&compass);
        doc.SetLogFilter(0, 100000);
        doc.SetClock([this] { return ++now; });
        views.SetDocument(&doc);
    }
    ~DocFixture() {
        views.SetDocument(nullptr);
        doc.SetAzimuthSource(nullptr);
    }
    // The records now in the file, after the writer has caught up and the document has
    // shown every point logged so far.
    std::vector<CDataPoint> Records() {
        doc.WaitUntilShown(std::chrono::seconds(10));
        std::vector<CDataPoint> records;
        VnlFile::Scan(path, true, [&](const CDataPoint& p) { records.push_back(p); });
        return records;
    }

    QString path;
    CVarnelDoc doc;
    FakeAzimuth compass;
    HintRecorder views;
    std::int64_t now = 1700000000;
};

// A 16-bit frame of the tracking size; `paint` may set pixel words (rows bottom-up).
inline FrameHandle MakeFrame(std::uint32_t stamp = 0, int bits = 16,
                             std::uint32_t compression = PackedDib::kCompressionRgb,
                             const std::function<void(std::uint16_t*)>& paint = {}) {
    static const std::uint32_t kMasks555[] = {0x7C00, 0x03E0, 0x001F};
    std::vector<std::uint8_t> block = PackedDib::Make(
        VidFrame::kTrackingWidth, VidFrame::kTrackingHeight, bits, compression,
        compression == PackedDib::kCompressionBitFields ? std::span<const std::uint32_t>(kMasks555)
                                                        : std::span<const std::uint32_t>());
    if (paint && bits == 16) {
        PackedDib::Header h;
        PackedDib::ParseHeader(block, h);
        paint(reinterpret_cast<std::uint16_t*>(block.data() + PackedDib::PixelOffset(h)));
    }
    return VidFrame::FromPackedDib(std::move(block), stamp);
}

// A host that lets the run use the video and finds the compass ready.
class ReadyHost final : public ITrackingHost {
public:
    bool MayUseVideo(CVarnelDoc*) override { return true; }
    void SetCardHolder(CVarnelDoc*) override {}
    bool CompassReady() override { return true; }
    void CompassProblem() override {}
};

// Sets a run up as the tracking view does: the profile's simulated scene on a VCE card and the
// profile's tracking parameters, which `adjust` may change first.
inline void UseProfileScene(TrackingRun& run,
                            const std::function<void(TrackingParameters&)>& adjust = {}) {
    run.SetCardFactory([](int type) {
        return CreateVidCard(type, ReadSimulatorSettings(), {}, ReadCardSettings());
    });
    run.SetCardType(VceCardType);
    TrackingParameters parameters;
    parameters.Load();
    if (adjust)
        adjust(parameters);
    run.ApplyParameters(parameters);
}

} // namespace runtest
