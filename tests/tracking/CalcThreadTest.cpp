#include "tracking/CalcThread.h"

#include "framework/Profile.h"
#include "tracking/Calculation.h"

#include "TrackingTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::unique_ptr<CalcThreadData> TestJob() {
    // The tick counter wraps between the frames.
    auto job = std::make_unique<CalcThreadData>(TestPicturesJob(0xFFFFFF00u));
    job->Marker = 'Q';
    job->CalcMillis = -1; // the worker reports the time the calculation took
    return job;
}

// Runs the event loop until done() or 20 s have passed.
template <typename Done> bool WaitFor(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(CalcThread, ResultArrivesOnTheReceiversThreadWithTheRecord) {
    std::unique_ptr<CalcThreadData> result;
    QThread* handledOn = nullptr;
    int finished = 0;
    CCalcThread worker(TestJob(), [&](std::unique_ptr<CalcThreadData> job) {
        handledOn = QThread::currentThread();
        result = std::move(job);
    });
    QObject::connect(&worker, &CCalcThread::Finished, [&] { ++finished; });
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.IsBusy());
    EXPECT_FALSE(worker.Start()); // one job per worker
    ASSERT_TRUE(WaitFor([&] { return result != nullptr; }));
    EXPECT_EQ(handledOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(worker.IsBusy());
    EXPECT_EQ(result->Matches, 8);
    EXPECT_EQ(result->Marker, 'Q');
    EXPECT_NEAR(result->Velocity, 230.0, 1e-9); // 500 ms across the wrap
    EXPECT_GE(result->CalcMillis, 0);
}

TEST(CalcThread, RecordFreedAtOnceByTheHandlerIsNeverTouchedAgain) {
    // Under AddressSanitizer a worker that used the record after posting it would fail here.
    std::atomic<int> handled = 0;
    std::vector<std::unique_ptr<CCalcThread>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(
            std::make_unique<CCalcThread>(TestJob(), [&](std::unique_ptr<CalcThreadData> job) {
                job.reset();
                ++handled;
            }));
        ASSERT_TRUE(workers.back()->Start());
    }
    ASSERT_TRUE(WaitFor([&] { return handled == 4; }));
}

TEST(CalcThread, WorkerDestroyedBeforeTheHandOverTakesTheRecordWithIt) {
    bool handled = false;
    {
        CCalcThread worker(TestJob(), [&](std::unique_ptr<CalcThreadData>) { handled = true; });
        ASSERT_TRUE(worker.Start());
    } // waits for the thread; the undelivered result is freed with the object (LeakSanitizer)
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
}

// The worker reads no settings of its own: the minimum size is the job's, whatever the
// profile says.
TEST(CalcThread, EachPairUsesTheMinimumSizeOfItsJob) {
    Profile::WriteInt("Metrics", "MinSize", 1);
    auto job = TestJob();
    job->MinSize = 200; // only two blobs are as large
    std::unique_ptr<CalcThreadData> result;
    CCalcThread worker(std::move(job),
                       [&](std::unique_ptr<CalcThreadData> job) { result = std::move(job); });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitFor([&] { return result != nullptr; }));
    EXPECT_EQ(result->AlphaCount, 2);
    EXPECT_EQ(result->Matches, 2);
}

TEST(CalcThread, NothingToStartWithoutARecord) {
    CCalcThread worker(nullptr, {});
    EXPECT_FALSE(worker.Start());
    EXPECT_FALSE(worker.IsBusy());
}

// The worker that stays: job after job on one thread, each result as a worker of its own per
// job gives it, the masks and lists of one job never showing in the next.
TEST(CalcLoop, JobAfterJobGivesTheResultsOfOneWorkerEach) {
    std::vector<std::unique_ptr<CalcThreadData>> results;
    std::vector<QThread*> handledOn;
    CCalcLoop loop([&](std::unique_ptr<CalcThreadData> job) {
        handledOn.push_back(QThread::currentThread());
        results.push_back(std::move(job));
    });
    // The test pictures, then a pair of one picture twice (nothing moves), then the first
    // again with most of it cropped away.
    std::vector<std::unique_ptr<CalcThreadData>> jobs;
    jobs.push_back(TestJob());
    jobs.push_back(TestJob());
    jobs.back()->SecondFrame = jobs.back()->FirstFrame;
    jobs.push_back(TestJob());
    jobs.back()->CropRect = {0, 0, 100, 100};
    std::vector<CalcThreadData> expected;
    for (const auto& job : jobs) {
        CalcThreadData alone = *job;
        CalcWorkspace workspace;
        RunCalculation(alone, workspace);
        expected.push_back(std::move(alone));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(loop.Submit(jobs[i]));
        EXPECT_EQ(jobs[i], nullptr);
        EXPECT_TRUE(loop.IsBusy());
        auto another = TestJob();
        EXPECT_FALSE(loop.Submit(another)); // one job at a time
        EXPECT_NE(another, nullptr);
        ASSERT_TRUE(WaitFor([&] { return results.size() == i + 1; }));
        EXPECT_FALSE(loop.IsBusy());
        EXPECT_EQ(handledOn.back(), QCoreApplication::instance()->thread());
        const CalcThreadData& r = *results.back();
        EXPECT_EQ(r.AlphaParticles, expected[i].AlphaParticles);
        EXPECT_EQ(r.BetaParticles, expected[i].BetaParticles);
        EXPECT_EQ(r.Matches, expected[i].Matches);
        EXPECT_EQ(r.Velocity, expected[i].Velocity);
        EXPECT_EQ(r.Direction, expected[i].Direction);
    }
    EXPECT_EQ(results[0]->Matches, 8);
    EXPECT_EQ(results[1]->AlphaCount, 0);
}

TEST(CalcLoop, LoopDestroyedWithAJobInProgressFreesIt) {
    bool handled = false;
    {
        CCalcLoop loop([&](std::unique_ptr<CalcThreadData>) { handled = true; });
        auto job = TestJob();
        ASSERT_TRUE(loop.Submit(job));
    } // the job finishes and its undelivered result goes with the loop (LeakSanitizer)
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
    CCalcLoop unused({}); // a loop that never ran ends without a thread
    std::unique_ptr<CalcThreadData> none;
    EXPECT_FALSE(unused.Submit(none));
}
