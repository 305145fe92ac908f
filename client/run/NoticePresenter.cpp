/*
 * Queues run notices and shows them later from the event loop. One scheduled call drains the whole
 * queue in order, and notices posted while a box is open are dropped.
 */
#include "run/NoticePresenter.h"

#include "framework/Prompts.h"

void NoticePresenter::Post(const RunNotice& notice) {
    if (m_showing)
        return;
    m_queue.push_back(notice);
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &NoticePresenter::ShowQueued, Qt::QueuedConnection);
}

void NoticePresenter::Flush() {
    ShowQueued();
}

void NoticePresenter::ShowQueued() {
    // Cleared first, so any notice posted after this call schedules a fresh one.
    m_scheduled = false;
    if (m_showing)
        return;
    m_showing = true;
    while (!m_queue.empty()) {
        const RunNotice notice = std::move(m_queue.front());
        m_queue.pop_front();
        if (notice.kind == RunNotice::Kind::Error)
            ShowError(notice.text);
        else
            ShowMessage(notice.text);
    }
    m_showing = false;
}
