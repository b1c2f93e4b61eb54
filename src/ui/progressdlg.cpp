// The progress and log window and its two global instances.
#include "ui/progressdlg.h"

#include "appcore/appstate.h"
#include "appcore/uilibrary.h"
#include "appcore/ownstrings.h"
#include "platform/pump.h"
#include "ui/dlgitem.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QThread>
#include <QVBoxLayout>

// Shows a long operation's title, info, bar, counter and log in a modeless window and dispatches
// events between steps so that the program keeps reacting. Show builds a CProgressWnd and disables
// the parent; Close, called directly or through OnButton, lets go of the window and gives the
// parent back. Texts, range and position live in CProgressDlg and outlast the window, and Refresh
// copies the texts and range onto it. Setters find their control by id and skip it when there is
// no window. The quiet and batch flags are shared by both global objects.
CProgressDlg g_progressDlg;
CProgressDlg g_progressDlg2;

namespace {
bool g_bQuiet = false;
bool g_bBatch = false;

// A null window or a control of another type gives null, which lets the setters be called with no
// window open.
template <class T> T* Item(QDialog* pWnd, int nId)
{
    return pWnd ? dynamic_cast<T*>(GetDlgItem(pWnd, nId)) : nullptr;
}

// Line ends of the log: "\r\n" and "\r" become "\n" (one block per line).
QString NormaliseLineEnds(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // The pair has to go first: with the single "\r" replaced before it, "a\r\nb" would become two
    // line breaks instead of one.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
} // namespace

// The window of a progress dialog, built from template 264 (larger log) or 265.
class CProgressWnd : public QDialog
{
public:
    // The template id decides only the size, 460 x 360 for 264 and 420 x 300 otherwise. The
    // controls get their ids here, and a control without its id would be passed over by the
    // setters.
    CProgressWnd(CProgressDlg* pOwner, unsigned nTemplateId, QWidget* pParent)
        : QDialog(pParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint), m_pOwner(pOwner)
    {
        // Deletion is left to the owner, which does it in Close or in its destructor.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setModal(false);
        auto* pLayout = new QVBoxLayout(this);
        auto* pTitle = new QLabel(this);
        SetDlgCtrlID(pTitle, IDC_PROGRESS_TITLE);
        QFont bold = pTitle->font();
        bold.setBold(true);
        pTitle->setFont(bold);
        pLayout->addWidget(pTitle);
        auto* pInfo = new QLabel(this);
        SetDlgCtrlID(pInfo, IDC_PROGRESS_INFO);
        pLayout->addWidget(pInfo);
        auto* pBar = new QProgressBar(this);
        SetDlgCtrlID(pBar, IDC_PROGRESS_BAR);
        pBar->setTextVisible(false);
        pLayout->addWidget(pBar);
        auto* pCounter = new QLabel(this);
        SetDlgCtrlID(pCounter, IDC_PROGRESS_COUNTER);
        pLayout->addWidget(pCounter);
        auto* pLog = new QPlainTextEdit(this);
        SetDlgCtrlID(pLog, IDC_PROGRESS_LOG);
        pLog->setReadOnly(true);
        pLog->setLineWrapMode(QPlainTextEdit::NoWrap);
        pLayout->addWidget(pLog, 1);
        auto* pButtons = new QHBoxLayout;
        pButtons->addStretch(1);
        auto* pOk = new QPushButton(QStringLiteral("OK"), this);
        SetDlgCtrlID(pOk, IDC_PROGRESS_OK);
        // OK stays disabled until the operation calls EnableOk; until then Escape is the user's
        // way to end the window.
        pOk->setEnabled(false);
        pButtons->addWidget(pOk);
        pLayout->addLayout(pButtons);
        connect(pOk, &QPushButton::clicked, this, [this] { m_pOwner->OnButton(1); });
        resize(nTemplateId == 264 ? QSize(460, 360) : QSize(420, 300));
    }

    // After this the window no longer calls its owner, so events that reach it between hiding and
    // deletion change nothing there.
    void Detach() { m_pOwner = nullptr; }

protected:
    // Escape arrives here. The base method is not called, so the window goes only through the
    // owner's Close, with result 2.
    void reject() override
    {
        if (m_pOwner)
            m_pOwner->OnButton(2);
    }
    void closeEvent(QCloseEvent* e) override
    {
        // The close item is greyed: only OK, Cancel (Escape) and the caller end it.
        e->ignore();
    }
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        // Spontaneous show events come from the window system, such as a restore, and are left
        // out. The first show from Show does count, as m_pWnd is set by then.
        if (m_pOwner && !e->spontaneous())
            m_pOwner->OnShownAgain();
    }
    void changeEvent(QEvent* e) override
    {
        QDialog::changeEvent(e);
        // The event also comes when the minimised state is cleared, which OnMinimized itself does;
        // testing the new state keeps that from running it again.
        if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && m_pOwner)
            m_pOwner->OnMinimized();
    }

