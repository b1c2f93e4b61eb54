// CProfileFrame: program transfers between the profile editor and the device through the
// program-transfer port: download into a slot, upload from a slot, the program directory.
#include "program/profileframe.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/coreprompts.h"
#include "platform/progresssink.h"
#include "program/profile.h"
#include "program/profilegridview.h"
#include "program/programport.h"
#include "program/programportdlg.h"

namespace {

enum : unsigned {
    // The titles of the port dialog and the progress window of each command.
    IDS_TITLE_DOWNLOAD = 63525,
    IDS_TITLE_UPLOAD = 63526,
    IDS_TITLE_DIRECTORY = 63109,
    IDS_PLEASE_WAIT = 62559,
    IDS_WRITE_FAILED = 63118,
    IDS_READ_FAILED = 63119,
    IDS_WRITTEN_BACK = 63117,
    IDS_NOT_ENOUGH_SEGMENTS = 63148,
    IDS_SLOT_IN_USE = 63153,
    IDS_TRANSFER_COMPLETE = 62240,
};
constexpr unsigned kProgressTemplate = 265;
constexpr int kWaitMs = 500;

platform::CProgressSink& Progress()
{
    return platform::GetProgressSink(1);
}

// A failure: logged, and said in the info line, where the window's last state tells how
// the command ended.
void LogRes(unsigned id)
{
    Progress().AppendLog(LoadResString(id) + "\n");
    Progress().SetInfo(LoadResString(id));
    Progress().EnableOk(true);
}

// The transfer went through: said in the log and the info line.
void LogComplete()
{
    Progress().AppendLog(LoadResString(IDS_TRANSFER_COMPLETE) + "\n");
    Progress().SetInfo(LoadResString(IDS_TRANSFER_COMPLETE));
}

// The prompt of a command (its string up to the newline).
std::string CommandPrompt(unsigned nCommand)
{
    const std::string text = LoadResString(nCommand);
    return text.substr(0, text.find('\n'));
}

// Waits, then closes the progress window.
void CloseProgress()
{
    WaitPumping(kWaitMs, true);
    Progress().Close();
}

bool EndsProgram(const CProfileSegment& segment)
{
    return segment.m_nSegmentType >= 6 && segment.m_nSegmentType <= 8;
}

} // namespace

bool CProfileFrame::PortSetup(unsigned nTitleId, unsigned nCommand)
{
    // Every command of the profile transfers programs: the port dialog's purpose is the
    // program transfer, and it is titled for the command.
    CModbusPortDlg dialog(this);
    dialog.SetMode(CModbusPortDlg::kModeProgram);
    dialog.m_nCaptionId = nTitleId;
    if (dialog.DoModal() != IDOK)
        return false;
    g_ModbusPortSettings = *dialog.m_pCurrent;
    platform::CProgressSink& progress = Progress();
    progress.SetCaption(LoadResString(nTitleId));
    progress.SetTitle(CommandPrompt(nCommand));
    progress.SetInfo(LoadResString(IDS_PLEASE_WAIT));
    progress.Show(kProgressTemplate);
    progress.SetBarActive(true);
    progress.SetRange(0, 100, 1);
    progress.SetPos(0);
    WaitPumping(kWaitMs, true);
    if (!m_pPort)
        m_pPort = std::make_unique<CProgramPort>();
    return true;
}

bool CProfileFrame::DeviceWrite(short program, CProfile& profile)
{
    platform::CProgressSink& progress = Progress();
    const int start = progress.StepIt();
    if (m_pPort->WriteProgramHeader(program, profile) != 0) {
        LogRes(IDS_WRITE_FAILED);
        return false;
    }
    progress.SetPos(start + 10);
    const int n = profile.GetSegmentCount();
    for (int d = 1;; ++d) {
        progress.SetPos(d * (90 / std::max(n, 1)) + start);
        if (d > n)
            return false;
        CProfileSegment& segment = *profile.GetSegment(d - 1);
        if (m_pPort->WriteSegment(program, segment) != 0) {
            LogRes(IDS_WRITE_FAILED);
            return false;
        }
        if (EndsProgram(segment))
            return true;
    }
}

bool CProfileFrame::DeviceRead(short program, CProfile& profile)
{
    platform::CProgressSink& progress = Progress();
    const int start = progress.StepIt();
    if (m_pPort->ReadProgramHeader(program, profile) != 0) {
        LogRes(IDS_READ_FAILED);
        return false;
    }
    int pos = start + 10;
    progress.SetPos(pos);
    if (profile.GetSegmentTotal() == 0)
        profile.AppendDefaultSegment();
    for (int k = 1;; ++k) {
        pos += 2;
        progress.SetPos(pos);
        // The segment read lands in the last used segment; a device that never sends an
        // end segment stops at the profile's limit.
        CProfileSegment& segment = *profile.GetSegment(k - 1);
        if (m_pPort->ReadSegment(program, static_cast<short>(k), segment) != 0) {
            LogRes(IDS_READ_FAILED);
            return false;
        }
        CProfile::UnpackSegment(segment);
        if (EndsProgram(segment)) {
            // Segments past the end segment are not the device's.
            if (profile.GetSegmentTotal() > k)
                profile.RemoveSegments(k, profile.GetSegmentTotal() - k);
            return true;
        }
        if (k >= CProfile::kMaxSegments) {
            LogRes(IDS_READ_FAILED);
            return false;
        }
        if (profile.GetSegmentTotal() <= k)
            profile.InsertSegments(k, 1);
    }
}

