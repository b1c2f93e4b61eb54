// The printout's lists of a slot system: alarm sources per collective alarm, the outputs
// of each module with their settings, the module list (of a modular device or of a
// coupler), the inputs, outputs and forcing addresses per module, and the fieldbus
// reference lists of the modular devices.
#include "paramui/projectprinter.h"

#include "appcore/apputil.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "devmodel/paramset.h"
#include "devmodel/serverlink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
std::string Num(int n)
{
    return std::to_string(n);
}
// The format must consume exactly two ints. The result is cut to 95 characters, far more than the
// two-number address formats used below need.
std::string Fmt(const char* pszFormat, int a, int b)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, pszFormat, a, b);
    return buf;
}
// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty one is found at every position and the loop
// would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
// The module and position of output j (1-60): bank 1 for 1-30, else 2.
void OutputKeys(int j, std::string& module, std::string& position, int& index)
{
    const int bank = j <= 30 ? 1 : 2;
    // The index starts again at 1 in the second bank: output 30 is bank 1 index 30, output 31 is
    // bank 2 index 1, output 60 is bank 2 index 30.
    index = (j - 1) % 30 + 1;
    module = "ConF_Out" + Num(bank) + "_OutputModul";
    position = "ConF_Out" + Num(bank) + "_OutputIndex";
}
// The 30 indexed inputs plus the four rows of kExtraInputs; both must change together, as input k
// from 31 on reads row k - 31.
constexpr int kAnalogInputs = 34;
constexpr int kOutputs = 60;
// The plain entries of analog inputs 31 to 34: module, position and forcing entry.
constexpr const char* kExtraInputs[4][3] = {
    {"ConF_ohnE_InputModulTk", "ConF_ohnE_InputIndexTk", "Signal_ohnE_fIForcingTk"},
    {"ConF_ohnE2_InputModulP1", "ConF_ohnE2_InputIndexP1", "Signal_ohnE2_fIForcingP1"},
    {"ConF_ohnE3_InputModulP2", "ConF_ohnE3_InputIndexP2", "Signal_ohnE3_fIForcingP2"},
    {"ConF_ohnE4_InputModulP3", "ConF_ohnE4_InputIndexP3", "Signal_ohnE4_fIForcingP3"},
};
// The logic functions of the digital inputs: module, position and the function's entry.
constexpr const char* kLogicInputs[5][3] = {
    {"ConF_ohnE_InpModulW2", "ConF_ohnE_InpIndexW2", "ConF_LOGI_SP2"},
    {"ConF_ohnE_InpModulPar2", "ConF_ohnE_InpIndexPar2", "ConF_LOGI_Pid2"},
    {"ConF_ohnE_InpModulCoff", "ConF_ohnE_InpIndexCoff", "ConF_LOGI_CoFF"},
    {"ConF_ohnE_InpModulBoost", "ConF_ohnE_InpIndexBoost", "ConF_LOGI_booS"},
    {"ConF_ohnE_InpModulAH", "ConF_ohnE_InpIndexAH", "ConF_LOGI_mAn"},
};
// One entry per 16 outputs, picked by (o - 1) / 16; the last one has 12 outputs in use, since
// kOutputs is 60.
constexpr const char* kDigitalForcing[4] = {"Signal_Visual_ForcDigAus1_16", "Signal_Visual_ForcDigAus17_32",
                                            "Signal_Visual_ForcDigAus33_48", "Signal_Visual_ForcDigAus49_60"};
} // namespace

// ---- module assignment ------------------------------------------------------------------------

void CModuleAssignment::SetCounts(const int16_t* pWords, size_t nWords)
{
    for (int m = 0; m < kModules; ++m)
        for (int k = 0; k < Kinds; ++k) {
            // The tables lie one after another with kSlots words each, though just the first
            // kModules of them are used. Digital outputs (kind 3) of module index 2 are word 3 *
            // 64 + 2 = 194.
            const size_t at = static_cast<size_t>(k) * kSlots + static_cast<size_t>(m);
            const int count = pWords && at < nWords ? pWords[at] : 0;
            // assign() sets the size and also clears what an earlier call stored, so an object can
            // be sized again. A negative count becomes 0 before the cast, which would otherwise
            // turn it into a huge size.
            m_arrays[static_cast<size_t>(m)][static_cast<size_t>(k)].assign(static_cast<size_t>(std::max(count, 0)),
                                                                            0);
        }
}

