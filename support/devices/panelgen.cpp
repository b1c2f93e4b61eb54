// Build-time generator of the front-panel libraries "RS<stem>H.vkr" (high resolution)
// and "RS<stem>L.vkr" (low resolution): archives of named pictures (24-bit BMP files
// as binary values of the section "Pictures"), placeholders until the faceplates draw
// the real panels.
#include "devmodel/vyarchive.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct SColour
{
    uint8_t r, g, b;
};

// A 24-bit bottom-up BMP of w x h pixels filled by the painter.
class CPicture
{
public:
    CPicture(int w, int h, SColour fill) : m_w(w), m_h(h), m_pixels(static_cast<size_t>(w * h), fill) {}

    void Rect(int x, int y, int w, int h, SColour c)
    {
        for (int yy = y; yy < y + h && yy < m_h; ++yy)
            for (int xx = x; xx < x + w && xx < m_w; ++xx)
                if (xx >= 0 && yy >= 0)
                    m_pixels[static_cast<size_t>(yy * m_w + xx)] = c;
    }
    void Frame(int x, int y, int w, int h, SColour c)
    {
        Rect(x, y, w, 1, c);
        Rect(x, y + h - 1, w, 1, c);
        Rect(x, y, 1, h, c);
        Rect(x + w - 1, y, 1, h, c);
    }

    std::vector<uint8_t> Bmp() const
    {
        const uint32_t row = static_cast<uint32_t>((m_w * 3 + 3) & ~3);
        const uint32_t dataSize = row * static_cast<uint32_t>(m_h);
        std::vector<uint8_t> out;
        auto u16 = [&](uint32_t v) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        out.push_back('B');
        out.push_back('M');
        u32(54 + dataSize);
        u32(0);
        u32(54);
        u32(40);
        u32(static_cast<uint32_t>(m_w));
        u32(static_cast<uint32_t>(m_h));
        u16(1);
        u16(24);
        u32(0);
        u32(dataSize);
        u32(2835);
        u32(2835);
        u32(0);
        u32(0);
        for (int y = m_h - 1; y >= 0; --y) {
            size_t written = 0;
            for (int x = 0; x < m_w; ++x) {
                const SColour& c = m_pixels[static_cast<size_t>(y * m_w + x)];
                out.push_back(c.b);
                out.push_back(c.g);
                out.push_back(c.r);
                written += 3;
            }
            for (; written < row; ++written)
                out.push_back(0);
        }
        return out;
    }

private:
    int m_w, m_h;
    std::vector<SColour> m_pixels;
};

constexpr SColour kBody{0xB0, 0xB4, 0xB8};
constexpr SColour kEdge{0x40, 0x44, 0x48};
constexpr SColour kDisplay{0x10, 0x20, 0x10};
constexpr SColour kDigits{0xE0, 0x30, 0x20};
constexpr SColour kKey{0x70, 0x74, 0x78};
constexpr SColour kLampOff{0x30, 0x30, 0x30};
constexpr SColour kLampOn{0xF0, 0xC0, 0x20};

bool WriteLibrary(const std::string& folder, const std::string& stem, bool high)
{
    const int s = high ? 2 : 1; // scale of the low-resolution layout
    CVyArchive a;
    a.m_strFileType = "Vaskora PanelLibrary";
    a.m_nFileVersion = 1;
    a.m_strToolVersion = "panelgen 1";
    a.OpenSection("Info");
    a.PutString("Stem", stem);
    a.PutString("Resolution", high ? "H" : "L");
    a.OpenSection("Pictures");

    CPicture front(96 * s, 96 * s, kBody);
    front.Frame(0, 0, 96 * s, 96 * s, kEdge);
    front.Rect(8 * s, 8 * s, 80 * s, 28 * s, kDisplay);
    for (int k = 0; k < 4; ++k)
        front.Rect((10 + 20 * k) * s, 70 * s, 14 * s, 14 * s, kKey);
    CPicture display(80 * s, 28 * s, kDisplay);
    for (int d = 0; d < 4; ++d)
        display.Frame((6 + 18 * d) * s, 4 * s, 12 * s, 20 * s, kDigits);
    CPicture key(14 * s, 14 * s, kKey);
    key.Frame(0, 0, 14 * s, 14 * s, kEdge);
    CPicture keyDown(14 * s, 14 * s, kEdge);
    CPicture lampOff(6 * s, 6 * s, kLampOff);
    CPicture lampOn(6 * s, 6 * s, kLampOn);

    const struct
    {
        const char* name;
        const CPicture& picture;
    } pictures[] = {{"Front", front},     {"Display", display}, {"Key", key},
                    {"KeyDown", keyDown}, {"LampOff", lampOff}, {"LampOn", lampOn}};
    for (const auto& p : pictures) {
        const std::vector<uint8_t> bmp = p.picture.Bmp();
        if (!a.PutBinary(p.name, bmp.data(), bmp.size()))
            return false;
    }
    const std::string path = folder + "/RS" + stem + (high ? "H.vkr" : "L.vkr");
    return a.Write(path.c_str());
}

} // namespace

// panelgen <program folder> <stem>...
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "panelgen <program folder> <stem>...\n";
        return 2;
    }
    for (int i = 2; i < argc; ++i)
        for (bool high : {true, false})
            if (!WriteLibrary(argv[1], argv[i], high)) {
                std::cerr << "panelgen: cannot write the panel library of " << argv[i] << "\n";
                return 1;
            }
    return 0;
}
