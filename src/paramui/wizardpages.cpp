// The pages of the controller set-up wizard.
#include "paramui/wizardpages.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/wizard.h"
#include "paramui/wizardrules.h"
#include "platform/numtext.h"
#include "platform/registry.h"
#include "ui/datacombobox.h"

#include <QButtonGroup>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <climits>

namespace {

// The device page's offer: type number and the text of its model; a row shows only when
// the type's device support is installed.
struct SDeviceRow
{
    int m_nType;
    unsigned m_nTextId;
};

// FY35 and FY35X share text 62350; CWizardDevice::OnInitDialog appends " X" to the second so that
// the two rows can be told apart.
constexpr std::array<SDeviceRow, 15> kDeviceRows{{
    {TYPE_QV40, 62283},
    {TYPE_QV41, 62354},
    {TYPE_QV42, 62355},
    {TYPE_QV20B, 63216},
    {TYPE_QV52, 62345},
    {TYPE_QV90, 62328},
    {TYPE_QV90D, 62326},
    {TYPE_QV90P, 62339},
    {TYPE_QV92C, 62954},
    {TYPE_QV45, 62333},
    {TYPE_FY45, 62331},
    {TYPE_WD45, 62332},
    {TYPE_FY35, 62350},
    {TYPE_FY35X, 62350},
    {TYPE_LP45, 62958},
}};

// The index is the sensor group number that the button group reports, so the order has to agree
// with the cases in GetList. The sixth ID is 1359 and lies outside the run 1387-1391, so an ID
// can't be computed from the group.
constexpr std::array<int, 6> kGroupRadioIds{IDC_WIZ_GROUP_FIRST,     IDC_WIZ_GROUP_FIRST + 1, IDC_WIZ_GROUP_FIRST + 2,
                                            IDC_WIZ_GROUP_FIRST + 3, IDC_WIZ_GROUP_FIRST + 4, IDC_WIZ_GROUP_SPECIAL};
// The index is the choice kept in m_nManual and passed to CWizardRules::ManualValues; reordering
// the IDs would change what each button stores.
constexpr std::array<int, 6> kManualRadioIds{IDC_WIZ_MANUAL_LOCKED,  IDC_WIZ_MANUAL_KEYS,     IDC_WIZ_MANUAL_INTERFACE,
                                             IDC_WIZ_MANUAL_LOGIC,   IDC_WIZ_MANUAL_BUMPLESS, IDC_WIZ_MANUAL_MEMORY};

// Both ends are valid entries, because ReadFloat compares with >= and <=.
constexpr float kValueMin = -1999;
constexpr float kValueMax = 9999;

QString FloatText(float f)
{
    return QString::fromStdString(platform::FormatGeneral(f, 7));
}

} // namespace

// ---- base ----------------------------------------------------------------------------------

CWizardPage::CWizardPage(unsigned nTemplateId, CWizard* pSheet) : CDialog(nTemplateId, nullptr), m_pSheet(pSheet) {}

QLabel* CWizardPage::AddCaption()
{
    QLabel* pCaption = AddStatic(IDC_WIZ_CAPTION);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    pCaption->setFont(font);
    pCaption->setWordWrap(true);
    return pCaption;
}

void CWizardPage::OnOK()
{
    if (m_pSheet)
        m_pSheet->accept();
}

void CWizardPage::OnCancel()
{
    if (m_pSheet)
        m_pSheet->reject();
}

void CWizardPage::PostKey(unsigned nKey)
{
    if (m_pSheet)
        m_pSheet->PostKey(nKey);
}

// The -1 differs from the -2 that m_nFilledType starts with on the later pages, so these set up
// their controls once even when there is no set.
int CWizardPage::GetSetType() const
{
    return m_pParamSet ? m_pParamSet->m_Device.m_nType : -1;
}

void CWizardPage::OnWizardBack()
{
    PostKey(WIZ_KEY_PRIOR);
}

void CWizardPage::OnWizardNext()
{
    PostKey(WIZ_KEY_NEXT);
}

// Writes fValue only on success, so a rejected entry leaves the caller's last good value in place.
// A missing edit also gives false, but without a message.
bool CWizardPage::ReadFloat(int nId, float fMin, float fMax, float& fValue)
{
    auto* pEdit = GetItem<QLineEdit>(nId);
    if (!pEdit)
        return false;
    double x = 0;
    // The range is checked on the double, before narrowing to float. With the limits -1999 and
    // 9999, "9999" passes and "9999.5" is refused; a NaN fails the comparisons and is refused too.
    if (platform::ParseDoubleText(pEdit->text().trimmed().toStdString(), x, true) && x >= fMin && x <= fMax) {
        fValue = static_cast<float>(x);
        return true;
    }
    // The range message, as the framework's validation shows it.
    const auto format = FindDlgText(IDD_WIZARD_DEVICE, IDC_WIZ_TEXT_RANGE);
    // The fallback keeps the same %1 and %2 places, so the limits can be filled in whichever text
    // is used.
    QString text = QString::fromStdString(format ? *format : std::string("Enter a number between %1 and %2."));
    text = text.arg(FloatText(fMin), FloatText(fMax));
    if (CCorePrompts* pPrompts = GetCorePrompts())
        pPrompts->AskText(text.toStdString(), CCorePrompts::kOk);
    // Focus and selection let the next keystroke replace the rejected text.
    pEdit->setFocus();
    pEdit->selectAll();
    return false;
}