// A second number for the same position replaces the first. SetCounts must have run before,
// because until then each array is empty and every position is refused.
bool CModuleAssignment::Assign(int module, EKind kind, int position, int number)
{
    // Module and position count from 1 while the arrays count from 0, so 0 has to be refused here
    // before the subtractions below.
    if (module < 1 || module > kModules || kind < 0 || kind >= Kinds || position < 1)
        return false;
    std::vector<int>& a = m_arrays[static_cast<size_t>(module - 1)][static_cast<size_t>(kind)];
    // The upper limit is the module's own count of this kind: with 4 analog inputs, position 4 is
    // stored and position 5 refused.
    if (position > static_cast<int>(a.size()))
        return false;
    a[static_cast<size_t>(position - 1)] = number;
    return true;
}

const std::vector<int>& CModuleAssignment::Array(int m, EKind kind) const
{
    // Static, because the function returns a reference that has to outlive the call.
    static const std::vector<int> kNone;
    if (m < 0 || m >= kModules || kind < 0 || kind >= Kinds)
        return kNone;
    return m_arrays[static_cast<size_t>(m)][static_cast<size_t>(kind)];
}

// Sums the four kinds through Array(), so a module index outside the table gives 0. PrintModuleIo
// uses it to estimate the height of a module's block.
int CModuleAssignment::Total(int m) const
{
    int n = 0;
    for (int k = 0; k < Kinds; ++k)
        n += static_cast<int>(Array(m, static_cast<EKind>(k)).size());
    return n;
}

// Returns false without a parameter set or a connection. The arrays are sized in that case too,
// all to 0, so a caller may ignore the result and simply finds no positions.
bool CProjectPrinter::ReadModuleCounts(CModuleAssignment& assignment)
{
    std::vector<int16_t> words(static_cast<size_t>(CModuleAssignment::Kinds * CModuleAssignment::kSlots), 0);
    bool ok = false;
    if (m_pParamSet) {
        // The lock object lives to the end of this block, so the answer is read out under the same
        // lock as the call that fetched it.
        auto ex = m_pParamSet->m_Server.Lock();
        if (ex.IsConnected()) {
            ex.Call(ECallFn::ConnectionTable, 0);
            // GetI16 is given a byte offset, two bytes per word: word 64, the first digital input
            // count, is read at 128.
            for (size_t i = 0; i < words.size(); ++i)
                words[i] = ex.GetI16(i * 2);
            ok = true;
        }
    }
    // Called outside the connection check, so that a failed read clears old counts instead of
    // leaving them in place.
    assignment.SetCounts(words.data(), words.size());
    return ok;
}

// ---- shared pieces ----------------------------------------------------------------------------

std::string CProjectPrinter::After(const std::string& text, const char* sep)
{
    // Cuts at the first separator, later ones stay: with ": ", "12: a: b" gives "a: b". A text
    // without the separator comes back whole.
    const size_t at = text.find(sep);
    return at == std::string::npos ? text : text.substr(at + std::strlen(sep));
}

// The second string of each item is the entry name. The item's place in the list is the module
// index, which ties the slot entries to the arrays of CModuleAssignment.
const std::vector<std::pair<std::string, std::string>>& CProjectPrinter::SlotItems()
{
    return SectionItems("CONNECT_INPUT", "value");
}

// pEntry must not be null. itemValue is the entry's name, compared here with the one slot entry
// that needs a different decoding flag.
std::string CProjectPrinter::ModuleText(CParamEntry* pEntry, const std::string& itemValue)
{
    std::string text;
    pEntry->FormatValue(text);
    // The formatted value is expected to begin with the numeric code; atoi stops at the first
    // character that is no digit and gives 0 when there is no number.
    const int code = std::atoi(text.c_str());
    return GetEditionOrderCode(code, After(text, ": "), itemValue == "Signal_ohnE_HwOptLumo");
}

// ---- alarm assignment -------------------------------------------------------------------------

