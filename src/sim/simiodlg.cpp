// The I/O panel dialogs: layouts by template, binding by control id, keys.
#include "sim/simiodlg.h"

#include "sim/checkbutton.h"
#include "sim/numericedit.h"
#include "ui/dlgitem.h"
#include "ui/valueedit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One width for entries and readouts, in Qt's device-independent pixels, so the value columns of a
// panel line up whichever kind of field a row holds.
constexpr int kFieldWidth = 70;

} // namespace

// ---- CSimIoDlg ------------------------------------------------------------------------------

CSimIoDlg::CSimIoDlg(unsigned nTemplateId, QWidget* pParent) : CDialog(nTemplateId, pParent)
{
    // A panel inside the view, not a window of its own, painted over the background.
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(true);
}

// Builds the controls, binds them, then sizes and shows the panel; Bind finds controls by id, so
// Create has to come first. A null parent leaves the present parent in place. On failure the
// method returns before show, and the caller must not rely on the slot pointers.
bool CSimIoDlg::CreateChild(QWidget* pParent)
{
    if (pParent && parentWidget() != pParent) {
        // In Qt, setParent with a parent alone resets the window flags and hides the widget, which
        // is why the flags are set again here and show is called at the end.
        setParent(pParent);
        setWindowFlags(Qt::Widget);
    }
    if (!Create() || !Bind())
        return false;
    adjustSize();
    show();
    return true;
}

// Fills the slot arrays from the Bindings table: entry i of a binding pairs slot nSlot + i with
// control id nFirstId + i, so the ids of one binding must be consecutive. A missing control, or
// one of the wrong class, leaves a null pointer in its slot and makes the result false, but the
// loop goes on and binds the rest.
bool CSimIoDlg::Bind()
{
    bool bComplete = true;
    for (const SBinding& b : Bindings()) {
        // Slots from kSlots upwards are skipped without affecting the result, so a table that is
        // too long still counts as complete.
        for (size_t i = 0; i < b.nCount && b.nSlot + i < kSlots; ++i) {
            const size_t slot = b.nSlot + i;
            QWidget* w = GetDlgItem(b.nFirstId + static_cast<int>(i));
            bool bBound = false;
            switch (b.array) {
            case kEntry:
                // The dynamic_cast serves as both lookup check and type check: it gives null for a
                // null widget as well as for one of another class.
                bBound = (m_aEntry[slot] = dynamic_cast<CNumericEdit*>(w)) != nullptr;
                break;
            case kDigitalIn:
                bBound = (m_aDigitalIn[slot] = dynamic_cast<QCheckBox*>(w)) != nullptr;
                break;
            case kReadout:
                bBound = (m_aReadout[slot] = dynamic_cast<CValueEdit*>(w)) != nullptr;
                break;
            case kEntryLabel:
                bBound = (m_aEntryLabel[slot] = dynamic_cast<QLabel*>(w)) != nullptr;
                break;
            case kReadoutLabel:
                bBound = (m_aReadoutLabel[slot] = dynamic_cast<QLabel*>(w)) != nullptr;
                break;
            case kOutput:
                bBound = (m_aOutput[slot] = dynamic_cast<CValueEdit*>(w)) != nullptr;
                break;
            case kGroupLabel:
                bBound = (m_aGroupLabel[slot] = dynamic_cast<QLabel*>(w)) != nullptr;
                break;
            case kDigitalOut:
                bBound = (m_aDigitalOut[slot] = dynamic_cast<CCheckButton*>(w)) != nullptr;
                break;
            case kOutputLabel:
                bBound = (m_aOutputLabel[slot] = dynamic_cast<QLabel*>(w)) != nullptr;
                break;
            case kStatus:
                bBound = (m_aStatus[slot] = dynamic_cast<CCheckButton*>(w)) != nullptr;
                break;
            case kStatic:
                bBound = (m_aStatic[slot] = dynamic_cast<QLabel*>(w)) != nullptr;
                break;
            }
            bComplete = bComplete && bBound;
        }
    }
    return bComplete;
}

void CSimIoDlg::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F1) {
        if (const unsigned topic = F1Topic())
            ShowHelp(topic);
        // F1 is consumed even when the topic is 0, so it does not travel on to the parent widget.
        pEvent->accept();
        return;
    }
    // Enter and Escape reach OnOK and OnCancel, which keep the panel.
    CDialog::keyPressEvent(pEvent);
}

