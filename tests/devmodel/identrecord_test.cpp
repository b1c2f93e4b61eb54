// Identification records: the Modbus identification record, the nameplate and the
// ISO 1745 identification filling the descriptor.
#include "devicetest.h"

#include "devmodel/devicetype.h"
#include "devmodel/identrecord.h"

#include <cstring>
#include <string>

namespace {

// The defaults are the numbers the expected texts rely on: word 1 = 12 ends the software code as
// "000012", word 2 = 3 is read back as the operating version and word 4 = 5 as the sub version.
// Word 5 is not set here, so a new default must not disturb the tests that pass only a code.
IdentRecord Ident(int code, int w0 = 0, int w1 = 12, int w2 = 3, int w4 = 5, int w6 = 0, int w7 = 2)
{
    IdentRecord r;
    r.wWords[0] = static_cast<int16_t>(w0);
    r.wWords[1] = static_cast<int16_t>(w1);
    r.wWords[2] = static_cast<int16_t>(w2);
    r.wWords[3] = static_cast<int16_t>(code);
    r.wWords[4] = static_cast<int16_t>(w4);
    r.wWords[6] = static_cast<int16_t>(w6);
    r.wWords[7] = static_cast<int16_t>(w7);
    return r;
}

// The serials and the value go in through the record's own setters, while bytes 25 to 28 are
// written raw because the software code is made from their hex digits. A text of "\x01" gives a
// record without a usable order code, which lets a test look at the other fields alone.
NameplateRecord Nameplate(const char* text, int32_t serial, uint16_t serial2, int32_t value, uint8_t b25 = 0,
                          uint8_t b26 = 0, uint8_t b27 = 0, uint8_t b28 = 0)
{
    NameplateRecord r;
    // The copy carries no terminator and is capped at the text field, so a longer text cannot run
    // over what follows it. A text shorter than the field counts on the bytes behind it being
    // zero.
    std::memcpy(r.bytes, text, std::min<size_t>(std::strlen(text), NameplateRecord::kTextLength));
    r.SetSerial(serial);
    r.SetSerial2(serial2);
    r.SetValue(value);
    r.bytes[25] = b25;
    r.bytes[26] = b26;
    r.bytes[27] = b27;
    r.bytes[28] = b28;
    return r;
}

// The code sits in word 3 as in the Modbus record, but words 4 and 5 carry firmware and operating
// version here. The digit field is left alone; a test that needs it fills it before passing the
// record on.
IsoIdentRecord Iso(int code, int firmware, int opVersion, int w0 = 0)
{
    IsoIdentRecord r;
    r.wWords[0] = static_cast<int16_t>(w0);
    r.wWords[3] = static_cast<int16_t>(code);
    r.wWords[4] = static_cast<int16_t>(firmware);
    r.wWords[5] = static_cast<int16_t>(opVersion);
    return r;
}

} // namespace

using IdentTest = DeviceTest;

