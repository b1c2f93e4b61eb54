// The choice of the sections of a project printout.
#include "paramui/printselectdlg.h"

#include "appcore/locstring.h"
#include "platform/registry.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr const char* kSection = "PrintSelect";
constexpr unsigned kHelpTopic = 1028;
} // namespace

CPrintSelectDlg::CPrintSelectDlg(QWidget* pParent) : CDialog(IDD_PRINT_SELECT, pParent)
{
    SetHelpTopic(kHelpTopic);
}

// The key holds the whole 32-bit identifier in decimal, so two sections that share a string
// resource but differ in the upper half keep separate choices.
std::string CPrintSelectDlg::ProfileKey(uint32_t id)
{
    return "Item." + std::to_string(id);
}

void CPrintSelectDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_list = AddControl(new QListWidget(this), IDC_PRINT_SELECT_LIST);
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setMinimumSize(320, 300);
    pLayout->addWidget(AddStatic(IDC_PRINT_SELECT_LABEL, m_list));
    pLayout->addWidget(m_list, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelChange(); });
}

bool CPrintSelectDlg::OnInitDialog()
{
    m_list->clear();
    CRegistry& reg = CRegistry::Instance();
    for (uint32_t id : m_aSections) {
        CLocString text;
        // The lower 16 bits of the identifier name the text resource and the upper 16 bits are the
        // number put into that text. For example 0x00020064 formats resource 100 with the number
        // 2.
        text.FormatRes(id & 0xFFFF, static_cast<int>(id >> 16));
        auto* item = new QListWidgetItem(QString::fromStdString(text), m_list);
        item->setData(Qt::UserRole, static_cast<qulonglong>(id));
        item->setSelected(reg.GetProfileInt(kSection, ProfileKey(id), 1) != 0);
    }
    // Called directly because an empty list, or one where nothing was preselected, causes no
    // selection change that would disable OK.
    OnSelChange();
    return true;
}

void CPrintSelectDlg::OnSelChange()
{
    if (auto* ok = qobject_cast<QPushButton*>(GetDlgItem(IDOK)))
        ok->setEnabled(!m_list->selectedItems().isEmpty());
}

void CPrintSelectDlg::OnOK()
{
    // The offered identifiers can be dropped here because each list item carries its own; the
    // chosen ones come back in list order.
    m_aSections.clear();
    CRegistry& reg = CRegistry::Instance();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const auto id = static_cast<uint32_t>(item->data(Qt::UserRole).toULongLong());
        // Deselected sections are written too, since a missing entry reads as selected the next
        // time.
        reg.WriteProfileInt(kSection, ProfileKey(id), item->isSelected() ? 1 : 0);
        if (item->isSelected())
            m_aSections.push_back(id);
    }
    CDialog::OnOK();
}
