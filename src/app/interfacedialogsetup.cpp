// The interface dialog before every transfer.
#include "app/interfacedialogsetup.h"

#include "comm/interfacedlg.h"
#include "comm/interfacesettings.h"
#include "devmodel/paramset.h"
#include "project/vaskoradoc.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

void InstallInterfaceDialog()
{
    CVaskoraDoc::SetInterfaceDialogRunner([](CVaskoraDoc& doc, CVaskoraDoc::EInterfaceMode mode) {
        CInterfaceDlg dlg(AfxGetMainWnd());
        dlg.m_pParamSet = doc.m_pParamSet;
        if (doc.m_pParamSet)
            dlg.m_device = doc.m_pParamSet->m_Device;
        dlg.m_bWriteMode = mode == CVaskoraDoc::EInterfaceMode::Write;
        dlg.m_bReadMode = mode == CVaskoraDoc::EInterfaceMode::Read || mode == CVaskoraDoc::EInterfaceMode::Identify;
        dlg.m_bShowDiagnose = mode == CVaskoraDoc::EInterfaceMode::Read && !dlg.m_device.m_bIsHlm;
        if (mode == CVaskoraDoc::EInterfaceMode::Connect)
            dlg.m_nDirection = doc.m_nConnectDirection;
        if (dlg.DoModal() != IDOK)
            return false;
        g_InterfaceSettings = dlg.m_result;
        if (mode == CVaskoraDoc::EInterfaceMode::Connect)
            doc.m_nConnectDirection = dlg.m_nDirection;
        if (mode != CVaskoraDoc::EInterfaceMode::Identify && doc.m_pParamSet)
            doc.m_pParamSet->m_bHasDiag = g_InterfaceSettings.m_bDiagnose;
        return true;
    });
}
