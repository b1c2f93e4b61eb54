// The trend library waits for its viewer in some calls; while it waits it calls its
// host's VyTrendHostPump about every 10 ms, so that the program's windows keep painting
// and answering. Found by name in the running program (exported at link time).
#include <QCoreApplication>
#include <QThread>

extern "C" __attribute__((visibility("default"))) void VyTrendHostPump(void)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
