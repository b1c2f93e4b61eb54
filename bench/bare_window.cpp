// The floor of the start-up benchmark: a bare Qt program with a main window, an MDI area,
// menus, a toolbar and a status bar, ended at once when its first widget paints; with
// "--quit" it shows the window and quits through its event loop instead; with "--hold" it
// shows the window and runs until it is ended (the memory bench measures it then). With
// "--idle <file>" (the command-line open bench) it reads the file whole, titles the window
// with the file's name, shows it, and once its event loop has handled what the show
// started, prints CLOCK_MONOTONIC in milliseconds (the clock of the program's window trace)
// and quits.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

class CExitAtFirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool bQuit = argc > 1 && std::strcmp(argv[1], "--quit") == 0;
    const bool bHold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
    const bool bIdle = argc > 2 && std::strcmp(argv[1], "--idle") == 0;
    CExitAtFirstPaint exitAtFirstPaint;
    if (!bQuit && !bHold && !bIdle)
        app.installEventFilter(&exitAtFirstPaint);
    QMainWindow window;
    if (bIdle) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray data = file.readAll();
        window.setWindowTitle(QStringLiteral("Bare - %1 (%2 bytes)").arg(QFileInfo(file).fileName()).arg(data.size()));
    }
    window.setCentralWidget(new QMdiArea);
    QToolBar* tools = window.addToolBar(QStringLiteral("Standard"));
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileIcon, QStyle::SP_DirOpenIcon, QStyle::SP_DialogSaveButton,
                                            QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogHelpButton};
    for (const char* menu : {"&File", "&Edit", "&View", "&Window", "&Help"}) {
        QMenu* m = window.menuBar()->addMenu(QString::fromLatin1(menu));
        for (int i = 0; i < 6; ++i)
            m->addAction(QStringLiteral("Item %1").arg(i));
    }
    for (const QStyle::StandardPixmap icon : icons)
        tools->addAction(window.style()->standardIcon(icon), QStringLiteral("Tool"));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(1024, 768);
    window.show();
    if (bQuit)
        QTimer::singleShot(0, &app, &QApplication::quit);
    if (bIdle)
        QTimer::singleShot(0, &app, [] {
            timespec ts{};
            ::clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("%.3f\n", static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6);
            std::fflush(stdout);
            QApplication::quit();
        });
    return QApplication::exec();
}
