// CWizard: the modal controller set-up wizard. It holds the six pages, moves between
// them by the keys the pages post (CWizardRules decides where a key leads for the device
// type), and owns the parameter set the device page creates, from the moment it is made
// until the caller takes it after Finish; a cancelled wizard deletes it. GUI thread only.
#pragma once

#include "paramui/wizardpages.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QStackedWidget;

class CWizard : public QDialog
{
public:
    static constexpr unsigned kHelpTopic = 1026;
    static constexpr unsigned kCaptionId = 62947;

    CWizard(unsigned nCaptionId, QWidget* pParent, int nStartPage);
    ~CWizard() override;

    // Runs the wizard modally; IDOK after Finish, IDCANCEL otherwise.
    int DoModal();
    // The new-project command's run: caption 62947, first page 0; the set after Finish,
    // null after any other end.
    static std::unique_ptr<CParamSet> RunForNewProject(QWidget* pParent);
    // Builds the pages and shows the start page without running modally (tests).
    void Create();

    // The pages, in the sheet's order.
    CWizardDevice m_device;
    CWizardInput1Main m_input;
    CWizardInput1Para m_scaling;
    CWizardContr m_controller;
    CWizardContrManual m_manual;
    CWizardOutput m_output;
    // The set the device page created (null before), owned by the wizard (m_pOwnedSet);
    // this pointer and the pages' pointers only look at it. The wizard deletes it unless
    // the caller took it (TakeParamSet).
    CParamSet* m_pParamSet = nullptr;
    std::unique_ptr<CParamSet> TakeParamSet();

    // A page posts a key; the sheet moves once the page's handler has returned.
    void PostKey(unsigned nKey);
    // The move a key makes on the active page.
    void OnKeyDown(unsigned nKey);
    // pSet becomes the set of the sheet and every page; the set held before is deleted.
    void ReplaceParamSet(std::unique_ptr<CParamSet> pSet);
    // The device type of the set (-1 without one).
    int GetDeviceType() const;

    int GetActiveIndex() const;
    CWizardPage* GetPage(int nIndex);
    unsigned GetButtons() const { return m_nButtons; }
    // The buttons as a person presses them.
    void PressBack();
    void PressNext();
    void PressFinish();
    void PressCancel();
    QPushButton* GetButton(int nWhich) const; // 0 back, 1 next, 2 finish, 3 cancel, 4 help

    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void SetActivePage(int nIndex);
    void SetWizardButtons(unsigned nButtons);
    void RunPendingKeys();

    std::unique_ptr<CParamSet> m_pOwnedSet;
    unsigned m_nCaptionId;
    int m_nStartPage;
    bool m_bCreated = false;
    unsigned m_nButtons = 0;
    unsigned m_nPendingKey = 0;
    bool m_bInHandler = false;
    QStackedWidget* m_pStack = nullptr;
    QPushButton* m_pBack = nullptr;
    QPushButton* m_pNext = nullptr;
    QPushButton* m_pFinish = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pHelp = nullptr;
};
