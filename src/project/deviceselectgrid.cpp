// CDeviceSelectGrid: building the rows, binding the descriptor's fields, the coupling
// rules of a change and the compare form.
#include "project/deviceselectgrid.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/modeltable.h"
#include "ui/gridcellinfo.h"
#include "project/storedplcfiles.h"

#include <filesystem>

namespace {

// Label ids of the rows.
enum : unsigned {
    IDS_SEL_HEADER = 62358,
    IDS_SEL_TYPE = 62456,
    IDS_SEL_NONE = 62458,
    IDS_SEL_UNKNOWN_TYPE = 62283,
    IDS_SEL_OPVERSION = 62411,
    IDS_SEL_ORDERCODE = 62359,
    IDS_SEL_HWOPTION = 62361,
    IDS_SEL_CONNECTOR = 62277,
    IDS_SEL_POWER = 62435,
    IDS_SEL_OUTPUT = 62412,
    // AddOptionRows adds 0 to 3 to this id for the four output rows, so 62991 to 62994 have to
    // stay their labels in that order.
    IDS_SEL_HLM_OUT1 = 62991,
    IDS_SEL_INPUT = 62363,
    IDS_SEL_HLM_IN1 = 62995,
    // This label and the next one serve the same row: this one from operating version 3 on, the
    // other below that or without a device.
    IDS_SEL_HLM_IN2 = 63205,
    IDS_SEL_HLM_IN2_ALT = 62997,
    IDS_SEL_HLM_IN3 = 63202,
    IDS_SEL_BUS = 62257,
    IDS_SEL_OPTION = 62360,
    IDS_SEL_SWOPTION = 62451,
    IDS_SEL_SERIAL = 62362,
    IDS_SEL_SWCODE = 62450,
    IDS_SEL_SWVERSION = 62455,
    IDS_SEL_PLCFILE = 62939,
};

// Rows that do not apply to a column's descriptor are bound here: no field.
int g_nDummyField = 0;

// The type shown in the type row for a type that the row folds into another.
int ShownType(int type)
{
    // TYPE_SN40_C3, for example, is shown as TYPE_SN40_C2. ReadBackOptions also uses this folding
    // to find the base type from which the bus selects a sub-type.
    switch (type) {
    case TYPE_MRX_E:
    case TYPE_WKO:
    case TYPE_DOV:
        return TYPE_MRX;
    case TYPE_PLACEHOLDER33:
    case TYPE_PLACEHOLDER34:
        return TYPE_RWBX;
    case TYPE_SN40_C1:
    case TYPE_SN40_C3:
    case TYPE_SN40_C4:
        return TYPE_SN40_C2;
    default:
        return type;
    }
}

// The bus option from which the options' read-back derives the type (see
// ReadBackOptions), -1 for a type that the bus does not select. A type chosen in the type
// row takes this bus, so that the read-back keeps it.
int BusOfSubType(int type)
{
    // These numbers have to match the switch and the byBus table in ReadBackOptions. TYPE_WKO
    // gives 2 here, and bus 2 turns TYPE_MRX back into TYPE_WKO there.
    switch (type) {
    case TYPE_MRX_E:
    case TYPE_PLACEHOLDER33:
    case TYPE_SN40_C1:
        return 1;
    case TYPE_WKO:
    case TYPE_PLACEHOLDER34:
    case TYPE_SN40_C2:
        return 2;
    case TYPE_DOV:
    case TYPE_SN40_C3:
        return 3;
    case TYPE_SN40_C4:
        return 4;
    default:
        return -1;
    }
}

// Keeps type and bus consistent after a type was chosen. A sub-type gets the bus that selects it.
// The base types TYPE_MRX and TYPE_RWBX lose a bus of 1 to 3, because the read-back would turn
// them into a sub-type: TYPE_MRX left on bus 2 would come back as TYPE_WKO. Other bus values of
// theirs stay.
void FitBusToType(CDeviceType& d)
{
    const int bus = BusOfSubType(d.m_nType);
    if (bus >= 0)
        d.m_nBus = bus;
    else if ((d.m_nType == TYPE_MRX || d.m_nType == TYPE_RWBX) && d.m_nBus >= 1 && d.m_nBus <= 3)
        d.m_nBus = 0;
}

// A type without a model gives 0, which AddItem takes as the request to show the number itself.
unsigned TypeTextId(int type)
{
    const modeltable::SModel* model = modeltable::FindModel(type);
    return model ? model->nNameId : 0;
}

// True for a descriptor with none of these family flags. It decides whether the serial number is
// shown and, with further exceptions, whether bus and option follow each other in OnCellChanged.
// The flags must be current, so UpdateFamilyFlags has to follow a change of type.
bool IsOrdinaryController(const CDeviceType& d)
{
    return !d.m_bIsMultiChannel && !d.m_bIsHlm && !d.m_bIsSintaModule && !d.m_bIsQv98 && !d.m_bIsQv108 && !d.m_bIsNpx &&
           !d.m_bIsOrsolanModular && !d.m_bIsQv800;
}

// The order code as the edition shows it, and back.
void ToEditionScheme(std::string& code)
{
    // The first matching edition wins, and without one the code stays as it is.
    if (devopt::EditionVkm400())
        CDeviceType::ToOemOrderCode(code);
    else if (devopt::EditionTx38())
        CDeviceType::ToArticleNumber(code);
    else if (devopt::EditionPardell())
        CDeviceType::ToZphOrderCode(code);
    else if (devopt::EditionBrisa())
        CDeviceType::ToCustomerOrderCode(code);
}

// Tests the editions in the same order as ToEditionScheme, so that a code typed into the grid is
// converted by the counterpart of the scheme it was shown in.
void FromEditionScheme(std::string& code)
{
    if (devopt::EditionVkm400())
        CDeviceType::FromOemOrderCode(code);
    else if (devopt::EditionTx38())
        CDeviceType::FromArticleNumber(code);
    else if (devopt::EditionPardell())
        CDeviceType::FromZphOrderCode(code);
    else if (devopt::EditionBrisa())
        CDeviceType::FromCustomerOrderCode(code);
}

// -1 stands for an unknown version. Otherwise the last decimal digit is the minor part: 47 becomes
// "4.7".
std::string VersionText(int value)
{
    if (value == -1)
        return "---";
    return std::to_string(value / 10) + "." + std::to_string(value % 10);
}

} // namespace

