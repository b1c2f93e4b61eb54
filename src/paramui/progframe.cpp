// CProgFrame: panes, toolbar and program list, menu merges and the program messages.
#include "paramui/progframe.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "online/trendgrafview.h"
#include "paramui/progtable.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"

#include <QVBoxLayout>

#include <cstdio>

IMPLEMENT_DYNCREATE(CProgFrame)

CProgFrame::CProgFrame()
{
    OnCommand(kCmdHelp, [] { ShowHelp(kHelpTopic); });
}

// OnCreateClient takes the device type for the menu merges from this set, so the set has to be in
// place before the panes are created.
void CProgFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    m_pParamSet = doc.m_pParamSet;
}

// Only the submenu position of the first merge and of the last one depend on the type. Type 26
// uses 7 whatever the option says; type 10 uses 4 or 11 and the other types 2 or 9, depending on
// m_bQv108Supported.
std::vector<CProgFrame::SMerge> CProgFrame::MenuMerges(int nType)
{
    const bool t40 = g_options.m_bQv108Supported;
    int first = 0;
    if (nType == 10)
        first = t40 ? 4 : 11;
    else if (nType == 26)
        first = 7;
    else
        first = t40 ? 2 : 9;
    return {{0, 383, first}, {1, 381, 6}, {2, 385, 1}, {3, 380, 0},
            {4, 382, 0},     {5, 387, 0}, {6, 384, nType == 10 ? 2 : 0}};
}

// The program-only option is tested first, so it wins when both options are set.
unsigned CProgFrame::ToolbarId()
{
    if (g_options.m_bProgramOnly)
        return kToolbarProgramOnly;
    if (g_options.m_bEditionHalvexEdit)
        return kToolbarHalvex;
    return kToolbar;
}

bool CProgFrame::PreCreateWindow()
{
    SetWindowClassName("WndCls:Vaskora:ProgFrame");
    return CMDIChildWndX::PreCreateWindow();
}

bool CProgFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName("ProgEdit");
    CreateSplitter(1, 2);
    if (!CreatePaneView(RUNTIME_CLASS(CProgTable), pContext, 0, 0, 560, 0) ||
        !CreatePaneView(RUNTIME_CLASS(CTrendGrafView), pContext, 0, 1, 0, 0))
        return false;
    CView* pTable = GetPaneView(0, 0);
    CView* pGraf = GetPaneView(0, 1);
    if (!pTable || !pGraf)
        return false;
    SetViewName(pTable, "Table");
    SetViewName(pGraf, "Graf");
    // Without a parameter set the type counts as 0, which takes the branch for the other types.
    for (const SMerge& m : MenuMerges(m_pParamSet ? m_pParamSet->m_Device.m_nType : 0))
        AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
    MergeMenus();
    m_nIconId = kIcon;
    SetTitleFormatRes(kTitle);
    SetActiveView(pTable);
    return true;
}

int CProgFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    m_pToolBar = PutToolBarAboveClient();
    if (!m_pToolBar->LoadToolBar(ToolbarId(), GetMDIFrame()))
        return -1;
    // In the program-only edition m_pList stays null, and FillProgramList and OnSelectProgram then
    // return without doing anything.
    if (!g_options.m_bProgramOnly) {
        m_pList = m_pToolBar->AddCombo(kProgramList, kListWidth);
        if (m_pList)
            QObject::connect(m_pList, QOverload<int>::of(&QComboBox::activated), this, [this] { OnSelectProgram(); });
    }
    FillProgramList();
    return 0;
}

CProgTable* CProgFrame::GetTable()
{
    return dynamic_cast<CProgTable*>(GetPaneView(0, 0));
}

void CProgFrame::FillProgramList()
{
    // The list is filled only while the toolbar still has this very combo box as its control.
    if (!m_pParamSet || !m_pList || !m_pToolBar || m_pToolBar->GetControl(kProgramList) != m_pList)
        return;
    CParamSet& set = *m_pParamSet;
    const int selected = m_pList->currentIndex();
    // Clearing and refilling would otherwise send index changes to listeners although nobody chose
    // a program.
    const QSignalBlocker block(m_pList);
    m_pList->clear();
    // The section is entered only to see whether it exists. The push and pop put the tree back
    // where it was, whether or not entering succeeded.
    set.m_DescTree.PushSection();
    const bool bParams = set.m_DescTree.EnterSection("PAR_PROGEDIT") && g_options.m_bProgramWithParams;
    set.m_DescTree.PopSection();
    if (bParams)
        m_pList->AddItemRes(0, kParametersItem);
    // The item data is the program number, with 0 for the parameters entry. Program 3 reads its
    // name from "ConF_Tool_TxtProG03" and appears as "03: " and the name.
    for (int p = 1; p <= set.m_nProgCount; ++p) {
        char key[48];
        std::snprintf(key, sizeof key, "ConF_Tool_TxtProG%02d", p);
        std::string name;
        set.GetStringValue(name, key);
        char text[160];
        std::snprintf(text, sizeof text, "%02d: %s", p, name.c_str());
        m_pList->AddItem(p, QString::fromStdString(text));
    }
    m_pList->FitDropHeight();
    if (selected >= 0 && selected < m_pList->count())
        m_pList->setCurrentIndex(selected);
    // Reached when entries exist but none is current. Index 1 is the first program if the
    // parameters entry occupies index 0.
    if (m_pList->currentIndex() < 0 && m_pList->count() > 0)
        m_pList->setCurrentIndex(bParams && m_pList->count() > 1 ? 1 : 0);
}

void CProgFrame::OnRefreshData()
{
    FillProgramList();
    if (m_bFirstRefresh) {
        // Cleared before the selection is shown: showing a program ends in CProgTable::FillTable,
        // which sends WM_REFRESH_DATA to its parent frame again, and a flag still set would start
        // the selection over.
        m_bFirstRefresh = false;
        OnSelectProgram();
    }
}

void CProgFrame::OnSelectProgram()
{
    CProgTable* pTable = GetTable();
    if (!pTable || !m_pList || m_pList->currentIndex() < 0)
        return;
    // The item data becomes the node text, so the parameters entry asks for node "0" and a program
    // for its number.
    pTable->ShowNode(std::to_string(m_pList->GetSelData()));
}

void CProgFrame::OnShowProgram(int nProgram)
{
    if (CProgTable* pTable = GetTable())
        pTable->ShowNode(std::to_string(nProgram));
}

intptr_t CProgFrame::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == platform::WM_REFRESH_DATA) {
        OnRefreshData();
        return 0;
    }
    if (msg == platform::WM_SELECT_PROGRAM) {
        OnShowProgram(static_cast<int>(wParam));
        return 0;
    }
    return CMDIChildWndX::SendMessage(msg, wParam, lParam);
}