// Goes there and back: the device code gives a type and an order code, then the order code alone
// must give the same type. A type added to one direction only fails here.
TEST_F(IdentTest, DeviceCodesGiveTypesWhoseCodesDecodeToTheSameType)
{
    struct Row
    {
        int code, type;
    };
    // The last three codes must give type 99. Code 103 directly follows the known 102, so a lookup
    // by range instead of by exact code would show.
    const Row rows[] = {
        {100, 0},     {101, 8},     {102, 53},    {120, 1},     {121, 11},    {130, 2},     {140, 3},     {141, 10},
        {142, 18},    {143, 47},    {144, 52},    {150, 4},     {160, 20},    {170, 22},    {171, 23},    {172, 24},
        {173, 42},    {174, 48},    {175, 50},    {200, 5},     {210, 21},    {211, 30},    {212, 31},    {213, 44},
        {215, 27},    {250, 100},   {300, 40},    {350, 36},    {351, 37},    {1000, 1000}, {1001, 1001}, {1003, 1003},
        {1004, 1004}, {1020, 1020}, {1022, 1022}, {1025, 1025}, {1026, 1026}, {1030, 1030}, {1031, 1031}, {1035, 1035},
        {1036, 1036}, {1040, 1040}, {1041, 1041}, {1042, 1042}, {1043, 1043}, {1044, 1044}, {1045, 1045}, {0, 99},
        {103, 99},    {9999, 99},
    };
    for (const Row& r : rows) {
        // Seven option words per code, with bits in the low byte, the high byte and both, since
        // option bits may change digits of the order code but not the type.
        for (int w0 : {0, 2, 3, 6, 7, 0x0300, 0x0F0F}) {
            CDeviceType d;
            d.SetFromIdentRecord(Ident(r.code, w0));
            EXPECT_EQ(d.m_nType, r.type) << r.code;
            // An unknown device code leaves the order code empty, as the 9999 row of
            // FixedCodesAndSoftwareTexts shows, so there is nothing to decode back.
            if (r.type == CDeviceType::kNoType || IsTypeIn(r.type, {TYPE_UJ42, TYPE_UJ43, TYPE_UJ44, TYPE_UJ45}))
                continue; // these modules exist as JR58 codes of the Brisa edition only
            // What the caller does next: derive type and options from the code.
            d.SetFromOrderCode(false);
            EXPECT_EQ(d.m_nType, r.type) << r.code << " w0 " << w0 << " code " << d.m_strHwCode;
        }
    }
}

TEST_F(IdentTest, OptionBitsOfOrdinaryAndModularDevices)
{
    CDeviceType m;
    m.SetFromIdentRecord(Ident(213, 2, 12, 3, 5, 0, 7));
    EXPECT_EQ(m.m_nType, TYPE_DOV);
    EXPECT_EQ(m.m_strHwCode[9], '3');
    EXPECT_EQ(m.m_strHwVersion, "7");
    // The identification record brings no serial number, so the text is all zeros in the
    // nameplate's layout of nine digits, a blank and four digits.
    EXPECT_EQ(m.m_strSerial, "000000000 0000");
    EXPECT_EQ(m.m_bNotIdentified, 1); // only Npx and ordinary/Sinta-line controllers clear it
    m.SetFromOrderCode(false);
    EXPECT_EQ(m.m_nInput, 2);
    EXPECT_EQ(m.m_nBus, 3);

    CDeviceType a;
    // Option word 3 sets the two lowest bits. Either bit alone gives '2' at index 7, as the rows
    // below show for 1 and 2, and both together give '4'. The raw word is also kept as the
    // hardware option.
    a.SetFromIdentRecord(Ident(100, 3));
    EXPECT_EQ(a.m_nType, TYPE_QV40);
    EXPECT_EQ(a.m_strHwCode[7], '4');
    EXPECT_EQ(a.m_bNotIdentified, 0);
    EXPECT_EQ(a.m_nHwOption, 3);
    EXPECT_EQ(a.m_nSwVersion, 12);
    EXPECT_EQ(a.m_nOpVersion, 3);
    EXPECT_EQ(a.m_nSwSubVersion, 5);
    EXPECT_EQ(a.m_strSwCode, "SWAR-100-000012");
    EXPECT_EQ(a.m_strHwVersion, "???"); // ordinary controllers have no hardware text
    EXPECT_EQ(a.m_nIdentBlockAddress, 256);

    CDeviceType b;
    // Only high-byte bits are set here, so the digits at 9 and 10 change while the one at 7, which
    // follows the low bits, stays '0'.
    b.SetFromIdentRecord(Ident(100, 0x0300));
    EXPECT_EQ(b.m_strHwCode[9], '1');
    EXPECT_EQ(b.m_strHwCode[10], '1');
    EXPECT_EQ(b.m_strHwCode[7], '0');

    struct Row
    {
        int code, w0;
        size_t pos;
        char c;
    };
    // The same bit gives different digits for different codes: 0x0400 puts '1' at index 10 for 170
    // but '2' for 171. Where two bits compete one wins: for 170, 0x0100 gives '1', 0x0200 gives
    // '2' and both together give '1'. Code 121 has '3' at index 11 with or without 0x0400.
    const Row rows[] = {
        {100, 0x0800, 9, '1'},  {100, 0x0400, 11, '2'}, {100, 1, 7, '2'},
        {100, 2, 7, '2'},       {121, 0, 11, '3'},      {121, 0x0400, 11, '3'},
        {170, 0x0100, 9, '1'},  {170, 0x0200, 9, '2'},  {170, 0x0300, 9, '1'},
        {170, 0x0800, 10, '2'}, {170, 0x0400, 10, '1'}, {171, 0x0400, 10, '2'},
        {170, 0x0002, 7, '4'},  {170, 0, 7, '2'},       {174, 0, 7, '4'},
        {171, 0x0004, 7, '4'},  {172, 0x0008, 7, '2'},  {172, 0x000C, 7, '2'},
        {171, 0, 7, '0'},       {173, 0x0F0F, 7, '0'}, // FY35 takes no bits
    };
    for (const Row& r : rows) {
        CDeviceType d;
        d.SetFromIdentRecord(Ident(r.code, r.w0));
        EXPECT_EQ(d.m_strHwCode[r.pos], r.c) << r.code << " w0 " << r.w0;
    }
}

