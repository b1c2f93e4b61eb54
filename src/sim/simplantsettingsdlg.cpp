// The built-in plant's settings dialog and the channel copy dialog.
#include "sim/simplantsettingsdlg.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/beep.h"
#include "sim/plantmodel.h"
#include "ui/datacombobox.h"
#include "ui/dlgitem.h"
#include "ui/dlgtoolbarctrl.h"
#include "ui/propertygrid.h"
#include "ui/textentrydlg.h"
#include "ui/toolicons.h"
#include "ui/windowsettings.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>

namespace {

// The simulation frame's toolbar of the built-in plant holds the pictures of the plant
// and disturbance commands; the dialogs show them as their icons.
constexpr unsigned kFrameToolBar = 408;
constexpr int kPlantPicture = 4;
constexpr int kDisturbancePicture = 5;

// Without a prompt service the answer is No, so a caller neither replaces nor deletes anything
// unasked. No is also the default button. With an argument the message text is formatted first,
// otherwise the message is asked by its id.
int Ask(unsigned nId, const std::string& arg = {})
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!pPrompts)
        return CCorePrompts::kIdNo;
    const unsigned buttons = CCorePrompts::kYesNo | CCorePrompts::kDefButton2;
    if (arg.empty())
        return pPrompts->AskMessage(nId, buttons);
    CLocString text;
    text.FormatRes(nId, arg);
    return pPrompts->AskText(text, buttons);
}

std::string ChannelText(int nChannel)
{
    CLocString text;
    text.FormatRes(CCopyPlantChannelsDlg::IDS_CHANNEL, nChannel);
    return text;
}

} // namespace

// ---- copy channels ------------------------------------------------------------------------

CCopyPlantChannelsDlg::CCopyPlantChannelsDlg(QWidget* pParent) : CDialog(IDD_COPY_PLANT_CHANNELS, pParent) {}

void CCopyPlantChannelsDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_pSource = AddControl(new CDataComboBox(this), IDC_COPY_SOURCE);
    pLayout->addWidget(AddStatic(4001, m_pSource));
    pLayout->addWidget(m_pSource);
    m_pTargets = AddControl(new QListWidget(this), IDC_COPY_TARGETS);
    m_pTargets->setSelectionMode(QAbstractItemView::MultiSelection);
    m_pTargets->setMinimumSize(220, 160);
    pLayout->addWidget(AddStatic(4002, m_pTargets));
    pLayout->addWidget(m_pTargets, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    // activated is emitted for a choice by the user, not for a selection made in code.
    // OnInitDialog therefore fills the targets itself.
    QObject::connect(m_pSource, QOverload<int>::of(&QComboBox::activated), this, [this](int) { FillTargets(); });
    QObject::connect(m_pTargets, &QListWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
}

QPushButton* CCopyPlantChannelsDlg::GetOkButton() const
{
    return dynamic_cast<QPushButton*>(GetDlgItem(IDOK));
}

// m_nChannels and m_nSource must be set before the dialog is run, since both lists are built from
// them here.
bool CCopyPlantChannelsDlg::OnInitDialog()
{
    HideHelpButton(this);
    for (int c = 1; c <= m_nChannels; ++c)
        m_pSource->AddItem(c, QString::fromStdString(ChannelText(c)));
    m_pSource->SelectByData(m_nSource, true);
    FillTargets();
    return true;
}

// Rebuilds the list without the source channel, so a channel cannot be copied onto itself. Targets
// already marked are lost when the source changes.
void CCopyPlantChannelsDlg::FillTargets()
{
    const int source = m_pSource->GetSelData();
    m_pTargets->clear();
    for (int c = 1; c <= m_nChannels; ++c) {
        if (c == source)
            continue;
        // The item adds itself to the list given as its parent, and the list owns it. Its row is
        // not the channel number once the source has been left out, so the number is kept as data.
        auto* pItem = new QListWidgetItem(QString::fromStdString(ChannelText(c)), m_pTargets);
        pItem->setData(Qt::UserRole, c);
    }
    // Clearing the list drops the selection without a selection signal, so the button is updated
    // directly.
    UpdateOk();
}

void CCopyPlantChannelsDlg::UpdateOk()
{
    if (QPushButton* pOk = GetOkButton())
        pOk->setEnabled(!m_pTargets->selectedItems().isEmpty());
}

void CCopyPlantChannelsDlg::OnOK()
{
    // Repeats the condition of the OK button for the case that OnOK is reached another way.
    if (m_pTargets->selectedItems().isEmpty())
        return;
    m_nSource = m_pSource->GetSelData();
    m_aTargets.clear();
    // Going through the rows gives the targets in ascending channel order, whatever order they
    // were marked in.
    for (int i = 0; i < m_pTargets->count(); ++i)
        if (const QListWidgetItem* pItem = m_pTargets->item(i); pItem->isSelected())
            m_aTargets.push_back(pItem->data(Qt::UserRole).toInt());
    CDialog::OnOK();
}

// ---- plant settings -----------------------------------------------------------------------

CSimPlantSettingsDlg::CSimPlantSettingsDlg(QWidget* pParent) : CDialog(IDD_SIM_PLANT_SETTINGS, pParent)
{
    // The timer is a member as well as a child. Members are destroyed before the QObject base, and
    // the timer then leaves the child list, so it is not deleted twice.
    m_timer.setParent(this);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { ShowAllValues(); });
}

