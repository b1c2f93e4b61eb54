// The device-library server on families made in the test: its own check, when it takes a
// family, that every block lies inside the device memory image, so that the image
// functions never write outside their data area.
#include "devserver/devlibrary.h"
#include "famdata.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// One int16 entry, default 7, at the start of block 0 (16 bytes) at the given address.
famdata::Family OneBlockFamily(int address)
{
    famdata::Family f;
    f.name = "T";
    f.stem.stem = "TT";
    f.stem.types = {1};
    f.stem.versions = {1};
    f.stems = {f.stem};
    f.blocks = {{0, address, 16}};
    famdata::EntryDef e;
    e.name = "A";
    e.id = 1;
    e.block = 0;
    e.offset = 0;
    e.defNumber = 7;
    f.entries = {e};
    return f;
}

} // namespace

TEST(DevLibraryImage, AFamilyWithABlockOutsideItsImageIsNotLoaded)
{
    const famdata::CTextTable texts;
    constexpr size_t kGuard = 64;
    const struct
    {
        int address;
        bool loads;
    } cases[] = {
        {0, true}, {100, true}, {65508, true}, {-1, false}, {-16, false}, {INT_MIN, false}, {INT_MAX - 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const famdata::Family family = OneBlockFamily(c.address);
        CDevLibrary library(family, texts, 1);
        // The data area with guard bytes on both sides.
        std::vector<uint8_t> area(kGuard + CDevLibrary::kDataSize + kGuard, 0xA5);
        uint8_t* data = area.data() + kGuard;
        EXPECT_EQ(library.Call(ECallFn::LoadDescription, 1, data), c.loads ? 0 : 1);
        const int32_t length = library.Call(ECallFn::ReadImage, 0, data);
        if (c.loads) {
            ASSERT_EQ(length, c.address + 16);
            EXPECT_EQ(data[c.address], 0);
            EXPECT_EQ(data[c.address + 1], 7); // most significant byte first
        } else {
            EXPECT_EQ(length, -1);
            EXPECT_EQ(library.Call(ECallFn::ImageLength, 0, data), -1);
        }
        for (size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(area[i], 0xA5) << "written before the data area at " << i;
            ASSERT_EQ(area[area.size() - 1 - i], 0xA5) << "written after the data area";
        }
    }
}
