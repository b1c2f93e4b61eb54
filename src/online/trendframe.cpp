// The trend frame: panes, toolbar, status bar, menu merges, title, and the commands that
// change the settings, clear the trend and export it as CSV.
#include "online/trendframe.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "devmodel/textfile.h"
#include "online/trendgrafview.h"
#include "online/trendrecorder.h"
#include "online/trendsettingsdlg.h"
#include "online/trendsettingscopy.h"
#include "online/trendtextview.h"
#include "platform/messages.h"
#include "project/vaskoradoc.h"
#include "ui/combotoolbar.h"
#include "ui/commstatusbar.h"
#include "ui/dialog.h"
#include "ui/persistsplitterwnd.h"
#include "ui/document.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

// Hosts a text pane and a graph pane over a recorder the frame only borrows, and routes the
// recorder's notifications to them. The recorder info and device are set first, because creating
// the client area reads them for the frame name, title and menus; SetRecorder then connects the
// data and makes this frame the recorder's owner. Commands change the recorder's shared block
// under its lock and afterwards rebuild the panes. On destruction the frame gives up ownership
// before it drops its pane pointers, since notifications may come from a worker.
IMPLEMENT_DYNCREATE(CTrendFrame)

namespace {

constexpr unsigned kCsvFilter = 62912;

// Compares from the end without regard to case. A text shorter than the ending is rejected first,
// so the index cannot underflow.
bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) !=
            std::tolower(static_cast<unsigned char>(end[i])))
            return false;
    return true;
}

} // namespace

// Only the entries for menus 385, 380 and 384 depend on the device type; the others are fixed.
// Type 27, for example, yields {2, 385, 4}, {3, 380, 3} and {6, 384, 1}. The edition option
// matters only for types without a case of their own.
std::vector<CTrendFrame::SMerge> CTrendFrame::MenuMerges(int nDeviceType)
{
    int view = 1, device = 0, help = 0;
    switch (nDeviceType) {
    case 5:
        view = 2, device = 1, help = 1;
        break;
    case 10:
        view = 1, device = 0, help = 2;
        break;
    case 27:
        view = 4, device = 3, help = 1;
        break;
    case 13:
        view = 2, device = 1, help = 0;
        break;
    case 14:
    case 19:
        view = 3, device = 2, help = 0;
        break;
    case 21:
    case 30:
    case 31:
    case 32:
    case 44:
        view = 4, device = 3, help = 0;
        break;
    case 25:
    case 26:
        view = 1, device = 0, help = 0;
        break;
    default:
        view = 1, device = 0, help = g_options.m_bEditionTx38 ? 1 : 0;
        break;
    }
    return {{0, 383, 5}, {1, 381, 5}, {2, 385, view}, {3, 380, device}, {4, 382, 0}, {5, 387, 0}, {6, 384, help}};
}

CTrendFrame::CTrendFrame()
{
    // Settings and export need just a recorder, while clearing also needs a live one, so a trend
    // read from a file cannot be cleared from the menu.
    OnCommand(ID_TREND_SETTINGS, [this] { OnSettings(); });
    OnUpdateCommand(ID_TREND_SETTINGS, [this](CCmdUI& ui) { ui.Enable(m_pRecorder != nullptr); });
    OnCommand(ID_TREND_CLEAR, [this] { OnClear(); });
    OnUpdateCommand(ID_TREND_CLEAR, [this](CCmdUI& ui) { ui.Enable(m_pRecorder && m_pRecorder->m_bLive); });
    OnCommand(ID_TREND_EXPORT, [this] { OnExportCsv(); });
    OnUpdateCommand(ID_TREND_EXPORT, [this](CCmdUI& ui) { ui.Enable(m_pRecorder != nullptr); });
    OnCommand(ID_HELP, [] { ShowHelp(kHelpTopic); });
}

CTrendFrame::~CTrendFrame()
{
    // OnFrameDestroy already sets the pointer to null, so this matters only when the frame is
    // deleted without passing through it.
    if (m_pRecorder)
        m_pRecorder->SetOwner(0);
}

void CTrendFrame::SetLiveRecorderInfo(int nIndex, const CTrendRecorder& recorder)
{
    SetRecorderInfo(nIndex, recorder.m_strCycleList.c_str(), recorder.m_strSection.c_str());
}

void CTrendFrame::SetRecorderInfo(int nIndex, const char* pszCycles, const char* pszSection)
{
    m_nRecorderIndex = nIndex;
    m_strCycleList = pszCycles ? pszCycles : "";
    m_strSection = pszSection ? pszSection : "";
    // The index counts from 0 and the suffix from 1: section "Trend" with index 0 becomes
    // "Trend.1". A negative index means no channel and adds nothing.
    if (nIndex >= 0)
        m_strSection += "." + std::to_string(nIndex + 1);
}