// Generic layout, driven by the same Bindings table that Bind reads, so a panel normally needs
// only its table. Slot numbers set the order on screen: controls sharing a slot share a row,
// whatever their ids. A control that is left out here cannot be found by Bind later.
void CSimIoDlg::CreateControls()
{
    // The ids of each array by slot (0: none).
    std::array<std::array<int, kSlots>, kStatic + 1> ids{};
    // Turns the bindings into ids by slot, with the same bound on kSlots as Bind. The table is
    // sized by kStatic, so kStatic must remain the highest EArray value.
    for (const SBinding& b : Bindings())
        for (size_t i = 0; i < b.nCount && b.nSlot + i < kSlots; ++i)
            ids[b.array][b.nSlot + i] = b.nFirstId + static_cast<int>(i);
    auto any = [&](EArray a) { return std::any_of(ids[a].begin(), ids[a].end(), [](int id) { return id != 0; }); };
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(6, 6, 6, 6);

    // Labels alone do not bring up the group; it takes at least one entry, digital input or
    // readout. A panel with outputs only gets no empty input box.
    if (any(kEntry) || any(kDigitalIn) || any(kReadout)) {
        QGroupBox* pGroup = AddGroup(IDC_SIM_INPUTS);
        auto* pGrid = new QGridLayout(pGroup);
        int row = 0;
        // Entries with their labels; a readout without a label of its own beside them.
        for (size_t k = 0; k < kSlots; ++k) {
            // A readout with its own label is kept back for the rows below. With 8 entries, 8
            // entry labels and 8 unlabelled readouts, each of rows 0 to 7 holds label, entry and
            // readout.
            const bool bLabelled = ids[kReadoutLabel][k] != 0;
            if (!ids[kEntry][k] && !ids[kEntryLabel][k] && (!ids[kReadout][k] || bLabelled))
                continue;
            // The entry is made before its label because AddStatic is given the entry's pointer,
            // which is null when the slot holds only a label.
            CNumericEdit* pEntry = ids[kEntry][k] ? AddEntry(ids[kEntry][k]) : nullptr;
            if (ids[kEntryLabel][k])
                pGrid->addWidget(AddStatic(ids[kEntryLabel][k], pEntry), row, 0);
            if (pEntry)
                pGrid->addWidget(pEntry, row, 1);
            if (ids[kReadout][k] && !bLabelled)
                pGrid->addWidget(AddReadout(ids[kReadout][k]), row, 2);
            ++row;
        }
        // Labelled readouts follow on rows of their own; a readout label whose slot has no readout
        // is not created.
        for (size_t k = 0; k < kSlots; ++k) {
            if (!ids[kReadout][k] || !ids[kReadoutLabel][k])
                continue;
            pGrid->addWidget(AddStatic(ids[kReadoutLabel][k]), row, 0);
            pGrid->addWidget(AddReadout(ids[kReadout][k]), row++, 1);
        }
        int column = 0;
        for (size_t k = 0; k < kSlots; ++k) {
            if (!ids[kDigitalIn][k])
                continue;
            // Digital inputs go two to a row, the second spanning columns 1 and 2 to fill the
            // three-column grid. Thirteen inputs take six full rows and one half row; row is not
            // advanced after the odd one, as nothing follows it in this grid.
            pGrid->addWidget(AddCheck(ids[kDigitalIn][k]), row, column, 1, column == 0 ? 1 : 2);
            if (++column == 2) {
                column = 0;
                ++row;
            }
        }
        pLayout->addWidget(pGroup);
    }

    if (any(kOutput) || any(kDigitalOut) || any(kStatus) || any(kStatic)) {
        QGroupBox* pGroup = AddGroup(IDC_SIM_OUTPUTS);
        auto* pGrid = new QGridLayout(pGroup);
        int row = 0;
        // Static texts come first, each across all four columns, so the output rows start beneath
        // them.
        for (size_t k = 0; k < kSlots; ++k)
            if (ids[kStatic][k])
                pGrid->addWidget(AddStatic(ids[kStatic][k]), row++, 0, 1, 4);
        for (size_t k = 0; k < kSlots; ++k) {
            // An output label alone does not open a row: its slot also needs a group label, an
            // analog output or a digital output, otherwise the label is never created.
            if (!ids[kGroupLabel][k] && !ids[kOutput][k] && !ids[kDigitalOut][k])
                continue;
            if (ids[kGroupLabel][k])
                pGrid->addWidget(AddStatic(ids[kGroupLabel][k]), row, 0);
            if (ids[kOutput][k])
                pGrid->addWidget(AddReadout(ids[kOutput][k]), row, 1);
            if (ids[kDigitalOut][k])
                pGrid->addWidget(AddIndicator(ids[kDigitalOut][k]), row, 2);
            if (ids[kOutputLabel][k])
                pGrid->addWidget(AddStatic(ids[kOutputLabel][k]), row, 3);
            ++row;
        }
        // Status indicators close the group, one to a row over the full width, since they have no
        // label control beside them.
        for (size_t k = 0; k < kSlots; ++k) {
            if (!ids[kStatus][k])
                continue;
            CCheckButton* pStatus = AddIndicator(ids[kStatus][k]);
            SetDlgTextControl(pStatus);
            pGrid->addWidget(pStatus, row++, 0, 1, 4);
        }
        pLayout->addWidget(pGroup);
    }
    // Spare height collects below the groups instead of stretching them.
    pLayout->addStretch(1);
}

