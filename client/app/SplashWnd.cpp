#include "app/SplashWnd.h"

#include "app/MainFrame.h"
#include "framework/Version.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {
bool g_enabled = false;
QPointer<CSplashWnd> g_splash;
} // namespace

CSplashWnd::CSplashWnd(QWidget* parent)
    // The splash never takes the keyboard: keys keep going to the window below, where the
    // application-wide filter takes the one that closes the splash.
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_owner(parent) {
    InitOstraneResources();
    m_picture = QPixmap(QStringLiteral(":/pictures/splash.png"));
    setObjectName(QStringLiteral("SplashWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(kWidth, kHeight);
    // Before any other handler: the press that closes the splash goes no further.
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd() {
    qApp->removeEventFilter(this);
}

void CSplashWnd::Enable(bool enable) {
    g_enabled = enable;
}

CSplashWnd* CSplashWnd::Current() {
    return g_splash.data();
}

void CSplashWnd::Show(QWidget* parent) {
    if (!g_enabled || g_splash)
        return;
    g_splash = new CSplashWnd(parent);
    const QRect area = parent && parent->isVisible()
                           ? parent->frameGeometry()
                           : (QGuiApplication::primaryScreen()
                                  ? QGuiApplication::primaryScreen()->availableGeometry()
                                  : QRect(0, 0, kWidth, kHeight));
    g_splash->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    g_splash->show();
    g_splash->raise();
    g_splash->repaint();
}

void CSplashWnd::Hide() {
    if (!g_splash)
        return;
    QWidget* owner = g_splash->m_owner;

    // Out of the way at once; the object goes when the event being handled is done.
    qApp->removeEventFilter(g_splash);
    g_splash->hide();
    g_splash->deleteLater();
    g_splash = nullptr;
    if (owner) {
        owner->activateWindow(); // where a platform gave the splash the keyboard anyway
        owner->update();
    }
}

QString CSplashWnd::ReleaseText() {
    return QStringLiteral("Release ") + QLatin1String(kOstraneRelease);
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
    // On the line of the described title, flush with the video's frame on the right: the
    // line of "Press any key or click to close" has no room beside its text.
    painter.setPen(QColor(170, 190, 215));
    painter.drawText(kReleaseArea, Qt::AlignRight | Qt::AlignVCenter, ReleaseText());
}

bool CSplashWnd::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claiming the key keeps the accelerators from acting on it; the key press that
        // follows closes the splash.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        Hide();
        return true;
    default:
        return false;
    }
}
