// The six pages of the controller set-up wizard (CWizard): device type, sensor type of
// input 1, input scaling, controller function and set-point range, manual mode, and the
// analogue output 3 of the output-only types. Each page stores its choices into the
// wizard's parameter set by key and posts a key to the sheet, which picks the next page.
#pragma once

#include "ui/dialog.h"

#include <string>

class CDataComboBox;
class CParamSet;
class CWizard;
class QLabel;
class QLineEdit;
class QRadioButton;

enum : unsigned {
    IDD_WIZARD_CONTR = 296,
    IDD_WIZARD_MANUAL = 297,
    IDD_WIZARD_DEVICE = 298,
    IDD_WIZARD_INPUT = 299,
    IDD_WIZARD_SCALING = 300,
    IDD_WIZARD_OUTPUT = 301,
};

enum : int {
    IDC_WIZ_CAPTION = 1198,
    // Device page: the list, its label and the wizard's introduction.
    IDC_WIZ_DEVICE_LIST = 1155,
    IDC_WIZ_DEVICE_LABEL = 4001,
    IDC_WIZ_DEVICE_TEXT = 4002,
    // Input page: the sensor group box.
    IDC_WIZ_SENSOR_BOX = 4001,
    IDC_WIZ_GROUP_FIRST = 1387, // radio buttons 1387-1391, then 1359 (special, line controllers)
    IDC_WIZ_GROUP_SPECIAL = 1359,
    IDC_WIZ_LIST_TC = 1341,
    IDC_WIZ_LIST_PT100 = 1339,
    IDC_WIZ_LIST_SPECIAL = 1340,
    IDC_WIZ_FILTER = 1163,
    IDC_WIZ_FILTER_LABEL = 4001,
    IDC_WIZ_SCALE_GROUP = 1178,
    IDC_WIZ_IN_LOW_LABEL = 1486,
    IDC_WIZ_IN_HIGH_LABEL = 1485,
    IDC_WIZ_OUT_LOW_LABEL = 1579,
    IDC_WIZ_OUT_HIGH_LABEL = 1528,
    IDC_WIZ_IN_LOW = 1234,
    IDC_WIZ_IN_HIGH = 1233,
    IDC_WIZ_OUT_LOW = 1302,
    IDC_WIZ_OUT_HIGH = 1301,
    IDC_WIZ_FUNCTION = 1131,
    IDC_WIZ_FUNCTION_LABEL = 4001,
    IDC_WIZ_SENSOR_FAIL_LABEL = 4002,
    IDC_WIZ_SP_LOW_LABEL = 4003,
    IDC_WIZ_SP_HIGH_LABEL = 4004,
    IDC_WIZ_HEATING_LABEL = 4005,
    IDC_WIZ_SENSOR_FAIL = 1130,
    IDC_WIZ_SP_LOW = 1237,
    IDC_WIZ_SP_HIGH = 1588,
    IDC_WIZ_HEATING = 1299,
    IDC_WIZ_COOLING = 1300,
    IDC_WIZ_COOLING_LABEL = 1530,
    // Manual-mode page: the group box and its radio buttons, in the page's order.
    IDC_WIZ_MANUAL_BOX = 4001,
    IDC_WIZ_MANUAL_LOCKED = 1008,
    IDC_WIZ_MANUAL_KEYS = 1004,
    IDC_WIZ_MANUAL_INTERFACE = 1005, // the compact types only
    IDC_WIZ_MANUAL_LOGIC = 1006,
    IDC_WIZ_MANUAL_BUMPLESS = 1007,
    IDC_WIZ_MANUAL_MEMORY = 1165,
    IDC_WIZ_MANUAL_FIRST = IDC_WIZ_MANUAL_LOCKED,
    IDC_WIZ_OUT_TYPE = 1263,
    IDC_WIZ_OUT_TYPE_LABEL = 4001,
    IDC_WIZ_OUT_SOURCE = 1262,
    IDC_WIZ_OUT_FAIL = 1254,
    IDC_WIZ_OUT_VALUE0 = 1264,
    IDC_WIZ_OUT_VALUE1 = 1265,
    IDC_WIZ_OUT_SOURCE_LABEL = 1494,
    IDC_WIZ_OUT_FAIL_LABEL = 1489,
    IDC_WIZ_OUT_VALUE0_LABEL = 1551,
    IDC_WIZ_OUT_VALUE1_LABEL = 1424,
    // Texts of the sheet's buttons and the range message, in the device page's file.
    IDC_WIZ_TEXT_BACK = 12323,
    IDC_WIZ_TEXT_NEXT = 12324,
    IDC_WIZ_TEXT_FINISH = 12325,
    IDC_WIZ_TEXT_RANGE = 4090,
};

// Resource strings of the pages.
enum : unsigned {
    IDS_WIZ_NO_SUPPORT = 62938,  // the chosen type's support is missing or does not answer
    IDS_WIZ_OUTPUT_ITEM = 62946, // "output %d" in the output lists
};

// The base of the pages: a template-built panel in the sheet with its own set pointer.
class CWizardPage : public CDialog
{
public:
    CWizardPage(unsigned nTemplateId, CWizard* pSheet);

    CParamSet* m_pParamSet = nullptr;

