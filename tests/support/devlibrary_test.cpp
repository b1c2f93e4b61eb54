// The device-library server on families made in the test: its own check, when it takes a
// family, that every block lies inside the device memory image, so that the image
// functions never write outside their data area.
#include "devserver/devlibrary.h"
#include "famdata.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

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

static void LastOfSharedIdOrNameCounts(const famdata::Family& f, const famdata::CTextTable& texts,
                                       const famdata::EntryIndex* index);

// Entries are found by id and by name ignoring case; where two share an id or a name, the
// last of them counts, for selection and for the conditions that name it.
TEST(DevLibraryIndexes, LastOfEntriesSharingAnIdOrANameCounts)
{
    famdata::Family f = OneBlockFamily(0);
    auto entry = [](const char* name, int32_t id, double def) {
        famdata::EntryDef e;
        e.name = name;
        e.id = id;
        e.defNumber = def;
        return e;
    };
    f.entries = {entry("Gain", 1, 5), entry("Mode", 2, 0), entry("Zone", 4, 3), entry("gAIN", 1, 9),
                 entry("Alpha", 0, 4)};
    std::string error;
    ASSERT_TRUE(famdata::ParseCondition("GAIN==9", f.entries[1].avail, error)) << error;
    ASSERT_TRUE(famdata::ParseCondition("zone==3&alpha==4", f.entries[2].avail, error)) << error;
    const famdata::CTextTable texts;
    // The library builds its index, takes the one given (as the build writes it for the
    // servers), or builds its own when the one given is not well formed.
    std::vector<famdata::IdSlot> byId;
    std::vector<uint32_t> byName;
    famdata::BuildEntryIndex(f, byId, byName);
    const famdata::EntryIndex given{byId, byName};
    ASSERT_TRUE(famdata::IsEntryIndexOf(f, given));
    std::vector<famdata::IdSlot> outOfRange = byId, wrongId = byId, unsorted = byId;
    outOfRange[0].entry = static_cast<uint32_t>(f.entries.size());
    wrongId[1].id += 100;
    std::swap(unsorted[0], unsorted[1]);
    std::vector<uint32_t> notPowerOfTwo = byName, full(byName.size(), 1);
    notPowerOfTwo.pop_back();
    const famdata::EntryIndex malformed[] = {{outOfRange, byName},  {wrongId, byName}, {unsorted, byName},
                                             {byId, notPowerOfTwo}, {byId, full},      {}};
    for (const famdata::EntryIndex& m : malformed)
        EXPECT_FALSE(famdata::IsEntryIndexOf(f, m));
    std::vector<const famdata::EntryIndex*> indexes = {nullptr, &given};
    for (const famdata::EntryIndex& m : malformed)
        indexes.push_back(&m);
    for (size_t k = 0; k < indexes.size(); ++k) {
        SCOPED_TRACE(k);
        LastOfSharedIdOrNameCounts(f, texts, indexes[k]);
    }
}