CNumericEdit* CSimIoDlg::AddEntry(int nId)
{
    auto* p = AddControl(new CNumericEdit(this), nId);
    p->setFixedWidth(kFieldWidth);
    return p;
}

CValueEdit* CSimIoDlg::AddReadout(int nId)
{
    auto* p = AddControl(new CValueEdit(this), nId);
    p->setFixedWidth(kFieldWidth);
    return p;
}

CCheckButton* CSimIoDlg::AddIndicator(int nId)
{
    auto* p = AddControl(new CCheckButton(this), nId);
    // An indicator: the user never changes it.
    p->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without focus the indicator cannot be reached with the Tab key either, so the keyboard
    // cannot toggle it.
    p->setFocusPolicy(Qt::NoFocus);
    return p;
}

// ---- CSimIoDlgQvx1 -------------------------------------------------------------------------

unsigned CSimIoDlgQvx1::TemplateOf(int nDeviceType)
{
    // Types 6 and 20 take the wide template, every other value the normal one. The result is
    // needed before the base class is constructed, so this must not depend on object state.
    return nDeviceType == 6 || nDeviceType == 20 ? IDD_SIM_IO_QVX1_WIDE : IDD_SIM_IO_QVX1;
}

CSimIoDlgQvx1::CSimIoDlgQvx1(int nDeviceType, QWidget* pParent)
    : CSimIoDlgQvx1(TemplateOf(nDeviceType), nDeviceType, pParent)
{
}

// Takes the template separately from the device type, so a derived panel can fix its template.
// CSimIoDlgSinta does so and keeps the stacked layout even for types 6 and 20.
CSimIoDlgQvx1::CSimIoDlgQvx1(unsigned nTemplateId, int nDeviceType, QWidget* pParent) : CSimIoDlg(nTemplateId, pParent)
{
    m_nDeviceType = nDeviceType;
}

std::vector<CSimIoDlg::SBinding> CSimIoDlgQvx1::Bindings() const
{
    // The two readouts and their labels are bound one by one, so their ids need not be neighbours;
    // the other ranges must be consecutive. CreateControls below does not read this table, so a
    // change to ids or counts has to be made in both places.
    return {
        {kEntry, 0, IDC_SIM_ENTRY1, 3},
        {kDigitalIn, 0, IDC_SIM_DIGITAL_IN1, 4},
        {kReadout, 0, IDC_SIM_READOUT1, 1},
        {kReadout, 1, IDC_SIM_READOUT2, 1},
        {kEntryLabel, 0, IDC_SIM_ENTRY_LABEL1, 3},
        {kReadoutLabel, 0, IDC_SIM_READOUT_LABEL1, 1},
        {kReadoutLabel, 1, IDC_SIM_READOUT_LABEL2, 1},
        {kOutput, 0, IDC_SIM_OUTPUT1, 4},
        {kGroupLabel, 0, IDC_SIM_GROUP_LABEL1, 6},
        {kDigitalOut, 0, IDC_SIM_DIGITAL_OUT1, 6},
    };
}

