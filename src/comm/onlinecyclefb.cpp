// The online engine of the function-block devices.
#include "comm/onlinecyclefb.h"

#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"

#include <cstdio>
#include <map>

// Turns the signals of a parameter set into one value list per function block and remembers where
// in the image their values land. The constructor sizes the image. BuildReadLists then groups the
// signals by block, lets PlanList choose the span to read, adds the list with its items and fills
// the slot map that FindValueSlot searches. Building needs a stopped worker, because the items
// hold raw pointers into the image through which the worker stores values.
COnlineCycleFb::COnlineCycleFb()
{
    SetPeriod(2000);
    SetMargin(200);
    AllocateImage(sizeof(CImageFb));
}

COnlineCycleFb::~COnlineCycleFb()
{
    StopWorker();
}

// Trims untransferable signals at the ends but keeps the gaps, since a list is one run of indexes.
// Floats 0,1,0,1,0 with words 0,1,0 give first index 2, three floats and two words: once a float
// has started the list, the words count from the block's first word.
void COnlineCycleFb::PlanList(const std::vector<bool>& floats, const std::vector<bool>& words, CBlockList& list)
{
    list.m_nFirst = 0;
    list.m_nListFloats = list.m_nListWords = 0;
    bool started = false;
    int firstFloat = 0;
    for (size_t i = 0; i < floats.size(); ++i) {
        if (!floats[i])
            continue;
        if (!started) {
            started = true;
            firstFloat = static_cast<int>(i);
            list.m_nFirst = firstFloat + 1;
        }
        // Non-transferable floats between two transferable ones travel along.
        list.m_nListFloats = static_cast<int>(i) - firstFloat + 1;
    }
    // Words count only after a transferable value.
    int counted = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        // Without a transferable float the leading words are skipped as well: five floats and
        // words 0,1,0,1 give first index 5 + 1 + 1 = 7 and three words.
        if (!started && words[i]) {
            started = true;
            list.m_nFirst = static_cast<int>(floats.size() + i) + 1;
        }
        if (!started)
            continue;
        ++counted;
        if (words[i])
            list.m_nListWords = counted;
    }
}

void COnlineCycleFb::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    m_blocks.clear();
    m_slots.clear();
    if (!GetParamSet())
        return;
    CParamSet& set = *GetParamSet();
    set.BuildTransferList(false);

    // The signals of each block in server order, floats and words apart.
    struct CSignals
    {
        std::vector<bool> floats, words;
        std::vector<int32_t> floatIds, wordIds;
    };
    std::map<int, CSignals> signals;
    std::vector<int> order;
    for (const auto& p : set.m_Entries) {
        const CParamEntry& e = *p;
        if (e.m_bTreeNode || e.m_bString)
            continue;
        // rfind from position 0 matches only at the start of the name, so an entry counts by its
        // flag or by its prefix.
        if (!e.m_bSignal && e.m_strEntryName.rfind("sig_", 0) != 0)
            continue;
        const int block = e.m_wBlock;
        auto [it, added] = signals.try_emplace(block);
        // The map sorts by block number, so order keeps the sequence in which the blocks first
        // appear in the set; slots are handed out in that sequence.
        if (added)
            order.push_back(block);
        (e.m_bFloat ? it->second.floats : it->second.words).push_back(e.m_bTransfer != 0);
        (e.m_bFloat ? it->second.floatIds : it->second.wordIds).push_back(e.m_nId);
    }

    int floatSlot = 0, wordSlot = 0;
    for (const int block : order) {
        const CSignals& s = signals[block];
        CBlockList list;
        list.m_nBlock = block;
        list.m_nFloats = static_cast<int>(s.floats.size());
        list.m_nWords = static_cast<int>(s.words.size());
        PlanList(s.floats, s.words, list);
        char node[32];
        std::snprintf(node, sizeof node, "Tree_FB%d_0", block);
        if (set.FindEntry(node))
            list.m_dwBase = static_cast<uint32_t>(set.GetValue(node));
        list.m_nFloatSlot = floatSlot;
        list.m_nWordSlot = wordSlot;
        // A block without transferable signals reads nothing; a list that would not fit
        // the image's slots or the list buffers is refused.
        const bool any = list.m_nListFloats + list.m_nListWords > 0;
        // AddValueList stands last in the condition, so a list too long for the remaining slots
        // never reaches the read lists. A refused block uses up no slots, and the next block
        // starts at the same ones.
        if (any && floatSlot + list.m_nListFloats <= onlineimage::kFbFloats &&
            wordSlot + list.m_nListWords <= onlineimage::kFbWords &&
            AddValueList(list.m_dwBase, static_cast<int16_t>(list.m_nFirst), static_cast<int16_t>(list.m_nListFloats),
                         static_cast<int16_t>(list.m_nListWords),
                         static_cast<int16_t>(list.m_nListFloats > 0 ? list.m_nFloats + 1 : list.m_nFirst))) {
            list.m_bListed = true;
            for (int i = 0; i < list.m_nListFloats; ++i)
                AddItem(static_cast<int16_t>(i), 0, 4, &GetImage()->m_fFloats[floatSlot + i]);
            for (int i = 0; i < list.m_nListWords; ++i)
                AddItem(static_cast<int16_t>(list.m_nListFloats + i), 0, 2, Words() + wordSlot + i);
            // Where each signal the list reads lands: the floats from the list's first
            // index, the words from the first one counted.
            const int nFloats = list.m_nFloats;
            // Turns the 1-based first index back into positions in the id vectors. First index 2
            // with floats listed gives float 1 and word 0; first index 7 in a block of five
            // floats, none listed, gives word 7 - 1 - 5 = 1.
            const bool startsWithFloat = list.m_nListFloats > 0;
            const int firstFloat = startsWithFloat ? list.m_nFirst - 1 : 0;
            const int firstWord = startsWithFloat ? 0 : list.m_nFirst - 1 - nFloats;
            for (int i = 0; i < list.m_nListFloats; ++i)
                m_slots[s.floatIds[static_cast<size_t>(firstFloat + i)]] = {true, floatSlot + i};
            for (int i = 0; i < list.m_nListWords; ++i)
                m_slots[s.wordIds[static_cast<size_t>(firstWord + i)]] = {false, wordSlot + i};
            floatSlot += list.m_nListFloats;
            wordSlot += list.m_nListWords;
        }
        // Refused and empty blocks are recorded too, with m_bListed false.
        m_blocks.push_back(list);
    }
}

// On false the outputs stay untouched. Slots hold only until the next BuildReadLists, which clears
// and refills the map.
bool COnlineCycleFb::FindValueSlot(int32_t entryId, bool* pFloat, int* pSlot) const
{
    const auto it = m_slots.find(entryId);
    if (it == m_slots.end())
        return false;
    *pFloat = it->second.bFloat;
    *pSlot = it->second.nSlot;
    return true;
}
