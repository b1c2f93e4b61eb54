// The end of the program asked for by a signal: kept until nothing runs that must end first.
#include "app/quitrequest.h"

#include "appcore/appstate.h"
#include "platform/pump.h"
#include "platform/transferstop.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRetryMs = 100;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_quitPipe[2] = {-1, -1};

// Only the pipe's write (and a lock-free atomic) is safe in a signal handler; the event
// loop reads the pipe. A transfer of a quiet batch run is asked to stop here at once.
void OnQuitSignal(int sig)
{
    const int saved = errno;
    if (platform::IsStopOnSignal())
        platform::RequestTransferStop(sig);
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_quitPipe[1], &c, 1);
    errno = saved;
}

} // namespace

CQuitRequest::CQuitRequest(QObject* pParent) : QObject(pParent), m_pRetry(new QTimer(this))
{
    m_pRetry->setSingleShot(true);
    m_pRetry->setInterval(kRetryMs);
    connect(m_pRetry, &QTimer::timeout, this, [this] { TryNow(); });
}

CQuitRequest::~CQuitRequest()
{
    if (!m_bHandlersInstalled)
        return;
    struct sigaction sa
    {
    };
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (const int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    for (int& fd : g_quitPipe) {
        ::close(fd);
        fd = -1;
    }
}

bool CQuitRequest::InstallSignalHandlers()
{
    if (m_bHandlersInstalled || g_quitPipe[0] != -1)
        return m_bHandlersInstalled;
    if (::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* pNotifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, this);
    connect(pNotifier, &QSocketNotifier::activated, this, [this] { OnSignalPipe(); });
    struct sigaction sa
    {
    };
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    m_bHandlersInstalled = true;
    return true;
}

void CQuitRequest::OnSignalPipe()
{
    char buf[16];
    int nSignal = 0;
    for (ssize_t n; (n = ::read(g_quitPipe[0], buf, sizeof buf)) > 0;)
        if (nSignal == 0)
            nSignal = static_cast<unsigned char>(buf[0]);
    // A quiet batch run waits for nothing; a quiet start without one ends at once anyway.
    // A line that runs is let stop first (its waits for the device end at the stop, a
    // transfer at its next block boundary, so that the device is not left half-written in
    // its configuration mode): the batch run ends once the line has said what became of it.
    if (g_appState.m_bQuiet && g_appState.m_bBatchMode && m_quietEnd && nSignal > 0) {
        if (platform::IsStopOnSignal() || platform::IsTransferRunning() || platform::WasTransferStopped()) {
            platform::RequestTransferStop(nSignal);
            return;
        }
        m_quietEnd(nSignal);
        return;
    }
    Request();
}

void CQuitRequest::Request()
{
    m_bRequested = true;
    TryNow();
}

void CQuitRequest::Resume()
{
    if (m_bRequested)
        m_pRetry->start(0);
}

bool CQuitRequest::MustWait()
{
    // A dialog or menu runs a loop of its own, and an operation that dispatches messages
    // is still on the stack below: closing now would pull the project from under them.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || platform::IsPumping())
        return true;
    // A progress window keeps the main window disabled while its operation runs.
    const CMDIFrameWnd* pMain = AfxGetMainWnd();
    return pMain && !pMain->IsDestroyed() && !pMain->isEnabled();
}

void CQuitRequest::TryNow()
{
    if (!m_bRequested)
        return;
    if (MustWait()) {
        m_pRetry->start();
        return;
    }
    const QPointer<CMDIFrameWnd> pMain = AfxGetMainWnd();
    if (!pMain || pMain->IsDestroyed()) {
        // Before the main window (or after it): the start-up sees the request.
        QCoreApplication::quit();
        return;
    }
    // The close command: the save question may keep the program running.
    pMain->close();
    if (!pMain || pMain->IsDestroyed()) {
        // A hidden window's close does not end the loop by itself.
        QCoreApplication::quit();
        return;
    }
    m_bRequested = false;
}