private:
    CProgressDlg* m_pOwner;
};

CProgressDlg::CProgressDlg() = default;

CProgressDlg::~CProgressDlg()
{
    // At program end the window goes with its parent; only a live application may
    // still delete it here.
    if (m_pWnd && QCoreApplication::instance()) {
        // Detached first, so that nothing the window does while it is being deleted calls back
        // into an object under destruction.
        static_cast<CProgressWnd*>(m_pWnd.data())->Detach();
        delete m_pWnd.data();
    }
}

void CProgressDlg::SetQuietMode(bool bQuiet)
{
    g_bQuiet = bQuiet;
}

void CProgressDlg::SetBatchMode(bool bBatch)
{
    g_bBatch = bBatch;
}

void CProgressDlg::PumpMessages()
{
    platform::PumpOnce();
}

void CProgressDlg::InstallPumpHook()
{
    // AllEvents includes user input, so OK or Escape can close the window while a setter is
    // pumping. Code after a pump must not rely on the window still being there.
    platform::SetPumpHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

void CProgressDlg::InstallGlobalSinks()
{
    InstallPumpHook();
    platform::SetProgressSink(0, &g_progressDlg);
    platform::SetProgressSink(1, &g_progressDlg2);
}

bool CProgressDlg::Show(unsigned nTemplateId, QWidget* pParent)
{
    // A second Show keeps the first window, parent and result; its own template id and parent are
    // ignored.
    if (m_pWnd) {
        if (auto* pCounter = Item<QLabel>(m_pWnd, IDC_PROGRESS_COUNTER))
            pCounter->clear();
        return false;
    }
    if (!pParent)
        pParent = AfxGetMainWnd();
    m_pParent = pParent;
    // Read before the parent is disabled below. A parent that was already disabled, say by another
    // dialog, then stays so after Close.
    m_bParentWasEnabled = pParent && pParent->isEnabled();
    // 0 stands for no button yet; OK sets 1 and Escape 2.
    m_nResult = 0;
    auto* pWnd = new CProgressWnd(this, nTemplateId == 264 ? 264 : 265, pParent);
    // Set before Refresh, which does nothing while m_pWnd is null.
    m_pWnd = pWnd;
    // Initialisation: texts and bar, centred on the parent.
    Refresh();
    if (pParent) {
        const QRect r = pParent->geometry();
        // With the parent's centre at (500, 400) and a window of 420 x 300, the corner goes to
        // (290, 250).
        pWnd->move(r.center() - QPoint(pWnd->width() / 2, pWnd->height() / 2));
        pParent->setEnabled(false);
    } else if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        pWnd->move(pScreen->availableGeometry().center() - QPoint(pWnd->width() / 2, pWnd->height() / 2));
    }
    // Disabling the parent reaches its child widgets, this window among them. Qt lets a window be
    // enabled under a disabled parent, so it is switched on again here; the OK button, disabled on
    // its own account, stays off.
    pWnd->setEnabled(true);
    // A quiet run shows no window of any kind: the window works unseen.
    if (!g_bQuiet && !g_appState.m_bQuiet)
        pWnd->show();
    pWnd->update();
    if (auto* pCounter = Item<QLabel>(m_pWnd, IDC_PROGRESS_COUNTER))
        pCounter->clear();
    // Batch mode skips only this dispatch; SetPos and the log methods still pump.
    if (!g_bBatch)
        PumpMessages();
    return true;
}

void CProgressDlg::Close()
{
    if (!m_pWnd)
        return;
    QDialog* pWnd = m_pWnd.data();
    static_cast<CProgressWnd*>(pWnd)->Detach();
    pWnd->hide();
    // Deleted later because Close may be running inside the window's own click or Escape handler,
    // which still has to return into it. m_pWnd is cleared right away, so a new Show can follow
    // before the old window is gone.
    pWnd->deleteLater();
    OnWindowDestroyed();
}

void CProgressDlg::OnButton(int nResult)
{
    // Close leaves the result alone, so GetResult still gives it until the next Show. A Close by
    // the caller with no button pressed leaves 0.
    m_nResult = nResult;
    Close();
}

void CProgressDlg::OnWindowDestroyed()
{
    m_pWnd.clear();
    if (m_pParent) {
        if (m_bParentWasEnabled)
            m_pParent->setEnabled(true);
        m_pParent->activateWindow();
    }
    m_pParent.clear();
}

