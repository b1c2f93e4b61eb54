// COnlineCycleFb: the online engine of the function-block devices. Its passes read, per
// function block, the block's transferable signals as one high-priority value list: the
// floats into consecutive float slots of the image, the words into consecutive word slots,
// each block after the previous one's. The lists are the engine's own and are not
// registered with a simulation. The pass handler is the one of the Hlm engine.
//
// Threads and ownership as for COnlineCycle: the read lists are built on the GUI thread
// while the worker is stopped; the worker fills the image under the data lock.
#pragma once

#include "comm/onlinecyclehlm.h"

#include <map>
#include <vector>

class COnlineCycleFb : public COnlineCycleHlm
{
public:
    COnlineCycleFb();
    ~COnlineCycleFb() override;

    void BuildReadLists() override;
    CImageFb* GetImage() { return Image<CImageFb>(); }
    CImageFb* GetImageFb() override { return GetImage(); }
    CImageHlm* GetImageHlm() override { return nullptr; }
    // The word slots of the image (16-bit values in the image's second value area).
    int16_t* Words() { return reinterpret_cast<int16_t*>(GetImage()->m_fWords); }

    // The counters of the list builder, per function block with signals, in server order.
    struct CBlockList
    {
        int m_nBlock = 0;      // function block number
        uint32_t m_dwBase = 0; // value of the block's "Tree_FB%d_0"
        int m_nFloats = 0;     // signals of the block
        int m_nWords = 0;
        int m_nFirst = 0;      // first index of the list (1-based among the block's signals)
        int m_nListFloats = 0; // floats and words the list reads (0 and 0: no list)
        int m_nListWords = 0;
        int m_nFloatSlot = 0; // first float and word slot in the image
        int m_nWordSlot = 0;
        bool m_bListed = false; // the list was added
    };
    const std::vector<CBlockList>& Blocks() const { return m_blocks; }
    // The image slot the lists read an entry into (false: no list reads it).
    bool FindValueSlot(int32_t entryId, bool* pFloat, int* pSlot) const override;

    // One block's list from the transferable flags of its floats and of its words (in
    // list order): the first index and the counts.
    static void PlanList(const std::vector<bool>& floats, const std::vector<bool>& words, CBlockList& list);

private:
    std::vector<CBlockList> m_blocks;
    struct CSlot
    {
        bool bFloat;
        int nSlot;
    };
    std::map<int32_t, CSlot> m_slots; // entry id -> where the lists read it
};