void CWizardPage::WriteFloat(int nId, float fValue)
{
    if (auto* pEdit = GetItem<QLineEdit>(nId))
        pEdit->setText(FloatText(fValue));
}

bool CWizardPage::ExchangeValueRange(bool bSave, int nLowId, int nHighId, float& fLow, float& fHigh)
{
    if (!bSave) {
        WriteFloat(nLowId, fLow);
        WriteFloat(nHighId, fHigh);
        return true;
    }
    // The && stops at the first bad edit, so the user gets one message at a time. If the high end
    // fails, fLow already holds the newly read low end.
    return ReadFloat(nLowId, kValueMin, kValueMax, fLow) && ReadFloat(nHighId, kValueMin, kValueMax, fHigh);
}

// The sensor type in the set decides first; the scaling stored in the set is used when SensorRange
// knows no range for it. With neither, fLow and fHigh are not loaded from the set, so callers must
// pass in usable values, such as the members' defaults 0 and 100.
void CWizardPage::PresetValueRange(bool bOutput, float& fLow, float& fHigh) const
{
    const int sensor = m_pParamSet ? static_cast<int>(m_pParamSet->GetValue("ConF_InP1_StYP")) : -1;
    if (!CWizardRules::SensorRange(sensor, bOutput, fLow, fHigh) && m_pParamSet) {
        fLow = static_cast<float>(m_pParamSet->GetValue("PArA_InP1_OuL"));
        fHigh = static_cast<float>(m_pParamSet->GetValue("PArA_InP1_OuH"));
    }
}

// The list is cleared before the entry is looked up, so a missing set or entry leaves it empty
// rather than with the items of an earlier set. Each item carries the enumeration value as its
// data, which is what the pages later write back with SetValue.
void CWizardPage::FillFromEnum(CDataComboBox* pList, const char* pszKey)
{
    pList->clear();
    CParamEntry* pEntry = m_pParamSet ? m_pParamSet->FindEntry(pszKey) : nullptr;
    if (!pEntry)
        return;
    int value = 0;
    std::string text;
    for (bool ok = pEntry->FirstEnum(value, &text); ok; ok = pEntry->NextEnum(value, &text))
        pList->AddItem(value, QString::fromStdString(text));
}

// ---- device --------------------------------------------------------------------------------

void CWizardDevice::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddCaption());
    pLayout->addSpacing(8);
    QLabel* pText = AddStatic(IDC_WIZ_DEVICE_TEXT);
    pText->setWordWrap(true);
    pLayout->addWidget(pText);
    m_pList = AddControl(new CDataComboBox(this), IDC_WIZ_DEVICE_LIST);
    pLayout->addWidget(AddStatic(IDC_WIZ_DEVICE_LABEL, m_pList));
    pLayout->addWidget(m_pList);
    pLayout->addStretch(1);
}

bool CWizardDevice::OnInitDialog()
{
    m_pList->clear();
    // Both checks are needed for a row to appear, so the list can be shorter than the table, or
    // empty. The item data is the type number, not the row index.
    for (const SDeviceRow& row : kDeviceRows)
        if (CDeviceType::FindSupportVersion(row.m_nType, 0) != 0 && CDeviceType::IsTypeEnabled(row.m_nType)) {
            QString text = QString::fromStdString(LoadResString(row.m_nTextId));
            if (row.m_nType == TYPE_FY35X)
                text += QStringLiteral(" X");
            m_pList->AddItem(row.m_nType, text);
        }
    m_pList->FitDropHeight(0);
    // Preselects the type that OnWizardNext stored in an earlier run; 0 stands for no stored type.
    const int stored = CRegistry::Instance().GetProfileInt("Startup", "DeviceType", 0);
    m_pList->SelectByData(stored, true);
    return true;
}

void CWizardDevice::OnWizardNext()
{
    const int nData = m_pList->GetSelData();
    // A negative value means that nothing is selected, as with an empty list; the wizard then
    // stays on this page.
    if (nData < 0)
        return;
    const int nType = static_cast<int16_t>(nData);
    // The choice is remembered before the set is created, so it is preselected next time even if
    // creating the set fails below.
    CRegistry::Instance().WriteProfileInt("Startup", "DeviceType", nType);
    if (!m_pSheet)
        return;
    // The sheet owns the set: a set of another type is dropped, a new one given to the
    // sheet as soon as it exists (which points every page at it).
    if (m_pParamSet && m_pParamSet->m_Device.m_nType != nType)
        m_pSheet->ReplaceParamSet(nullptr);
    // This test relies on ReplaceParamSet(nullptr) having cleared this page's own pointer as well.
    // A change of type therefore creates a new set, while coming back and choosing the same type
    // keeps the set with the values already entered.
    if (!m_pParamSet) {
        std::unique_ptr<CParamSet> pSet = CWizardRules::CreateSet(nType);
        if (!pSet) {
            // The type's support is missing or its server does not answer: the page stays.
            if (CCorePrompts* pPrompts = GetCorePrompts())
                pPrompts->AskMessage(IDS_WIZ_NO_SUPPORT, CCorePrompts::kOk);
            // A set of another type has been dropped by now, so the next attempt starts without a
            // set and tries to create one again.
            return;
        }
        m_pSheet->ReplaceParamSet(std::move(pSet));
    }
    PostKey(WIZ_KEY_NEXT);
}

