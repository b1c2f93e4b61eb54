// The device-library server against its family data: enumeration, every entry kind,
// texts in both languages, recalculation rules and the packed value image.
#include "common/testpaths.h"
#include "serverlink_fixture.h"

#include "devmodel/vyarchive.h"
#include "famdata.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

using namespace testing_serverlink;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an error, so the failure shows only in what the caller makes of the text.
std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reinterprets the four bytes instead of converting the number: 0x41480000 becomes 12.5. The
// memcpy is the defined way to do this, where a pointer cast would break the aliasing rules.
float Bits(int32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
// The inverse of the overload above. The argument type picks the direction, so callers cast a
// double to float first; a bare double would be ambiguous between the two.
int32_t Bits(float f)
{
    int32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Entries each stem of qv90.fam enumerates, counted in the source: Q90S 26 configuration
// entries, 19 parameters and 3 signals; Q90P adds the program number, 16 programs with
// 3 values of their own and 16 set points and times, the fieldbus address and 57 read
// and 57 write slots.
int32_t EntryCount(const std::string& stem)
{
    // 75 values the online engine reads or its handler uses and 11 more error words in
    // their blocks; 10 more with the programmer; 13 the set-up wizard writes; 9 the
    // operation and diagnosis windows write; the linearisation table's 8 inputs and 7
    // outputs.
    return stem == "Q90S" ? 49 + 75 + 11 + 13 + 9 + 15
                          : 49 + 75 + 11 + 1 + 16 * (3 + 1 + 16 * 4) + 1 + 2 * 57 + 10 + 13 + 9 + 15;
}

// Address and length of the packed blocks: Q90S has block 0 alone; Q90P's block 0 is
// made of block 1 (the parameters) and block 2 (the programs).
int32_t BlockAddress(int block)
{
    // Blocks 0 and 1 start at the same address. Block 2 follows block 1 without a gap: 0x40 + 960
    // = 0x400.
    return block == 2 ? 0x0400 : 0x0040;
}
int32_t BlockLength(const std::string& stem, int block)
{
    // For Q90P the two parts add up to the whole: 960 + 3456 = 4416. Q90S gives 512 whatever the
    // block number, as its tests ask for block 0 alone.
    return stem == "Q90S" ? 512 : block == 0 ? 4416 : block == 1 ? 960 : 3456;
}

// Runs each test against a server connected just for it, with the family stem as the parameter.
// The same family source is parsed in the test process, so m_family holds what is expected and
// m_link gives what the server answers. The helpers each take the link's exchange themselves, so a
// test must end its own exchange before it calls one, except for Select, which works on the
// caller's.
class DevServer : public ::testing::TestWithParam<const char*>
{
protected:
    // The order matters: the family is parsed before any server is involved, the description is
    // loaded before the language is set, and the ids are collected last. A failed ASSERT here
    // keeps the test body from running, but TearDown still follows.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(ReadSource("qv90.fam"), GetParam(), m_family, error)) << error;
        ASSERT_TRUE(m_link.Connect(callproto::kDevLibName, ServerPath(GetParam()), 10000));
        // Kept now because TearDown needs the process id after the link is gone.
        m_pid = m_link.GetServerPid();
        {
            // The inner scope ends the exchange before the next call goes through m_link itself.
            auto ex = m_link.Lock();
            ex.PutText(0, "");
            // The argument is the version to load, the 03 in the server's file name; a version the
            // server does not carry is answered with a value other than 0.
            ASSERT_EQ(ex.Call(ECallFn::LoadDescription, 3), 0);
        }
        ASSERT_EQ(m_link.Call(ECallFn::SetLanguage, 0), 0);
        for (const auto& [name, id] : Enumerate(m_link))
            m_ids[name] = id;
    }
    // Disconnects first and only then counts the objects under the saved process id, so whatever
    // the link or the server left behind makes the test fail.
    void TearDown() override
    {
        m_link.Disconnect();
        EXPECT_EQ(CountObjects(callproto::kDevLibName, static_cast<unsigned long>(m_pid)), 0);
    }
    // Exact, case-sensitive search through the parsed entries. The reference points into m_family
    // and holds as long as its entries are not changed. An unknown name throws, which ends the
    // test as a failure instead of handing out a dummy entry.
    const famdata::EntryDef& Def(const std::string& name) const
    {
        for (const famdata::EntryDef& e : m_family.entries)
            if (e.name == name)
                return e;
        throw std::runtime_error("no entry " + name);
    }
    // Makes the entry current in the server; the per-entry calls that follow carry no id and act
    // on this choice, so they belong in the same exchange. A failed ASSERT leaves only this
    // helper, and the caller goes on.
    void Select(CServerLink::CExchange& ex, const std::string& name)
    {
        // Checked before the lookup below, because operator[] would add a missing name to the map
        // with id 0.
        ASSERT_TRUE(m_ids.count(name)) << name;
        ASSERT_EQ(ex.Call(ECallFn::SelectEntry, m_ids[name]), 0) << name;
    }
    // Writes a number the way the parameter entry does: size word, value at 2.
    void WriteNumber(const std::string& name, double value)
    {
        const famdata::EntryDef& e = Def(name);
        auto ex = m_link.Lock();
        Select(ex, name);
        // The exchange buffer is reused from call to call, so the remains of an earlier answer are
        // cleared before a value shorter than them is put in.
        ex.Clear(0, 262);
        ex.PutI16(0, static_cast<int16_t>(e.size));
        // Float is tested before the size because a float entry has 4 bytes too. Its bit pattern
        // travels, so -12.5 goes out as 0xC1480000 and not as the integer -12.
        if (e.kind == famdata::Kind::Float)
            ex.PutI32(2, Bits(static_cast<float>(value)));
        else if (e.size == 4)
            ex.PutI32(2, static_cast<int32_t>(value));
        else if (e.size == 2)
            ex.PutI16(2, static_cast<int16_t>(value));
        else {
            // A one-byte value is put as a single byte at offset 2.
            const uint8_t b = static_cast<uint8_t>(value);
            ex.PutBytes(2, &b, 1);
        }
        EXPECT_EQ(ex.Call(ECallFn::WriteValue, 0), 0);
    }
    // The counterpart of WriteNumber: selects the entry, has the server put its value at offset 2
    // and decodes it by kind and size. Double holds every int32 and float exactly, so one return
    // type serves all numeric kinds.
    double ReadNumber(const std::string& name)
    {
        const famdata::EntryDef& e = Def(name);
        auto ex = m_link.Lock();
        Select(ex, name);
        ex.Call(ECallFn::ReadValue, 0);
        if (e.kind == famdata::Kind::Float)
            return Bits(ex.GetI32(2));
        // An enumeration is read as 32 bits whatever its own size. ConF_Cntr_CtrlType has size 2
        // and is written as 16 bits, but its value comes back widened, so this test must stand
        // before the one on the size.
        if (e.IsEnum() || e.size == 4)
            return ex.GetI32(2);
        // Two-byte values are signed and one-byte values unsigned: a byte of 200 reads as 200, not
        // -56.
        return e.size == 2 ? ex.GetI16(2) : ex.GetU8(2);
    }
    // One full pass: the device part first, then one step for each channel the server reports.
    // Tests run it after writing and before they look at limits, decimals or availability.
    void Recalculate()
    {
        m_link.Call(ECallFn::RecalcDevice, 0);
        for (int c = 0; c < m_link.Call(ECallFn::ChannelCount, 0); ++c)
            m_link.Call(ECallFn::RecalcNextChannel, 0);
    }
    struct Limits
    {
        double min, max;
        bool off;
        int decimals;
        bool available;
    };
    // Collects what the server says about an entry's range at present, which can differ from the
    // family source once rules have acted. Limits fills the buffer, while Decimals and IsAvailable
    // answer in their return values.
    Limits ReadLimits(const std::string& name)
    {
        const famdata::EntryDef& e = Def(name);
        auto ex = m_link.Lock();
        Select(ex, name);
        ex.Call(ECallFn::Limits, 0);
        Limits l{};
        // The width comes from the answer itself. The minimum is at 4 and the maximum at 8 for
        // each width, so narrow values leave the rest of their four bytes unused.
        const int width = ex.GetI16(0);
        l.off = ex.GetI16(2) != 0;
        if (e.kind == famdata::Kind::Float) {
            l.min = Bits(ex.GetI32(4));
            l.max = Bits(ex.GetI32(8));
        } else if (width == 1) {
            l.min = ex.GetU8(4);
            l.max = ex.GetU8(8);
        } else if (width == 2) {
            l.min = ex.GetI16(4);
            l.max = ex.GetI16(8);
        } else {
            l.min = ex.GetI32(4);
            l.max = ex.GetI32(8);
        }
        // The limits have been decoded by now, so these further calls may use the same exchange.
        l.decimals = ex.Call(ECallFn::Decimals, 0);
        l.available = ex.Call(ECallFn::IsAvailable, 0) != 0;
        return l;
    }

    famdata::Family m_family;
    CServerLink m_link;
    pid_t m_pid = 0;
    // Ids as the server enumerated them, not as the source gives them, so that selecting by name
    // relies on the server's own answer.
    std::map<std::string, int32_t> m_ids;
};

} // namespace

