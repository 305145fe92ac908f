#pragma once

#include "tracking/CalcThreadData.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The calculation worker of one frame pair. Start() moves the job record to a thread of its
// own, which runs the calculation with the record's settings and hands the record back by a
// queued call to this object, that is to the thread this object lives in (the
// user-interface thread). There the result handler receives the record and owns it;
// the worker has let go of it before posting and ends right after.
//
// The owner deletes this object with deleteLater(), e.g. on Finished(), never from inside
// the result handler. Destroying this object waits for the worker to end; a result not yet
// delivered then goes with the object, record and all. The worker shares nothing with anyone while
// it runs.
class CCalcThread : public QObject {
    Q_OBJECT
public:
    using ResultHandler = std::function<void(std::unique_ptr<CalcThreadData>)>;

    CCalcThread(std::unique_ptr<CalcThreadData> job, ResultHandler onResult,
                QObject* parent = nullptr);
    ~CCalcThread() override;

    // Starts the worker. False when no thread can be made; the record then stays here
    // (TakeJob gives it back).
    bool Start();
    std::unique_ptr<CalcThreadData> TakeJob() { return std::move(m_job); }
    // True from Start until the result has been handed over.
    bool IsBusy() const { return m_busy; }

signals:
    // After the result handler has run.
    void Finished();

private:
    void Run(CalcThreadData* owned);
    // On this object's thread: the worker's record back.
    void TakeResult(std::unique_ptr<CalcThreadData> job);

    std::unique_ptr<CalcThreadData> m_job;
    ResultHandler m_onResult;
    std::thread m_worker;
    bool m_busy = false;
};

// A calculation worker that stays: one thread for many jobs, one at a time, keeping its masks
// and particle lists from job to job (a replay calculates a pair after the other, as fast as
// it can). A job submitted comes back as with CCalcThread: a queued call to this object's
// thread, where the result handler receives the record and owns it. Destroying this object
// lets the job in progress finish, drops a result not yet delivered and ends the thread.
class CCalcLoop : public QObject {
    Q_OBJECT
public:
    explicit CCalcLoop(CCalcThread::ResultHandler onResult, QObject* parent = nullptr);
    ~CCalcLoop() override;

    // Takes the job and calculates it. False, with the job left in `job`, while a job is
    // in progress or when no thread can be made.
    bool Submit(std::unique_ptr<CalcThreadData>& job);
    // True from Submit until the result has been handed over.
    bool IsBusy() const { return m_busy; }

private:
    void Loop();
    // On this object's thread: the worker's record back.
    void TakeResult(std::unique_ptr<CalcThreadData> job);

    CCalcThread::ResultHandler m_onResult;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<CalcThreadData> m_pending; // under m_mutex
    bool m_quit = false;                       // under m_mutex
    std::thread m_thread;
    bool m_busy = false;
};
