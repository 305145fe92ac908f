#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>

ModalDriver::ModalDriver(std::function<void(QWidget*)> drive, int timeoutMs)
    : m_drive(std::move(drive)) {
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Tick(); });
    m_poll.start(5);
    m_watchdog.setSingleShot(true);
    QObject::connect(&m_watchdog, &QTimer::timeout, [this, timeoutMs] {
        m_poll.stop();
        ADD_FAILURE() << (m_driven ? "the dialog was still open " : "no modal dialog was shown ")
                      << timeoutMs << " ms after the driver was made";
        CloseModalDialogs();
    });
    m_watchdog.start(timeoutMs);
}

ModalDriver::~ModalDriver() {
    if (!m_driven && !m_watchdog.isActive())
        return; // the watchdog has failed the test already
    if (!m_driven)
        ADD_FAILURE() << "the modal dialog the test expected was never shown";
}

void ModalDriver::Tick() {
    if (m_driven) {
        // Watch the dialog until it ends; the watchdog covers one that never does.
        if (!m_dialog || !m_dialog->isVisible()) {
            m_poll.stop();
            m_watchdog.stop();
        }
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    m_driven = true;
    m_dialog = modal;
    m_drive(modal);
    if (m_dialog && m_dialog->isVisible() && ::testing::Test::HasFailure())
        CloseModalDialogs();
}

void CloseModalDialogs() {
    // Each close ends one exec(); a dialog that refuses to close is not waited for forever.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}