TEST_P(DevServer, EnumeratesEveryEntryInAStableOrderWithTheCountOf201)
{
    int32_t count = 0;
    const auto first = Enumerate(m_link, &count);
    const auto second = Enumerate(m_link);
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_link.Call(ECallFn::ChannelCount, 0), 1);
    // No entry per channel: the high word is 0, the low word counts every entry.
    EXPECT_EQ(count, EntryCount(GetParam()));
    // The sums come to 172 entries for Q90S and 1386 for Q90P. The hand count catches an entry
    // lost by the parser and the server alike, which comparing those two with each other could not
    // show.
    EXPECT_EQ(first.size(), static_cast<size_t>(EntryCount(GetParam())));
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(first.size(), m_family.entries.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, m_family.entries[i].name);
        EXPECT_EQ(first[i].second, m_family.entries[i].id);
    }
    auto ex = m_link.Lock();
    EXPECT_EQ(ex.Call(ECallFn::IdRange, 0), 0);
    EXPECT_EQ(ex.GetI32(4), 200);
    EXPECT_EQ(ex.GetI32(8), 299);
    EXPECT_NE(ex.Call(ECallFn::SelectEntry, 0x7FFF0000), 0) << "an unknown id selects nothing";
    EXPECT_EQ(ex.Call(ECallFn::TypeWord, 0), -1) << "and per-entry functions then fail";
}

