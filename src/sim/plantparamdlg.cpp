// The plant parameter dialog of the plant-model library.
#include "sim/plantparamdlg.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/beep.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "sim/simulation.h"
#include "ui/datacombobox.h"
#include "ui/textentrydlg.h"
#include "ui/vsflexgridx.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <charconv>
#include <mutex>

namespace {

constexpr int kColTwips = 700;
constexpr COLORREF kValueBack = RGBColor(255, 255, 192);

CPlantModelAdapter* Adapters(CSimulation* pSimulation)
{
    return pSimulation ? pSimulation->GetPlantAdapter(0) : nullptr;
}

int Channels(CSimulation* pSimulation)
{
    return pSimulation ? std::clamp(pSimulation->GetChannelCount(), 1, CPlantSchemeStore::kMaxChannels) : 1;
}

// Reads a number with either decimal sign, whatever the locale. from_chars neither skips blanks
// nor accepts a comma, hence the preparation; it ignores what follows the number, so " 12,5 s"
// gives 12.5. Text without a number gives 0, which EditCell then raises to its lower limit.
float Number(const std::string& text)
{
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    const auto first = t.find_first_not_of(" \t");
    float value = 0.0f;
    if (first != std::string::npos)
        std::from_chars(t.data() + first, t.data() + t.size(), value);
    return value;
}

std::string Format(float value)
{
    CLocString text;
    text.FormatDouble(value, 4, 3);
    return text;
}

// Without a prompts object the answer counts as Yes, so the callers go ahead unasked.
int Ask(unsigned nId, const std::string& arg = {})
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!pPrompts)
        return CCorePrompts::kIdYes;
    if (arg.empty())
        return pPrompts->AskMessage(nId, CCorePrompts::kYesNo);
    CLocString text;
    text.FormatRes(nId, arg);
    return pPrompts->AskText(text, CCorePrompts::kYesNo);
}

} // namespace

// Without a simulation the store gets no adapters and a count of 0, although Channels alone would
// return 1.
CPlantParamDlg::CPlantParamDlg(CSimulation* pSimulation, const std::string& strProjectPath, QWidget* pParent)
    : CDialog(IDD_PLANT_PARAM, pParent), m_pSimulation(pSimulation), m_strProjectPath(strProjectPath),
      m_store(Adapters(pSimulation), pSimulation ? Channels(pSimulation) : 0)
{
    SetHelpTopic(kHelpTopic);
}

CPlantParamDlg::~CPlantParamDlg() = default;

void CPlantParamDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    auto* pRow = new QHBoxLayout;
    m_pCombo = AddControl(new CDataComboBox(this), IDC_PLANT_SCHEME);
    m_pCombo->setMinimumWidth(200);
    pRow->addWidget(AddStatic(4001, m_pCombo));
    pRow->addWidget(m_pCombo, 1);
    QPushButton* pNew = AddButton(IDC_PLANT_NEW);
    m_pDelete = AddButton(IDC_PLANT_DELETE);
    pRow->addWidget(pNew);
    pRow->addWidget(m_pDelete);
    pLayout->addLayout(pRow);
    m_pGrid = AddControl(new CVSFlexGridX(this), IDC_PLANT_GRID);
    m_pGrid->setMinimumSize(560, 200);
    pLayout->addWidget(m_pGrid, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    // Qt emits activated when the user picks an entry, not on setCurrentIndex. Code that changes
    // the selection must therefore call OnSchemeChanged itself if it wants the scheme loaded.
    QObject::connect(m_pCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnSchemeChanged(); });
    QObject::connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(pNew, &QPushButton::clicked, this, [this] { OnNew(); });
}

// Takes the scheme names from the value names of the registry section. Names with a point are
// skipped as values of further channels, and those starting with a parenthesis are skipped too;
// SchemeName keeps typed names clear of both.
std::vector<std::string> CPlantParamDlg::UserSchemes()
{
    CRegistry& reg = CRegistry::Instance();
    std::vector<std::string> names;
    for (const std::string& name : reg.EnumValues(HKey::CurrentUser, reg.GetProfileKey(CPlantSchemeStore::kSection)))
        if (name.find('.') == std::string::npos && (name.empty() || name[0] != '('))
            names.push_back(name);
    return names;
}

std::string CPlantParamDlg::SchemeName(const std::string& typed)
{
    std::string name = typed;
    // Points would read as channel numbers, backslashes as keys of their own.
    for (char& c : name)
        if (c == '.' || c == '\\')
            c = '_';
    // UserSchemes would not list a name with a leading parenthesis. "(Lab) 1.5" becomes "_Lab)
    // 1_5".
    if (!name.empty() && name[0] == '(')
        name[0] = '_';
    return name;
}