TEST_F(IdentTest, DlMarkerSendsTheVersionsToTheDlFields)
{
    CDeviceType d;
    // A version set beforehand shows that a DL-marked record leaves the ordinary field alone: 7
    // must survive although the record carries 4. The software version likewise keeps its initial
    // -1.
    d.m_nOpVersion = 7;
    d.SetFromIdentRecord(Ident(170, 0, 31, 4, 2, IdentRecord::kDlMarker));
    EXPECT_EQ(d.m_bDlIdent, 1);
    EXPECT_EQ(d.m_bFwIdent, 0);
    EXPECT_EQ(d.m_nDlSwVersion, 31);
    EXPECT_EQ(d.m_nDlOpVersion, 4);
    EXPECT_EQ(d.m_nDlSwSubVersion, 2);
    EXPECT_EQ(d.m_nOpVersion, 7);
    EXPECT_EQ(d.m_nSwVersion, -1);

    CDeviceType f;
    f.SetFromIdentRecord(Ident(170, 0, 31, 4, IdentRecord::kNoValue, IdentRecord::kFwMarker, IdentRecord::kNoValue));
    EXPECT_EQ(f.m_bFwIdent, 1);
    EXPECT_EQ(f.m_nOpVersion, 4);
    EXPECT_EQ(f.m_nSwSubVersion, 0);
    EXPECT_EQ(f.m_strHwVersion, "???");

    // Families with plain version words ignore the marker.
    CDeviceType h;
    // Word 7 holds two characters with the first in the low byte, so 'A' | 'B' << 8 reads "AB".
    h.SetFromIdentRecord(Ident(350, 0, 20, 2, 1, IdentRecord::kDlMarker, 'A' | ('B' << 8)));
    EXPECT_EQ(h.m_nOpVersion, 2);
    EXPECT_EQ(h.m_nDlOpVersion, -1);
    EXPECT_EQ(h.m_strHwVersion, "AB");
    EXPECT_EQ(h.m_strHwCode, "HLM4C01000000000");
    CDeviceType none;
    none.SetFromIdentRecord(Ident(350, 0, 20, 2, 1, 0, IdentRecord::kNoValue));
    EXPECT_EQ(none.m_strHwVersion, "???");
}

