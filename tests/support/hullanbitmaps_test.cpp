// The bitmap resources of the built language libraries, read the way the program reads
// them: through the library as a resource module, as packed DIBs; and the build tool that
// renders them.
#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "hullan/hullantables.h"
#include "platform/dib.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<CUiLibrary> LoadLibrary(char letter)
{
    return CUiLibrary::Load(fs::path(VASKORA_TEST_BIN_DIR) / (std::string("Hullan2") + letter + ".so"));
}

// The colour of pixel (x, y), rows from the top, of a 24- or 32-bit DIB, as 0xAARRGGBB
// (opacity 0xFF for 24 bits); 0 outside the picture.
uint32_t Pixel(uint8_t* pDib, int nBits, int x, int y)
{
    const uint8_t* p = DibPixelPtr(pDib, x, y);
    if (!p)
        return 0;
    const uint32_t alpha = nBits == 32 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

const fs::path kTool = fs::path(VASKORA_TEST_BUILD_DIR) / "support/hullan/bitmapgen";
const fs::path kTables = fs::path(VASKORA_TEST_SOURCE_DIR) / "support/hullan";

// Runs the tool on a table folder; its exit status, -1 when it did not end in time.
int RunTool(const fs::path& tables, const fs::path& output)
{
    platform::CChildProcess tool;
    if (!tool.Start(kTool, {tables.string(), VASKORA_TEST_TANGO_DIR, output.string()},
                    {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=offscreen"}))
        return -1;
    if (!tool.WaitExit(60000))
        return -1;
    const int status = tool.ExitStatus();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of its own under the temporary folder, removed at the end.
struct CTempDir
{
    fs::path m_path = fs::temp_directory_path() / ("bitmapgen_test_" + std::to_string(::getpid()));
    CTempDir()
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~CTempDir() { fs::remove_all(m_path); }
};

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
        EXPECT_EQ(layout->nBitCount, 24);
        uint8_t* p = DibLock(tree);
        std::vector<std::vector<uint32_t>> images;
        for (int image = 0; image < 9; ++image) {
            int drawn = 0;
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    pixels.push_back(Pixel(p, 24, 16 * image + x, y));
                    drawn += pixels.back() != 0xFFFFFFFF;
                }
            EXPECT_EQ(Pixel(p, 24, 16 * image, 0), 0xFFFFFFFFu) << "the corner shows through, image " << image;
            EXPECT_GT(drawn, 20) << "image " << image;
            EXPECT_LT(drawn, 256) << "image " << image;
            for (size_t k = 0; k < images.size(); ++k)
                EXPECT_NE(images[k], pixels) << "images " << k << " and " << image << " look the same";
            images.push_back(pixels);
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

// Every toolbar template has a bitmap of its id: one picture of 16 x 16 per button, 32
// bits with opacity, each covering part of its square (the rest clear).
TEST(HullanBitmaps, EveryToolbarHasOnePicturePerButton)
{
    hullan::IdTable toolbars;
    std::string error;
    ASSERT_TRUE(hullan::ReadTemplates(ReadFile(kTables / "toolbars.txt"), "TOOLBAR", toolbars, error)) << error;
    ASSERT_FALSE(toolbars.empty());
    for (char letter : {'G', 'E'}) {
        const auto lib = LoadLibrary(letter);
        ASSERT_TRUE(lib) << letter;
        for (const auto& [id, lines] : toolbars) {
            EXPECT_EQ(lib->GetToolbar(id), lines) << id;
            int buttons = 0;
            std::istringstream in(lines);
            for (std::string line; std::getline(in, line);)
                buttons += line.rfind("BUTTON ", 0) == 0;
            const HDIB strip = LoadDibResource(lib.get(), id);
            ASSERT_NE(strip, 0u) << "toolbar " << id;
            const auto layout = DibGetLayout(strip);
            ASSERT_TRUE(layout) << id;
            EXPECT_EQ(layout->nWidth, 16 * buttons) << id;
            EXPECT_EQ(layout->nHeight, 16) << id;
            ASSERT_EQ(layout->nBitCount, 32) << id;
            uint8_t* p = DibLock(strip);
            for (int b = 0; b < buttons; ++b) {
                int covered = 0, clear = 0;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) {
                        const uint32_t alpha = Pixel(p, 32, 16 * b + x, y) >> 24;
                        covered += alpha != 0;
                        clear += alpha == 0;
                    }
                EXPECT_GT(covered, 30) << "toolbar " << id << " button " << b;
                EXPECT_GT(clear, 0) << "toolbar " << id << " button " << b;
            }
            DibUnlock(strip);
            DibFree(strip);
        }
    }
}

// The tool writes the same bytes on every run, the same the build compiled in.
TEST(BitmapTool, OutputIsTheSameOnEveryRun)
{
    CTempDir dir;
    ASSERT_EQ(RunTool(kTables, dir.m_path / "first.inc"), 0);
    ASSERT_EQ(RunTool(kTables, dir.m_path / "second.inc"), 0);
    const std::string first = ReadFile(dir.m_path / "first.inc");
    EXPECT_GT(first.size(), 100000u);
    EXPECT_TRUE(first == ReadFile(dir.m_path / "second.inc")) << "two runs differ";
    EXPECT_TRUE(first == ReadFile(fs::path(VASKORA_TEST_BUILD_DIR) / "support/hullan/hullan_bitmaps.inc"))
        << "the build's table differs from a run of the tool";
}

// Tables the tool refuses: it ends with status 1 and writes nothing.
TEST(BitmapTool, RefusesIncompleteOrAmbiguousPictureTables)
{
    std::string tree;
    for (int i = 0; i < 9; ++i)
        tree += "TREE " + std::to_string(i) + " places/folder.svg\n";
    struct Case
    {
        const char* what;
        std::string toolbars, pictures;
    };
    const std::string toolbars = "TOOLBAR 500\nBUTTON 10 first\nSEPARATOR\nBUTTON 11 second\n";
    const std::string both = "COMMAND 10 actions/document-new.svg\nCOMMAND 11 actions/document-open.svg\n";
    const Case cases[] = {
        {"a button without a picture", toolbars, "COMMAND 10 actions/document-new.svg\n" + tree},
        {"two buttons with the same picture", toolbars,
         "COMMAND 10 actions/document-new.svg\nCOMMAND 11 actions/document-new.svg\n" + tree},
        {"a file the theme lacks", toolbars, "COMMAND 10 actions/no-such-picture.svg\nCOMMAND 11 actions/document-open.svg\n" + tree},
        {"a tree image missing", toolbars, both + "TREE 0 places/folder.svg\n"},
        {"a command given twice", toolbars, both + "COMMAND 10 actions/edit-cut.svg\n" + tree},
        {"an unknown option", toolbars, both + "COMMAND 12 actions/edit-cut.svg size=9\n" + tree},
        {"a toolbar with the tree's id", "TOOLBAR 204\nBUTTON 10 first\n", both + tree},
        {"complete", toolbars, both + tree},
    };
    CTempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir.m_path / "toolbars.txt", c.toolbars);
        WriteFile(dir.m_path / "pictures.txt", c.pictures);
        const fs::path out = dir.m_path / "out.inc";
        fs::remove(out);
        const bool bGood = std::string(c.what) == "complete";
        EXPECT_EQ(RunTool(dir.m_path, out), bGood ? 0 : 1) << c.what;
        EXPECT_EQ(fs::exists(out), bGood) << c.what;
    }
    // The complete table: the toolbar's two pictures and the tree, and a digit makes a
    // picture of its own.
    const std::string complete = ReadFile(dir.m_path / "out.inc");
    EXPECT_NE(complete.find("{500, kBitmap500"), std::string::npos);
    EXPECT_NE(complete.find("{204, kBitmap204"), std::string::npos);
    WriteFile(dir.m_path / "pictures.txt",
              "COMMAND 10 actions/document-new.svg\nCOMMAND 11 actions/document-new.svg digit=2\n" + tree);
    EXPECT_EQ(RunTool(dir.m_path, dir.m_path / "out.inc"), 0);
}