bool CPlantParamDlg::OnInitDialog()
{
    const int channels = m_store.GetChannelCount();
    if (m_pSimulation) {
        // The worker cycles the adapters under this lock. It is held just for the read, not while
        // the grid and the list are built.
        std::lock_guard<std::recursive_mutex> lock(m_pSimulation->GetLock());
        m_store.ReadFromAdapters();
    }
    CVSFlexGridX& g = *m_pGrid;
    // Two header rows come first, so channel c sits in row 2 + c throughout the dialog. One value
    // row remains even with no channels.
    g.SetRows(2 + std::max(channels, 1));
    g.SetCols(7);
    g.SetFixedRows(2);
    g.SetFixedCols(1);
    g.SetMergeCells(1);
    g.SetMergeRow(0, true);
    g.SetCellTextRangeRes(0, 1, 3, IDS_HEATING);
    g.SetCellTextRangeRes(0, 4, 6, IDS_COOLING);
    g.SetCellTextRes(1, 0, IDS_CHANNEL);
    // Path 0 (heating) takes columns 1 to 3 and path 1 (cooling) 4 to 6, each as gain, Tu, Tg.
    // Refresh and EditCell rely on this order.
    for (int path = 0; path < 2; ++path) {
        g.SetCellTextRes(1, 1 + 3 * path, IDS_GAIN);
        g.SetCellTextRes(1, 2 + 3 * path, IDS_TU);
        g.SetCellTextRes(1, 3 + 3 * path, IDS_TG);
    }
    for (int col = 0; col < 7; ++col)
        g.SetColWidth(col, kColTwips);
    g.SetColHidden(0, channels <= 1);
    for (int c = 0; c < channels; ++c)
        for (int col = 1; col <= 6; ++col) {
            g.SetCellBackColor(2 + c, col, kValueBack);
            g.SetCellForeColor(2 + c, col, kSysColorWindowText);
            g.SetCellEditable(2 + c, col, true);
        }
    // The edited text is read back from the grid and goes through EditCell, which limits it and
    // rewrites the cell.
    g.SetCellCallback(
        [this](int nRow, int nCol, unsigned, void*) { EditCell(nRow, nCol, m_pGrid->GetTextMatrix(nRow, nCol)); },
        this);

    m_pCombo->AddItemRes(kDataStandard, IDS_STANDARD);
    m_pCombo->AddItemRes(kDataPrevious, IDS_PREVIOUS);
    if (!m_strProjectPath.empty())
        m_pCombo->AddItemRes(kDataProject, IDS_PROJECT);
    for (const std::string& name : UserSchemes())
        m_pCombo->AddItem(kDataUser, QString::fromStdString(name));
    const std::string& scheme = m_store.m_strScheme;
    if (platform::EqualsNoCase(scheme, CPlantSchemeStore::kStandard))
        m_pCombo->SelectByData(kDataStandard, true);
    else if (platform::EqualsNoCase(scheme, CPlantSchemeStore::kProject) && !m_strProjectPath.empty()) {
        // The values just read from the adapters are saved as the project scheme first, because
        // OnSchemeChanged below loads the selected scheme.
        m_store.SaveScheme(CPlantSchemeStore::kProject);
        m_pCombo->SelectByData(kDataProject, true);
    } else {
        // A user scheme that is listed; any other name shows "(Previous)".
        const int at = platform::EqualsNoCase(scheme, CPlantSchemeStore::kPrevious)
                           ? -1
                           : m_pCombo->findText(QString::fromStdString(scheme));
        if (at >= 0)
            m_pCombo->setCurrentIndex(at);
        else
            m_pCombo->SelectByData(kDataPrevious, true);
    }
    // Loads the scheme selected above, fills the grid and sets the state of the Delete button.
    OnSchemeChanged();
    return true;
}

// The fixed entries show translated texts, so their stored names follow from the item data; a user
// scheme's text is its name.
std::string CPlantParamDlg::SelectedName() const
{
    switch (m_pCombo->GetSelData()) {
    case kDataStandard:
        return CPlantSchemeStore::kStandard;
    case kDataPrevious:
        return CPlantSchemeStore::kPrevious;
    case kDataProject:
        return CPlantSchemeStore::kProject;
    default:
        return m_pCombo->currentText().toStdString();
    }
}

void CPlantParamDlg::OnSchemeChanged()
{
    m_store.m_strScheme = SelectedName();
    m_store.LoadScheme(m_store.m_strScheme);
    Refresh();
}

// Rewrites the grid from the store, which holds the real values; a limited or rejected input is
// thus replaced by the value in force.
void CPlantParamDlg::Refresh()
{
    m_pDelete->setEnabled(m_pCombo->GetSelData() == kDataUser && m_pCombo->currentIndex() >= 0);
    CVSFlexGridX& g = *m_pGrid;
    for (int c = 0; c < m_store.GetChannelCount(); ++c) {
        const int row = 2 + c;
        g.SetTextMatrix(row, 0, std::to_string(c + 1));
        const float values[6] = {m_store.m_afHeatGain[c], m_store.m_afHeatTu[c], m_store.m_afHeatTg[c],
                                 m_store.m_afCoolGain[c], m_store.m_afCoolTu[c], m_store.m_afCoolTg[c]};
        for (int col = 1; col <= 6; ++col)
            g.SetTextMatrix(row, col, Format(values[col - 1]));
    }
}

