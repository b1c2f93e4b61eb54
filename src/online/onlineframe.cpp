// The online frames: status bar, view, engine link, menus and titles.
#include "online/onlineframe.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "online/diagtableview.h"
#include "online/onlineview.h"
#include "online/operationviewqvx1.h"
#include "platform/messages.h"
#include "project/onlineengine.h"
#include "project/vaskoradoc.h"
#include "ui/commstatusbar.h"
#include "ui/framerefreshlink.h"
#include "ui/winapp.h"

#include <QVBoxLayout>

#include <initializer_list>

// Builds the child windows on a device that is online or simulated and connects them to its
// engine. The document hands over its parameter set before creation, because the device type read
// from it selects view and menus; creation then puts the view above a status bar in one holder
// widget. Attaching comes afterwards: the view receives engine and sets, then frame and view join
// the engine's list, from which refreshes reach the status bar through the frame's message
// handler. The derived frames supply only view, menus and title, and closing drops the borrowed
// set first.
IMPLEMENT_DYNCREATE(COnlineFrame)
IMPLEMENT_DYNCREATE(COperationFrame)
IMPLEMENT_DYNCREATE(CDiagFrame)

namespace {

// The merges of the usual order: file 383, device 385, extras 380, view 382, window 387,
// help 384.
std::vector<COnlineFrame::SMerge> Merges(int file, int device, int extras, int help)
{
    // Each entry is position, menu resource, submenu. Merges(4, 2, 1, 1) thus puts submenu 2 of
    // menu 385 at position 1, while the view and window menus take submenu 0 for every device.
    return {{0, 383, file}, {1, 385, device}, {2, 380, extras}, {3, 382, 0}, {4, 387, 0}, {5, 384, help}};
}

bool In(int t, std::initializer_list<int> types)
{
    for (int x : types)
        if (x == t)
            return true;
    return false;
}

} // namespace

// ---- COnlineFrame -------------------------------------------------------------------------

COnlineFrame::COnlineFrame() = default;

COnlineFrame::~COnlineFrame() = default;

// The base has no view of its own; a derived frame must create one and set m_pView.
bool COnlineFrame::OnCreateClient(CCreateContext*)
{
    return false;
}

int COnlineFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    QWidget* pClient = widget();
    auto* pHolder = new QWidget;
    auto* pLayout = new QVBoxLayout(pHolder);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    if (pClient) {
        // The client has to leave the frame before the holder replaces it, since setWidget on a
        // dock or window would otherwise still count it as its own content.
        setWidget(nullptr); // takes the view back without deleting it
        // Stretch 1 gives the view all spare height; the status bar, added without stretch, keeps
        // its own.
        pLayout->addWidget(pClient, 1);
    }
    m_pStatusBar = new CCommStatusBar;
    if (!m_pStatusBar->Create(pHolder, AFX_IDW_STATUS_BAR)) {
        // The layout has made the holder the client's parent, so this deletes the client too. The
        // pointer is cleared because SendMessage tests it before use.
        delete pHolder;
        m_pStatusBar = nullptr;
        return -1;
    }
    pLayout->addWidget(m_pStatusBar);
    setWidget(pHolder);
    return 0;
}

void COnlineFrame::OnFrameClose()
{
    // Cleared before the title is rebuilt, so that the rebuild finds no set and leaves out the
    // device index.
    m_pParamSet = nullptr;
    OnUpdateFrameTitle(true);
    CMDIChildWndX::OnFrameClose();
}

intptr_t COnlineFrame::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == platform::WM_REFRESH_DATA) {
        // The data argument only chooses the colour: the simulation's when non-zero.
        if (m_pStatusBar)
            m_pStatusBar->SetState(static_cast<int>(wParam), lParam ? "" : nullptr);
        return 0;
    }
    return CMDIChildWndX::SendMessage(msg, wParam, lParam);
}