// ---- input ---------------------------------------------------------------------------------

void CWizardInput1Main::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddCaption());
    pLayout->addSpacing(8);
    QGroupBox* pGroup = AddGroup(IDC_WIZ_SENSOR_BOX);
    auto* pGrid = new QGridLayout(pGroup);
    m_pListTc = AddControl(new CDataComboBox(this), IDC_WIZ_LIST_TC);
    m_pListPt = AddControl(new CDataComboBox(this), IDC_WIZ_LIST_PT100);
    m_pListSpecial = AddControl(new CDataComboBox(this), IDC_WIZ_LIST_SPECIAL);
    auto* pButtons = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        m_pRadio[i] = AddRadio(kGroupRadioIds[static_cast<size_t>(i)]);
        // The button's ID in the group is the sensor group number, and idClicked passes it on to
        // OnGroupChanged.
        pButtons->addButton(m_pRadio[i], i);
        pGrid->addWidget(m_pRadio[i], i, 0);
    }
    // The lists stand in rows 0, 1 and 5, beside the radio buttons they belong to. Groups 2 to 4
    // have no list, since each of them stands for one fixed sensor type.
    pGrid->addWidget(m_pListTc, 0, 1);
    pGrid->addWidget(m_pListPt, 1, 1);
    pGrid->addWidget(m_pListSpecial, 5, 1);
    pGrid->setColumnStretch(1, 1);
    // A hidden widget takes no room in a Qt layout, so the minimum width keeps this column from
    // collapsing when a group without a list is chosen.
    pGrid->setColumnMinimumWidth(1, 220);
    pLayout->addWidget(pGroup);
    pLayout->addStretch(1);
    // Qt emits idClicked for clicks and not for setChecked, so the setChecked calls in FillLists
    // and OnGroupChanged do not come back here.
    connect(pButtons, &QButtonGroup::idClicked, this, [this](int nGroup) { OnGroupChanged(nGroup); });
}

bool CWizardInput1Main::OnInitDialog()
{
    FillLists();
    return true;
}

// Null tells the callers that the group has no list: FillLists then skips the sensor text, and
// ChosenSensorType takes the group's fixed type instead.
CDataComboBox* CWizardInput1Main::GetList(int nGroup) const
{
    switch (nGroup) {
    case WIZ_GROUP_THERMOCOUPLE:
        return m_pListTc;
    case WIZ_GROUP_PT100:
        return m_pListPt;
    case WIZ_GROUP_SPECIAL:
        return m_pListSpecial;
    default:
        return nullptr;
    }
}

QRadioButton* CWizardInput1Main::GetRadio(int nGroup) const
{
    return nGroup >= 0 && nGroup < 6 ? m_pRadio[nGroup] : nullptr;
}

// Adds to the lists without clearing them. A caller that fills them again must clear them first,
// as Prepare does, or each sensor would be listed twice.
void CWizardInput1Main::FillLists()
{
    CParamEntry* pEntry = m_pParamSet ? m_pParamSet->FindEntry("ConF_InP1_StYP") : nullptr;
    if (pEntry) {
        int value = 0;
        std::string text;
        for (bool ok = pEntry->FirstEnum(value, &text); ok; ok = pEntry->NextEnum(value, &text)) {
            std::string shown;
            // The list shows the text that SensorGroupOfText hands back, while the item data stays
            // the enumeration value that Store writes.
            if (CDataComboBox* pList = GetList(CWizardRules::SensorGroupOfText(text, &shown)))
                pList->AddItem(value, QString::fromStdString(shown));
        }
    }
    // A non-null entry implies a non-null set, so the set can be used here without another check.
    const int current = pEntry ? static_cast<int>(m_pParamSet->GetValue("ConF_InP1_StYP")) : -1;
    // Only the chosen group's list looks for the set's sensor type. If the set holds 20 and the
    // PT100 group is chosen, the PT100 list searches for 20 and the other two for INT_MIN, which
    // stands for no sensor.
    for (const int group : {WIZ_GROUP_THERMOCOUPLE, WIZ_GROUP_PT100, WIZ_GROUP_SPECIAL})
        GetList(group)->SelectByData(group == m_nSensorGroup ? current : INT_MIN, true);
    const bool bLine = m_pParamSet && m_pParamSet->m_Device.m_bIsSintaLine;
    m_pRadio[WIZ_GROUP_SPECIAL]->setVisible(bLine);
    m_pListSpecial->setVisible(bLine);
    if (auto* pRadio = GetRadio(m_nSensorGroup))
        pRadio->setChecked(true);
    // Has to come last: it hides the special list again if that was just made visible for a line
    // controller but another group is chosen.
    ShowLists();
}

