#pragma once

#include "tracking/CalcThreadData.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

// The calculation worker of one frame pair. Start() moves the job record to a thread of its
// own, which runs the calculation with the record's settings and hands the record back as a
// posted event to this object, that is to the thread this object lives in (the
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

    // The event type of the hand-over.
    static const int kResultEventType;

signals:
    // After the result handler has run.
    void Finished();

protected:
    bool event(QEvent* e) override;

private:
    void Run(CalcThreadData* owned);

    std::unique_ptr<CalcThreadData> m_job;
    ResultHandler m_onResult;
    std::thread m_worker;
    bool m_busy = false;
};