// Replaces the generic layout with a fixed one, which must create every control that Bindings
// lists or Bind returns false.
void CSimIoDlgQvx1::CreateControls()
{
    // Inputs: entry fields with their labels, the digital inputs, the plant's readouts.
    QGroupBox* pInputs = AddGroup(IDC_SIM_INPUTS);
    auto* pIn = new QGridLayout(pInputs);
    int row = 0;
    for (int k = 0; k < 3; ++k, ++row) {
        CNumericEdit* pEntry = AddEntry(IDC_SIM_ENTRY1 + k);
        pIn->addWidget(AddStatic(IDC_SIM_ENTRY_LABEL1 + k, pEntry), row, 0);
        pIn->addWidget(pEntry, row, 1);
    }
    // Each check box spans the label and field columns. Entries fill rows 0 to 2, these rows 3 to
    // 6 and the readouts rows 7 and 8.
    for (int k = 0; k < 4; ++k, ++row)
        pIn->addWidget(AddCheck(IDC_SIM_DIGITAL_IN1 + k), row, 0, 1, 2);
    const int readouts[2][2] = {{IDC_SIM_READOUT_LABEL1, IDC_SIM_READOUT1}, {IDC_SIM_READOUT_LABEL2, IDC_SIM_READOUT2}};
    for (const auto& r : readouts) {
        CValueEdit* pReadout = AddReadout(r[1]);
        pIn->addWidget(AddStatic(r[0]), row, 0);
        pIn->addWidget(pReadout, row++, 1);
    }
    // Row is now 9, the first empty one; giving it the stretch keeps the filled rows together at
    // the top.
    pIn->setRowStretch(row, 1);

    // Outputs: one row per group: its label, the analog output (groups 1 to 4) and the
    // digital output.
    QGroupBox* pOutputs = AddGroup(IDC_SIM_OUTPUTS);
    auto* pOut = new QGridLayout(pOutputs);
    for (int k = 0; k < 6; ++k) {
        pOut->addWidget(AddStatic(IDC_SIM_GROUP_LABEL1 + k), k, 0);
        if (k < 4)
            pOut->addWidget(AddReadout(IDC_SIM_OUTPUT1 + k), k, 1);
        pOut->addWidget(AddIndicator(IDC_SIM_DIGITAL_OUT1 + k), k, 2);
    }
    pOut->setRowStretch(6, 1);

    // 273 stands beside the front panel (one above the other), 274 below it (side by side).
    auto* pLayout = new QGridLayout(this);
    pLayout->setContentsMargins(6, 6, 6, 6);
    pLayout->addWidget(pInputs, 0, 0);
    if (GetTemplateId() == IDD_SIM_IO_QVX1_WIDE)
        pLayout->addWidget(pOutputs, 0, 1);
    else
        pLayout->addWidget(pOutputs, 1, 0);
}

// ---- CSimIoDlgSinta -------------------------------------------------------------------------

CSimIoDlgSinta::CSimIoDlgSinta(int nDeviceType, QWidget* pParent) : CSimIoDlgQvx1(IDD_SIM_IO_QVX1, nDeviceType, pParent)
{
}

// ---- the other families ---------------------------------------------------------------------

CSimIoDlgHlm::CSimIoDlgHlm(int nDeviceType, QWidget* pParent) : CSimIoDlg(IDD_SIM_IO_HLM, pParent)
{
    m_nDeviceType = nDeviceType;
}

std::vector<CSimIoDlg::SBinding> CSimIoDlgHlm::Bindings() const
{
    // The split ranges put scattered ids into display order. Slot 1, for example, joins output
    // 1643, group label 1645 and digital output 1638 in one row. Slots 4 to 8 have no analog
    // output, so that column stays empty there.
    return {
        {kEntry, 0, 1199, 4},        {kDigitalIn, 0, 1215, 10}, {kReadout, 0, 1343, 2},    {kEntryLabel, 0, 1451, 4},
        {kReadoutLabel, 0, 1552, 2}, {kOutput, 0, 1266, 1},     {kOutput, 1, 1643, 2},     {kOutput, 3, 1650, 1},
        {kGroupLabel, 0, 1496, 1},   {kGroupLabel, 1, 1645, 4}, {kGroupLabel, 5, 1504, 1}, {kGroupLabel, 6, 1649, 1},
        {kGroupLabel, 7, 1502, 2},   {kDigitalOut, 0, 1303, 1}, {kDigitalOut, 1, 1638, 4}, {kDigitalOut, 5, 1311, 1},
        {kDigitalOut, 6, 1642, 1},   {kDigitalOut, 7, 1309, 2},
    };
}

CSimIoDlgIrv::CSimIoDlgIrv(int nDeviceType, QWidget* pParent) : CSimIoDlg(IDD_SIM_IO_IRV, pParent)
{
    m_nDeviceType = nDeviceType;
}