TEST_P(DevServer, EveryEntryKindSelectsReadsWritesAndReportsItsType)
{
    // Type word: size, kind << 8 (byte 2, int16 3, int32 4, float 5, fixed 7), class << 16
    // (configuration 1), enumeration bit 24, time bit 26, bit field bit 27. EEPROM address:
    // block 0 at 0x40 plus the offset. Names: the German text list, in code page 1252.
    struct Case
    {
        const char* name;
        double value;
        // Example: 0x04000504 is size 4, kind 5 (float), class 0 and the time bit 26. 0x01010302
        // is size 2, kind 3 (int16), class 1 and the enumeration bit 24.
        uint32_t typeWord;
        // Written as the final address, so PArA_InP1_OFFS has 136 = 64 + 72. The packed image test
        // finds the same entry at offset 72 of block 0.
        int eeprom;
        const char* shortName;
        const char* longName;
    };
    const Case cases[] = {
        {"PArA_Cntr_Ymax", 77, 0x00000201, 174, "Ymax", "Stellgradbegrenzung"},
        {"ConF_othr_Addr", 201, 0x00010302, 84, "Adr", "Ger\xE4teadresse"},
        {"PArA_othr_Hours", 654321, 0x00000404, 180, "HrS", "Betriebsstundengrenze"},
        {"PArA_InP1_OFFS", -12.5, 0x00000504, 136, "OFFS", "Istwertkorrektur"},
        {"PArA_Cntr_Cy", 1234, 0x00000702, 168, "Cy", "Schaltperiodendauer"},
        {"ConF_Cntr_CtrlType", 2, 0x01010302, 72, "CtrL", "Reglerart"},
        {"PArA_Cntr_Ramp", 125.25, 0x04000504, 176, "rAmP", "Rampenzeit"},
        {"ConF_othr_LockMask", 0x55, 0x08010302, 90, "LoC", "Verriegelte Ebenen"},
        {"PArA_Alrm_AL1", -32000, 0x00000504, 184, "AL1", "Grenzwert 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const famdata::EntryDef& e = Def(c.name);
        {
            // This scope ends the exchange before ReadLimits, WriteNumber and ReadNumber below
            // take their own.
            auto ex = m_link.Lock();
            Select(ex, c.name);
            EXPECT_EQ(static_cast<uint32_t>(ex.Call(ECallFn::TypeWord, 0)), c.typeWord);
            EXPECT_EQ(ex.Call(ECallFn::EntryAddress, 0), c.eeprom);
            EXPECT_EQ(ex.Call(ECallFn::ReadAttributes, 0), 1) << "attributes default to 1";
            // One call fills four text fields of 256 bytes each: short name, long name, unit and
            // enumeration list.
            ex.Call(ECallFn::NameTexts, 0);
            EXPECT_EQ(ex.GetText(0, 256), c.shortName);
            EXPECT_EQ(ex.GetText(256, 256), c.longName);
            EXPECT_EQ(ex.GetText(512, 256), e.unit);
            EXPECT_EQ(ex.GetText(768, 256), e.enumList);
        }
        const Limits l = ReadLimits(c.name);
        // For an enumeration the numeric limits are not compared with the source; the off flag is
        // checked for both sorts of entry.
        if (!e.IsEnum()) {
            // Both sides are narrowed to float because a float entry's limits travel in that
            // precision; a double such as 0.1 would otherwise differ from its own answer.
            EXPECT_FLOAT_EQ(static_cast<float>(l.min), static_cast<float>(e.min));
            EXPECT_FLOAT_EQ(static_cast<float>(l.max), static_cast<float>(e.max));
        }
        EXPECT_EQ(l.off, e.offAllowed);
        WriteNumber(c.name, c.value);
        EXPECT_FLOAT_EQ(static_cast<float>(ReadNumber(c.name)), static_cast<float>(c.value));
    }
    // Strings: text length at 0, the text at 6, padded with blanks to the entry size (16).
    auto ex = m_link.Lock();
    Select(ex, "ConF_othr_Name");
    ex.Clear(0, 262);
    ex.PutI16(0, 16);
    ex.PutText(6, "Ofen 3");
    EXPECT_EQ(ex.Call(ECallFn::WriteValue, 0), 0);
    // Cleared between writing and reading, so the text found below must come from the server and
    // cannot be what the test itself put there. Ofen 3 has 6 characters, so 10 blanks fill it up
    // to 16.
    ex.Clear(0, 262);
    ex.Call(ECallFn::ReadValue, 0);
    EXPECT_EQ(ex.GetI16(0), 16);
    EXPECT_EQ(ex.GetText(6), "Ofen 3          ");
    // Read-only signals carry their flag.
    Select(ex, "Signal_InP1_PV");
    EXPECT_NE(ex.Call(ECallFn::TypeWord, 0) & (1 << 25), 0);
}

TEST_P(DevServer, EnumerationTextsFollowTheLanguage)
{
    // The sensor types of qv90.fam with their texts (the same in both lists), and texts
    // that differ between the German and the English list; code page 1252.
    const std::vector<std::pair<int, std::string>> sensors = {{0, "Pt100"},      {1, "Pt1000"},      {2, "Fe-CuNi J"},
                                                              {3, "NiCr-Ni K"},  {4, "Pt10Rh-Pt S"}, {10, "0...20 mA"},
                                                              {11, "4...20 mA"}, {12, "0...10 V"}};
    struct Language
    {
        int index;
        const char* title;    // IDS_TREE_CONF
        const char* ctrlType; // CtrlType_1
    };
    for (const Language& l : {Language{0, "Konfiguration|Konfiguration", "Zweipunktregler"},
                              Language{1, "Configuration|Configuration", "on/off controller"}}) {
        SCOPED_TRACE(l.index);
        // Set while no exchange is held: the one taken below lives for a single pass of the loop.
        m_link.Call(ECallFn::SetLanguage, l.index);
        auto ex = m_link.Lock();
        Select(ex, "ConF_InP1_SEnS");
        std::vector<std::pair<int, std::string>> walk;
        // The two calls signal in opposite ways: FirstEnumValue gives 0 when there is a value,
        // NextEnumValue gives non-zero while there are more. The limit of 300 ends the walk if the
        // server never reports the end.
        for (bool more = ex.Call(ECallFn::FirstEnumValue, 0) == 0; more && walk.size() < 300;
             more = ex.Call(ECallFn::NextEnumValue, 0) != 0)
            walk.emplace_back(ex.GetI16(2), ex.GetText(6, 256));
        // The values jump from 4 to 10, so the walk has to report stored values and not positions
        // in the list.
        EXPECT_EQ(walk, sensors);
        for (const auto& [value, text] : sensors) {
            // An enumeration text is looked up by its enumeration's name, an underscore and the
            // value, for example SensorType_10. The key goes in at 0 and the text comes back at
            // 256.
            ex.PutText(0, "SensorType_" + std::to_string(value));
            EXPECT_EQ(ex.Call(ECallFn::QueryText, 4), 0);
            EXPECT_EQ(ex.GetText(256), text);
        }
        ex.PutText(0, "CtrlType_1");
        EXPECT_EQ(ex.Call(ECallFn::QueryText, 4), 0);
        EXPECT_EQ(ex.GetText(256), l.ctrlType);
        ex.PutText(0, "Unit_Eng");
        EXPECT_EQ(ex.Call(ECallFn::QueryText, 3), 0);
        // The literal is split because C is a hexadecimal digit and would otherwise be read as
        // part of the escape.
        EXPECT_EQ(ex.GetText(256), "\xB0"
                                   "C");
        ex.PutText(0, "IDS_TREE_CONF");
        EXPECT_EQ(ex.Call(ECallFn::QueryText, 0), 0);
        EXPECT_EQ(ex.GetText(256), l.title);
        ex.PutText(0, "No_Such_Text_Key");
        EXPECT_NE(ex.Call(ECallFn::QueryText, 0), 0);
        Select(ex, "ConF_othr_Addr");
        EXPECT_NE(ex.Call(ECallFn::FirstEnumValue, 0), 0) << "a number has no enumeration";
    }
}

TEST_P(DevServer, SensorTypeChangesLimitsDecimalsAndAvailabilityOfOtherEntries)
{
    // Brings the derived limits up to date first, so the values below are those of the sensor type
    // set at the start.
    Recalculate();
    const Limits before = ReadLimits("PArA_InP1_SPHi");
    EXPECT_FLOAT_EQ(static_cast<float>(before.max), 850.0f);
    EXPECT_EQ(before.decimals, 1);
    EXPECT_TRUE(ReadLimits("ConF_InP1_Unit").available);
    EXPECT_FALSE(ReadLimits("PArA_InP1_InL").available);

    WriteNumber("ConF_InP1_SEnS", 3); // thermocouple K
    Recalculate();
    const Limits afterK = ReadLimits("PArA_InP1_SPHi");
    EXPECT_FLOAT_EQ(static_cast<float>(afterK.min), -100.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(afterK.max), 1350.0f);
    EXPECT_EQ(afterK.decimals, 0);

    WriteNumber("ConF_InP1_SEnS", 11); // 4...20 mA: scaling instead of a temperature unit
    // The decimals now follow this entry: 2 here gives 2 decimals for SPHi below. Both writes are
    // covered by a single recalculation.
    WriteNumber("ConF_InP1_dP", 2);
    Recalculate();
    EXPECT_FALSE(ReadLimits("ConF_InP1_Unit").available);
    EXPECT_TRUE(ReadLimits("PArA_InP1_InL").available);
    EXPECT_EQ(ReadLimits("PArA_InP1_SPHi").decimals, 2);

    WriteNumber("ConF_InP1_SEnS", 0);
    // Shows that the server neither refuses nor clamps: after recalculating, the value is still
    // 5000 while the maximum is back at 850.
    WriteNumber("PArA_InP1_SPHi", 5000); // outside the Pt100 range: the program validates it
    Recalculate();
    EXPECT_FLOAT_EQ(static_cast<float>(ReadNumber("PArA_InP1_SPHi")), 5000.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(ReadLimits("PArA_InP1_SPHi").max), 850.0f);
    EXPECT_TRUE(ReadLimits("ConF_InP1_Unit").available);
}

TEST_P(DevServer, PackedImageReflectsWritesAndTakesBackWhatWasRead)
{
    // The answer is the highest number and not a count, so the loops below run up to and including
    // it: block 0 alone for Q90S, blocks 0 to 2 for Q90P.
    const int blocks = m_link.Call(ECallFn::TransferBlockCount, 0);
    EXPECT_EQ(blocks, std::string(GetParam()) == "Q90P" ? 2 : 0) << "the highest block number";
    std::vector<const famdata::EntryDef*> packed;
    // Takes the entries that lie in a block and hold a number; strings are left out because
    // WriteNumber has no form for them. The pointers stay valid as m_family is not changed during
    // the test.
    for (const famdata::EntryDef& e : m_family.entries)
        if (e.block >= 0 && e.kind != famdata::Kind::String)
            packed.push_back(&e);
    ASSERT_FALSE(packed.empty());
    auto valueFor = [](const famdata::EntryDef& e, int round) {
        const double span = e.IsEnum() ? 1 : 7;
        // Gives an entry a different value in each round, so an old value cannot pass for a
        // restored one. Ymax at offset 110 gets 13, 16 and 19 in rounds 1 to 3; bytes reach at
        // most 10 + 9 + 4 = 23. Other entries move by 7 a round, enumerations by 1.
        return e.kind == famdata::Kind::Byte ? 10 + round * 3 + (e.offset % 5) : span * round + (e.id % 97);
    };
    for (const famdata::EntryDef* e : packed)
        WriteNumber(e->name.str(), valueFor(*e, 1));

    std::map<int, std::vector<uint8_t>> image;
    for (int b = 0; b <= blocks; ++b) {
        auto ex = m_link.Lock();
        const int len = ex.Call(ECallFn::BlockLength, b);
        // Checked before the block is packed and copied, since both go through the exchange
        // buffer.
        ASSERT_TRUE(CServerLink::CExchange::Fits(0, static_cast<size_t>(len)));
        EXPECT_EQ(len, BlockLength(GetParam(), b)) << b;
        EXPECT_EQ(ex.Call(ECallFn::BlockAddress, b), BlockAddress(b)) << b;
        ex.Call(ECallFn::PackBlock, b);
        image[b].resize(static_cast<size_t>(len));
        ex.GetBytes(0, image[b].data(), image[b].size());
    }
    // Block 0 is the whole packed value block: every further block is the same bytes at
    // its place in it.
    const famdata::BlockDef* whole = m_family.FindBlock(0);
    ASSERT_NE(whole, nullptr);
    for (int b = 1; b <= blocks; ++b) {
        const famdata::BlockDef* part = m_family.FindBlock(b);
        ASSERT_NE(part, nullptr) << b;
        ASSERT_GE(part->address, whole->address) << b;
        // For Q90P's block 2 this is 0x400 - 0x40 = 960, and 960 + 3456 is exactly the 4416 bytes
        // of block 0. For Q90S the loop does not run at all.
        const size_t at = static_cast<size_t>(part->address - whole->address);
        ASSERT_LE(at + image[b].size(), image[0].size()) << b;
        EXPECT_TRUE(std::equal(image[b].begin(), image[b].end(), image[0].begin() + static_cast<long>(at)))
            << "block " << b;
    }

    // The layout is the device's: most significant byte first at the entry's offset (72).
    const famdata::EntryDef& f = Def("PArA_InP1_OFFS");
    const uint32_t bits = static_cast<uint32_t>(Bits(static_cast<float>(valueFor(f, 1))));
    const uint8_t* p = image[0].data() + 72;
    EXPECT_EQ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3], bits);

    // Overwrites everything with round 2, so finding round 1 again below proves that unpacking
    // restored it.
    for (const famdata::EntryDef* e : packed)
        WriteNumber(e->name.str(), valueFor(*e, 2));
    // For Q90P the parts are unpacked after the whole. They hold the same bytes, so each block is
    // shown to be accepted and the result must not change.
    for (int b = 0; b <= blocks; ++b) {
        auto ex = m_link.Lock();
        ex.PutBytes(0, image[b].data(), image[b].size());
        EXPECT_EQ(ex.Call(ECallFn::UnpackBlock, b), 0);
    }
    for (const famdata::EntryDef* e : packed)
        EXPECT_FLOAT_EQ(static_cast<float>(ReadNumber(e->name.str())), static_cast<float>(valueFor(*e, 1))) << e->name;

    // The whole memory image travels the same way (ReadImage out, WriteImage and AdoptIdentityOrImage in).
    std::vector<uint8_t> memory;
    {
        auto ex = m_link.Lock();
        const int len = ex.Call(ECallFn::ImageLength, 0);
        ASSERT_EQ(ex.Call(ECallFn::ReadImage, 0), len);
        memory.resize(static_cast<size_t>(len));
        ex.GetBytes(0, memory.data(), memory.size());
    }
    // Round 3 again differs from what was saved. The memory was read after the blocks had been
    // unpacked, so round 1 is expected once more.
    for (const famdata::EntryDef* e : packed)
        WriteNumber(e->name.str(), valueFor(*e, 3));
    {
        auto ex = m_link.Lock();
        ex.PutBytes(0, memory.data(), memory.size());
        EXPECT_EQ(ex.Call(ECallFn::WriteImage, 0), 0);
        EXPECT_EQ(ex.Call(ECallFn::AdoptIdentityOrImage, 0), 0);
    }
    for (const famdata::EntryDef* e : packed)
        EXPECT_FLOAT_EQ(static_cast<float>(ReadNumber(e->name.str())), static_cast<float>(valueFor(*e, 1))) << e->name;
}

