// The front-panel libraries the build generates into the program folder (panelgen):
// every picture each faceplate loads, in 24 bits (H) and in 16 colours (L) at the same
// sizes, every element inside its front, and the generator drawing any kind for any
// stem on request.
#include "common/testpaths.h"
#include "devmodel/devicetypes.h"
#include "devmodel/faceplatelayout.h"
#include "devmodel/panellibrary.h"
#include "devmodel/vyarchive.h"
#include "platform/dib.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<SDibLayout> Layout(const CPanelLibrary& lib, const char* name)
{
    const std::span<const uint8_t> dib = lib.FindBitmap(name);
    return DibGetLayout(dib.data(), dib.size());
}

struct SStemCase
{
    const char* stem;
    std::vector<int> types;
};

class ShippedPanels : public ::testing::TestWithParam<SStemCase>
{
};

// Each library holds every picture of its types' faceplates in both depths, the same
// sizes, and every key, LED, display and maker's mark of the types inside the front.
TEST_P(ShippedPanels, HoldEveryPictureOfTheirFaceplatesInBothDepths)
{
    const SStemCase& c = GetParam();
    CPanelLibrary h, l;
    ASSERT_TRUE(h.Open((fs::path(VASKORA_TEST_BIN_DIR) / (std::string("RS") + c.stem + "H.vkr")).string()));
    ASSERT_TRUE(l.Open((fs::path(VASKORA_TEST_BIN_DIR) / (std::string("RS") + c.stem + "L.vkr")).string()));
    for (int type : c.types) {
        SCOPED_TRACE(type);
        for (const char* name : FaceplatePictures(type, false)) {
            const auto ph = Layout(h, name), pl = Layout(l, name);
            ASSERT_TRUE(ph && pl) << name;
            EXPECT_EQ(ph->nBitCount, 24) << name;
            EXPECT_EQ(pl->nBitCount, 4) << name;
            EXPECT_EQ(pl->nColors, 16) << name;
            EXPECT_EQ(ph->nWidth, pl->nWidth) << name;
            EXPECT_EQ(ph->nHeight, pl->nHeight) << name;
        }
        const auto front = Layout(h, "FRONT");
        const SFaceplateLayout layout = FaceplateLayout(type);
        for (const SKeyPlace& k : layout.keys) {
            const auto key = Layout(h, k.pszDown);
            ASSERT_TRUE(key);
            EXPECT_TRUE((SPanelRect{k.rect.left, k.rect.top, k.rect.left + key->nWidth, k.rect.top + key->nHeight})
                            .Inside(front->nWidth, front->nHeight))
                << k.pszText;
        }
        for (const SLedPlace& led : layout.leds)
            EXPECT_TRUE(led.rect.Inside(front->nWidth, front->nHeight));
        for (const SDisplayPlace& d : layout.displays)
            EXPECT_TRUE(d.rect.Inside(front->nWidth, front->nHeight));

        // The keys' labels print where they can be read: on the front's pixels (a key's
        // picture covers what lies under it), not under any key of the layout. The front
        // is drawn from the layout of the stem's first type.
        if (type != c.types.front())
            continue;
        const std::span<const uint8_t> dib = h.FindBitmap("FRONT");
        const auto pixel = [&](int x, int y) {
            const int row = front->bTopDown ? y : front->nHeight - 1 - y;
            const uint8_t* p = dib.data() + front->nBitsOffset + static_cast<size_t>(row) * front->nStride + 3 * x;
            return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        };
        const int margin = static_cast<int>(4 * std::max(1.0, front->nWidth / 160.0)) + 1;
        for (size_t i = 0; i < layout.keys.size(); ++i) {
            const SPanelRect label = KeyLabelRect(layout, i, front->nWidth, front->nHeight, margin);
            if (layout.kind == EFaceplateKind::Qvx1 && (type == TYPE_QV90 || type == TYPE_QV90P)) {
                EXPECT_GT(label.Width(), 0) << layout.keys[i].pszText << " has a label";
            }
            if (label.Width() == 0)
                continue;
            ASSERT_TRUE(label.Inside(front->nWidth, front->nHeight)) << layout.keys[i].pszText;
            for (const SKeyPlace& k : layout.keys) {
                const auto key = Layout(h, k.pszUp);
                ASSERT_TRUE(key);
                const bool apart = label.right <= k.rect.left || k.rect.left + key->nWidth <= label.left ||
                                   label.bottom <= k.rect.top || k.rect.top + key->nHeight <= label.top;
                EXPECT_TRUE(apart) << layout.keys[i].pszText << "'s label under the key " << k.pszText;
            }
            // Text stands out of the front's shading: pixels far from the strip's median.
            std::vector<int> light;
            for (int y = label.top; y < label.bottom; ++y)
                for (int x = label.left; x < label.right; ++x) {
                    const uint32_t c = pixel(x, y);
                    light.push_back(static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3);
                }
            std::vector<int> sorted = light;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
            const int median = sorted[sorted.size() / 2];
            const auto text = std::count_if(light.begin(), light.end(), [median](int v) { return std::abs(v - median) > 60; });
            EXPECT_GT(text, 5) << layout.keys[i].pszText << "'s label is drawn";
        }
        // The maker's emblem (a red disc) covers no LED nor the ring around it: an LED
        // row reads as one.
        for (const SLedPlace& led : layout.leds)
            for (int y = std::max(0, led.rect.top - 2); y < std::min(front->nHeight, led.rect.bottom + 2); ++y)
                for (int x = std::max(0, led.rect.left - 2); x < std::min(front->nWidth, led.rect.right + 2); ++x) {
                    const uint32_t c = pixel(x, y);
                    const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF);
                    EXPECT_FALSE(r > 180 && g < 110) << "the emblem at (" << x << ", " << y << "), by the LED at ("
                                                     << led.rect.left << ", " << led.rect.top << ")";
                }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ShippedPanels,
                         ::testing::Values(SStemCase{"Q90S", {2, 25}}, SStemCase{"Q90P", {3, 26}},
                                           SStemCase{"FY35", {42, 43}}, SStemCase{"WD45", {23}},
                                           SStemCase{"HLM", {36, 45, 46, 51}}, SStemCase{"IRV", {9, 17, 49}},
                                           SStemCase{"MRX", {21}}, SStemCase{"NPX", {5}}, SStemCase{"Q800", {13}},
                                           SStemCase{"Q108", {41, 40}}, SStemCase{"SNK", {1000}},
                                           SStemCase{"KLD", {37}}),
                         [](const auto& info) { return std::string(info.param.stem); });

