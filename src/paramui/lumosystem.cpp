// CLumoSystem: slots, references, HC settings, palette, I/O counts and outputs of a Lumo
// modular system.
#include "paramui/lumosystem.h"

#include "devmodel/callprotocol.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"

#include <algorithm>
#include <cstdio>

namespace {

// Keeps the module slots and outputs of a Lumo device in step with its parameter set. Fill reads
// the slots into three tables: the slots as read, m_data with kind and HC number, and m_map with
// each module's former slot. Adding, deleting and moving change m_data and m_map but not the slots
// as read; deleting and moving then write the kinds and use m_map to correct parameters that name
// a slot. As m_map counts from the last Fill, call Fill again after an edit before starting the
// next. Output moves need no Fill, since they exchange parameter values directly.
bool IsHc(int kind)
{
    return kind >= CLumoSystem::kHcFirst && kind <= CLumoSystem::kHcLast;
}

// The format must hold exactly one %d, as the names in kOutputItems do; a result longer than 95
// characters is cut.
std::string Indexed(const char* format, int n)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// The position in this table is the item number k of OutputParam, and %d takes the set number 1 or
// 2. The order matters to SwapOutputs, which stops at the first item it cannot find.
const char* const kOutputItems[CLumoSystem::kOutputParams] = {
    "ConF_Out%d_OutputModul", "ConF_Out%d_OutputIndex", "ConF_Out%d_SignalSrc", "ConF_Out%d_ZoneSrc",
    "ConF_Out%d_OTyp_I",      "ConF_Out%d_OAct",        "ConF_Out%d_HcAlMode",  "ConF_Out%d_TransRatio",
    "ConF_Out%d_Phase",       "ConF_Out%d_Out0",        "ConF_Out%d_Out100",    "PArA_Out%d_HcLim",
};

} // namespace

CLumoSystem::CLumoSystem(CParamSet* pSet) : m_pSet(pSet) {}

// On failure the caller's value stays untouched, so a false result must be tested before the value
// is used.
bool CLumoSystem::ReadRawInt(const std::string& name, int index, int& value) const
{
    CParamEntry* e = m_pSet ? m_pSet->FindEntry(name, index) : nullptr;
    CParamEntry::CRawValue raw;
    if (!e || !e->ReadRaw(raw))
        return false;
    value = raw.nNumber;
    return true;
}

bool CLumoSystem::WriteRawInt(const std::string& name, int index, int value) const
{
    CParamEntry* e = m_pSet ? m_pSet->FindEntry(name, index) : nullptr;
    if (!e)
        return false;
    CParamEntry::CRawValue raw;
    // The number is an int, so no more than 4 bytes are announced even for a larger entry.
    raw.nSize = static_cast<int16_t>(std::min(e->m_nSize, 4));
    raw.nNumber = value;
    return e->WriteRaw(raw);
}

// False only without a set; a description lacking the section gives true and no slots. A missing
// or unreadable entry leaves its slot in the table as empty, so the slots after it keep their
// numbers.
bool CLumoSystem::Fill()
{
    m_slots.clear();
    m_data.assign(1, 0);
    m_map.assign(1, 0);
    if (!m_pSet)
        return false;
    CParamSet& set = *m_pSet;
    set.m_HcModule.clear();
    const int limit = set.m_nTableSixRows > 0 ? set.m_nTableSixRows : kDefaultSlots;
    std::vector<std::string> names;
    CVyArchive& tree = set.m_DescTree;
    tree.PushSection();
    if (tree.EnterSection(kSlotSection)) {
        std::string key, value;
        while (tree.GetNextItem(key, value, "value"))
            names.push_back(value);
    }
    tree.PopSection();
    // Only the device's slots are slots: a longer list is a damaged description.
    if (static_cast<int>(names.size()) > limit) {
        m_faults.push_back("damaged description: " + std::string(kSlotSection) + " lists " +
                           std::to_string(names.size()) + " slots, the device has " + std::to_string(limit));
        names.resize(static_cast<size_t>(limit));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        SSlot slot;
        slot.strName = names[i];
        slot.pEntry = set.FindEntry(names[i]);
        if (slot.pEntry) {
            slot.nId = slot.pEntry->m_nId;
            CParamEntry::CRawValue raw;
            if (slot.pEntry->ReadRaw(raw))
                slot.nKind = raw.nNumber;
        }
        if (slot.nKind != 0 && slot.pEntry) {
            if (IsHc(slot.nKind)) {
                // The set's list holds slot indexes from 0, while HC numbers count from 1. HC
                // modules in slots 2 and 5 give the list 1, 4 and the numbers 1 and 2.
                set.m_HcModule.push_back(static_cast<uint8_t>(i));
                slot.nHc = static_cast<int>(set.m_HcModule.size());
            }
            std::string text;
            // FormatValue is given no value, so the kind just read is put into the entry first.
            slot.pEntry->m_nValue = slot.nKind;
            slot.pEntry->FormatValue(text, '.');
            const size_t colon = text.find(':');
            // Skips the colon and the blank after it: "41: abc" gives "abc". The minimum keeps
            // substr in range when the text ends with the colon.
            slot.strText = colon == std::string::npos ? text : text.substr(std::min(text.size(), colon + 2));
        }
        const int k = static_cast<int>(i) + 1;
        // Kind and HC number share one value, taken apart again with % 100 and / 100, so a kind
        // must stay below 100. Kind 41 as the second HC module is stored as 241.
        m_data.push_back(slot.nKind + 100 * slot.nHc);
        m_map.push_back(slot.nKind != 0 ? k : 0);
        m_slots.push_back(std::move(slot));
    }
    return true;
}

