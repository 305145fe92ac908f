// The reference for the program's start: a bare Qt main window, started, shown and painted as
// the program shows its own, then closed at the first turn of the event loop.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    window.repaint();
    QTimer::singleShot(0, &window, &QMainWindow::close);
    return QApplication::exec();
}