void CProjectPrinter::PrintAlarmAssignment()
{
    CParamSet& set = *m_pParamSet;
    CPrintSurface& row = *m_pRow;
    // The texts are collected and sorted per collective alarm first, because the table is printed
    // row by row across all six columns.
    std::array<std::vector<std::string>, 6> groups;
    for (int g = 1; g <= 6; ++g)
        for (int s = 1; s <= 32; ++s) {
            CParamEntry* e = set.FindEntry("ConF_SamAlar_SrcSignal" + Num(s), g);
            // An alarm source whose low 16 bits are 0 is unused and leaves no gap: the lists hold
            // used sources without holes, whatever their number s.
            if (!e || static_cast<int16_t>(e->m_nValue) == 0)
                continue;
            std::string shown;
            e->FormatValue(shown);
            const int zone = static_cast<int>(set.GetValue("ConF_SamAlar_SrcZone" + Num(s), g));
            char buf[16];
            // The zone is appended with two digits and a marker so that comparing texts also
            // orders zones by number: ".##05" sorts before ".##12", while ".5" would come after
            // ".12". The marker is taken out again when the cell is drawn.
            std::snprintf(buf, sizeof buf, ".##%02d", zone);
            const std::string text = After(shown + buf, ": ");
            auto& list = groups[static_cast<size_t>(g - 1)];
            // Inserting before the first greater text keeps the list sorted at each step; equal
            // texts stay in the order they were read.
            const auto at = std::find_if(list.begin(), list.end(), [&](const std::string& t) { return t > text; });
            list.insert(at, text);
        }
    auto header = [&] {
        TitleFont();
        Framed();
        row.SetColWidths("9000");
        row.SetAlignments("1");
        row.Draw();
        row.DrawCellRes(0, 62820);
        row.Advance(110);
        row.SetColWidths("360, 1440, 1440, 1440, 1440, 1440, 1440");
        row.SetAlignments("1, 2, 2, 2, 2, 2, 2");
        row.Draw();
        // Column 0 keeps no heading, it carries the row numbers below.
        for (int g = 1; g <= 6; ++g)
            row.DrawCell(g, Num(g));
        row.SetAlignments("1, 1, 1, 1, 1, 1, 1");
        RowFont();
        row.Advance(110);
    };
    header();
    // At most 32 rows, as each alarm has at most 32 sources; the loop also stops once the layout
    // is past the page being composed.
    for (size_t r = 0; r < 32 && !m_bPastPage; ++r) {
        bool any = false;
        // The row is needed while at least one column still has a text. The lists have no holes,
        // so the first row without any ends the table.
        for (const auto& list : groups)
            any = any || r < list.size();
        if (!any)
            break;
        // A table longer than the page goes on with its header on the next one.
        NewPage(1);
        // NewPage may or may not have started a page; an empty page is the sign that the header is
        // due again.
        if (IsPageEmpty())
            header();
        row.Draw();
        row.DrawCell(0, Num(static_cast<int>(r) + 1));
        for (size_t g = 0; g < groups.size(); ++g)
            if (r < groups[g].size()) {
                std::string text = groups[g][r];
                // The longer pattern goes first: ".##05" becomes ".5", then ".##12" becomes ".12".
                // In the other order ".##05" would end as ".05".
                ReplaceAll(text, ".##0", ".");
                ReplaceAll(text, ".##", ".");
                row.DrawCell(static_cast<int>(g) + 1, text);
            }
        row.Advance(100);
    }
}

// ---- output assignment ------------------------------------------------------------------------

