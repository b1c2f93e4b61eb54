/*
 * Lays out a project printout, from the device page through the parameter trees and programs to
 * the lists, as a sequence of framed rows on one print surface. ComposePages runs the whole job
 * once per pass: pass 0 empties and refills the caches, and later passes reuse them with a target
 * page. Each pass has to move down the pages alike, so rows advance and texts are measured even
 * where m_bOnPage holds back the formatting of values. WalkTree descends the description tree and
 * hands leaves to PrintNode, which prints value rows or a program's table followed by the graph
 * that the table filled.
 */
#include "paramui/projectprinter.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/timetext.h"
#include "devmodel/callprotocol.h"
#include "devmodel/paramset.h"
#include "devmodel/serverlink.h"
#include "paramui/connectorlist.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "program/printsections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace printsect;

namespace {
// Splits at the first bar: "A|B|C" gives "B|C". A text without a bar comes back whole.
std::string AfterBar(const std::string& text)
{
    const size_t bar = text.find('|');
    return bar == std::string::npos ? text : text.substr(bar + 1);
}
// Without a bar, find gives npos and substr takes the whole text. A title with no bar therefore
// yields the same text from both helpers and fills both cells of the node row.
std::string BeforeBar(const std::string& text)
{
    return text.substr(0, text.find('|'));
}
std::string Res(unsigned id)
{
    CLocString s;
    s.LoadRes(id);
    return s;
}
std::string Num(int n)
{
    return std::to_string(n);
}
// Items of a description section with one of the keys (lower case), in order.
std::vector<std::pair<std::string, std::string>> Items(CVyArchive& tree, const std::string& section,
                                                       const char* filter)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The push and pop bracket the lookup, so the tree's current section is back where it was,
    // also when the section cannot be entered. In that case the list is empty.
    tree.PushSection();
    if (tree.EnterSection(section)) {
        std::string key, value;
        // Keys are stored in lower case because the callers compare them exactly with "node",
        // "item", "print" and "value".
        while (tree.GetNextItem(key, value, filter))
            out.emplace_back(platform::ToLowerAscii(key), value);
    }
    tree.PopSection();
    return out;
}
// Gives an empty text when the section cannot be entered.
std::string Attribute(CVyArchive& tree, const std::string& section, const char* key)
{
    std::string value;
    tree.PushSection();
    if (tree.EnterSection(section))
        tree.GetString(key, value);
    tree.PopSection();
    return value;
}
} // namespace

CProjectPrinter::CProjectPrinter() = default;
// The set may be gone by now (the printer outlives the documents it printed): what the job
// kept on its link was released at the job's end.
CProjectPrinter::~CProjectPrinter() = default;

// Keeps a borrowed pointer; null is accepted and counts as type 0. The caches are not touched
// here, although some are keyed by the entries of the previous set. ComposePages(0) empties them,
// so the counting pass has to come first after a change of set.
void CProjectPrinter::SetParamSet(CParamSet* pSet)
{
    m_pParamSet = pSet;
    const int type = pSet ? pSet->m_Device.m_nType : 0;
    m_keys = CProgramKeys::ForType(type);
    m_graph.m_nVariant = type == 47 ? 2 : 1;
    if (pSet)
        m_graph.SetCapacity(pSet->m_nSegCount);
}

// The index tells apart sections that share a string id, such as program 3 and program 4 or two
// channels. Sections that occur once are asked for with index 0.
bool CProjectPrinter::IsChosen(unsigned nStringId, int nIndex) const
{
    const uint32_t id = MakeId(nStringId, nIndex);
    return std::find(m_aChosen.begin(), m_aChosen.end(), id) != m_aChosen.end();
}

void CProjectPrinter::ClearCaches()
{
    m_available.clear();
    m_firstEnum.clear();
    m_typeRead.clear();
    // Reset together with the list, otherwise PrintConnectorList would take the emptied list for
    // one already read and print no connectors.
    m_bConnectorsRead = false;
    m_connectors.clear();
    m_visible.clear();
    m_titles.clear();
    m_items.clear();
    m_attributes.clear();
    // Has to follow the clearing of m_available: emplace leaves an existing answer alone, so old
    // answers would win over the fresh ones.
    PrefetchAvailability();
    HoldServerFacts();
}

void CProjectPrinter::HoldServerFacts()
{
    // Every printed entry asks for its type word, decimals, limits, texts and enumeration:
    // a few list requests a job answer them all. The link keeps them until the job ends or
    // anything is written to the server.
    if (!m_pParamSet || !m_bServerFacts)
        return;
    // The ids of the whole set are collected, not just those of the chosen sections.
    std::vector<int32_t> ids;
    ids.reserve(m_pParamSet->m_Entries.size());
    for (const auto& e : m_pParamSet->m_Entries)
        ids.push_back(e->m_nId);
    m_pParamSet->m_Server.HoldEntryFacts(ids);
}

// Reaches the link through the set, so it has to be called while the set still exists. Without a
// set it does nothing.
void CProjectPrinter::ReleaseServerFacts()
{
    if (m_pParamSet)
        m_pParamSet->m_Server.DropEntryFacts();
}

void CProjectPrinter::PrefetchAvailability()
{
    // One list request tells of every numeric entry whether it exists now, where each
    // entry would take a round trip of its own; what the server does not tell is asked
    // entry by entry later.
    if (!m_pParamSet)
        return;
    const auto& entries = m_pParamSet->m_Entries;
    // The exchange object lives to the end of the function, across all batches. Without a
    // connection the cache stays empty and Available asks each entry itself.
    auto ex = m_pParamSet->m_Server.Lock();
    if (!ex.IsConnected())
        return;
    std::vector<uint8_t> records;
    const size_t batch = static_cast<size_t>(callproto::kValueListMax);
    // The last batch takes what remains: with a batch of 100, 250 entries would go out as 100, 100
    // and 50.
    for (size_t first = 0; first < entries.size(); first += batch) {
        const size_t n = std::min(batch, entries.size() - first);
        // The request is the count at offset 0, followed by the 4-byte ids at offsets 4, 8, 12 and
        // so on.
        ex.PutI32(0, static_cast<int32_t>(n));
        for (size_t k = 0; k < n; ++k)
            ex.PutI32(4 + 4 * k, entries[first + k]->m_nId);
        // A result other than the number asked for ends the prefetch. Answers from earlier batches
        // stay in the cache, and the remaining entries are asked one by one in Available.
        if (ex.Call(ECallFn::ReadValueList, 0) != static_cast<int32_t>(n))
            return;
        records.resize(callproto::kValueListRecord * n);
        ex.GetBytes(0, records.data(), records.size());
        for (size_t k = 0; k < n; ++k) {
            const uint8_t* r = records.data() + callproto::kValueListRecord * k;
            int32_t status = -1;
            // Copied bytewise because a record in the byte buffer need not be aligned for an
            // int32_t.
            std::memcpy(&status, r, 4);
            // 1 means the entry exists now, 2 that it does not. With another value, or a status
            // other than 0, nothing is stored, so that Available asks the entry instead of taking
            // a guess for an answer.
            const uint8_t told = r[callproto::kValueListAvailable];
            if (status == 0 && (told == 1 || told == 2))
                m_available.emplace(entries[first + k].get(), told == 1);
        }
    }
}