// Limits the input and keeps Tg at no less than ten times Tu, whichever of the two is edited; the
// other one is not moved. With Tu 12 and Tg 600, an entered Tu of 80 becomes 60 and an entered Tg
// of 100 becomes 120.
void CPlantParamDlg::EditCell(int nRow, int nCol, const std::string& text)
{
    const int c = nRow - 2;
    if (c < 0 || c >= m_store.GetChannelCount() || nCol < 1 || nCol > 6)
        return;
    const bool bHeat = nCol <= 3;
    float& gain = bHeat ? m_store.m_afHeatGain[c] : m_store.m_afCoolGain[c];
    float& tu = bHeat ? m_store.m_afHeatTu[c] : m_store.m_afCoolTu[c];
    float& tg = bHeat ? m_store.m_afHeatTg[c] : m_store.m_afCoolTg[c];
    const float x = Number(text);
    // Columns 1 and 4 give 0 (gain), 2 and 5 give 1 (Tu), 3 and 6 give 2 (Tg).
    switch ((nCol - 1) % 3) {
    case 0:
        gain = x >= 0.005f ? std::min(x, 9999.0f) : 0.005f;
        break;
    case 1:
        tu = x >= 0.005f ? std::min(x, 0.1f * tg) : 0.005f;
        break;
    default:
        tg = x >= 10.0f * tu ? std::min(x, 9999.0f) : 10.0f * tu;
        break;
    }
    // The edited values no longer match the scheme that was selected. OnSchemeChanged is not
    // called here, since loading a scheme would overwrite the edit.
    m_pCombo->SelectByData(kDataPrevious, true);
    m_store.m_strScheme = CPlantSchemeStore::kPrevious;
    Refresh();
}

// Removes a user scheme from the registry and the list. The store's values are not reloaded, so
// the grid goes on showing them under the previous entry.
void CPlantParamDlg::OnDelete()
{
    if (m_pCombo->GetSelData() != kDataUser || m_pCombo->currentIndex() < 0)
        return;
    if (Ask(IDS_ASK_DELETE) != CCorePrompts::kIdYes)
        return;
    // Copied before removeItem, after which the combo box would show another entry.
    const std::string name = m_pCombo->currentText().toStdString();
    CRegistry& reg = CRegistry::Instance();
    reg.DeleteProfileValue(CPlantSchemeStore::kSection, name);
    // The first channel's value has the plain name deleted above. The others go up to 99 whatever
    // the present channel count, so a scheme saved with more channels leaves no values behind.
    for (int channel = 2; channel <= 99; ++channel)
        reg.DeleteProfileValue(CPlantSchemeStore::kSection, CPlantSchemeStore::ValueName(name, channel));
    m_pCombo->removeItem(m_pCombo->currentIndex());
    m_pCombo->SelectByData(kDataPrevious, true);
    m_store.m_strScheme = CPlantSchemeStore::kPrevious;
    Refresh();
}

// Saves the values shown under a new name and selects it. An empty name or a refused replacement
// returns false with the list and the store unchanged.
bool CPlantParamDlg::AddScheme(const QString& typed)
{
    const std::string name = SchemeName(typed.toStdString());
    if (name.empty())
        return false;
    const int existing = m_pCombo->findText(QString::fromStdString(name));
    if (existing > 0) {
        if (!platform::MessageBeep())
            QApplication::beep();
        if (Ask(IDS_ASK_REPLACE, name) != CCorePrompts::kIdYes)
            return false;
        // The old entry goes first so that the name is not listed twice; its stored values are
        // written anew by SaveScheme below.
        m_pCombo->removeItem(existing);
    }
    m_pCombo->setCurrentIndex(m_pCombo->AddItem(kDataUser, QString::fromStdString(name)));
    // The values shown are stored under the new scheme's name.
    m_store.m_strScheme = name;
    m_store.SaveScheme(name);
    Refresh();
    return true;
}

void CPlantParamDlg::OnNew()
{
    CTextEntryDlg entry(this);
    if (entry.DoModal() == IDOK)
        AddScheme(entry.m_strText);
}

// Takes the values over into the adapters, records the scheme's name as the current one, saves the
// scheme and restarts the adapters. Without a simulation it just closes the dialog.
void CPlantParamDlg::OnOK()
{
    m_store.m_strScheme = SelectedName();
    if (m_pSimulation) {
        // Held until InitAdapters has returned, so the worker cannot cycle an adapter that has new
        // parameters but has not been restarted.
        std::lock_guard<std::recursive_mutex> lock(m_pSimulation->GetLock());
        m_store.ApplyToAdapters();
        CRegistry::Instance().WriteProfileString(CPlantSchemeStore::kCurrentSection, CPlantSchemeStore::kCurrentEntry,
                                                 m_store.m_strScheme);
        m_store.SaveScheme(m_store.m_strScheme);
        m_store.InitAdapters();
    }
    CDialog::OnOK();
}
