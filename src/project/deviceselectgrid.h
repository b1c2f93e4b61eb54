// CDeviceSelectGrid: the device type and its hardware options as a table, one label
// column and one or two descriptor columns. In selection mode every change re-derives
// the descriptor's other options, rebuilds its order code and saves the choice as the
// type's defaults; the read-only two-column form compares two devices.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pDevice
// and m_pCompareDevice borrow the descriptors of the dialog that holds the grid;
// m_pPlcFiles points at m_plcFiles16 or m_plcFiles40 of the grid itself.
#pragma once

#include "devmodel/devicetype.h"
#include "ui/vsflexgridx.h"

#include <string>
#include <vector>

class CDeviceSelectGrid : public CVSFlexGridX
{
public:
    static constexpr const char* kProfileKey = "Grid.DeviceSelect";
    static constexpr const char* kColWidths = "1500,3700,3700";
    // Colours of the compare form and of editable cells (0x00BBGGRR).
    static constexpr COLORREF kEqualColor = 0x008000;
    static constexpr COLORREF kDifferentColor = 0x000080;
    static constexpr COLORREF kEditableBack = 0xC0FFFF;

    explicit CDeviceSelectGrid(QWidget* pParent = nullptr);

    // Attaches to the dialog's control (only once per grid) and lists the stored PLC
    // files of the template folder.
    void Setup(unsigned nCtrlId, QWidget* pDialog);
    // Rebuilds every row; bSelect: selection mode (the compare form passes false).
    void Refresh(bool bSelect);
    // The grid's call-back: a cell was changed by the user.
    void OnCellChanged(int nRow, int nCol);

    // Row of the type, of the order code and of the first identity line (-1: none).
    int GetTypeRow() const { return m_nTypeRow; }
    int GetOrderCodeRow() const { return m_nOrderCodeRow; }
    int GetIdentityRow() const { return m_nIdentityRow; }
    int GetBusRow() const { return m_nBusRow; }
    int GetSwOptionRow() const { return m_nSwOptionRow; }
    int GetPlcFileRow() const { return m_bHasPlcFileRow ? m_nPlcFileRow : -1; }
    // The cell's bound field, null for a text cell or a row without field.
    int* GetBoundField(int nRow, int nCol);
    const std::vector<std::string>& GetPlcFiles(int type) const;

    bool m_bHideEmptyRows = true;
    bool m_bHideEmptyColumns = true;
    bool m_bEditable = true;
    bool m_bShowIdentity[2] = {false, false};
    bool m_bShowHeader = false;
    bool m_bModuleMode = false;
    bool m_bFixedType = false;
    int m_nPresetType = -1;
    int m_nPresetType2 = -1;
    CDeviceType* m_pDevice = nullptr;
    CDeviceType* m_pCompareDevice = nullptr;

private:
    void AddTypeRow(CDeviceType* pDevice);
    void AddOptionRows(CDeviceType* pDevice, bool bIdentity, bool bSelect);
    void AddTextRow(unsigned nLabelId, bool bEditable);
    void AddListRow(unsigned nLabelId);
    void AddItem(int nCode, unsigned nTextId);
    void BindCell(int* pField, bool bSelect);
    void SetCellEditState(bool bEditable);
    void OfferType(int nType, unsigned nTextId, bool bSupported, bool bSwitchedOn, bool bSecondPass);
    // The option rows of a family field: every code with its text, false when the
    // family has no such row.
    bool AddFamilyItems(const CDeviceType& device, int nField);
    void ReadBackOptions(CDeviceType& device, int nCol);
    void ShowOrderCode(CDeviceType& device, int nCol);
    void ColourDifferences();
    void MarkUnsupported();
    void SelectShownType(int nType);
    // The type row's item for a type: the type itself when the row offers it, else the
    // type it is folded into.
    int TypeRowItem(int nType);

    bool m_bSetupDone = false;
    int m_nRow = 0;
    int m_nCol = 1;
    int m_nItems = 0;
    int m_nTypeRow = -1;
    int m_nOrderCodeRow = -1;
    int m_nHwOptionRow = -1;
    int m_nOutputRow = -1;
    int m_nInputRow = -1;
    int m_nBusRow = -1;
    int m_nOptionRow = -1;
    int m_nSwOptionRow = -1;
    int m_nIdentityRow = -1;
    int m_nPlcFileRow = -1;
    bool m_bHasPlcFileRow = false;
    std::vector<std::string> m_plcFiles16;
    std::vector<std::string> m_plcFiles40;
    std::vector<std::string>* m_pPlcFiles = nullptr;
};