// A null entry counts as not available. The first answer is kept until the caches are cleared, so
// later passes leave out the same rows as the counting pass and the page breaks stay where they
// were.
bool CProjectPrinter::Available(CParamEntry* pEntry)
{
    if (!pEntry)
        return false;
    auto it = m_available.find(pEntry);
    if (it == m_available.end())
        it = m_available.emplace(pEntry, pEntry->IsAvailable() != 0).first;
    return it->second;
}

// The insert reports true only for an entry not seen since the caches were cleared, so the type is
// read once a job however many passes run. PrintProgramTable calls this right before it looks at
// m_bTime.
void CProjectPrinter::ReadTypeOnce(CParamEntry* pEntry)
{
    if (pEntry && m_typeRead.insert(pEntry).second)
        pEntry->ReadType();
}

// Tells whether an enumeration offers at least one choice; the value found is dropped. Unlike
// Available it does not check for null, so the caller has to.
bool CProjectPrinter::HasFirstEnum(CParamEntry* pEntry)
{
    auto it = m_firstEnum.find(pEntry);
    if (it == m_firstEnum.end()) {
        int first = 0;
        it = m_firstEnum.emplace(pEntry, pEntry->FirstEnum(first, nullptr)).first;
    }
    return it->second;
}

bool CProjectPrinter::NodeVisible(const std::string& node)
{
    auto it = m_visible.find(node);
    if (it == m_visible.end())
        it = m_visible.emplace(node, m_pParamSet->IsNodeVisible(node)).first;
    return it->second;
}

// The reference points into the cache and ends with ClearCaches; WalkTree copies the text into its
// path.
const std::string& CProjectPrinter::NodeTitle(const std::string& node)
{
    auto it = m_titles.find(node);
    if (it == m_titles.end()) {
        std::string title;
        m_pParamSet->GetNodeTitle(node, title);
        it = m_titles.emplace(node, title).first;
    }
    return it->second;
}

const std::vector<std::pair<std::string, std::string>>& CProjectPrinter::SectionItems(const std::string& section,
                                                                                      const char* filter)
{
    // The filter is part of the key because one section can be read with different filters:
    // WalkTree asks for "node|item", PrintNode for "print|value|evalue", and the two lists must
    // not replace each other.
    const std::string key = std::string(filter) + '\n' + section;
    auto it = m_items.find(key);
    if (it == m_items.end())
        it = m_items.emplace(key, Items(m_pParamSet->m_DescTree, section, filter)).first;
    return it->second;
}

const std::string& CProjectPrinter::SectionAttribute(const std::string& section, const char* key)
{
    // A missing attribute is cached as an empty text too, so it is not looked up again.
    const std::string k = std::string(key) + '\n' + section;
    auto it = m_attributes.find(k);
    if (it == m_attributes.end())
        it = m_attributes.emplace(k, Attribute(m_pParamSet->m_DescTree, section, key)).first;
    return it->second;
}

void CProjectPrinter::TitleFont()
{
    m_pRow->SetFont("Arial", 9, true);
}

void CProjectPrinter::RowFont()
{
    m_pRow->SetFont("Arial", 8, false);
}

void CProjectPrinter::Framed()
{
    m_pRow->SetBorders(8, 8, 8, 8, 2);
}

// Draws header and footer, then leaves the position below the header. The title font, the two
// columns and the footer's borders stay set on the row, so the caller has to set its own look
// before it draws body rows.
void CProjectPrinter::PageHeader(int nPage)
{
    CPrintSurface& row = *m_pRow;
    TitleFont();
    // The right column keeps 3000 and the left one takes the rest: a page 10000 wide gives "7000,
    // 3000".
    const std::string widths = Num(m_nPageWidth - 3000) + ", 3000";
    row.SetColWidths(widths.c_str());
    row.SetAlignments("1, 3");
    row.m_y = 0;
    row.SetBorders(0, 0, 0, 8, 0);
    row.Draw();
    row.DrawCell(0, m_strDocTitle);
    row.DrawCell(1, m_strAppTitle, true);
    row.m_y = m_nPageHeight - kRowHeight;
    row.SetBorders(0, 8, 0, 0, 0);
    row.Draw();
    row.DrawCell(0, m_strTime);
    CLocString page;
    page.FormatRes(62809, nPage, m_nPageCount);
    row.DrawCell(1, page, true);
    // Back from the footer to the top, so that the body starts one header row down;
    // m_nHeaderBottom remembers that position.
    row.m_y = 0;
    row.Advance(200);
    m_nHeaderBottom = row.m_y;
}

