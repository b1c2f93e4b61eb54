// Packed DIBs in their table: handles and lock counts, pixel addresses, colour tables and
// palettes, and the checks that keep damaged headers and foreign handles from reading
// outside a block.
#include "common/dibbytes.h"
#include "platform/dib.h"
#include "platform/palette.h"
#include "platform/resmodule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A block with the bytes; freed at the end of the test.
class CDibBlock
{
public:
    explicit CDibBlock(const std::vector<uint8_t>& bytes) : m_h(DibCreate(bytes)) {}
    ~CDibBlock()
    {
        // Handle 0 means that no block was made, so there is nothing to free.
        if (m_h)
            DibFree(m_h);
    }
    HDIB Get() const { return m_h; }

private:
    HDIB m_h;
};

} // namespace

TEST(Dib, HandlesAndLockCounts)
{
    // A block of size 0 is refused with handle 0, the value that stands for no block.
    EXPECT_EQ(DibAlloc(0), 0u);
    EXPECT_EQ(DibLock(0), nullptr);
    // -1 reports a failed unlock, since 0 is a valid answer: the count left after the last lock is
    // released.
    EXPECT_EQ(DibUnlock(0), -1);
    EXPECT_FALSE(DibFree(0));

    const HDIB h = DibAlloc(100);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(DibSize(h), 100u);
    EXPECT_EQ(DibUnlock(h), -1); // never locked
    uint8_t* p = DibLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 100), std::vector<uint8_t>(100, 0)); // zero-filled
    // A second lock gives the same address and raises the count to 2, so the unlocks below return
    // 1, then 0, then -1.
    EXPECT_EQ(DibLock(h), p);
    EXPECT_EQ(DibUnlock(h), 1);
    EXPECT_EQ(DibUnlock(h), 0);
    EXPECT_EQ(DibUnlock(h), -1);

    const HDIB other = DibCreate(std::vector<uint8_t>{1, 2, 3});
    ASSERT_NE(other, 0u);
    EXPECT_NE(other, h);
    EXPECT_EQ(DibLock(other)[2], 3);
    DibUnlock(other);

    // A freed handle is dead for every function, and no new block takes it over.
    ASSERT_TRUE(DibFree(h));
    EXPECT_EQ(DibLock(h), nullptr);
    EXPECT_EQ(DibUnlock(h), -1);
    EXPECT_EQ(DibSize(h), 0u);
    EXPECT_FALSE(DibFree(h));
    EXPECT_FALSE(DibGetLayout(h).has_value());
    // Same size as the freed block, so even if the memory is reused the handle must differ.
    const HDIB again = DibAlloc(100);
    EXPECT_NE(again, h);
    EXPECT_EQ(DibLock(h), nullptr);
    DibFree(again);
    DibFree(other);

    // Numbers that were never handed out.
    int onTheStack = 0;
    // Covers small numbers, neighbours of a handle that was really issued, and an address that
    // belongs to no block.
    for (HDIB bogus : {HDIB{1}, HDIB{4}, h + 1, h + 2, reinterpret_cast<HDIB>(&onTheStack)})
        EXPECT_EQ(DibLock(bogus), nullptr) << bogus;
}