void CProfileFrame::OnDownload()
{
    if (!m_pProfile || !PortSetup(IDS_TITLE_DOWNLOAD, ID_PROFILE_DOWNLOAD))
        return;
    platform::CProgressSink& progress = Progress();
    CProgramSlot directory[CProgramPort::kSlots];
    const int chosen = RunDirectory(2, directory);
    if (chosen < 0)
        return;
    const short program = static_cast<short>(chosen);
    short status = 0;
    progress.SetRange(0, 200, 1);
    progress.SetPos(0);
    auto saved = std::make_unique<CProfile>();
    bool haveSaved = false;
    if (directory[program].m_nFlag == 1) {
        CLocString question;
        question.FormatRes(IDS_SLOT_IN_USE, static_cast<int>(program));
        CCorePrompts* prompts = GetCorePrompts();
        if (!prompts || prompts->AskText(question, CCorePrompts::kYesNo) != CCorePrompts::kIdYes) {
            CloseProgress();
            return;
        }
        if (!DeviceRead(program, *saved))
            return;
        progress.SetPos(40);
        if (m_pPort->DeleteProgram(program) != 0) {
            LogRes(IDS_WRITE_FAILED);
            return;
        }
        haveSaved = true;
    }
    progress.SetPos(60);
    if (m_pPort->ReadStatus(&status) != 0) {
        LogRes(IDS_WRITE_FAILED);
        return;
    }
    progress.SetPos(70);
    const bool bRoom = status >= m_pProfile->GetSegmentCount();
    if (!bRoom) {
        if (CCorePrompts* prompts = GetCorePrompts())
            prompts->AskMessage(IDS_NOT_ENOUGH_SEGMENTS, CCorePrompts::kOk);
        if (haveSaved && !DeviceWrite(program, *saved))
            return;
        // The profile was not sent: the window's last words say why.
        progress.SetInfo(LoadResString(IDS_NOT_ENOUGH_SEGMENTS));
    } else {
        progress.SetPos(80);
        if (!DeviceWrite(program, *m_pProfile)) {
            // The slot held a program that was read and deleted: it goes back, and the
            // log says so.
            if (haveSaved && m_pPort->DeleteProgram(program) == 0 && DeviceWrite(program, *saved))
                LogRes(IDS_WRITTEN_BACK);
            return;
        }
    }
    progress.SetPos(200);
    if (!bRoom) {
        CloseProgress();
        return;
    }
    // The window stays with the full bar and the complete text until the user closes it.
    LogComplete();
    progress.EnableOk(true);
}

void CProfileFrame::OnUpload()
{
    if (!PortSetup(IDS_TITLE_UPLOAD, ID_PROFILE_UPLOAD))
        return;
    platform::CProgressSink& progress = Progress();
    CProgramSlot directory[CProgramPort::kSlots];
    const int chosen = RunDirectory(1, directory);
    if (chosen < 0)
        return;
    const short program = static_cast<short>(chosen);
    progress.SetRange(0, 200, 1);
    progress.SetPos(0);
    if (!m_pProfile)
        OnNew();
    if (m_pProfile && m_pProfile->m_bModified) {
        CLocString text;
        text.FormatRes(kAskSave, m_pProfile->m_strPath);
        CCorePrompts* prompts = GetCorePrompts();
        const int answer = prompts ? prompts->AskText(text, CCorePrompts::kYesNoCancel) : CCorePrompts::kIdCancel;
        if (answer == CCorePrompts::kIdYes)
            OnCmdMsg(ID_PROFILE_SAVE, ECmdCode::Command, nullptr);
        // A save that was cancelled or failed keeps the changes: nothing is read over them.
        if (answer == CCorePrompts::kIdCancel || (answer == CCorePrompts::kIdYes && m_pProfile->m_bModified)) {
            progress.SetPos(200);
            CloseProgress();
            return;
        }
    }
    auto read = std::make_unique<CProfile>();
    progress.SetPos(50);
    const bool bRead = DeviceRead(program, *read);
    if (bRead && m_pProfile) {
        *m_pProfile = *read;
        if (m_pGridView) {
            m_pGridView->SetProfile(m_pProfile.get());
            m_pGridView->Refresh();
        }
        OnUpdateFrameTitle(true);
    }
    progress.SetPos(200);
    if (bRead)
        LogComplete();
    CloseProgress();
}

void CProfileFrame::OnDirectory()
{
    if (!PortSetup(IDS_TITLE_DIRECTORY, ID_PROFILE_DIRECTORY))
        return;
    CProgramSlot directory[CProgramPort::kSlots];
    RunDirectory(0, directory);
}

int CProfileFrame::RunDirectory(int nMode, CProgramSlot* pDirectory)
{
    short status = 0;
    if (!m_pPort->ReadDirectory(&status)) {
        // The window's last word is the port's own failure, not "Please wait.".
        std::string last = Progress().GetLastMessage();
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
            last.pop_back();
        if (!last.empty())
            Progress().SetInfo(last);
        return -1;
    }
    // Only looking: the progress window goes before the directory shows.
    if (nMode == 0)
        CloseProgress();
    std::copy(m_pPort->GetDirectory(), m_pPort->GetDirectory() + CProgramPort::kSlots, pDirectory);
    CProgramDirectoryDlg dialog(this);
    dialog.m_pDirectory = pDirectory;
    dialog.m_nMode = nMode;
    dialog.m_nStatus = status;
    if (dialog.DoModal() != IDOK) {
        if (nMode != 0)
            CloseProgress();
        return -1;
    }
    return nMode == 0 ? -1 : dialog.m_nResult;
}