// Target 0 is the counting pass, which also refills the caches; another target composes that page.
// Without a print surface or a set the result is 0.
int CProjectPrinter::ComposePages(int nTarget)
{
    if (!m_pRow || !m_pParamSet)
        return 0;
    CParamSet& set = *m_pParamSet;
    const CDeviceType& d = set.m_Device;
    if (nTarget == 0)
        ClearCaches();
    // Slot 0 collects the widest texts of this pass, slot 1 holds the widths the pass is laid out
    // with. Only slot 0 starts again here.
    m_nNameNeed[0] = 0;
    m_nDescNeed[0] = 0;
    BeginPass(nTarget);
    RowFont();
    m_pRow->SetMargins(60, 20, 60, 0);
    m_pRow->SetColors(0, 0xFFFFFF, 0, 0);
    if (IsChosen(kDevicePage, 0)) {
        NewPage(0);
        PrintDevicePage();
    }
    const int channels = set.m_iChannel;
    // Pass 0 prints the nodes that belong to no channel, and each further pass one channel: 4
    // channels make 5 passes. With one channel or none, pass 0 is the only one.
    const int passes = channels > 1 ? channels + 1 : 1;
    for (int c = 0; c < passes && !m_bPastPage; ++c) {
        m_nChannel = c;
        if (d.m_bIsOrsolanModular && c > 0 && set.GetValue("ConF_Cntr_Zykluszeit", c) == 0)
            continue;
        if (d.m_bIsMultiChannel && c > 0 && !IsChosen(kChannel, c))
            continue;
        if (c == 0) {
            // Pass 0 is skipped when neither the configuration, the general part nor one of the
            // programs 1 to 255 is chosen; otherwise it would begin a page and leave it blank.
            bool any = IsChosen(kConfiguration, 0) || IsChosen(kGeneralPart, 0);
            for (int p = 1; p <= 255 && !any; ++p)
                any = IsChosen(kProgram, p);
            if (!any)
                continue;
        }
        NewPage(0);
        // WalkTree pops one title at its end if there is one, so the root call has to start with
        // an empty path.
        m_aPath.clear();
        WalkTree(RootSection(g_options, set.m_nCurProgram));
    }
    if (!g_options.m_bEditionHalvexEdit && !m_bPastPage) {
        if (IsChosen(kAlarmAssignment, 0)) {
            NewPage(0);
            PrintAlarmAssignment();
        }
        if (IsChosen(kOutputAssignment, 0) && !m_bPastPage) {
            NewPage(0);
            PrintOutputAssignment();
        }
        if (IsChosen(kLevelLists, 0)) {
            StartSection();
            if (d.m_nType == 20) {
                // The argument of NewPage is the number of rows that must still fit. Seven keeps a
                // list's title, its column header and its first rows on one page.
                NewPage(7), Gap(), LevelList(62799, 1, 1, 1);
            }
            if (d.m_bIsStandard && d.m_nType != 4 && d.m_nType != 20) {
                NewPage(7), Gap(), LevelList(62800, 1, 2, 1);
            }
            if (d.m_bIsQv90Family) {
                NewPage(7), Gap(), LevelList(62801, 1, 3, 1);
            }
            NewPage(7), Gap(), LevelList(62803, 2, 1, set.m_nScreenCount);
        }
        if (IsChosen(kScreenLists, 0)) {
            StartSection();
            NewPage(7), Gap(), LevelList(63055, 16, 1, set.m_nScreenCount);
            NewPage(7), Gap(), LevelList(63056, 17, 1, set.m_nScreenCount);
        }
        if (IsChosen(kModuleList, 0)) {
            StartSection();
            if (IsCouplerType(d.m_nType))
                PrintCouplerModules();
            else
                PrintModuleList();
        }
        if (IsChosen(kModuleIo, 0)) {
            StartSection();
            PrintModuleIo();
        }
        if (IsChosen(kFieldbus, 0) || IsChosen(kFieldbusWko, 0)) {
            StartSection();
            // busData and listed decide together. A modular device with m_bIsDov set and m_bIsWko
            // clear has busData true but listed false, so none of the lists below are printed for
            // it.
            const bool busData = d.m_bHasFieldbusData || d.m_bIsOrsolanModular || (d.m_bIsSintaLine && d.m_nBus == 2);
            const bool listed = d.m_bIsWko || !d.m_bIsDov;
            const bool modular = d.m_bIsOrsolanModular && listed;
            if (busData && listed) {
                NewPage(7), Gap(), LevelList(d.m_bIsWko ? 62843 : 62783, 3, 1, set.m_nBusRefCount);
            }
            if (modular) {
                // The WKO form goes through the full range of references. The other form stops at
                // the number counted, limited by the maximum: 12 counted with a maximum of 8 gives
                // 8 rows.
                NewPage(7), Gap();
                if (d.m_bIsWko)
                    RefList(62844, 0, 5, 1, set.GetMaxReferences(5));
                else
                    LevelList(62784, 5, 1, std::min(set.CountReferences(5), set.GetMaxReferences(5)));
                m_pRow->Advance(100);
            }
            if (busData && listed) {
                NewPage(7), Gap(), LevelList(d.m_bIsWko ? 62811 : 62785, 4, 1, set.m_nBusRefCount);
            }
            if (modular) {
                NewPage(7), Gap();
                if (d.m_bIsWko)
                    RefList(62812, 0, 6, 1, set.GetMaxReferences(6));
                else
                    LevelList(62786, 6, 1, std::min(set.CountReferences(6), set.GetMaxReferences(6)));
            }
            if (modular && d.m_bIsWko) {
                // Four groups of four rows each: n = 1 to 4 stands for the kinds 12 to 15 here and
                // for 8 to 11 in the next loop.
                for (int n = 1; n <= 4; ++n) {
                    NewPage(7), Gap(), RefList(62845, n, 11 + n, 1, 4);
                }
                for (int n = 1; n <= 4; ++n) {
                    NewPage(7), Gap(), RefList(62813, n, 7 + n, 1, 4);
                }
            }
        }
        if (IsChosen(kConnectors, 0)) {
            StartSection();
            PrintConnectorList();
        }
    }
    // The next pass lays the name column out for what this one put there; the counting
    // pass walks every page, so each page is laid out alike.
    m_nNameNeed[1] = nTarget == 0 ? m_nNameNeed[0] : std::max(m_nNameNeed[1], m_nNameNeed[0]);
    // After the counting pass the widths can only grow: with 2800 from pass 0, a later pass that
    // needs 2700 leaves 2800 in place. Taking the smaller value would shift columns between pages.
    m_nDescNeed[1] = nTarget == 0 ? m_nDescNeed[0] : std::max(m_nDescNeed[1], m_nDescNeed[0]);
    return EndPass();
}

// ---- device page --------------------------------------------------------------------------

void CProjectPrinter::DeviceRowLook()
{
    RowFont();
    Framed();
    m_pRow->SetColWidths("2000, 7000");
    m_pRow->SetAlignments("1, 1");
}

// An empty page is kept even when the row does not fit, since a new page would offer no more room.
void CProjectPrinter::DeviceRowNewPage(int nHeight)
{
    // A page too short for the whole device page (A5 landscape) goes on on the next, its
    // rows looking as before the header and footer.
    if (RoomLeft() >= nHeight || IsPageEmpty())
        return;
    NewPage(0);
    DeviceRowLook();
}

void CProjectPrinter::LabelRow(unsigned nLabel, const std::string& value)
{
    // The room is checked before Draw, because a page change in between has to set the device
    // row's look again first.
    DeviceRowNewPage(kRowHeight);
    m_pRow->Draw();
    m_pRow->DrawCellRes(0, nLabel);
    m_pRow->DrawCell(1, value);
    m_pRow->Advance(100);
}