TEST(Dib, PixelAddressesCountRowsFromTheTopOfTheImage)
{
    // 8 bits, 10 x 4: rows of 12 bytes; the table holds 256 entries.
    CDibBlock bottomUp(MakeDibBytes({10, 4, 8}));
    uint8_t* p = DibLock(bottomUp.Get());
    ASSERT_NE(p, nullptr);
    // The bits follow the 40-byte header and 256 colour entries of 4 bytes.
    uint8_t* bits = p + 40 + 1024;
    // Top row 0 is stored row 3, so the offset is 3 * 12 + 3 = 39.
    EXPECT_EQ(DibPixelPtr(p, 3, 0), bits + 39); // the last stored row is the top one
    EXPECT_EQ(DibPixelPtr(p, 3, 3), bits + 3);
    EXPECT_EQ(DibPixelPtr(p, 9, 1), bits + 2 * 12 + 9);
    // A coordinate of -1 is no error: it asks for the start of the bits, whatever the other
    // coordinate here. From -2 down the result is null.
    EXPECT_EQ(DibPixelPtr(p, -1, 0), bits); // the first stored row
    EXPECT_EQ(DibPixelPtr(p, 5, -1), bits);
    // Both coordinates are tried one past the end, since 10 and 4 are the first invalid values.
    // INT32_MIN would overflow a plain height - 1 - y.
    for (auto [x, y] : {std::pair{10, 0}, {0, 4}, {-2, 0}, {0, -2}, {100000, 1}, {1, INT32_MIN}})
        EXPECT_EQ(DibPixelPtr(p, x, y), nullptr) << x << "," << y;
    DibUnlock(bottomUp.Get());

    // A negative height marks rows stored from the top, so y is the stored row itself and the two
    // offsets swap.
    CDibBlock topDown(MakeDibBytes({10, -4, 8}));
    p = DibLock(topDown.Get());
    bits = p + 40 + 1024;
    EXPECT_EQ(DibPixelPtr(p, 3, 0), bits + 3);
    EXPECT_EQ(DibPixelPtr(p, 3, 3), bits + 39);
    DibUnlock(topDown.Get());

    struct Row
    {
        int nBits, nWidth, x, y;
        size_t nOffset; // from the bits, 2 rows, bottom-up
    };
    // Below 8 bits the address is that of the byte holding the pixel. For 1 bit and width 20, a
    // row needs 3 bytes and is padded to 4; x 17 lies in byte 2, and y 0 is the second stored row,
    // giving 4 + 2.
    const Row rows[] = {
        {1, 20, 9, 1, 1}, {1, 20, 17, 0, 4 + 2}, {4, 9, 3, 1, 1},        {4, 9, 8, 0, 8 + 4},
        {16, 3, 2, 1, 4}, {24, 5, 2, 1, 6},      {24, 5, 4, 0, 16 + 12}, {32, 3, 2, 0, 12 + 8},
    };
    for (const Row& r : rows) {
        CDibBlock dib(MakeDibBytes({r.nWidth, 2, r.nBits}));
        uint8_t* q = DibLock(dib.Get());
        // Two to the power of the bit count entries of 4 bytes: 8, 64 or 1024 bytes. Deeper
        // pictures have no table here.
        const size_t table = r.nBits <= 8 ? 4u << r.nBits : 0;
        EXPECT_EQ(DibPixelPtr(q, r.x, r.y), q + 40 + table + r.nOffset) << r.nBits << " bits, x " << r.x;
        DibUnlock(dib.Get());
    }
}

TEST(Dib, PixelAddressOfNoBlockOrOfADamagedHeaderIsNull)
{
    std::vector<uint8_t> stranger = MakeDibBytes({10, 4, 8});
    EXPECT_EQ(DibPixelPtr(stranger.data(), 0, 0), nullptr); // a valid DIB, but in no block
    EXPECT_EQ(DibPixelPtr(nullptr, -1, -1), nullptr);

    CDibBlock dib(stranger);
    uint8_t* p = DibLock(dib.Get());
    EXPECT_EQ(DibPixelPtr(p + 1, 0, 0), nullptr); // inside a block, but not its start
    DibUnlock(dib.Get());
    const HDIB freed = DibCreate(stranger);
    uint8_t* gone = DibLock(freed);
    DibFree(freed);
    // After the free, the address must no longer be recognised. Even -1, -1, which yields the
    // start of the bits for a live block, gives null.
    EXPECT_EQ(DibPixelPtr(gone, -1, -1), nullptr);

    // Headers whose sizes exceed the block, or that describe no uncompressed picture.
    struct Damage
    {
        const char* what;
        size_t at;
        uint32_t value;
        bool b16 = false;
    };
    // The second number is the byte offset of the field in the header. The picture has 48 bytes of
    // rows: width 13 pads to 16 and needs 64, height 5 needs 60. Width 12 would still fit the
    // 12-byte rows, so 13 is the first that fails. A 257th colour would push the bits 4 bytes past
    // the end.
    const Damage damages[] = {
        {"header size past the block", 0, 100000},
        {"header size below 40", 0, 12},
        {"width past the rows", 4, 13},
        {"height past the rows", 8, 5},
        {"top-down height past the rows", 8, static_cast<uint32_t>(-5)},
        {"huge width", 4, 0x7FFFFFFF},
        {"negative width", 4, static_cast<uint32_t>(-10)},
        {"height 0", 8, 0},
        {"most negative height", 8, 0x80000000u},
        {"colours-used count past the block", 32, 0x40000000},
        {"colours-used count one too many", 32, 257},
        {"bit count 7", 14, 7, true},
        {"bit count 0", 14, 0, true},
        {"run-length compression", 16, 1},
        {"bit fields", 16, 3},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = stranger;
        // The bit count is a 16-bit field; a 32-bit write at offset 14 would also overwrite the
        // compression field at 16.
        if (d.b16)
            PutU16(bytes, d.at, d.value);
        else
            PutU32(bytes, d.at, d.value);
        CDibBlock bad(bytes);
        uint8_t* q = DibLock(bad.Get());
        EXPECT_FALSE(DibGetLayout(bad.Get()).has_value()) << d.what;
        EXPECT_EQ(DibPixelPtr(q, 0, 0), nullptr) << d.what;
        // The request for the start of the bits passes through the same header checks and gets no
        // exception.
        EXPECT_EQ(DibPixelPtr(q, -1, -1), nullptr) << d.what;
        DibUnlock(bad.Get());
    }

    // A block shorter than its rows by one byte, and one shorter than a header.
    stranger.pop_back();
    // The cases above damaged only copies, so this block has a sound header and 1111 of its 1112
    // bytes.
    CDibBlock shortRows(stranger);
    EXPECT_FALSE(DibGetLayout(shortRows.Get()).has_value());
    CDibBlock tiny(std::vector<uint8_t>(39, 0));
    EXPECT_FALSE(DibGetLayout(tiny.Get()).has_value());
}

