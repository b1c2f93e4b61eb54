// The bitmap resources of the built language libraries, read the way the program reads
// them: through the library as a resource module, as packed DIBs.
#include "appcore/uilibrary.h"
#include "platform/dib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<CUiLibrary> LoadLibrary(char letter)
{
    return CUiLibrary::Load(fs::path(VASKORA_TEST_BIN_DIR) / (std::string("Hullan2") + letter + ".so"));
}

// The colour-table index of pixel (x, y), rows from the top, of a 4-bit DIB.
int Index4(uint8_t* pDib, int x, int y)
{
    const uint8_t* p = DibPixelPtr(pDib, x, y);
    return p ? ((x & 1) ? (*p & 0x0F) : (*p >> 4)) : -1;
}

} // namespace

TEST(HullanBitmaps, TreeImagesAndStartPictureInEveryLanguage)
{
    std::vector<uint8_t> first204;
    for (char letter : {'G', 'E'}) {
        const auto lib = LoadLibrary(letter);
        ASSERT_TRUE(lib) << letter;
        EXPECT_TRUE(lib->FindBitmap(999).empty());
        EXPECT_TRUE(lib->FindBitmap("204").empty()); // numbers only

        // 204: nine images of 16 x 16 side by side, white as the mask colour.
        const HDIB tree = LoadDibResource(lib.get(), 204);
        ASSERT_NE(tree, 0u) << letter;
        const auto layout = DibGetLayout(tree);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->nWidth, 9 * 16);
        EXPECT_EQ(layout->nHeight, 16);
        EXPECT_EQ(layout->nBitCount, 4);
        const auto palette = CreateDibPalette(tree);
        ASSERT_TRUE(palette);
        ASSERT_EQ(palette->GetEntryCount(), 16);
        const SPaletteEntry white = palette->m_entries[15];
        EXPECT_EQ(white.peRed + white.peGreen + white.peBlue, 3 * 255);
        uint8_t* p = DibLock(tree);
        for (int image = 0; image < 9; ++image) {
            int drawn = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    drawn += Index4(p, 16 * image + x, y) != 15;
            EXPECT_EQ(Index4(p, 16 * image, 0), 15) << "the corner shows through, image " << image;
            EXPECT_GT(drawn, 20) << "image " << image;
            EXPECT_LT(drawn, 256) << "image " << image;
        }
        const std::vector<uint8_t> bytes(p, p + DibSize(tree));
        DibUnlock(tree);
        DibFree(tree);
        if (first204.empty())
            first204 = bytes;
        else
            EXPECT_EQ(bytes, first204) << "the images are the same in every language";

        const HDIB start = LoadDibResource(lib.get(), 200);
        ASSERT_NE(start, 0u) << letter;
        const auto startLayout = DibGetLayout(start);
        ASSERT_TRUE(startLayout);
        EXPECT_EQ(startLayout->nWidth, 480);
        EXPECT_EQ(startLayout->nHeight, 360);
        EXPECT_EQ(startLayout->nBitCount, 8);
        EXPECT_EQ(CreateDibPalette(start)->GetEntryCount(), 256);
        DibFree(start);
    }
}