// At most one list is visible; for the groups with a fixed sensor type all three are hidden.
void CWizardInput1Main::ShowLists()
{
    m_pListTc->setVisible(m_nSensorGroup == WIZ_GROUP_THERMOCOUPLE);
    m_pListPt->setVisible(m_nSensorGroup == WIZ_GROUP_PT100);
    m_pListSpecial->setVisible(m_nSensorGroup == WIZ_GROUP_SPECIAL);
}

void CWizardInput1Main::Prepare()
{
    m_pListTc->clear();
    m_pListPt->clear();
    m_pListSpecial->clear();
    const bool bLine = m_pParamSet && m_pParamSet->m_Device.m_bIsSintaLine;
    // The special group exists for line controllers only. Falling back to group 0 has to happen
    // before FillLists, which uses m_nSensorGroup to pick the list to select in and the button to
    // check.
    if (m_nSensorGroup > WIZ_GROUP_0_10V && !bLine)
        m_nSensorGroup = 0;
    FillLists();
    // Also sets m_bChanged, just as a click would; a later OnSetActive sets that flag anew.
    OnGroupChanged(m_nSensorGroup);
}

void CWizardInput1Main::OnGroupChanged(int nGroup)
{
    // Keeps the index within the six radio buttons; an invalid group leaves the page as it was.
    if (nGroup < 0 || nGroup > 5)
        return;
    m_nSensorGroup = nGroup;
    m_bChanged = true;
    // After a click the button is checked already; this serves calls from code, which may name
    // another group.
    if (!m_pRadio[nGroup]->isChecked())
        m_pRadio[nGroup]->setChecked(true);
    ShowLists();
}

void CWizardInput1Main::OnSetActive()
{
    // The first time the page is shown it counts as changed even if nothing is clicked. After that
    // the flag starts as false and OnGroupChanged raises it.
    m_bChanged = m_bFirstShow;
    m_bFirstShow = false;
}

int CWizardInput1Main::ChosenSensorType() const
{
    if (CDataComboBox* pList = GetList(m_nSensorGroup))
        return pList->GetSelData();
    return CWizardRules::FixedSensorType(m_nSensorGroup);
}

void CWizardInput1Main::Store()
{
    const int sensor = ChosenSensorType();
    // A negative type means that nothing is chosen; the set then keeps the sensor it has.
    if (m_pParamSet && sensor >= 0)
        m_pParamSet->SetValue("ConF_InP1_StYP", static_cast<float>(sensor), 0);
}

// Back stores into the set too, unlike Back on the scaling and controller pages, which only read
// their edits into members.
void CWizardInput1Main::OnWizardBack()
{
    Store();
    PostKey(WIZ_KEY_PRIOR);
}

void CWizardInput1Main::OnWizardNext()
{
    // Must precede the key: the scaling page's OnSetActive reads the sensor type from the set to
    // decide which edits it shows.
    Store();
    PostKey(WIZ_KEY_NEXT);
}

// ---- scaling -------------------------------------------------------------------------------

void CWizardInput1Para::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddCaption());
    pLayout->addSpacing(8);
    auto* pForm = new QFormLayout;
    QLineEdit* pFilter = AddEdit(IDC_WIZ_FILTER, 12);
    pForm->addRow(AddStatic(IDC_WIZ_FILTER_LABEL, pFilter), pFilter);
    pLayout->addLayout(pForm);
    QGroupBox* pGroup = AddGroup(IDC_WIZ_SCALE_GROUP);
    auto* pGrid = new QGridLayout(pGroup);
    // One grid row for each pair, label ID first. The edit is created before its label, because
    // AddStatic takes the edit as an argument.
    const std::array<std::array<int, 2>, 4> rows{{{IDC_WIZ_IN_LOW_LABEL, IDC_WIZ_IN_LOW},
                                                  {IDC_WIZ_IN_HIGH_LABEL, IDC_WIZ_IN_HIGH},
                                                  {IDC_WIZ_OUT_LOW_LABEL, IDC_WIZ_OUT_LOW},
                                                  {IDC_WIZ_OUT_HIGH_LABEL, IDC_WIZ_OUT_HIGH}}};
    int r = 0;
    for (const auto& row : rows) {
        QLineEdit* pEdit = AddEdit(row[1], 12);
        pGrid->addWidget(AddStatic(row[0], pEdit), r, 0);
        pGrid->addWidget(pEdit, r, 1);
        ++r;
    }
    pLayout->addWidget(pGroup);
    pLayout->addStretch(1);
}