CDeviceSelectGrid::CDeviceSelectGrid(QWidget* pParent) : CVSFlexGridX(pParent) {}

// Every type other than TYPE_QV108 gets the TYPE_QV98 list, so callers check the type first.
const std::vector<std::string>& CDeviceSelectGrid::GetPlcFiles(int type) const
{
    return type == TYPE_QV108 ? m_plcFiles40 : m_plcFiles16;
}

// Prepares the empty grid once; later calls return at once. It has to run before Refresh, because
// AddTypeRow offers TYPE_QV98 and TYPE_QV108 only when the file lists loaded at the end of this
// method have entries.
void CDeviceSelectGrid::Setup(unsigned nCtrlId, QWidget* pDialog)
{
    if (m_bSetupDone)
        return;
    m_bSetupDone = true;
    if (pDialog)
        Attach(nCtrlId, pDialog);
    for (auto [id, value] : {std::pair{65, 0}, {103, 0}, {66, 1}, {30, 0}, {62, 1}, {28, 1}})
        SetDispProperty(id, value);
    SetCols(3);
    SetRows(1);
    SetFixedRows(1);
    SetFixedCols(1);
    for (int c = 0; c < 3; ++c)
        SetDispPropertyIdx(119, c, 1);
    SetColWidths(kColWidths);
    // The key is set before LoadColWidths, and the built-in widths come before both so that they
    // do not overwrite loaded ones.
    SetProfileKey("WindowSettings", kProfileKey);
    LoadColWidths();
    SetCellCallback([this](int nRow, int nCol, unsigned, void*) { OnCellChanged(nRow, nCol); }, this);
    const std::string folder = g_options.m_strTemplateDir;
    ListStoredPlcFiles(folder, "*.VKD", TYPE_QV98, m_plcFiles16);
    ListStoredPlcFiles(folder, "*.VKD", TYPE_QV108, m_plcFiles40);
}

// ---- row building ------------------------------------------------------------------

void CDeviceSelectGrid::AddListRow(unsigned nLabelId)
{
    // m_nRow is the build cursor. Rows are added only when the cursor passes the end, so the pass
    // for column 2 lands on the rows that column 1 created, and only column 1 writes the label.
    // The cell points to the dummy field until BindCell gives it a real one.
    ++m_nRow;
    if (GetRows() <= m_nRow)
        SetRows(m_nRow + 1);
    SetCellType(m_nRow, m_nCol, GCT_LIST);
    ClearList(m_nRow, m_nCol);
    SetCellData(m_nRow, m_nCol, reinterpret_cast<uintptr_t>(&g_nDummyField));
    if (m_nCol == 1)
        SetCellTextRes(m_nRow, 0, nLabelId);
    m_nItems = 0;
}

// Like AddListRow, but for a cell without a field: its data is 0, so GetBoundField returns null
// for it and the read-back passes over it. A row that may be edited still stays locked while the
// grid is read-only.
void CDeviceSelectGrid::AddTextRow(unsigned nLabelId, bool bEditable)
{
    ++m_nRow;
    if (GetRows() <= m_nRow)
        SetRows(m_nRow + 1);
    SetCellType(m_nRow, m_nCol, GCT_TEXT);
    SetCellData(m_nRow, m_nCol, 0);
    const bool bEdit = m_bEditable && bEditable;
    SetCellEditable(m_nRow, m_nCol, bEdit);
    SetCellEditState(bEdit);
    if (m_nCol == 1)
        SetCellTextRes(m_nRow, 0, nLabelId);
    m_nItems = 0;
}

// Adds one choice to the current cell. The count kept here tells BindCell whether there is
// anything to choose, and the row builders whether the list is still empty.
void CDeviceSelectGrid::AddItem(int nCode, unsigned nTextId)
{
    if (nTextId != 0)
        AddListItemRes(m_nRow, m_nCol, static_cast<uint32_t>(nCode), nTextId);
    else
        AddListItem(m_nRow, m_nCol, static_cast<uint32_t>(nCode), std::to_string(nCode));
    ++m_nItems;
}

