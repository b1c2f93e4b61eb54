// CLumoOutputFrame and CLumoOutputView: the outputs of a Lumo modular system in one grid
// (signal, module and forcing address of each of the 60 outputs); moving selected
// outputs up or down exchanges their whole configurations with the neighbours'.
//
// GUI thread only. The view's grid and the frame's toolbar belong to them through Qt's
// parent chain. m_pParamSet borrows the document's current set; the view lets go of it
// when the document no longer holds it.
#pragma once

#include "paramui/lumosystem.h"
#include "project/projectframe.h"
#include "ui/combotoolbar.h"
#include "ui/mdichildwndx.h"
#include "ui/view.h"
#include "ui/vsflexgridx.h"

#include <vector>

class CParamSet;

class CLumoOutputView : public CView
{
    DECLARE_DYNCREATE(CLumoOutputView)
public:
    enum : unsigned { IDD_LUMO_OUTPUT = 293 };
    static constexpr unsigned kGridId = 1169;
    static constexpr unsigned kCmdMoveUp = 32875;
    static constexpr unsigned kCmdMoveDown = 32873;
    static constexpr unsigned kCmdHelp = 32895;
    static constexpr unsigned kHelpTopic = 1057;
    static constexpr unsigned kColumnTitles = 62531;

    CLumoOutputView();
    ~CLumoOutputView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;

    void SetupOutputGrid();
    void FillOutputRows();
    void OnMoveOutputUp();
    void OnMoveOutputDown();
    void UpdateMoveButtons();

    int m_nOutputs = CLumoSystem::kOutputs;
    bool m_bFirstUpdate = true;
    CVSFlexGridX m_grid;
    CParamSet* m_pParamSet = nullptr;
    bool m_bCanMoveUp = false;
    bool m_bCanMoveDown = false;

private:
    bool HoldsSet() const;
    void Move(bool bUp);
};

class CLumoOutputFrame : public CMDIChildWndX, public CProjectFrameHook
{
    DECLARE_DYNCREATE(CLumoOutputFrame)
public:
    static constexpr unsigned kToolbar = 401;
    static constexpr unsigned kIcon = 376;
    static constexpr unsigned kTitle = 62895;

    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;
    CLumoOutputFrame();

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameClose() override;

    CParamSet* m_pParamSet = nullptr;
    CLumoOutputView* m_pOutputView = nullptr;
    CComboToolBar* m_pToolBar = nullptr;
};