TEST(Dib, NumColors)
{
    struct Row
    {
        uint16_t nBits;
        uint32_t nClrUsed;
        int nColors;
    };
    // A nonzero colours-used count wins at any depth shown, even 24 bits. With 0, the count
    // follows from the depth up to 8 bits and is 0 above that.
    for (const Row& r : {Row{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 20, 20}, {24, 0, 0}, {24, 7, 7}, {32, 0, 0}}) {
        BitmapInfoHeader h{};
        h.biBitCount = r.nBits;
        h.biClrUsed = r.nClrUsed;
        EXPECT_EQ(DibNumColors(h), r.nColors) << r.nBits << " " << r.nClrUsed;
    }
}

TEST(DibPalette, DefaultPaletteIsTheThreeThreeTwoCube)
{
    const auto palette = CreateDefaultPalette();
    ASSERT_EQ(palette->GetEntryCount(), 256);
    EXPECT_EQ(palette->m_nVersion, 0x300);
    struct Row
    {
        int i;
        uint8_t r, g, b;
    };
    // The index holds red in its low three bits, green in the next three and blue in the top two.
    // Entry 100 is 4 + 8 * 4 + 64 * 1, hence red 4 * 32, green 4 * 32 and blue 1 * 64.
    for (const Row& row : {Row{0, 0, 0, 0},
                           {1, 32, 0, 0},
                           {7, 224, 0, 0},
                           {8, 0, 32, 0},
                           {63, 224, 224, 0},
                           {64, 0, 0, 64},
                           {100, 128, 128, 64},
                           {255, 224, 224, 192}}) {
        const SPaletteEntry& e = palette->m_entries[static_cast<size_t>(row.i)];
        EXPECT_EQ(e.peRed, row.r) << row.i;
        EXPECT_EQ(e.peGreen, row.g) << row.i;
        EXPECT_EQ(e.peBlue, row.b) << row.i;
    }
    for (int i = 0; i < 256; ++i) {
        const SPaletteEntry& e = palette->m_entries[static_cast<size_t>(i)];
        EXPECT_EQ(e.peRed, 32 * (i % 8));
        EXPECT_EQ(e.peGreen, 32 * ((i / 8) % 8));
        EXPECT_EQ(e.peBlue, 64 * (i / 64));
        EXPECT_EQ(e.peFlags, 0);
    }
}

