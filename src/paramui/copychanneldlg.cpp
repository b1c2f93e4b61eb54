// The copy-channel dialog: groups of per-channel values copied from one channel to others.
#include "paramui/copychanneldlg.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "ui/datacombobox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Ids of the labels of the template.
enum : int { IDC_LABEL_SOURCE = 4001, IDC_LABEL_TARGETS = 4002, IDC_LABEL_CONFIG = 4003, IDC_LABEL_PARAM = 4004 };

// The resource text is itself the printf format, so it has to take exactly one int. If it is
// empty, the bare number is shown, so channel 3 becomes "3". Output longer than 127 characters is
// cut off by snprintf.
QString ChannelText(int nChannel)
{
    const std::string fmt = LoadResString(CCopyChannelDlg::kChannelTextId);
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt.empty() ? "%d" : fmt.c_str(), nChannel);
    return QString::fromStdString(buf);
}

// In MultiSelection mode a click toggles one item and leaves the others selected, so several
// targets or groups can be picked without a modifier key.
QListWidget* MakeList()
{
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setMinimumSize(200, 120);
    return list;
}

} // namespace

CCopyChannelDlg::CCopyChannelDlg(int nChannel, CParamSet* pParamSet, QWidget* pParent)
    : CDialog(IDD_COPY_CHANNEL, pParent), m_nChannel(nChannel), m_pParamSet(pParamSet)
{
    SetHelpTopic(kHelpId);
}

// Only builds and wires the controls; the lists stay empty until OnInitDialog, which needs the
// pointers set here.
void CCopyChannelDlg::CreateControls()
{
    m_pSource = AddControl(new CDataComboBox, IDC_COPY_SOURCE);
    m_pTargets = AddControl(MakeList(), IDC_COPY_TARGETS);
    m_pConfig = AddControl(MakeList(), IDC_COPY_CONFIG_GROUPS);
    m_pParam = AddControl(MakeList(), IDC_COPY_PARAM_GROUPS);
    // Left the channels (source above the targets), right the groups.
    auto* left = new QVBoxLayout;
    left->addWidget(AddStatic(IDC_LABEL_SOURCE, m_pSource));
    left->addWidget(m_pSource);
    left->addSpacing(8);
    left->addWidget(AddStatic(IDC_LABEL_TARGETS, m_pTargets));
    left->addWidget(m_pTargets, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(AddStatic(IDC_LABEL_CONFIG, m_pConfig));
    right->addWidget(m_pConfig, 1);
    right->addSpacing(8);
    right->addWidget(AddStatic(IDC_LABEL_PARAM, m_pParam));
    right->addWidget(m_pParam, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addSpacing(8);
    columns->addLayout(right);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns);
    outer->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));

    // A new source changes which channels may be targets, so the target list is rebuilt and its
    // selection is lost. FillTargets blocks that list's signals, so UpdateOk has to be called here
    // as well.
    connect(m_pSource, &QComboBox::currentIndexChanged, this, [this](int) {
        FillTargets();
        UpdateOk();
    });
    for (QListWidget* list : {m_pConfig, m_pParam, m_pTargets})
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
}

bool CCopyChannelDlg::OnInitDialog()
{
    HideHelpButton(this);
    if (!m_pParamSet)
        return false;

    const int nUsed = m_pParamSet->GetUsedChannels();
    {
        // Adding the first item to an empty combo box makes it current and would emit
        // currentIndexChanged. The block keeps the handler from running on a half-filled list; the
        // explicit calls at the end do its work once.
        const QSignalBlocker block(m_pSource);
        for (int c = 1; c <= nUsed; ++c)
            m_pSource->AddItem(c, ChannelText(c));
        m_pSource->FitDropHeight();
        m_pSource->SelectByData(m_nChannel, true);
    }

    const CDeviceType& d = m_pParamSet->m_Device;
    const bool bModular = d.m_bIsOrsolanModular || d.m_bIsSoftController;
    // Both FillGroups calls append to the same arrays and continue the same group count, so these
    // are reset once, before the first call. With 3 configuration groups, numbered 0 to 2, the
    // parameter groups start at 3.
    m_arrNames.clear();
    m_arrGroupOf.clear();
    m_nGroups = 0;
    FillGroups(bModular ? "COPY_CNF_CHANNEL_CONTR" : "CONFIG", m_pConfig);
    FillGroups(bModular ? "COPY_PAR_CHANNEL_CONTR" : "PARA", m_pParam);

    FillTargets();
    UpdateOk();
    return true;
}