// An index outside the texts gives an empty text, so the label is still printed with a blank
// value. The sign is tested before the cast to size_t.
std::string CProjectPrinter::OptionText(int k) const
{
    const auto& texts = m_pParamSet->m_Device.m_strDisplayTexts;
    return k >= 0 && k < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(k)] : std::string();
}

void CProjectPrinter::PrintDevicePage()
{
    CParamSet& set = *m_pParamSet;
    CDeviceType& d = set.m_Device;
    CPrintSurface& row = *m_pRow;
    TitleFont();
    Framed();
    row.SetColWidths("9000");
    row.SetAlignments("1");
    row.Draw();
    row.DrawCellRes(0, 62823);
    row.Advance(110);
    DeviceRowLook();
    LabelRow(62804, m_strDocTitle);
    LabelRow(62842, m_strProgramVersion);
    // Both calls come before the display texts and m_strHwCode are read below; keep that order.
    d.BuildOrderCode(true);
    d.UpdateTexts(true);
    const int type = d.m_nType;
    LabelRow(62790, (type == 30 || type == 31 || type == 32 || type == 44) ? Res(62330) : OptionText(0));
    LabelRow(62805, Num(d.m_nOpVersion));
    // A copy, so the edition's rewriting changes the printed code and leaves the set's own order
    // code alone. The first edition that matches wins.
    std::string code = d.m_strHwCode;
    if (g_options.m_bEditionVkm400)
        CDeviceType::ToOemOrderCode(code);
    else if (g_options.m_bEditionTx38)
        CDeviceType::ToArticleNumber(code);
    else if (g_options.m_bEditionPardell)
        CDeviceType::ToZphOrderCode(code);
    else if (g_options.m_bEditionBrisa)
        CDeviceType::ToCustomerOrderCode(code);
    LabelRow(62806, code);
    row.Advance(10);
    // The first family flag that is set decides the rows, so the order of the branches matters for
    // a device with several flags. A device with none of them goes straight on to the name, user
    // and version rows.
    if (d.m_bIsStandard) {
        LabelRow(62792, OptionText(1));
        LabelRow(62796, OptionText(2));
        LabelRow(62795, OptionText(5));
        LabelRow(62793, OptionText(4));
        if (type != 42 && type != 43 && type != 50) {
            LabelRow(62791, OptionText(3));
            if (d.m_bHasBusSystem)
                LabelRow(62798, Num(static_cast<int>(set.GetValue("ConF_othr_Addr"))));
            LabelRow(62794, OptionText(6));
            LabelRow(62797, OptionText(13));
        }
    } else if (d.m_bIsSintaModule) {
        if (OptionText(5) != "???")
            LabelRow(62795, OptionText(5));
        if (OptionText(4) != "???")
            LabelRow(62793, OptionText(4));
        if (!g_options.m_bEditionBrisa)
            LabelRow(62791, OptionText(3));
        if (type < 1010)
            LabelRow(62797, OptionText(13));
        else
            LabelRow(62798, Num(set.m_nDeviceIndex));
    } else if (d.m_bIsQv800) {
        if (OptionText(0) == "\r")
            LabelRow(62795, OptionText(5));
        LabelRow(62791, OptionText(3));
    } else if (d.m_bIsNpx) {
        LabelRow(62793, OptionText(4));
    } else if (d.m_bIsOrsolanModular) {
        LabelRow(62793, OptionText(4));
        LabelRow(62791, OptionText(3));
    } else if (d.m_bIsQv108) {
        LabelRow(62796, OptionText(2));
    } else if (d.m_bIsHlm) {
        LabelRow(62361, Res(62998));
        LabelRow(62796, OptionText(2));
        LabelRow(62991, OptionText(6));
        LabelRow(62992, OptionText(7));
        LabelRow(62993, OptionText(8));
        LabelRow(62994, OptionText(9));
        LabelRow(62995, OptionText(10));
        // Text 11 changes its label with the operating version: below 3 it stands under 62997,
        // from 3 on it stands under 63205 and text 12 follows.
        if (d.m_nOpVersion >= 3) {
            LabelRow(63205, OptionText(11));
            LabelRow(63202, OptionText(12));
        } else {
            LabelRow(62997, OptionText(11));
        }
        LabelRow(62797, OptionText(13));
    }
    row.Advance(10);
    LabelRow(62810, set.m_strName);
    LabelRow(62802, set.m_strUser);
    LabelRow(62846, set.m_strVersion);
    std::string date;
    FormatCTimeText(set.m_tCreated, &date);
    LabelRow(62788, date);
    FormatCTimeText(set.m_tChanged, &date);
    LabelRow(62787, date);
    // The description: as high as its lines. When it does not fit below the rows above it
    // begins a page of its own; one higher than a page's body is cut at the footer.
    int h = row.DrawCell(1, set.m_strDescription + " ", true, true);
    if (h > 0) {
        h = std::max(h, 300);
        // The frame leaves 120 beside the text and is at least 420 high: a measured 500 gives 620.
        // If only 450 is left after the page check, the row is cut to 450.
        int height = std::max(h + 120, 420);
        DeviceRowNewPage(height);
        height = std::min(height, std::max(RoomLeft(), 420));
        row.SetRowHeight(height);
        row.Draw();
        const int y = row.m_y;
        // Only the text moves down by 60 inside the frame. The position is put back before
        // Advance, so that the next row is counted from the frame's top.
        row.m_y += 60;
        row.DrawCellRes(0, 62789, true);
        row.DrawCell(1, set.m_strDescription, true);
        row.m_y = y;
        row.Advance(100);
        // Back to the normal row height; without this the rows that follow would be as high as the
        // description.
        row.SetRowHeight(300);
    }
}

// ---- configuration trees ----------------------------------------------------------------------

void CProjectPrinter::WalkTree(const std::string& section)
{
    // A copy of the cached list, because the recursion below adds further sections to the same
    // cache while this loop runs.
    const auto items = SectionItems(section, "node|item");
    for (const auto& [key, child] : items) {
        if (m_bPastPage)
            break;
        if (!NodeVisible(child))
            continue;
        if (key == "item") {
            // A missing attribute reads as 0, which means the node belongs to no channel. Only the
            // low 16 bits count.
            const long channel = std::atol(SectionAttribute(child, "channel").c_str());
            const bool channelNode = static_cast<int16_t>(channel) != 0;
            // Nodes without a channel are printed in pass 0, nodes with one in every channel pass.
            // One channel node thus appears once for each channel printed.
            if (channelNode == (m_nChannel > 0))
                PrintNode(child, nullptr);
        } else if (key == "node") {
            // A tree that names a section on its own way down loses that branch.
            if (m_aPath.size() > 32)
                continue;
            // Pushed for the nested call, which pops it again at its own end. A skipped branch
            // must therefore not push, or the headings that follow would carry its title.
            m_aPath.push_back(NodeTitle(child));
            WalkTree(child);
        }
    }
    if (!m_aPath.empty())
        m_aPath.pop_back();
}

