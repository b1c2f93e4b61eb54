// CParameterDialog: the resizable modal dialog that shows one description section of the
// document's current device for one channel in a CParameterGrid. Edits are in the set as
// soon as they are made; OK and Cancel both only close it.
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It borrows
// the document and its current set (m_pDoc, m_pParamSet) for its modal life.
#pragma once

#include "paramui/parametergrid.h"
#include "ui/dialog.h"

#include <string>

class CVaskoraDoc;

class CParameterDialog : public CDialog
{
public:
    enum : unsigned { IDD_PARAMETER = 259 };
    enum : int { IDC_PARAMETER_GRID = 1166 };
    static constexpr unsigned kSmallIcon = 341;
    static constexpr const char* kPlacementName = "ParameterDialog";

    explicit CParameterDialog(QWidget* pParent = nullptr);
    ~CParameterDialog() override;

    CParameterGrid& GetGrid() { return m_grid; }

    std::string m_strSection;
    int m_nChannel = 0;
    CVaskoraDoc* m_pDoc = nullptr;
    // The set shown when there is no document (the document's current set otherwise).
    CParamSet* m_pParamSet = nullptr;
    std::string m_strCaption;
    unsigned m_nHelpId = 0;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnHelp() override;
    void done(int r) override;

private:
    void SavePlacement();

    CParameterGrid m_grid;
    bool m_bPlacementSaved = false;
    bool m_bInitialised = false;
};