const CLumoSystem::SSlot* CLumoSystem::Slot(int s) const
{
    return s >= 1 && s <= SlotCount() ? &m_slots[static_cast<size_t>(s - 1)] : nullptr;
}

int CLumoSystem::SlotData(int s) const
{
    return s >= 1 && s < static_cast<int>(m_data.size()) ? m_data[static_cast<size_t>(s)] : 0;
}

int CLumoSystem::MapOf(int k) const
{
    return k >= 1 && k < static_cast<int>(m_map.size()) ? m_map[static_cast<size_t>(k)] : 0;
}

// Goes by m_map, so a module added since the last Fill already occupies its slot here. UsedCount
// and LastUsedSlot go by the slots as read and count it only after the next Fill.
int CLumoSystem::FirstEmptySlot() const
{
    for (int s = 2; s <= SlotCount(); ++s)
        if (m_map[static_cast<size_t>(s)] == 0)
            return s;
    return 0;
}

int CLumoSystem::UsedCount() const
{
    int n = 1;
    for (int s = 2; s <= SlotCount(); ++s)
        n += m_slots[static_cast<size_t>(s - 1)].nKind != 0 ? 1 : 0;
    return n;
}

int CLumoSystem::LastUsedSlot() const
{
    int last = SlotCount() > 0 ? 1 : 0;
    for (int s = 2; s <= SlotCount(); ++s)
        if (m_slots[static_cast<size_t>(s - 1)].nKind != 0)
            last = s;
    return last;
}

bool CLumoSystem::CanAddKind(int kind) const
{
    if (kind != kBranch)
        return true;
    // A branch module may follow only another branch or a branch end. If slot 5 is the first empty
    // one and slot 4 holds 141, the kind before is 41 and the answer is false. With no free slot
    // the result is true, and AddModule then returns 0.
    const int s = FirstEmptySlot();
    if (s <= 2)
        return true;
    const int before = m_data[static_cast<size_t>(s - 1)] % 100;
    return before == 0 || before == kBranch || before == kBranchEnd;
}

int CLumoSystem::AddModule(int kind)
{
    if (!m_pSet)
        return 0;
    const int s = FirstEmptySlot();
    if (s == 0)
        return 0;
    m_pSet->SetValueById(m_slots[static_cast<size_t>(s - 1)].nId, static_cast<float>(kind));
    m_map[static_cast<size_t>(s)] = s;
    // The new module gets no HC number here, even for an HC kind; numbers are given out by Fill.
    m_data[static_cast<size_t>(s)] = kind;
    return s;
}

bool CLumoSystem::WriteKind(int s, int kind) const
{
    const SSlot* slot = Slot(s);
    if (!slot || !slot->pEntry)
        return false;
    CParamEntry::CRawValue raw;
    raw.nSize = static_cast<int16_t>(std::min(slot->pEntry->m_nSize, 4));
    raw.nNumber = kind;
    return slot->pEntry->WriteRaw(raw);
}