// Prints one node: heading, column header and a row for each available entry, or the table and
// graph of a program. With bKeepName the caller has set m_strNodeName beforehand, and no tree
// entry is looked up for the node row.
void CProjectPrinter::PrintNode(const std::string& section, const char* pszHeading, bool bKeepName)
{
    CParamSet& set = *m_pParamSet;
    const std::string printAttr = section.empty() ? std::string() : SectionAttribute(section, "print");
    const bool program = platform::EqualsNoCase(printAttr, "progtable");
    // On a device with a programmer, ordinary nodes need the configuration to be chosen, since the
    // walk also runs when only programs are. On other devices this test lets the nodes through.
    if (set.m_Device.m_bHasProgrammer && !program && !IsChosen(kConfiguration, 0))
        return;
    int nProgram = 0;
    if (program) {
        nProgram = ProgramOfSection(section);
        if (!IsChosen(kProgram, nProgram))
            return;
        // A program begins on a page of its own, except on page 1, where it may follow what is
        // already there.
        if (m_nPage != 1 && !IsPageEmpty())
            NewPage(0);
    }
    if (bKeepName) {
        m_strTreeEntry.clear();
    } else if (!section.empty()) {
        m_strNodeName = NodeTitle(section);
        m_strTreeEntry = SectionAttribute(section, "tree");
    }
    NewPage(6);
    Gap();
    if (!PrintNodeHeading(true, pszHeading))
        return;
    const auto& items = SectionItems(section, "print|value|evalue");
    for (const auto& [key, value] : items) {
        if (m_bPastPage)
            return;
        if (key == "print") {
            if (program && platform::EqualsNoCase(value, "progtable")) {
                // The table fills m_graph, so it has to run before the graph. The program takes
                // over the node here, and items listed after this one are not printed.
                m_pRow->Advance(100);
                PrintProgramHeader();
                PrintProgramTable(nProgram);
                PrintProgramGraph();
                return;
            }
            continue;
        }
        CParamEntry* e = set.FindEntry(value, m_nChannel);
        if (!e || !Available(e))
            continue;
        // An enumeration without a single choice is left out, like an entry that is not available.
        if (e->m_bEnum && !HasFirstEnum(e))
            continue;
        NewPage(1);
        // NewPage has just begun a page, so the column header is repeated before the row.
        if (IsPageEmpty())
            PrintTreeHeader();
        std::string name, description;
        e->GetNameTexts(name, description);
        // Measured outside the m_bOnPage test, so that the counting pass sees the names of all
        // pages and the column widths fit the widest one.
        NoteName(name);
        NoteDescription(description);
        if (m_bOnPage) {
            m_pRow->Draw();
            std::string shown, limits;
            e->FormatValue(shown);
            e->FormatLimits(limits);
            m_pRow->DrawCell(0, name);
            m_pRow->DrawCell(1, description);
            m_pRow->DrawCell(2, shown);
            m_pRow->DrawCell(3, limits);
            // Modular devices show the low 16 bits of the id: 0x51234 gives 4660. On others the
            // last cell is an "x" for a "value" item with attributes; an "evalue" item gets none.
            if (set.m_Device.m_bIsOrsolanModular)
                m_pRow->DrawCell(4, Num(e->m_nId & 0xFFFF));
            else if (key == "value" && e->m_nAttributes != 0)
                m_pRow->DrawCell(4, "x");
        }
        // Advances even when the row is not on the wanted page, which keeps the position and the
        // page breaks the same in each pass.
        m_pRow->Advance(100);
    }
}

// Draws the path line and, with bWithTable, the column header and the node's own row. Returns
// false before anything is drawn when the node is to be left out, and the caller must then print
// no rows.
bool CProjectPrinter::PrintNodeHeading(bool bWithTable, const char* pszHeading)
{
    CParamSet& set = *m_pParamSet;
    const CDeviceType& d = set.m_Device;
    CPrintSurface& row = *m_pRow;
    TitleFont();
    Framed();
    row.SetColWidths("9000");
    row.SetAlignments("1, 1, 2");
    std::string path;
    bool category = false;
    // The path joins the parts after the bar: "A|Alpha" and "B|Beta" with the node "C|Gamma" give
    // "Alpha | Beta | Gamma". VAR_GLOBAL and the general category replace what was collected so
    // far.
    std::string categoryText;
    for (const std::string& title : m_aPath) {
        const std::string part = AfterBar(title);
        if (!path.empty())
            path += " | ";
        if (part == "JvkGeneral") {
        } else if (part == "VAR_GLOBAL") {
            path = Res(62937);
        } else if (part == "General (GENERAL)") {
            path = Res(62252);
            category = true;
            set.QueryNameText("IDS_CATEGORY_TEXT", categoryText);
        } else {
            path += part;
        }
    }
    path += " | " + AfterBar(m_strNodeName);
    // Below the general category, the node that bears the category's own text is left out.
    if (category && m_strNodeName == categoryText)
        return false;
    if (d.m_bIsMultiChannel && m_nChannel > 0) {
        CLocString ch;
        ch.FormatRes(62210, m_nChannel);
        path += " (" + ch + ")";
    }
    row.Draw();
    row.DrawCell(0, pszHeading ? std::string(pszHeading) : path);
    row.Advance(110);
    if (bWithTable) {
        PrintTreeHeader();
        // PrintTreeHeader ends with the row font and the five-column layout, so the node's row has
        // to set its title look again.
        TitleFont();
        Framed();
        NoteName(BeforeBar(m_strNodeName));
        row.SetColWidths(TreeWidths(true).c_str());
        row.SetAlignments("1, 1, 2");
        row.Draw();
        row.DrawCell(0, BeforeBar(m_strNodeName));
        row.DrawCell(1, AfterBar(m_strNodeName));
        if (CParamEntry* e = m_strTreeEntry.empty() ? nullptr : set.FindEntry(m_strTreeEntry)) {
            const bool visible = e->m_nAttributes != 0;
            // The mark needs attributes, and then either an entry outside the configuration or a
            // QuicConf value other than 1. The entry Tree_Conf_Quic gets it regardless.
            if ((visible && !e->m_bConfig) || (visible && set.GetValue("ConF_qUIC_QuicConf") != 1) ||
                e->m_strEntryName == "Tree_Conf_Quic")
                row.DrawCell(2, "x");
        }
        row.Advance(110);
    }
    // Leaves the surface ready for the value rows that PrintNode draws next.
    RowFont();
    Framed();
    row.SetColWidths(TreeWidths(false).c_str());
    row.SetAlignments(d.m_bIsOrsolanModular ? "1, 1, 1, 1, 1" : "1, 1, 1, 1, 2");
    return true;
}

