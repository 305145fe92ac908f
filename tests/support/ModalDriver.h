#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Answers the next modal dialog of a widget test from the event loop, as a user would, and
// makes sure the dialog ends whatever happens, so that the exec() the test waits in returns:
//  - `drive` is called once with the dialog as soon as one is shown;
//  - when `drive` leaves the dialog open after a failure (an ASSERT returns from it), the
//    dialog is rejected at once;
//  - when no dialog is shown, or it is still open, `timeoutMs` after the driver was made, the
//    test fails and every modal dialog is closed.
// A failed assert thus fails the test within seconds instead of hanging it until its time-out.
// The driver lives in the test's scope; a dialog that never showed fails the test there.
class ModalDriver {
public:
    static constexpr int kDefaultTimeoutMs = 15000;

    explicit ModalDriver(std::function<void(QWidget*)> drive, int timeoutMs = kDefaultTimeoutMs);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

private:
    void Tick();

    std::function<void(QWidget*)> m_drive;
    QTimer m_poll;
    QTimer m_watchdog;
    QPointer<QWidget> m_dialog;
    bool m_driven = false;
};

// Closes every modal dialog (rejecting it where it is a QDialog).
void CloseModalDialogs();

// The driver of a dialog of a known type: another modal widget fails the test and is closed.
template <typename Dialog>
[[nodiscard]] std::unique_ptr<ModalDriver>
DriveModal(std::function<void(Dialog*)> drive, int timeoutMs = ModalDriver::kDefaultTimeoutMs) {
    return std::make_unique<ModalDriver>(
        [drive = std::move(drive)](QWidget* widget) {
            auto* dialog = qobject_cast<Dialog*>(widget);
            if (!dialog) {
                ADD_FAILURE() << "the modal widget is a " << widget->metaObject()->className()
                              << ", not a " << Dialog::staticMetaObject.className();
                return;
            }
            drive(dialog);
        },
        timeoutMs);
}