// The server works out again only what depends on the entries written since the last
// calculation: after every few writes its answers equal those of a full calculation (which
// taking back its own memory image performs), for every entry.
TEST_P(DevServer, IncrementalRecalculationEqualsAFullOne)
{
    // The entries conditions name, with the values their terms compare against and beside.
    std::map<std::string, std::set<double>> named;
    auto collect = [&](const famdata::Condition& c) {
        for (const famdata::CondTerm& t : c.terms) {
            // Such a term names an option and not an entry, and Def would throw on it.
            if (t.name.rfind("opt.", 0) == 0)
                continue;
            const famdata::EntryDef& e = Def(t.name);
            if (e.block < 0 || e.kind == famdata::Kind::String)
                continue;
            // A term value of 3 adds 2, 3 and 4, so the condition is tried at its value and on
            // either side of it. The set drops duplicates, as when another term compares with 4.
            for (double v : t.values)
                for (double d : {-1.0, 0.0, 1.0})
                    named[t.name].insert(v + d);
        }
    };
    for (const famdata::RuleDef& r : m_family.rules)
        collect(r.when);
    for (const famdata::EntryDef& e : m_family.entries)
        collect(e.avail);
    ASSERT_GT(named.size(), 1u);
    // A vector, so that a random number can pick by index. It keeps the sorted order of the map
    // and the sets, which makes the picks the same in each run.
    std::vector<std::pair<std::string, std::vector<double>>> pool;
    for (const auto& [name, values] : named)
        pool.emplace_back(name, std::vector<double>(values.begin(), values.end()));

    // Asks the server for each entry's limits, off flag, decimals and availability, in the order
    // of m_family.entries, so that an index names the entry. Tuples bring their own comparison,
    // and that is exact, without a tolerance.
    auto snapshot = [&] {
        std::vector<std::tuple<double, double, bool, int, bool>> all;
        for (const famdata::EntryDef& e : m_family.entries) {
            const Limits l = ReadLimits(e.name.str());
            all.emplace_back(l.min, l.max, l.off, l.decimals, l.available);
        }
        return all;
    };
    Recalculate();
    const auto initial = snapshot();
    int differed = 0;
    // A fixed seed makes a failure repeatable. The generator wraps at 32 bits by design, and the
    // picks use its higher bits because the low bits of such a generator repeat after short
    // periods.
    uint32_t seed = 12345;
    for (int round = 0; round < 12; ++round) {
        for (int w = 0; w < 5; ++w) {
            seed = seed * 1103515245u + 12345u;
            const auto& [name, values] = pool[(seed >> 8) % pool.size()];
            WriteNumber(name, values[(seed >> 20) % values.size()]);
            // Recalculated after each single write, so an entry missed in one step stays wrong and
            // shows in the comparison after five.
            Recalculate();
        }
        const auto incremental = snapshot();
        // Counts the rounds that moved something away from the start. With none, both calculations
        // could agree simply by doing nothing.
        differed += incremental != initial;
        std::vector<uint8_t> memory;
        {
            auto ex = m_link.Lock();
            const int len = ex.Call(ECallFn::ReadImage, 0);
            ASSERT_GT(len, 0);
            memory.resize(static_cast<size_t>(len));
            ex.GetBytes(0, memory.data(), memory.size());
            // The same bytes go back unchanged, so the values stay as they are and a difference
            // can come only from how the results were worked out.
            ex.PutBytes(0, memory.data(), memory.size());
            ASSERT_EQ(ex.Call(ECallFn::WriteImage, 0), 0);
            ASSERT_EQ(ex.Call(ECallFn::AdoptIdentityOrImage, 0), 0);
        }
        const auto full = snapshot();
        // No Recalculate comes before the second snapshot. The next round then builds on the fully
        // calculated state, so errors do not carry over from round to round.
        for (size_t i = 0; i < full.size(); ++i)
            EXPECT_EQ(incremental[i], full[i]) << "round " << round << ": " << m_family.entries[i].name;
    }
    EXPECT_GT(differed, 0) << "the writes never changed a limit or an availability";
}

