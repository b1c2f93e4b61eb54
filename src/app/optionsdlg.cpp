// The options dialog.
#include "app/optionsdlg.h"

#include "devmodel/modeltable.h"
#include "devmodel/supporttable.h"
#include "ui/dlgitem.h"
#include "ui/propertygrid.h"
#include "ui/windowsettings.h"

#include <QVBoxLayout>

namespace {

// Used as the grid's key under "WindowSettings" for its column widths and as the name for the
// dialog's placement, both when restoring and when saving. Changing it orphans what users have
// stored.
constexpr const char* kWindowName = "Options";
constexpr unsigned kHeaderTexts = 62866;
constexpr unsigned kHelpTopic = 1080;

} // namespace

// Copies the options into int members, because the grid's rows hold pointers to ints. The grid
// works on these copies, so the options object stays as it was until SaveMembers runs.
COptionsDlg::COptionsDlg(COptions& options, QWidget* pParent) : CDialog(IDD_OPTIONS, pParent), m_options(options)
{
    SetHelpTopic(kHelpTopic);
    m_nStartup = options.m_nStartup;
    m_nTooltips = options.m_bTooltipsParameter ? 1 : 0;
    m_nWindowToolbar = options.m_bWindowToolbar;
    m_nNewInfo = options.m_bVisibleNewInfo;
    m_nNewSimulation = options.m_bVisibleNewSimulation;
    m_nOpenInfo = options.m_bVisibleOpenInfo;
    m_nOpenSimulation = options.m_bVisibleOpenSimulation;
    m_nConnectOperation = options.m_bVisibleConnectionOperation;
    m_nConnectTrend = options.m_bVisibleConnectionTrend;
    m_nConnectDiagnostic = options.m_bVisibleConnectionDiagnostic;
    m_nDownloadComPara = options.m_bDownloadComPara;
    m_nDownloadXcorr = options.m_bDownloadXcorr;
    // Both arrays are indexed by the same DEV_ constants, so a switch keeps its index on the way
    // in, in AddSwitchRow and on the way back.
    for (size_t i = 0; i < m_switches.size(); ++i)
        m_switches[i] = options.m_devSwitches[i] ? 1 : 0;
}

COptionsDlg::~COptionsDlg() = default;

// Goes from the switch to each model naming it, from the model's type to its family index, and
// from there to the installed flag. A switch that no model names counts as not installed.
bool COptionsDlg::IsSwitchInstalled(const COptions& options, int nSwitch)
{
    // A switch covers every model that names it (the modular system's four families
    // share one); it is shown when any of their families is installed.
    for (const modeltable::SModel& model : modeltable::Models()) {
        if (model.nSwitch != nSwitch)
            continue;
        // The index is checked at both ends before the cast, since a negative one would turn into
        // a huge size_t.
        const int list = supporttable::ListIndex(model.nType);
        if (list >= 0 && list < COptions::kFamilyCount && options.m_bFamilySupported[static_cast<size_t>(list)])
            return true;
    }
    return false;
}

void COptionsDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    // The grid takes the place of its control when it is attached.
    auto* pPlaceholder = new QWidget(this);
    // The object name is the control id as decimal text, "1166". OnInitDialog hands the same id to
    // Attach, so the two must stay equal.
    pPlaceholder->setObjectName(QString::number(IDC_OPTIONS_GRID));
    pPlaceholder->setMinimumSize(420, 320);
    pLayout->addWidget(pPlaceholder, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
}

// The order matters: the grid is attached before it is configured, the profile key is set before
// LoadColWidths needs it, and the rows exist before Transfer(false, -1) shows the members' values
// in them.
bool COptionsDlg::OnInitDialog()
{
    HideHelpButton(this);
    m_pGrid = new CPropertyGrid(this);
    m_pGrid->Attach(IDC_OPTIONS_GRID, this, true);
    SetDlgCtrlID(m_pGrid, IDC_OPTIONS_GRID);
    m_pGrid->SetRowTextsRes(0, 0, kHeaderTexts, false);
    m_pGrid->SetProfileKey("WindowSettings", kWindowName);
    // Default widths, set first so that they hold where LoadColWidths finds nothing stored.
    m_pGrid->SetColWidths("3500,2500");
    m_pGrid->LoadColWidths();
    // At least 480 by 420, applied before RestoreWindowPos so that a stored placement has the last
    // word.
    resize(sizeHint().expandedTo(QSize(480, 420)));
    RestoreWindowPos(this, kWindowName);
    FillGrid();
    m_pGrid->Transfer(false, -1);
    m_pGrid->setFocus();
    return true;
}

