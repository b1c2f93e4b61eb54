// Description-tree walk: any archive as a tree; walks from its first two sections, with
// and without a filter, end within the item limit; titles, visibility and the conditions of
// every node named on the way.
#include "fuzz_util.h"

#include "devmodel/desctree.h"
#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVyArchive tree;
    if (!tree.ReadFromText(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    CDeviceType device;
    device.m_bHasOutput2 = 1;
    const std::vector<uint8_t> modules{3, 5, 200};
    CDescTree::CContext ctx;
    ctx.pDevice = &device;
    ctx.isAvailable = [](const std::string& name) { return name.size() % 2 == 0; };
    ctx.queryNameText = [](const std::string& key, std::string& text) {
        text = key.substr(4) + " %d";
        return key.size() > 5;
    };
    ctx.nChannels = 2;
    ctx.nProgCount = 16;
    ctx.pHcModule = &modules;

    // From the first section without a filter, from the second with one (a walk that
    // reaches the item limit takes a while under the sanitizers).
    for (size_t s = 0; s < tree.GetSectionCount() && s < 2; ++s) {
        const char* filter = s == 0 ? nullptr : "value|evalue";
        CDescTree walk(tree);
        if (!walk.Start(tree.GetSectionPath(s)))
            continue; // a relative path ("..") names no section from here
        size_t items = 0;
        std::string key, value, title;
        while (walk.NextTreeItem(key, value, filter)) {
            FUZZ_CHECK(++items <= CDescTree::kMaxItems, "walk past the item limit");
            if (filter || items > 2000)
                continue;
            walk.GetNodeTitle(value, title, ctx);
            walk.IsNodeVisible(value, ctx);
            bool unknown = false;
            CDescTree::EvalCondition(value, &unknown, ctx);
        }
    }
    return 0;
}
