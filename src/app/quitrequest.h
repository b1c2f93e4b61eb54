// CQuitRequest: the end of the session (SIGTERM, SIGHUP) and Ctrl+C close the program as
// its close command does, with the close command's save question. A request that comes
// while a modal dialog, a popup menu or a long operation (a progress window, a wait that
// dispatches messages) is running is kept and carried out once that has ended.
//
// GUI thread only, except the signal handler, which only writes one byte to a pipe that
// the event loop reads. The retry timer is its child; the program's main function owns
// it.
#pragma once

#include <QObject>

#include <functional>

class QTimer;

class CQuitRequest : public QObject
{
public:
    explicit CQuitRequest(QObject* pParent = nullptr);
    ~CQuitRequest() override;
    CQuitRequest(const CQuitRequest&) = delete;
    CQuitRequest& operator=(const CQuitRequest&) = delete;

    // Catches SIGTERM, SIGHUP and SIGINT for this object's life (one object at a time);
    // false when the signals cannot be caught.
    bool InstallSignalHandlers();

    // Asks for the end: the main window's close runs at once when nothing has to end
    // first, else as soon as that has ended. Before the main window exists the request
    // is only kept (IsRequested), for the start-up to end the program when it is up.
    void Request();
    bool IsRequested() const { return m_bRequested; }
    // Tries a kept request again (after the start-up, whose dialogs may have held it).
    void Resume();
    // A quiet batch run waits for nothing: a signal then goes to this handler at once
    // (from whatever loop dispatches it), which ends the process; only a line that runs
    // (platform::IsStopOnSignal) is asked to stop first (platform::RequestTransferStop),
    // and the batch run ends after that line. Without a handler, or when the run is not a quiet batch run, a
    // signal is a request as above.
    using QuietEnd = std::function<void(int nSignal)>;
    void SetQuietEnd(QuietEnd handler) { m_quietEnd = std::move(handler); }

private:
    void TryNow();
    static bool MustWait();
    void OnSignalPipe();

    QuietEnd m_quietEnd;
    bool m_bRequested = false;
    bool m_bHandlersInstalled = false;
    QTimer* m_pRetry;
};