void COnlineFrame::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    // The view gets its engine and sets before it joins the engine's list, so no broadcast through
    // that list finds it unprepared. With a null engine the view is still told, but nothing is
    // registered.
    if (m_pView)
        m_pView->Attach(pOnline, pShownSet, pProjectSet);
    if (!pOnline)
        return;
    pOnline->AttachView(&CFrameRefreshLink::Of(*this));
    if (m_pView)
        pOnline->AttachView(m_pView.data());
}

void COnlineFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    // Must run before the client is created: OnCreateClient takes the device type from this set
    // and falls back to type 0 without it.
    m_pParamSet = doc.m_pParamSet;
}

bool COnlineFrame::ShowsProjectSet() const
{
    // The four-input modules show the project set too.
    return m_pParamSet && m_pParamSet->m_Device.m_bIsSintaModule;
}

void COnlineFrame::AttachToDocument(CVaskoraDoc& doc)
{
    // If the device image is missing, the project set is shown in its place.
    CParamSet* pShown = ShowsProjectSet() ? doc.m_pParamSet : doc.m_pRefParamSet;
    Attach(doc.m_pOnline, pShown ? pShown : doc.m_pParamSet, doc.m_pParamSet);
}

void COnlineFrame::UpdateTitle(unsigned nTitleId, bool bAddToTitle)
{
    std::string format = LoadResString(nTitleId);
    // A frame about to close no longer reads its set: a change of the device type closes
    // the windows and makes a new set before they have gone.
    const CParamSet* pSet = IsClosing() ? nullptr : m_pParamSet;
    if (pSet && pSet->m_nDeviceIndex > 0) {
        CLocString index;
        index.FormatRes(kTitleDevice, pSet->m_nDeviceIndex);
        format += index;
    }
    format += " - %s";
    // Setting another format retitles the frame through this function again.
    if (format != GetTitleFormat()) {
        // SetTitleFormat re-enters this function, which then finds the formats equal and goes on
        // to the base class. Without the comparison the two would call each other endlessly.
        SetTitleFormat(format.c_str());
        return;
    }
    CMDIChildWndX::OnUpdateFrameTitle(bAddToTitle);
}

void COnlineFrame::ApplyMerges(const std::vector<SMerge>& merges)
{
    for (const SMerge& m : merges)
        AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
    MergeMenus();
}

// ---- COperationFrame ----------------------------------------------------------------------

COperationFrame::SKind COperationFrame::KindOf(int t)
{
    const bool s = g_options.m_bQv108Supported;
    const bool brisa = g_options.m_bEditionBrisa;
    const bool vkm = g_options.m_bEditionVkm400;
    const bool tx38 = g_options.m_bEditionTx38;
    // The file submenu depends on the Qv108 option: 4 or 11 for some types, 2 or 9 for others. The
    // type lists below don't overlap, so the order of the tests has no effect.
    const int s4 = s ? 4 : 11;
    const int s2 = s ? 2 : 9;
    if (t == 5)
        return {"OperationNpx", "COperationViewNpx", Merges(s4, 2, 1, 1)};
    if (t == 10)
        return {"Operation", "COperationViewQvx1", Merges(s4, 1, 0, 2)};
    if (t == 13)
        return {"Operation800", "COperationView800", Merges(s2, 2, 1, 0)};
    if (In(t, {14, 19}))
        return {"Operation816", "COperationView800", Merges(s2, 3, 2, 0)};
    if (In(t, {21, 30, 31, 44}))
        return {"OperationMrx", "COperationViewMrx", Merges(s2, 4, 3, 0)};
    if (t == 27)
        return {"OperationMrx", "COperationViewMrx", Merges(s4, 4, 3, 1)};
    if (t == 32)
        return {"OperationMrx", "COperationViewMrx", Merges(s4, 4, 3, 0)};
    if (In(t, {22, 23, 24, 42, 43, 48, 50})) {
        // An edition flag outranks the type: type 43 gets 6 with any of the three set, otherwise
        // 7, and the other types here get s2. Only Tx38 also changes the help submenu.
        const int r = (brisa || vkm || tx38) ? 6 : t == 43 ? 7 : s2;
        return {"Operation", "COperationViewSinta", Merges(r, 1, 0, tx38 ? 1 : 0)};
    }
    if (In(t, {25, 26}))
        return {"Operation", "COperationViewQvx1", Merges(7, 1, 0, 0)};
    if (In(t, {36, 37, 45, 46, 51}))
        return {"Operation", "COperationViewHlm", Merges(9, 1, 0, 0)};
    if (t == 40)
        return {"Operation", "COperationViewQv108Flex", Merges(4, 1, 0, 0)};
    if (t == 100)
        return {"OperationSps", "COperationViewSps", Merges(s2, 4, 3, 0)};
    if (In(t, {1000, 1001, 1003, 1004}))
        return {"OperationSintaSystem", "COperationViewSintaSystem", Merges(brisa ? 6 : s2, 1, 0, 0)};
    if (In(t, {1030, 1031, 1036}) || (t >= 1040 && t <= 1045))
        return {"Operation", "COperationViewJornik", Merges((brisa || vkm || tx38) ? 6 : 9, 1, 0, 0)};
    // Also the result for type 0, used when the frame has no parameter set.
    return {"Operation", "COperationViewQvx1", Merges(s2, 1, 0, 0)};
}

