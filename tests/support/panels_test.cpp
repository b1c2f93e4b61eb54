// The front-panel libraries the build generates into the program folder (panelgen).
#include "devmodel/vyarchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(PanelLibraries, HoldNamedPictures)
{
    for (const char* stem : {"FY35", "Q90S", "Q90P"}) {
        for (const char* res : {"H", "L"}) {
            SCOPED_TRACE(std::string(stem) + res);
            CVyArchive a;
            ASSERT_TRUE(a.Read((fs::path(VASKORA_TEST_BIN_DIR) / (std::string("RS") + stem + res + ".vkr")).c_str()));
            EXPECT_EQ(a.m_strFileType, "Vaskora PanelLibrary");
            ASSERT_TRUE(a.EnterSection("Pictures"));
            for (const char* name : {"Front", "Display", "Key", "KeyDown", "LampOff", "LampOn"}) {
                size_t len = 0;
                a.GetBinary(name, nullptr, 0, len);
                ASSERT_GT(len, 54u) << name;
                std::vector<uint8_t> bmp(len);
                ASSERT_TRUE(a.GetBinary(name, bmp.data(), bmp.size(), len)) << name;
                EXPECT_EQ(bmp[0], 'B');
                EXPECT_EQ(bmp[1], 'M');
                const uint32_t size = bmp[2] | bmp[3] << 8 | bmp[4] << 16 | static_cast<uint32_t>(bmp[5]) << 24;
                EXPECT_EQ(size, len) << name;
            }
            // The high-resolution front is twice as wide as the low-resolution one.
            size_t len = 0;
            a.GetBinary("Front", nullptr, 0, len);
            std::vector<uint8_t> bmp(len);
            a.GetBinary("Front", bmp.data(), bmp.size(), len);
            const uint32_t width = bmp[18] | bmp[19] << 8;
            EXPECT_EQ(width, std::string(res) == "H" ? 192u : 96u);
        }
    }
}