// Ties the current cell to a descriptor field by storing the field's address, so the descriptor
// has to stay in place while the grid shows it. The field's value selects the list entry. With
// bSelect the field then takes over the code the list reports as selected, which keeps both in
// agreement; the shared dummy field is left alone. A list with a single item is not editable.
void CDeviceSelectGrid::BindCell(int* pField, bool bSelect)
{
    SetCellData(m_nRow, m_nCol, reinterpret_cast<uintptr_t>(pField));
    SetListSelection(m_nRow, m_nCol, static_cast<uint32_t>(*pField), bSelect);
    if (bSelect && pField != &g_nDummyField)
        *pField = static_cast<int>(GetListSelection(m_nRow, m_nCol));
    const bool bEdit = m_bEditable && m_nItems > 1;
    SetCellEditable(m_nRow, m_nCol, bEdit);
    SetCellEditState(bEdit);
}

// Colours the cell at the build cursor, so it has to be called before m_nRow or m_nCol moves on.
void CDeviceSelectGrid::SetCellEditState(bool bEditable)
{
    SetCellForeColor(m_nRow, m_nCol, kSysColorWindowText);
    SetCellBackColor(m_nRow, m_nCol, bEditable ? kEditableBack : kSysColorWindow);
}

// Returns null for the header, the label column, positions outside the grid, text cells and cells
// bound to the dummy field. A non-null result is therefore a field of one of the two descriptors.
int* CDeviceSelectGrid::GetBoundField(int nRow, int nCol)
{
    if (nRow < 1 || nRow >= GetRows() || nCol < 1 || nCol >= GetCols())
        return nullptr;
    auto* pField = reinterpret_cast<int*>(GetCellData(nRow, nCol));
    return pField == &g_nDummyField ? nullptr : pField;
}

// Adds a supported type when it is switched on or is one of the two preset types. In the second
// pass the first supported type is taken as well, and since the list is then no longer empty, the
// following ones are not.
void CDeviceSelectGrid::OfferType(int nType, unsigned nTextId, bool bSupported, bool bSwitchedOn, bool bSecondPass)
{
    if (!bSupported)
        return;
    if (bSwitchedOn || nType == m_nPresetType || nType == m_nPresetType2 || (bSecondPass && m_nItems == 0))
        AddItem(nType, nTextId);
}

// Starts a column: it records m_nTypeRow, below which AddOptionRows continues. With a descriptor
// it only fills the list; Refresh binds the cell afterwards, because the type shown may differ
// from the type stored.
void CDeviceSelectGrid::AddTypeRow(CDeviceType* pDevice)
{
    AddListRow(IDS_SEL_TYPE);
    m_nTypeRow = m_nRow;
    if (!pDevice) {
        AddItem(0, IDS_SEL_NONE);
        BindCell(&g_nDummyField, true);
        return;
    }
    if (m_bFixedType) {
        // A fixed type gives a list of one item. All coupler types appear as TYPE_SN40_C2 here,
        // which is also what ShownType returns for them when Refresh looks for the item to select.
        const int shown = IsSintaCouplerType(pDevice->m_nType) ? TYPE_SN40_C2 : pDevice->m_nType;
        if (modeltable::FindModel(shown))
            AddItem(shown, TypeTextId(shown));
        else
            AddItem(0, IDS_SEL_UNKNOWN_TYPE);
        return;
    }
    const std::vector<int> types = modeltable::SelectionTypes();
    // The second pass runs only when the first one listed nothing.
    for (int pass = 0; pass < 2 && m_nItems == 0; ++pass)
        for (int type : types) {
            // Types from 1020 on, other than couplers, are offered only for a module inside a
            // system.
            if (type >= 1020 && !IsSintaCouplerType(type) && !pDevice->m_bModuleContext)
                continue;
            // Without a stored file there would be nothing to create such a device from, so the
            // type is not offered.
            if ((type == TYPE_QV98 || type == TYPE_QV108) && GetPlcFiles(type).empty())
                continue;
            OfferType(type, TypeTextId(type), CDeviceType::FindSupportVersion(type, 0) != 0,
                      CDeviceType::IsTypeEnabled(type), pass == 1);
        }
}

// Fills the current list from the option table and tells whether a table row matched. Operating
// versions 1 and 2 form class 1, later ones class 2, and a table row with version 0 fits both.
// Codes and text ids count up together: first code 2, count 3 and text id 500 give the codes 2, 3
// and 4 with the texts 500, 501 and 502.
bool CDeviceSelectGrid::AddFamilyItems(const CDeviceType& device, int nField)
{
    const modeltable::EFamilyKind family = modeltable::OptionFamily(device);
    const int versionClass = device.m_nOpVersion > 2 ? 2 : 1;
    bool any = false;
    for (const auto& row : modeltable::OptionTexts()) {
        if (row.eFamily != family || row.nText != nField || (row.nOpVersion != 0 && row.nOpVersion != versionClass))
            continue;
        for (int k = 0; k < row.nCount; ++k)
            AddItem(row.nFirst + k, row.nId + static_cast<unsigned>(k));
        any = true;
    }
    return any;
}