bool CWizardInput1Para::Exchange(bool bSave)
{
    const int sensor = m_pParamSet ? static_cast<int>(m_pParamSet->GetValue("ConF_InP1_StYP")) : -1;
    const bool bRanges = sensor == CWizardRules::kSensor0to20 || sensor == CWizardRules::kSensor0to10;
    if (!bSave) {
        WriteFloat(IDC_WIZ_FILTER, m_fFilter);
        WriteFloat(IDC_WIZ_IN_LOW, m_fInLow);
        WriteFloat(IDC_WIZ_IN_HIGH, m_fInHigh);
        WriteFloat(IDC_WIZ_OUT_LOW, m_fOutLow);
        WriteFloat(IDC_WIZ_OUT_HIGH, m_fOutHigh);
        return true;
    }
    if (!ReadFloat(IDC_WIZ_FILTER, 0, 100, m_fFilter))
        return false;
    // The scaling edits are hidden for other sensors, so they are not checked; otherwise an entry
    // the user can't see could block the page.
    if (!bRanges)
        return true;
    // Input ends must lie in 0..m_fInMax and output ends in -1999..9999. With m_fInMax at 20, an
    // input end of 20 is accepted and 20.5 brings up the range message.
    return ReadFloat(IDC_WIZ_IN_LOW, 0, m_fInMax, m_fInLow) && ReadFloat(IDC_WIZ_IN_HIGH, 0, m_fInMax, m_fInHigh) &&
           ReadFloat(IDC_WIZ_OUT_LOW, kValueMin, kValueMax, m_fOutLow) &&
           ReadFloat(IDC_WIZ_OUT_HIGH, kValueMin, kValueMax, m_fOutHigh);
}

void CWizardInput1Para::OnSetActive()
{
    // Visibility is worked out each time the page is shown, before the m_bReinit test, because the
    // sensor may have been changed on the input page in between.
    const int sensor = m_pParamSet ? static_cast<int>(m_pParamSet->GetValue("ConF_InP1_StYP")) : -1;
    const bool bRanges = sensor == CWizardRules::kSensor0to20 || sensor == CWizardRules::kSensor0to10;
    for (const int id : {IDC_WIZ_SCALE_GROUP, IDC_WIZ_IN_LOW_LABEL, IDC_WIZ_OUT_LOW_LABEL, IDC_WIZ_IN_HIGH_LABEL,
                         IDC_WIZ_OUT_HIGH_LABEL, IDC_WIZ_IN_LOW, IDC_WIZ_IN_HIGH, IDC_WIZ_OUT_LOW, IDC_WIZ_OUT_HIGH})
        if (QWidget* p = GetDlgItem(id))
            p->setVisible(bRanges);
    // Without a request to start anew the edits keep what was typed, so paging back and forth
    // loses nothing.
    if (!m_bReinit)
        return;
    m_bReinit = false;
    if (!m_pParamSet)
        return;
    m_fFilter = static_cast<float>(m_pParamSet->GetValue("PArA_InP1_tF"));
    const float inHigh = CWizardRules::ScalingInputHigh(sensor);
    // A sensor with its own input range starts with a one-to-one scaling: for an upper end of 20,
    // input 0..20 maps to output 0..20 until the user edits it. Other sensors start from the
    // scaling stored in the set.
    if (inHigh > 0) {
        m_fInLow = 0;
        m_fInHigh = inHigh;
        m_fOutLow = 0;
        m_fOutHigh = inHigh;
    } else {
        m_fInLow = static_cast<float>(m_pParamSet->GetValue("PArA_InP1_InL"));
        m_fOutLow = static_cast<float>(m_pParamSet->GetValue("PArA_InP1_OuL"));
        m_fInHigh = static_cast<float>(m_pParamSet->GetValue("PArA_InP1_InH"));
        m_fOutHigh = static_cast<float>(m_pParamSet->GetValue("PArA_InP1_OuH"));
    }
    // The limit is fixed here, before the user edits anything. If the upper end starts at 20 and
    // is lowered to 10, 20 can still be entered later.
    m_fInMax = m_fInHigh;
    Exchange(false);
}

void CWizardInput1Para::OnWizardNext()
{
    if (!Exchange(true))
        return;
    // For a sensor without visible ranges, Exchange has not touched the four scaling members, so
    // they are written as they stood, normally as OnSetActive loaded them.
    if (m_pParamSet) {
        m_pParamSet->SetValue("PArA_InP1_tF", m_fFilter);
        m_pParamSet->SetValue("PArA_InP1_InL", m_fInLow);
        m_pParamSet->SetValue("PArA_InP1_OuL", m_fOutLow);
        m_pParamSet->SetValue("PArA_InP1_InH", m_fInHigh);
        m_pParamSet->SetValue("PArA_InP1_OuH", m_fOutHigh);
    }
    PostKey(WIZ_KEY_NEXT);
}

// A bad entry blocks Back as well. The values go into the members, not into the set; OnWizardNext
// writes the set.
void CWizardInput1Para::OnWizardBack()
{
    if (!Exchange(true))
        return;
    PostKey(WIZ_KEY_PRIOR);
}

// ---- controller ----------------------------------------------------------------------------

