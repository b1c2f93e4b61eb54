// The archive object: sections and paths, typed values, the item log, packing, the
// value parsers, the profile export and a whole-archive round trip.
#include "archive_test_util.h"
#include "devmodel/valueparse.h"
#include "devmodel/vyarchive.h"
#include "platform/numtext.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

using namespace archivetest;

namespace {

std::vector<std::string> Items(CVyArchive& a, const char* alternatives = nullptr)
{
    std::vector<std::string> out;
    std::string k, v;
    while (a.GetNextItem(k, v, alternatives))
        out.push_back(k + "=" + v);
    return out;
}

std::vector<std::string> Entries(CVyArchive& a)
{
    std::vector<std::string> out;
    std::string k, v;
    while (a.GetNextEntry(k, v))
        out.push_back(k + "=" + v);
    return out;
}

TEST(ValueParse, Integers)
{
    const struct
    {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {" 0x1F ", true, 31},
        {"0X1f", true, 31},
        {"-12", true, -12},
        {"+7", true, 7},
        {"\t42\t", true, 42},
        {"0xFFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"12a", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"0x", false, 0},
        {"0x1FFFFFFFF", false, 0},
        {"2147483648", false, 0},
        {"1 2", false, 0},
        {"+-1", false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        int v = 12345;
        EXPECT_EQ(ParseInt(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(ValueParse, Doubles)
{
    const struct
    {
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {"1,5", true, 1.5},
        {" 3.25 ", true, 3.25},
        {"-1e3", true, -1000},
        {"1,5,0", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"0x10", false, 0},
        {"", false, 0},
        {"1.5x", false, 0},
        {std::string(78, ' ') + "7", true, 7},
        {std::string(79, ' ') + "7", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(ParseDouble(c.text, &v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -99) << c.text;
    }
}

// The archive's own number form ("-123.456", up to 15 digits) is read on a short path:
// every value must be the one the full conversion gives, bit for bit, and every other form
// still goes the full way.
TEST(ValueParse, ShortDecimalsReadAsTheFullConversionBitForBit)
{
    std::mt19937_64 random(1215);
    std::vector<std::string> texts = {"0", "-0", "-0.0", "5", "007", "0.1", "1.1", "9.9", "123456789012345",
                                      "0.000000000000001", "1.00000005", "16777217", "-3.4028235e38"};
    for (int i = 0; i < 300000; ++i) {
        // The archive's own texts of floats, and plain decimals of every length.
        float f = 0;
        const auto bits = static_cast<uint32_t>(random());
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f))
            texts.push_back(platform::FormatG8(f));
        std::string digits = std::to_string(random() % 1000000000000000ULL);
        const size_t point = random() % (digits.size() + 1);
        if (point > 0 && point < digits.size())
            digits.insert(point, ".");
        texts.push_back((random() & 1) ? "-" + digits : digits);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
        double v = 0;
        ASSERT_TRUE(ParseDouble(text, &v)) << text;
        ASSERT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(expected)) << text;
    }
    // Forms off the short path keep their old answers.
    for (const char* text : {"1.", ".5", "+2", "1e5", "- 1", "1.2.3", "--1", "12345678901234567890"}) {
        double full = -99, v = -99;
        const bool okFull = platform::ParseDoubleText(text, full);
        EXPECT_EQ(ParseDouble(text, &v), okFull) << text;
        EXPECT_EQ(v, okFull ? full : -99) << text;
    }
}

TEST(ValueParse, DatesAndDaysInMonth)
{
    auto parse = [](const char* text) {
        time_t t = 1;
        ParseDateTime(&t, text);
        return t;
    };
    auto local = [](int d, int m, int y, int hh, int mm, int ss) {
        std::tm tm{};
        tm.tm_mday = d;
        tm.tm_mon = m - 1;
        tm.tm_year = y - 1900;
        tm.tm_hour = hh;
        tm.tm_min = mm;
        tm.tm_sec = ss;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    };
    EXPECT_EQ(parse("29.02.2004 10:20:30"), local(29, 2, 2004, 10, 20, 30));
    EXPECT_EQ(parse("1.1.99"), local(1, 1, 1999, 0, 0, 0));
    EXPECT_EQ(parse("5.6.07 1:2:3"), local(5, 6, 2007, 1, 2, 3));
    EXPECT_EQ(parse("31.12.2037 23:59:59"), local(31, 12, 2037, 23, 59, 59));
    for (const char* bad : {"29.02.2003", "31.04.2004", "1.13.2004", "1.1.2038", "0.1.2004", "1.0.2004", "1.1.1969",
                            "1.1.50", "", "garbage"})
        EXPECT_EQ(parse(bad), 0) << bad;

    EXPECT_EQ(DaysInMonth(2, 2000), 29);
    EXPECT_EQ(DaysInMonth(2, 2001), 28);
    EXPECT_EQ(DaysInMonth(4, 2001), 30);
    EXPECT_EQ(DaysInMonth(12, 2001), 31);
    EXPECT_EQ(DaysInMonth(13, 2001), 30);
    EXPECT_EQ(DaysInMonth(1, 2038), 0);
    EXPECT_EQ(DaysInMonth(1, 1969), 0);
}

TEST(ArchiveObject, PathsResolveAndSectionsAreFoundIgnoringCase)
{
    CVyArchive a;
    EXPECT_FALSE(a.PutString("K", "V")); // no current section
    EXPECT_FALSE(a.PushSection());
    EXPECT_FALSE(a.PopSection());
    EXPECT_TRUE(a.OpenSection(".\\B"));
    EXPECT_EQ(a.GetCurrentPath(), "\\B");
    a.OpenSection("\\A");
    a.OpenSection(".\\B");
    EXPECT_EQ(a.GetCurrentPath(), "\\A\\B");
    a.OpenSection("..");
    EXPECT_EQ(a.GetCurrentPath(), "\\A");
    EXPECT_EQ(a.GetSectionCount(), 3u);
    a.OpenSection(".\\b\\C");
    EXPECT_EQ(a.GetCurrentPath(), "\\A\\b\\C");
    a.OpenSection("\\a\\B"); // existing, found ignoring case
    EXPECT_EQ(a.GetSectionCount(), 4u);
    EXPECT_EQ(a.GetSectionPath(2), "\\A\\B");

    CVyArcSection* before = a.GetCurrentSection();
    EXPECT_FALSE(a.EnterSection("\\Nowhere"));
    EXPECT_EQ(a.GetCurrentSection(), before);
    EXPECT_TRUE(a.EnterSection("\\A\\B\\C"));
    EXPECT_EQ(a.GetCurrentPath(), "\\A\\b\\C"); // stored spelling

    a.OpenSection("Plain");
    a.OpenSection(".."); // no backslash: the plain path ".."
    EXPECT_EQ(a.GetCurrentPath(), "..");

    // Push/pop moves the section, not the path.
    a.EnterSection("\\A");
    a.PutString("Where", "A");
    ASSERT_TRUE(a.PushSection());
    a.EnterSection("\\B");
    ASSERT_TRUE(a.PopSection());
    EXPECT_EQ(a.GetCurrentPath(), "\\B");
    std::string v;
    ASSERT_TRUE(a.GetString("Where", v));
    EXPECT_EQ(v, "A");

    a.RemoveAll();
    EXPECT_EQ(a.GetSectionCount(), 0u);
    EXPECT_EQ(a.GetCurrentSection(), nullptr);
    EXPECT_FALSE(a.PopSection());
}

TEST(ArchiveObject, UniqueKeysKeepFirstSpellingAndTheLogKeepsEveryPut)
{
    CVyArchive a;
    a.OpenSection("\\S");
    a.PutString("Name", "Abc");
    a.PutString("NAME", "ABC");
    a.PutString("node", "1");
    a.PutString("Node", "2");
    a.PutString("item", "x");
    a.PutString("Hash", "#1");
    EXPECT_EQ(Entries(a), (std::vector<std::string>{"Name=ABC", "node=2", "item=x", "Hash=#1"}));
    EXPECT_EQ(Items(a), (std::vector<std::string>{"Name=Abc", "NAME=ABC", "node=1", "Node=2", "item=x", "Hash=#1"}));
    a.EnterSection("\\S");
    EXPECT_EQ(Items(a, "NODE|Item"), (std::vector<std::string>{"node=1", "Node=2", "item=x"}));
    EXPECT_EQ(a.GetCurrentSection()->GetEntry(3).text, "\\0431");
    std::string v;
    ASSERT_TRUE(a.GetString("hash", v));
    EXPECT_EQ(v, "#1");
    a.PutRawString("Raw", "#raw");
    ASSERT_TRUE(a.GetString("Raw", v));
    EXPECT_EQ(v, "#raw");

    CVyArchive t;
    t.m_bTrackChanges = 1;
    t.OpenSection("\\T");
    t.PutString("K", "same");
    t.PutString("K", "same");
    t.PutString("E", "");
    t.PutString("K", "other");
    EXPECT_EQ(Items(t), (std::vector<std::string>{"K=same", "K=other"}));
    EXPECT_EQ(Entries(t), (std::vector<std::string>{"K=other", "E="}));
}

// Gets in any order, any spelling and for absent keys find what the puts left, however
// the previous get went: in order, backwards, skipping, repeated, after new puts.
TEST(ArchiveObject, GetsInAnyOrderFindTheirKeys)
{
    CVyArchive a;
    a.OpenSection("\\S");
    const std::vector<std::string> keys = {"Alpha", "Beta", "Gamma", "Delta", "Eps", "Beta2", "ALPH", "alpha1"};
    for (size_t i = 0; i < keys.size(); ++i)
        a.PutLong(keys[i], static_cast<long>(i * 10));
    const std::vector<std::pair<std::string, long>> asks = {
        {"Alpha", 0},  {"Beta", 10},   {"Gamma", 20}, {"Delta", 30}, {"alpha", 0},   {"ALPHA", 0},
        {"Eps", 40},   {"Beta2", 50},  {"beta", 10},  {"Beta", 10},  {"ALPH", 60},   {"alpha1", 70},
        {"Alpha1", 70}, {"Beta3", -1}, {"Gamma", 20}, {"Alph", 60},  {"Delta", 30},  {"", -1},
        {"Eps", 40},   {"Eps", 40},    {"EPS", 40},   {"Zeta", -1},  {"alpha1", 70}, {"Alpha", 0}};
    for (const auto& [key, want] : asks) {
        long v = -1;
        EXPECT_EQ(a.GetLong(key, v), want >= 0) << key;
        EXPECT_EQ(v, want) << key;
    }
    // A key put after the gets, and one put again in another spelling, are found as well.
    a.PutLong("Zeta", 99);
    a.PutLong("GAMMA", 21);
    for (const auto& [key, want] : std::vector<std::pair<std::string, long>>{
             {"Delta", 30}, {"zeta", 99}, {"Gamma", 21}, {"Eps", 40}, {"Zeta", 99}, {"gamma", 21}}) {
        long v = -1;
        EXPECT_TRUE(a.GetLong(key, v)) << key;
        EXPECT_EQ(v, want) << key;
    }
    // Another section with the same keys answers from its own entries.
    a.OpenSection("\\T");
    a.PutLong("Beta", 7);
    long v = -1;
    EXPECT_FALSE(a.GetLong("Alpha", v));
    EXPECT_TRUE(a.GetLong("Beta", v));
    EXPECT_EQ(v, 7);
    a.EnterSection("\\S");
    EXPECT_TRUE(a.GetLong("Beta", v));
    EXPECT_EQ(v, 10);
}

// Sections of every size around the one where a section starts to index its keys, in an
// archive and on their own: puts to held keys in another spelling replace the value and
// keep the first spelling, keys of lengths that differ by 64 stay apart, and every key is
// found in any spelling and order, also after packing and unpacking the archive twice.
TEST(ArchiveObject, KeysAreFoundInSectionsOfEverySize)
{
    auto keyOf = [](size_t i) {
        // Lengths 1, 2, ... and every ninth key 64 longer than another key's length.
        std::string k = "k" + std::string(i % 7, 'x') + std::to_string(i);
        if (i % 9 == 4)
            k += std::string(64, 'y');
        return k;
    };
    auto upper = [](std::string k) {
        for (char& c : k)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return k;
    };
    for (const size_t count : {size_t{1}, size_t{2}, size_t{15}, size_t{16}, size_t{17}, size_t{40}, size_t{300}}) {
        for (const bool reserved : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " keys" << (reserved ? ", reserved" : ""));
            CVyArchive a;
            CVyArcSection alone;
            a.OpenSection("\\S");
            if (reserved) {
                a.GetCurrentSection()->Reserve(count, 0);
                alone.Reserve(count, 0);
            }
            for (size_t i = 0; i < count; ++i) {
                a.PutLong(keyOf(i), static_cast<long>(i));
                alone.PutValue(keyOf(i), std::to_string(i), false);
            }
            // Every third key again, upper-cased, with a new value.
            for (size_t i = 0; i < count; i += 3) {
                a.PutLong(upper(keyOf(i)), static_cast<long>(i + 1000));
                alone.PutValue(upper(keyOf(i)), std::to_string(i + 1000), false);
            }
            auto want = [](size_t i) { return static_cast<long>(i % 3 == 0 ? i + 1000 : i); };
            auto check = [&](const char* when) {
                SCOPED_TRACE(when);
                ASSERT_TRUE(a.EnterSection("\\s"));
                ASSERT_EQ(a.GetCurrentSection()->GetCount(), count);
                // From the last key to the first, upper-cased, and a key that is not held.
                for (size_t n = count; n-- > 0;) {
                    long v = -1;
                    ASSERT_TRUE(a.GetLong(upper(keyOf(n)), v)) << keyOf(n);
                    EXPECT_EQ(v, want(n)) << keyOf(n);
                    EXPECT_EQ(a.GetCurrentSection()->GetName(n), keyOf(n));
                }
                long v = -1;
                EXPECT_FALSE(a.GetLong(keyOf(count), v));
                EXPECT_FALSE(a.GetLong(keyOf(0) + std::string(64, 'y'), v));
            };
            check("as put");
            ASSERT_EQ(alone.GetCount(), count);
            for (size_t n = 0; n < count; ++n) {
                std::string v;
                ASSERT_TRUE(alone.GetValue(upper(keyOf(n)), v, false, false)) << keyOf(n);
                EXPECT_EQ(v, std::to_string(want(n))) << keyOf(n);
            }
            for (int round = 0; round < 2; ++round) {
                a.PackSections();
                a.UnpackSections();
                check("unpacked");
            }
            // Puts after the unpacking still find the keys held.
            a.PutLong(upper(keyOf(count - 1)), -5);
            long v = 0;
            EXPECT_TRUE(a.GetLong(keyOf(count - 1), v));
            EXPECT_EQ(v, -5);
            EXPECT_EQ(a.GetCurrentSection()->GetCount(), count);
        }
    }
}

// Keys put as literals the archive only views are written as copied keys are.
TEST(ArchiveObject, LiteralKeysWriteTheSameFile)
{
    auto make = [](int literal) {
        CVyArchive a;
        a.m_bLiteralKeys = literal;
        a.m_bKeepFileDate = 1;
        a.m_strFileDate = "01.02.2026 03:04:05";
        a.OpenSection("\\S\\One");
        a.PutLong("Count", 3);
        a.PutFloat("Level", 12.5f);
        a.PutString("Name", "#first");
        a.PutString("NAME", "second");
        a.OpenSection("\\S\\Two");
        a.PutRawString("Raw", "raw");
        std::string text;
        EXPECT_TRUE(a.WriteToText(text, "LITERAL.PFL"));
        return text;
    };
    const std::string copied = make(0);
    EXPECT_NE(copied.find("second"), std::string::npos);
    EXPECT_EQ(make(1), copied);
}

// A section read from a file logs what the file holds (repeated keys, other spellings,
// a block's marker as written); puts made afterwards are logged after it.
TEST(ArchiveObject, TheLogOfAReadSectionKeepsTheFileAndEveryLaterPut)
{
    const std::string chunk(64, 'x');
    const std::string body = "[\\S]\r\nA=1\r\nb=2\r\nBlk=#0002;32\r\nBlk#0000=0A0B\r\nL=$2\r\nL$1=" + chunk +
                             "\r\nL$2=y\r\n\r\n[\\T]\r\nX=1\r\nx=2\r\n\r\n[\\s]\r\nC=3\r\n";
    const std::string longText = "L=" + chunk + "y";
    CVyArchive a;
    ASSERT_TRUE(a.ReadFromText(Header("in.arc") + body));
    ASSERT_EQ(a.GetSectionCount(), 2u);
    a.EnterSection("\\S");
    EXPECT_EQ(Items(a), (std::vector<std::string>{"A=1", "b=2", "Blk=#0002;32", longText, "C=3"}));
    EXPECT_EQ(Entries(a), (std::vector<std::string>{"A=1", "b=2", "Blk=#2", longText, "C=3"}));
    a.EnterSection("\\T");
    EXPECT_EQ(Items(a), (std::vector<std::string>{"X=1", "x=2"}));
    EXPECT_EQ(Entries(a), (std::vector<std::string>{"X=2"}));

    // Another spelling of a held key, a binary put (not logged), a new key, a text over
    // the block.
    a.EnterSection("\\S");
    a.PutString("a", "9");
    const uint8_t bytes[3] = {1, 2, 3};
    a.PutBinary("New", bytes, 3);
    a.PutString("D", "4");
    a.PutString("Blk", "text");
    a.EnterSection("\\S");
    EXPECT_EQ(Items(a),
              (std::vector<std::string>{"A=1", "b=2", "Blk=#0002;32", longText, "C=3", "a=9", "D=4", "Blk=text"}));
    EXPECT_EQ(Entries(a), (std::vector<std::string>{"A=9", "b=2", "Blk=text", longText, "C=3", "New=#3", "D=4"}));
    size_t len = 0;
    EXPECT_FALSE(a.GetBinary("Blk", nullptr, 0, len));
    // A block put again where a text replaced one holds the new bytes; the other block
    // is untouched.
    const uint8_t other[2] = {7, 9};
    ASSERT_TRUE(a.PutBinary("Blk", other, 2));
    uint8_t back[4] = {};
    ASSERT_TRUE(a.GetBinary("Blk", back, sizeof back, len));
    EXPECT_EQ(std::vector<uint8_t>(back, back + len), (std::vector<uint8_t>{7, 9}));
    ASSERT_TRUE(a.GetBinary("New", back, sizeof back, len));
    EXPECT_EQ(std::vector<uint8_t>(back, back + len), (std::vector<uint8_t>{1, 2, 3}));

    // Packed and unpacked, the section logs its texts again in entry order.
    CVyArchive p;
    ASSERT_TRUE(p.ReadFromText(Header("in.arc") + body));
    p.PackSections();
    p.UnpackSections();
    p.EnterSection("\\S");
    EXPECT_EQ(Items(p), (std::vector<std::string>{"A=1", "b=2", longText, "C=3"}));
    EXPECT_EQ(Entries(p), (std::vector<std::string>{"A=1", "b=2", "Blk=#2", longText, "C=3"}));

    // With change tracking an unchanged value is not logged, nor an empty one under a new
    // key, which is held all the same.
    CVyArchive t;
    t.m_bTrackChanges = 1;
    ASSERT_TRUE(t.ReadFromText(Header("in.arc") + "[\\S]\r\nK=1\r\nE=\r\nk=1\r\nM=2\r\nk=3\r\n"));
    t.EnterSection("\\S");
    EXPECT_EQ(Items(t), (std::vector<std::string>{"K=1", "M=2", "k=3"}));
    EXPECT_EQ(Entries(t), (std::vector<std::string>{"K=3", "E=", "M=2"}));
}

TEST(ArchiveObject, TypedValues)
{
    CVyArchive a;
    a.OpenSection("\\S");
    a.PutLong("L", -42);
    a.PutFloat("F", 0.1f);
    a.PutDouble("D", 1.0 / 3.0);
    a.PutLongPair("P", 5, 1);
    a.PutFloatLong("FL", 2.5f, 7);
    a.PutString("Hex", " 0x1F ");
    a.PutString("Big", "40000");
    a.PutString("Comma", "3,5");
    a.PutString("Bad", "12a");
    a.PutString("Date", "29.02.2004 10:00:00");
    a.PutString("BadDate", "29.02.2003 10:00:00");
    const time_t now = 1700000000;
    a.PutDate("Now", now);

    std::string text;
    a.GetString("F", text);
    EXPECT_EQ(text, "0.1");
    a.GetString("D", text);
    EXPECT_EQ(text, "0.3333333333333333");
    a.GetString("P", text);
    EXPECT_EQ(text, "5;1");
    a.GetString("FL", text);
    EXPECT_EQ(text, "2.5;7");

    long l = 0;
    EXPECT_TRUE(a.GetLong("L", l));
    EXPECT_EQ(l, -42);
    EXPECT_TRUE(a.GetLong("Hex", l));
    EXPECT_EQ(l, 31);
    l = 9;
    EXPECT_FALSE(a.GetLong("Bad", l));
    EXPECT_FALSE(a.GetLong("Missing", l));
    EXPECT_EQ(l, 9);
    int16_t s = 0;
    EXPECT_FALSE(a.GetShort("Big", s));
    EXPECT_TRUE(a.GetShort("L", s));
    EXPECT_EQ(s, -42);
    double d = 0;
    EXPECT_TRUE(a.GetDouble("Comma", d));
    EXPECT_EQ(d, 3.5);
    EXPECT_TRUE(a.GetDouble("D", d));
    EXPECT_EQ(d, 1.0 / 3.0);
    float f = 0;
    EXPECT_TRUE(a.GetFloat("F", f));
    EXPECT_EQ(f, 0.1f);
    long p1 = 0, p2 = 0;
    EXPECT_TRUE(a.GetLongPair("P", p1, p2));
    EXPECT_EQ(p1, 5);
    EXPECT_EQ(p2, 1);
    EXPECT_FALSE(a.GetLongPair("L", p1, p2));
    long fl = 0;
    EXPECT_TRUE(a.GetFloatLong("FL", f, fl));
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(fl, 7);
    time_t t = 5;
    EXPECT_TRUE(a.GetDate("Now", t));
    EXPECT_EQ(t, now);
    EXPECT_TRUE(a.GetDate("BadDate", t)); // the key exists: true, with time 0
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(a.GetDate("Date", t));
    EXPECT_NE(t, 0);
}

TEST(ArchiveObject, BinaryLimitsAndCapacity)
{
    CVyArchive a;
    a.OpenSection("\\S");
    std::vector<uint8_t> big(0x40000, 0xAB);
    EXPECT_FALSE(a.PutBinary("Zero", big.data(), 0));
    EXPECT_FALSE(a.PutBinary("TooBig", big.data(), 0x40001));
    EXPECT_TRUE(a.PutBinary("Max", big.data(), 0x40000));
    size_t len = 77;
    EXPECT_FALSE(a.GetBinary("Max", nullptr, 0, len)); // held, but above what a get hands out
    EXPECT_EQ(len, 0u);
    EXPECT_TRUE(a.PutBinary("Fits", big.data(), 0x3FFFF));
    EXPECT_TRUE(a.GetBinary("Fits", nullptr, 0, len));
    EXPECT_EQ(len, 0x3FFFFu);

    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    a.PutBinary("B", bytes, 5);
    uint8_t small[4] = {9, 9, 9, 9};
    EXPECT_FALSE(a.GetBinary("B", small, sizeof small, len)); // larger than the buffer
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(small[0], 9);
    uint8_t exact[5] = {};
    EXPECT_TRUE(a.GetBinary("B", exact, sizeof exact, len));
    EXPECT_EQ(std::vector<uint8_t>(exact, exact + 5), std::vector<uint8_t>(bytes, bytes + 5));
    len = 33;
    EXPECT_FALSE(a.GetBinary("Missing", exact, sizeof exact, len));
    EXPECT_EQ(len, 33u);
    a.PutString("Text", "abc");
    EXPECT_FALSE(a.GetBinary("Text", exact, sizeof exact, len));
    EXPECT_EQ(len, 0u);
    // Another put under the same key replaces the block; binary puts are not logged.
    a.PutBinary("B", bytes, 2);
    EXPECT_TRUE(a.GetBinary("B", nullptr, 0, len));
    EXPECT_EQ(len, 2u);
    a.EnterSection("\\S");
    EXPECT_EQ(Items(a), (std::vector<std::string>{"Text=abc"}));
}

TEST(ArchiveObject, PackAndUnpackKeepKeysValuesAndBlocks)
{
    CVyArchive a;
    a.OpenSection("\\S");
    a.PutString("First", "1");
    a.PutString("Odd=Key", std::string("va\xFFlue=", 7));
    const uint8_t bytes[3] = {7, 8, 9};
    a.PutBinary("Bin", bytes, 3);
    a.PutString("Hash", "#x");
    const std::vector<std::string> before = Entries(a);
    a.OpenSection("\\Other");
    a.PutLong("N", 5);

    a.PackSections();
    EXPECT_TRUE(a.GetSection(0)->IsPacked());
    a.EnterSection("\\S");
    EXPECT_TRUE(Entries(a).empty());
    a.UnpackSections();
    a.EnterSection("\\S");
    EXPECT_EQ(Entries(a), before);
    size_t len = 0;
    uint8_t back[3] = {};
    ASSERT_TRUE(a.GetBinary("bin", back, 3, len));
    EXPECT_EQ(back[2], 9);
    std::string v;
    ASSERT_TRUE(a.GetString("hash", v));
    EXPECT_EQ(v, "#x");
    a.EnterSection("\\Other");
    long n = 0;
    EXPECT_TRUE(a.GetLong("N", n));
    EXPECT_EQ(n, 5);
}

// A section copied into another, straight from its packed text or from its lists, gives
// the text a put of every entry gives: texts read in their file form, the caller's own
// texts, "#" texts and blocks, written with the escape switch on.
TEST(ArchiveObject, CopyIntoGivesWhatPutsOfEveryEntryGive)
{
    std::string file;
    {
        CVyArchive written;
        written.m_bEscape = 1;
        written.OpenSection("\\S");
        written.PutString("Read", "a\tb;c");
        written.PutString("HashRead", "#y");
        written.PutString("Spaced", " x ");
        ASSERT_TRUE(written.WriteToText(file, "s"));
    }
    CVyArchive source;
    source.m_bEscape = 1;
    ASSERT_TRUE(source.ReadFromText(file));
    ASSERT_TRUE(source.EnterSection("\\S"));
    source.PutString("Own", "tab\there \"q\"");
    source.PutString("Hash", "#x");
    const uint8_t bytes[4] = {0, 255, 10, 13};
    source.PutBinary("Bin", bytes, sizeof bytes);
    source.PutString("Last", "");

    // What a put of every entry of the unpacked section gives.
    auto written = [](const std::function<void(CVyArcSection&)>& fill) {
        CVyArchive target;
        target.m_nFileVersion = 3;
        target.m_bEscape = 1;
        target.OpenSection("\\T");
        fill(*target.GetCurrentSection());
        std::string text;
        EXPECT_TRUE(target.WriteToText(text, "t"));
        return text.substr(text.find("[\\T]"));
    };
    const CVyArcSection& held = *source.GetSection(0);
    const std::string expected = written([&](CVyArcSection& t) {
        for (size_t i = 0; i < held.GetCount(); ++i) {
            const CVyArcSection::CValue& v = held.GetEntry(i);
            if (v.IsBinary())
                t.PutBinary(held.GetName(i), v.block->data(), v.block->size());
            else
                t.PutValue(held.GetName(i), v.text, false, v.bFileForm);
        }
    });
    EXPECT_NE(expected.find("Bin="), std::string::npos) << expected;
    EXPECT_NE(expected.find("Own="), std::string::npos) << expected;

    EXPECT_EQ(written([&](CVyArcSection& t) { held.CopyInto(t); }), expected) << "from the lists";
    source.PackSections();
    ASSERT_TRUE(held.IsPacked());
    EXPECT_EQ(written([&](CVyArcSection& t) { held.CopyInto(t); }), expected) << "from the packed text";
    EXPECT_TRUE(held.IsPacked()) << "the copy leaves the section packed";
    EXPECT_EQ(held.GetCount(), 0u);
}

TEST(ArchiveObject, ProfileExportAndImport)
{
    CVyArchive a;
    a.OpenSection("Plant");
    a.PutString("Scheme", "Standard");
    a.PutString("Empty", "");
    const uint8_t bytes[2] = {1, 2};
    a.PutBinary("Skipped", bytes, 2);
    a.OpenSection("Plant\\Channel.01");
    a.PutLong("Gain", 3);
    a.ExportToProfile("Settings\\SimPlant");

    CRegistry& reg = CRegistry::Instance();
    EXPECT_EQ(reg.GetProfileString("Settings\\SimPlant\\Plant", "Scheme"), "Standard");
    EXPECT_EQ(reg.GetProfileString("Settings\\SimPlant\\Plant\\Channel.01", "Gain"), "3");
    std::string dummy;
    EXPECT_FALSE(reg.GetString(HKey::CurrentUser, reg.GetProfileKey("Settings\\SimPlant\\Plant"), "Skipped", dummy));

    CVyArchive b;
    b.OpenSection("\\Root");
    ASSERT_TRUE(b.ImportFromProfile("Settings\\SimPlant"));
    ASSERT_TRUE(b.EnterSection("\\Root\\Plant"));
    std::string v;
    ASSERT_TRUE(b.GetString("Scheme", v));
    EXPECT_EQ(v, "Standard");
    EXPECT_FALSE(b.GetString("Empty", v)); // empty values are not imported
    ASSERT_TRUE(b.EnterSection("\\Root\\Plant\\Channel.01"));
    long n = 0;
    EXPECT_TRUE(b.GetLong("Gain", n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(b.ImportFromProfile("Settings\\Nothing"));
}

// A generated archive: many sections, unique keys of every value form, written and read
// back identical; a description-tree file whose repeated "node" and "item" lines only
// the item log keeps.
TEST(ArchiveObject, GeneratedArchiveRoundTrip)
{
    std::mt19937 rng(42);
    CVyArchive a;
    a.m_bEscape = 1;
    a.m_bCheckSum = 1;
    for (int s = 0; s < 40; ++s) {
        a.OpenSection("\\Devices\\Dev" + std::to_string(s));
        for (int k = 0; k < 25; ++k) {
            const std::string key = "Key" + std::to_string(k);
            switch (rng() % 4) {
            case 0: {
                std::string text(rng() % 200, ' ');
                for (char& c : text)
                    c = static_cast<char>(32 + rng() % 95);
                a.PutString(key, text + "."); // a short text loses end blanks on reading
                break;
            }
            case 1:
                a.PutDouble(key, static_cast<double>(rng()) / 7.0);
                break;
            case 2: {
                std::vector<uint8_t> bytes(1 + rng() % 100);
                for (auto& x : bytes)
                    x = static_cast<uint8_t>(rng());
                a.PutBinary(key, bytes.data(), bytes.size());
                break;
            }
            default:
                a.PutString(key, "#\xC3\xA4\t" + std::to_string(rng()));
                break;
            }
        }
    }
    const auto dir = TempDir();
    ASSERT_TRUE(a.Write((dir / "gen.arc").c_str()));
    CVyArchive b;
    b.m_bEscape = 1;
    ASSERT_TRUE(b.Read((dir / "gen.arc").c_str()));
    ASSERT_EQ(b.GetSectionCount(), a.GetSectionCount());
    size_t compared = 0;
    for (size_t s = 0; s < a.GetSectionCount(); ++s) {
        EXPECT_EQ(b.GetSectionPath(s), a.GetSectionPath(s));
        a.EnterSection(a.GetSectionPath(s));
        b.EnterSection(b.GetSectionPath(s));
        std::string key, put;
        while (a.GetNextEntry(key, put)) { // the value as it was put
            if (a.GetCurrentSection()->GetBinary(key)) {
                uint8_t buf1[128], buf2[128];
                size_t l1 = 0, l2 = 0;
                ASSERT_TRUE(a.GetBinary(key, buf1, sizeof buf1, l1));
                ASSERT_TRUE(b.GetBinary(key, buf2, sizeof buf2, l2));
                ASSERT_EQ(l1, l2);
                EXPECT_EQ(0, std::memcmp(buf1, buf2, l1));
            } else {
                std::string back;
                ASSERT_TRUE(b.GetString(key, back));
                EXPECT_EQ(back, put) << key;
            }
            ++compared;
        }
    }
    EXPECT_EQ(compared, 40u * 25u);
    EXPECT_EQ(b.m_nCheckSum, a.m_nCheckSum); // the stored checksum is kept

    // What was read is written again without escaping it a second time: a third
    // archive read from that file holds the same values.
    ASSERT_TRUE(b.Write((dir / "gen2.arc").c_str()));
    CVyArchive c3;
    c3.m_bEscape = 1;
    ASSERT_TRUE(c3.Read((dir / "gen2.arc").c_str()));
    ASSERT_EQ(c3.GetSectionCount(), a.GetSectionCount());
    for (size_t s = 0; s < a.GetSectionCount(); ++s) {
        a.EnterSection(a.GetSectionPath(s));
        c3.EnterSection(a.GetSectionPath(s));
        std::string key, put, back;
        while (a.GetNextEntry(key, put)) {
            if (!a.GetCurrentSection()->GetBinary(key)) {
                ASSERT_TRUE(c3.GetString(key, back));
                EXPECT_EQ(back, put) << key;
            }
        }
    }
    const std::string first = ReadAll(dir / "gen.arc");
    EXPECT_GT(first.size(), 50000u);

    // Description tree with repeated keys.
    std::string tree = "[VyArcHdr]\r\nFileType=Tree\r\nFileVersion=1\r\nToolVersion=x\r\nFileName=t.vkm\r\n"
                       "FileDate=01.01.2020 00:00:00\r\nCheckSum=0\r\nDataCrypt=0\r\n\r\n";
    std::vector<std::string> expectedLog;
    for (int s = 0; s < 5; ++s) {
        tree += "[\\Node" + std::to_string(s) + "]\r\nName=N" + std::to_string(s) + "\r\n";
        for (int i = 0; i < 6; ++i) {
            const std::string key = i % 2 ? "item" : "node";
            tree += key + "=\\Node" + std::to_string(s) + "\\" + std::to_string(i) + "\r\n";
        }
        tree += "\r\n";
    }
    WriteAll(dir / "t.vkm", tree);
    CVyArchive c;
    ASSERT_TRUE(c.Read((dir / "t.vkm").c_str()));
    ASSERT_TRUE(c.EnterSection("\\node3"));
    EXPECT_EQ(Items(c, "node|item"),
              (std::vector<std::string>{"node=\\Node3\\0", "item=\\Node3\\1", "node=\\Node3\\2", "item=\\Node3\\3",
                                        "node=\\Node3\\4", "item=\\Node3\\5"}));
    EXPECT_EQ(Entries(c), (std::vector<std::string>{"Name=N3", "node=\\Node3\\4", "item=\\Node3\\5"}));
}

} // namespace