    // The page becomes the active one.
    virtual void OnSetActive() {}
    // Back and Next: store, post the key to the sheet.
    virtual void OnWizardBack();
    virtual void OnWizardNext();
    // Finish: true ends the wizard.
    virtual bool OnWizardFinish() { return false; }

protected:
    // The caption static, in bold "Arial" of 16 pixels.
    QLabel* AddCaption();
    // Enter and Escape belong to the sheet.
    void OnOK() override;
    void OnCancel() override;
    void PostKey(unsigned nKey);
    // The device type of the page's set (-1 without one).
    int GetSetType() const;
    // A float edit: reads the number (',' allowed) and checks its range; shows the range
    // message and puts the focus there when it fails.
    bool ReadFloat(int nId, float fMin, float fMax, float& fValue);
    void WriteFloat(int nId, float fValue);
    // A low/high pair of value edits (-1999..9999): shown, or read back.
    bool ExchangeValueRange(bool bSave, int nLowId, int nHighId, float& fLow, float& fHigh);
    // The range a page starts from: the sensor's (scaled for an output page), else the
    // scaling the set holds.
    void PresetValueRange(bool bOutput, float& fLow, float& fHigh) const;
    // Fills a list from the enumeration of an entry of the set.
    void FillFromEnum(CDataComboBox* pList, const char* pszKey);

    CWizard* m_pSheet;
};

class CWizardDevice : public CWizardPage
{
public:
    explicit CWizardDevice(CWizard* pSheet) : CWizardPage(IDD_WIZARD_DEVICE, pSheet) {}
    CDataComboBox* GetList() const { return m_pList; }
    void OnWizardNext() override;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;

private:
    CDataComboBox* m_pList = nullptr;
};

class CWizardInput1Main : public CWizardPage
{
public:
    explicit CWizardInput1Main(CWizard* pSheet) : CWizardPage(IDD_WIZARD_INPUT, pSheet) {}

    int m_nSensorGroup = 0;
    bool m_bChanged = false;
    bool m_bFirstShow = true;

    // Coming from the device page: the lists filled again for the new set.
    void Prepare();
    void OnGroupChanged(int nGroup);
    void OnSetActive() override;
    void OnWizardBack() override;
    void OnWizardNext() override;
    // The sensor type the page's choice stands for (-1: nothing chosen).
    int ChosenSensorType() const;
    CDataComboBox* GetList(int nGroup) const;
    QRadioButton* GetRadio(int nGroup) const;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;

private:
    void FillLists();
    void ShowLists();
    void Store();

    CDataComboBox* m_pListTc = nullptr;
    CDataComboBox* m_pListPt = nullptr;
    CDataComboBox* m_pListSpecial = nullptr;
    QRadioButton* m_pRadio[6] = {};
};

class CWizardInput1Para : public CWizardPage
{
public:
    explicit CWizardInput1Para(CWizard* pSheet) : CWizardPage(IDD_WIZARD_SCALING, pSheet) {}

    float m_fFilter = 0;
    float m_fInLow = 0;
    float m_fInHigh = 20;
    float m_fOutLow = 0;
    float m_fOutHigh = 100;
    float m_fInMax = 20;
    bool m_bReinit = false;

    void OnSetActive() override;
    void OnWizardBack() override;
    void OnWizardNext() override;

protected:
    void CreateControls() override;

private:
    bool Exchange(bool bSave);
};

class CWizardContr : public CWizardPage
{
public:
    explicit CWizardContr(CWizard* pSheet) : CWizardPage(IDD_WIZARD_CONTR, pSheet) {}

    bool m_bReinit = false;
    float m_fSetpointLow = 0;
    float m_fSetpointHigh = 100;

    void OnSetActive() override;
    void OnWizardBack() override;
    void OnWizardNext() override;
    void OnFunctionChanged();
    void OnOutputChanged(bool bHeating);

protected:
    void CreateControls() override;

private:
    void Fill();
    bool Exchange(bool bSave);

    int m_nFilledType = -2; // the set type the lists were filled for
    CDataComboBox* m_pFunction = nullptr;
    CDataComboBox* m_pFail = nullptr;
    CDataComboBox* m_pHeating = nullptr;
    CDataComboBox* m_pCooling = nullptr;
};

class CWizardContrManual : public CWizardPage
{
public:
    explicit CWizardContrManual(CWizard* pSheet) : CWizardPage(IDD_WIZARD_MANUAL, pSheet) {}

    int m_nManual = 0;

    void OnSetActive() override;
    bool OnWizardFinish() override;
    QRadioButton* GetRadio(int nChoice) const { return m_pRadio[nChoice]; }

protected:
    void CreateControls() override;

private:
    int m_nFilledType = -2; // the set type the lists were filled for
    QRadioButton* m_pRadio[6] = {};
};

class CWizardOutput : public CWizardPage
{
public:
    explicit CWizardOutput(CWizard* pSheet) : CWizardPage(IDD_WIZARD_OUTPUT, pSheet) {}

    bool m_bReinit = false;
    float m_fValue0 = 0;
    float m_fValue100 = 100;

    void OnSetActive() override;
    void OnWizardBack() override;
    bool OnWizardFinish() override;
    void OnTypeChanged();

protected:
    void CreateControls() override;

private:
    void Fill();
    bool Exchange(bool bSave);

    int m_nFilledType = -2; // the set type the lists were filled for
    CDataComboBox* m_pType = nullptr;
    CDataComboBox* m_pSource = nullptr;
    CDataComboBox* m_pFail = nullptr;
};