void CProjectPrinter::PrintOutputAssignment()
{
    CParamSet& set = *m_pParamSet;
    CModuleAssignment counts;
    // The result is not needed: without a connection all counts are 0, every module's array is
    // empty and the print loop below skips it.
    ReadModuleCounts(counts);
    // One array per module as long as its longer output table.
    std::vector<std::vector<int>> outputs(CModuleAssignment::kModules);
    // An output number is stored by module and position without its kind, so the array has to
    // cover both tables: 4 analog and 8 digital outputs give 8 elements.
    for (int m = 0; m < CModuleAssignment::kModules; ++m)
        outputs[static_cast<size_t>(m)].assign(std::max(counts.Array(m, CModuleAssignment::AnalogOut).size(),
                                                        counts.Array(m, CModuleAssignment::DigitalOut).size()),
                                               0);
    for (int j = 1; j <= kOutputs; ++j) {
        std::string module, position;
        int index = 0;
        OutputKeys(j, module, position, index);
        const int mod = static_cast<int>(set.GetValue(module, index));
        const int pos = static_cast<int>(set.GetValue(position, index));
        // Values outside the table, 0 for an unassigned output included, must be dropped before
        // mod - 1 is used as an index.
        if (mod < 1 || mod > CModuleAssignment::kModules || pos < 1)
            continue;
        auto& a = outputs[static_cast<size_t>(mod - 1)];
        if (pos <= static_cast<int>(a.size()))
            a[static_cast<size_t>(pos - 1)] = j;
    }
    const auto& items = SlotItems();
    // Item k belongs to module k + 1, so both limits are needed: the section may list more or
    // fewer slots than the table has modules.
    for (size_t k = 0; k < items.size() && k < outputs.size() && !m_bPastPage; ++k) {
        const std::string& name = items[k].second;
        CParamEntry* e = set.FindEntry(name);
        // A slot without an entry, or a module without outputs, is passed over and the following
        // ones are still printed.
        if (!e || outputs[k].empty())
            continue;
        std::string nameText, description;
        e->GetNameTexts(nameText, description);
        CLocString heading;
        heading.FormatRes(62807, description, ModuleText(e, name));
        PrintModuleOutputs(static_cast<int>(k), outputs[k], heading);
    }
}

// Prints the parameter node of each assigned output in the order of the positions. PrintNode takes
// channel and node name from members, so both are set for every output and put back at the end.
// The module index is not used.
void CProjectPrinter::PrintModuleOutputs(int, const std::vector<int>& outputs, const std::string& heading)
{
    const int channel = m_nChannel;
    const std::string name = m_strNodeName;
    for (size_t p = 0; p < outputs.size() && !m_bPastPage; ++p) {
        const int o = outputs[p];
        if (o == 0)
            continue;
        // Channel and section together name the output: output 45 is channel 15 of
        // CNFPAR_OUTPUT_2_PRINT.
        m_nChannel = (o - 1) % 30 + 1;
        CLocString position;
        position.FormatRes(62808, static_cast<int>(p) + 1);
        // The position heads the node's row in its title column.
        m_strNodeName = "|" + std::string(position);
        // The last argument keeps the node name set above; without it the position would not head
        // the row.
        PrintNode("CNFPAR_OUTPUT_" + Num(o > 30 ? 2 : 1) + "_PRINT", heading.c_str(), true);
    }
    // Reached on an early end of the loop too, so the caller's walk goes on with its own channel
    // and name.
    m_nChannel = channel;
    m_strNodeName = name;
}

// ---- module lists -----------------------------------------------------------------------------

void CProjectPrinter::PrintModuleList()
{
    CParamSet& set = *m_pParamSet;
    CPrintSurface& row = *m_pRow;
    auto header = [&] {
        TitleFont();
        Framed();
        row.SetColWidths("6400");
        row.SetAlignments("1, 1");
        row.Draw();
        row.DrawCellRes(0, 62837);
        row.Advance(110);
        row.SetColWidths("400, 6000");
        row.Draw();
        row.DrawCellRes(0, 62827);
        row.DrawCellRes(1, 62825);
        row.Advance(110);
        RowFont();
    };
    header();
    const auto& items = SlotItems();
    for (size_t k = 0; k < items.size() && !m_bPastPage; ++k) {
        CParamEntry* e = set.FindEntry(items[k].second);
        if (!e)
            continue;
        // A slot with value 0 ends the list, and slots behind it are not looked at. A slot whose
        // entry is missing is merely skipped.
        if (e->m_nValue == 0)
            break;
        // A list longer than the page goes on with its header on the next one.
        NewPage(1);
        if (IsPageEmpty())
            header();
        row.Draw();
        // Slots are numbered from 0 here, and a skipped slot keeps its number, so the printed
        // numbers can have gaps.
        row.DrawCell(0, Num(static_cast<int>(k)));
        // The module text is looked up just for the page being composed. The Advance below runs in
        // every pass, which keeps the page breaks the same whether pages are counted or drawn.
        if (m_bOnPage)
            row.DrawCell(1, ModuleText(e, items[k].second));
        row.Advance(100);
    }
}

