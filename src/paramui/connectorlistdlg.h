// CConnectorListDlg: the terminal list of a device (name, pins, designations and uses of
// each connector, CConnectorList) and its service export: both list files in the user's
// documents folder and a modeless report window with the problems of the descriptions
// and every connector's pins. The export runs only while the marker file is present.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set for the dialog's life.
#pragma once

#include "paramui/connectorlist.h"
#include "ui/dialog.h"
#include "ui/vsflexgridx.h"

#include <filesystem>
#include <functional>
#include <string>

class CParamSet;

class CConnectorListDlg : public CDialog
{
public:
    enum : unsigned { IDD_CONNECTOR_LIST = 233 };
    enum : int { IDC_CONNECTOR_GRID = 1166 };
    static constexpr const char* kWindowName = "ConnectorListDebug";
    static constexpr const char* kReportWidths = "800,1800,4400";

    explicit CConnectorListDlg(QWidget* pParent = nullptr);
    ~CConnectorListDlg() override;

    int GetConnectorCount();
    bool ReadConnector(int nIndex);
    int GetPinCount() const { return m_list.GetPinCount(); }
    // The service export: the two files and the report window (nothing without the marker).
    void ExportDebugLists();
    // Installs the export as the document's connector command.
    static void RegisterAsExport();
    // The report of the problems and pins into the grid.
    void FillReport();

    // The paths of the export files.
    static std::filesystem::path TextPath();
    static std::filesystem::path CsvPath();
    // The open report window (null when none).
    static CConnectorListDlg* ReportWindow();
    // Shows a message of the export (a message box unless a test takes it).
    using MessageHook = std::function<void(const std::string&)>;
    static void SetMessageHook(MessageHook hook);

    CParamSet* m_pParamSet = nullptr;
    CConnectorList m_list;
    CVSFlexGridX m_grid;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void done(int r) override;

private:
    void Bind() { m_list.m_pParamSet = m_pParamSet; }
    bool m_bModeless = false;
};