TEST(DibPalette, FromTheColourTableOrTheCube)
{
    const auto cube = CreateDefaultPalette();
    // A null palette counts as no cube, so a failed creation makes the expectation fail instead of
    // crashing the test.
    auto isCube = [&](const std::unique_ptr<CPalette>& p) {
        if (!p || p->GetEntryCount() != 256)
            return false;
        for (size_t i = 0; i < 256; ++i) {
            const SPaletteEntry& a = p->m_entries[i];
            const SPaletteEntry& b = cube->m_entries[i];
            if (a.peRed != b.peRed || a.peGreen != b.peGreen || a.peBlue != b.peBlue || a.peFlags != 0)
                return false;
        }
        return true;
    };
    // No block and a 24-bit picture without a table both fall back to the cube; the failing cases
    // further down return null instead.
    EXPECT_TRUE(isCube(CreateDibPalette(0)));
    CDibBlock trueColour(MakeDibBytes({4, 4, 24}));
    EXPECT_TRUE(isCube(CreateDibPalette(trueColour.Get())));

    // The callback gives colours as 0xRRGGBB, so 0x102030 must come back as red 0x10, green 0x20,
    // blue 0x30. Three entries also show that the palette takes its size from the table, not from
    // the depth.
    CDibBlock three(MakeDibBytes({4, 4, 8, 3}, [](int i) {
        return std::vector<uint32_t>{0x102030, 0xFF0000, 0x0000FE}[i];
    }));
    const auto palette = CreateDibPalette(three.Get());
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->GetEntryCount(), 3);
    EXPECT_EQ(palette->m_nVersion, 0x300);
    const SPaletteEntry& e0 = palette->m_entries[0];
    EXPECT_EQ((std::vector<int>{e0.peRed, e0.peGreen, e0.peBlue, e0.peFlags}), (std::vector<int>{0x10, 0x20, 0x30, 0}));
    EXPECT_EQ(palette->m_entries[1].peRed, 0xFF);
    EXPECT_EQ(palette->m_entries[2].peBlue, 0xFE);

    CDibBlock sixteen(MakeDibBytes({4, 4, 16}));
    // Unlike 24 bits, a 16-bit picture gets no palette at all, not even the cube.
    EXPECT_FALSE(CreateDibPalette(sixteen.Get()));
    std::vector<uint8_t> bigHeader = MakeDibBytes({4, 4, 8});
    // With a header of 108 bytes the 1024-byte table would end at 1132, past the 1080 bytes of the
    // block.
    PutU32(bigHeader, 0, 108);
    CDibBlock v4(bigHeader);
    EXPECT_FALSE(CreateDibPalette(v4.Get()));
    std::vector<uint8_t> shortTable = MakeDibBytes({4, 1, 8}, {}, {}); // 256 entries
    // The header still implies 256 entries, but only 100 are left.
    shortTable.resize(40 + 4 * 100);
    CDibBlock cut(shortTable);
    EXPECT_FALSE(CreateDibPalette(cut.Get()));
    const HDIB freed = DibCreate(MakeDibBytes({4, 4, 8}));
    DibFree(freed);
    // A freed handle gives null, whereas handle 0 gives the cube.
    EXPECT_FALSE(CreateDibPalette(freed));
}

TEST(DibResource, LoadCopiesHeaderTableAndRowsAndChecksTheirSizes)
{
    // Two colours make the block 40 + 8 + 48 = 96 bytes. Each pixel byte encodes its stored row
    // and column, so a misplaced row would show.
    const std::vector<uint8_t> plain = MakeDibBytes(
        {10, 4, 8, 2}, [](int i) { return i ? 0xFFFFFF : 0; },
        [](int r, size_t b) { return static_cast<uint8_t>(r * 16 + b); });
    std::vector<uint8_t> withTail = plain; // a resource may be longer than its picture
    withTail.resize(plain.size() + 64, 0xAB);
    // The last number is the image size: 48 matches four rows of 12 bytes, and 49 below is one
    // byte too many.
    std::vector<uint8_t> sized = MakeDibBytes({10, 4, 8, 2, 0, 48});
    std::vector<uint8_t> truncated = plain;
    truncated.pop_back();
    std::vector<uint8_t> sizeTooBig = MakeDibBytes({10, 4, 8, 2, 0, 49});
    std::vector<uint8_t> rleWithoutSize = MakeDibBytes({10, 4, 8, 2, 1, 0});
    std::vector<uint8_t> headerPastEnd = plain;
    // A header size of 97 is one more than the whole resource.
    PutU32(headerPastEnd, 0, static_cast<uint32_t>(plain.size() + 1));
    std::vector<uint8_t> hugeTable = plain;
    // In 32-bit arithmetic 40 + 4 * 0xFFFFFFFF wraps to 36, which would look like a table that
    // fits.
    PutU32(hugeTable, 32, 0xFFFFFFFF);
    std::vector<uint8_t> hugeRows = plain;
    // Rounding this width up to a multiple of 4 overflows a signed 32-bit integer.
    PutU32(hugeRows, 4, 0x7FFFFFFF);
    const std::vector<uint8_t> stub(30, 0);

    // The entries point into the vectors above, so those must not be resized or destroyed while
    // the module is in use.
    const SResBitmap table[] = {
        {200, nullptr, plain.data(), plain.size()},
        {201, nullptr, withTail.data(), withTail.size()},
        {202, nullptr, sized.data(), sized.size()},
        {203, nullptr, truncated.data(), truncated.size()},
        {204, nullptr, sizeTooBig.data(), sizeTooBig.size()},
        {205, nullptr, rleWithoutSize.data(), rleWithoutSize.size()},
        {206, nullptr, headerPastEnd.data(), headerPastEnd.size()},
        {207, nullptr, hugeTable.data(), hugeTable.size()},
        {208, nullptr, hugeRows.data(), hugeRows.size()},
        {209, nullptr, stub.data(), stub.size()},
        {0, "FRONT", plain.data(), plain.size()},
    };
    const CResTable module(table);

    // Returns whether the load succeeded and a copy of the block. The copy spans DibSize bytes, so
    // comparing it also checks the block's length, and it is taken before the block is freed.
    auto load = [&](const CResName& name) {
        const HDIB h = LoadDibResource(&module, name);
        std::vector<uint8_t> bytes;
        if (h) {
            const uint8_t* p = DibLock(h);
            bytes.assign(p, p + DibSize(h));
            DibUnlock(h);
            DibFree(h);
        }
        return std::pair{h != 0, bytes};
    };
    EXPECT_EQ(load(200), std::pair(true, plain)); // image size 0: 4 rows of 12 bytes
    // The 64 extra bytes are not copied: the block ends with the last row.
    EXPECT_EQ(load(201), std::pair(true, plain));
    EXPECT_EQ(load(202), std::pair(true, sized));
    // Names match regardless of case but only as a whole, so FRONT_N is not found.
    EXPECT_EQ(load("front"), std::pair(true, plain));
    EXPECT_EQ(load("FRONT_N").first, false);
    EXPECT_EQ(load(999).first, false);
    for (unsigned id : {203u, 204u, 205u, 206u, 207u, 208u, 209u})
        EXPECT_FALSE(load(id).first) << id;
    EXPECT_EQ(LoadDibResource(nullptr, 200), 0u);

    // The loaded block is a picture its pixels can be addressed in.
    const HDIB h = LoadDibResource(&module, 200);
    uint8_t* p = DibLock(h);
    // The top row is stored row 3, so its byte at x 2 is 3 * 16 + 2 = 50.
    EXPECT_EQ(*DibPixelPtr(p, 2, 0), 3 * 16 + 2);
    DibUnlock(h);
    DibFree(h);
}