TEST_F(IdentTest, FixedCodesAndSoftwareTexts)
{
    struct Row
    {
        int code, w0;
        const char* hwCode;
        const char* swCode;
    };
    // The software text keeps 15 characters: the four letters of SN40 leave five digits for the
    // version, "00012", where the three digits of 200 leave six, "000012". For code 200 the option
    // word changes the order code itself, 2 giving 100 and 3 giving 110.
    const Row rows[] = {
        {200, 2, "70 20 100", "SWAR-200-000012"},
        {200, 3, "70 20 110", "SWAR-200-000012"},
        {215, 6, "70 30 206", "SWAR-215-000012"},
        {215, 9, "70 30 203", "SWAR-215-000012"},
        {250, 0, "QVVC-SPS-00000-000", "SWAR-SPS-000012"},
        {1000, 0, "SN40-112-00000-000", "SWAR-SN40-00012"},
        {1004, 0, "SN40-114-00000-000", "SWAR-SN40-00012"},
        {1040, 0, "SN40-000-40000-000", "0000000000"},
        {300, 0, "Q108-000-000000", "SWAR-300-000012"},
        {9999, 0, "", "0000 000 00000"}, // string 62457; no UI library is loaded here
    };
    for (const Row& r : rows) {
        CDeviceType d;
        d.SetFromIdentRecord(Ident(r.code, r.w0));
        EXPECT_EQ(d.m_strHwCode, r.hwCode) << r.code;
        EXPECT_EQ(d.m_strSwCode, r.swCode) << r.code;
    }
    CDeviceType n;
    // The record does carry versions 12, 3 and 5, but for an unknown device code none of them is
    // taken over and the fields stay at -1.
    n.SetFromIdentRecord(Ident(9999));
    EXPECT_EQ(n.m_nOpVersion, -1);
    EXPECT_EQ(n.m_nSwVersion, -1);
    EXPECT_EQ(n.m_nSwSubVersion, -1);

    // The edition has to be set before the records are read, because the order code is built for
    // the edition in force. The UJ44 check at the end makes the round trip that the first test
    // skips for these types.
    SEditions brisa;
    brisa.brisa = true;
    ApplyEditions(brisa);
    CDeviceType c;
    c.SetFromIdentRecord(Ident(1003));
    EXPECT_EQ(c.m_strHwCode, "JR58130000");
    CDeviceType m;
    m.SetFromIdentRecord(Ident(1044));
    EXPECT_EQ(m.m_strHwCode, "JR58440000");
    m.SetFromOrderCode(false);
    EXPECT_EQ(m.m_nType, TYPE_UJ44);
}

