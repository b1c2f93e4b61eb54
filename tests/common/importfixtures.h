// Writers of the engineering files other tools make, for the importers' tests, fuzz
// seeds and benchmarks: ".e80" (the Qv800 tool's archive) and ".edw" (the type-22
// tool's fixed record, both layouts). They are written from the file tables alone and
// share nothing with the readers, so that a reader's mistake shows as a difference.
// Plain functions and values; any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace importfixtures {

// ---- ".e80" ------------------------------------------------------------------------------

// How the writer gives a text its length: one byte (below 255), 255 and a 16-bit length,
// 255, 65535 and a 32-bit length, or 16-bit characters (255, 65534, then a one-byte length).
enum class ETextForm { Byte, Word, DWord, Wide };

// The record's kind decides which of these fields reach the file (see the switch in MakeE80):
// nValue16 alone, nValue16 or nValue32 followed by nWord2, or strText. A field the kind doesn't
// use is ignored.
struct SE80Value
{
    uint16_t nValue16 = 0;
    uint32_t nValue32 = 0;
    uint16_t nWord2 = 0;
    std::string strText;
};

// One record the file holds, in file order.
struct SE80Record
{
    // Unique in the list, since SE80File::values is looked up by it; a channel's record carries
    // the channel as a suffix, such as "c100.3".
    std::string strName;
    int nChannel = 0;
    int nKind = 0;
    int nMinVersion = 0;
    // 0 for a record that doesn't depend on the variant, 17 or 18 for the two sets of bus records
    // that IsPresent chooses between.
    int nGroup = 0;
};