CSimPlantSettingsDlg::~CSimPlantSettingsDlg()
{
    m_timer.stop();
}

int CSimPlantSettingsDlg::GetList() const
{
    return m_bDisturbance ? CPlantModel::kDisturbList : CPlantModel::kPlantList;
}

// Runs the work under the shared lock if there is one, otherwise directly. The mutex is recursive,
// so a thread that already holds it can come through here again.
template <class F> void CSimPlantSettingsDlg::Locked(F&& work)
{
    if (m_pLock) {
        std::lock_guard<std::recursive_mutex> lock(*m_pLock);
        work();
    } else {
        work();
    }
}

void CSimPlantSettingsDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    auto* pRow = new QHBoxLayout;
    m_pCombo = AddControl(new CDataComboBox(this), IDC_PLANT_SCHEME);
    m_pCombo->setMinimumWidth(220);
    pRow->addWidget(AddStatic(4001, m_pCombo));
    pRow->addWidget(m_pCombo, 1);
    m_pToolBar = new CDlgToolBarCtrl;
    m_pToolBar->Create(this, 0, 0);
    pRow->addWidget(m_pToolBar);
    pLayout->addLayout(pRow);
    // The property grid takes the place of its control when it is attached.
    auto* pPlaceholder = new QWidget(this);
    pPlaceholder->setObjectName(QString::number(IDC_PLANT_GRID));
    pPlaceholder->setMinimumSize(420, 360);
    pLayout->addWidget(pPlaceholder, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    QObject::connect(m_pCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnSchemeChanged(); });
}

