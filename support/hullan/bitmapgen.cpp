// Build-time generator of the language libraries' bitmap resources, shared by every
// language: the toolbar pictures (one bitmap per toolbar template of toolbars.txt, with
// that toolbar's id: one picture of 16 x 16 pixels per button, side by side in button
// order, 32 bits per pixel with the opacity in the fourth byte), the category tree's
// images (204: nine images of 16 x 16 pixels side by side, 24 bits per pixel, white as
// the mask colour) and the neutral start-up picture (200, used when the program file
// carries none). The toolbar and tree pictures are rendered from the Tango icon theme's
// SVG files as pictures.txt assigns them; nothing of SVG is left for the program to read.
// Each bitmap is written as packed-DIB bytes (information header, colour table when the
// depth has one, bottom-up rows) into one table file that hullanbitmaps.cpp is compiled
// with.
//
//   bitmapgen <table folder> <Tango scalable folder> <output file>
//
// The table folder holds toolbars.txt and pictures.txt. A button without a picture, a
// file that is missing or no SVG, or two buttons of one toolbar with the same picture
// fail the run. An output whose content stays the same is not rewritten.
#include "hullan/hullantables.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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

constexpr int kPictureSize = 16;
constexpr unsigned kTreeImagesId = 204;
constexpr int kTreeImageCount = 9;
constexpr unsigned kStartPictureId = 200;
// The simulation window's background tile.
constexpr unsigned kSimBackgroundId = 201;

// How one picture is made: the SVG file (relative to the theme folder), an optional digit
// in the lower right corner and an optional doubling ('h' side by side, 'v' one above the
// other).
struct SPicture
{
    std::string strFile;
    int nDigit = -1;
    char cPair = 0;
};

struct SPictureMap
{
    std::map<unsigned, SPicture> commands; // by command id
    std::map<int, SPicture> tree;          // by tree image index
};

bool ReadPictureMap(const std::string& data, SPictureMap& map, std::string& error)
{
    std::istringstream in(data);
    std::string line;
    for (int nLine = 1; std::getline(in, line); ++nLine) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream words(line);
        std::string kind, key, file, option;
        words >> kind >> key >> file;
        const auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(nLine) + ": " + why;
            return false;
        };
        if ((kind != "COMMAND" && kind != "TREE") || file.empty())
            return bad("expected COMMAND <id> <file> or TREE <index> <file>");
        unsigned long nKey = 0;
        try {
            size_t used = 0;
            nKey = std::stoul(key, &used);
            if (used != key.size())
                return bad("bad number " + key);
        } catch (...) {
            return bad("bad number " + key);
        }
        SPicture picture;
        picture.strFile = file;
        while (words >> option) {
            if (option.size() == 7 && option.rfind("digit=", 0) == 0 && option[6] >= '0' && option[6] <= '9')
                picture.nDigit = option[6] - '0';
            else if (option == "pair=h" || option == "pair=v")
                picture.cPair = option[5];
            else
                return bad("unknown option " + option);
        }
        if (kind == "COMMAND") {
            if (nKey == 0 || nKey > 0xFFFF || !map.commands.emplace(static_cast<unsigned>(nKey), picture).second)
                return bad("command " + key + " is no command id or given twice");
        } else if (nKey >= kTreeImageCount || !map.tree.emplace(static_cast<int>(nKey), picture).second) {
            return bad("tree image " + key + " out of range or given twice");
        }
    }
    return true;
}

