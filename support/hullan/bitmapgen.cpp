// Build-time generator of the language libraries' bitmap resources, shared by every
// language: the category tree's images (204: nine images of 16 x 16 pixels side by side,
// white as the mask colour) and the neutral start-up picture (200, used when the program
// file carries none). Each is written as packed-DIB bytes (information header, colour
// table, bottom-up rows) into one table file that hullanbitmaps.cpp is compiled with.
//
//   bitmapgen <output file>
//
// An output whose content stays the same is not rewritten.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A picture of palette indexes.
class CCanvas
{
public:
    CCanvas(int w, int h, std::vector<uint32_t> palette, uint8_t fill)
        : m_w(w), m_h(h), m_palette(std::move(palette)), m_pixels(static_cast<size_t>(w * h), fill)
    {
    }

    void Set(int x, int y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_pixels[static_cast<size_t>(y * m_w + x)] = c;
    }
    void Rect(int x, int y, int w, int h, uint8_t c)
    {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                Set(xx, yy, c);
    }
    void Frame(int x, int y, int w, int h, uint8_t c)
    {
        Rect(x, y, w, 1, c);
        Rect(x, y + h - 1, w, 1, c);
        Rect(x, y, 1, h, c);
        Rect(x + w - 1, y, 1, h, c);
    }

    // Packed DIB with nBits (4 or 8) per pixel; the rows bottom-up.
    std::vector<uint8_t> Dib(int nBits) const
    {
        const size_t stride = static_cast<size_t>((nBits * m_w + 31) / 32 * 4);
        const size_t nColors = size_t{1} << nBits;
        std::vector<uint8_t> out(40 + 4 * nColors + stride * static_cast<size_t>(m_h), 0);
        auto u16 = [&](size_t at, uint32_t v) {
            out[at] = static_cast<uint8_t>(v);
            out[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        auto u32 = [&](size_t at, uint32_t v) {
            u16(at, v & 0xFFFF);
            u16(at + 2, v >> 16);
        };
        u32(0, 40);
        u32(4, static_cast<uint32_t>(m_w));
        u32(8, static_cast<uint32_t>(m_h));
        u16(12, 1);
        u16(14, static_cast<uint32_t>(nBits));
        u32(20, static_cast<uint32_t>(stride * static_cast<size_t>(m_h)));
        u32(24, 2953);
        u32(28, 2953);
        u32(32, static_cast<uint32_t>(nColors));
        for (size_t i = 0; i < nColors && i < m_palette.size(); ++i) {
            const uint32_t rgb = m_palette[i];
            out[40 + 4 * i] = static_cast<uint8_t>(rgb);
            out[40 + 4 * i + 1] = static_cast<uint8_t>(rgb >> 8);
            out[40 + 4 * i + 2] = static_cast<uint8_t>(rgb >> 16);
        }
        uint8_t* bits = out.data() + 40 + 4 * nColors;
        for (int y = 0; y < m_h; ++y) {
            uint8_t* row = bits + static_cast<size_t>(m_h - 1 - y) * stride;
            for (int x = 0; x < m_w; ++x) {
                const uint8_t c = m_pixels[static_cast<size_t>(y * m_w + x)];
                if (nBits == 8)
                    row[x] = c;
                else
                    row[x / 2] |= static_cast<uint8_t>((c & 0x0F) << ((x & 1) ? 0 : 4));
            }
        }
        return out;
    }

private:
    int m_w, m_h;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_pixels;
};

// The 16 standard colours, by index.
enum : uint8_t {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Grey,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White
};
const std::vector<uint32_t> kStandard = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// A sheet of paper with four lines of the colour.
void Sheet(CCanvas& c, int x0, uint8_t line)
{
    c.Rect(x0 + 3, 1, 10, 14, White);
    c.Frame(x0 + 3, 1, 10, 14, Grey);
    c.Rect(x0 + 10, 1, 3, 3, White); // the folded corner
    c.Set(x0 + 10, 1, Grey);
    c.Set(x0 + 10, 2, Grey);
    c.Set(x0 + 10, 3, Grey);
    c.Set(x0 + 11, 3, Grey);
    c.Set(x0 + 12, 3, Grey);
    c.Set(x0 + 11, 2, Grey);
    for (int i = 0; i < 4; ++i)
        c.Rect(x0 + 5, 5 + 2 * i, i == 3 ? 4 : 6, 1, line);
}

void Folder(CCanvas& c, int x0, bool bOpen)
{
    c.Rect(x0 + 1, 3, 6, 2, Olive);
    c.Rect(x0 + 1, 4, 14, 10, Olive);
    c.Rect(x0 + 2, 5, 12, 8, Yellow);
    if (bOpen) {
        c.Rect(x0 + 4, 8, 11, 6, Olive);
        c.Rect(x0 + 5, 9, 10, 4, White);
        c.Rect(x0 + 5, 9, 10, 1, Yellow);
    }
}

// A panel instrument: frame, display with digits, two lamps and keys.
void Controller(CCanvas& c, int x0, uint8_t frame, uint8_t display, uint8_t digits)
{
    c.Rect(x0 + 1, 1, 14, 14, Silver);
    c.Frame(x0 + 1, 1, 14, 14, frame);
    c.Rect(x0 + 3, 3, 10, 5, display);
    for (int d = 0; d < 3; ++d) {
        c.Rect(x0 + 4 + 3 * d, 4, 2, 1, digits);
        c.Rect(x0 + 4 + 3 * d, 6, 2, 1, digits);
        c.Set(x0 + 5 + 3 * d, 5, digits);
    }
    c.Set(x0 + 3, 10, Lime);
    c.Set(x0 + 5, 10, Red);
    c.Rect(x0 + 8, 10, 2, 2, Grey);
    c.Rect(x0 + 11, 10, 2, 2, Grey);
}

std::vector<uint8_t> TreeImages()
{
    CCanvas c(16 * 9, 16, kStandard, White);
    Controller(c, 0, Grey, Black, Red);  // 0 a device
    Controller(c, 16, Navy, Teal, Aqua); // 1 a device of the Qv800 family
    for (int m = 0; m < 3; ++m) {        // 2 a modular system
        const int x = 32 + 1 + 5 * m;
        c.Rect(x, 2, 4, 12, Silver);
        c.Frame(x, 2, 4, 12, Grey);
        c.Rect(x, 2, 4, 2, Navy);
        c.Set(x + 1, 6, m == 1 ? Red : Lime);
    }
    Folder(c, 48, false); // 3 a category
    Folder(c, 64, true);  // 4 an open category
    Sheet(c, 80, Blue);   // 5 a configuration table
    Sheet(c, 96, Green);  // 6 a parameter table
    Sheet(c, 112, Grey);  // 7 any other table
    // 8 a system table: a grid with a heading row
    c.Rect(128 + 1, 2, 14, 12, White);
    c.Rect(128 + 1, 2, 14, 3, Navy);
    for (int x = 128 + 1; x <= 128 + 14; x += 4)
        c.Rect(x, 2, 1, 12, Navy);
    for (int y = 2; y <= 13; y += 4)
        c.Rect(128 + 1, y, 14, 1, Navy);
    c.Rect(128 + 14, 2, 1, 12, Navy);
    c.Rect(128 + 1, 13, 14, 1, Navy);
    return c.Dib(4);
}

// The neutral start-up picture: a calm light field under a dark band, room for the
// title, version and rights lines the start-up writes onto it.
std::vector<uint8_t> NeutralSplash()
{
    constexpr int w = 480, h = 360;
    std::vector<uint32_t> palette(256);
    auto mix = [](uint32_t a, uint32_t b, double t) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
        }
        return out;
    };
    for (int i = 0; i < 128; ++i) // background: white to a light steel blue
        palette[static_cast<size_t>(i)] = mix(0xFFFFFF, 0xC8D6EA, i / 127.0);
    for (int i = 0; i < 64; ++i) // band: navy to a middle blue
        palette[static_cast<size_t>(128 + i)] = mix(0x0A1E50, 0x2F5FA8, i / 63.0);
    for (int i = 0; i < 32; ++i) // rings on the band
        palette[static_cast<size_t>(192 + i)] = mix(0x3C6CB4, 0x9CB8E0, i / 31.0);
    palette[255] = 0x000080;