// The front sizes the faceplates are laid out for.
TEST(PanelLibraries, FrontsHaveTheirKindsSizes)
{
    const struct
    {
        const char* stem;
        int w, h;
    } fronts[] = {{"Q90S", 160, 320}, {"FY35", 82, 300}, {"HLM", 2000, 2000}, {"IRV", 420, 420}};
    for (const auto& f : fronts) {
        CPanelLibrary lib;
        ASSERT_TRUE(lib.Open((fs::path(VASKORA_TEST_BIN_DIR) / (std::string("RS") + f.stem + "L.vkr")).string()));
        const auto front = Layout(lib, "FRONT");
        ASSERT_TRUE(front) << f.stem;
        EXPECT_EQ(front->nWidth, f.w) << f.stem;
        EXPECT_EQ(front->nHeight, f.h) << f.stem;
    }
}

// A library cut short or of another kind opens as nothing; a picture whose pieces are
// missing counts as missing.
TEST(PanelLibraries, ACutPictureIsMissingAndAnotherArchiveIsNoLibrary)
{
    const fs::path dir = fs::temp_directory_path() / ("panels_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        CVyArchive a;
        a.m_strFileType = "Vaskora Project";
        a.OpenSection("Pictures");
        ASSERT_TRUE(a.Write((dir / "other.vkr").c_str()));
    }
    CPanelLibrary lib;
    EXPECT_FALSE(lib.Open((dir / "other.vkr").string()));
    EXPECT_FALSE(lib.Open((dir / "none.vkr").string()));

    // The HLM front is stored in pieces; drop the last one.
    CVyArchive a;
    ASSERT_TRUE(a.Read((fs::path(VASKORA_TEST_BIN_DIR) / "RSHLMH.vkr").c_str()));
    ASSERT_TRUE(a.EnterSection("Pictures"));
    std::vector<uint8_t> piece(CPanelLibrary::kChunk);
    size_t len = 0, last = 0;
    while (a.GetBinary("FRONT." + std::to_string(last + 1), piece.data(), piece.size(), len))
        ++last;
    ASSERT_GT(last, 0u);
    CVyArchive cut;
    cut.m_strFileType = "Vaskora PanelLibrary";
    cut.OpenSection("Pictures");
    for (size_t i = 0; i < last; ++i) {
        const std::string key = i == 0 ? "FRONT" : "FRONT." + std::to_string(i);
        ASSERT_TRUE(a.GetBinary(key, piece.data(), piece.size(), len));
        cut.PutBinary(key, piece.data(), len);
    }
    ASSERT_TRUE(cut.Write((dir / "cut.vkr").c_str()));
    ASSERT_TRUE(lib.Open((dir / "cut.vkr").string()));
    EXPECT_TRUE(lib.FindBitmap("FRONT").empty());
    fs::remove_all(dir);
}

