// CSimIoDlgMrx: the I/O panel of the modular family: a grid with an input and an output
// column per module (21 modules) and a row per channel (16), built from the panel image's
// module counts and signal tables. Analog inputs show the plant's value until the user
// clicks the cell to type a value of his own (clicking again returns it to the plant);
// digital inputs are check boxes; outputs show the device's values. A cell's tooltip
// names its signals.
//
// GUI thread only. m_pSimulation is borrowed like the view's; the dialog only reads the
// images the view hands it, under the simulation's lock.
#pragma once

#include "sim/simiodlg.h"

#include <array>
#include <cstdint>
#include <string>

class CSimulation;
class CVSFlexGridX;

class CSimIoDlgMrx : public CSimIoDlg
{
public:
    enum : unsigned { IDD_SIM_IO_MRX = 280 };
    enum : int { IDC_SIM_MRX_GRID = 1166 };
    static constexpr int kModules = 21;
    static constexpr int kChannels = 16;
    static constexpr int kTableEntries = 64;
    static constexpr size_t kPanelSize = 9216;
    // Panel image: counts per module, the four signal tables and their names.
    static constexpr size_t kAnalogInTable = 512;
    static constexpr size_t kDigitalInTable = 640;
    static constexpr size_t kAnalogOutTable = 768;
    static constexpr size_t kDigitalOutTable = 896;
    static constexpr size_t kAnalogInNames = 1024;
    static constexpr size_t kDigitalInNames = 3072;
    static constexpr size_t kAnalogOutNames = 5120;
    static constexpr size_t kDigitalOutNames = 7168;
    static constexpr size_t kNameSize = 32;
    // Cell data of analog inputs: the plant's value (-1) or the user's (1).
    static constexpr uintptr_t kPlantValue = static_cast<uintptr_t>(-1);
    static constexpr uintptr_t kUserValue = 1;
    static constexpr unsigned IDS_BASE_MODULE = 62251;

    explicit CSimIoDlgMrx(CSimulation* pSimulation, QWidget* pParent = nullptr);

    // Rebuilds the grid from a new panel image.
    void ShowPanel(const uint8_t* pPanel);
    // Analog-input records and digital inputs into the input image.
    void ReadInputs(uint8_t* pInput) const;
    // Analog and digital outputs from the status image.
    void ShowOutputs(const uint8_t* pStatus);
    // The plant's values of the analog inputs that show them.
    void ShowReadouts(const uint8_t* pInput);
    // A click on a cell: an analog input switches between the plant's value and the user's.
    void OnCellClick(int nRow, int nCol);
    std::string ToolTip(int nRow, int nCol) const;

    CVSFlexGridX* GetGrid() const { return m_pGrid; }
    CSimulation* m_pSimulation = nullptr;

protected:
    std::vector<SBinding> Bindings() const override { return {}; }
    unsigned F1Topic() const override { return 0; }
    void CreateControls() override;
    bool OnInitDialog() override;

private:
    // The (module, channel) of a table entry; false for a free entry.
    bool Entry(size_t nTable, int e, int& m, int& c) const;
    std::string Name(size_t nNames, int e) const;

    CVSFlexGridX* m_pGrid = nullptr;
    std::array<uint8_t, kPanelSize> m_abyPanel{};
};