// m_bDisturbance, m_pPlant and m_nChannels must be set before this runs; the flag selects the
// parameter list, the store, the titles and the name of the saved window position.
bool CSimPlantSettingsDlg::OnInitDialog()
{
    m_schemes = CSimPlantSchemes(GetList());
    m_strWindowName = m_bDisturbance ? "SimPlantSettingsDisturb" : "SimPlantSettings";
    m_strSection = m_schemes.GetSection();
    m_nIconId = m_bDisturbance ? kIconDisturbance : kIconPlant;
    setWindowTitle(QString::fromStdString(LoadResString(m_bDisturbance ? IDS_TITLE_DISTURBANCE : IDS_TITLE_PLANT)));
    setWindowIcon(LoadToolbarIcon(kFrameToolBar, m_bDisturbance ? kDisturbancePicture : kPlantPicture,
                                  m_bDisturbance ? "disturbance" : "plant"));
    SetHelpTopic(m_bDisturbance ? kHelpTopicDisturbance : kHelpTopicPlant);
    HideHelpButton(this);
    // With no plant the count becomes 0, so the channel loops do not run and m_pPlant is not
    // dereferenced.
    if (m_nChannels < 0 || !m_pPlant)
        m_nChannels = 0;

    m_pGrid = new CPropertyGrid(this);
    m_pGrid->Attach(IDC_PLANT_GRID, this, true);
    SetDlgCtrlID(m_pGrid, IDC_PLANT_GRID);
    m_pGrid->SetRowTextsRes(0, 0, IDS_HEADER, false);
    m_pGrid->SetProfileKey("WindowSettings", m_strWindowName.c_str());
    m_pGrid->SetColWidths("2500");
    // The value column as wide as the labels, so that the model types read in full.
    m_pGrid->SetColWidth(CPropertyGrid::COL_VALUE, 2500);
    // Comes after the default widths, so that stored ones can replace them.
    m_pGrid->LoadColWidths();
    m_pGrid->SetCellCallback(
        [this](int nRow, int nCol, unsigned, void*) {
            if (nCol == CPropertyGrid::COL_VALUE)
                OnValueChanged(nRow);
        },
        nullptr);

    // The values last confirmed as "(Previous)"; no stored ones leave the models' own.
    for (int c = 0; c < m_nChannels; ++c)
        m_schemes.Load(CSimPlantSchemes::kPrevious, c + 1, m_pPlant[c]);
    FillGrid();
    ShowAllValues();

    for (unsigned id : {ID_SAVE_SCHEME, ID_DELETE_SCHEME, ID_COPY_CHANNELS})
        m_pToolBar->AddButton(id);
    m_pToolBar->CreateButtons(IDB_SCHEME_TOOLBAR);
    m_pToolBar->m_onCommand = [this](unsigned nId) { OnCommand(nId); };
    if (QAction* pCopy = m_pToolBar->GetButton(ID_COPY_CHANNELS))
        if (const auto tip = FindDlgText(IDD_SIM_PLANT_SETTINGS, ID_COPY_CHANNELS))
            pCopy->setToolTip(QString::fromStdString(*tip));

    FillCombo({});
    resize(sizeHint().expandedTo(QSize(520, 560)));
    // The initial size becomes the minimum before the stored position is restored, so an older,
    // smaller size cannot shrink the dialog below it.
    setMinimumSize(size());
    RestoreWindowPos(this, m_strWindowName.c_str());
    UpdateToolBar();
    return true;
}

CPlantModel* CSimPlantSettingsDlg::GetRowModel(int nRow) const
{
    return nRow >= 0 && nRow < static_cast<int>(m_aRowModel.size()) ? m_aRowModel[static_cast<size_t>(nRow)] : nullptr;
}