void CProjectPrinter::NoteName(const std::string& text)
{
    // Only raises the need of the current pass. The layout reads slot 1, so a text noted now does
    // not move columns in the middle of a pass.
    m_nNameNeed[0] = std::max(m_nNameNeed[0], m_pRow->TextNeed(text));
}

void CProjectPrinter::NoteDescription(const std::string& text)
{
    m_nDescNeed[0] = std::max(m_nDescNeed[0], m_pRow->TextNeed(text));
}

// Keeps the table's total width fixed: besides the basic name column, each layout adds up to 8200,
// for example 2600 + 3400 + 1300 + 900, and 7300 + 900 for the node row. What one column gains,
// another has to give up.
std::string CProjectPrinter::TreeWidths(bool bNodeRow) const
{
    const CDeviceType& d = m_pParamSet->m_Device;
    // The widest column gives the name column what it needs beyond its own width.
    const int name = NameColumn();
    const int extra = name - kNameColumn;
    const std::string first = Num(name) + ", ";
    if (bNodeRow)
        return first + (d.m_bIsStandard ? Num(7300 - extra) + ", 900"
                        : d.m_bIsQv108  ? Num(7350 - extra) + ", 850"
                                        : Num(8200 - extra));
    // The description column's own width, widened to its widest text.
    auto description = [this](int own, int& more) {
        const int width = std::max(own, m_nDescNeed[1]);
        more = width - own;
        return Num(width) + ", ";
    };
    int more = 0;
    if (d.m_bIsStandard || d.m_bIsOrsolanModular) {
        // A statement of its own because the call sets more, which the next line reads. With extra
        // 200 and a description need of 2900, more is 300 and the value column shrinks from 3400
        // to 2900.
        const std::string second = description(2600, more);
        return first + second + Num(3400 - extra - more) + ", 1300, 900";
    }
    if (d.m_bIsQv108) {
        const std::string second = description(2600, more);
        return first + second + Num(2700 - extra - more) + ", 2050, 850";
    }
    const std::string second = description(3050, more);
    return first + second + Num(3850 - extra - more) + ", 1300";
}

void CProjectPrinter::PrintTreeHeader()
{
    const CDeviceType& d = m_pParamSet->m_Device;
    CPrintSurface& row = *m_pRow;
    Framed();
    TitleFont();
    // The column titles count as texts too, so the columns are never laid out narrower than their
    // headings need.
    NoteName(Res(62834));
    NoteDescription(Res(62826));
    row.SetColWidths(TreeWidths(false).c_str());
    row.SetAlignments(d.m_bIsOrsolanModular ? "1, 1, 1, 1, 1" : "1, 1, 1, 1, 2");
    row.Draw();
    row.DrawCellRes(0, 62834);
    row.DrawCellRes(1, 62826);
    row.DrawCellRes(2, 62840);
    row.DrawCellRes(3, 62831);
    row.DrawCellRes(4, d.m_bIsOrsolanModular ? 62814 : 62841);
    row.Advance(110);
    RowFont();
}

// ---- programs ---------------------------------------------------------------------------------------

void CProjectPrinter::PrintProgramHeader()
{
    const bool carbon = m_pParamSet->m_Device.m_nType == 47;
    CPrintSurface& row = *m_pRow;
    TitleFont();
    Framed();
    row.SetAlignments("1, 1, 1, 1, 1, 2, 2, 2, 2");
    // The segment column is as wide as its title needs ("Abschnitt"), from the type column.
    const int segment = std::max(800, row.TextNeed(Res(62832)));
    // The type column gives up what the segment column gains, so the row stays 9000 wide: a
    // segment column of 950 leaves 2450 of 2600.
    row.SetColWidths((Num(segment) + ", " + Num((carbon ? 2200 : 2600) - (segment - 800)) +
                      (carbon ? ", 1533, 1533, 934, 500, 500, 500, 500" : ", 1133, 1133, 1134, 550, 550, 550, 550"))
                         .c_str());
    row.Advance(50);
    row.Draw();
    row.DrawCellRes(0, 62832);
    row.DrawCellRes(1, 62839);
    const unsigned cols[3] = {carbon ? 63166u : 62833u, carbon ? 63167u : 62838u, carbon ? 62838u : 62819u};
    for (int c = 0; c < 3; ++c)
        row.DrawCellRes(2 + c, cols[c]);
    // Columns 5 to 8 are the four tracks. PrintProgramTable puts track bit b into column 5 + b.
    for (int t = 0; t < 4; ++t)
        row.DrawCell(5 + t, Num(t + 1));
    row.Advance(110);
    RowFont();
}

