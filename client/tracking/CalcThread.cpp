#include "tracking/CalcThread.h"

#include "tracking/Calculation.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <system_error>

namespace {

// The record as a queued call carries it to the receiver's thread: the call owns it until it
// runs, so a record whose call never runs (the receiver is gone) is freed with the call.
std::shared_ptr<std::unique_ptr<CalcThreadData>> Carried(std::unique_ptr<CalcThreadData> job) {
    return std::make_shared<std::unique_ptr<CalcThreadData>>(std::move(job));
}

} // namespace

CCalcThread::CCalcThread(std::unique_ptr<CalcThreadData> job, ResultHandler onResult,
                         QObject* parent)
    : QObject(parent), m_job(std::move(job)), m_onResult(std::move(onResult)) {}

CCalcThread::~CCalcThread() {
    if (m_worker.joinable())
        m_worker.join();
}

bool CCalcThread::Start() {
    if (!m_job || m_worker.joinable())
        return false;
    // Handed to the thread as a plain pointer, so that a thread that cannot be made leaves
    // the record here rather than freeing it with the thread's arguments.
    CalcThreadData* job = m_job.release();
    try {
        m_worker = std::thread(&CCalcThread::Run, this, job);
    } catch (const std::system_error&) {
        m_job.reset(job);
        return false;
    }
    m_busy = true;
    return true;
}

void CCalcThread::Run(CalcThreadData* owned) {
    std::unique_ptr<CalcThreadData> job(owned);
    CalcWorkspace workspace;
    RunCalculation(*job, workspace);
    // The record leaves this thread here; nothing below may touch it.
    QMetaObject::invokeMethod(
        this, [this, record = Carried(std::move(job))] { TakeResult(std::move(*record)); },
        Qt::QueuedConnection);
}

void CCalcThread::TakeResult(std::unique_ptr<CalcThreadData> job) {
    if (m_worker.joinable())
        m_worker.join(); // it ends right after handing the record over
    m_busy = false;
    const QPointer<CCalcThread> alive(this);
    if (m_onResult)
        m_onResult(std::move(job));
    if (alive) // a handler should delete this object later, not now; if it did, stay away
        emit Finished();
}

CCalcLoop::CCalcLoop(CCalcThread::ResultHandler onResult, QObject* parent)
    : QObject(parent), m_onResult(std::move(onResult)) {}

CCalcLoop::~CCalcLoop() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CCalcLoop::Submit(std::unique_ptr<CalcThreadData>& job) {
    if (!job || m_busy)
        return false;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread(&CCalcLoop::Loop, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = std::move(job);
    }
    m_busy = true;
    m_wake.notify_all();
    return true;
}

void CCalcLoop::Loop() {
    CalcWorkspace workspace;
    for (;;) {
        std::unique_ptr<CalcThreadData> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_pending; });
            if (m_quit)
                return;
            job = std::move(m_pending);
        }
        RunCalculation(*job, workspace);
        // The record leaves this thread here.
        QMetaObject::invokeMethod(
            this, [this, record = Carried(std::move(job))] { TakeResult(std::move(*record)); },
            Qt::QueuedConnection);
    }
}

void CCalcLoop::TakeResult(std::unique_ptr<CalcThreadData> job) {
    m_busy = false;
    if (m_onResult)
        m_onResult(std::move(job));
}