// Builds the rows from the models' parameter lists and records the model of each row in
// m_aRowModel. The rows take pointers to the models' values, so the grid must be filled again
// whenever a model rebuilds its list. Values are not shown here; the callers follow with
// ShowAllValues.
void CSimPlantSettingsDlg::FillGrid()
{
    CPropertyGrid& g = *m_pGrid;
    const int list = GetList();
    g.SetRows(1);
    m_aRowModel.assign(1, nullptr);
    // resize gives the model only to rows added since the last call and leaves earlier ones alone.
    // Row 0, the header, keeps null, and a channel's heading gets its model with the first item
    // after it.
    auto remember = [&](CPlantModel* pModel) { m_aRowModel.resize(static_cast<size_t>(g.GetRows()), pModel); };
    for (int c = 0; c < m_nChannels; ++c) {
        CPlantModel& model = m_pPlant[c];
        // The depth of the innermost open group. With several channels the channel headings take
        // level 0, so a model's own groups start at 1, otherwise at 0.
        int level = -1;
        if (m_nChannels > 1) {
            char text[32];
            std::snprintf(text, sizeof text, "Kanal %d", c + 1);
            g.AddGroup(text, 0, false, text);
            level = 0;
        }
        for (int i = 0; i < model.GetItemCount(list); ++i) {
            const PlantParamItem& item = *model.GetItem(list, i);
            switch (item.nType) {
            case PlantParamItem::kTimer:
                // The interval is in milliseconds. Starting a running timer restarts it, so the
                // last timer item among the channels sets the pace.
                if (item.nValue > 0)
                    m_timer.start(item.nValue);
                break;
            case PlantParamItem::kGroup:
                // A group item with text opens a group one level deeper, one without text closes
                // the innermost. With two channels "A" gets level 1 and "B" inside it 2; an empty
                // item then returns to 1, and the next group is at level 2 again. The limit keeps
                // surplus closing items from leaving the channel's own heading.
                if (!item.strText.empty())
                    g.AddGroup(item.strText, ++level, false, item.strText.c_str());
                else if (level > (m_nChannels > 1 ? 0 : -1))
                    --level;
                break;
            case PlantParamItem::kCheck:
                g.AddCheckRow(item.strText, item.pInt, true);
                break;
            case PlantParamItem::kChoice:
                g.AddListRow(item.strText, item.pInt, true);
                break;
            case PlantParamItem::kOption:
                // An option belongs to the choice row before it, so the order of the list items
                // matters.
                g.AddListItem(static_cast<uint32_t>(item.nValue), item.strText);
                break;
            case PlantParamItem::kNumber:
                g.AddDoubleRow(item.strText, item.pDouble, true);
                break;
            case PlantParamItem::kReadOnly:
                g.AddDoubleRow(item.strText, item.pDouble, false);
                break;
            default:
                break;
            }
            remember(&model);
        }
        remember(&model);
    }
}

void CSimPlantSettingsDlg::ShowAllValues()
{
    // A cell being edited keeps what the user types.
    if (!m_pGrid || m_pGrid->GetEditor())
        return;
    // Read-only rows point into the running models, which the worker steps.
    Locked([this] { m_pGrid->Transfer(false, -1); });
}

// Takes the edited value into the model's buffer, then lets the model check it. Rows without a
// model, such as the header, are ignored.
void CSimPlantSettingsDlg::OnValueChanged(int nRow)
{
    CPlantModel* pModel = GetRowModel(nRow);
    if (!pModel)
        return;
    m_pGrid->Transfer(true, nRow);
    // The result says how much the check changed: 1 shows this row again, 2 all values, and 3
    // rebuilds the rows because the parameter list itself may be different.
    switch (pModel->Validate(GetList())) {
    case 1:
        Locked([&] { m_pGrid->Transfer(false, nRow); });
        break;
    case 2:
        ShowAllValues();
        break;
    case 3:
        FillGrid();
        ShowAllValues();
        break;
    default:
        break;
    }
    // The values no longer match the selected scheme. Clearing the selection in code does not emit
    // activated, so no scheme is loaded over the edit.
    m_pCombo->setCurrentIndex(-1);
    UpdateToolBar();
}

// The combo box shows the built-in entries with resource texts, but the registry uses fixed names
// for them, so those two cannot be taken from the item text.
std::string CSimPlantSettingsDlg::EntryName(int nEntry) const
{
    if (nEntry == kEntryPrevious)
        return CSimPlantSchemes::kPrevious;
    if (nEntry == kEntryStandard)
        return CSimPlantSchemes::kStandard;
    return m_pCombo->itemText(nEntry).toStdString();
}