// The generator draws any kind under any stem: the N280 (type 20) with its neutral
// front, and the small HLM (type 37) with its own front and keys.
TEST(PanelGenerator, DrawsAnyKindForAnyStemOnRequest)
{
    const fs::path dir = fs::temp_directory_path() / ("panelgen_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    platform::CChildProcess gen;
    ASSERT_TRUE(
        gen.Start(fs::path(VASKORA_TEST_BUILD_DIR) / "support/devices/panelgen", {dir.string(), "N280=20", "HLM=37"}));
    ASSERT_TRUE(gen.WaitExit(120000));
    ASSERT_EQ(gen.ExitStatus(), 0);
    for (const char* depth : {"H", "L"}) {
        CPanelLibrary n280, hlm;
        ASSERT_TRUE(n280.Open((dir / (std::string("RSN280") + depth + ".vkr")).string()));
        ASSERT_TRUE(hlm.Open((dir / (std::string("RSHLM") + depth + ".vkr")).string()));
        for (const char* name : FaceplatePictures(TYPE_N280, true))
            EXPECT_TRUE(Layout(n280, name)) << name;
        EXPECT_TRUE(Layout(n280, "FRONT"));
        for (const char* name : FaceplatePictures(TYPE_KLD96, false))
            EXPECT_TRUE(Layout(hlm, name)) << name;
        EXPECT_FALSE(Layout(hlm, "KEY_BK_U")) << "the small HLM has no BK key";
        const auto front = Layout(hlm, "FRONT");
        ASSERT_TRUE(front);
        EXPECT_EQ(front->nWidth, 1000);
    }
    fs::remove_all(dir);
}

// A type without faceplate is refused.
TEST(PanelGenerator, RefusesATypeWithoutFaceplate)
{
    const fs::path dir = fs::temp_directory_path() / ("panelgen_none_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    platform::CChildProcess gen;
    ASSERT_TRUE(gen.Start(fs::path(VASKORA_TEST_BUILD_DIR) / "support/devices/panelgen", {dir.string(), "X=15"}));
    ASSERT_TRUE(gen.WaitExit(60000));
    EXPECT_NE(gen.ExitStatus(), 0);
    EXPECT_FALSE(fs::exists(dir / "RSXH.vkr"));
    fs::remove_all(dir);
}

} // namespace