void CProgressDlg::OnShownAgain()
{
    if (!m_pWnd)
        return;
    // OnMinimized has enabled the parent, so it is disabled again when the window comes back.
    if (m_pParent)
        m_pParent->setEnabled(false);
    m_pWnd->setEnabled(true);
    m_pWnd->setFocus();
    if (auto* pOk = Item<QPushButton>(m_pWnd, IDC_PROGRESS_OK))
        pOk->setText(QString::fromStdString(m_strOkCaption));
}

void CProgressDlg::OnMinimized()
{
    // Minimising the progress window minimises the application.
    if (m_pParent) {
        m_pParent->showMinimized();
        m_pParent->setEnabled(true);
    }
    if (m_pWnd) {
        // The minimised state is cleared before hiding, so the next show brings up a normal
        // window. The window still exists meanwhile: IsOpen stays true and the setters keep
        // writing to it.
        m_pWnd->setWindowState(m_pWnd->windowState() & ~Qt::WindowMinimized);
        m_pWnd->hide();
    }
}

void CProgressDlg::Refresh()
{
    if (!m_pWnd)
        return;
    // The caption falls back from the dialog's own text to the program title and then to the
    // application name.
    std::string caption = m_strCaption;
    if (caption.empty())
        caption = AppTitle();
    if (caption.empty())
        caption = QCoreApplication::applicationName().toStdString();
    m_pWnd->setWindowTitle(QString::fromStdString(caption));
    if (auto* pTitle = Item<QLabel>(m_pWnd, IDC_PROGRESS_TITLE))
        pTitle->setText(QString::fromStdString(m_strTitle));
    if (auto* pInfo = Item<QLabel>(m_pWnd, IDC_PROGRESS_INFO))
        pInfo->setText(QString::fromStdString(m_strInfo));
    if (auto* pLog = Item<QPlainTextEdit>(m_pWnd, IDC_PROGRESS_LOG)) {
        QPalette pal = pLog->palette();
        pal.setColor(QPalette::Text,
                     m_crLogText.isValid() ? m_crLogText : QApplication::palette().color(QPalette::Text));
        pal.setColor(QPalette::Base,
                     m_crLogBack.isValid() ? m_crLogBack : QApplication::palette().color(QPalette::Base));
        pLog->setPalette(pal);
    }
    if (auto* pBar = Item<QProgressBar>(m_pWnd, IDC_PROGRESS_BAR)) {
        // A maximum below the minimum is raised to it: 10 and 4 give the range 10 to 10. With 0
        // and 0 Qt shows its busy indicator.
        pBar->setRange(m_nMin, std::max(m_nMin, m_nMax));
        pBar->setValue(m_nMin);
    }
    m_nLastStepPos = m_nMin;
    // Makes the next SetPos move the bar at once, however short the time since the last one.
    m_bPosShown = false;
}

void CProgressDlg::SetInfo(const std::string& text)
{
    m_strInfo = text;
    if (auto* pInfo = Item<QLabel>(m_pWnd, IDC_PROGRESS_INFO))
        pInfo->setText(QString::fromStdString(m_strInfo));
}

void CProgressDlg::SetRange(int nMin, int nMax, int nStep)
{
    m_nMin = nMin;
    m_nMax = nMax;
    m_nStep = nStep;
    Refresh();
}

void CProgressDlg::SetPos(int nPos)
{
    // Stored even with no window or an inactive bar, so GetPos and StepIt go by the position last
    // reported.
    m_nPos = nPos;
    if (!m_bBarActive || !m_pWnd)
        return;
    // The bar moves and the messages are dispatched at a rate a person can follow: the
    // first position of a range, its end, and otherwise at most every kShowIntervalMs. An
    // operation that reports every entry of a device would spend its time painting.
    const auto now = std::chrono::steady_clock::now();
    // With a range of 0 to 1000 reported once a millisecond, the first position is shown, then
    // about one in fifty, and 1000 or more without waiting.
    if (m_bPosShown && nPos < m_nMax && now - m_tPosShown < std::chrono::milliseconds(kShowIntervalMs))
        return;
    auto* pBar = Item<QProgressBar>(m_pWnd, IDC_PROGRESS_BAR);
    if (!pBar)
        return;
    m_bPosShown = true;
    m_tPosShown = now;
    // QProgressBar ignores a value outside its range, so 105 in a range of 0 to 100 is shown as
    // 100.
    pBar->setValue(std::clamp(nPos, pBar->minimum(), pBar->maximum()));
    platform::PumpOnce();
}