// Both values are read before either is written. An unreadable value ends the exchange with false,
// and the first setting may have been exchanged by then.
bool CLumoSystem::SwapHcSettings(int a, int b)
{
    for (const char* name : {"ConF_HC_HcCy", "ConF_HC_HcTi"}) {
        int va = 0, vb = 0;
        if (!ReadRawInt(name, a, va) || !ReadRawInt(name, b, vb))
            return false;
        WriteRawInt(name, a, vb);
        WriteRawInt(name, b, va);
    }
    return true;
}

void CLumoSystem::DeleteSlots(const std::vector<int>& slots)
{
    if (!m_pSet)
        return;
    const int n = SlotCount();
    std::vector<int>& data = m_data;
    for (int s = 2; s <= n; ++s) {
        if (std::find(slots.begin(), slots.end(), s) == slots.end() || data[static_cast<size_t>(s)] <= 0)
            continue;
        // Taken from the table afresh for each slot, because an earlier deletion may have lowered
        // the number. Deleting HC modules 1 and 2 handles number 1 twice, which matches the list
        // already shortened by one.
        const int kind = data[static_cast<size_t>(s)] % 100, hc = data[static_cast<size_t>(s)] / 100;
        if (IsHc(kind) && hc >= 1) {
            std::vector<uint8_t>& modules = m_pSet->m_HcModule;
            if (static_cast<size_t>(hc - 1) < modules.size())
                modules.erase(modules.begin() + (hc - 1));
            // The deleted module's settings go to the last index, the later ones move down.
            for (int k = hc + 1; k < kHcIndexes; ++k)
                SwapHcSettings(k, k + 1);
            // Later HC modules move up one number, so 241 becomes 141. Values below 200 are HC
            // number 1 or no HC module and stay.
            for (int later = s + 1; later <= n; ++later)
                if (data[static_cast<size_t>(later)] >= 200)
                    data[static_cast<size_t>(later)] -= 100;
        }
        data[static_cast<size_t>(s)] = -1;
    }
    // Close the gaps: everything below a deleted slot moves up, and is written from there on.
    for (;;) {
        // Each pass removes one marked slot, so the loop ends after as many passes as there were
        // deletions. With slots 2 to 5 filled and slot 3 deleted, m_map for these slots becomes 2,
        // 4, 5, 0.
        int first = 0;
        for (int s = 2; s <= n && first == 0; ++s)
            if (data[static_cast<size_t>(s)] == -1)
                first = s;
        if (first == 0)
            break;
        for (int s = first; s < n; ++s) {
            data[static_cast<size_t>(s)] = data[static_cast<size_t>(s + 1)];
            m_map[static_cast<size_t>(s)] = m_map[static_cast<size_t>(s + 1)];
        }
        data[static_cast<size_t>(n)] = 0;
        m_map[static_cast<size_t>(n)] = 0;
        for (int s = first; s <= n; ++s) {
            const int v = data[static_cast<size_t>(s)];
            // A slot still marked for deletion is written as empty for now; a later pass closes it
            // and writes from there on.
            WriteKind(s, v == -1 ? 0 : v % 100);
        }
    }
    RemapModuleReferences();
    m_pSet->PackValues(false);
}

// Writes just the slots whose kind changed. Two modules of the same kind that trade places need no
// slot write, but references to them must still be remapped. The vector must be a copy of m_data
// from before the move.
void CLumoSystem::ApplyRows(const std::vector<int>& before)
{
    for (int s = 2; s <= SlotCount(); ++s)
        if (before[static_cast<size_t>(s)] % 100 != m_data[static_cast<size_t>(s)] % 100)
            WriteKind(s, m_data[static_cast<size_t>(s)] % 100);
    RemapModuleReferences();
    m_pSet->PackValues(false);
}