    CCanvas c(w, h, palette, 0);
    for (int y = 0; y < h; ++y)
        c.Rect(0, y, w, 1, static_cast<uint8_t>(std::min(127, y * 128 / h)));
    constexpr int band = 96;
    for (int x = 0; x < w; ++x)
        c.Rect(x, 0, 1, band, static_cast<uint8_t>(128 + x * 63 / (w - 1)));
    // Concentric rings at the band's right end, cut by its lower edge.
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - 430.0, y - 70.0);
            for (int k = 1; k <= 5; ++k)
                if (std::fabs(r - 18.0 * k) < 1.2)
                    c.Set(x, y, static_cast<uint8_t>(192 + k * 5));
        }
    c.Rect(0, band, w, 3, 255);
    c.Rect(0, 326, w, 1, 255);
    return c.Dib(8);
}

void Emit(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes)
{
    out << "const unsigned char " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0)
            out << "\n ";
        out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: bitmapgen <output file>\n";
        return 2;
    }
    std::ostringstream out;
    out << "// Generated by bitmapgen: the language libraries' bitmap resources.\n";
    Emit(out, "kBitmap200", NeutralSplash());
    Emit(out, "kBitmap204", TreeImages());
    out << "const HullanBitmap kBitmaps[] = {\n"
           "  {200, kBitmap200, sizeof kBitmap200},\n"
           "  {204, kBitmap204, sizeof kBitmap204},\n"
           "};\n";
    const std::string text = out.str();
    {
        std::ifstream old(argv[1], std::ios::binary);
        const std::string existing((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (old && existing == text)
            return 0;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    return file.good() ? 0 : 1;
}