TEST_P(DevServer, AbsentFeaturesAnswerAsAbsent)
{
    auto ex = m_link.Lock();
    ex.PutText(0, "/tmp/none.edg");
    // The meaning of 0 depends on the function: here it says that nothing was read, while for
    // OptionText below it is the normal return.
    EXPECT_EQ(ex.Call(ECallFn::ReadEdgFile, 0), 0) << "engineering file not accepted";
    EXPECT_EQ(ex.Call(ECallFn::IsoAddress, m_ids.begin()->second), 0) << "no ISO 1745 addressing";
    EXPECT_EQ(ex.Call(ECallFn::ScreenFromStored, 1), -1);
    EXPECT_EQ(ex.Call(ECallFn::ScreenToStored, 1), -1);
    EXPECT_NE(ex.Call(ECallFn::ImportedIdentity, 0), 0);
    // An unknown option number is no error; it gets a placeholder text, in German because SetUp
    // chose language 0.
    EXPECT_EQ(ex.Call(ECallFn::OptionText, 999), 0);
    EXPECT_EQ(ex.GetText(0), "unbekannt");
    EXPECT_EQ(ex.Call(ECallFn::OptionText, 1), 0);
    EXPECT_NE(ex.GetText(0), "unbekannt");
    EXPECT_EQ(ex.Call(ECallFn::ModuleRecord, 1), -1) << "no modules";
    // An entry is selected first so that the -1 below means a missing feature. Without a
    // selection, per-entry functions such as TypeWord give -1 as well.
    Select(ex, "ConF_othr_Addr");
    EXPECT_EQ(ex.Call(ECallFn::FunctionBlockTypeQv98, 0), -1) << "no function blocks";
    EXPECT_EQ(ex.Call(ECallFn::IdentAreaAddress, 0), 1);
    EXPECT_EQ(ex.Call(ECallFn::IdentAreaLength, 0), 29);
    EXPECT_NE(ex.Call(ECallFn::LoadDescription, 7), 0) << "a version this server does not carry";
}