// A switch that is out of range or not installed gets no row. Its element in m_switches then keeps
// the value from construction, and OK writes that value back unchanged. The range test must come
// before the array access.
void COptionsDlg::AddSwitchRow(unsigned nLabelId, int nSwitch, bool bShown)
{
    if (bShown && nSwitch >= 0 && nSwitch < DEV_SWITCH_COUNT && IsSwitchInstalled(m_options, nSwitch))
        m_pGrid->AddCheckRowRes(nLabelId, &m_switches[static_cast<size_t>(nSwitch)], true);
}

// Each row is bound to the address of a member, so the members must stay in place as long as the
// grid uses them. What an edition hides is only the row: the member behind it still passes through
// SaveMembers.
void COptionsDlg::FillGrid()
{
    const COptions& o = m_options;
    CPropertyGrid& g = *m_pGrid;

    g.AddGroupRes(62592, 0, true, "General");
    g.AddListRowRes(62600, &m_nStartup, true);
    // The first argument is the value the choice stands for, not its position: 5 is listed first,
    // ahead of 0. Lines may be reordered, but a changed number alters the meaning of stored
    // settings.
    g.AddListItemRes(5, 62602);
    g.AddListItemRes(0, 62601);
    g.AddListItemRes(1, 62605);
    g.AddListItemRes(2, 62603);
    g.AddListItemRes(3, 62604);
    if (!o.m_bEditionArdomat && !o.m_bEditionHalvex && !o.m_bEditionPardell)
        g.AddListItemRes(4, 62606);
    if (!o.m_bEditionArdomat && !o.m_bEditionHalvex && !o.m_bEditionExpert) {
        g.AddListRowRes(62610, &m_nTooltips, true);
        g.AddListItemRes(0, 62596);
        g.AddListItemRes(1, 62595);
    }

    if (!o.m_bEditionArdomat && !o.m_bEditionHalvex) {
        g.AddGroupRes(62582, 0, true, "DeviceSelect");
        // These two rows come in addition to those of the edition chain below.
        if (o.m_bCustomerVariant) {
            AddSwitchRow(62346, DEV_QV50, true);
            AddSwitchRow(62347, DEV_QV52, true);
        }
        struct SRow
        {
            unsigned nLabel;
            int nSwitch;
        };
        // Sends each table row through AddSwitchRow, so the tables may name devices whose support
        // is not installed.
        auto addRows = [this](std::initializer_list<SRow> rows) {
            for (const SRow& row : rows)
                AddSwitchRow(row.nLabel, row.nSwitch, true);
        };
        // The first flag that is set decides: with both m_bEditionVkm400 and m_bEditionTx38 set,
        // only the VKM-400 rows appear. The full list in three groups is for programs with none of
        // these flags.
        if (o.m_bEditionVkm400) {
            addRows({{63005, DEV_QV40},
                     {63006, DEV_QV41},
                     {63007, DEV_QV42},
                     {63009, DEV_QV90},
                     {63012, DEV_QV90P},
                     {63010, DEV_QV92},
                     {63011, DEV_QV92P},
                     {63008, DEV_N280},
                     {63013, DEV_FY45}});
        } else if (o.m_bEditionTx38) {
            addRows({{63043, DEV_TX38}});
        } else if (o.m_bEditionPardell) {
            addRows({{63161, DEV_PARDELL}});
        } else if (o.m_bEditionBrisa) {
            addRows({{62288, DEV_SINTA40}});
        } else {
            g.AddGroupRes(63149, 1, true, "DeviceSelectJvk");
            addRows(
                {{63216, DEV_QV20B},   {62283, DEV_QV40},  {62320, DEV_QV40B}, {62356, DEV_QV40WH}, {62354, DEV_QV41},
                 {62355, DEV_QV42},    {62284, DEV_QV50},  {62345, DEV_QV52},  {62319, DEV_QV50AB}, {62328, DEV_QV90},
                 {62339, DEV_QV90P},   {62326, DEV_QV90D}, {62285, DEV_QV90S}, {62337, DEV_QV92},   {62338, DEV_QV92P},
                 {62954, DEV_QV92C},   {63179, DEV_QV94},  {62539, DEV_KLD96}, {62348, DEV_WD40},   {62329, DEV_N280},
                 {62333, DEV_QV45},    {62332, DEV_WD45},  {62350, DEV_FY35},  {62331, DEV_FY45},   {62958, DEV_LP45},
                 {62287, DEV_SINTA40}, {62321, DEV_QV800}, {62322, DEV_QV816}, {62327, DEV_VN816},  {62353, DEV_NPX},
                 {62330, DEV_MRX},     {62342, DEV_RWBX},  {62324, DEV_QV98},  {62349, DEV_QV108},  {62286, DEV_MRXSPS},
                 {62334, DEV_OEM_B},   {62335, DEV_OEM_C}, {62351, DEV_OEM_D}});
            g.AddGroupRes(63150, 1, true, "DeviceSelectVuda");
            addRows({{62541, DEV_OEM_VUDA}});
            g.AddGroupRes(63151, 1, true, "DeviceSelectTavu");
            addRows({{62384, DEV_HLM4}, {62399, DEV_HLM6}});
        }
    }

    g.AddGroupRes(62627, 0, false, "Window");
    // A choice of three values, 0 to 2, despite the m_b prefix of the option behind it.
    g.AddListRowRes(62628, &m_nWindowToolbar, true);
    g.AddListItemRes(0, 62609);
    g.AddListItemRes(1, 62607);
    g.AddListItemRes(2, 62608);
    g.AddGroupRes(62621, 1, true, "WindowNew");
    g.AddCheckRowRes(62620, &m_nNewInfo, true);
    g.AddCheckRowRes(62624, &m_nNewSimulation, true);
    g.AddGroupRes(62622, 1, true, "WindowOpen");
    g.AddCheckRowRes(62620, &m_nOpenInfo, true);
    g.AddCheckRowRes(62624, &m_nOpenSimulation, true);
    // Leaves the method for good, so this edition gets neither the connect nor the download group.
    // A group meant for every edition has to be added above this line.
    if (o.m_bEditionPardell)
        return;
    g.AddGroupRes(62618, 1, true, "WindowConnect");
    g.AddCheckRowRes(62623, &m_nConnectOperation, true);
    if (!o.m_bEditionArdomat) {
        g.AddCheckRowRes(62625, &m_nConnectTrend, true);
        g.AddCheckRowRes(62619, &m_nConnectDiagnostic, true);
    }

    g.AddGroupRes(62591, 0, true, "Download");
    g.AddListRowRes(62583, &m_nDownloadComPara, true);
    g.AddListItemRes(0, 62585);
    g.AddListItemRes(1, 62586);
    g.AddListItemRes(2, 62584);
    g.AddListRowRes(62587, &m_nDownloadXcorr, true);
    g.AddListItemRes(0, 62589);
    g.AddListItemRes(1, 62590);
    g.AddListItemRes(2, 62588);
}