// Digits of three by five pixels, one row a string.
const std::array<std::array<const char*, 5>, 10> kDigits = {{
    {"###", "#.#", "#.#", "#.#", "###"},
    {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"},
    {"###", "..#", ".##", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"},
    {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"},
    {"###", "..#", ".#.", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
}};

// The digit white on a dark blue plate of five by seven pixels in the lower right corner.
void DrawDigit(QImage& image, int nDigit)
{
    const int x0 = kPictureSize - 5, y0 = kPictureSize - 7;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x0 + x, y0 + y, qRgba(0x20, 0x4A, 0x87, 0xFF));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            if (kDigits[static_cast<size_t>(nDigit)][static_cast<size_t>(y)][x] == '#')
                image.setPixel(x0 + 1 + x, y0 + 1 + y, qRgba(0xFF, 0xFF, 0xFF, 0xFF));
}

// The picture rendered at 16 x 16 (ARGB32, not premultiplied); false with a message when
// its file is missing or no SVG.
bool Render(const fs::path& theme, const SPicture& picture, QImage& out, std::string& error)
{
    const fs::path file = theme / picture.strFile;
    if (!fs::is_regular_file(file)) {
        error = file.string() + ": no such file (package tango-icon-theme)";
        return false;
    }
    QSvgRenderer renderer(QString::fromStdString(file.string()));
    if (!renderer.isValid()) {
        error = file.string() + ": not an SVG picture";
        return false;
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        constexpr qreal half = kPictureSize / 2.0, quarter = kPictureSize / 4.0;
        if (picture.cPair == 'h') {
            renderer.render(&painter, QRectF(0, quarter, half, half));
            renderer.render(&painter, QRectF(half, quarter, half, half));
        } else if (picture.cPair == 'v') {
            renderer.render(&painter, QRectF(quarter, 0, half, half));
            renderer.render(&painter, QRectF(quarter, half, half, half));
        } else {
            renderer.render(&painter, QRectF(0, 0, kPictureSize, kPictureSize));
        }
    }
    out = image.convertToFormat(QImage::Format_ARGB32);
    if (picture.nDigit >= 0)
        DrawDigit(out, picture.nDigit);
    return true;
}

// Packed DIB of a true-colour picture: 24 bits per pixel (blue, green, red) or 32 (with
// the opacity as the fourth byte); no colour table; the rows bottom-up.
std::vector<uint8_t> TrueColourDib(const QImage& picture, int nBits)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const size_t stride = static_cast<size_t>((nBits * w + 31) / 32 * 4);
    std::vector<uint8_t> out(40 + stride * static_cast<size_t>(h), 0);
    auto u32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    u32(0, 40);
    u32(4, static_cast<uint32_t>(w));
    u32(8, static_cast<uint32_t>(h));
    out[12] = 1;
    out[14] = static_cast<uint8_t>(nBits);
    u32(20, static_cast<uint32_t>(stride * static_cast<size_t>(h)));
    u32(24, 2953);
    u32(28, 2953);
    uint8_t* bits = out.data() + 40;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bits + static_cast<size_t>(h - 1 - y) * stride;
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(nBits / 8);
            p[0] = static_cast<uint8_t>(qBlue(line[x]));
            p[1] = static_cast<uint8_t>(qGreen(line[x]));
            p[2] = static_cast<uint8_t>(qRed(line[x]));
            if (nBits == 32)
                p[3] = static_cast<uint8_t>(qAlpha(line[x]));
        }
    }
    return out;
}

// The toolbar's pictures side by side in button order (32 bits with opacity).
bool ToolbarStrip(unsigned nToolbar, const std::string& lines, const SPictureMap& map, const fs::path& theme,
                  std::vector<uint8_t>& dib, std::string& error)
{
    std::vector<QImage> pictures;
    std::vector<unsigned> commands;
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        unsigned nCommand = 0;
        words >> kind;
        if (kind != "BUTTON")
            continue;
        words >> nCommand;
        const auto it = map.commands.find(nCommand);
        if (it == map.commands.end()) {
            error = "toolbar " + std::to_string(nToolbar) + ": button " + std::to_string(nCommand) +
                    " has no picture in pictures.txt";
            return false;
        }
        QImage picture;
        if (!Render(theme, it->second, picture, error))
            return false;
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i] == picture) {
                error = "toolbar " + std::to_string(nToolbar) + ": buttons " + std::to_string(commands[i]) + " and " +
                        std::to_string(nCommand) + " have the same picture";
                return false;
            }
        pictures.push_back(picture);
        commands.push_back(nCommand);
    }
    if (pictures.empty()) {
        error = "toolbar " + std::to_string(nToolbar) + " has no buttons";
        return false;
    }
    QImage strip(kPictureSize * static_cast<int>(pictures.size()), kPictureSize, QImage::Format_ARGB32);
    for (size_t i = 0; i < pictures.size(); ++i)
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x)
                strip.setPixel(kPictureSize * static_cast<int>(i) + x, y, pictures[i].pixel(x, y));
    dib = TrueColourDib(strip, 32);
    return true;
}

