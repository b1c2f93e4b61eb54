// CE80Import: the ".e80" reader, its expected record list and the transfer into a set.
#include "project/e80import.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/callprotocol.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/codepage.h"
#include "platform/progresssink.h"
#include "platform/regularfile.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

// Decodes the bytes of a parameter file into named records and later copies these into a parameter
// set. The records carry neither name nor tag in the file, so a list built in fixed order says
// what comes next, and the file's version, variant and first header text decide which of its
// records are skipped. Each read goes through a bounds-checked archive that refuses further reads
// once it has failed. An import fills a separate importer and replaces the current one only on
// success, so a bad file leaves the earlier content intact. The transfer works on the records and
// device type the last good import left.
CE80Import g_e80Import;

namespace {

// 16-bit characters (little-endian) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* p, size_t nChars)
{
    // nChars counts 16-bit units, not code points, so p must hold 2 * nChars bytes. The reserve is
    // only a starting size, as a unit can need up to three bytes.
    std::string out;
    out.reserve(nChars);
    // Picks the shortest UTF-8 form: U+00E4 takes the two-byte branch and becomes C3 A4.
    auto put = [&out](uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 0; i < nChars; ++i) {
        const uint32_t c = p[2 * i] | (p[2 * i + 1] << 8);
        // The test on i + 1 keeps a high surrogate in the last unit from reading past the buffer.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nChars) {
            const uint32_t d = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra ++i consumes the low half. When the second unit is no low surrogate, i
                // stays put and that unit is decoded by itself in the next round.
                put(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                ++i;
                continue;
            }
        }
        put(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    return out;
}

// Its own inverse, so the same call encodes and decodes: 0x14 becomes 0x41, the letter A.
uint8_t SwapNibbles(uint8_t b)
{
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

} // namespace

// ---- CE80Archive ------------------------------------------------------------------------

bool CE80Archive::ReadU16(uint16_t& value)
{
    // The failure flag is tested before the length, so after one failure later reads fail too,
    // even where bytes remain. ImportBytes relies on this to check a whole run of reads once.
    // Neither value nor position changes on failure.
    if (m_bFailed || Left() < 2)
        return Fail();
    value = static_cast<uint16_t>(m_pData[m_nPos] | (m_pData[m_nPos + 1] << 8));
    m_nPos += 2;
    return true;
}

bool CE80Archive::ReadU32(uint32_t& value)
{
    if (m_bFailed || Left() < 4)
        return Fail();
    // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as a signed
    // int, would run into the sign bit.
    value = static_cast<uint32_t>(m_pData[m_nPos]) | (static_cast<uint32_t>(m_pData[m_nPos + 1]) << 8) |
            (static_cast<uint32_t>(m_pData[m_nPos + 2]) << 16) | (static_cast<uint32_t>(m_pData[m_nPos + 3]) << 24);
    m_nPos += 4;
    return true;
}

bool CE80Archive::Skip(size_t nBytes)
{
    // Compares with what is left instead of adding to the position, so a huge nBytes cannot wrap
    // around and pass.
    if (m_bFailed || Left() < nBytes)
        return Fail();
    m_nPos += nBytes;
    return true;
}

// The prefix grows in steps of one, three or seven bytes. 300 is stored as FF 2C 01 and 70000 as
// FF FF FF 70 11 01 00; 255 already needs the second form, FF FF 00.
bool CE80Archive::ReadLength(uint32_t& length)
{
    if (m_bFailed || Left() < 1)
        return Fail();
    const uint8_t b = m_pData[m_nPos++];
    if (b < 0xFF) {
        length = b;
        return true;
    }
    uint16_t w = 0;
    if (!ReadU16(w))
        return false;
    // ReadText has consumed one marker before it calls here, so a second one in a row fails. A
    // length of exactly 65534 therefore has to use the 32-bit form.
    if (w == 0xFFFE) // the caller handles the wide marker
        return Fail();
    if (w < 0xFFFF) {
        length = w;
        return true;
    }
    return ReadU32(length);
}

bool CE80Archive::ReadText(std::string& text, bool bSwapNibbles)
{
    if (m_bFailed || Left() < 1)
        return Fail();
    bool bWide = false;
    // The wide marker: byte 255, then 16-bit 65534, then the length prefix again.
    if (m_pData[m_nPos] == 0xFF && Left() >= 3 && m_pData[m_nPos + 1] == 0xFE && m_pData[m_nPos + 2] == 0xFF) {
        bWide = true;
        m_nPos += 3;
    }
    uint32_t length = 0;
    if (!ReadLength(length))
        return false;
    // The length counts characters, two bytes each in wide text. Doubling in 64 bits keeps a
    // length of 0x80000000 from wrapping to 0, and comparing with Left() before the vector is
    // built stops a corrupt length from causing a huge allocation.
    const uint64_t nBytes = bWide ? 2ull * length : length;
    if (nBytes > Left())
        return Fail();
    std::vector<uint8_t> bytes(m_pData + m_nPos, m_pData + m_nPos + nBytes);
    m_nPos += static_cast<size_t>(nBytes);
    // Works on the raw bytes, so it has to run before either character conversion.
    if (bSwapNibbles)
        for (uint8_t& b : bytes)
            b = SwapNibbles(b);
    if (bWide)
        text = Utf16ToUtf8(bytes.data(), length);
    else
        text = platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

// ---- CE80ParamRecord --------------------------------------------------------------------

bool CE80ParamRecord::Serialize(CE80Archive& ar)
{
    // The kind alone fixes how many bytes a record takes: two, four, six, a text or none. A wrong
    // kind would shift every record after it. Members the kind does not read keep their earlier
    // content.
    switch (m_nKind) {
    case 1:
    case 4:
    case 5:
        return ar.ReadU16(m_nValue16);
    case 2:
    case 6:
    case 10:
    case 12:
        return ar.ReadU16(m_nValue16) && ar.ReadU16(m_nWord2);
    case 3:
    case 7:
    case 11:
        return ar.ReadU32(m_nValue32) && ar.ReadU16(m_nWord2);
    case 8:
    case 9:
        return ar.ReadText(m_strText);
    default:
        return true; // kind 0 stores nothing
    }
}

// ---- CE80Import -------------------------------------------------------------------------

std::vector<CE80ParamRecord> CE80Import::BuildExpectedList()
{
    // The order of these tables is the byte order of the file, so a new record must go exactly
    // where the file has it. The names matter only later, when TransferTo looks up the entries.
    struct SDef
    {
        const char* pszName;
        int nKind;
        int nMinVersion;
    };
    static const SDef kDevice[] = {
        {"c900", 0, 0},       {"c900_32", 1, 0},    {"c901", 2, 0},       {"c904", 0, 0},
        {"c904_4", 1, 0},     {"c904_3", 1, 5},     {"c904_2", 1, 5},     {"c904_1", 1, 2},
        {"c902", 0, 0},       {"c902_32", 1, 0},    {"c903", 2, 0},       {"c302", 3, 0},
        {"c500", 0, 0},       {"c500_4", 1, 0},     {"c500_3", 1, 0},     {"c500_2", 1, 0},
        {"c500_1", 1, 0},     {"c530", 0, 0},       {"c530_4", 1, 0},     {"c530_3", 1, 0},
        {"c530_2", 1, 0},     {"c530_816", 0, 0},   {"c530_816_4", 1, 0}, {"c530_816_3", 1, 0},
        {"c530_816_2", 1, 0}, {"c151", 0, 0},       {"c151_4", 1, 0},     {"c151_3", 1, 0},
        {"c151_2", 1, 0},     {"c151_1", 1, 3},     {"c150", 2, 0},
    };
    static const SDef kChannel[] = {
        {"c100", 0, 0},        {"c100_43", 1, 0},  {"c100_2", 1, 0},  {"c100_1", 1, 0},  {"c101", 0, 0},
        {"c101_4", 1, 0},      {"c101_3", 1, 0},   {"c101_2", 1, 0},  {"c101_1", 1, 0},  {"c700", 0, 0},
        {"c700_4", 1, 0},      {"c700_3", 1, 0},   {"c700_2", 1, 0},  {"c700_1", 1, 0},  {"c180", 0, 0},
        {"c180_43", 1, 5},     {"c180_3", 1, 0},   {"c180_816", 0, 0}, {"c180_816_43", 1, 0},
        {"c200", 0, 0},        {"c200_43", 1, 0},  {"c200_2", 1, 0},  {"c205", 0, 0},    {"c205_4", 1, 0},
        {"c205_3", 1, 0},      {"c205_2", 1, 0},   {"c190", 0, 0},    {"c190_2", 1, 0},  {"c190_1", 1, 0},
        {"c201", 3, 0},        {"c202", 3, 0},     {"c213", 3, 0},    {"c214", 3, 0},    {"c210", 3, 0},
        {"c600", 0, 0},        {"c600_43", 1, 0},  {"c600_2", 1, 0},  {"c600_1", 1, 0},  {"c601", 0, 0},
        {"c601_4", 1, 0},      {"c601_3", 1, 0},   {"c601_2", 1, 0},  {"c601_1", 1, 0},  {"c602", 0, 5},
        {"c602_43", 1, 5},     {"c602_2", 1, 5},   {"c602_1", 1, 5},  {"c603", 0, 5},    {"c603_43", 1, 5},
        {"c603_2", 1, 5},      {"c603_1", 1, 5},   {"c604", 0, 5},    {"c604_43", 1, 5}, {"c604_2", 1, 5},
        {"c604_1", 1, 5},      {"x0", 3, 5},       {"x100", 3, 5},    {"c540", 0, 5},    {"c540_3", 1, 5},
        {"c540_1", 1, 5},
    };
    static const char* const kPar[] = {
        "par_w0",     "par_w100",   "par_w2",     "par_grwp",   "par_grwm",   "par_grw2",    "par_xsh",
        "par_tpuls",  "par_tm",     "par_xsd1",   "par_lw",     "par_xsd2",   "par_xsh1",    "par_xsh2",
        "par_ymin",   "par_ymax",   "par_y0",     "par_yh",     "par_lyh",    "par_yoptm",   "par_dyopt",
        "par_popt",   "par_oxsd",   "par_trig1",  "par_xp1_0",  "par_tn1_0",  "par_tv1_0",   "par_t1_0",
        "par_xp2_0",  "par_tn2_0",  "par_tv2_0",  "par_t2_0",   "par_xp1_1",  "par_tn1_1",   "par_tv1_1",
        "par_t1_1",   "par_xp2_1",  "par_tn2_1",  "par_tv2_1",  "par_t2_1",   "par_ya",      "par_wa",
        "par_tpa",    "par_x1in",   "par_x1out",  "par_x2in",   "par_x2out",  "par_lim_l",   "par_lim_h",
        "par_lim_xsd", "par_lim_ll", "par_lim_hh", "par_lim_hc",
    };
    std::vector<CE80ParamRecord> list;
    list.reserve(31 + 16 * 61 + 1 + 16 * 53 + 256);
    for (const SDef& d : kDevice)
        list.emplace_back(d.pszName, 0, d.nKind, d.nMinVersion, 0);
    // Channel by channel, not name by name: c100.1 up to c540_1.1, then c100.2 and so on.
    for (int c = 1; c <= kMaxChannels; ++c)
        for (const SDef& d : kChannel)
            list.emplace_back(std::string(d.pszName) + "." + std::to_string(c), c, d.nKind, d.nMinVersion, 0);
    list.emplace_back("par_wk_enable", 0, 7, 2, 0);
    // par_popt is stored as two 16-bit words, the other names here as a 32-bit value followed by a
    // word.
    for (int c = 1; c <= kMaxChannels; ++c)
        for (const char* name : kPar)
            list.emplace_back(std::string(name) + "." + std::to_string(c), c, std::strcmp(name, "par_popt") == 0 ? 6 : 7,
                              0, 0);
    // Read and write records alternate, and their number follows the name without a dot, which
    // keeps them apart from channel records. Groups 17 and 18 let IsRecordPresent drop one of the
    // two blocks.
    for (int n = 1; n <= 64; ++n) {
        list.emplace_back("bus_read" + std::to_string(n), 0, 10, 2, 17);
        list.emplace_back("bus_write" + std::to_string(n), 0, 10, 2, 17);
    }
    for (int n = 1; n <= 64; ++n) {
        list.emplace_back("bus_read816" + std::to_string(n), 0, 10, 2, 18);
        list.emplace_back("bus_write816" + std::to_string(n), 0, 10, 2, 18);
    }
    return list;
}

bool CE80Import::IsRecordPresent(const CE80ParamRecord& r, int fileVersion, int variant, const std::string& text1)
{
    // Minimum versions below 3 exclude nothing: a record with 2 is expected in a version 1 file
    // too, while one with 5 is left out of a version 4 file.
    if (r.m_nMinVersion >= 3 && fileVersion < r.m_nMinVersion)
        return false;
    if (r.m_nGroup != 17 && r.m_nGroup != 18)
        return true;
    // This header text overrides the variant: both fieldbus blocks are then read, 256 records in
    // all. Otherwise variant 0 has group 17 only, variant 1 group 18 only, and further variants
    // have both.
    if (text1 == kAllGroupsVersion)
        return true;
    if (variant == 0)
        return r.m_nGroup != 18;
    if (variant == 1)
        return r.m_nGroup != 17;
    return true;
}

int CE80Import::Import(const std::string& path)
{
    platform::CRegularFileStream in(path, kMaxFileSize);
    if (!in)
        return 0;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, and the size is checked before it becomes an allocation. An empty
    // file passes here and fails in ImportBytes at the first skip.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileSize)
        return 0;
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return 0;
    return ImportBytes(bytes.data(), bytes.size());
}

int CE80Import::ImportBytes(const uint8_t* pData, size_t nSize)
{
    // Everything is read into a fresh importer first; only a whole file replaces this one.
    CE80Import next;
    // Starts from the current descriptor, so fields the file does not set keep their values.
    next.m_device = m_device;
    next.m_records = BuildExpectedList();
    CE80Archive ar(pData, nSize);
    std::string skipped;
    ar.Skip(6 * 4);
    ar.ReadText(skipped);
    ar.ReadText(skipped);
    ar.Skip(2 * 4);
    for (std::string& text : next.m_strHeaderTexts)
        ar.ReadText(text, true);
    ar.ReadText(next.m_strInfoTexts[0]);
    ar.ReadText(next.m_strInfoTexts[1]);
    // The time lies between the second and third info text, which is why those texts are read in
    // two parts.
    ar.ReadU32(next.m_nTime);
    for (int i = 2; i < 6; ++i)
        ar.ReadText(next.m_strInfoTexts[i]);
    ar.ReadU16(next.m_nFileVersion);
    ar.ReadU16(next.m_nSpare);
    ar.ReadU16(next.m_nVariant);
    ar.ReadU16(next.m_nBus);
    ar.ReadU16(next.m_nOutput);
    for (uint16_t& w : next.m_nFurther)
        ar.ReadU16(w);
    // Covers all the reads above, whose results were ignored; no value from the file is used
    // before this point.
    if (ar.IsFailed())
        return 0;

    CDeviceType& d = next.m_device;
    // The fields are set before the three calls below, so these work on the file's values and not
    // on the copied ones.
    d.m_nType = next.m_nVariant != 0 ? TYPE_QV816 : TYPE_QV800;
    d.m_nOpVersion = next.m_nFileVersion;
    d.m_nBus = next.m_nBus;
    d.m_nOutput = next.m_nOutput;
    d.BuildOrderCode(true);
    d.UpdateFamilyFlags();
    d.UpdateTexts(false);

    const std::string& text1 = next.m_strHeaderTexts[0];
    // A record that is not expected consumes no bytes, so a wrong answer from IsRecordPresent
    // would misalign everything after it.
    for (CE80ParamRecord& r : next.m_records) {
        if (!IsRecordPresent(r, next.m_nFileVersion, next.m_nVariant, text1))
            continue;
        if (!r.Serialize(ar))
            return 0;
        r.m_bPresent = true;
    }
    // Sixteen closing bytes must exist though their content is ignored, so a file cut off here is
    // still rejected.
    if (!ar.Skip(4 * 4))
        return 0;
    *this = std::move(next);
    return 1;
}

int CE80Import::TransferTo(CParamSet& set) const
{
    // Device-wide records have channel 0 and so pass this limit for either type.
    const int nMaxChannel = m_device.m_nType == TYPE_QV800 ? 8 : kMaxChannels;
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    auto log = [&sink](unsigned nId, std::initializer_list<CFormatArg> args) {
        sink.AppendLog(FormatResOrId(nId, args) + "\n");
    };
    int nWithoutEntry = 0;
    // One hold of the link for the whole transfer (the entries' writes take it again).
    auto ex = set.m_Server.Lock();
    for (const CE80ParamRecord& r : m_records) {
        if (r.m_nKind == 0 || r.m_nChannel > nMaxChannel)
            continue;
        CParamEntry* e = set.FindEntry(r.m_strName);
        if (!e) {
            // A record the file does not hold (a later version's, the other variant's
            // fieldbus lists) is no loss; one it holds is named.
            if (r.m_bPresent && ++nWithoutEntry <= kMaxNamedRecords)
                log(kRecordWithoutEntryText, {r.m_strName});
            continue;
        }
        // rfind from position 0 is a prefix test. Both words of a bus_ record form the value, so
        // none is left for the undefined mark, which is cleared.
        if (r.m_strName.rfind("bus_", 0) == 0) {
            // The two halves as 16-bit unsigned words: the second word is the high half.
            const uint32_t words = (static_cast<uint32_t>(r.m_nWord2) << 16) | r.m_nValue16;
            e->m_nValue = ex.Call(ECallFn::FieldbusWordsToValue, static_cast<int32_t>(words));
            e->m_bUndefined = 0;
        } else {
            // The stored word is taken as signed: 0xFF9C becomes -100. For these records the
            // second word is the undefined mark.
            e->m_nValue = static_cast<int16_t>(r.m_nValue16);
            e->m_bUndefined = static_cast<int16_t>(r.m_nWord2);
        }
        // Reinterprets the bits instead of converting the number: 0x3FC00000 becomes 1.5. Integer,
        // float and text are all set before Write, whatever the kind.
        e->m_fValue = std::bit_cast<float>(r.m_nValue32);
        e->m_strValue = r.m_strText;
        e->Write();
    }
    // Runs after the loop, when the bus_ entries found in the set already hold their new values.
    set.ScatterFieldbusValues();
    if (nWithoutEntry > kMaxNamedRecords)
        log(kMoreRecordsWithoutEntryText, {nWithoutEntry - kMaxNamedRecords, nWithoutEntry});
    return nWithoutEntry;
}
