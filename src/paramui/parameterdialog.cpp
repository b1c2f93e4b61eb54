// CParameterDialog: the dialog around the parameter grid and its kept placement.
#include "paramui/parameterdialog.h"

#include "ui/windowsettings.h"

#include <QVBoxLayout>

// Shows one section of a parameter set in a grid and keeps the window's placement between uses.
// OnInitDialog passes the set, section and channel on to the grid, so the caller fills the public
// members before running the dialog. OK and Cancel both end it.
CParameterDialog::CParameterDialog(QWidget* pParent) : CDialog(IDD_PARAMETER, pParent)
{
    setSizeGripEnabled(true);
}

CParameterDialog::~CParameterDialog()
{
    SavePlacement();
}

void CParameterDialog::CreateControls()
{
    AddControl(&m_grid, IDC_PARAMETER_GRID);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_grid, 1);
    layout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
}

bool CParameterDialog::OnInitDialog()
{
    if (!m_strCaption.empty())
        setWindowTitle(QString::fromStdString(m_strCaption));
    SetHelpTopic(m_nHelpId);
    m_grid.m_pParamSet = m_pParamSet;
    m_grid.Setup(IDC_PARAMETER_GRID, this, m_pDoc);
    QObject::connect(&m_grid, &CVSFlexGridX::ParentCommand, this, [this](unsigned nCommand) {
        if (nCommand == IDHELP)
            OnHelp();
    });
    m_grid.Fill(m_strSection, m_nChannel);
    m_grid.Refresh();
    resize(600, 420);
    // Comes after resize, so that a kept placement overrides the default size.
    RestoreWindowPos(this, kPlacementName);
    m_bPlacementSaved = false;
    m_bInitialised = true;
    return true;
}

void CParameterDialog::SavePlacement()
{
    // Both done and the destructor come here; the flag lets one save through, and none before
    // OnInitDialog has finished.
    if (m_bPlacementSaved || !m_bInitialised)
        return;
    m_bPlacementSaved = true;
    SaveWindowPos(this, kPlacementName);
}

void CParameterDialog::done(int r)
{
    // Commits an open cell edit on Cancel as well.
    m_grid.CommitEdit();
    SavePlacement();
    CDialog::done(r);
}

void CParameterDialog::OnOK()
{
    EndDialog(IDOK);
}

void CParameterDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CParameterDialog::OnHelp()
{
    if (m_nHelpId)
        ShowHelp(m_nHelpId);
}