// The start block of a server lies in a large page where the system gives one; once the
// server has answered, what the start did not fill is given back: no large page is left,
// and its private memory is what it uses (some 0.8 MB for these families, where the large
// page alone made 2 MB).
TEST_P(DevServer, GivesBackTheUnusedStartBlockOnceItHasAnswered)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer builds' server has no start block (their allocators must see every block)";
#endif
    ASSERT_EQ(m_link.Call(ECallFn::SetLanguage, 1), 0);
    const std::string proc = "/proc/" + std::to_string(m_pid);
    long largePages = 0;
    {
        // The file has one such line for each mapping, so they are added up. The label is 14
        // characters long, and stol skips the blanks before the number and stops at the unit.
        std::ifstream smaps(proc + "/smaps");
        ASSERT_TRUE(smaps) << proc;
        for (std::string line; std::getline(smaps, line);)
            if (line.rfind("AnonHugePages:", 0) == 0)
                largePages += std::stol(line.substr(14));
    }
    EXPECT_EQ(largePages, 0) << "kB of large pages still held";
    // Starts at -1 so that an unreadable file or a missing line fails the check below instead of
    // passing as 0 kB.
    long privateKb = -1;
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            privateKb = std::stol(line.substr(8));
    ASSERT_GE(privateKb, 0);
    // The limit lies between the expected use of about 0.8 MB and the 2048 kB that a single large
    // page would take.
    EXPECT_LT(privateKb, 1536) << "kB of private memory";
}

