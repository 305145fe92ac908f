#include "tracking/CalcThread.h"

#include "tracking/Calculation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <system_error>

namespace {

// The posted hand-over: it owns the record until the receiver takes it, so a record whose
// event is never delivered (receiver gone) is freed with the event.
class CalcResultEvent final : public QEvent {
public:
    explicit CalcResultEvent(std::unique_ptr<CalcThreadData> job)
        : QEvent(static_cast<QEvent::Type>(CCalcThread::kResultEventType)), m_job(std::move(job)) {}
    std::unique_ptr<CalcThreadData> Take() { return std::move(m_job); }

private:
    std::unique_ptr<CalcThreadData> m_job;
};

} // namespace

// The worker's result message number, within Qt's user event range.
const int CCalcThread::kResultEventType = QEvent::registerEventType(QEvent::User + 0x7600);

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
    QCoreApplication::postEvent(this, new CalcResultEvent(std::move(job)));
}

bool CCalcThread::event(QEvent* e) {
    if (e->type() != kResultEventType)
        return QObject::event(e);
    if (m_worker.joinable())
        m_worker.join(); // it ends right after posting
    m_busy = false;
    std::unique_ptr<CalcThreadData> job = static_cast<CalcResultEvent*>(e)->Take();
    const QPointer<CCalcThread> alive(this);
    if (m_onResult)
        m_onResult(std::move(job));
    if (alive) // a handler should delete this object later, not now; if it did, stay away
        emit Finished();
    return true;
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
        QCoreApplication::postEvent(this, new CalcResultEvent(std::move(job)));
    }
}

bool CCalcLoop::event(QEvent* e) {
    if (e->type() != CCalcThread::kResultEventType)
        return QObject::event(e);
    m_busy = false;
    std::unique_ptr<CalcThreadData> job = static_cast<CalcResultEvent*>(e)->Take();
    if (m_onResult)
        m_onResult(std::move(job));
    return true;
}