// The tree's nine images on white, the mask colour: what the picture covers keeps its
// colour, and a pure white inside it becomes the next lighter grey so that it stays.
bool TreeImages(const SPictureMap& map, const fs::path& theme, std::vector<uint8_t>& dib, std::string& error)
{
    QImage strip(kPictureSize * kTreeImageCount, kPictureSize, QImage::Format_ARGB32);
    strip.fill(qRgb(255, 255, 255));
    for (int i = 0; i < kTreeImageCount; ++i) {
        const auto it = map.tree.find(i);
        if (it == map.tree.end()) {
            error = "tree image " + std::to_string(i) + " has no picture in pictures.txt";
            return false;
        }
        QImage picture;
        if (!Render(theme, it->second, picture, error))
            return false;
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x) {
                const QRgb c = picture.pixel(x, y);
                const int a = qAlpha(c);
                const auto over = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
                QRgb out = qRgb(over(qRed(c)), over(qGreen(c)), over(qBlue(c)));
                if (a >= 128 && out == qRgb(255, 255, 255))
                    out = qRgb(254, 254, 254);
                strip.setPixel(kPictureSize * i + x, y, out);
            }
    }
    dib = TrueColourDib(strip, 24);
    return true;
}

bool ReadFile(const fs::path& file, std::string& data)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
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

// The simulation window's background tile: a quiet blue-grey field with a fine weave
// and rings about its centre. The view copies its quarters crosswise into the corners
// of its pattern, so that the rings meet where the tiles do.
std::vector<uint8_t> SimulationBackground()
{
    constexpr int w = 96, h = 96;
    std::vector<uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) {
        const int v = 150 + i * 70 / 255;
        palette[static_cast<size_t>(i)] =
            static_cast<uint32_t>((v - 12) << 16 | (v - 4) << 8 | (v + 8 > 255 ? 255 : v + 8));
    }
    CCanvas c(w, h, palette, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int level = 128 + ((x + y) % 4 == 0 ? 10 : 0) - ((x - y + 96) % 6 == 0 ? 8 : 0);
            const double r = std::hypot(x - 47.5, y - 47.5);
            for (int k = 1; k <= 4; ++k)
                if (std::fabs(r - 12.0 * k) < 1.0)
                    level += k % 2 ? 40 : -30;
            c.Set(x, y, static_cast<uint8_t>(std::clamp(level, 0, 255)));
        }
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
    if (argc != 4) {
        std::cerr << "usage: bitmapgen <table folder> <Tango scalable folder> <output file>\n";
        return 2;
    }
    const fs::path tables = argv[1];
    const fs::path theme = argv[2];
    const auto fail = [](const fs::path& file, const std::string& error) {
        std::cerr << file.string() << ": " << error << "\n";
        return 1;
    };

    std::string data, error;
    SPictureMap map;
    if (!ReadFile(tables / "pictures.txt", data))
        return fail(tables / "pictures.txt", "cannot be read");
    if (!ReadPictureMap(data, map, error))
        return fail(tables / "pictures.txt", error);
    hullan::IdTable toolbars;
    if (!ReadFile(tables / "toolbars.txt", data))
        return fail(tables / "toolbars.txt", "cannot be read");
    if (!hullan::ReadTemplates(data, "TOOLBAR", toolbars, error))
        return fail(tables / "toolbars.txt", error);

    std::map<unsigned, std::vector<uint8_t>> bitmaps;
    bitmaps[kStartPictureId] = NeutralSplash();
    bitmaps[kSimBackgroundId] = SimulationBackground();
    if (!TreeImages(map, theme, bitmaps[kTreeImagesId], error))
        return fail(tables / "pictures.txt", error);
    for (const auto& [id, lines] : toolbars) {
        if (bitmaps.count(id))
            return fail(tables / "toolbars.txt", "toolbar " + std::to_string(id) + " has the id of another bitmap");
        if (!ToolbarStrip(id, lines, map, theme, bitmaps[id], error))
            return fail(tables / "pictures.txt", error);
    }

    std::ostringstream out;
    out << "// Generated by bitmapgen: the language libraries' bitmap resources.\n";
    for (const auto& [id, bytes] : bitmaps)
        Emit(out, ("kBitmap" + std::to_string(id)).c_str(), bytes);
    out << "const HullanBitmap kBitmaps[] = {\n";
    for (const auto& [id, bytes] : bitmaps)
        out << "  {" << id << ", kBitmap" << id << ", sizeof kBitmap" << id << "},\n";
    out << "};\n";
    const std::string text = out.str();
    {
        std::ifstream old(argv[3], std::ios::binary);
        const std::string existing((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (old && existing == text)
            return 0;
    }
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << text;
    return file.good() ? 0 : 1;
}