void CProjectPrinter::PrintCouplerModules()
{
    CParamSet& set = *m_pParamSet;
    CPrintSurface& row = *m_pRow;
    auto header = [&] {
        TitleFont();
        Framed();
        row.SetColWidths("8800");
        row.SetAlignments("1, 1");
        row.Draw();
        row.DrawCellRes(0, 62837);
        row.Advance(110);
        row.SetColWidths("400, 2700, 1000, 1800, 900, 2000");
        row.SetAlignments("1, 1, 1, 1, 1, 1");
        // The column heads get a taller row than the data; the height goes back to 300 after the
        // row is advanced, or the module rows would be spaced as widely.
        row.SetRowHeight(480);
        row.Draw();
        row.DrawCellRes(0, 62827);
        row.DrawCellRes(1, 62825);
        row.DrawCellRes(2, 63015, true);
        row.DrawCellRes(3, 62806);
        std::string name, description;
        // The heads of the last two columns are the descriptions of the parameters they show,
        // taken from module 1. If the entry does not exist the head stays empty.
        if (CParamEntry* e = set.FindEntry("PArA_Modl_FKen", 1)) {
            e->GetNameTexts(name, description);
            row.DrawCell(4, description);
        }
        if (CParamEntry* e = set.FindEntry("PArA_Modl_GPar", 1)) {
            e->GetNameTexts(name, description);
            row.DrawCell(5, description);
        }
        row.Advance(100);
        row.SetRowHeight(300);
        row.Advance(10);
        RowFont();
    };
    header();
    // Up to 62 modules are read; the first one with hardware type 0 ends the list, so modules are
    // expected without gaps.
    for (int a = 1; a <= 62 && !m_bPastPage; ++a) {
        const int hwType = static_cast<int>(set.GetValue("ConF_Modl_HWTp", a));
        if (hwType == 0)
            break;
        NewPage(1);
        if (IsPageEmpty())
            header();
        // Decoding the order code is needed for drawing alone, so other passes skip it and still
        // advance by the same height.
        if (m_bOnPage) {
            CDeviceType module;
            std::string given;
            set.GetOptionText(hwType, given);
            // The customer's edition decodes its own form of the code.
            if (g_options.m_bEditionBrisa)
                CDeviceType::ToCustomerOrderCode(given);
            module.m_strHwCode = given;
            // The descriptor reads its fields from m_strHwCode, which therefore has to be set
            // first; the code and the display text are then built from those fields, in this
            // order.
            module.SetFromOrderCode(false);
            module.UpdateFamilyFlags();
            module.BuildOrderCode(true);
            module.UpdateTexts(true);
            // A code the descriptor cannot rebuild is shown as the coupler gave it.
            std::string code = module.m_strHwCode.empty() ? given : module.m_strHwCode;
            if (g_options.m_bEditionBrisa)
                CDeviceType::ToCustomerOrderCode(code);
            row.Draw();
            row.DrawCell(0, Num(a));
            row.DrawCell(1, module.m_strDisplayTexts[0]);
            row.DrawCell(2, Num(static_cast<int>(set.GetValue("ConF_Modl_Aend", a))));
            row.DrawCell(3, code);
            std::string shown;
            // The cell stays empty when the entry is missing or cannot be formatted; otherwise the
            // text after the first space is shown.
            if (CParamEntry* e = set.FindEntry("PArA_Modl_FKen", a); e && e->FormatValue(shown))
                row.DrawCell(4, After(shown, " "));
            if (CParamEntry* e = set.FindEntry("PArA_Modl_GPar", a); e && e->FormatValue(shown))
                row.DrawCell(5, After(shown, " "));
        }
        row.Advance(100);
    }
}

// ---- inputs, outputs and forcing per module ---------------------------------------------------