// Has to come before the client area is created, because the menu merges are chosen from the
// device type there.
void CTrendFrame::SetLiveDevice(int nDeviceType, int nDeviceNumber)
{
    m_nDeviceType = nDeviceType;
    m_nDeviceNumber = nDeviceNumber;
    m_bLiveSettings = true;
}

void CTrendFrame::SetRecorder(CTrendRecorder* pRecorder)
{
    // A replaced recorder must stop notifying this frame; setting the same one again skips this.
    if (m_pRecorder && m_pRecorder != pRecorder)
        m_pRecorder->SetOwner(0);
    m_pRecorder = pRecorder;
    if (!pRecorder)
        return;
    if (m_pTextView)
        m_pTextView->m_pRecorder = pRecorder;
    if (m_pGrafView) {
        m_pGrafView->m_pRecorder = pRecorder;
        m_pGrafView->m_bFirstUse = true;
    }
    // Ownership comes after the panes have their pointer, so a notification that follows finds
    // them on the new recorder.
    pRecorder->SetOwner(GetTargetId());
    if (m_pGrafView)
        m_pGrafView->Rebuild();
    // The title depends on whether the recorder is live or from a file, which may just have
    // changed.
    OnUpdateFrameTitle(true);
}

bool CTrendFrame::IsFileTrend() const
{
    return m_pRecorder && !m_pRecorder->m_bLive;
}

bool CTrendFrame::PreCreateWindow()
{
    SetWindowClassName(kClassName);
    return CMDIChildWndX::PreCreateWindow();
}

bool CTrendFrame::OnCreateClient(CCreateContext* pContext)
{
    if (!m_strSection.empty())
        SetFrameName(m_strSection.c_str());
    if (m_nRecorderIndex < 0) {
        SetTitleFormatRes(kTitle);
    } else {
        CLocString title;
        // The "%s" passed as an argument puts a literal %s into the result, where the title format
        // needs it for later.
        title.FormatRes(kTitleChannel, m_nRecorderIndex + 1, "%s");
        SetTitleFormat(title.c_str());
    }
    CreateSplitter(1, 2);
    if (!CreatePaneView(RUNTIME_CLASS(CTrendTextView), pContext, 0, 0, 200, 0) ||
        !CreatePaneView(RUNTIME_CLASS(CTrendGrafView), pContext, 0, 1, 600, 0))
        return false;
    m_pTextView = dynamic_cast<CTrendTextView*>(GetPaneView(0, 0));
    m_pGrafView = dynamic_cast<CTrendGrafView*>(GetPaneView(0, 1));
    if (!m_pTextView || !m_pGrafView)
        return false;
    // The panes refer to each other directly; OnFrameDestroy clears the graph's link to the text
    // pane again.
    m_pTextView->m_pGrafView = m_pGrafView;
    m_pGrafView->m_pTextView = m_pTextView;
    // The panel's width as asked above or as restored for this window.
    if (const CPersistSplitterWnd* pSplitter = GetWindowSettings().GetSplitter())
        m_pTextView->m_nAskedWidth = pSplitter->GetColumnInfo(0);
    SetViewName(m_pGrafView, "Graf");
    for (const SMerge& m : MenuMerges(m_nDeviceType))
        AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
    MergeMenus();
    m_nIconId = kIcon;
    SetActiveView(m_pGrafView);
    return true;
}

void CTrendFrame::OnUpdateFrameTitle(bool bAddToTitle)
{
    std::string format;
    // A file trend shows only the inserted name. Otherwise the title text is extended by the
    // channel or, without a channel, by a device number above 0.
    if (IsFileTrend()) {
        format = "%s";
    } else {
        format = LoadResString(kTitle);
        CLocString extra;
        if (m_nRecorderIndex >= 0)
            extra.FormatRes(kTitleChannel, m_nRecorderIndex + 1, "%s");
        else if (m_nDeviceNumber > 0)
            extra.FormatRes(kTitleDevice, m_nDeviceNumber);
        format += extra;
        format += " - %s";
    }
    // Setting another format retitles the frame through this function again.
    if (format != GetTitleFormat()) {
        SetTitleFormat(format.c_str());
        return;
    }
    CMDIChildWndX::OnUpdateFrameTitle(bAddToTitle);
}

int CTrendFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    QWidget* pClient = widget();
    // The frame's existing client widget is moved into a holder between toolbar and status bar,
    // and the holder becomes the new client.
    auto* pHolder = new QWidget;
    auto* pLayout = new QVBoxLayout(pHolder);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pToolBar = new CComboToolBar(pHolder);
    pLayout->addWidget(m_pToolBar);
    if (pClient) {
        setWidget(nullptr); // takes the client back without deleting it
        pLayout->addWidget(pClient, 1);
    }
    m_pStatusBar = new CCommStatusBar;
    if (!m_pStatusBar->Create(pHolder, AFX_IDW_STATUS_BAR)) {
        delete pHolder;
        return -1;
    }
    pLayout->addWidget(m_pStatusBar);
    setWidget(pHolder);
    if (!m_pToolBar->LoadToolBar(kToolBar, GetMDIFrame()))
        return -1;
    return 0;
}

void CTrendFrame::OnFrameDestroy()
{
    // First the recorder stops notifying this frame: a worker that feeds it posts to
    // nobody from now on, and posts already queued find no panes.
    if (m_pRecorder)
        m_pRecorder->SetOwner(0);
    m_pRecorder = nullptr; // the recorder may go before this object is deleted
    Unregister();
    // The graph pane may outlive this step, so it must not keep a pointer to the text pane.
    if (m_pGrafView)
        m_pGrafView->m_pTextView = nullptr;
    m_pGrafView = nullptr;
    m_pTextView = nullptr;
    CMDIChildWndX::OnFrameDestroy();
}

intptr_t CTrendFrame::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case platform::WM_TREND_NOTIFY:
        // The recorder's single message is split here: wParam 1 reaches the graph as a new sample,
        // anything else as a general notification. Without panes the message is dropped.
        if (m_pGrafView)
            return m_pGrafView->SendMessage(wParam == 1 ? platform::WM_TREND_SAMPLE : platform::WM_TREND_NOTIFY, 0, 0);
        return 0;
    case platform::WM_PAINT:
        if (m_pGrafView)
            m_pGrafView->Rebuild();
        if (m_pTextView)
            m_pTextView->update();
        return 0;
    case platform::WM_REFRESH_DATA:
        if (m_pStatusBar) {
            // Only state 3 carries a text; for state 2 the data only chooses the colour.
            const int state = static_cast<int>(wParam);
            const char* text = state == 3 ? reinterpret_cast<const char*>(lParam) : (lParam ? "" : nullptr);
            m_pStatusBar->SetState(state, text);
        }
        return 0;
    default:
        return CMDIChildWndX::SendMessage(msg, wParam, lParam);
    }
}