TEST_F(IdentTest, NameplateFillsCodeSerialValueAndSoftware)
{
    CDeviceType d;
    d.m_nType = TYPE_QV40;
    // The nameplate text has no dashes; they are put in after 4, 3 and 5 characters, so QV40 005
    // 10000 000 becomes "QV40-005-10000-000". The bytes 0x12 0x34 0x56 are read as the digits
    // 123456: the 1 ends the group "001", then come 23456 and a closing 0.
    d.SetFromNameplate(Nameplate("QV4000510000000", 123456, 42, -7, 0x12, 0x34, 0x56));
    EXPECT_EQ(d.m_strHwCode, "QV40-005-10000-000");
    EXPECT_EQ(d.m_nType, TYPE_QV40);
    EXPECT_EQ(d.m_strSerial, "000123456 0042");
    EXPECT_EQ(d.m_nNameplateValue, -7);
    EXPECT_EQ(d.m_strSwCode, "SWAR-001-234560");

    // A control or non-ASCII byte before the end: no order code, the rest still counts.
    for (const char* bad : {"QV40\t0510000000", "QV40\x80"
                                                "0510000000"}) {
        // The second text is split into two literals because a hex escape takes all hex digits
        // behind it, and \x80 would swallow the 0510000000. Type and code are set beforehand to
        // show that both are kept.
        CDeviceType k;
        k.m_nType = TYPE_QV90;
        k.m_strHwCode = "QV90-000-00000-000";
        k.SetFromNameplate(Nameplate(bad, 5, 6, 9, 0x11, 0x22, 0x33));
        EXPECT_EQ(k.m_strHwCode, "QV90-000-00000-000");
        EXPECT_EQ(k.m_nType, TYPE_QV90);
        EXPECT_EQ(k.m_strSerial, "000000005 0006");
        EXPECT_EQ(k.m_nNameplateValue, 9);
        EXPECT_EQ(k.m_strSwCode, "SWAR-001-122330");
    }

    // A zero byte ends the text; byte 27 = 0 leaves the software code.
    CDeviceType z;
    z.m_strSwCode = "keep";
    z.SetFromNameplate(Nameplate("QV40", 1, 2, 3));
    EXPECT_EQ(z.m_strHwCode, "QV40");
    EXPECT_EQ(z.m_strSwCode, "keep");

    // The TX38 and the QV20B use their own template and byte 28.
    for (int type : {TYPE_TX38, TYPE_QV20B}) {
        CDeviceType t;
        t.m_nType = type;
        t.m_strSwCode = "keep";
        // Byte 28 decides here: while it is 0 the old code stays, although bytes 25 to 27 are
        // filled. With 0x56 the code is made of 12 and 34 in hex, byte 27 as a character and 56 in
        // hex.
        t.SetFromNameplate(Nameplate("\x01", 1, 2, 3, 0x12, 0x34, 'K', 0));
        EXPECT_EQ(t.m_strSwCode, "keep");
        t.SetFromNameplate(Nameplate("\x01", 1, 2, 3, 0x12, 0x34, 'K', 0x56));
        EXPECT_EQ(t.m_strSwCode, "RTW-1234-K-56");
    }

    // DL-marked devices keep the nameplate's software code apart.
    CDeviceType dl;
    // The flag is set by hand; SetFromIdentRecord sets it for a record with the DL marker. The
    // record therefore has to be read before the nameplate, or the software code lands in the
    // ordinary field.
    dl.m_bDlIdent = 1;
    dl.m_strSwCode = "own";
    dl.SetFromNameplate(Nameplate("\x01", 1, 2, 3, 0x12, 0x34, 0x56));
    EXPECT_EQ(dl.m_strSwCode, "own");
    EXPECT_EQ(dl.m_strDlSwCode, "SWAR-001-234560");
}

TEST_F(IdentTest, NameplateRefinesTheTypeAndDatesHlmDevices)
{
    struct Row
    {
        const char* text;
        int before;
        int after;
        bool pardell;
    };
    // The character after HLM picks the type: 6 gives 45, K gives 37 and V gives 51. P gives 46 in
    // the Pardell edition and 99 otherwise. For FY35 and QV50 the closing digits count, 043 giving
    // type 43 and 038 giving 38. An unknown prefix such as TQ50 drops the type to 99.
    const Row rows[] = {
        {"HLM6C0100000000", 36, 45, false}, {"HLMKC0100000000", 36, 37, false}, {"HLMVC0100000000", 36, 51, false},
        {"HLMPC0100000000", 36, 99, false}, {"HLMPC0100000000", 36, 46, true},  {"FY3500010000043", 42, 43, false},
        {"QV5000010000038", 1, 38, false},  {"TQ5000010000000", 1, 99, false},  {"QV9000010000000", 2, 2, false},
    };
    for (const Row& r : rows) {
        SEditions e;
        e.pardell = r.pardell;
        ApplyEditions(e);
        CDeviceType d;
        d.m_nType = r.before;
        d.SetFromNameplate(Nameplate(r.text, 0, 0, 0));
        EXPECT_EQ(d.m_nType, r.after) << r.text;
    }
    ApplyEditions({});
    CDeviceType h;
    h.m_nType = TYPE_HLM4;
    // For this device the serial fields hold a date: the day in the upper 16 bits, the month in
    // the lower and the year in the second serial, so (14 << 16) | 3 with 2021 reads 14.03.2021.
    h.SetFromNameplate(Nameplate("HLM4C0100000000", (14 << 16) | 3, 2021, 0));
    EXPECT_EQ(h.m_strSerial, "14.03.2021");
    EXPECT_EQ(h.m_strHwCode, "HLM4C0100000000");
}

