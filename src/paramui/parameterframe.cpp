// CParameterFrame: the table kinds and their views, the toolbar lists, menu merges and
// the frame's commands.
#include "paramui/parameterframe.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "paramui/categoryview.h"
#include "paramui/tabledataview.h"
#include "paramui/tableextoplview.h"
#include "paramui/tablevisibleview.h"
#include "project/vaskoradoc.h"
#include "ui/persistsplitterwnd.h"

#include <QVBoxLayout>

// Runs a window with a category tree beside a table whose view class depends on the table kind.
// One static table ties each kind to its titles and menu commands, and the device type decides
// toolbar and menus. A kind picked in the toolbar list or by command ends in OnTableKindSelected,
// which swaps the right pane, restores the channel and renews the title. PrepareFrame has to
// supply the set before the client area and toolbar are created.
IMPLEMENT_DYNCREATE(CParameterFrame)

void CParameterFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    // With a null set the frame still opens, with table kind 1, toolbar 390 and no menu merges.
    m_pParamSet = doc.m_pParamSet;
}

namespace {

// A command id of 0 means no command, so kinds 6 and 9 cannot be chosen from a menu. Kinds with
// two ids answer to both in the same way. The first row doubles as the fallback of FindKind and
// has to stay kind 1.
const CParameterFrame::SKind kKinds[] = {
    {1, "Data", 62565, 62565, {32852, 0}},
    {2, "Visible", 62578, 62578, {32868, 0}},
    {3, "Extopl", 62564, 62564, {32848, 0}},
    {4, "Busdata", 62560, 62576, {32808, 32866}},
    {5, "Busdata", 62562, 62570, {32810, 32858}},
    {6, "System", 62565, 62565, {0, 0}},
    {7, "BusdataGroup", 62561, 62577, {32809, 32867}},
    {8, "BusdataGroup", 62563, 62571, {32811, 32859}},
    {9, "System", 62565, 62565, {0, 0}},
    {10, "Pdodata", 62572, 62572, {32861, 0}},
    {11, "Pdodata", 62573, 62573, {32862, 0}},
    {12, "Pdodata", 62574, 62574, {32863, 0}},
    {13, "Pdodata", 62575, 62575, {32864, 0}},
    {14, "Pdodata", 62566, 62566, {32853, 0}},
    {15, "Pdodata", 62567, 62567, {32854, 0}},
    {16, "Pdodata", 62568, 62568, {32855, 0}},
    {17, "Pdodata", 62569, 62569, {32856, 0}},
    {18, "Extended", 63045, 63045, {33045, 0}},
    {19, "Extended", 63046, 63046, {33046, 0}},
};

// Indexed by merge position, in step with the seven submenu numbers that MenuMerges chooses.
constexpr unsigned kMergeMenus[7] = {383, 381, 385, 380, 382, 387, 384};

} // namespace

const CParameterFrame::SKind* CParameterFrame::FindKind(int nKind)
{
    for (const SKind& k : kKinds)
        if (k.nKind == nKind)
            return &k;
    // An unknown kind gets the row of kind 1, so the result is never null and KindTitle uses it
    // untested.
    return &kKinds[0];
}

unsigned CParameterFrame::KindTitle(int nKind, const CDeviceType& device)
{
    const SKind* k = FindKind(nKind);
    // Kind 4, for example, is titled 62576 on a device with m_bIsWko set and 62560 on others.
    return device.m_bIsWko ? k->nTitleWko : k->nTitle;
}

const CRuntimeClass* CParameterFrame::KindViewClass(int nKind)
{
    if (nKind == 2)
        return RUNTIME_CLASS(CTableVisibleView);
    if (nKind >= 3 && nKind <= 19 && nKind != 6 && nKind != 9)
        return RUNTIME_CLASS(CTableExtoplView);
    // Kind 1 and numbers outside the table end here as well.
    return RUNTIME_CLASS(CTableDataView);
}