void CTrendFrame::OnClear()
{
    if (!m_pRecorder)
        return;
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!pPrompts || pPrompts->AskMessage(kAskClear, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
        return;
    m_pRecorder->Reset();
    if (m_pGrafView)
        m_pGrafView->Rebuild();
    if (m_pTextView)
        m_pTextView->update();
}

// Works in two locked steps: copy the settings out, then write them back after OK. The lock is not
// held while the dialog is open, so a worker can go on recording meanwhile.
void CTrendFrame::OnSettings()
{
    if (!m_pRecorder)
        return;
    CTrendSettingsDlg dlg(this);
    {
        const VyTrendBlock* b = m_pRecorder->Lock();
        if (!b) {
            // Unlock is due even when Lock returned no block.
            m_pRecorder->Unlock();
            return;
        }
        dlg.m_nScaleLeft = b->ScaleLeft;
        dlg.m_nScaleRight = b->ScaleRight;
        dlg.m_nAbsTime = b->AbsTime;
        dlg.m_nChangeTime = b->bChangeTime;
        // The counts are capped at the size of the block's channel arrays, so the dialog cannot be
        // told of more channels than were copied.
        dlg.m_nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
        dlg.m_nDigital = std::min<int>(b->nDigital, VYTREND_MAX_DIGITAL);
        dlg.m_nSamples = b->samples;
        std::memcpy(dlg.m_config.analog, b->analog, sizeof dlg.m_config.analog);
        std::memcpy(dlg.m_config.digital, b->digital, sizeof dlg.m_config.digital);
        dlg.m_config.ScaleLeft = b->ScaleLeft;
        dlg.m_config.ScaleRight = b->ScaleRight;
        dlg.m_config.AbsTime = b->AbsTime;
        dlg.m_config.bChangeTime = b->bChangeTime;
        dlg.m_strCycleList = m_pRecorder->m_strCycleList;
        dlg.m_nCycle = static_cast<int>(b->cycle);
        dlg.m_bInfinite = m_pRecorder->m_bInfinite ? 1 : 0;
        dlg.m_bLiveSettings = m_bLiveSettings && m_pRecorder->m_bLive;
        m_pRecorder->Unlock();
    }
    if (dlg.DoModal() != IDOK)
        return;
    bool bOverflow = false;
    if (VyTrendBlock* b = m_pRecorder->Lock()) {
        b->ScaleLeft = static_cast<int16_t>(dlg.m_nScaleLeft);
        b->ScaleRight = static_cast<int16_t>(dlg.m_nScaleRight);
        b->AbsTime = static_cast<int16_t>(dlg.m_nAbsTime);
        b->bChangeTime = static_cast<int16_t>(dlg.m_nChangeTime);
        b->changed = 1;
        b->ring = static_cast<uint16_t>(dlg.m_bInfinite ? 1 : 0);
        std::memcpy(b->analog, dlg.m_config.analog, sizeof b->analog);
        std::memcpy(b->digital, dlg.m_config.digital, sizeof b->digital);
        // Copied while locked, because the decision to reset is made after the unlock.
        bOverflow = b->overflow != 0;
        m_pRecorder->m_bAbsTime = dlg.m_nAbsTime;
        m_pRecorder->m_nScaleLeft = dlg.m_nScaleLeft;
        m_pRecorder->m_nScaleRight = dlg.m_nScaleRight;
    }
    // Cycle marks the recorder complete under the lock, on the simulation's worker.
    const bool bComplete = m_pRecorder->m_bComplete != 0;
    m_pRecorder->Unlock();
    m_pRecorder->m_bInfinite = dlg.m_bInfinite ? 1 : 0;
    // A cycle of 0 or less leaves the recorder's present cycle unchanged.
    if (dlg.m_nCycle > 0)
        m_pRecorder->SetCycle(static_cast<unsigned>(dlg.m_nCycle));
    // A live recorder that has already filled up or completed starts afresh when endless recording
    // is chosen. Recorders from a file are left out, so their data stays.
    if (m_pRecorder->m_bInfinite && (bOverflow || bComplete) && m_pRecorder->m_bLive)
        m_pRecorder->Reset();
    if (m_pGrafView) {
        m_pGrafView->m_bFirstUse = true;
        m_pGrafView->Rebuild();
    }
    if (m_pTextView)
        m_pTextView->update();
    if (m_pRecorder->m_bLive && m_bLiveSettings) {
        m_pRecorder->SaveSettings();
        // Without a channel index there are no sibling channels to ask about, so the flag is
        // simply cleared. With one, no prompt service counts as a no.
        if (m_nRecorderIndex < 0) {
            m_pRecorder->m_bApplyToAll = 0;
        } else {
            CCorePrompts* pPrompts = GetCorePrompts();
            m_pRecorder->m_bApplyToAll =
                pPrompts && pPrompts->AskMessage(kAskApplyAll, CCorePrompts::kYesNo) == CCorePrompts::kIdYes ? 1 : 0;
        }
        // Set before the command goes out, so its handler finds both flags in place.
        m_pRecorder->m_bApplyPending = 1;
        OnCmdMsg(ID_TREND_APPLY, ECmdCode::Command, nullptr);
    }
}

void CTrendFrame::OnExportCsv()
{
    if (!m_pRecorder)
        return;
    std::string proposed = windowTitle().toStdString();
    // The title serves as the proposed name: "run.VKT" becomes "run.csv", and a title without that
    // ending just gets .csv appended.
    if (EndsWithNoCase(proposed, ".vkt"))
        proposed.resize(proposed.size() - 4);
    proposed += ".csv";
    CCorePrompts* pPrompts = GetCorePrompts();
    std::string path;
    if (!pPrompts || !pPrompts->ChooseSaveFile(LoadResString(kCsvFilter), ".csv", proposed, path))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The old file stays whole unless the new one is written completely.
    int nError = 0;
    const bool ok = m_pRecorder->SaveFile(path, &nError);
    // Restored before a possible error prompt, so the prompt does not appear under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!ok)
        pPrompts->AskText(FileNotWrittenText(path, nError), CCorePrompts::kOk | CCorePrompts::kIconWarning);
}

void CTrendFrame::RegisterAsSettingsCopier()
{
    // The function captures nothing, so it depends on no frame and can be called whether or not a
    // trend window is open.
    CVaskoraDoc::SetTrendSettingsCopier([](const std::vector<CTrendRecorder*>& engine,
                                           const std::vector<CTrendRecorder*>& simulation, int nChannels) {
        CopyTrendSettings(engine, simulation, nChannels);
    });
}