// Expects Transfer(true, -1) to have brought the grid's values into the members. It writes all of
// them, including those without a row.
void COptionsDlg::SaveMembers()
{
    COptions& o = m_options;
    o.m_nStartup = m_nStartup;
    o.m_bTooltipsParameter = m_nTooltips != 0;
    // Copied as a number, as are the two download options: a test against 0 would merge choice 2
    // with choice 1.
    o.m_bWindowToolbar = m_nWindowToolbar;
    o.m_bVisibleNewInfo = m_nNewInfo != 0;
    o.m_bVisibleNewSimulation = m_nNewSimulation != 0;
    o.m_bVisibleOpenInfo = m_nOpenInfo != 0;
    o.m_bVisibleOpenSimulation = m_nOpenSimulation != 0;
    o.m_bVisibleConnectionOperation = m_nConnectOperation != 0;
    o.m_bVisibleConnectionTrend = m_nConnectTrend != 0;
    o.m_bVisibleConnectionDiagnostic = m_nConnectDiagnostic != 0;
    o.m_bDownloadComPara = m_nDownloadComPara;
    o.m_bDownloadXcorr = m_nDownloadXcorr;
    for (size_t i = 0; i < m_switches.size(); ++i)
        o.m_devSwitches[i] = m_switches[i] != 0;
}

// Shared by OK and Cancel, so the placement is kept either way. The grid pointer is null until
// OnInitDialog has run, hence the test.
void COptionsDlg::SavePlacement()
{
    if (m_pGrid)
        m_pGrid->CommitEdit();
    SaveWindowPos(this, kWindowName);
}

// SavePlacement comes first because it commits an open cell edit, which Transfer then collects.
// SaveMembers follows, and the base class is called last.
void COptionsDlg::OnOK()
{
    SavePlacement();
    m_pGrid->Transfer(true, -1);
    SaveMembers();
    CDialog::OnOK();
}

// Skips Transfer and SaveMembers, which leaves the options object untouched even though
// SavePlacement commits the open edit in the grid.
void COptionsDlg::OnCancel()
{
    SavePlacement();
    CDialog::OnCancel();
}