// Builds the rows below the type row for the column in m_nCol, so AddTypeRow must have run. Every
// option row is added even where it does not apply, with the "none" entry and the dummy field;
// leaving one out would shift the rows of the two columns against each other. bSelect lets the
// lists write their selection back into the descriptor. For an editable descriptor the options,
// sub-type and order code are finally derived from the finished rows.
void CDeviceSelectGrid::AddOptionRows(CDeviceType* pDevice, bool bIdentity, bool bSelect)
{
    m_nRow = m_nTypeRow;
    SetDispProperty(DISP_REDRAW, 0);
    if (m_bHideEmptyColumns)
        SetColHidden(m_nCol, pDevice == nullptr);
    auto noRow = [this] {
        AddItem(0, IDS_SEL_NONE);
        BindCell(&g_nDummyField, true);
    };
    // A list row of a family field.
    auto fieldRow = [&](unsigned label, int field, int* pField) {
        AddListRow(label);
        if (pDevice && pField && AddFamilyItems(*pDevice, field))
            BindCell(pField, bSelect);
        else
            noRow();
    };
    const bool hlm = pDevice && pDevice->m_bIsHlm;

    // Operating version: the installed versions of the type.
    AddListRow(IDS_SEL_OPVERSION);
    if (pDevice) {
        // The lowest version offered: 2 for TYPE_FY45 and TYPE_QV45 in module mode, 4 for
        // TYPE_QV50_2 and TYPE_QV50B, otherwise 1.
        int first = 1;
        if ((pDevice->m_nType == TYPE_FY45 || pDevice->m_nType == TYPE_QV45) && m_bModuleMode)
            first = 2;
        else if (pDevice->m_nType == TYPE_QV50_2 || pDevice->m_nType == TYPE_QV50B)
            first = 4;
        bool ownListed = false;
        for (int v = first; v <= 16; ++v)
            if (CDeviceType::FindSupportVersion(pDevice->m_nType, v) == v) {
                AddItem(v, 0);
                ownListed = ownListed || v == pDevice->m_nOpVersion;
            }
        // The compared device may run a version that is not installed here; it is added so that
        // the cell can show it.
        if (m_nCol == 2 && !ownListed && pDevice->m_nOpVersion > 0)
            AddItem(pDevice->m_nOpVersion, 0);
        if (m_nItems == 0)
            noRow();
        else
            BindCell(&pDevice->m_nOpVersion, bSelect);
        // For these two types the version is shown but cannot be chosen.
        if (pDevice->m_nType == TYPE_QV98 || pDevice->m_nType == TYPE_QV108) {
            SetCellEditable(m_nRow, m_nCol, false);
            SetCellEditState(false);
        }
    } else
        noRow();

    // Order code (filled at the end).
    if (!devopt::EditionBrisa()) {
        // In the Brisa edition this row does not exist, which is why the code that writes to it
        // checks m_nOrderCodeRow first.
        AddTextRow(IDS_SEL_ORDERCODE, !g_options.m_bEditionExpert && pDevice);
        m_nOrderCodeRow = m_nRow;
    }

    AddListRow(IDS_SEL_HWOPTION);
    m_nHwOptionRow = m_nRow;
    if (pDevice && (pDevice->m_bIsQv98 || hlm)) {
        for (int code = 0; code < 3; ++code)
            AddItem(code, 0);
        BindCell(&pDevice->m_nHwOption, bSelect);
    } else
        noRow();
    fieldRow(IDS_SEL_CONNECTOR, DT_CONNECTOR, pDevice ? &pDevice->m_nConnector : nullptr);
    fieldRow(IDS_SEL_POWER, DT_POWER, pDevice ? &pDevice->m_nPower : nullptr);
    fieldRow(IDS_SEL_OUTPUT, DT_OUTPUT, pDevice && !hlm ? &pDevice->m_nOutput : nullptr);
    m_nOutputRow = m_nRow;
    // Hlm outputs; the first one is the option field.
    const int hlmOut[] = {DT_OPTION, DT_HLM_OUT2, DT_HLM_OUT3, DT_HLM_OUT4};
    // The addresses are formed only with a descriptor; the loop below passes them on only for an
    // Hlm device, and the other devices get "none" in these rows.
    int* hlmOutFields[] = {pDevice ? &pDevice->m_nOption : nullptr, pDevice ? &pDevice->m_nHlmOut2 : nullptr,
                           pDevice ? &pDevice->m_nHlmOut3 : nullptr, pDevice ? &pDevice->m_nHlmOut4 : nullptr};
    for (int k = 0; k < 4; ++k) {
        fieldRow(IDS_SEL_HLM_OUT1 + static_cast<unsigned>(k), hlmOut[k], hlm ? hlmOutFields[k] : nullptr);
        if (k == 0 && hlm)
            m_nOptionRow = m_nRow;
    }
    fieldRow(IDS_SEL_INPUT, DT_INPUT, pDevice && !hlm ? &pDevice->m_nInput : nullptr);
    m_nInputRow = m_nRow;
    fieldRow(IDS_SEL_HLM_IN1, DT_HLM_IN1, hlm ? &pDevice->m_nHlmIn1 : nullptr);
    fieldRow(pDevice && pDevice->m_nOpVersion > 2 ? IDS_SEL_HLM_IN2 : IDS_SEL_HLM_IN2_ALT, DT_HLM_IN2,
             hlm ? &pDevice->m_nHlmIn2 : nullptr);
    fieldRow(IDS_SEL_HLM_IN3, DT_HLM_IN3, hlm ? &pDevice->m_nHlmIn3 : nullptr);
    fieldRow(IDS_SEL_BUS, DT_BUS, pDevice ? &pDevice->m_nBus : nullptr);
    m_nBusRow = m_nRow;
    // m_nOption belongs to two rows, the first Hlm output and this one. At most one of them is
    // bound per column, so the read-back cannot take the value from the wrong list.
    fieldRow(IDS_SEL_OPTION, DT_OPTION, pDevice && !hlm ? &pDevice->m_nOption : nullptr);
    if (!hlm)
        m_nOptionRow = m_nRow;
    fieldRow(IDS_SEL_SWOPTION, DT_SW_OPTION, pDevice ? &pDevice->m_nSwOption : nullptr);
    m_nSwOptionRow = m_nRow;

    // Identity texts.
    const auto none = LoadResString(IDS_SEL_NONE);
    AddTextRow(IDS_SEL_SERIAL, false);
    m_nIdentityRow = m_nRow;
    const bool ordinary = pDevice && (IsOrdinaryController(*pDevice) || hlm);
    SetCellText(m_nRow, m_nCol, bIdentity && ordinary ? pDevice->m_strSerial : none);
    AddTextRow(IDS_SEL_SWCODE, false);
    // A software version of -1 means that no code was read either, and dashes are shown for it.
    const bool hasSwCode = pDevice && !pDevice->m_bIsSintaModule && !hlm;
    SetCellText(m_nRow, m_nCol,
                bIdentity && hasSwCode ? (pDevice->m_nSwVersion == -1 ? "---" : pDevice->m_strSwCode) : none);
    AddTextRow(IDS_SEL_SWVERSION, false);
    SetCellText(m_nRow, m_nCol, bIdentity && pDevice ? VersionText(pDevice->m_nSwVersion) : none);

    // Stored PLC engineering files of the function-block devices.
    const std::vector<std::string>* pFiles = nullptr;
    if (pDevice && (pDevice->m_nType == TYPE_QV98 || pDevice->m_nType == TYPE_QV108))
        pFiles = &GetPlcFiles(pDevice->m_nType);
    // The file choice exists only while selecting without a preset type. Each item's code is its
    // index in the file list, which CDeviceSelectDlg::OnOK turns into a path; the text is the bare
    // name, "Pump" for "Pump.VKD".
    if (bSelect && pFiles && m_nPresetType == -1 && !pFiles->empty()) {
        AddListRow(IDS_SEL_PLCFILE);
        m_nPlcFileRow = m_nRow;
        m_bHasPlcFileRow = true;
        m_pPlcFiles = const_cast<std::vector<std::string>*>(pFiles);
        for (size_t i = 0; i < pFiles->size(); ++i)
            AddListItem(m_nRow, m_nCol, static_cast<uint32_t>(i), std::filesystem::path((*pFiles)[i]).stem().string()),
                ++m_nItems;
        BindCell(&pDevice->m_nPlcFileIndex, bSelect);
    } else if (m_nCol == 2 && m_bHasPlcFileRow) {
        // Column 2 gets an empty counterpart, so that the row exists in both columns.
        AddListRow(IDS_SEL_PLCFILE);
        noRow();
    } else if (m_nCol == 1)
        m_bHasPlcFileRow = false;

    // Cuts off what a longer earlier build left at the end, such as the file row after a change to
    // another type.
    SetRows(m_nRow + 1);

    // A descriptor the grid only shows (the compared device in column 2, and both columns
    // of the read-only forms: the compare dialog and the device information) is shown as
    // it stands: its options are not read back from the rows nor its order code rebuilt
    // from them, which would replace characters the rows do not hold and show a code the
    // device does not carry, and another one in each dialog.
    if (pDevice && pDevice->m_nType != TYPE_QV98 && pDevice != m_pCompareDevice && m_bEditable) {
        ReadBackOptions(*pDevice, m_nCol);
        ShowOrderCode(*pDevice, m_nCol);
    } else if (pDevice)
        ShowOrderCode(*pDevice, m_nCol);
    else if (m_nOrderCodeRow > 0)
        SetCellText(m_nOrderCodeRow, m_nCol, none);
    SetDispProperty(DISP_REDRAW, 1);
}