std::vector<int> CLumoSystem::MoveUp(const std::vector<int>& slots)
{
    std::vector<int> result;
    if (!m_pSet)
        return result;
    const int n = SlotCount();
    std::vector<bool> selected(static_cast<size_t>(n) + 2, false);
    for (int s : slots)
        if (s >= 2 && s <= n && m_data[static_cast<size_t>(s)] != 0)
            selected[static_cast<size_t>(s)] = true;
    // Slot 2 cannot move up: nothing moves when it is selected.
    if (n >= 2 && selected[2])
        return slots;
    const std::vector<int> before = m_data;
    // Going upwards moves a block as a whole: with slots 3 and 4 selected, slot 3 trades with 2,
    // then 4 with 3, and the module from slot 2 ends in slot 4.
    for (int s = 3; s <= n; ++s) {
        int& up = m_data[static_cast<size_t>(s - 1)];
        int& down = m_data[static_cast<size_t>(s)];
        // Filled slots are expected without gaps, so the first empty one ends the work.
        if (down == 0)
            break;
        if (!selected[static_cast<size_t>(s)])
            continue;
        const int a = down % 100, p = down / 100, b = up % 100, q = up / 100;
        int pa = p, pb = q;
        // HC number h has its settings at index h + 1, so numbers 1 to 5 use indexes 2 to 6. When
        // two such modules trade places, numbers stay with the slots and settings follow the
        // modules: 140 above 241 becomes 141 above 240, and indexes 2 and 3 are exchanged.
        if (p >= 1 && p <= 5 && q >= 1 && q <= 5) {
            SwapHcSettings(q + 1, p + 1);
            pa = q;
            pb = p;
        }
        up = a + 100 * pa;
        down = b + 100 * pb;
        selected[static_cast<size_t>(s - 1)] = true;
        selected[static_cast<size_t>(s)] = false;
        std::swap(m_map[static_cast<size_t>(s - 1)], m_map[static_cast<size_t>(s)]);
    }
    ApplyRows(before);
    for (int s = 2; s <= n; ++s)
        if (selected[static_cast<size_t>(s)])
            result.push_back(s);
    return result;
}

std::vector<int> CLumoSystem::MoveDown(const std::vector<int>& slots)
{
    std::vector<int> result;
    if (!m_pSet)
        return result;
    const int n = SlotCount();
    std::vector<bool> selected(static_cast<size_t>(n) + 2, false);
    for (int s : slots)
        if (s >= 2 && s <= n && m_data[static_cast<size_t>(s)] != 0)
            selected[static_cast<size_t>(s)] = true;
    // The last used slot cannot move down: nothing moves when it is selected.
    const int last = LastUsedSlot();
    if (last >= 2 && selected[static_cast<size_t>(last)])
        return slots;
    const std::vector<int> before = m_data;
    // Runs from the bottom so that a block keeps its order and no module is carried along twice: a
    // module moved to slot s + 1 is not visited again.
    for (int s = n - 1; s >= 2; --s) {
        int& up = m_data[static_cast<size_t>(s)];
        int& down = m_data[static_cast<size_t>(s + 1)];
        if (!selected[static_cast<size_t>(s)] || up == 0)
            continue;
        const int a = up % 100, p = up / 100, b = down % 100, q = down / 100;
        int pa = p, pb = q;
        if (p >= 1 && p <= 5 && q >= 1 && q <= 5) {
            SwapHcSettings(q + 1, p + 1);
            pa = q;
            pb = p;
        }
        down = a + 100 * pa;
        up = b + 100 * pb;
        selected[static_cast<size_t>(s + 1)] = true;
        selected[static_cast<size_t>(s)] = false;
        std::swap(m_map[static_cast<size_t>(s + 1)], m_map[static_cast<size_t>(s)]);
    }
    ApplyRows(before);
    for (int s = 2; s <= n; ++s)
        if (selected[static_cast<size_t>(s)])
            result.push_back(s);
    return result;
}

std::vector<std::pair<std::string, int>> CLumoSystem::ReferenceParams()
{
    std::vector<std::pair<std::string, int>> refs;
    for (int c = 1; c <= 30; ++c)
        refs.emplace_back("ConF_InP_InputModul", c);
    for (const char* name : {"ConF_ohnE_InputModulTk", "ConF_ohnE2_InputModulP1", "ConF_ohnE3_InputModulP2",
                             "ConF_ohnE4_InputModulP3", "ConF_ohnE_InpModulW2", "ConF_ohnE_InpModulPar2",
                             "ConF_ohnE_InpModulCoff", "ConF_ohnE_InpModulBoost", "ConF_ohnE_InpModulAH"})
        refs.emplace_back(name, 0);
    for (int c = 1; c <= 30; ++c)
        for (int s = 1; s <= 2; ++s)
            refs.emplace_back(Indexed("ConF_Out%d_OutputModul", s), c);
    return refs;
}

