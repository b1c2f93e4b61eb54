// CLumoSystem: the slot system of a Lumo modular device over its parameter set, without a
// display: which module kind sits in which slot, the palette of kinds a node offers,
// adding, deleting and moving modules with the module references, HC settings and HC
// numbers kept in step, the per-slot I/O counts of the device-library server, the output
// configurations moved as a whole and the forcing addresses of the outputs.
//
// GUI thread only (it calls the set's server). The set is borrowed; it must outlive the
// object, or Detach() must be called first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CParamEntry;
class CParamSet;

class CLumoSystem
{
public:
    static constexpr int kDefaultSlots = 21;
    static constexpr int kHcFirst = 40, kHcLast = 49;
    static constexpr int kBranch = 60, kBranchEnd = 61;
    static constexpr int kHcIndexes = 6; // HC settings with indexes 1 to 6
    static constexpr int kOutputs = 60;
    static constexpr int kOutputParams = 12;
    static constexpr const char* kSlotSection = "CONNECT_INPUT";

    // One slot as the last Fill read it.
    struct SSlot
    {
        std::string strName;          // the slot parameter
        CParamEntry* pEntry = nullptr; // null: the set lacks it
        int32_t nId = 0;
        int nKind = 0;                // 0: empty
        int nHc = 0;                  // HC module number (1, 2, ...; 0: no HC module)
        std::string strText;          // the kind's designation (after "<number>: ")
    };

    explicit CLumoSystem(CParamSet* pSet = nullptr);
    void Attach(CParamSet* pSet) { m_pSet = pSet; }
    void Detach() { m_pSet = nullptr; }
    CParamSet* GetParamSet() const { return m_pSet; }

    // ---- slots ----
    // Reads the slots again: names from the description, kinds and designations from the
    // server, the HC module list of the set; every filled slot maps to itself.
    bool Fill();
    int SlotCount() const { return static_cast<int>(m_slots.size()); }
    // Slot s (1-based); null outside 1..SlotCount.
    const SSlot* Slot(int s) const;
    // The user data of a slot row: kind + 100 x HC number.
    int SlotData(int s) const;
    // Slot number of the module now in slot k before the current edit (0: empty).
    int MapOf(int k) const;
    // First empty slot from slot 2 on (0: none) and the number of filled slots (slot 1 counts).
    int FirstEmptySlot() const;
    int UsedCount() const;
    int LastUsedSlot() const;
    bool CanAddKind(int kind) const;
    // Writes the kind into the first empty slot from 2 on; its number, 0 when none is free.
    int AddModule(int kind);
    // Deletes the modules of the given slots (slot 1 and empty slots are passed over),
    // closes the gaps, keeps references and HC settings on their modules.
    void DeleteSlots(const std::vector<int>& slots);
    // Moves the modules of the given slots up or down by one; returns the slots they
    // occupy afterwards.
    std::vector<int> MoveUp(const std::vector<int>& slots);
    std::vector<int> MoveDown(const std::vector<int>& slots);
    bool SwapHcSettings(int a, int b);
    void RemapModuleReferences();
    // The reference parameters in remap order: (name, index; 0 = none).
    static std::vector<std::pair<std::string, int>> ReferenceParams();

    // ---- palette and I/O counts ----
    // Server function 133 for a kind: analog inputs, digital inputs, analog and digital
    // outputs (false when the server did not answer).
    bool KindCounts(int kind, std::array<int, 4>& counts) const;
    static bool NodeAccepts(const std::string& node, const std::array<int, 4>& w, bool bCoriel);
    // The kinds (after the first value of the enumeration) of the enumerated entry that
    // the node accepts, with their texts.
    std::vector<std::pair<int, std::string>> PaletteKinds(const std::string& node, const std::string& entry,
                                                          bool bCoriel) const;
    // Server function 215: per slot (index slot - 1) the four counts.
    bool ConnectionCounts(std::vector<std::array<int, 4>>& perSlot) const;

    // ---- outputs ----
    // The parameter name and index of configuration item k (0-11) of output n (1-60).
    static void OutputParam(int n, int k, std::string& name, int& index);
    // Exchanges the local values of the twelve items of outputs a and b; stops at the
    // first pair where either is missing. Returns the number of pairs exchanged.
    int SwapOutputs(int a, int b);
    // The selected outputs (index 1-60 of `selected`) move up or down by one as a block,
    // with the flags in `assigned`; then the values go to the server and back.
    void MoveOutputsUp(std::vector<bool>& selected, std::vector<int>& assigned);
    void MoveOutputsDown(std::vector<bool>& selected, std::vector<int>& assigned);
    // The forcing address of output n: "-" unassigned, "<number>#<bit>" for a switching
    // signal, "<number> " otherwise, "-" when the entry is missing.
    std::string ForcingText(int n, bool bAssigned, bool bSwitching) const;

    // Faults found in the description (read by the windows into their log).
    std::vector<std::string> m_faults;

private:
    bool ReadRawInt(const std::string& name, int index, int& value) const;
    bool WriteRawInt(const std::string& name, int index, int value) const;
    bool WriteKind(int s, int kind) const;
    void ApplyRows(const std::vector<int>& before);
    CParamSet* m_pSet = nullptr;
    std::vector<SSlot> m_slots;
    std::vector<int> m_data; // index slot (1-based; 0 unused): kind + 100 x HC number, -1 deleting
    std::vector<int> m_map;  // index slot: former slot number, 0 empty
};