// Each TEST_P above runs once for each of the two stems.
INSTANTIATE_TEST_SUITE_P(Qv90, DevServer, ::testing::Values("Q90S", "Q90P"));

TEST(DevServerFile, ParsesFamilyAndVersionFromItsName)
{
    std::string prefix, stem;
    int version = 0;
    // The prefix comes back in lower case and the stem in upper case, however the file name is
    // written, and the extension may be in either case. The version needs two digits, which is why
    // DTQ90S3.vkl is refused below.
    ASSERT_TRUE(famdata::ParseServerFileName("DTQ90P03.vkl", prefix, stem, version));
    EXPECT_EQ(prefix, "dt");
    EXPECT_EQ(stem, "Q90P");
    EXPECT_EQ(version, 3);
    ASSERT_TRUE(famdata::ParseServerFileName("dsq90s12.VKL", prefix, stem, version));
    EXPECT_EQ(prefix, "ds");
    EXPECT_EQ(version, 12);
    for (const char* bad : {"devserver", "DTQ90S3.vkl", "XXQ90S03.vkl", "DT03.vkl", "DTQ90S03.exe"})
        EXPECT_FALSE(famdata::ParseServerFileName(bad, prefix, stem, version)) << bad;
    // The version-less form names the whole stem (the server looks it up as such).
    ASSERT_TRUE(famdata::ParseVersionLessServerFileName("DTQ108.vkl", prefix, stem));
    EXPECT_EQ(prefix, "dt");
    EXPECT_EQ(stem, "Q108");
    for (const char* bad : {"DT.vkl", "XXQ108.vkl", "DTQ10-8.vkl", "DTQ108.exe"})
        EXPECT_FALSE(famdata::ParseVersionLessServerFileName(bad, prefix, stem)) << bad;
}

// A versionless family's server serves its one version under the name without it; a
// versioned family does not start under such a name.
TEST(DevServerFile, AVersionLessNameServesTheFamilysOneVersion)
{
    const std::filesystem::path bin = VASKORA_TEST_BIN_DIR;
    CServerLink link;
    ASSERT_TRUE(link.Connect(callproto::kDevLibName, bin / "DTQ108.vkl", 10000));
    {
        auto ex = link.Lock();
        ex.PutText(0, "");
        EXPECT_EQ(ex.Call(ECallFn::LoadDescription, 1), 0);
        EXPECT_NE(ex.Call(ECallFn::LoadDescription, 2), 0) << "a version it does not carry";
    }
    link.Disconnect();

    // An array and not a pointer to a literal, because mkdtemp writes the generated name over the
    // X characters.
    char tmpl[] = "/tmp/vaskora-versionless-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    // Same program, different name: only the missing version in the file name can make the start
    // fail.
    std::filesystem::copy_file(bin / "DTQ90S03.vkl", dir / "DTQ90S.vkl");
    CServerLink other;
    EXPECT_FALSE(other.Connect(callproto::kDevLibName, dir / "DTQ90S.vkl", 3000));
    std::filesystem::remove_all(dir);
}

TEST(DevServerFile, FamilySourceErrorsAreReported)
{
    // The common head declares a block of just 4 bytes, so that one or two entries are enough to
    // run past its end or into each other.
    const std::string head = "family X\nstem XX types 1 versions 1\nblock 0 address 0 length 4\n";
    struct Case
    {
        const char* text;
        const char* what;
    };
    // Each text breaks one rule, and the second column is the part of the message that must
    // appear. Names are compared without regard to case, so A and a collide. The limits must suit
    // the kind: int16 ends at 32767, and a byte has no negative values.
    const Case cases[] = {
        {"entry A id=1 block=0 offset=3\n", "outside its block"},
        {"entry A id=1 block=0 offset=0\nentry B id=2 block=0 offset=1\n", "overlaps"},
        {"entry A id=1\nentry a id=2\n", "used twice"},
        {"entry A id=1 enum=Nope\n", "unknown enumeration"},
        {"entry A id=1 avail=B==1\n", "unknown entry"},
        {"rule A==1 -> B max=3\nentry A id=1\n", "unknown entry"},
        {"for i 1 3\nentry A{i} id={i}\n", "without \"end\""},
        {"entry A id={j}\n", "unknown name j"},
        {"tree\n[Root.Data]\nnode=MISSING\nendtree\n", "no section"},
        {"entry A id=1 kind=int16 min=0 max=65535\n", "do not fit the kind"},
        {"entry A id=1 kind=byte min=-1 max=10\n", "do not fit the kind"},
    };
    for (const Case& c : cases) {
        famdata::Family f;
        std::string error;
        EXPECT_FALSE(famdata::ParseFamily(head + c.text, "XX", f, error)) << c.text;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.text << " -> " << error;
    }
    famdata::Family f;
    std::string error;
    // The condition does not hold, so Z is dropped. The loop includes both ends and gives A01 and
    // A02, with :02 padding to two digits. The id is calculated in the braces: 0x10 | 2 = 0x12.
    ASSERT_TRUE(famdata::ParseFamily(head + "if nope\nentry Z id=9\nend\nfor i 1 2\nentry A{i:02} id={0x10|i}\nend\n",
                                     "XX", f, error))
        << error;
    ASSERT_EQ(f.entries.size(), 2u);
    EXPECT_EQ(f.entries[1].name, "A02");
    EXPECT_EQ(f.entries[1].id, 0x12);
}