std::vector<CParameterFrame::SMerge> CParameterFrame::MenuMerges(int nType)
{
    // Only the cases that name t40 depend on the option. Type 13 with it on gives {3, 2, 2, 1, 0,
    // 1, 0}: position 0 takes submenu 3 of menu 383, and position 6 takes submenu 0 of menu 384.
    const int t40 = g_options.m_bQv108Supported ? 3 : 10;
    std::array<int, 7> sub{};
    switch (nType) {
    case 5:
        sub = {11, 8, 2, 1, 0, 1, 1};
        break;
    case 10:
        sub = {11, 1, 1, 0, 0, 1, 2};
        break;
    case 13:
        sub = {t40, 2, 2, 1, 0, 1, 0};
        break;
    case 14:
    case 19:
        sub = {t40, 3, 3, 2, 0, 1, 3};
        break;
    case 21:
    case 30:
        sub = {t40, 4, 4, 3, 0, 1, 3};
        break;
    case 31:
        sub = {t40, 10, 4, 3, 0, 1, 3};
        break;
    case 44:
        sub = {t40, 9, 4, 3, 0, 1, 3};
        break;
    case 32:
        sub = {11, 4, 4, 3, 0, 1, 3};
        break;
    case 27:
        sub = {11, 9, 4, 3, 0, 1, 1};
        break;
    case 25:
    case 26:
    case 43:
        sub = {7, 0, 1, 0, 0, 1, 3};
        break;
    case 36:
    case 37:
    case 45:
    case 46:
        sub = {9, 12, 1, 5, 0, 1, 0};
        break;
    case 51:
        sub = {13, 12, 1, 5, 0, 1, 5};
        break;
    default: {
        const COptions& o = g_options;
        // The order of the tests decides when several edition flags are set: with both Tx38 and
        // Expert on, first is 6 and last is 4. Expert alone gives 14 and 0, and no edition flag
        // gives 9 and 3.
        const int first = (o.m_bEditionBrisa || o.m_bEditionVkm400 || o.m_bEditionTx38) ? 6
                          : o.m_bEditionExpert                                          ? 14
                                                                                        : 9;
        const int last = o.m_bEditionTx38 ? 4 : o.m_bEditionExpert ? 0 : 3;
        sub = {first, 0, 1, 0, 0, 1, last};
        break;
    }
    }
    std::vector<SMerge> merges;
    for (int i = 0; i < 7; ++i)
        merges.push_back({i, kMergeMenus[i], sub[static_cast<size_t>(i)]});
    return merges;
}

void CParameterFrame::ToolbarOf(const CDeviceType& d, unsigned& nToolbar, unsigned& nList, int& nWidth)
{
    // The first match wins, so a device with m_bIsNpx gets the channel list whatever its other
    // flags say. OnFrameCreate tells from nList which of the two lists it has built.
    if (d.m_bIsNpx || d.m_nType == 27) {
        nToolbar = 392;
        nList = kChannelList;
        nWidth = 100;
    } else if (d.m_bIsQv800) {
        nToolbar = 393;
        nList = kKindList;
        nWidth = 170;
    } else if (d.m_bIsOrsolanModular || d.m_bIsSoftController) {
        nToolbar = 398;
        nList = kKindList;
        nWidth = 200;
    } else {
        nToolbar = 390;
        nList = kKindList;
        nWidth = 170;
    }
}

CParameterFrame::CParameterFrame()
{
    // The handlers are registered before any set is known, so they read m_pParamSet when they run
    // and test it for null.
    RegisterCommands();
}

void CParameterFrame::RegisterCommands()
{
    for (const SKind& k : kKinds)
        for (unsigned id : k.commands) {
            if (!id)
                continue;
            // Captured by value, so each handler keeps the kind of its own row.
            const int kind = k.nKind;
            OnCommand(id, [this, kind] { SelectKind(kind); });
            OnUpdateCommand(id, [this, kind](CCmdUI& ui) {
                ui.SetCheck(m_nTableKind == kind ? 1 : 0);
                // Without a set only the check mark is updated.
                if (!m_pParamSet)
                    return;
                const CParamSet& set = *m_pParamSet;
                const CDeviceType& d = set.m_Device;
                // Quick configuration counts as on only when this value is exactly 1. It blocks
                // kinds 2 and 3 on standard devices, but not kind 2 on a QV98 or QV108 whose set
                // is not a VKD file.
                const bool bQuick = set.GetValue("ConF_qUIC_QuicConf") == 1.0;
                bool on = true;
                if (kind == 2)
                    on = (d.m_bIsStandard && !bQuick) || ((d.m_bIsQv98 || d.m_bIsQv108) && !set.m_bIsVkdFile);
                else if (kind == 3)
                    on = d.m_bIsStandard && !bQuick;
                else if (kind == 4 || kind == 5 || kind == 7 || kind == 8)
                    on = d.m_bHasFieldbusData || d.m_bIsWko;
                else if (kind >= 10 && kind <= 17)
                    on = d.m_bIsWko;
                // Kinds 1, 18 and 19 match no test above and stay enabled.
                ui.Enable(on);
            });
        }
    // The 30 ids stand for channels 1 to 30: 32812 - 32811 = 1 and 32841 - 32811 = 30.
    OnCommandRange(32812, 32841, [this](unsigned id) {
        if (m_pCategoryView)
            m_pCategoryView->SetChannel(static_cast<int>(id) - 32811);
    });
    OnUpdateCommandRange(32812, 32841, [this](CCmdUI& ui) {
        const int channel = static_cast<int>(ui.m_nID) - 32811;
        if (!m_pTableView || !m_pParamSet)
            return;
        ui.SetCheck(m_pTableView->m_nChannel == channel ? 1 : 0);
        // With m_iChannel at 4, id 32815 (channel 4) is enabled and 32816 (channel 5) is grey; all
        // are grey while the table shows no channel node.
        ui.Enable(m_pTableView->m_bChannelNode && m_pParamSet->m_iChannel >= channel);
    });
}

