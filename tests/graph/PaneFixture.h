#pragma once

// A well file and an opened document with its graph pane, as the child frame makes them.
#include "TestProfile.h"

#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/DocHints.h"
#include "graph/widgets/ChartForm.h"
#include "run/DocumentChart.h"
#include "run/ProfileGraphSettings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace pane_fixture {

struct Sample {
    double direction;
    double velocity;
    int particles;
    char marker = 0;
    bool belowResolution = false;
};

// A well with these points, written as the program writes it.
inline QString WellWith(const std::vector<Sample>& samples, const QString& name = "w.vnl") {
    const QString path = QDir(TestScratchDir()).filePath(name);
    WellHeader h;
    h.wellName = QStringLiteral("MW-7");
    h.date = QStringLiteral("Mar 22, 2017");
    h.depth = QStringLiteral("42 ft");
    std::size_t i = 0;
    const Result r = VnlFile::Rewrite(path, h, [&](CDataPoint& p) {
        if (i >= samples.size())
            return false;
        const Sample& s = samples[i];
        p = CDataPoint();
        p.time = 1490205933 + std::int64_t(i) * 10;
        p.direction = s.direction;
        p.velocity = s.velocity;
        p.particleCount = s.particles;
        p.marker = std::uint8_t(s.marker);
        p.belowResolution = s.belowResolution;
        ++i;
        return true;
    });
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return path;
}

class OtherView : public View {
public:
    void OnUpdate(View*, Hint hint, const HintObject& object) override {
        if (hint == DocHint::Marker)
            letters += std::get<QChar>(object);
        if (hint == DocHint::NewDataPoint)
            ++updates;
    }
    QString letters;
    int updates = 0; // new-data-point hints (a point, or new figures)
};

// An opened document with its graph pane, as the child frame makes them.
struct Pane {
    explicit Pane(const QString& path) {
        EXPECT_TRUE(doc.OnOpenDocument(path));
        doc.AddView(&other);
        form = std::make_unique<CChartForm>(&doc, link, settings);
        form->resize(600, 400);
        form->OnInitialUpdate();
    }
    ~Pane() {
        form.reset();
        doc.RemoveView(&other);
        if (doc.Writer())
            doc.Writer()->WaitUntilWritten(std::chrono::seconds(10));
    }
    // Ticks until the bulk load has ended (the reader thread ends on its own).
    void FinishLoad() {
        for (int guard = 0; form->IsLoading() && guard < 1000000; ++guard) {
            form->Tick();
            std::this_thread::yield();
        }
        ASSERT_FALSE(form->IsLoading());
    }
    void Close() {
        doc.UpdateAllViews(nullptr, DocHint::Closing); // what closing the document sends first
    }
    const ChartTable& Table() const { return form->Model().table; }

    CVarnelDoc doc;
    DocumentChart link{doc};
    ProfileGraphSettings settings;
    OtherView other;
    std::unique_ptr<CChartForm> form;
};

} // namespace pane_fixture

using pane_fixture::Pane;
using pane_fixture::Sample;
using pane_fixture::WellWith;