void CProjectPrinter::PrintModuleIo()
{
    CParamSet& set = *m_pParamSet;
    CPrintSurface& row = *m_pRow;
    CModuleAssignment io;
    ReadModuleCounts(io);
    // Reads module and position of one signal and stores its number there. A 0 in either means
    // unassigned; other values outside the arrays are refused by Assign.
    auto place = [&](const std::string& module, const std::string& position, int index, CModuleAssignment::EKind kind,
                     int number) {
        const int mod = static_cast<int>(set.GetValue(module, index));
        const int pos = static_cast<int>(set.GetValue(position, index));
        if (mod != 0 && pos != 0)
            io.Assign(mod, kind, pos, number);
    };
    for (int k = 1; k <= 30; ++k)
        place("ConF_InP_InputModul", "ConF_InP_InputIndex", k, CModuleAssignment::AnalogIn, k);
    // Inputs 31 to 34 have separate entries instead of an indexed one, hence index 0 and the names
    // from the table: input 33 uses row 2.
    for (int k = 31; k <= kAnalogInputs; ++k)
        place(kExtraInputs[k - 31][0], kExtraInputs[k - 31][1], 0, CModuleAssignment::AnalogIn, k);
    // For digital inputs the stored number is the logic function, 1 to 5, from which
    // DigitalInputCells finds its row in kLogicInputs again.
    for (int f = 1; f <= 5; ++f)
        place(kLogicInputs[f - 1][0], kLogicInputs[f - 1][1], 0, CModuleAssignment::DigitalIn, f);
    for (int j = 1; j <= kOutputs; ++j) {
        std::string module, position;
        int index = 0;
        OutputKeys(j, module, position, index);
        const int mod = static_cast<int>(set.GetValue(module, index));
        const int pos = static_cast<int>(set.GetValue(position, index));
        if (mod == 0 || pos == 0)
            continue;
        // The output entries do not tell the kind, so the module decides: one with any analog
        // outputs takes the number as analog, any other as digital. A module outside the table
        // gives the empty array and is then refused by Assign.
        const bool analog = !io.Array(mod - 1, CModuleAssignment::AnalogOut).empty();
        io.Assign(mod, analog ? CModuleAssignment::AnalogOut : CModuleAssignment::DigitalOut, pos, j);
    }
    const auto& items = SlotItems();
    // Only the modules of the connection table have arrays; further items are not read.
    for (size_t k = 0; k < items.size() && k < CModuleAssignment::kModules && !m_bPastPage; ++k) {
        const std::string& name = items[k].second;
        if (CParamEntry* e = set.FindEntry(name)) {
            // The first slot with value 0 ends the listing, as in PrintModuleList.
            if (e->m_nValue == 0)
                break;
            const int m = static_cast<int>(k);
            // Asks for room for all positions plus four more rows, so that a module is kept
            // together where it fits: 8 analog inputs and 4 digital outputs ask for 16 rows.
            NewPage(io.Total(m) + 4);
            TitleFont();
            Framed();
            row.SetColWidths("6400");
            row.SetAlignments("2, 1, 1");
            row.Draw();
            if (m_bOnPage) {
                std::string nameText, description;
                e->GetNameTexts(nameText, description);
                CLocString title;
                title.FormatRes(62816, description, ModuleText(e, name));
                row.DrawCell(0, title);
            }
            row.Advance(100);
            row.SetColWidths("1000, 3400, 2000");
            PrintAnalogInputs(io.Array(m, CModuleAssignment::AnalogIn));
            PrintDigitalInputs(io.Array(m, CModuleAssignment::DigitalIn));
            PrintAnalogOutputs(io.Array(m, CModuleAssignment::AnalogOut));
            PrintDigitalOutputs(io.Array(m, CModuleAssignment::DigitalOut));
        }
        row.Advance(100);
    }
}