bool CParameterFrame::PreCreateWindow()
{
    SetWindowClassName("WndCls:Vaskora:ParameterFrame");
    return CMDIChildWndX::PreCreateWindow();
}

bool CParameterFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName("Parameter");
    if (pContext)
        m_context = *pContext;
    CreateSplitter(1, 2);
    if (!CreatePaneView(RUNTIME_CLASS(CCategoryView), pContext, 0, 0, 220, 0))
        return false;
    const bool bVisible = m_pParamSet && m_pParamSet->m_Device.m_bIsQv98 && !m_pParamSet->m_bIsVkdFile;
    // Has to be set before the right pane is created, since the pane's class follows from
    // m_nTableKind.
    if (bVisible)
        m_nTableKind = 2;
    if (!CreatePaneView(KindViewClass(m_nTableKind), pContext, 0, 1, 0, 0))
        return false;
    m_pCategoryView = dynamic_cast<CCategoryView*>(GetPaneView(0, 0));
    m_pTableView = dynamic_cast<CTableView*>(GetPaneView(0, 1));
    SetViewName(m_pCategoryView, "Tree");
    SetViewName(m_pTableView, "Table");
    if (m_pParamSet)
        for (const SMerge& m : MenuMerges(m_pParamSet->m_Device.m_nType))
            AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
    MergeMenus();
    m_nIconId = kFrameIcon;
    SetActiveView(m_pCategoryView);
    // A pane of an unexpected class leaves a null pointer from the casts above, and creation then
    // fails.
    return m_pCategoryView && m_pTableView;
}

int CParameterFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    // The toolbar sits above the splitter.
    m_pToolBar = PutToolBarAboveClient();

    // These defaults equal the last branch of ToolbarOf and serve when there is no set.
    unsigned nToolbar = 390, nList = kKindList;
    int nWidth = 170;
    if (m_pParamSet)
        ToolbarOf(m_pParamSet->m_Device, nToolbar, nList, nWidth);
    m_pToolBar->LoadToolBar(nToolbar, GetMDIFrame());
    m_pCombo = m_pToolBar->AddCombo(nList, nWidth);
    CDataComboBox* pChannel = nullptr;
    CDataComboBox* pKinds = nullptr;
    if (m_pCombo) {
        if (nList == kChannelList) {
            pChannel = m_pCombo;
            // The channel list is usable only on type 27 devices without the NPX flag; on NPX
            // devices it is shown but disabled.
            if (m_pParamSet && m_pParamSet->m_Device.m_bIsNpx)
                m_pCombo->setEnabled(false);
        } else {
            pKinds = m_pCombo;
            QObject::connect(m_pCombo, QOverload<int>::of(&QComboBox::activated), this,
                             [this] { OnTableKindSelected(); });
        }
    }
    // The tree gets one list at most, the other pointer being null. SelectKind and
    // OnTableKindSelected later compare m_pKindList with m_pCombo to learn whether the combo lists
    // kinds.
    if (m_pCategoryView)
        m_pCategoryView->SetToolbarLists(pChannel, pKinds);
    return 0;
}

