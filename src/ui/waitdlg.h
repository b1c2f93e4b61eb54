// CWaitDlg: stops the online cycle of a device window and waits, with the windows alive,
// until its worker thread has ended; asks first unless told not to.
// GUI thread only. It borrows the engine it stops (m_pOnline), which the project slot
// keeps until the dialog has ended; the timer is its child.
#pragma once

#include "ui/dialog.h"

class ICycleControl;
class QTimer;

enum : unsigned { IDD_WAIT = 231 };
enum : int { IDC_WAIT_QUESTION = 1105, IDC_WAIT_TEXT = 1602 };

class CWaitDlg : public CDialog
{
public:
    static constexpr int kPollMs = 1000;
    static constexpr int kSettleMs = 100;

    explicit CWaitDlg(QWidget* pParent = nullptr);

    ICycleControl* m_pOnline = nullptr;
    bool m_bNoQuestion = false;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnTimer();

    QTimer* m_pTimer = nullptr;
    bool m_bStopping = false;
};