// Derives the descriptor's options from the rows just built. The fields are cleared first and then
// filled from the bound lists, so an option for which the type has no list ends at 0 instead of
// keeping the value of the previous type. After that the bus decides the sub-type, and flags,
// texts and order code follow from the result.
void CDeviceSelectGrid::ReadBackOptions(CDeviceType& d, int nCol)
{
    // With keepBus a bus value survives even when the type has no bus list; a bound bus list still
    // overwrites it.
    const bool keepBus = devopt::EditionBrisa() && !d.m_bIsMultiChannel;
    for (int* p : {&d.m_nConnector, &d.m_nPower, &d.m_nInput, &d.m_nOutput, &d.m_nOption, &d.m_nHlmOut2, &d.m_nHlmOut3,
                   &d.m_nHlmOut4, &d.m_nHlmIn1, &d.m_nHlmIn2, &d.m_nHlmIn3, &d.m_nSwOption})
        *p = 0;
    if (!keepBus)
        d.m_nBus = 0;
    for (int r = 1; r < GetRows(); ++r)
        if (GetCellType(r, nCol) == GCT_LIST)
            if (int* pField = GetBoundField(r, nCol))
                if (pField != &d.m_nType && pField != &d.m_nOpVersion && pField != &d.m_nPlcFileIndex)
                    *pField = static_cast<int>(GetListSelection(r, nCol));
    // The nibbles can be packed only now that the separate fields have their final values.
    if (d.m_bIsHlm)
        d.PackHlmNibbles();
    // The sub-types that the bus option selects.
    const int base = ShownType(d.m_nType);
    // For TYPE_MRX, bus 1 gives TYPE_MRX_E and bus 2 gives TYPE_WKO. A bus outside 1 to 3 leads
    // back to the base type, so that a former sub-type does not stick.
    if (base == TYPE_MRX || base == TYPE_RWBX) {
        const bool mrx = base == TYPE_MRX;
        switch (d.m_nBus) {
        case 1:
            d.m_nType = mrx ? TYPE_MRX_E : TYPE_PLACEHOLDER33;
            break;
        case 2:
            d.m_nType = mrx ? TYPE_WKO : TYPE_PLACEHOLDER34;
            break;
        case 3:
            d.m_nType = TYPE_DOV;
            break;
        default:
            d.m_nType = base;
            break;
        }
    } else if (base == TYPE_SN40_C2) {
        // A coupler without a bus value is given bus 2, the one that belongs to TYPE_SN40_C2.
        // Entry 0 of the table only fills the place, so that the bus number can be the index.
        if (d.m_nBus == 0)
            d.m_nBus = 2;
        const int byBus[] = {TYPE_SN40_C2, TYPE_SN40_C1, TYPE_SN40_C2, TYPE_SN40_C3, TYPE_SN40_C4};
        if (d.m_nBus >= 1 && d.m_nBus <= 4)
            d.m_nType = byBus[d.m_nBus];
    }
    // For a type that is not supported, the flags, texts and order code remain as they were.
    if (CDeviceType::FindSupportVersion(d.m_nType, 0) != 0) {
        d.UpdateFamilyFlags();
        d.UpdateTexts(false);
        d.BuildOrderCode(d.m_nType != TYPE_MRX_SPS);
    }
}