// Rebuilds the list from the registry and then loads the entry it selects. A name passed in wins;
// with nothing selected before, the last confirmed scheme is taken; otherwise the earlier
// selection is kept. A name that is not found falls back to entry 0, "(Previous)".
void CSimPlantSettingsDlg::FillCombo(const std::string& select)
{
    // Must be read before clear(), which loses both the index and the text.
    const bool bSelected = m_pCombo->currentIndex() >= 0;
    const QString remembered = m_pCombo->currentText();
    m_pCombo->clear();
    m_pCombo->AddItemRes(0, IDS_PREVIOUS);
    m_pCombo->AddItemRes(1, IDS_STANDARD);
    for (const std::string& name : m_schemes.UserSchemes())
        m_pCombo->AddItem(kDataUser, QString::fromStdString(name));
    // User schemes are looked for after the two built-in entries.
    auto find = [this](const QString& text) {
        for (int i = kDataUser; i < m_pCombo->count(); ++i)
            if (m_pCombo->itemText(i) == text)
                return i;
        return -1;
    };
    int at = 0;
    if (!select.empty()) {
        at = find(QString::fromStdString(select));
    } else if (!bSelected) {
        const std::string last = m_schemes.GetLastScheme();
        if (last == CSimPlantSchemes::kPrevious)
            at = kEntryPrevious;
        else if (last == CSimPlantSchemes::kStandard)
            at = kEntryStandard;
        else
            at = find(QString::fromStdString(last));
    } else {
        at = find(remembered);
    }
    m_pCombo->setCurrentIndex(at < 0 ? 0 : at);
    // setCurrentIndex does not emit activated, so the models and the grid are brought up to date
    // by a direct call.
    OnSchemeChanged();
}

void CSimPlantSettingsDlg::OnSchemeChanged()
{
    const int entry = m_pCombo->currentIndex();
    if (entry < 0)
        return;
    // Stays empty for the built-in entries, which makes DeleteScheme do nothing for them.
    m_strScheme = entry >= kDataUser ? m_pCombo->itemText(entry).toStdString() : std::string();
    const int list = GetList();
    for (int c = 0; c < m_nChannels; ++c) {
        // The standard scheme is never stored, so its values come from the model's defaults. For
        // the others, a channel the scheme does not hold keeps its present values.
        if (entry == kEntryStandard)
            m_pPlant[c].InitDefaults(list);
        else
            m_schemes.Load(EntryName(entry), c + 1, m_pPlant[c]);
    }
    // A scheme may bring another model type and with it other rows, so the grid is rebuilt and not
    // just refreshed.
    FillGrid();
    ShowAllValues();
    UpdateToolBar();
}

void CSimPlantSettingsDlg::UpdateToolBar()
{
    // Index -1, after an edit, disables deletion just as the built-in entries do.
    m_pToolBar->EnableButton(ID_DELETE_SCHEME, m_pCombo->currentIndex() >= kDataUser);
    m_pToolBar->EnableButton(ID_COPY_CHANNELS, m_nChannels > 1);
}

void CSimPlantSettingsDlg::OnCommand(unsigned nId)
{
    // Brings a value still in the editor into the model, so that saving and copying include it.
    m_pGrid->CommitEdit();
    switch (nId) {
    case ID_SAVE_SCHEME: {
        CTextEntryDlg entry(this);
        const QString current = m_pCombo->currentText();
        // Suggests the current name only for a user scheme; the built-in names begin with "(".
        if (m_pCombo->currentIndex() >= 0 && !current.startsWith('('))
            entry.m_strText = current;
        if (entry.DoModal() == IDOK)
            SaveScheme(entry.m_strText);
        break;
    }
    case ID_DELETE_SCHEME:
        DeleteScheme();
        break;
    case ID_COPY_CHANNELS: {
        if (m_nChannels < 2)
            break;
        CCopyPlantChannelsDlg copy(this);
        copy.m_nChannels = m_nChannels;
        copy.m_nSource = 1;
        if (copy.DoModal() == IDOK)
            CopyChannels(copy.m_nSource, copy.m_aTargets);
        break;
    }
    default:
        break;
    }
}

