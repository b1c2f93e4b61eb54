// The module grid of a Sinta coupler and the module selection dialog.
#include "project/sintamodulegrid.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "project/sintamodulelist.h"
#include "project/vaskoradoc.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

// Shows a coupler's modules in a table and lets the user pick those in state 0. Fill writes record
// k to row k + 1, below the title row, and the OK check and OnOK use the same offset to get back
// from row to record. The list and parameter set must be assigned before DoModal, because
// OnInitDialog hands them to the grid and then runs Setup before Fill. The registered runner edits
// a copy of the document's modules and returns only the selection flags, after OK.
CSintaModuleGrid::CSintaModuleGrid(QWidget* pParent) : CVSFlexGridX(pParent) {}

void CSintaModuleGrid::Setup(unsigned nCtrlId, QWidget* pParent)
{
    // Id 0 skips attaching: the dialog has already placed the grid in its own layout.
    if (nCtrlId != 0)
        Attach(nCtrlId, pParent);
    SetCols(4);
    SetRows(1);
    SetFixedRows(1);
    SetFixedCols(0);
    SetColWidths("300, 2000, 1200, 3500");
    SetDispPropertyIdx(119, 2, 4);
    SetRowTextsRes(0, 0, kTitles, false);
    SetExtendedRowSelection(true);
    // The callback captures nothing, so the grid reaches it through the data pointer passed as the
    // last argument.
    SetToolTipCallback(
        [](int nRow, int nCol, std::string* pText, void* pData) {
            auto* self = static_cast<CSintaModuleGrid*>(pData);
            if (self->m_bTooltips && g_options.m_bTooltipsParameter && nRow >= 1 && nCol == 3 && pText)
                *pText = self->GetTextMatrix(nRow, 3);
        },
        this);
}

std::string CSintaModuleGrid::StateText(const SSintaModuleRecord& rec)
{
    switch (rec.wState) {
    case 0: {
        if (rec.wErrors == 0)
            return LoadResString(kStateOk);
        std::string text = LoadResString(kErrors);
        // Each set bit among the lowest four appends its text: wErrors 5 adds those of bits 0 and
        // 2, while 16 leaves the heading alone.
        for (int b = 0; b < 4; ++b)
            if (rec.wErrors & (1u << b))
                text += LoadResString(kErrorBit[b]);
        return text;
    }
    case 1:
        return LoadResString(kState1);
    case 2:
        return LoadResString(kState2);
    case 3:
        return LoadResString(kState3);
    default: {
        const std::string format = LoadResString(kStateOther);
        char text[256];
        // The plain copy stands when the resource has no %d; otherwise the state number is filled
        // in. Either way the text is cut at 255 characters.
        std::snprintf(text, sizeof text, "%s", format.c_str());
        if (format.find("%d") != std::string::npos)
            std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(rec.wState));
        return text;
    }
    }
}

void CSintaModuleGrid::Fill()
{
    SetRedraw(false);
    SetRows(1);
    if (m_pModuleList) {
        const auto& records = m_pModuleList->m_arrModules;
        SetRows(static_cast<int>(records.size()) + 1);
        for (size_t k = 0; k < records.size(); ++k) {
            const int r = static_cast<int>(k) + 1;
            const SSintaModuleRecord& rec = records[k];
            SetCellTextFormat(r, 0, "%d", r);
            SetCellText(r, 1, m_pParamSet ? SintaModuleTypeText(*m_pParamSet, rec.wHwType, false) : std::string());
            SetCellTextFormat(r, 2, "%d", static_cast<int>(rec.wBusAddress));
            SetCellText(r, 3, StateText(rec));
        }
    }
    SetRedraw(true);
    // The type texts in full: the column grows to them, never below its set width.
    const int width = columnWidth(1);
    // The width to keep is the one before this fill, so growth from an earlier fill stays even if
    // the new texts are shorter.
    resizeColumnToContents(1);
    if (columnWidth(1) < width)
        setColumnWidth(1, width);
}

// ---- module selection -------------------------------------------------------------------

CSintaModuleSelectDlg::CSintaModuleSelectDlg(QWidget* pParent) : CDialog(IDD_SINTA_MODULE_SELECT, pParent) {}

void CSintaModuleSelectDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_grid = AddControl(new CSintaModuleGrid(this), kGridId);
    m_grid->setMinimumSize(520, 260);
    pLayout->addWidget(m_grid, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL}));
}

bool CSintaModuleSelectDlg::OnInitDialog()
{
    m_grid->m_pModuleList = m_pModuleList;
    m_grid->m_pParamSet = m_pParamSet;
    m_grid->Setup(0, nullptr);
    m_grid->Fill();
    // Connected after Fill, so filling can't trigger the check; the direct call below sets the
    // button's first state.
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateOkButton(); });
    UpdateOkButton();
    return true;
}

void CSintaModuleSelectDlg::UpdateOkButton()
{
    bool any = false;
    const int records = m_pModuleList ? static_cast<int>(m_pModuleList->m_arrModules.size()) : 0;
    for (int r = 1; r < m_grid->GetRows(); ++r) {
        if (!m_grid->IsRowSelected(r))
            continue;
        // The row test comes first: without a list, records is 0 and the null pointer is never
        // reached.
        if (r > records || m_pModuleList->m_arrModules[static_cast<size_t>(r - 1)].wState != 0) {
            // Unblocked, the deselection would signal and re-enter this method. The view misses
            // the signal too, hence the explicit repaint.
            const QSignalBlocker block(m_grid->selectionModel());
            const QItemSelection range(m_grid->model()->index(r, 0), m_grid->model()->index(r, m_grid->GetCols() - 1));
            m_grid->selectionModel()->select(range, QItemSelectionModel::Deselect);
            m_grid->viewport()->update();
        } else
            any = true;
    }
    if (auto* ok = GetItem<QPushButton>(IDOK))
        ok->setEnabled(any);
}

void CSintaModuleSelectDlg::OnOK()
{
    if (m_pModuleList) {
        auto& records = m_pModuleList->m_arrModules;
        // Every record is written, so flags from an earlier choice are cleared to 0.
        for (size_t k = 0; k < records.size(); ++k)
            records[k].dwSelected = m_grid->IsRowSelected(static_cast<int>(k) + 1) && records[k].wState == 0 ? 1 : 0;
    }
    CDialog::OnOK();
}

// ---- the document's module choice ----------------------------------------------------------

void CSintaModuleSelectDlg::RegisterAsModuleSelect()
{
    CVaskoraDoc::SetModuleSelectRunner([](CVaskoraDoc& doc, std::vector<SCouplerModule>& modules) {
        CSintaModuleList list;
        list.m_arrModules = modules;
        CSintaModuleSelectDlg dlg(AfxGetMainWnd());
        dlg.m_pModuleList = &list;
        // The main parameter set takes precedence; the document's current one serves only when
        // there is none.
        dlg.m_pParamSet = doc.m_pMainParamSet ? doc.m_pMainParamSet : doc.m_pParamSet;
        if (dlg.DoModal() != IDOK)
            return false;
        for (size_t k = 0; k < modules.size() && k < list.m_arrModules.size(); ++k)
            modules[k].dwSelected = list.m_arrModules[k].dwSelected;
        return true;
    });
}