void CWizardContr::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddCaption());
    pLayout->addSpacing(8);
    auto* pForm = new QFormLayout;
    m_pFunction = AddControl(new CDataComboBox(this), IDC_WIZ_FUNCTION);
    m_pFail = AddControl(new CDataComboBox(this), IDC_WIZ_SENSOR_FAIL);
    QLineEdit* pLow = AddEdit(IDC_WIZ_SP_LOW, 12);
    QLineEdit* pHigh = AddEdit(IDC_WIZ_SP_HIGH, 12);
    m_pHeating = AddControl(new CDataComboBox(this), IDC_WIZ_HEATING);
    m_pCooling = AddControl(new CDataComboBox(this), IDC_WIZ_COOLING);
    pForm->addRow(AddStatic(IDC_WIZ_FUNCTION_LABEL, m_pFunction), m_pFunction);
    pForm->addRow(AddStatic(IDC_WIZ_SENSOR_FAIL_LABEL, m_pFail), m_pFail);
    pForm->addRow(AddStatic(IDC_WIZ_SP_LOW_LABEL, pLow), pLow);
    pForm->addRow(AddStatic(IDC_WIZ_SP_HIGH_LABEL, pHigh), pHigh);
    pForm->addRow(AddStatic(IDC_WIZ_HEATING_LABEL, m_pHeating), m_pHeating);
    pForm->addRow(AddStatic(IDC_WIZ_COOLING_LABEL, m_pCooling), m_pCooling);
    pLayout->addLayout(pForm);
    pLayout->addStretch(1);
    // Qt emits activated for a choice made by the user, not for a selection made by code. Fill
    // therefore calls OnFunctionChanged itself, and OnOutputChanged can move the other list
    // without setting off its handler.
    connect(m_pFunction, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFunctionChanged(); });
    connect(m_pHeating, qOverload<int>(&QComboBox::activated), this, [this](int) { OnOutputChanged(true); });
    connect(m_pCooling, qOverload<int>(&QComboBox::activated), this, [this](int) { OnOutputChanged(false); });
}

void CWizardContr::Fill()
{
    m_nFilledType = GetSetType();
    FillFromEnum(m_pFunction, "ConF_Cntr_CFnc");
    m_pFunction->SelectByData(1, true);
    FillFromEnum(m_pFail, "ConF_Cntr_FAIL");
    m_pFail->SelectByData(1, true);
    const int outputs = CWizardRules::OutputCount(m_pParamSet ? m_pParamSet->m_Device.m_nType : -1);
    for (CDataComboBox* pList : {m_pHeating, m_pCooling}) {
        pList->clear();
        // The item data is the output number counted from 1, which OnWizardNext compares with k
        // when it writes the keys.
        for (int k = 1; k <= outputs; ++k) {
            CLocString text;
            text.FormatRes(IDS_WIZ_OUTPUT_ITEM, k);
            pList->AddItem(k, QString::fromStdString(text));
        }
    }
    // Heating and cooling start on different outputs, the state that OnOutputChanged then
    // maintains.
    m_pHeating->SelectByData(1, true);
    m_pCooling->SelectByData(2, true);
    OnFunctionChanged();
}

void CWizardContr::OnFunctionChanged()
{
    // The cooling row is shown for function values from 2 up; the preselected 1 hides it.
    const bool bCooling = m_pFunction->GetSelData() >= 2;
    m_pCooling->setVisible(bCooling);
    if (QWidget* p = GetDlgItem(IDC_WIZ_COOLING_LABEL))
        p->setVisible(bCooling);
}

// Keeps heating and cooling off the same output. With heating on 1 and cooling on 2, choosing 2
// for heating moves cooling to OtherOutput(2); the list the user has just changed keeps its
// choice.
void CWizardContr::OnOutputChanged(bool bHeating)
{
    CDataComboBox* pChosen = bHeating ? m_pHeating : m_pCooling;
    CDataComboBox* pOther = bHeating ? m_pCooling : m_pHeating;
    const int chosen = pChosen->GetSelData();
    if (chosen == pOther->GetSelData())
        pOther->SelectByData(CWizardRules::OtherOutput(chosen), true);
}

bool CWizardContr::Exchange(bool bSave)
{
    return ExchangeValueRange(bSave, IDC_WIZ_SP_LOW, IDC_WIZ_SP_HIGH, m_fSetpointLow, m_fSetpointHigh);
}

void CWizardContr::OnSetActive()
{
    // The lists are filled when first shown, and again for a set of another type.
    if (m_nFilledType != GetSetType())
        Fill();
    // The lists depend on the device type, the set-point range on m_bReinit. A new request with
    // the same type thus resets the two edits and leaves the list choices alone.
    if (!m_bReinit)
        return;
    m_bReinit = false;
    PresetValueRange(false, m_fSetpointLow, m_fSetpointHigh);
    Exchange(false);
}