// Prints the segments and collects the program's points in m_graph, on or off the wanted page. A
// setpoint or time shown in parentheses is computed from the other values.
void CProjectPrinter::PrintProgramTable(int nProgram)
{
    CParamSet& set = *m_pParamSet;
    CPrintSurface& row = *m_pRow;
    const int type = set.m_Device.m_nType;
    const bool carbon = type == 47;
    CProgramSegments prog(&set, nProgram);
    prog.m_keys = m_keys;
    m_graph.SetCapacity(set.m_nSegCount);
    const float start = static_cast<float>(set.GetValue("Signal_SEtP_SetpInterface"));
    // Point 0 is the starting setpoint. Setting the count to 1 drops the points of the program
    // printed before.
    m_graph.SetPoint(0, 2, 0, start, 0, 0);
    m_graph.m_nPoints = 1;
    CParamEntry* reset = set.FindEntry(m_keys.m_strKeyTrackReset, nProgram);
    if (!reset)
        return;
    row.Draw();
    if (m_bOnPage) {
        std::string name, description;
        reset->GetNameTexts(name, description);
        row.DrawCell(1, description, true);
        // One bit a track: a value of 5 has bits 0 and 2 set and marks columns 5 and 7.
        for (int b = 0; b < 4; ++b)
            if (reset->m_nValue & (1 << b))
                row.DrawCell(5 + b, "x");
    }
    const int base = static_cast<int>(set.GetValue("ConF_ProG_ProgTbas"));
    float prevSp = start;
    for (int s = 1; s <= set.m_nSegCount; ++s) {
        // The first segment whose type is missing or not available ends the program; later ones
        // are not looked at.
        CParamEntry* typ = prog.Entry(m_keys.m_strKeySegTyp, s);
        if (!typ || !Available(typ))
            break;
        // The position moves on before each segment, since the reset row above has not advanced
        // yet. The Advance after the loop closes the last row.
        row.Advance(100);
        NewPage(1);
        if (IsPageEmpty())
            PrintProgramHeader();
        row.Draw();
        const int k = m_graph.m_nPoints;
        // A segment without an available setpoint holds the previous one, which gives a slope of
        // 0.
        float sp = prevSp, v2 = 0, time = 0;
        int tracks = 0;
        std::string text;
        if (m_bOnPage) {
            row.DrawCell(0, Num(s));
            typ->FormatValue(text);
            row.DrawCell(1, text);
        }
        if (CParamEntry* e = prog.Entry(m_keys.m_strKeySP, s); e && Available(e)) {
            sp = e->m_fValue;
            if (m_bOnPage && e->FormatValue(text))
                row.DrawCell(2, text);
        }
        if (carbon)
            if (CParamEntry* e = prog.Entry(m_keys.m_strKeyTempSp, s); e && Available(e)) {
                v2 = e->m_fValue;
                if (m_bOnPage && e->FormatValue(text))
                    row.DrawCell(3, text);
            }
        CParamEntry* pt = prog.Entry(m_keys.m_strKeyPt, s);
        const bool ptAvailable = pt && Available(pt);
        // The divisor is a gradient or a time, depending on m_bTime, so the same quotient yields
        // the other one. The floor of 0.0001 avoids dividing by zero.
        const double slope = std::fabs((sp - prevSp) / std::max(ptAvailable ? pt->m_fValue : 0.0f, 0.0001f));
        if (ptAvailable) {
            ReadTypeOnce(pt);
            if (pt->m_bTime || carbon) {
                if (m_bOnPage && pt->FormatValue(text))
                    row.DrawCell(carbon ? 4 : 3, text);
                time = pt->m_bUndefined ? 0.0f : pt->m_fValue;
            } else {
                // From 100 to 200 with a gradient of 5 the slope is 20; times 60 that is 1200,
                // shown as "(20:00)". For type 10 the factor is 1 and the text is "(00:20)". The
                // limit 599940 is shown as "(9999:00)".
                const double t = std::min(slope * (type == 10 ? 1 : 60), 599940.0);
                char buf[48];
                std::snprintf(buf, sizeof buf, "(%02d:%02d)", static_cast<int>(t / 60), static_cast<int>(t) % 60);
                if (m_bOnPage)
                    row.DrawCell(3, buf);
                time = static_cast<float>(t);
            }
            // Divides by 60 for the graph only; the cell has already been written.
            if (base != 0)
                time *= 0.016666668f;
            if (!carbon && m_bOnPage) {
                if (pt->m_bTime) {
                    const double g = std::min(slope * (type == 10 ? 1 : 60), 9999.0);
                    CLocString num;
                    num.FormatDouble(g, 4, 3);
                    row.DrawCell(4, "(" + num + ")");
                } else if (pt->FormatValue(text)) {
                    row.DrawCell(4, text);
                }
            }
        }
        CParamEntry* tr = prog.Entry(m_keys.m_strKeyTracks, s);
        if (tr) {
            tracks = tr->m_nValue;
            if (m_bOnPage)
                for (int b = 0; b < 4; ++b)
                    if (tracks & (1 << b))
                        row.DrawCell(5 + b, "x");
        }
        // A segment whose track entry is not available stays in the table but adds no point, so
        // the next one takes its index k.
        if (tr && Available(tr)) {
            m_graph.SetPoint(k, typ->m_nValue, time, sp, v2, tracks);
            m_graph.m_nPoints = static_cast<int16_t>(std::min(k + 1, m_graph.GetCapacity()));
        }
        // The next segment's slope starts from this setpoint.
        prevSp = sp;
    }
    row.Advance(100);
}

int CProjectPrinter::ProgramGraphHeight() const
{
    return m_nPageHeight / 2 - 900;
}

void CProjectPrinter::PrintProgramGraph()
{
    CPrintSurface& row = *m_pRow;
    // In the lower half the graph would not fit, so it moves to a new page with the heading
    // repeated, but without the table header.
    if (row.m_y > m_nPageHeight / 2) {
        NewPage(0);
        PrintNodeHeading(false, nullptr);
    }
    // On a page 15000 high, a position of 2000 puts the graph at 2300, while 4000 puts it at the
    // middle, 7500. With a height of 6600 it then ends at 14100.
    const int y = row.m_y < 2500 ? row.m_y + 300 : m_nPageHeight / 2;
    if (m_bOnPage && m_bGraphs)
        row.DrawGraph(m_graph, row.m_x, y, m_nPageWidth, ProgramGraphHeight());
    // The graph takes the rest of the page.
    row.m_y = y + ProgramGraphHeight();
    if (g_options.m_bEditionHalvexEdit) {
        // The program number is what follows the first three characters of the node name: "abc12"
        // gives 12. A shorter name gives 0.
        const int n = std::atoi(m_strNodeName.size() > 3 ? m_strNodeName.c_str() + 3 : "");
        if (g_options.m_bProgramOnly || n == m_pParamSet->m_nProgCount)
            NewPage(0);
    }
}

// ---- level lists ------------------------------------------------------------------------------

void CProjectPrinter::LevelListHeader(unsigned nTitle)
{
    const CDeviceType& d = m_pParamSet->m_Device;
    CPrintSurface& row = *m_pRow;
    TitleFont();
    Framed();
    // The title is as wide as the columns below it: 400 + 900 + 4000 = 5300, with a channel column
    // 6200, and with the fifth column 8000.
    row.SetColWidths(d.m_bIsOrsolanModular ? "8000" : d.m_bIsMultiChannel ? "6200" : "5300");
    row.SetAlignments("1");
    row.Draw();
    row.DrawCellRes(0, nTitle);
    row.Advance(110);
    row.SetColWidths(d.m_bIsOrsolanModular  ? "400, 900, 4000, 900, 1800"
                     : d.m_bIsMultiChannel ? "400, 900, 4000, 900"
                                           : "400, 900, 4000");
    row.SetAlignments("2, 1, 1, 1, 1");
    row.Draw();
    row.DrawCellRes(1, 62834);
    row.DrawCellRes(2, 62826);
    if (d.m_bIsMultiChannel)
        row.DrawCellRes(3, 62815);
    if (d.m_bIsOrsolanModular) {
        if (d.m_bIsWko)
            row.DrawCellRes(4, 62822);
        else if (!d.m_bIsDov)
            row.DrawCellRes(4, 62828);
    }
    row.Advance(110);
    RowFont();
    row.SetAlignments("1, 1, 1, 1, 2");
}