static void LastOfSharedIdOrNameCounts(const famdata::Family& f, const famdata::CTextTable& texts,
                                       const famdata::EntryIndex* index)
{
    CDevLibrary library(f, texts, 1, index);
    std::vector<uint8_t> area(CDevLibrary::kDataSize, 0);
    uint8_t* data = area.data();
    ASSERT_EQ(library.Call(ECallFn::LoadDescription, 1, data), 0);
    const struct
    {
        int32_t id;
        int32_t selected; // result of the selection
        int16_t value;    // read back when selected
        bool available;
    } cases[] = {{1, 0, 9, true},   {2, 0, 0, true},    {4, 0, 3, true},  {0, 0, 4, true},
                 {3, -1, 0, false}, {-1, -1, 0, false}, {5, -1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(library.Call(ECallFn::SelectEntry, c.id, data), c.selected);
        if (c.selected != 0)
            continue;
        ASSERT_EQ(library.Call(ECallFn::ReadValue, 0, data), 0);
        int16_t value = 0;
        std::memcpy(&value, data + 2, 2);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(library.Call(ECallFn::IsAvailable, 0, data) != 0, c.available);
    }
}

// Function blocks: every entry of a block answers 143/152 with the block's type and name
// and 158 with its base, which is also the value of the block's node; an entry of no
// block answers -1 and no name.
TEST(DevLibraryFunctionBlocks, EntriesAnswerWithTheirBlock)
{
    famdata::Family f;
    std::string error;
    const std::string source = "family T\nstem TT types 40 versions 1\nblock 0 address 0 length 16\n"
                               "fblock 2 type 12 base 0x20400 name Ramp_2\n"
                               "entry Tree_FB2_0 id=0x400000 kind=int32 class=tree fb=2\n"
                               "entry PArA_R id=0x400101 kind=float fb=2 default=1.5\n"
                               "entry PArA_Free id=7 default=3\n";
    ASSERT_TRUE(famdata::ParseFamily(source, "TT", f, error)) << error;
    const famdata::CTextTable texts;
    CDevLibrary library(f, texts, 1);
    std::vector<uint8_t> area(CDevLibrary::kDataSize, 0);
    uint8_t* data = area.data();
    ASSERT_EQ(library.Call(ECallFn::LoadDescription, 1, data), 0);
    const struct
    {
        int32_t id;
        int32_t type;
        const char* name;
        int32_t base;
    } cases[] = {{0x400000, 12, "Ramp_2", 0x20400}, {0x400101, 12, "Ramp_2", 0x20400}, {7, -1, "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(library.Call(ECallFn::SelectEntry, c.id, data), 0);
        for (ECallFn fn : {ECallFn::FunctionBlockTypeQv108, ECallFn::FunctionBlockTypeQv98}) {
            std::memset(data, 'x', 64);
            EXPECT_EQ(library.Call(fn, 0, data), c.type);
            EXPECT_STREQ(reinterpret_cast<const char*>(data), c.name);
        }
        EXPECT_EQ(library.Call(ECallFn::NodeValue, 0, data), c.base);
    }
    ASSERT_EQ(library.Call(ECallFn::SelectEntry, 0x400000, data), 0);
    ASSERT_EQ(library.Call(ECallFn::ReadValue, 0, data), 0);
    int32_t node = 0;
    std::memcpy(&node, data + 2, 4);
    EXPECT_EQ(node, 0x20400);
}

// An ".edg" file's block number lands in the id's top ten bits: 1023 is the last a Qv98 id
// carries; a larger number is refused, not wrapped onto another block's ids. A PLC export
// (eleven bits) takes numbers up to 2047.
TEST(DevLibraryFunctionBlocks, AnEngineeringFileTakesTheBlockNumbersItsIdsCarry)
{
    famdata::Family f;
    std::string error;
    const std::string source = "family T\nstem TT types 16 versions 1\nblock 0 address 0 length 16\n"
                               "fblock 1 type 7 base 0x10000 name PID_1\n"
                               "entry Tree_FB1_0 id=0x400000 kind=int32 class=tree fb=1\n"
                               "entry PArA_PID1_SP id=0x401001 kind=float fb=1 default=1.5\n";
    ASSERT_TRUE(famdata::ParseFamily(source, "TT", f, error)) << error;
    const famdata::CTextTable texts;
    const std::string file = ::testing::TempDir() + "/blocks-" + std::to_string(::getpid()) + ".txt";
    const struct
    {
        const char* text;
        bool bPro;
        int32_t accepted; // the version, 0: refused
        int32_t nodeId;
    } cases[] = {
        {"engineering 1\nblock 1023 type 7\n", false, 1, static_cast<int32_t>(1023u << 22)},
        {"engineering 1\nblock 1024 type 7\n", false, 0, 0},
        {"engineering 1\nblock 2047 type 7\n", false, 0, 0},
        {"plcexport 1\nblock 2047 type 7 hierarchy A.Last\n", true, 1, static_cast<int32_t>(2047u << 21)},
        {"plcexport 1\nblock 2048 type 7 hierarchy A.Over\n", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::FILE* fp = std::fopen(file.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::fputs(c.text, fp);
        std::fclose(fp);
        CDevLibrary library(f, texts, 1);
        std::vector<uint8_t> area(CDevLibrary::kDataSize, 0);
        std::memcpy(area.data(), file.c_str(), file.size() + 1);
        EXPECT_EQ(library.Call(c.bPro ? ECallFn::ReadProFile : ECallFn::ReadEdgFile, 0, area.data()), c.accepted);
        if (c.accepted)
            EXPECT_EQ(library.EntryById(c.nodeId) >= 0, true) << "the block's node under its own number";
        else
            EXPECT_EQ(library.GetFamily().functionBlocks.size(), 1u) << "the shipped block kept";
    }
    std::remove(file.c_str());
}

// Fieldbus settings travel as the setting and its complement (130/131); a torn pair, a
// setting out of range and the undefined value read back as undefined, and the word count
// of a block (128) gives a fieldbus entry two words.
TEST(DevLibraryFieldbus, SettingsTravelAsTheSettingAndItsComplement)
{
    famdata::Family f;
    std::string error;
    const std::string source = "family Qv800\nstem Q800 types 13 versions 1\nblock 0 address 0x100 length 16\n"
                               "entry c900_32 id=0x9000 class=conf min=1 max=5 default=3 iso=100:0x9000\n"
                               "entry c902_32 id=0x9040 class=conf min=0 max=15 default=3 iso=100:0x9040\n"
                               "entry c903 id=0x90C0 class=conf min=0 max=127 default=1 iso=100:0x90C0\n";
    ASSERT_TRUE(famdata::ParseFamily(source, "Q800", f, error)) << error;
    const famdata::CTextTable texts;
    CDevLibrary library(f, texts, 1);
    std::vector<uint8_t> area(CDevLibrary::kDataSize, 0);
    uint8_t* data = area.data();
    ASSERT_EQ(library.Call(ECallFn::LoadDescription, 1, data), 0);
    const struct
    {
        int32_t value;
        uint32_t words;
    } pairs[] = {{0, 0x0000FFFF}, {4, 0x0004FFFB}, {127, 0x007FFF80}, {0x7FFF, 0x7FFF8000}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.value);
        EXPECT_EQ(static_cast<uint32_t>(library.Call(ECallFn::ValueToFieldbusWords, p.value, data)), p.words);
        EXPECT_EQ(library.Call(ECallFn::FieldbusWordsToValue, static_cast<int32_t>(p.words), data), p.value);
    }
    for (int32_t value : {-32000, -1, 0x8000, 70000}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(static_cast<uint32_t>(library.Call(ECallFn::ValueToFieldbusWords, value, data)), 0x83008300u);
    }
    // A torn pair, a setting past the range with its complement, and the undefined words.
    for (uint32_t words : {0x00040000u, 0x0004FFFAu, 0x80007FFFu, 0x83008300u}) {
        SCOPED_TRACE(words);
        EXPECT_EQ(library.Call(ECallFn::FieldbusWordsToValue, static_cast<int32_t>(words), data), -32000);
    }
    ASSERT_EQ(library.Call(ECallFn::SelectEntry, 0x9000, data), 0);
    EXPECT_EQ(library.Call(ECallFn::IsoWriteParam2, 0, data), 5) << "c903 at index 3 takes words 3 and 4";
    EXPECT_EQ(library.Call(ECallFn::IsoWriteParam1, 0, data), 0);
}

namespace {

// Entries of every number kind, a text and a name long enough to be cut by its field.
famdata::Family ListFamily()
{
    famdata::Family f = OneBlockFamily(0);
    // The entries view their names: they must outlive the family.
    static const std::string kLongName(300, 'N');
    auto entry = [](const char* name, int32_t id, famdata::Kind kind, int size, double def) {
        famdata::EntryDef e;
        e.name = name;
        e.id = id;
        e.kind = kind;
        e.size = size;
        e.defNumber = def;
        e.attributes = 1;
        return e;
    };
    f.entries = {entry("A", 1, famdata::Kind::Int16, 2, 7),  entry("F", 2, famdata::Kind::Float, 4, 1.5),
                 entry("S", 3, famdata::Kind::String, 8, 0), entry("B", 4, famdata::Kind::Byte, 1, 3),
                 entry("L", 5, famdata::Kind::Int32, 4, 9),  entry(kLongName.c_str(), 6, famdata::Kind::Int16, 2, 1)};
    f.entries[2].defText = "text";
    return f;
}

int32_t Get32At(const uint8_t* d, size_t at)
{
    int32_t v;
    std::memcpy(&v, d + at, 4);
    return v;
}

uint16_t Get16At(const uint8_t* d, size_t at)
{
    uint16_t v;
    std::memcpy(&v, d + at, 2);
    return v;
}

} // namespace

// The list of the walk gives what the walk entry by entry, the type word and the name
// texts give, and moves the walk on as NextEntry does.
TEST(DevLibraryLists, EntryListGivesWhatTheWalkEntryByEntryGives)
{
    namespace cp = callproto;
    const famdata::Family family = ListFamily();
    const famdata::CTextTable texts;
    CDevLibrary one(family, texts, 1), listed(family, texts, 1);
    std::vector<uint8_t> a(CDevLibrary::kDataSize), b(CDevLibrary::kDataSize);
    ASSERT_EQ(one.Call(ECallFn::LoadDescription, 1, a.data()), 0);
    ASSERT_EQ(listed.Call(ECallFn::LoadDescription, 1, b.data()), 0);
    one.Call(ECallFn::StartEnumeration, 0, a.data());
    listed.Call(ECallFn::StartEnumeration, 0, b.data());
    const int32_t given = listed.Call(ECallFn::EntryList, 0, b.data());
    ASSERT_EQ(given, static_cast<int32_t>(family.entries.size()));
    size_t at = 0;
    for (int32_t k = 0; k < given; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(one.Call(ECallFn::NextEntry, 0, a.data()), 0);
        const int32_t id = Get32At(a.data(), 0);
        const std::string text(reinterpret_cast<const char*>(a.data() + 4));
        ASSERT_EQ(one.Call(ECallFn::SelectEntry, id, a.data()), 0);
        const int32_t typeWord = one.Call(ECallFn::TypeWord, 0, a.data());
        one.Call(ECallFn::NameTexts, 0, a.data());
        const std::string name(reinterpret_cast<const char*>(a.data()));
        const std::string description(reinterpret_cast<const char*>(a.data() + cp::kTextField));

        const uint8_t* r = b.data() + at;
        EXPECT_EQ(Get32At(r, cp::kEntryListId), id);
        EXPECT_EQ(Get32At(r, cp::kEntryListTypeWord), typeWord);
        const size_t textLen = Get16At(r, cp::kEntryListTextLength);
        const size_t nameLen = Get16At(r, cp::kEntryListNameLength);
        const size_t descLen = Get16At(r, cp::kEntryListDescriptionLength);
        const char* bytes = reinterpret_cast<const char*>(r + cp::kEntryListHead);
        EXPECT_EQ(std::string(bytes, textLen), text);
        EXPECT_EQ(std::string(bytes + textLen, nameLen), name);
        EXPECT_EQ(std::string(bytes + textLen + nameLen, descLen), description);
        EXPECT_LT(textLen, cp::kTextField) << "cut as its field cuts it";
        at += cp::kEntryListHead + textLen + nameLen + descLen;
    }
    // Both walks are at their end.
    EXPECT_NE(one.Call(ECallFn::NextEntry, 0, a.data()), 0);
    EXPECT_EQ(listed.Call(ECallFn::EntryList, 0, b.data()), 0);
    EXPECT_NE(listed.Call(ECallFn::NextEntry, 0, b.data()), 0);
}

// A list of writes leaves every value and attribute as the same writes entry by entry do;
// an unknown id is passed over, a text's value is left to its own write, and a count out
// of range is refused.
TEST(DevLibraryLists, WriteValueListWritesAsSelectAndWritesEntryByEntry)
{
    namespace cp = callproto;
    const famdata::Family family = ListFamily();
    const famdata::CTextTable texts;
    CDevLibrary one(family, texts, 1), listed(family, texts, 1);
    std::vector<uint8_t> a(CDevLibrary::kDataSize), b(CDevLibrary::kDataSize);
    ASSERT_EQ(one.Call(ECallFn::LoadDescription, 1, a.data()), 0);
    ASSERT_EQ(listed.Call(ECallFn::LoadDescription, 1, b.data()), 0);
    struct SWrite
    {
        int32_t id;
        uint16_t what;
        int32_t attributes;
        int16_t size;
        int32_t number;
    };
    float f = 2.25f;
    int32_t fBits;
    std::memcpy(&fBits, &f, 4);
    const SWrite writes[] = {
        {1, cp::kWriteListAttributes | cp::kWriteListValueFlag, 0x105, 2, -32000}, // no value, flags with the node bit
        {2, cp::kWriteListValueFlag, 0, 4, fBits},
        {4, cp::kWriteListValueFlag | cp::kWriteListAttributes, 3, 1, 200},
        {99, cp::kWriteListValueFlag, 0, 2, 5}, // unknown
        {5, cp::kWriteListValueFlag, 0, 4, 123456},
        {3, cp::kWriteListAttributes | cp::kWriteListValueFlag, 2, 8, 0}, // a text: attributes only
        {6, cp::kWriteListAttributes, 0, 2, 77},                          // attributes only
        {1, cp::kWriteListValueFlag, 0, 2, 12},                           // the same entry again: the last counts
    };
    std::memset(b.data(), 0, 4 + sizeof writes / sizeof writes[0] * cp::kWriteListRecord);
    int32_t count = static_cast<int32_t>(std::size(writes));
    std::memcpy(b.data(), &count, 4);
    for (size_t k = 0; k < std::size(writes); ++k) {
        const SWrite& w = writes[k];
        uint8_t* r = b.data() + 4 + k * cp::kWriteListRecord;
        std::memcpy(r, &w.id, 4);
        std::memcpy(r + cp::kWriteListWhat, &w.what, 2);
        std::memcpy(r + cp::kWriteListAttributeArg, &w.attributes, 4);
        std::memcpy(r + cp::kWriteListValue, &w.size, 2);
        if (w.size == 4)
            std::memcpy(r + cp::kWriteListValue + 2, &w.number, 4);
        else if (w.size == 2) {
            const auto n = static_cast<int16_t>(w.number);
            std::memcpy(r + cp::kWriteListValue + 2, &n, 2);
        } else
            r[cp::kWriteListValue + 2] = static_cast<uint8_t>(w.number);
        // The same entry by entry.
        if (one.Call(ECallFn::SelectEntry, w.id, a.data()) != 0)
            continue;
        if (w.what & cp::kWriteListAttributes)
            one.Call(ECallFn::WriteAttributes, w.attributes, a.data());
        if ((w.what & cp::kWriteListValueFlag) && w.id != 3) {
            std::memset(a.data(), 0, 262);
            std::memcpy(a.data(), r + cp::kWriteListValue, 6);
            one.Call(ECallFn::WriteValue, 0, a.data());
        }
    }
    ASSERT_EQ(listed.Call(ECallFn::WriteValueList, 0, b.data()), count);
    for (const famdata::EntryDef& e : family.entries) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(one.Call(ECallFn::SelectEntry, e.id, a.data()), 0);
        ASSERT_EQ(listed.Call(ECallFn::SelectEntry, e.id, b.data()), 0);
        EXPECT_EQ(listed.Call(ECallFn::ReadAttributes, 0, b.data()), one.Call(ECallFn::ReadAttributes, 0, a.data()));
        std::memset(a.data(), 0, 300);
        std::memset(b.data(), 0, 300);
        one.Call(ECallFn::ReadValue, 0, a.data());
        listed.Call(ECallFn::ReadValue, 0, b.data());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), 300), 0);
    }
    // The values written are there (not both left at their defaults).
    ASSERT_EQ(listed.Call(ECallFn::SelectEntry, 1, b.data()), 0);
    listed.Call(ECallFn::ReadValue, 0, b.data());
    EXPECT_EQ(static_cast<int16_t>(Get16At(b.data(), 2)), 12);
    EXPECT_EQ(listed.Call(ECallFn::ReadAttributes, 0, b.data()), 5);
    ASSERT_EQ(listed.Call(ECallFn::SelectEntry, 3, b.data()), 0);
    listed.Call(ECallFn::ReadValue, 0, b.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 6), 4), "text");

    for (const int32_t bad : {-1, callproto::kValueListMax + 1}) {
        std::memcpy(b.data(), &bad, 4);
        EXPECT_EQ(listed.Call(ECallFn::WriteValueList, 0, b.data()), -1) << bad;
    }
}
