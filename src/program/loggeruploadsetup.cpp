// The data-logger upload command of the project document.
#include "program/loggeruploadsetup.h"

#include "devmodel/coreprompts.h"
#include "program/loggerupload.h"
#include "program/programportdlg.h"
#include "project/vaskoradoc.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <filesystem>

namespace {

// The part before the bar is the text shown, the part after it the pattern.
constexpr const char* kCsvFilter = "CSV (*.csv)|*.csv|";

} // namespace

void RunLoggerUpload(CVaskoraDoc& doc)
{
    CCorePrompts* prompts = GetCorePrompts();
    if (!prompts)
        return;
    std::string proposed = doc.GetPathName();
    // A document at "plant.xyz" proposes "plant.csv" in the same folder; one without a path
    // proposes the bare name.
    proposed = proposed.empty() ? std::string("Logger.csv")
                                : std::filesystem::path(proposed).replace_extension(".csv").string();
    std::string path;
    if (!prompts->ChooseSaveFile(kCsvFilter, ".csv", proposed, path) || path.empty())
        return;
    auto upload = std::make_unique<CLoggerUpload>();
    upload->m_strCsvPath = path;
    // The upload starts only after the port settings were accepted; a cancelled dialog ends the
    // command here.
    if (upload->AskPortSettings(1, IDS_LOGGER_TITLE))
        upload->Upload();
}

void InstallLoggerUpload()
{
    CLoggerUpload::SetPortAsker([](int nMode) {
        CModbusPortDlg dialog(AfxGetMainWnd());
        dialog.SetMode(nMode);
        if (dialog.DoModal() != IDOK)
            return false;
        // The shared settings are replaced only after OK, so cancelling takes nothing over from
        // the dialog.
        g_ModbusPortSettings = *dialog.m_pCurrent;
        return true;
    });
    CVaskoraDoc::SetLoggerUploadRunner([](CVaskoraDoc& doc) { RunLoggerUpload(doc); });
}