int CProgressDlg::StepIt()
{
    auto* pBar = Item<QProgressBar>(m_pWnd, IDC_PROGRESS_BAR);
    if (!pBar || !m_bBarActive)
        return 0;
    // At 90 with a step of 30 and a maximum of 100, 120 is stored and returned while the bar shows
    // 100. The next call returns 150 but no longer calls SetPos, so the stored position stays 120.
    const int previous = m_nPos;
    const int next = previous + m_nStep;
    if (previous < m_nMax)
        SetPos(next);
    m_nLastStepPos = next;
    return next;
}

bool CProgressDlg::SetBarActive(bool bActive)
{
    // The old state is returned so that a caller can put it back after a nested operation. While
    // the bar is inactive, SetPos neither moves it nor pumps, and StepIt returns 0 without
    // counting.
    const bool previous = m_bBarActive;
    m_bBarActive = bActive;
    return previous;
}

void CProgressDlg::SetCounter(int n, int nTotal)
{
    // Nothing is pumped here; the new text appears with the next dispatch.
    if (auto* pCounter = Item<QLabel>(m_pWnd, IDC_PROGRESS_COUNTER))
        pCounter->setText(QStringLiteral("%1 / %2").arg(n).arg(nTotal));
}

void CProgressDlg::AppendLog(const std::string& text)
{
    // Kept even with no window open, so GetLastMessage works in that case too.
    m_strLastMessage = text;
    auto* pLog = Item<QPlainTextEdit>(m_pWnd, IDC_PROGRESS_LOG);
    if (!pLog)
        return;
    QTextCursor cursor = pLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    // No line break is added: "abc" and then "def" give "abcdef", so callers bring their own line
    // ends.
    cursor.insertText(NormaliseLineEnds(text));
    pLog->setTextCursor(cursor);
    pLog->ensureCursorVisible();
    platform::PumpFor(std::chrono::milliseconds(1));
}

void CProgressDlg::PostLog(const std::string& text)
{
    QCoreApplication* pApp = QCoreApplication::instance();
    // On the GUI thread, or with no application object, the text is appended directly.
    if (!pApp || QThread::currentThread() == pApp->thread()) {
        AppendLog(text);
        return;
    }
    // Appended by the GUI thread's event loop, unless the dialog object is gone by then.
    std::weak_ptr<int> alive = m_pAlive;
    // The call is queued to the application object and so runs on its thread. The text is captured
    // by value because the caller's string may be gone by then, and the object is touched only if
    // its m_pAlive still exists.
    QMetaObject::invokeMethod(
        pApp,
        [this, alive, text] {
            if (alive.lock())
                AppendLog(text);
        },
        Qt::QueuedConnection);
}

void CProgressDlg::AppendLogRes(unsigned nId)
{
    AppendLog(LoadResString(nId));
}

void CProgressDlg::SetLogText(const std::string& text)
{
    auto* pLog = Item<QPlainTextEdit>(m_pWnd, IDC_PROGRESS_LOG);
    if (!pLog)
        return;
    const QString s = NormaliseLineEnds(text);
    // Setting the same text again would reset the cursor and scroll position, so it is skipped.
    // The comparison needs the normalised text, as toPlainText returns "\n" line ends.
    if (pLog->toPlainText() != s)
        pLog->setPlainText(s);
    platform::PumpFor(std::chrono::milliseconds(1));
}

std::string CProgressDlg::GetLogText() const
{
    const auto* pLog = Item<QPlainTextEdit>(m_pWnd, IDC_PROGRESS_LOG);
    return pLog ? pLog->toPlainText().toStdString() : std::string();
}

void CProgressDlg::SetLogTextRes(unsigned nId)
{
    SetLogText(LoadResString(nId));
}

void CProgressDlg::SetOkCaption(const std::string& text)
{
    m_strOkCaption = text;
    if (auto* pOk = Item<QPushButton>(m_pWnd, IDC_PROGRESS_OK))
        pOk->setText(QString::fromStdString(m_strOkCaption));
}

void CProgressDlg::EnableOk(bool bEnable)
{
    if (auto* pOk = Item<QPushButton>(m_pWnd, IDC_PROGRESS_OK)) {
        pOk->setEnabled(bEnable);
        // The caption is put on again because m_strOkCaption is public and may have been set
        // without SetOkCaption.
        pOk->setText(QString::fromStdString(m_strOkCaption));
        if (bEnable)
            pOk->setDefault(true);
    }
    // The log follows the button: its text can be selected and copied once OK is enabled.
    if (auto* pLog = Item<QPlainTextEdit>(m_pWnd, IDC_PROGRESS_LOG))
        pLog->setEnabled(bEnable);
}