// Turns each stored slot number into the slot where that module now sits. After slots 3 and 4
// trade places, a reference 4 becomes 3. Slot 1 takes no part in moves, so 0 and 1 are passed
// over.
void CLumoSystem::RemapModuleReferences()
{
    const int n = SlotCount();
    for (const auto& [name, index] : ReferenceParams()) {
        int d = 0;
        if (!ReadRawInt(name, index, d))
            continue;
        // A reference outside the slots is not one this table can follow: left as it is.
        if (d <= 1 || d > n || m_map[static_cast<size_t>(d)] == d)
            continue;
        // Stays 0 when no slot holds the module any more, so a reference to a deleted module is
        // cleared.
        int now = 0;
        for (int k = 1; k <= n && now == 0; ++k)
            if (m_map[static_cast<size_t>(k)] == d)
                now = k;
        WriteRawInt(name, index, now);
    }
}

bool CLumoSystem::KindCounts(int kind, std::array<int, 4>& counts) const
{
    // Zeroed first, so a failed call leaves four zeros; only the return value tells them from a
    // kind without channels.
    counts = {};
    if (!m_pSet)
        return false;
    auto ex = m_pSet->m_Server.Lock();
    if (!ex.IsConnected())
        return false;
    ex.Call(ECallFn::ModuleChannelCounts, kind);
    for (size_t k = 0; k < 4; ++k)
        counts[k] = ex.GetI16(2 * k);
    return true;
}

// Each node demands an exact pattern of present and absent channel types, so a kind fits one node
// at most. Counts 4, 0, 0, 2 fit CNF_IO_MODUL only; analog inputs together with analog outputs fit
// none.
bool CLumoSystem::NodeAccepts(const std::string& node, const std::array<int, 4>& w, bool bCoriel)
{
    const bool a = w[0] != 0, d = w[1] != 0, ao = w[2] != 0, o = w[3] != 0;
    if (node == "CNF_AI_MODUL")
        return a && !d && !ao && !o;
    if (node == "CNF_DI_MODUL")
        return !a && d && !ao && !o;
    if (node == "CNF_AO_MODUL")
        return !a && !d && ao && !o;
    if (node == "CNF_DO_MODUL")
        return !a && !d && !ao && o;
    if (node == "CNF_IO_MODUL")
        return a && !d && !ao && o;
    if (node == "CNF_STICH_MODUL")
        return !a && !d && !ao && !o;
    if (node == "CNF_OEM_MODUL")
        return !bCoriel && !a && d && !ao && o;
    return false;
}

std::vector<std::pair<int, std::string>> CLumoSystem::PaletteKinds(const std::string& node, const std::string& entry,
                                                                   bool bCoriel) const
{
    std::vector<std::pair<int, std::string>> kinds;
    CParamEntry* e = m_pSet ? m_pSet->FindEntry(entry) : nullptr;
    if (!e)
        return kinds;
    const auto items = e->EnumItems();
    for (size_t i = 1; i < items.size(); ++i) {
        std::array<int, 4> w{};
        // The result of KindCounts must be tested first: the zeros of a failed call would pass for
        // CNF_STICH_MODUL.
        if (KindCounts(items[i].first, w) && NodeAccepts(node, w, bCoriel))
            kinds.push_back(items[i]);
    }
    return kinds;
}

bool CLumoSystem::ConnectionCounts(std::vector<std::array<int, 4>>& perSlot) const
{
    perSlot.assign(64, std::array<int, 4>{});
    if (!m_pSet)
        return false;
    auto ex = m_pSet->m_Server.Lock();
    if (!ex.IsConnected())
        return false;
    // The reply holds four blocks of 64 two-byte numbers, one block per count type, and is turned
    // here into four counts per slot. Type 2 of slot 6 (k = 5) lies at byte (2 * 64 + 5) * 2 =
    // 266.
    ex.Call(ECallFn::ConnectionTable, 0);
    for (size_t t = 0; t < 4; ++t)
        for (size_t k = 0; k < 64; ++k)
            perSlot[k][t] = ex.GetI16((t * 64 + k) * 2);
    return true;
}

// The outputs are split into two sets of 30: output 30 is index 30 of set 1, output 31 is index 1
// of set 2. An item number outside 0 to 11 is clamped, but the output number is not checked.
void CLumoSystem::OutputParam(int n, int k, std::string& name, int& index)
{
    const int set = n <= 30 ? 1 : 2;
    index = (n - 1) % 30 + 1;
    name = Indexed(kOutputItems[std::clamp(k, 0, kOutputParams - 1)], set);
}