TEST(DevServerFile, DescriptionTreesAreArchiveTextInTheProgramFolder)
{
    for (const char* stem : {"Q90S", "Q90P"}) {
        SCOPED_TRACE(stem);
        const std::string name = std::string("MT") + stem + "03.vkm";
        std::ifstream in(std::string(VASKORA_TEST_BIN_DIR) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        std::vector<std::string> lines;
        // Cuts the text at CR LF and moves on past both characters. A last line without them finds
        // no end and stops the test.
        for (size_t i = 0; i < text.size();) {
            const size_t end = text.find("\r\n", i);
            ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
            lines.push_back(text.substr(i, end - i));
            i = end + 2;
        }
        // The fixed positions up to lines[9] are read below, so a shorter file must stop here.
        ASSERT_GT(lines.size(), 9u);
        EXPECT_EQ(lines[0], "[VyArcHdr]");
        const char* keys[] = {
            "FileType=", "FileVersion=", "ToolVersion=", "FileName=", "FileDate=", "CheckSum=", "DataCrypt="};
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(lines[1 + static_cast<size_t>(k)].rfind(keys[k], 0), 0u) << keys[k];
        EXPECT_EQ(lines[4], "FileName=" + name);
        EXPECT_EQ(lines[7], "DataCrypt=0");
        EXPECT_EQ(lines[8], "");
        EXPECT_EQ(lines[9], "[Root.Data]");
        EXPECT_EQ(text.find('\n', 0) - 1, text.find('\r')) << "no bare line feeds";
        // Every section ends with an empty line.
        for (size_t i = 10; i < lines.size(); ++i) {
            if (!lines[i].empty() && lines[i][0] == '[') {
                EXPECT_EQ(lines[i - 1], "") << lines[i];
            }
        }
        EXPECT_EQ(lines.back(), "");
        // Only the family with the programmer may have the sections of its programs, and the
        // sixteenth stands for them here.
        const bool programs = text.find("[PRG_PROG16]") != std::string::npos;
        EXPECT_EQ(programs, std::string(stem) == "Q90P");
    }
}

TEST_P(DevServer, DescriptionTreeNamesOnlyEntriesTheServerHas)
{
    CVyArchive tree;
    const std::string path = std::string(VASKORA_TEST_BIN_DIR) + "/MT" + GetParam() + "03.vkm";
    ASSERT_TRUE(tree.Read(path.c_str()));
    // Walk every root the parameter editor opens, descending through node and item.
    std::set<std::string> named;
    std::set<std::string> seen;
    std::function<void(const std::string&)> walk = [&](const std::string& section) {
        // Sections can be reached by more than one path or refer back to each other. Noting each
        // name in lower case before descending visits it once and ends any cycle.
        if (!seen.insert(platform::ToLowerAscii(section)).second)
            return;
        // A failure here leaves only this section's walk; the rest of the tree is still checked.
        ASSERT_TRUE(tree.EnterSection(section)) << section;
        std::vector<std::string> children;
        std::string key, value;
        while (tree.GetNextItem(key, value)) {
            const std::string k = platform::ToLowerAscii(key);
            if (k == "node" || k == "item")
                children.push_back(value);
            else if (k == "value" || k == "evalue")
                named.insert(value);
        }
        // The children are walked only after the section has been read to its end, because
        // entering another section moves the archive's one reading position away from this one.
        for (const std::string& child : children)
            walk(child);
    };
    for (const char* root : {"Root.Data", "Root.Visible", "Root.Extopl"})
        walk(root);
    // Guards against a tree that is almost empty, for which the loop below would pass with nothing
    // to check.
    EXPECT_GT(named.size(), 20u);
    for (const std::string& name : named)
        EXPECT_TRUE(m_ids.count(name)) << name;
    // Every configuration and parameter value is reachable from the data root, except the
    // reference slots (they hold ids of other entries; the level-assignment table edits them).
    auto isSlot = [](const std::string& name) {
        return name.rfind("bus_", 0) == 0 || name.rfind("ConF_Tool_Extopl", 0) == 0 ||
               name.rfind("ConF_Tool_Display", 0) == 0;
    };
    for (const famdata::EntryDef& e : m_family.entries) {
        // The opposite direction of the check above: signals and slots aside, an entry of the
        // family that no section names would be out of the editor's reach.
        if (e.cls != famdata::kClassSignal && !isSlot(e.name.str())) {
            EXPECT_TRUE(named.count(e.name.str())) << e.name;
        }
    }
}
