// The interface dialog before every transfer.
#include "app/interfacedialogsetup.h"

#include "app/displaylogodlg.h"
#include "app/downloadlistformatdlg.h"
#include "app/ethernettypedlg.h"

#include "comm/interfacedlg.h"
#include "comm/interfacesettings.h"
#include "devmodel/paramset.h"
#include "project/vaskoradoc.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

// Connects the document's commands to their dialogs by registering callbacks that the document
// runs later. Each callback builds a modal dialog over the main window, fills it from the document
// or from its arguments and returns true only after OK. Results are copied out after that check,
// so a cancelled dialog leaves the caller's values and the current interface settings as they
// were.
void InstallInterfaceDialog()
{
    CVaskoraDoc::SetInterfaceDialogRunner([](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode mode) {
        CInterfaceDlg dlg(AfxGetMainWnd());
        dlg.m_pParamSet = doc.m_pParamSet;
        if (doc.m_pParamSet)
            dlg.m_device = doc.m_pParamSet->m_Device;
        dlg.m_bWriteMode = mode == CVaskoraDoc::EInterfaceMode::Write || mode == CVaskoraDoc::EInterfaceMode::WriteData;
        // A data block carries no parameters: no choice of communication and correction values.
        dlg.m_bHideComPara = dlg.m_bHideXcorrPara = mode == CVaskoraDoc::EInterfaceMode::WriteData;
        // Identifying counts as reading here, but the diagnosis choice below is limited to a real
        // read of a device that is not Hlm.
        dlg.m_bReadMode = mode == CVaskoraDoc::EInterfaceMode::Read || mode == CVaskoraDoc::EInterfaceMode::Identify;
        dlg.m_bShowDiagnose = mode == CVaskoraDoc::EInterfaceMode::Read && !dlg.m_device.m_bIsHlm;
        if (mode == CVaskoraDoc::EInterfaceMode::Connect)
            dlg.m_nDirection = doc.m_nConnectDirection;
        if (dlg.DoModal() != IDOK)
            return false;
        // From here on the choice is the program-wide interface; the diagnosis flag further down
        // is read from this new value.
        g_InterfaceSettings = dlg.m_result;
        if (mode == CVaskoraDoc::EInterfaceMode::Connect)
            doc.m_nConnectDirection = dlg.m_nDirection;
        // Identify leaves the diagnosis flag of the parameter set alone.
        if (mode != CVaskoraDoc::EInterfaceMode::Identify && doc.m_pParamSet)
            doc.m_pParamSet->m_bHasDiag = g_InterfaceSettings.m_bDiagnose;
        return true;
    });
}

void InstallDocumentCommandDialogs()
{
    CVaskoraDoc::SCommandDialogs dialogs;
    dialogs.ethernetType = [](int& nType) {
        CEthernetTypeDlg dlg(AfxGetMainWnd());
        dlg.m_nType = nType;
        if (dlg.DoModal() != IDOK)
            return false;
        nType = dlg.m_nType;
        return true;
    };
    dialogs.downloadListFormat = [](const std::array<bool, 5>& offered, int& nFormat) {
        CDownloadListFormatDlg dlg(AfxGetMainWnd());
        // The order of the array is fixed: places 0 to 3 are the formats of the same number, place
        // 4 is the XML entry, whose format is -1.
        dlg.m_bEntry0 = offered[0];
        dlg.m_bEntry1 = offered[1];
        dlg.m_bEntry2 = offered[2];
        dlg.m_bEntry3 = offered[3];
        dlg.m_bEntryXml = offered[4];
        dlg.m_nFormat = nFormat;
        if (dlg.DoModal() != IDOK)
            return false;
        nFormat = dlg.m_nFormat;
        return true;
    };
    dialogs.displayLogo = [](std::vector<uint8_t>& logo) {
        CDisplayLogoDlg dlg(AfxGetMainWnd());
        // The picture is asked for first, so a cancelled or unreadable choice ends the command
        // before the dialog appears.
        if (!dlg.LoadLogoImage() || dlg.DoModal() != IDOK || !dlg.m_pLogo)
            return false;
        // Copied because the packed array goes away with the dialog.
        logo.assign(dlg.m_pLogo.get(), dlg.m_pLogo.get() + CDisplayLogoDlg::kLogoBytes);
        return true;
    };
    CVaskoraDoc::SetCommandDialogs(std::move(dialogs));
}
