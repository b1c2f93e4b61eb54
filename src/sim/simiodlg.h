// CSimIoDlg: the I/O panel beside a simulated front panel: entry fields for the analog
// inputs, check boxes for the digital inputs, readouts of the plant's process values,
// readouts of the analog outputs and indicators of the digital outputs. The dialog only
// binds its controls to the arrays by control id; the family view moves the data between
// them and the simulation's images. CSimIoDlgQvx1 (template 273, 274 for device types 6
// and 20) and CSimIoDlgSinta (273) are the compact controllers' panels.
//
// GUI thread only. Created modeless as a child of the view, which owns it (Qt parent
// chain); the array entries point at its child controls, null where the family has none.
// Enter and Escape never close it.
#pragma once

#include "ui/dialog.h"

#include <array>
#include <vector>

class CCheckButton;
class CNumericEdit;
class CValueEdit;
class QCheckBox;
class QLabel;

class CSimIoDlg : public CDialog
{
public:
    static constexpr size_t kSlots = 30;
    // Help topic of F1 (the compact families' panels).
    static constexpr unsigned kHelpTopic = 1058;

    // The array an id is bound into.
    enum EArray {
        kEntry,
        kDigitalIn,
        kReadout,
        kEntryLabel,
        kReadoutLabel,
        kOutput,
        kGroupLabel,
        kDigitalOut,
        kOutputLabel,
        kStatus,
        kStatic,
    };
    // The ids of the group boxes of the generic layout.
    enum : int { IDC_SIM_INPUTS = 4001, IDC_SIM_OUTPUTS = 4002 };
    // One binding: array, first slot, first control id, count.
    struct SBinding
    {
        EArray array;
        size_t nSlot;
        int nFirstId;
        size_t nCount;
    };

    // Builds the controls and binds them, then shows the dialog as a child of pParent.
    // False when a bound id is missing from the layout.
    bool CreateChild(QWidget* pParent);

    std::array<CNumericEdit*, kSlots> m_aEntry{};
    std::array<QCheckBox*, kSlots> m_aDigitalIn{};
    std::array<CValueEdit*, kSlots> m_aReadout{};
    std::array<QLabel*, kSlots> m_aEntryLabel{};
    std::array<QLabel*, kSlots> m_aReadoutLabel{};
    std::array<CValueEdit*, kSlots> m_aOutput{};
    std::array<QLabel*, kSlots> m_aGroupLabel{};
    std::array<CCheckButton*, kSlots> m_aDigitalOut{};
    // Labels of single digital outputs (Irv), the status indicators and static texts of
    // the 800 family's output panel.
    std::array<QLabel*, kSlots> m_aOutputLabel{};
    std::array<CCheckButton*, kSlots> m_aStatus{};
    std::array<QLabel*, kSlots> m_aStatic{};
    int m_nDeviceType = -1;

protected:
    CSimIoDlg(unsigned nTemplateId, QWidget* pParent);
    // The family's bindings, in the order of the arrays.
    virtual std::vector<SBinding> Bindings() const = 0;
    // The F1 topic (0: no help of its own).
    virtual unsigned F1Topic() const { return kHelpTopic; }
    // OK and Cancel (Enter and Escape) do nothing.
    void OnOK() override {}
    void OnCancel() override {}
    void keyPressEvent(QKeyEvent* pEvent) override;
    // The generic layout of the bindings: an input group (entries with their labels and
    // readouts, labelled readouts, digital inputs) above an output group (static texts,
    // then per slot its label, analog output, digital output and output label, then the
    // status indicators).
    void CreateControls() override;

    // Layout helpers for the families' templates.
    CNumericEdit* AddEntry(int nId);
    CValueEdit* AddReadout(int nId);
    CCheckButton* AddIndicator(int nId);

private:
    bool Bind();
};