void CParameterFrame::SelectKind(int nKind)
{
    // The list is set first because OnTableKindSelected reads the kind back from it. QComboBox
    // emits activated only for a user's choice, hence the direct call below.
    if (m_pCombo && m_pCategoryView && m_pCategoryView->m_pKindList == m_pCombo)
        m_pCombo->SelectByData(nKind, false);
    OnTableKindSelected();
}

void CParameterFrame::OnTableKindSelected()
{
    if (!m_pCategoryView)
        return;
    // Without a kind list the tree's present kind is applied again, and the pane, the title and
    // m_nTableKind stay as they are.
    if (!m_pCombo || m_pCategoryView->m_pKindList != m_pCombo) {
        m_pCategoryView->SetTableKind(m_pCategoryView->GetTableKind());
        return;
    }
    int kind = m_pCombo->GetSelData();
    // Data outside 2 to 19 becomes kind 1, so 0 or 25 both lead to the data table.
    if (kind < 2 || kind > 19)
        kind = 1;
    m_nTableKind = kind;
    m_pCategoryView->SetTableKind(kind);
    SetActiveView(m_pCategoryView);
    // Read before the pane is swapped, so that the same channel can be selected again afterwards.
    const int channel = m_pTableView ? m_pCategoryView->GetChannel() : 0;

    CPersistSplitterWnd* pSplitter = GetWindowSettings().GetSplitter();
    if (pSplitter) {
        CCreateContext ctx = m_context;
        // The frame's active document takes precedence; the one from the saved context serves when
        // there is none.
        ctx.m_pCurrentDoc = GetActiveDocument() ? GetActiveDocument() : m_context.m_pCurrentDoc;
        CView* pNew = CView::CreateFromContext(KindViewClass(kind), &ctx, pSplitter);
        if (pNew) {
            QWidget* pOld = pSplitter->SetPane(0, 1, pNew);
            SetViewName(pNew, "Table");
            m_pTableView = dynamic_cast<CTableView*>(pNew);
            // The replaced pane leaves its document now, not when its deferred deletion
            // comes: out of the frame, closing the frame would no longer find it, and the
            // document (with its online engine) would stay open for a view nobody sees.
            if (auto* pOldView = dynamic_cast<CView*>(pOld))
                if (CDocument* pOldDoc = pOldView->GetDocument())
                    pOldDoc->RemoveView(pOldView);
            // Deferred, so the old view outlives the current event handler.
            if (pOld)
                pOld->deleteLater();
            // Runs after m_pTableView has been switched, so code reached from here finds the new
            // table and not the replaced one.
            pNew->OnInitialUpdate();
            if (m_pTableView)
                m_pTableView->ShowNode("");
        }
    }
    // Repeated now that the new table is in place. Channel 0 means there is nothing to restore.
    m_pCategoryView->SetTableKind(kind);
    if (channel > 0)
        m_pCategoryView->SetChannel(channel);
    OnUpdateFrameTitle(true);
}

void CParameterFrame::OnUpdateFrameTitle(bool bAddToTitle)
{
    // A frame about to close keeps its title: the set it showed may be gone already (a
    // change of the device type closes the windows and makes a new set before they go).
    if (IsClosing()) {
        CMDIChildWndX::OnUpdateFrameTitle(bAddToTitle);
        return;
    }
    std::string title;
    if (m_pParamSet) {
        title = LoadResString(KindTitle(m_nTableKind, m_pParamSet->m_Device));
        if (m_pParamSet->m_nDeviceIndex > 0) {
            std::string index = LoadResString(kTitleDeviceIndex);
            const size_t at = index.find("%d");
            // A text without the mark is appended unchanged.
            if (at != std::string::npos)
                index.replace(at, 2, std::to_string(m_pParamSet->m_nDeviceIndex));
            title += index;
        }
    } else
        title = LoadResString(62565);
    // Setting the format retitles the frames of the document, which comes back here.
    const std::string format = title + " - %s";
    // The comparison ends the recursion: the nested call builds the same format, skips this step
    // and goes on to the base class.
    if (format != GetTitleFormat())
        SetTitleFormat(format.c_str());
    CMDIChildWndX::OnUpdateFrameTitle(bAddToTitle);
}

void CParameterFrame::OnFrameClose()
{
    // Cleared before the base class closes the frame, so command updates and title calls that
    // still arrive find null instead of a set that may be gone.
    m_pParamSet = nullptr;
    CMDIChildWndX::OnFrameClose();
}