// Converts a copy: m_strHwCode keeps its own scheme, and only the cell shows the edition's.
void CDeviceSelectGrid::ShowOrderCode(CDeviceType& d, int nCol)
{
    if (m_nOrderCodeRow <= 0)
        return;
    std::string code = d.m_strHwCode;
    ToEditionScheme(code);
    SetCellText(m_nOrderCodeRow, nCol, code);
}

// Rebuilds the whole grid from the descriptors: first the type row and options of column 1, then
// those of column 2, and then hiding and colouring, which need both columns complete. Drawing is
// suspended meanwhile. Call it after Setup and after setting the public fields.
void CDeviceSelectGrid::Refresh(bool bSelect)
{
    SetRedraw(false);
    if (m_bShowHeader)
        SetRowTextsRes(0, 0, IDS_SEL_HEADER, false);
    else
        for (int c = 0; c < 3; ++c)
            SetCellText(0, c, " ");
    m_nCol = 1;
    m_nRow = 0;
    AddTypeRow(m_pDevice);
    if (m_pDevice) {
        const int real = m_pDevice->m_nType;
        // A sub-type that the list offers is shown as itself; its bus stays the one
        // that selects it.
        const int shown = TypeRowItem(real);
        if (shown == real)
            FitBusToType(*m_pDevice);
        // BindCell selects by the field's value, so the field briefly holds the type that the list
        // contains. A TYPE_WKO the list does not offer is bound as TYPE_MRX and then restored,
        // which keeps the descriptor's real sub-type.
        m_pDevice->m_nType = shown;
        BindCell(&m_pDevice->m_nType, m_bEditable);
        if (shown != real)
            m_pDevice->m_nType = real;
        else {
            // Where nothing was folded, the list's selection becomes the type, and the flags must
            // follow it before AddOptionRows asks for them.
            m_pDevice->m_nType = static_cast<int>(GetListSelection(m_nTypeRow, 1));
            m_pDevice->UpdateFamilyFlags();
            if (m_bModuleMode && m_pDevice->m_nType != TYPE_QV98 && m_pDevice->m_nType != TYPE_QV108) {
                SetCellEditable(m_nTypeRow, 1, false);
                SetCellEditState(false);
            }
        }
    }
    AddOptionRows(m_pDevice, m_bShowIdentity[0], bSelect);

    m_nCol = 2;
    m_nRow = 0;
    // AddTypeRow filters by this flag, so both columns have to agree on it.
    if (m_pCompareDevice && m_pDevice)
        m_pCompareDevice->m_bModuleContext = m_pDevice->m_bModuleContext;
    // AddTypeRow sets m_nTypeRow again for column 2; the value of column 1 is kept, because
    // OnCellChanged compares against it.
    const int nTypeRow = m_nTypeRow;
    AddTypeRow(m_pCompareDevice);
    if (m_pCompareDevice) {
        const int real = m_pCompareDevice->m_nType;
        // The same exchange as in column 1, but bound without selecting, so the list writes
        // nothing into the compared descriptor.
        m_pCompareDevice->m_nType = ShownType(real);
        BindCell(&m_pCompareDevice->m_nType, false);
        m_pCompareDevice->m_nType = real;
    }
    m_nTypeRow = nTypeRow;
    AddOptionRows(m_pCompareDevice, m_bShowIdentity[1], bSelect);
    MarkUnsupported();
    if (m_pDevice && m_pCompareDevice)
        ColourDifferences();
    SetRedraw(true);
}