TEST(ResModule, NamesAndTheProgramModule)
{
    EXPECT_TRUE(CResName(204).Matches(CResName(204)));
    EXPECT_FALSE(CResName(204).Matches(CResName(205)));
    EXPECT_FALSE(CResName(0u).Matches(CResName("")));
    EXPECT_TRUE(CResName("Front").Matches(CResName("fRONT")));
    // Text made of digits is still a name and does not match the number.
    EXPECT_FALSE(CResName("204").Matches(CResName(204)));

    const uint8_t bytes[] = {1, 2, 3};
    const SResBitmap table[] = {{7, nullptr, bytes, sizeof bytes}};
    const CResTable module(table);
    EXPECT_TRUE(GetProgramModule().FindBitmap(7).empty());
    SetProgramModule(&module);
    EXPECT_EQ(GetProgramModule().FindBitmap(7).size(), 3u);
    // Null brings back the state from before the test, in which bitmap 7 is not found, so other
    // tests do not see this local table.
    SetProgramModule(nullptr);
    EXPECT_TRUE(GetProgramModule().FindBitmap(7).empty());
}

TEST(Dib, ThreadsShareTheTable)
{
    // Each thread makes, reads and frees its own blocks while the others do the same, and
    // also tries the handles another thread may just have freed.
    std::atomic<HDIB> lastFreed{0};
    std::atomic<int> failures{0};
    auto work = [&](int seed) {
        for (int i = 0; i < 2000; ++i) {
            // Widths run from 1 to 13, so the padded rows vary between 4 and 16 bytes and the
            // blocks differ in size.
            const int w = 1 + (seed * 7 + i) % 13;
            const HDIB h = DibCreate(MakeDibBytes({w, 3, 8}, {}, [&](int r, size_t b) {
                return static_cast<uint8_t>(r * 31 + static_cast<int>(b) + seed);
            }));
            uint8_t* p = DibLock(h);
            const uint8_t* pixel = DibPixelPtr(p, w - 1, 0);
            // The top row of three is stored row 2, and the seed differs per thread, so a block
            // mixed up with another thread's usually shows a wrong value.
            if (!p || !pixel || *pixel != static_cast<uint8_t>(2 * 31 + (w - 1) + seed))
                ++failures;
            DibUnlock(h);
            DibLock(lastFreed.load()); // a handle already freed by someone: null, never a crash
            // Only the thread that made the block frees it, so a failure means the table lost or
            // confused the handle.
            if (!DibFree(h))
                ++failures;
            // Published only after the free, so a handle other threads read here is already dead,
            // or still the initial 0.
            lastFreed = h;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    // Read after the joins, when no thread can add to the count any more.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(DibLock(lastFreed.load()), nullptr);
}