bool COperationFrame::PreCreateWindow()
{
    SetWindowClassName(kClassName);
    return CMDIChildWndX::PreCreateWindow();
}

bool COperationFrame::OnCreateClient(CCreateContext* pContext)
{
    const int t = m_pParamSet ? m_pParamSet->m_Device.m_nType : 0;
    const SKind kind = KindOf(t);
    SetFrameName(kind.strFrameName.c_str());
    // A family view not built yet gives the compact controllers' view.
    const CRuntimeClass* pClass = CRuntimeClass::FromName(kind.strViewClass.c_str());
    // Only the view class is replaced; frame name and menus stay those of the device type.
    if (!pClass)
        pClass = RUNTIME_CLASS(COperationViewQvx1);
    if (!CreatePaneView(pClass, pContext, 0, 0))
        return false;
    ApplyMerges(kind.merges);
    m_nIconId = kIcon;
    SetTitleFormatRes(kTitle);
    // Null if the pane holds another kind of view; Attach then registers the frame alone.
    m_pView = dynamic_cast<COnlineView*>(GetPaneView(0, 0));
    return true;
}

void COperationFrame::OnUpdateFrameTitle(bool bAddToTitle)
{
    UpdateTitle(kTitle, bAddToTitle);
}

// ---- CDiagFrame ---------------------------------------------------------------------------

std::vector<COnlineFrame::SMerge> CDiagFrame::MenuMerges(int t)
{
    const bool s = g_options.m_bQv108Supported;
    if (t == 10)
        return Merges(s ? 4 : 11, 1, 0, 2);
    // Tested before the editions, so type 43 keeps submenu 7 here even where KindOf gives it 6.
    if (In(t, {25, 26, 43}))
        return Merges(7, 1, 0, 0);
    return Merges((g_options.m_bEditionBrisa || g_options.m_bEditionVkm400) ? 6 : (s ? 2 : 9), 1, 0, 0);
}

bool CDiagFrame::PreCreateWindow()
{
    SetWindowClassName(kClassName);
    return CMDIChildWndX::PreCreateWindow();
}

bool CDiagFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName("Diag");
    SetTitleFormatRes(kTitle);
    if (!CreatePaneView(RUNTIME_CLASS(CDiagTableView), pContext, 0, 0))
        return false;
    m_pView = dynamic_cast<COnlineView*>(GetPaneView(0, 0));
    // Reached only once the pane exists, so a failed creation adds no menus.
    ApplyMerges(MenuMerges(m_pParamSet ? m_pParamSet->m_Device.m_nType : 0));
    m_nIconId = kIcon;
    return true;
}

void CDiagFrame::OnUpdateFrameTitle(bool bAddToTitle)
{
    UpdateTitle(kTitle, bAddToTitle);
}