// Returns the code under which a type appears in column 1: the type itself when the list has it,
// otherwise the one it is folded into. The list decides because it depends on which types are
// switched on or preset.
int CDeviceSelectGrid::TypeRowItem(int nType)
{
    if (m_nTypeRow <= 0)
        return ShownType(nType);
    if (CGridCellInfo* pCell = GetCellRecord(m_nTypeRow, 1))
        for (const auto& item : pCell->GetListItems())
            if (item.first == static_cast<uint32_t>(nType))
                return nType;
    return ShownType(nType);
}

// Changes only what the type cell shows; the descriptor's type is not written.
void CDeviceSelectGrid::SelectShownType(int nType)
{
    if (m_nTypeRow > 0)
        SetListSelection(m_nTypeRow, 1, static_cast<uint32_t>(TypeRowItem(nType)), false);
}

// ---- changes -------------------------------------------------------------------------

void CDeviceSelectGrid::OnCellChanged(int nRow, int nCol)
{
    // Only column 1 reacts. The new selection goes into the bound field first, then the branch for
    // the changed row adjusts the fields that depend on it, and finally the option rows are
    // rebuilt, since each of these changes can alter the other lists.
    if (!m_pDevice || nCol != 1)
        return;
    CDeviceType& d = *m_pDevice;
    if (int* pField = GetBoundField(nRow, nCol))
        *pField = static_cast<int>(GetListSelection(nRow, nCol));
    // Devices in which bus and option are tied together. Changing either one adjusts the other in
    // the branches below.
    const bool ordinaryBus = IsOrdinaryController(d) && d.m_nType != TYPE_QV40B && d.m_nType != TYPE_QV40WH &&
                             d.m_nType != TYPE_QV20B && !d.m_bIsSintaLine;
    const bool newQv50 = d.m_bIsQv50Family && d.m_nOpVersion >= 4;
    if (nRow == m_nTypeRow) {
        // The order matters: loading defaults can bring in the bus of another sub-type, so the bus
        // is fitted to the chosen type last.
        d.UpdateFamilyFlags();
        d.LoadDefaults(d.m_nType);
        FitBusToType(d);
        m_bEditable = true;
    } else if (nRow == m_nBusRow) {
        if (ordinaryBus) {
            // A bus sets option 3 on TYPE_QV52 and option 1 on the others, and no bus clears it.
            // The QV50 family from version 4 on is looser: only bus 1 sets an option, and other
            // values leave it alone.
            if (d.m_nType == TYPE_QV52)
                d.m_nOption = d.m_nBus ? 3 : 0;
            else if (!newQv50)
                d.m_nOption = d.m_nBus != 0;
            else if (d.m_nBus == 1)
                d.m_nOption = 1;
        } else if (d.m_nType == TYPE_QV20B) {
            // Using the bus forces input 2 on this type; the input branch below does the reverse
            // and drops the bus when input 0 is chosen.
            if (d.m_nBus > 0)
                d.m_nInput = 2;
        } else if (d.m_bIsSintaModule && IsSintaCouplerType(d.m_nType)) {
            // The coupler's type follows the bus at once; a bus outside 1 to 4 keeps the type.
            // Buses 2 and 3 also clear the software option.
            const int byBus[] = {d.m_nType, TYPE_SN40_C1, TYPE_SN40_C2, TYPE_SN40_C3, TYPE_SN40_C4};
            if (d.m_nBus >= 1 && d.m_nBus <= 4)
                d.m_nType = byBus[d.m_nBus];
            if (d.m_nBus == 2 || d.m_nBus == 3)
                d.m_nSwOption = 0;
        } else if (d.m_bIsOrsolanModular && d.m_nType != TYPE_OQX) {
            // The sub-type follows from the bus when the rows are read back.
            d.m_nType = ShownType(d.m_nType);
        }
    } else if (nRow == m_nOptionRow && ordinaryBus) {
        // The reverse of the bus branch: any option selects bus 1 and option 0 clears the bus,
        // while the newer QV50 devices only do the clearing.
        if (!newQv50)
            d.m_nBus = d.m_nOption != 0;
        else if (d.m_nOption == 0)
            d.m_nBus = 0;
    } else if (nRow == m_nInputRow) {
        if (d.m_bIsSintaLine) {
            // Input and software option restrict each other in the Sinta line. For these four
            // types, choosing one resets the other to 0. TYPE_FY45 needs a software option of at
            // least 1 once an input is chosen. For TYPE_QV45, input 1 allows only software options
            // 0 and 1, so a 3 falls back to 0, while another input raises a 0 to 2.
            if (d.m_nType == TYPE_FY35 || d.m_nType == TYPE_FY35X || d.m_nType == TYPE_LP45 || d.m_nType == TYPE_TX38)
                d.m_nSwOption = 0;
            else if (d.m_nType == TYPE_FY45)
                d.m_nSwOption = d.m_nInput == 0 ? 0 : (d.m_nSwOption == 0 ? 1 : d.m_nSwOption);
            else if ((d.m_nType == TYPE_QV45 && d.m_nInput == 1) || (d.m_nType != TYPE_QV45 && d.m_nInput == 0))
                d.m_nSwOption = d.m_nSwOption < 2 ? d.m_nSwOption : 0;
            else
                d.m_nSwOption = std::max(d.m_nSwOption, 2);
        } else if (d.m_nType == TYPE_QV20B && d.m_nInput == 0)
            d.m_nBus = 0;
    } else if (nRow == m_nSwOptionRow && d.m_bIsSintaLine) {
        // The same ties seen from the software option: on TYPE_QV45, option 3 selects input 2 and
        // option 1 selects input 1.
        if (d.m_nType == TYPE_FY35 || d.m_nType == TYPE_FY35X || d.m_nType == TYPE_LP45 || d.m_nType == TYPE_TX38)
            d.m_nInput = 0;
        else if (d.m_nType == TYPE_FY45)
            d.m_nInput = d.m_nSwOption ? 2 : 0;
        else
            d.m_nInput = d.m_nSwOption > 1 ? 2 : 1;
    } else if (nRow == m_nOrderCodeRow) {
        // The appended zeros make the text long enough for resize to cut and not to extend it with
        // null characters. "QV45" becomes those four characters and 14 zeros where 18 are wanted.
        std::string code = GetTextMatrix(nRow, nCol) + std::string(19, '0');
        code.resize(g_options.m_bEditionVkm400 ? 19 : 18);
        FromEditionScheme(code);
        d.m_strHwCode = code;
        d.SetFromOrderCode(true);
        // Rebuilt from the parsed options, so the stored code matches what was understood of the
        // typed text.
        d.BuildOrderCode(true);
        d.UpdateFamilyFlags();
        SelectShownType(d.m_nType);
    }
    m_nCol = 1;
    // The type row stays as it is, since only the rows below it depend on the change. Selecting is
    // on, so options that the new lists adjust are written back.
    AddOptionRows(m_pDevice, false, true);
    // The options may have chosen another sub-type: the type row names it.
    SelectShownType(d.m_nType);
    MarkUnsupported();
    d.SaveDefaults();
    // Puts the current cell back on the changed one after the rebuild.
    SetRow(nRow);
    SetCol(nCol);
}

