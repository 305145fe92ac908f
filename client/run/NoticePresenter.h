#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <deque>

// A text the measuring run wants its user to read, with the kind of box it belongs in: a
// message with an OK button, or an error box (OK button, error icon).
struct RunNotice {
    enum class Kind { Message, Error };
    Kind kind = Kind::Message;
    QString text;

    friend bool operator==(const RunNotice&, const RunNotice&) = default;
};
Q_DECLARE_METATYPE(RunNotice)

// Shows the notices of a run through the prompt service, for the run's owner (the tracking
// view, ostrane-cli). A notice is never shown from inside the call that reported it: Post
// only queues it, and the box opens from the event loop of the presenter's thread, so a run
// reporting from its own event handler is never re-entered by a box's event loop. Boxes open
// one at a time: notices posted while a box is open are dropped, as the frames that caused
// them would repeat the same failure behind the box.
class NoticePresenter : public QObject {
    Q_OBJECT
public:
    explicit NoticePresenter(QObject* parent = nullptr) : QObject(parent) {}

    // From the presenter's thread: queues the notice.
    void Post(const RunNotice& notice);
    // Shows the queued notices now, for an owner that is about to stop running its event
    // loop (ostrane-cli before it exits). Not from inside a run's event handler.
    void Flush();
    bool IsShowing() const { return m_showing; }

private:
    void ShowQueued();

    std::deque<RunNotice> m_queue;
    bool m_showing = false;
    bool m_scheduled = false;
};