// Reads the item names of a section, then each item's own section for its title and value names. A
// section that can't be entered leaves the list empty.
void CCopyChannelDlg::FillGroups(const char* section, QListWidget* pList)
{
    CVyArchive& tree = m_pParamSet->m_DescTree;
    if (!tree.EnterSection(section))
        return;
    // The names are collected first because the loop below enters other sections of the same tree,
    // which would disturb an enumeration still in progress.
    std::vector<std::string> items;
    std::string key, value;
    while (tree.GetNextItem(key, value, "item"))
        items.push_back(value);

    for (const std::string& item : items) {
        if (!tree.EnterSection(item))
            continue;
        int16_t nChannel = 0;
        // Only items with a positive "channel" entry become groups. A skipped item uses up no
        // group number, so the numbers stay without gaps.
        if (!tree.GetShort("channel", nChannel) || nChannel <= 0)
            continue;
        std::string title, text;
        tree.GetString("title", title);
        std::vector<std::string> values;
        while (tree.GetNextItem(key, value, "value"))
            values.push_back(value);

        m_pParamSet->QueryNameText(title, text);
        // Only the part after the first bar is shown: "A|B" gives "B", and a text without a bar is
        // shown whole. If nothing is left, the item's section name is used.
        const size_t bar = text.find('|');
        const std::string shown = bar == std::string::npos ? text : text.substr(bar + 1);
        const int nGroup = m_nGroups++;
        auto* listItem = new QListWidgetItem(QString::fromStdString(shown.empty() ? item : shown), pList);
        listItem->setData(Qt::UserRole, nGroup);
        for (const std::string& name : values) {
            // The two arrays run in parallel: m_arrGroupOf[i] is the group of m_arrNames[i], so
            // they must always grow together.
            m_arrNames.push_back(name);
            m_arrGroupOf.push_back(static_cast<uint16_t>(nGroup));
        }
    }
}

// Lists the used channels except the source, so a channel can't be copied onto itself: with 4 used
// and source 2, the targets are 1, 3 and 4. The selection signal is blocked, so callers run
// UpdateOk afterwards.
void CCopyChannelDlg::FillTargets()
{
    const QSignalBlocker block(m_pTargets);
    m_pTargets->clear();
    const int nSource = m_pSource->GetSelData();
    const int nUsed = m_pParamSet ? m_pParamSet->GetUsedChannels() : 0;
    for (int c = 1; c <= nUsed; ++c) {
        if (c == nSource)
            continue;
        auto* item = new QListWidgetItem(ChannelText(c), m_pTargets);
        item->setData(Qt::UserRole, c);
    }
}

bool CCopyChannelDlg::IsOkEnabled() const
{
    QWidget* ok = GetDlgItem(IDOK);
    return ok && ok->isEnabled();
}

// OK needs at least one target and at least one group, which may come from either group list.
void CCopyChannelDlg::UpdateOk()
{
    const bool bGroup = !m_pConfig->selectedItems().isEmpty() || !m_pParam->selectedItems().isEmpty();
    const bool bTarget = !m_pTargets->selectedItems().isEmpty();
    if (QWidget* ok = GetDlgItem(IDOK))
        ok->setEnabled(bGroup && bTarget);
}

// Entries are addressed as name, dot, channel: for source 1 and target 3, "X.1" is copied to
// "X.3". The groups vector must hold m_nGroups flags, as it is indexed without a check.
void CCopyChannelDlg::CopyPass(int nSource, const std::vector<int>& targets, const std::vector<bool>& groups)
{
    for (const int t : targets)
        for (size_t i = 0; i < m_arrNames.size(); ++i) {
            if (!groups[m_arrGroupOf[i]])
                continue;
            const CParamEntry* from = m_pParamSet->FindEntry(m_arrNames[i] + "." + std::to_string(nSource));
            CParamEntry* to = m_pParamSet->FindEntry(m_arrNames[i] + "." + std::to_string(t));
            // A value that lacks an entry for either channel is skipped, and the rest are still
            // copied.
            if (from && to)
                to->CopyFrom(*from);
        }
    // These steps run once per pass, after all targets are written, so the second pass starts from
    // recalculated values.
    m_pParamSet->StoreValues();
    m_pParamSet->Recalculate();
    m_pParamSet->PackValues(false);
    m_pParamSet->ValidateValues();
}

void CCopyChannelDlg::OnOK()
{
    // The button's enabled state is the only record that the selection is complete, so a call that
    // arrives while it is disabled does nothing.
    if (!IsOkEnabled() || !m_pParamSet)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<bool> groups(static_cast<size_t>(m_nGroups), false);
    for (QListWidget* list : {m_pConfig, m_pParam})
        for (const QListWidgetItem* item : list->selectedItems()) {
            // The number stored by FillGroups leads from the list item back to its flag, whichever
            // of the two lists it is in.
            const int g = item->data(Qt::UserRole).toInt();
            if (g >= 0 && g < m_nGroups)
                groups[static_cast<size_t>(g)] = true;
        }
    std::vector<int> targets;
    for (const QListWidgetItem* item : m_pTargets->selectedItems())
        targets.push_back(item->data(Qt::UserRole).toInt());
    const int nSource = m_pSource->GetSelData();
    // Twice: values that the first pass's recalculation makes available (or limits it
    // widens) are copied in the second.
    for (int pass = 0; pass < 2; ++pass)
        CopyPass(nSource, targets, groups);
    // Qt stacks override cursors, so this must match the set call above; a return added in between
    // would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    EndDialog(IDOK);
}
