// The wait dialog of going offline.
#include "ui/waitdlg.h"

#include "appcore/waiting.h"
#include "ui/cyclecontrol.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CWaitDlg::CWaitDlg(QWidget* pParent) : CDialog(IDD_WAIT, pParent) {}

void CWaitDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    for (int id : {IDC_WAIT_QUESTION, IDC_WAIT_TEXT}) {
        auto* pText = AddControl(new QLabel(this), id, true);
        pText->setWordWrap(true);
        pText->setMinimumWidth(320);
        pLayout->addWidget(pText);
    }
    pLayout->addStretch(1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL}));
    // Created idle; OnOK starts it, so the controls must exist before OnOK runs.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kPollMs);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

bool CWaitDlg::OnInitDialog()
{
    if (QWidget* p = GetDlgItem(IDC_WAIT_QUESTION))
        p->setVisible(true);
    if (QWidget* p = GetDlgItem(IDC_WAIT_TEXT))
        p->setVisible(false);
    // Comes after the labels are set, since OnOK swaps them and the lines above would undo that.
    if (m_bNoQuestion)
        OnOK();
    return true;
}

// Begins the stop but leaves the dialog open; OnTimer ends it once the worker is gone.
void CWaitDlg::OnOK()
{
    // A second call would start the timer and request the stop again.
    if (m_bStopping)
        return;
    m_bStopping = true;
    m_pTimer->start();
    // From here on neither button can answer the question again.
    for (int id : {IDOK, IDCANCEL})
        if (QWidget* p = GetDlgItem(id))
            p->setEnabled(false);
    if (QWidget* p = GetDlgItem(IDC_WAIT_QUESTION))
        p->setVisible(false);
    if (QWidget* p = GetDlgItem(IDC_WAIT_TEXT))
        p->setVisible(true);
    WaitPumping(kSettleMs, true);
    if (m_pOnline)
        m_pOnline->StopCycle();
}

// With no engine set, the first tick after kPollMs (1000 ms) ends the dialog.
void CWaitDlg::OnTimer()
{
    if (m_pOnline && m_pOnline->IsWorkerAlive())
        return;
    // Stopped first so that no later tick calls EndDialog again.
    m_pTimer->stop();
    EndDialog(IDOK);
}