void CWizardContr::OnWizardNext()
{
    if (!Exchange(true))
        return;
    if (CParamSet* p = m_pParamSet) {
        p->SetValue("ConF_Cntr_CFnc", static_cast<float>(m_pFunction->GetSelData()));
        p->SetValue("ConF_Cntr_FAIL", static_cast<float>(m_pFail->GetSelData()));
        // Each set-point end goes to two keys, the controller's range and the set-point limit, so
        // the two agree after this page.
        p->SetValue("ConF_Cntr_rnGL", m_fSetpointLow);
        p->SetValue("PArA_SEtP_SPLo", m_fSetpointLow);
        p->SetValue("ConF_Cntr_rnGH", m_fSetpointHigh);
        p->SetValue("PArA_SEtP_SPHi", m_fSetpointHigh);
        const int heating = m_pHeating->GetSelData();
        const int cooling = m_pCooling->GetSelData();
        // All three outputs are written, so that the zeros clear an earlier assignment. Heating 1
        // and cooling 2 give Y_1 = 1, 0, 0 and Y_2 = 0, 1, 0 for outputs 1 to 3.
        for (int k = 1; k <= 3; ++k) {
            p->SetValue("ConF_Out" + std::to_string(k) + "_Y_1", heating == k ? 1.0f : 0.0f);
            p->SetValue("ConF_Out" + std::to_string(k) + "_Y_2", cooling == k ? 1.0f : 0.0f);
        }
    }
    PostKey(WIZ_KEY_NEXT);
}

// As on the scaling page, a bad set-point blocks Back, and nothing is written to the set.
void CWizardContr::OnWizardBack()
{
    if (!Exchange(true))
        return;
    PostKey(WIZ_KEY_PRIOR);
}

// ---- manual mode ---------------------------------------------------------------------------

void CWizardContrManual::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddCaption());
    pLayout->addSpacing(8);
    QGroupBox* pGroup = AddGroup(IDC_WIZ_MANUAL_BOX);
    auto* pBox = new QVBoxLayout(pGroup);
    auto* pButtons = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        m_pRadio[i] = AddRadio(kManualRadioIds[static_cast<size_t>(i)]);
        pButtons->addButton(m_pRadio[i], i);
        pBox->addWidget(m_pRadio[i]);
    }
    // Matches the initial m_nManual of 0; setChecked does not emit idClicked, so the two have to
    // be kept in step by hand.
    m_pRadio[0]->setChecked(true);
    pLayout->addWidget(pGroup);
    pLayout->addStretch(1);
    connect(pButtons, &QButtonGroup::idClicked, this, [this](int n) { m_nManual = n; });
}

void CWizardContrManual::OnSetActive()
{
    const int type = GetSetType();
    // The visible choices depend on the type alone, so they are left as they are until a set of
    // another type arrives.
    if (m_nFilledType == type)
        return;
    m_nFilledType = type;
    // The interface choice belongs to the compact types only.
    for (const int id : kManualRadioIds)
        GetDlgItem(id)->setVisible(id != IDC_WIZ_MANUAL_INTERFACE);
    // The loop above has undone what the previous type hid, so each case states just its
    // differences. Going from FY45 to QV40 brings the bumpless choice back, hides the interface
    // choice and keeps the memory choice hidden.
    switch (type) {
    case TYPE_FY45:
    case TYPE_QV45:
    case TYPE_FY35:
    case TYPE_FY35X:
    case TYPE_LP45:
    case TYPE_TX38:
        GetDlgItem(IDC_WIZ_MANUAL_BUMPLESS)->setVisible(false);
        GetDlgItem(IDC_WIZ_MANUAL_MEMORY)->setVisible(false);
        GetDlgItem(IDC_WIZ_MANUAL_INTERFACE)->setVisible(true);
        break;
    case TYPE_QV40:
    case TYPE_QV41:
    case TYPE_QV42:
        GetDlgItem(IDC_WIZ_MANUAL_MEMORY)->setVisible(false);
        break;
    case TYPE_QV20B:
        GetDlgItem(IDC_WIZ_MANUAL_BUMPLESS)->setVisible(false);
        GetDlgItem(IDC_WIZ_MANUAL_KEYS)->setVisible(false);
        break;
    default:
        break;
    }
}

bool CWizardContrManual::OnWizardFinish()
{
    int cntrMan = 0;
    // Stays -1 unless ManualValues gives a value for it; a negative value leaves Conf_LOGI_mAn in
    // the set untouched.
    int logiMan = -1;
    CWizardRules::ManualValues(m_nManual, cntrMan, logiMan);
    if (m_pParamSet) {
        m_pParamSet->SetValue("ConF_Cntr_CntrmAn", static_cast<float>(cntrMan));
        if (logiMan >= 0)
            m_pParamSet->SetValue("Conf_LOGI_mAn", static_cast<float>(logiMan));
    }
    return true;
}

// ---- output --------------------------------------------------------------------------------