// The expected list in file order, from the file table: "name:kind[:minimum version]".
inline std::vector<SE80Record> E80Records()
{
    const char* const device =
        "c900:0 c900_32:1 c901:2 c904:0 c904_4:1 c904_3:1:5 c904_2:1:5 c904_1:1:2 c902:0 c902_32:1 c903:2 c302:3 "
        "c500:0 c500_4:1 c500_3:1 c500_2:1 c500_1:1 c530:0 c530_4:1 c530_3:1 c530_2:1 c530_816:0 c530_816_4:1 "
        "c530_816_3:1 c530_816_2:1 c151:0 c151_4:1 c151_3:1 c151_2:1 c151_1:1:3 c150:2";
    const char* const channel =
        "c100:0 c100_43:1 c100_2:1 c100_1:1 c101:0 c101_4:1 c101_3:1 c101_2:1 c101_1:1 c700:0 c700_4:1 c700_3:1 "
        "c700_2:1 c700_1:1 c180:0 c180_43:1:5 c180_3:1 c180_816:0 c180_816_43:1 c200:0 c200_43:1 c200_2:1 c205:0 "
        "c205_4:1 c205_3:1 c205_2:1 c190:0 c190_2:1 c190_1:1 c201:3 c202:3 c213:3 c214:3 c210:3 c600:0 c600_43:1 "
        "c600_2:1 c600_1:1 c601:0 c601_4:1 c601_3:1 c601_2:1 c601_1:1 c602:0:5 c602_43:1:5 c602_2:1:5 c602_1:1:5 "
        "c603:0:5 c603_43:1:5 c603_2:1:5 c603_1:1:5 c604:0:5 c604_43:1:5 c604_2:1:5 c604_1:1:5 x0:3:5 x100:3:5 "
        "c540:0:5 c540_3:1:5 c540_1:1:5";
    const char* const par =
        "w0 w100 w2 grwp grwm grw2 xsh tpuls tm xsd1 lw xsd2 xsh1 xsh2 ymin ymax y0 yh lyh yoptm dyopt popt oxsd "
        "trig1 xp1_0 tn1_0 tv1_0 t1_0 xp2_0 tn2_0 tv2_0 t2_0 xp1_1 tn1_1 tv1_1 t1_1 xp2_1 tn2_1 tv2_1 t2_1 ya wa "
        "tpa x1in x1out x2in x2out lim_l lim_h lim_xsd lim_ll lim_hh lim_hc";
    // Splits a list at the blanks and each item at its colons. "c904_3:1:5" for channel 0 gives
    // the name "c904_3", kind 1 and minimum version 5; "c100:0" for channel 2 gives "c100.2", kind
    // 0 and minimum version 0.
    auto parse = [](const char* list, int ch, std::vector<SE80Record>& out) {
        std::istringstream in(list);
        for (std::string item; in >> item;) {
            SE80Record r;
            const size_t a = item.find(':');
            const size_t b = item.find(':', a + 1);
            r.strName = item.substr(0, a) + (ch ? "." + std::to_string(ch) : "");
            r.nChannel = ch;
            r.nKind = std::stoi(item.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
            r.nMinVersion = b == std::string::npos ? 0 : std::stoi(item.substr(b + 1));
            out.push_back(r);
        }
    };
    std::vector<SE80Record> out;
    parse(device, 0, out);
    // The whole channel list is repeated per channel, so all records of channel 1 come before the
    // first of channel 2. The order matters because the file has no names or tags to find a record
    // by.
    for (int ch = 1; ch <= 16; ++ch)
        parse(channel, ch, out);
    out.push_back({"par_wk_enable", 0, 7, 2, 0});
    for (int ch = 1; ch <= 16; ++ch) {
        std::istringstream in(par);
        for (std::string p; in >> p;)
            out.push_back({"par_" + p + "." + std::to_string(ch), ch, p == "popt" ? 6 : 7, 0, 0});
    }
    // The 816 records put that number before the counter, so group 18 begins with "bus_read8161",
    // "bus_write8161", "bus_read8162". Group 17 counts to 64 and so can't produce the same names.
    for (int group : {17, 18})
        for (int n = 1; n <= 64; ++n)
            for (const char* dir : {"read", "write"})
                out.push_back({std::string("bus_") + dir + (group == 18 ? "816" : "") + std::to_string(n), 0, 10, 2, group});
    return out;
}

struct SE80File
{
    uint16_t nFileVersion = 5;
    uint16_t nVariant = 1; // 0: eight channels
    uint16_t nBus = 0;
    uint16_t nOutput = 0;
    // Written as the first header text, and also read by IsPresent, where one particular version
    // changes which bus records the file holds.
    std::string strToolVersion = "3.3.101";
    ETextForm textForm = ETextForm::Byte;
    // Values by record name; a record not named gets SeedValue's.
    std::map<std::string, SE80Value> values;

    // The value written for the i-th record of the list when none is named.
    static SE80Value SeedValue(size_t i)
    {
        // i is the position in the full list, absent records included, so a record keeps its seed
        // whatever the version or variant. Position 51 gives nValue16 = 2 (51 % 7), the bits of
        // 0.5f in nValue32 (51 % 50 = 1, halved) and the text "t51".
        SE80Value v;
        v.nValue16 = static_cast<uint16_t>(i % 7);
        v.nValue32 = std::bit_cast<uint32_t>(static_cast<float>(i % 50) * 0.5f);
        v.nWord2 = 0;
        v.strText = "t" + std::to_string(i);
        return v;
    }
    bool IsPresent(const SE80Record& r) const
    {
        // A minimum version below 3 never removes a record: par_wk_enable, with 2, is written even
        // to a file of version 1, while c904_3, with 5, is missing from a file of version 4.
        if (r.nMinVersion >= 3 && nFileVersion < r.nMinVersion)
            return false;
        if (r.nGroup == 0 || strToolVersion == "3.3.100 Beta")
            return true;
        // Variant 0 drops group 18 and variant 1 drops group 17; with another variant both groups
        // stay, as they do for the tool version tested above.
        return !(nVariant == 0 && r.nGroup == 18) && !(nVariant == 1 && r.nGroup == 17);
    }
};

// Appends to a byte buffer, low byte first whatever the host's byte order: U32(0x12345678) adds 78
// 56 34 12.
class CE80Writer
{
public:
    void U16(uint16_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // The caller picks the form, even a longer one than the text needs, and must keep the length
    // within it: below 255 for Byte and Wide, below 65534 for Word, whose two highest values are
    // markers. bSwap exchanges the two halves of each text byte ('E', 0x45, becomes 0x54) and
    // leaves the length bytes alone.
    void Text(const std::string& text, ETextForm form, bool bSwap = false)
    {
        auto swap = [bSwap](uint8_t b) { return bSwap ? static_cast<uint8_t>((b << 4) | (b >> 4)) : b; };
        const uint32_t n = static_cast<uint32_t>(text.size());
        switch (form) {
        case ETextForm::Byte:
            m_bytes.push_back(static_cast<uint8_t>(n));
            break;
        case ETextForm::Word:
            m_bytes.push_back(0xFF);
            U16(static_cast<uint16_t>(n));
            break;
        case ETextForm::DWord:
            m_bytes.push_back(0xFF);
            U16(0xFFFF);
            U32(n);
            break;
        case ETextForm::Wide:
            m_bytes.push_back(0xFF);
            U16(0xFFFE);
            m_bytes.push_back(static_cast<uint8_t>(n));
            // Each char becomes one 16-bit character with a zero high byte, so the length counts
            // characters and not bytes. The return below keeps the text from being added a second
            // time as single bytes.
            for (char c : text) {
                m_bytes.push_back(swap(static_cast<uint8_t>(c)));
                m_bytes.push_back(swap(0));
            }
            return;
        }
        for (char c : text)
            m_bytes.push_back(swap(static_cast<uint8_t>(c)));
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The bytes of an ".e80" file as the table gives its order.
inline std::vector<uint8_t> MakeE80(const SE80File& f)
{
    CE80Writer w;
    for (int i = 0; i < 6; ++i)
        w.U32(0x1000 + i);
    w.Text("E80", f.textForm);
    w.Text("Archive", f.textForm);
    w.U32(7);
    w.U32(8);
    // The 100 header texts are the ones written with swapped halves; the texts before and after
    // them are plain.
    for (int i = 0; i < 100; ++i)
        w.Text(i == 0 ? f.strToolVersion : "header " + std::to_string(i + 1), f.textForm, true);
    w.Text("Plant", f.textForm);
    w.Text("Line 4", f.textForm);
    w.U32(1700000000u);
    for (const char* t : {"Engineer", "Dept", "Note", "End"})
        w.Text(t, f.textForm);
    // The zero is spelled as uint16_t because the loop needs one element type throughout the
    // braces; a plain 0 would be an int and not compile.
    for (uint16_t v : {f.nFileVersion, uint16_t(0), f.nVariant, f.nBus, f.nOutput})
        w.U16(v);
    for (int i = 0; i < 6; ++i)
        w.U16(static_cast<uint16_t>(100 + i));
    const std::vector<SE80Record> records = E80Records();
    for (size_t i = 0; i < records.size(); ++i) {
        const SE80Record& r = records[i];
        if (!f.IsPresent(r))
            continue;
        // A named value replaces the seed as a whole, so fields the test leaves out are written as
        // 0 or empty. A name that matches no record has no effect.
        const auto it = f.values.find(r.strName);
        const SE80Value v = it != f.values.end() ? it->second : SE80File::SeedValue(i);
        // Kinds differ in width: 2 bytes, 4 (two words) or 6 (32 bits and a word), or a text. One
        // record too many or too few, or of the wrong width, shifts everything after it for a
        // reader.
        switch (r.nKind) {
        case 1:
        case 4:
        case 5:
            w.U16(v.nValue16);
            break;
        case 2:
        case 6:
        case 10:
        case 12:
            w.U16(v.nValue16);
            w.U16(v.nWord2);
            break;
        case 3:
        case 7:
        case 11:
            w.U32(v.nValue32);
            w.U16(v.nWord2);
            break;
        case 8:
        case 9:
            w.Text(v.strText, f.textForm);
            break;
        // Kind 0 takes no bytes, but its record still counts in the list and so in the seed
        // positions.
        default:
            break;
        }
    }
    for (int i = 0; i < 4; ++i)
        w.U32(0);
    return w.Bytes();
}

// ---- ".edw" ------------------------------------------------------------------------------

// The current layout's fields (offsets of the record table).
struct SEdwField
{
    size_t nOffset;
    size_t nWidth;
};
namespace edw {
inline constexpr SEdwField kName{164, 9}, kVersion{173, 51}, kDescription{228, 1001}, kUser{1229, 51};
// Offsets in bytes. From kLimL to kLimLOn there are 32 bytes, room for four doubles, and from
// there to kLimH 8 bytes, room for four 16-bit switches; the kLimH pair is laid out alike.
inline constexpr size_t kLayout = 1332, kInputKind = 1334, kInputCode = 1336, kUnit = 1338, kOut3Fail = 1340,
                        kOut1Function = 1342, kOut3Type = 1344, kOut1Action = 1346, kFrequency = 1348,
                        kLinearisation = 1350, kFunction = 1352, kOut0 = 1354, kOut1 = 1362, kInL = 1370,
                        kInH = 1378, kOuL = 1386, kOuH = 1394, kLimL = 1402, kLimLOn = 1434, kLimH = 1442,
                        kLimHOn = 1474, kHys = 1482, kDel = 1490, kTf = 1498, kBf = 1506, kEtc = 1530, kDp = 1538,
                        kPoints = 1540, kLinIn = 1542, kLinOut = 1614, kPassword = 1734, kPasswordSet = 1742;
} // namespace edw

// A record in the current layout, written field by field; Older() gives the same fields
// in the older layout (the fields it has).
class CEdwRecord
{
public:
    CEdwRecord() : m_bytes(3800, 0) {}
    CEdwRecord& I16(size_t offset, int16_t v)
    {
        // Copied bytewise because the offsets needn't be aligned (kLimL is 1402, no multiple of
        // 8), in the host's byte order. The offset plus the width must stay within the 3800 bytes.
        std::memcpy(&m_bytes[offset], &v, 2);
        return *this;
    }
    CEdwRecord& Double(size_t offset, double v)
    {
        std::memcpy(&m_bytes[offset], &v, 8);
        return *this;
    }
    CEdwRecord& Text(SEdwField f, const std::string& text)
    {
        // Clearing the whole field first removes the rest of a longer earlier text. A text that is
        // too long is cut to the width, and one that fills the field has no zero after it.
        std::memset(&m_bytes[f.nOffset], 0, f.nWidth);
        std::memcpy(&m_bytes[f.nOffset], text.data(), std::min(text.size(), f.nWidth));
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t> Older() const
    {
        std::vector<uint8_t> old(1632, 0);
        // Both layouts agree up to the limits, so this part is copied in one piece, including
        // whatever the caller has set at kLayout.
        std::memcpy(old.data(), m_bytes.data(), 1402);
        auto move = [&](size_t from, size_t to, size_t n) { std::memcpy(&old[to], &m_bytes[from], n); };
        // The older layout takes the first limit and the first switch of each side. That saves
        // three doubles and three switches twice, 2 * (24 + 6) = 60 bytes, which is why every
        // field from kHys on lies 60 bytes lower (1482 becomes 1422). The password fields aren't
        // carried over.
        move(edw::kLimL, 1402, 8);
        move(edw::kLimLOn, 1410, 2);
        move(edw::kLimH, 1412, 8);
        move(edw::kLimHOn, 1420, 2);
        move(edw::kHys, 1422, 8);
        move(edw::kDel, 1430, 8);
        move(edw::kTf, 1438, 8);
        move(edw::kBf, 1446, 8);
        move(edw::kEtc, 1470, 8);
        move(edw::kDp, 1478, 2);
        move(edw::kPoints, 1480, 2);
        move(edw::kLinIn, 1482, 72);
        move(edw::kLinOut, 1554, 72);
        return old;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// ---- ".pro" and ".edg" (the device-library server's engineering text) -------------------

struct SFbBlock
{
    int nNumber;
    int nType;
    std::string strHierarchy; // Qv108: the dotted hierarchy (a Qv98 block is named by its type)
};

struct SFbFile
{
    bool bPro = true;
    std::string strIdent = "version=1 connector=2 power=1 bus=3 output=4 option=5 serial=12345 suffix=7 "
                           "order=QV108-1234";
    std::vector<SFbBlock> blocks;
    // A list of pairs and not a map, so the lines keep the given order and a name may occur twice.
    std::vector<std::pair<std::string, std::string>> values;
};

// Writes the header, ident, block and value lines in that order, with the texts unquoted, so a
// blank or line break in one shows up in the line's structure. With bPro a block {1, 2, "A.B"}
// gives "block 1 type 2 hierarchy A.B"; without it the line ends after the type.
inline std::string MakeFbFile(const SFbFile& f)
{
    std::string out = "# engineering export written by the tests\n";
    out += f.bPro ? "plcexport 1\n" : "engineering 1\n";
    // An empty strIdent leaves the line out altogether, which gives a file without identification.
    if (!f.strIdent.empty())
        out += "ident " + f.strIdent + "\n";
    for (const SFbBlock& b : f.blocks)
        out += "block " + std::to_string(b.nNumber) + " type " + std::to_string(b.nType) +
               (f.bPro ? " hierarchy " + b.strHierarchy : std::string()) + "\n";
    for (const auto& [name, value] : f.values)
        out += "value " + name + " " + value + "\n";
    return out;
}

} // namespace importfixtures