void CProjectPrinter::LevelList(unsigned nTitle, int nKind, int nFirst, int nCount)
{
    CParamSet& set = *m_pParamSet;
    const CDeviceType& d = set.m_Device;
    CPrintSurface& row = *m_pRow;
    // The header comes before the test of the count, so an empty list still shows its title.
    LevelListHeader(nTitle);
    if (nCount < 1)
        return;
    for (int i = nFirst; i <= nFirst + nCount - 1 && !m_bPastPage; ++i) {
        // A single row passes its number through: LevelList(62800, 1, 2, 1) asks for slot 2.
        // Longer lists count slots from 0, so row 1 is slot 0.
        const int slot = nCount == 1 ? i : i - 1;
        if (IsPageEmpty())
            LevelListHeader(nTitle);
        std::string t1, t2, t3, t4;
        if (d.m_bIsHlm) {
            const std::vector<int>& ids = nKind == 16 ? set.m_pSupScreens : set.m_pExtScreens;
            // An index past the end reads as 0, which ends the list just like a stored 0.
            const int id = slot >= 0 && slot < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(slot)] : 0;
            if (id == 0)
                break;
            if (CParamEntry* e = set.FindEntryById(id))
                e->GetNameTexts(t1, t2);
            else
                t1 = "???", t2 = "Date nicht definiert";
        } else if (set.GetReferenceTexts(nKind, slot, t1, t2, t3, t4) < 1) {
            break;
        }
        row.Draw();
        row.SetAlignments("2, 1, 1, 1, 1");
        if (nTitle != 62799 && nTitle != 62800 && nTitle != 62801)
            row.DrawCell(0, Num(i));
        row.DrawCell(1, t1);
        row.DrawCell(2, t2);
        if (d.m_bIsMultiChannel)
            row.DrawCell(3, t3);
        if (d.m_bIsOrsolanModular)
            row.DrawCell(4, t4);
        row.Advance(100);
        // Only breaks the page; the header is drawn at the top of the loop, so no header appears
        // when this was the last row.
        NewPage(1);
    }
}

// ---- connector list ---------------------------------------------------------------------------

void CProjectPrinter::PrintConnectorHeader(const std::string& name)
{
    CPrintSurface& row = *m_pRow;
    Framed();
    TitleFont();
    row.SetColWidths("9000");
    row.SetAlignments("1, 1");
    row.Draw();
    CLocString title;
    title.FormatRes(62781, name);
    row.DrawCell(0, title);
    row.Advance(100);
    // m_nConnectorColumn has to be set before the first header. The use column takes the rest of
    // 9000: a designation of 1850 leaves 6700.
    row.SetColWidths((Num(450) + ", " + Num(m_nConnectorColumn) + ", " + Num(8550 - m_nConnectorColumn)).c_str());
    row.SetAlignments("2, 1, 1");
    row.Draw();
    row.DrawCellRes(0, 62830);
    row.DrawCellRes(1, 62821);
    row.DrawCellRes(2, 62826);
    row.Advance(110);
    RowFont();
}

void CProjectPrinter::PrintConnectorList()
{
    CParamSet& set = *m_pParamSet;
    const CDeviceType& d = set.m_Device;
    CPrintSurface& row = *m_pRow;
    TitleFont();
    row.SetColWidths("9000");
    row.SetAlignments("1, 1");
    Framed();
    row.Draw();
    row.DrawCellRes(0, 62782);
    row.Advance(110);
    // The description file is read once a job; every later pass lays out what it gave.
    if (!m_bConnectorsRead) {
        // Set before the reading, so a list that turns out empty is not read again in later
        // passes.
        m_bConnectorsRead = true;
        m_connectors.clear();
        CConnectorList list;
        list.m_pParamSet = &set;
        const int count = list.GetConnectorCount();
        for (int i = 0; i < count; ++i) {
            if (!list.ReadConnector(i) || list.GetPinCount() == 0)
                continue;
            // The three arrays are read side by side, so the shortest one sets the number of pins.
            const size_t pins = std::min({list.m_arrPin.size(), list.m_arrDesignation.size(), list.m_arrUse.size()});
            SConnector conn{list.m_strName, {}};
            for (size_t j = 0; j < pins; ++j)
                conn.rows.push_back({list.m_arrPin[j], list.m_arrDesignation[j], list.m_arrUse[j]});
            m_connectors.push_back(std::move(conn));
        }
    }
    // The designation column as wide as its widest text (title and pins), from the use column.
    m_nConnectorColumn = std::max(1850, row.TextNeed(Res(62821)));
    // The pins are measured after the change to the row font they are drawn in; the column title
    // above was measured in the title font.
    RowFont();
    for (const SConnector& conn : m_connectors)
        for (const auto& pin : conn.rows)
            m_nConnectorColumn = std::max(m_nConnectorColumn, row.TextNeed(pin[1].empty() ? " ---" : pin[1]));
    int c = 0;
    for (size_t i = 0; i < m_connectors.size() && !m_bPastPage; ++i) {
        const SConnector& conn = m_connectors[i];
        ++c;
        // The third connector begins a new page, on HLM devices the seventh instead. The Sinta
        // line breaks only for lack of room. Connectors skipped while reading do not count.
        if ((c == 3 && !d.m_bIsSintaLine && !d.m_bIsHlm) || (c == 7 && d.m_bIsHlm))
            NewPage(0);
        else
            NewPage(3); // the connector's title, its column header and a first pin together
        PrintConnectorHeader(conn.name);
        for (const auto& pin : conn.rows) {
            row.Draw();
            row.DrawCell(0, pin[0]);
            row.DrawCell(1, pin[1].empty() ? " ---" : pin[1]);
            row.DrawCell(2, pin[2]);
            row.Advance(100);
            NewPage(1);
            if (IsPageEmpty())
                PrintConnectorHeader(conn.name);
        }
        row.Advance(100);
    }
}