void CWizardOutput::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddCaption());
    pLayout->addSpacing(8);
    auto* pForm = new QFormLayout;
    m_pType = AddControl(new CDataComboBox(this), IDC_WIZ_OUT_TYPE);
    m_pSource = AddControl(new CDataComboBox(this), IDC_WIZ_OUT_SOURCE);
    m_pFail = AddControl(new CDataComboBox(this), IDC_WIZ_OUT_FAIL);
    QLineEdit* p0 = AddEdit(IDC_WIZ_OUT_VALUE0, 12);
    QLineEdit* p1 = AddEdit(IDC_WIZ_OUT_VALUE1, 12);
    pForm->addRow(AddStatic(IDC_WIZ_OUT_TYPE_LABEL, m_pType), m_pType);
    pForm->addRow(AddStatic(IDC_WIZ_OUT_SOURCE_LABEL, m_pSource), m_pSource);
    pForm->addRow(AddStatic(IDC_WIZ_OUT_FAIL_LABEL, m_pFail), m_pFail);
    pForm->addRow(AddStatic(IDC_WIZ_OUT_VALUE0_LABEL, p0), p0);
    pForm->addRow(AddStatic(IDC_WIZ_OUT_VALUE1_LABEL, p1), p1);
    pLayout->addLayout(pForm);
    pLayout->addStretch(1);
    connect(m_pType, qOverload<int>(&QComboBox::activated), this, [this](int) { OnTypeChanged(); });
}

void CWizardOutput::Fill()
{
    m_nFilledType = GetSetType();
    FillFromEnum(m_pType, "ConF_Out3_OtYP");
    m_pType->SelectByData(1, true);
    const int type = m_pParamSet ? m_pParamSet->m_Device.m_nType : -1;
    if (type == TYPE_FY35 || type == TYPE_FY35X) {
        // These types take output 3 from the limit signal's source.
        m_pSource->clear();
        CParamEntry* pLim = m_pParamSet ? m_pParamSet->FindEntry("ConF_Lim_Src") : nullptr;
        int value = 0;
        std::string text;
        // The single item gets data 3, so the SelectByData(3) below works for both branches. The 3
        // is not an enumeration value of ConF_Lim_Src, and OnWizardFinish does not store it for
        // these types.
        if (pLim && pLim->FirstEnum(value, &text))
            m_pSource->AddItem(3, QString::fromStdString(text));
    } else {
        FillFromEnum(m_pSource, "ConF_Out3_OSrc");
    }
    m_pSource->SelectByData(3, true);
    FillFromEnum(m_pFail, "ConF_Out3_OFail");
    m_pFail->SelectByData(1, true);
    // Selecting by code does not emit activated, so the visibility of the rows has to be brought
    // up to date here.
    OnTypeChanged();
}

void CWizardOutput::OnTypeChanged()
{
    const int type = m_pType->GetSelData();
    // For types 0 and 5 the source, failure and value rows disappear; their contents are kept and
    // show again when another type is chosen.
    const bool bShow = type != 0 && type != 5;
    for (const int id : {IDC_WIZ_OUT_SOURCE_LABEL, IDC_WIZ_OUT_SOURCE, IDC_WIZ_OUT_FAIL_LABEL, IDC_WIZ_OUT_FAIL,
                         IDC_WIZ_OUT_VALUE0_LABEL, IDC_WIZ_OUT_VALUE0, IDC_WIZ_OUT_VALUE1_LABEL, IDC_WIZ_OUT_VALUE1})
        if (QWidget* p = GetDlgItem(id))
            p->setVisible(bShow);
}

bool CWizardOutput::Exchange(bool bSave)
{
    return ExchangeValueRange(bSave, IDC_WIZ_OUT_VALUE0, IDC_WIZ_OUT_VALUE1, m_fValue0, m_fValue100);
}

void CWizardOutput::OnSetActive()
{
    if (m_nFilledType != GetSetType())
        Fill();
    if (!m_bReinit)
        return;
    m_bReinit = false;
    // Passing true asks for the sensor range as scaled for an output; the controller page passes
    // false for the same sensor.
    PresetValueRange(true, m_fValue0, m_fValue100);
    Exchange(false);
}

bool CWizardOutput::OnWizardFinish()
{
    // False keeps the wizard open with the focus on the rejected edit, and nothing has been
    // written to the set yet.
    if (!Exchange(true))
        return false;
    if (CParamSet* p = m_pParamSet) {
        const int type = p->m_Device.m_nType;
        p->SetValue("ConF_Out3_OtYP", static_cast<float>(m_pType->GetSelData()));
        // For the two FY35 types the list holds only the stand-alone item 3 made by Fill, so the
        // source key is left alone.
        if (type != TYPE_FY35 && type != TYPE_FY35X)
            p->SetValue("ConF_Out3_OSrc", static_cast<float>(m_pSource->GetSelData()));
        p->SetValue("ConF_Out3_OFail", static_cast<float>(m_pFail->GetSelData()));
        p->SetValue("ConF_Out3_Out0", m_fValue0);
        p->SetValue("ConF_Out3_Out1", m_fValue100);
    }
    return true;
}

// Back checks the two values and keeps them in members; the set is written by OnWizardFinish.
void CWizardOutput::OnWizardBack()
{
    if (!Exchange(true))
        return;
    PostKey(WIZ_KEY_PRIOR);
}