bool CSimPlantSettingsDlg::SaveScheme(const QString& typed)
{
    // The comparison below uses the cleaned name: typing "a.b" asks about replacing an existing
    // "a_b".
    const std::string name = CSimPlantSchemes::SchemeName(typed.toStdString());
    if (name.empty())
        return false;
    for (int i = 1; i < m_pCombo->count(); ++i) {
        if (m_pCombo->itemText(i).toStdString() != name)
            continue;
        if (!platform::MessageBeep())
            QApplication::beep();
        if (Ask(IDS_ASK_REPLACE, name) != CCorePrompts::kIdYes)
            return false;
        break;
    }
    m_schemes.SaveAll(name, m_pPlant, m_nChannels);
    FillGrid();
    ShowAllValues();
    // Reads the names from the registry, so it must follow SaveAll to find the new scheme and
    // select it.
    FillCombo(name);
    UpdateToolBar();
    return true;
}

void CSimPlantSettingsDlg::DeleteScheme()
{
    if (m_strScheme.empty())
        return;
    if (Ask(IDS_ASK_DELETE) != CCorePrompts::kIdYes)
        return;
    m_schemes.Delete(m_strScheme);
    m_strScheme.clear();
    // The combo box still shows the deleted name, which is no longer found. The selection falls
    // back to "(Previous)", and its values are loaded.
    FillCombo({});
    UpdateToolBar();
}

void CSimPlantSettingsDlg::CopyChannels(int nSource, const std::vector<int>& targets)
{
    // Channel numbers count from 1 here, while m_pPlant is indexed from 0.
    if (nSource < 1 || nSource > m_nChannels)
        return;
    const int list = GetList();
    const CPlantModel& source = m_pPlant[nSource - 1];
    for (const int target : targets) {
        if (target < 1 || target > m_nChannels || target == nSource)
            continue;
        // The first pass may rebuild the target's list (another model type); the second
        // fills the new one.
        for (int pass = 0; pass < 2; ++pass)
            m_pPlant[target - 1].CopySettings(source, list);
    }
    FillGrid();
    ShowAllValues();
    // The values are no stored scheme's any more.
    m_pCombo->setCurrentIndex(-1);
    UpdateToolBar();
}

// Shared by OK and Cancel. The timer stops first, so that no refresh runs while the dialog closes.
// Committing the editor here is harmless for Cancel, which reverts the settings afterwards.
void CSimPlantSettingsDlg::SavePlacement()
{
    m_timer.stop();
    if (m_pGrid) {
        m_pGrid->CommitEdit();
        m_pGrid->SaveColWidths();
    }
    SaveWindowPos(this, m_strWindowName.c_str());
}

void CSimPlantSettingsDlg::OnOK()
{
    SavePlacement();
    // Edited values belong to no named scheme and are confirmed as "(Previous)". Selecting it in
    // code does not call OnSchemeChanged, which would load the old stored values over the edited
    // ones.
    if (m_pCombo->currentIndex() < 0)
        m_pCombo->setCurrentIndex(kEntryPrevious);
    const int entry = m_pCombo->currentIndex();
    m_schemes.SetLastScheme(EntryName(entry));
    // Only this entry is written back. For the others the name is enough, since their values are
    // stored already or are the defaults.
    if (entry == kEntryPrevious)
        m_schemes.SaveAll(CSimPlantSchemes::kPrevious, m_pPlant, m_nChannels);
    // The edit buffers take effect in the models only here; until then OnCancel can still drop
    // them.
    for (int c = 0; c < m_nChannels; ++c)
        m_pPlant[c].ApplySettings(GetList());
    CDialog::OnOK();
}

void CSimPlantSettingsDlg::OnCancel()
{
    SavePlacement();
    // Also undoes the schemes loaded while the dialog was open, including the one from
    // OnInitDialog. Schemes saved or deleted meanwhile stay so in the registry.
    for (int c = 0; c < m_nChannels; ++c)
        m_pPlant[c].RevertSettings(GetList());
    CDialog::OnCancel();
}