TEST_F(IdentTest, IsoIdentification)
{
    struct Row
    {
        int code, firmware, opVersion, type, bus, expectedVersion;
    };
    // How the version word counts depends on code and firmware. For 7276, firmware 23 gives the
    // word plus one (5 gives 6), while 19 and 22 give a fixed 1 and 2. For 7320, firmware 11 takes
    // the word as it is (5 gives 5), while 9 and 10 give 1 and 2. A word of 0 for 7318 or 7384
    // gives version 1.
    const Row rows[] = {
        {7276, 19, 0, 13, 6, 1}, {7276, 22, 0, 13, 6, 2}, {7276, 23, 5, 13, 6, 6}, {7275, 20, 0, 13, 0, 2},
        {7275, 21, 7, 13, 0, 8}, {7277, 23, 0, 13, 3, 2}, {7341, 13, 0, 13, 7, 2}, {7341, 14, 3, 13, 7, 4},
        {7320, 9, 5, 14, 3, 1},  {7320, 10, 5, 14, 3, 2}, {7320, 11, 5, 14, 3, 5}, {7319, 5, 4, 14, 6, 4},
        {7318, 9, 4, 14, 0, 1},  {7318, 12, 4, 14, 0, 4}, {7318, 12, 0, 14, 0, 1}, {7384, 3, 0, 16, 0, 1},
        {7384, 3, 4, 16, 0, 4},
    };
    for (const Row& r : rows) {
        CDeviceType d;
        d.SetFromIsoIdent(Iso(r.code, r.firmware, r.opVersion));
        EXPECT_EQ(d.m_nType, r.type) << r.code;
        EXPECT_EQ(d.m_nBus, r.bus) << r.code;
        EXPECT_EQ(d.m_nOpVersion, r.expectedVersion) << r.code << " fw " << r.firmware;
        EXPECT_EQ(d.m_nSwVersion, r.firmware);
    }

    CDeviceType q;
    IsoIdentRecord rec = Iso(7384, 3, 1);
    // The four digits have no terminator and fill the order code from the second digit of its
    // first group on: 1 and 2 end "012", 3 and 4 start "34000". Decoding gives them back as
    // hardware version, power, bus and option.
    std::memcpy(rec.cDigits, "1234", 4);
    q.SetFromIsoIdent(rec);
    EXPECT_EQ(q.m_strHwCode, "QV98-012-34000-000");
    EXPECT_EQ(q.m_strSwCode, "SWAR-7-384-03");
    q.SetFromOrderCode(false);
    EXPECT_EQ(q.m_nType, TYPE_QV98);
    EXPECT_EQ(q.m_nHwVersion, 1);
    EXPECT_EQ(q.m_nPower, 2);
    EXPECT_EQ(q.m_nBus, 3);
    EXPECT_EQ(q.m_nOption, 4);

    CDeviceType c;
    c.SetFromIsoIdent(Iso(7276, 19, 0, 102));
    EXPECT_EQ(c.m_strHwCode, "QV80-000-60200-000");
    c.SetFromOrderCode(false);
    EXPECT_EQ(c.m_nType, TYPE_QV800);
    EXPECT_EQ(c.m_nBus, 6);
    EXPECT_EQ(c.m_nOutput, 2);

    CDeviceType u;
    u.m_nType = TYPE_QV42;
    // An unknown code keeps the type set before and gives an order code of X characters, yet the
    // software code is still formed from the code and the firmware: 1234 and 5 give 1-234-05.
    u.SetFromIsoIdent(Iso(1234, 5, 3));
    EXPECT_EQ(u.m_nType, TYPE_QV42);
    EXPECT_EQ(u.m_strHwCode, "XXXX-XXX-XXXXX-XXX");
    EXPECT_EQ(u.m_strSwCode, "SWAR-1-234-05");
}