std::vector<CSimIoDlg::SBinding> CSimIoDlgIrv::Bindings() const
{
    // Slots, not ids, give the order: digital outputs run 1303 to 1306, 1313 to 1315, 1307, 1316,
    // 1317, 1308, 1309 in slots 0 to 11. The output labels are split at the same slots, so each
    // stays beside its indicator; a change to one list needs the same change in the other.
    return {
        {kEntry, 0, 1199, 5},       {kEntry, 5, 1209, 1},       {kDigitalIn, 0, 1215, 6},   {kDigitalIn, 6, 1225, 7},
        {kEntryLabel, 0, 1451, 5},  {kEntryLabel, 5, 1461, 1},  {kOutput, 0, 1266, 4},      {kOutput, 4, 1276, 2},
        {kGroupLabel, 0, 1496, 4},  {kGroupLabel, 4, 1506, 2},  {kDigitalOut, 0, 1303, 4},  {kDigitalOut, 4, 1313, 3},
        {kDigitalOut, 7, 1307, 1},  {kDigitalOut, 8, 1316, 2},  {kDigitalOut, 10, 1308, 2}, {kOutputLabel, 0, 1531, 4},
        {kOutputLabel, 4, 1541, 3}, {kOutputLabel, 7, 1535, 1}, {kOutputLabel, 8, 1544, 2}, {kOutputLabel, 10, 1536, 2},
    };
}

CSimIoDlgNpx2::CSimIoDlgNpx2(QWidget* pParent) : CSimIoDlg(IDD_SIM_IO_NPX_ANALOG, pParent) {}

std::vector<CSimIoDlg::SBinding> CSimIoDlgNpx2::Bindings() const
{
    // No readout labels are listed, which is what places each readout beside its entry.
    return {{kEntry, 0, 1199, 8}, {kReadout, 0, 1343, 8}, {kEntryLabel, 0, 1451, 8}};
}

CSimIoDlgNpx1::CSimIoDlgNpx1(QWidget* pParent) : CSimIoDlg(IDD_SIM_IO_NPX_DIGITAL, pParent) {}

std::vector<CSimIoDlg::SBinding> CSimIoDlgNpx1::Bindings() const
{
    // Only outputs are listed, so the generic layout builds just the output group, with eight rows
    // of label and indicator.
    return {{kDigitalOut, 0, 1282, 8}, {kGroupLabel, 0, 1512, 8}};
}

CSimIoDlgQv800C::CSimIoDlgQv800C(QWidget* pParent) : CSimIoDlgNpx2(IDD_SIM_IO_QV800_INPUTS, pParent) {}

std::vector<CSimIoDlg::SBinding> CSimIoDlgQv800C::Bindings() const
{
    // Extends the inherited table, so changes to the base panel's ids apply here too. The four
    // digital inputs land in two rows under the eight entry rows.
    std::vector<SBinding> b = CSimIoDlgNpx2::Bindings();
    b.push_back({kDigitalIn, 0, 1215, 4});
    return b;
}

CSimIoDlgQv800B::CSimIoDlgQv800B(QWidget* pParent) : CSimIoDlg(IDD_SIM_IO_QV800_16, pParent) {}

std::vector<CSimIoDlg::SBinding> CSimIoDlgQv800B::Bindings() const
{
    // Needs kSlots to be at least 16; with fewer, the last rows would vanish and Bind would still
    // succeed.
    return {{kEntry, 0, 1199, 16}, {kReadout, 0, 1343, 16}, {kEntryLabel, 0, 1451, 16}};
}

CSimIoDlgQv800A::CSimIoDlgQv800A(QWidget* pParent) : CSimIoDlg(IDD_SIM_IO_QV800_OUTPUTS, pParent) {}

std::vector<CSimIoDlg::SBinding> CSimIoDlgQv800A::Bindings() const
{
    // Static text 1390 is given slot 0 so that it stands above 1389. The sixteen digital outputs
    // then take rows 2 to 17, the first eight of them with a group label and an analog output, and
    // the status indicators rows 18 to 22.
    return {{kStatic, 0, 1390, 1},     {kStatic, 1, 1389, 1}, {kDigitalOut, 0, 1282, 16},
            {kGroupLabel, 0, 1512, 8}, {kStatus, 0, 1303, 5}, {kOutput, 0, 1266, 8}};
}