// ---- compare form ----------------------------------------------------------------------

void CDeviceSelectGrid::MarkUnsupported()
{
    // The options of a compared type without a supported version cannot be interpreted, so
    // question marks replace them; the order code stays readable.
    if (m_pCompareDevice && CDeviceType::FindSupportVersion(m_pCompareDevice->m_nType, 0) == 0)
        for (int r = 1; r < GetRows(); ++r)
            if (r != m_nOrderCodeRow)
                SetCellText(r, 2, "???");
    // A list row counts as empty when neither column binds a field in it, so an option that only
    // one device has stays visible. Text rows are never hidden here, and without m_bHideEmptyRows
    // this shows the rows again.
    for (int r = 1; r < GetRows(); ++r) {
        const bool empty = !GetBoundField(r, 1) && !GetBoundField(r, 2);
        SetRowHidden(r, m_bHideEmptyRows && empty && GetCellType(r, 1) == GCT_LIST);
    }
}

// Compares the displayed texts, so it has to run after MarkUnsupported has put in its question
// marks. Rows from the serial number on keep the equal colour even when they differ, because
// identity texts are not a difference in type.
void CDeviceSelectGrid::ColourDifferences()
{
    for (int r = 1; r < GetRows(); ++r) {
        const bool differ = GetTextMatrix(r, 1) != GetTextMatrix(r, 2);
        const COLORREF color = differ && r < m_nIdentityRow ? kDifferentColor : kEqualColor;
        for (int c = 1; c <= 2; ++c) {
            SetCellForeColor(r, c, color);
            SetCellBackColor(r, c, kSysColorWindow);
        }
    }
}