int CLumoSystem::SwapOutputs(int a, int b)
{
    if (!m_pSet)
        return 0;
    int swapped = 0;
    for (int k = 0; k < kOutputParams; ++k) {
        std::string na, nb;
        int ia = 0, ib = 0;
        OutputParam(a, k, na, ia);
        OutputParam(b, k, nb, ib);
        CParamEntry* ea = m_pSet->FindEntry(na, ia);
        CParamEntry* eb = m_pSet->FindEntry(nb, ib);
        if (!ea || !eb)
            break;
        // All four value fields change places together, so an undefined value stays undefined at
        // its new output. The move methods call StoreValues once after all exchanges.
        std::swap(ea->m_nValue, eb->m_nValue);
        std::swap(ea->m_fValue, eb->m_fValue);
        std::swap(ea->m_bUndefined, eb->m_bUndefined);
        std::swap(ea->m_strValue, eb->m_strValue);
        ++swapped;
    }
    return swapped;
}

// Expects output 1 unselected, which the view ensures by disabling the command. With 4 and 5
// selected and 3 unassigned, the flags of 3, 4, 5 end as 1, 1, 0 and outputs 3 and 4 are selected.
void CLumoSystem::MoveOutputsUp(std::vector<bool>& selected, std::vector<int>& assigned)
{
    if (!m_pSet)
        return;
    selected.resize(kOutputs + 1, false);
    assigned.resize(kOutputs + 1, 0);
    for (int n = 2; n <= kOutputs; ++n) {
        if (!selected[static_cast<size_t>(n)])
            continue;
        SwapOutputs(n - 1, n);
        const int former = assigned[static_cast<size_t>(n - 1)];
        // A selected output is taken as assigned without looking at its flag; the view drops
        // unassigned rows from the selection beforehand.
        assigned[static_cast<size_t>(n - 1)] = 1;
        assigned[static_cast<size_t>(n)] = former;
        selected[static_cast<size_t>(n - 1)] = true;
        selected[static_cast<size_t>(n)] = false;
    }
    m_pSet->StoreValues();
    m_pSet->PackValues(false);
}

void CLumoSystem::MoveOutputsDown(std::vector<bool>& selected, std::vector<int>& assigned)
{
    if (!m_pSet)
        return;
    selected.resize(kOutputs + 1, false);
    assigned.resize(kOutputs + 1, 0);
    // Runs downwards from 59 so that a selected block moves by one without overtaking itself;
    // output 60 must not be selected.
    for (int n = kOutputs - 1; n >= 1; --n) {
        if (!selected[static_cast<size_t>(n)])
            continue;
        SwapOutputs(n, n + 1);
        const int former = assigned[static_cast<size_t>(n + 1)];
        assigned[static_cast<size_t>(n + 1)] = 1;
        assigned[static_cast<size_t>(n)] = former;
        selected[static_cast<size_t>(n + 1)] = true;
        selected[static_cast<size_t>(n)] = false;
    }
    m_pSet->StoreValues();
    m_pSet->PackValues(false);
}

std::string CLumoSystem::ForcingText(int n, bool bAssigned, bool bSwitching) const
{
    if (!bAssigned || !m_pSet || n < 1 || n > kOutputs)
        return "-";
    char buf[32];
    // Switching signals share one entry per 16 outputs, with the bit counted from 0. Output 37 is
    // in the group 33 to 48 at bit 36 % 16 = 4, so an entry number 4660 gives "4660#04".
    if (bSwitching) {
        const char* group = n <= 16   ? "Signal_Visual_ForcDigAus1_16"
                            : n <= 32 ? "Signal_Visual_ForcDigAus17_32"
                            : n <= 48 ? "Signal_Visual_ForcDigAus33_48"
                                      : "Signal_Visual_ForcDigAus49_60";
        const CParamEntry* e = m_pSet->FindEntry(group);
        if (!e)
            return "-";
        std::snprintf(buf, sizeof buf, "%d#%02d", static_cast<int>(static_cast<uint32_t>(e->m_nId) & 0xFFFF),
                      (n - 1) % 16);
        return buf;
    }
    const CParamEntry* e = m_pSet->FindEntry("Signal_Visual_fOForcing", n);
    if (!e)
        return "-";
    // The low 16 bits of the entry's id are shown, and the trailing blank belongs to the format.
    std::snprintf(buf, sizeof buf, "%d ", static_cast<int>(static_cast<uint32_t>(e->m_nId) & 0xFFFF));
    return buf;
}