// Shared table of the four kinds of signal: it draws the position and leaves columns 1 and 2 to
// pCells, which gets the signal's number. An empty array prints nothing, not even a header.
void CProjectPrinter::ModuleSubList(const std::vector<int>& numbers, unsigned nHead0, unsigned nHead1,
                                    void (CProjectPrinter::*pCells)(int o))
{
    if (numbers.empty())
        return;
    CPrintSurface& row = *m_pRow;
    // The header with a first row, or both on the next page.
    NewPage(2);
    auto header = [&] {
        row.Advance(10);
        Framed();
        TitleFont();
        row.SetColWidths("1000, 3400, 2000");
        row.Draw();
        row.DrawCellRes(0, nHead0);
        row.DrawCellRes(1, nHead1);
        row.DrawCellRes(2, 62818);
        row.Advance(110);
        RowFont();
    };
    header();
    for (size_t p = 0; p < numbers.size() && !m_bPastPage; ++p) {
        // A module larger than a page goes on with the list's header on the next one.
        NewPage(1);
        if (IsPageEmpty())
            header();
        row.Draw();
        row.DrawCell(0, Num(static_cast<int>(p) + 1));
        const int o = numbers[p];
        // A position of the module with no signal assigned still gets its row, with a dash, so
        // that free places show in the printout.
        if (o == 0)
            row.DrawCell(1, "-");
        else if (m_bOnPage)
            (this->*pCells)(o);
        row.Advance(100);
    }
}

void CProjectPrinter::AnalogInputCells(int o)
{
    CParamSet& set = *m_pParamSet;
    if (o >= 31 && o <= kAnalogInputs) {
        // The four extra inputs have texts of their own with consecutive resource numbers: input
        // 33 takes 62534 + 2 = 62536.
        m_pRow->DrawCellRes(1, 62534u + static_cast<unsigned>(o - 31));
        // The forcing address is the low 16 bits of the entry's id; the upper bits are not
        // printed. The same holds for the other cell methods.
        if (CParamEntry* e = set.FindEntry(kExtraInputs[o - 31][2]))
            m_pRow->DrawCell(2, Num(e->m_nId & 0xFFFF));
        return;
    }
    CLocString text;
    text.FormatRes(62212, o);
    m_pRow->DrawCell(1, text);
    if (CParamEntry* e = set.FindEntry("Signal_Visual_fIForcing", o))
        m_pRow->DrawCell(2, Num(e->m_nId & 0xFFFF));
}

void CProjectPrinter::DigitalInputCells(int o)
{
    CParamSet& set = *m_pParamSet;
    // The name of a logic function is the description of its parameter, read at index 1.
    if (o >= 1 && o <= 5)
        if (CParamEntry* e = set.FindEntry(kLogicInputs[o - 1][2], 1)) {
            std::string name, description;
            e->GetNameTexts(name, description);
            m_pRow->DrawCell(1, description);
        }
    // All five functions share one forcing entry and differ by the number after the sign, counted
    // from 0: an id of 1234 and function 3 give "1234#02".
    if (CParamEntry* e = set.FindEntry("Signal_ohnE_FDigitaleEing"))
        m_pRow->DrawCell(2, Fmt("%d#%02d", e->m_nId & 0xFFFF, o - 1));
}

// Draws the signal an output is driven by, for analog and digital outputs alike. Output 45 reads
// index 15 of the bank 2 entries.
void CProjectPrinter::OutputSourceCell(int o)
{
    CParamSet& set = *m_pParamSet;
    const std::string bank = o <= 30 ? "1" : "2";
    const int index = (o - 1) % 30 + 1;
    // The dash remains when the output has no source entry.
    std::string text = "-";
    if (CParamEntry* e = set.FindEntry("ConF_Out" + bank + "_SignalSrc", index)) {
        std::string shown;
        e->FormatValue(shown);
        text = After(shown, ": ");
        // The zone follows the signal's name after a hyphen, taken as a signed 16-bit number;
        // without a zone entry the name stands alone.
        if (CParamEntry* z = set.FindEntry("ConF_Out" + bank + "_ZoneSrc", index))
            text += "-" + Num(static_cast<int16_t>(z->m_nValue));
    }
    m_pRow->DrawCell(1, text);
}

void CProjectPrinter::AnalogOutputCells(int o)
{
    OutputSourceCell(o);
    // The analog forcing entry is indexed by the output number itself, without the split into
    // banks that the source entries have.
    if (CParamEntry* e = m_pParamSet->FindEntry("Signal_Visual_fOForcing", o))
        m_pRow->DrawCell(2, Num(e->m_nId & 0xFFFF));
}