// The compact controllers (x1 family) and the Sinta modules: three analog inputs, four
// digital inputs, two plant readouts, four analog outputs and six digital outputs.
class CSimIoDlgQvx1 : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_QVX1 = 273, IDD_SIM_IO_QVX1_WIDE = 274 };
    enum : int {
        IDC_SIM_ENTRY1 = 1199,
        IDC_SIM_DIGITAL_IN1 = 1215,
        IDC_SIM_OUTPUT1 = 1266,
        IDC_SIM_DIGITAL_OUT1 = 1303,
        IDC_SIM_READOUT1 = 1343,
        IDC_SIM_READOUT2 = 1348,
        IDC_SIM_ENTRY_LABEL1 = 1451,
        IDC_SIM_GROUP_LABEL1 = 1496,
        IDC_SIM_READOUT_LABEL1 = 1552,
        IDC_SIM_READOUT_LABEL2 = 1557,
    };
    // The template of a device type: 274 for types 6 and 20, else 273.
    static unsigned TemplateOf(int nDeviceType);

    CSimIoDlgQvx1(int nDeviceType, QWidget* pParent = nullptr);

protected:
    CSimIoDlgQvx1(unsigned nTemplateId, int nDeviceType, QWidget* pParent);
    std::vector<SBinding> Bindings() const override;
    void CreateControls() override;
};

class CSimIoDlgSinta : public CSimIoDlgQvx1
{
public:
    explicit CSimIoDlgSinta(int nDeviceType, QWidget* pParent = nullptr);
};

// The HLM family: four analog inputs, ten digital inputs, two readouts, four analog and
// nine digital outputs.
class CSimIoDlgHlm : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_HLM = 277 };
    explicit CSimIoDlgHlm(int nDeviceType, QWidget* pParent = nullptr);

protected:
    std::vector<SBinding> Bindings() const override;
};

// The Irv family: six analog inputs, thirteen digital inputs, six analog and twelve
// digital outputs with labels of their own.
class CSimIoDlgIrv : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_IRV = 276 };
    explicit CSimIoDlgIrv(int nDeviceType, QWidget* pParent = nullptr);

protected:
    std::vector<SBinding> Bindings() const override;
};

// The Npx family: eight analog channels (entries, readouts, labels) on the left ...
class CSimIoDlgNpx2 : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_NPX_ANALOG = 246 };
    explicit CSimIoDlgNpx2(QWidget* pParent = nullptr);

protected:
    CSimIoDlgNpx2(unsigned nTemplateId, QWidget* pParent) : CSimIoDlg(nTemplateId, pParent) {}
    std::vector<SBinding> Bindings() const override;
    unsigned F1Topic() const override { return 0; }
};

// ... and its eight digital outputs on the right.
class CSimIoDlgNpx1 : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_NPX_DIGITAL = 257 };
    explicit CSimIoDlgNpx1(QWidget* pParent = nullptr);

protected:
    std::vector<SBinding> Bindings() const override;
    unsigned F1Topic() const override { return 0; }
};

// The 800 family: the eight inputs of type 13 with four digital inputs ...
class CSimIoDlgQv800C : public CSimIoDlgNpx2
{
public:
    enum : unsigned { IDD_SIM_IO_QV800_INPUTS = 247 };
    explicit CSimIoDlgQv800C(QWidget* pParent = nullptr);

protected:
    std::vector<SBinding> Bindings() const override;
    unsigned F1Topic() const override { return kHelpTopic; }
};

// ... the sixteen inputs of types 14 and 19 ...
class CSimIoDlgQv800B : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_QV800_16 = 248 };
    explicit CSimIoDlgQv800B(QWidget* pParent = nullptr);

protected:
    std::vector<SBinding> Bindings() const override;
};

// ... and the outputs of type 13.
class CSimIoDlgQv800A : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_QV800_OUTPUTS = 258 };
    explicit CSimIoDlgQv800A(QWidget* pParent = nullptr);

protected:
    std::vector<SBinding> Bindings() const override;
};