void CProjectPrinter::DigitalOutputCells(int o)
{
    OutputSourceCell(o);
    // Sixteen outputs share one entry, and the number after the sign is the place in it from 0:
    // output 20 gives group 1 and "#03", output 60 gives group 3 and "#11".
    const int group = (o - 1) / 16;
    if (group >= 0 && group < 4)
        if (CParamEntry* e = m_pParamSet->FindEntry(kDigitalForcing[group]))
            m_pRow->DrawCell(2, Fmt("%d#%02d", e->m_nId & 0xFFFF, (o - 1) % 16));
}

// The four methods from here on differ in the two heads and in the cell method, which must fit the
// kind the array was filled with: analog input 3 and logic function 3 are the same number.
void CProjectPrinter::PrintAnalogInputs(const std::vector<int>& inputs)
{
    ModuleSubList(inputs, 62824, 62835, &CProjectPrinter::AnalogInputCells);
}

void CProjectPrinter::PrintDigitalInputs(const std::vector<int>& inputs)
{
    ModuleSubList(inputs, 62824, 62836, &CProjectPrinter::DigitalInputCells);
}

void CProjectPrinter::PrintAnalogOutputs(const std::vector<int>& outputs)
{
    ModuleSubList(outputs, 62829, 62835, &CProjectPrinter::AnalogOutputCells);
}

void CProjectPrinter::PrintDigitalOutputs(const std::vector<int>& outputs)
{
    ModuleSubList(outputs, 62829, 62836, &CProjectPrinter::DigitalOutputCells);
}

// ---- reference lists --------------------------------------------------------------------------

void CProjectPrinter::RefListHeader(unsigned nTitle, int nArgument)
{
    CPrintSurface& row = *m_pRow;
    TitleFont();
    Framed();
    row.SetColWidths("8000");
    row.SetAlignments("1");
    row.Draw();
    CLocString title;
    title.FormatRes(nTitle, nArgument);
    row.DrawCell(0, title);
    row.Advance(110);
    row.SetColWidths("400, 900, 4000, 900, 1800");
    row.SetAlignments("2, 1, 1, 1, 1");
    // Column 0 has no head; RefList puts the running number there.
    row.Draw();
    row.DrawCellRes(1, 62834);
    row.DrawCellRes(2, 62826);
    row.DrawCellRes(3, 62815);
    row.DrawCellRes(4, 62817);
    row.Advance(110);
    RowFont();
    row.SetAlignments("1, 1, 1, 1, 2");
}

void CProjectPrinter::RefList(unsigned nTitle, int nArgument, int nKind, int nFirst, int nCount)
{
    CParamSet& set = *m_pParamSet;
    CPrintSurface& row = *m_pRow;
    RefListHeader(nTitle, nArgument);
    // A list without elements still shows its title and column heads.
    if (nCount < 1)
        return;
    // The numbers run on from nFirst: first 17 with a count of 16 prints 17 to 32.
    for (int i = nFirst; i <= nFirst + nCount - 1 && !m_bPastPage; ++i) {
        // A list of several elements is addressed from 0, so number 17 asks for slot 16; a list
        // with a single element passes its number unchanged.
        const int slot = nCount == 1 ? i : i - 1;
        std::string t1, t2, t3, t4;
        const int r = set.GetReferenceTexts(nKind, slot, t1, t2, t3, t4);
        row.Draw();
        row.SetAlignments("2, 1, 1, 1, 1");
        row.DrawCell(0, Num(i));
        // A result of 0 means the slot has no reference; the row is kept with dashes so the
        // numbering stays complete. Any other result is the id tested for the last column.
        if (r == 0) {
            for (int c = 1; c <= 4; ++c)
                row.DrawCell(c, "-");
        } else {
            row.DrawCell(1, t1);
            row.DrawCell(2, t2);
            row.DrawCell(3, t3);
            row.DrawCellRes(4, set.IsModuleRelativeId(r) ? 62248 : 62249);
        }
        row.Advance(100);
        NewPage(1);
        if (IsPageEmpty())
            RefListHeader(nTitle, nArgument);
    }
}
