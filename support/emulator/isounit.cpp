// CIsoUnit: the ISO 1745 device model of the emulator and the simulation's relay.
#include "isounit.h"

#include "fieldbus.h"

#include "platform/numtext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Codes and groups of the device.
constexpr int kCodeDetail = 10;
constexpr int kCodeIdent = 20;
constexpr int kCodeProbe = 21;
constexpr int kCodeLock = 23;
constexpr int kGroupLock = 4;
constexpr int kCodeConfig = 31;
constexpr int kFloatBlock = 0xC6, kWordBlock = 0xC7;
// A text unit's block directory: per function-block number its type, for a free number the
// next used one.
constexpr int kBlockDirectory = 0xB4;
// Lock values: never locked, opened by the access code, locked.
constexpr int kLockOpen = 0, kLockOpened = 1, kLockClosed = 2;

// ASCII letters only, so the result does not depend on the locale. The name maps are filled and
// searched through it, which makes entry names match in any case.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Reads exactly n hexadecimal digits at a position; a string that is too short or holds any other
// character in that span fails and leaves `out` as it was.
bool Hex(const std::string& s, size_t at, size_t n, int& out)
{
    if (s.size() < at + n)
        return false;
    unsigned v = 0;
    const auto r = std::from_chars(s.data() + at, s.data() + at + n, v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + at + n)
        return false;
    out = static_cast<int>(v);
    return true;
}

// A packed code's nibbles as the decimal code; -1 when a nibble is not a digit.
int Unpack(int packed)
{
    int out = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int d = (packed >> shift) & 0xF;
        if (d > 9)
            return -1;
        // 0x0071 gives 71, and 0x00A1 has already been turned down because A is no decimal digit.
        out = out * 10 + d;
    }
    return out;
}

// The whole string has to be one finite number: an empty field, surrounding blanks, a leading
// plus, "12x", "inf" and "nan" all fail. `v` may have been changed even then, so use it after true
// only.
bool Number(std::string_view s, double& v)
{
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Whether a value fits a 32-bit float (what a unit keeps its values as).
bool FitsFloat(double v)
{
    // An infinity or a NaN fails this comparison too, so callers need no separate check.
    return std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// A value as a 32-bit integer (the fraction dropped); false outside its range.
bool ToInt32(double v, int32_t& out)
{
    // The bounds lie one beyond the range because the fraction is dropped afterwards: 2147483647.9
    // still becomes 2147483647. The negated form also turns a NaN away before the cast, which
    // would be undefined for it.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A value as a 16-bit word (the fraction dropped); false outside the word's range.
bool ToWord(double v, int16_t& word)
{
    // Same pattern as above: 32767.9 passes as 32767, 32768 does not.
    if (!(v > -32769.0 && v < 32768.0))
        return false;
    word = static_cast<int16_t>(v);
    return true;
}

// Goes through a 32-bit float and takes the shortest text that reads back as the same float, so
// 0.1 comes out as "0.1" and not with the digits of its double. to_chars writes no terminator,
// hence the end pointer.
std::string Text(double v)
{
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    return std::string(buf, r.ptr);
}

// Empty fields are kept, since the callers count positions: "1,,2," gives "1", "", "2" and "". A
// start at or past the end gives no field at all.
std::vector<std::string> Split(const std::string& s, size_t from)
{
    std::vector<std::string> out;
    if (from >= s.size())
        return out;
    size_t start = from;
    for (;;) {
        const size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// The decimal digits of a word as nibbles; -1 for a word outside 0..9999.
int Nibbles(int w)
{
    if (w < 0 || w > 9999)
        return -1;
    // One nibble per decimal digit, the reverse of Unpack: 1234 becomes 0x1234.
    return (w / 1000) << 12 | ((w / 100) % 10) << 8 | ((w / 10) % 10) << 4 | (w % 10);
}

} // namespace

// Turns the upper half of an address word into the instance number requests use: bits 16 to 23
// give a base, with five values replaced by others, and the top byte adds an offset. Init keys the
// blocks and single values with the result.
int CIsoUnit::InstanceOf(uint32_t address)
{
    int n = static_cast<int>((address >> 16) & 0xFF);
    switch (n) {
    case 46: n = 70; break;
    case 91: n = 50; break;
    case 112: n = 60; break;
    case 113: n = 80; break;
    case 255: n = 100; break;
    default: break;
    }
    // Top bytes 0 and 1 both leave the base alone, 2 to 8 add 1 to 7, and from 9 on the offset
    // starts at 100. Example: 0x025B.... has base 91, replaced by 50, plus 1, so instance 51; with
    // top byte 9 it would be 150.
    const int t = static_cast<int>(address >> 24);
    if (t >= 1 && t <= 8)
        n += t - 1;
    else if (t >= 9)
        n += t + 91;
    return n;
}

// Builds the unit's storage and its name lookup from the family's entries and puts the default
// values in. Entries without an ISO number are left out. On false the unit is only partly filled
// and `error` names the entry that stopped it.
bool CIsoUnit::Init(const famdata::Family& family, const IsoUnitConfig& config, std::string& error)
{
    m_config = config;
    // Negative settings mean "not given" and are filled in here; the device code depends on the
    // type, so the type has to be settled first.
    if (m_config.type < 0)
        m_config.type = family.stem.types.empty() ? 0 : family.stem.types.front();
    if (m_config.deviceCode < 0)
        m_config.deviceCode = m_config.type == 14 ? 7319 : m_config.type == 16 ? 7384 : 7276;
    // A unit with an access code starts locked; without one it is never locked.
    m_bLocked = !m_config.accessCode.empty();
    if (IsTextUnit())
        for (const famdata::FunctionBlockDef& b : family.functionBlocks)
            m_blockTypes[b.number] = b.type;
    // Floats are placed by their order among the family's entries, counted per instance and group,
    // so reordering entries moves them within their block.
    std::map<Key, int> floatCount;
    for (const famdata::EntryDef& e : family.entries) {
        if (e.isoNumber == 0)
            continue;
        if (IsTextUnit()) {
            // Text units: the function block (the id's top ten bits), the group and the code
            // of the entry's `iso=`.
            CTextPlace t;
            // The id is made unsigned before the shift, so that a set top bit gives a high block
            // number and not a negative one.
            t.key = Single{static_cast<int>(static_cast<uint32_t>(e.id) >> 22), e.isoNumber, e.isoCode};
            t.kind = e.kind == famdata::Kind::String ? 's' : e.kind == famdata::Kind::Float ? 'f' : 'i';
            // Requests find a value by this key alone, so two entries sharing one could not be
            // told apart.
            if (m_textValues.count(t.key)) {
                error = "two entries at one ISO 1745 text code: " + e.name;
                return false;
            }
            m_textValues[t.key] = t.kind == 's' ? e.defText.str() : Text(e.defNumber);
            m_textByName[Lower(e.name.str())] = t;
            continue;
        }
        const uint32_t a = static_cast<uint32_t>(e.id);
        CPlace p;
        // Bits 0 to 1 are the type, 2 to 5 the selector, 6 to 11 the index, 12 to 15 the group,
        // and the rest the instance. Example: 0x00324A42 is type 2, selector 0, index 41, group 4,
        // instance 50.
        p.type = static_cast<int>(a & 3);
        p.selector = static_cast<int>((a >> 2) & 0xF);
        p.index = static_cast<int>((a >> 6) & 0x3F);
        p.group = static_cast<int>((a >> 12) & 0xF);
        p.instance = InstanceOf(a);
        p.isFloat = e.kind == famdata::Kind::Float;
        p.isLong = e.kind == famdata::Kind::Int32;
        p.isFieldbus = famdata::IsFieldbusName(e.name);
        const Key key{p.instance, p.group};
        // Type 1 is a float of a block, type 0 a word or part of one, and types 2 and 3 are single
        // values outside the blocks.
        if (p.type == 1) {
            p.position = floatCount[key]++;
            CBlock& b = m_blocks[key];
            b.floats.resize(static_cast<size_t>(p.position) + 1, 0.0f);
            b.floats[static_cast<size_t>(p.position)] = static_cast<float>(e.defNumber);
        } else if (p.type == 0) {
            p.position = p.index;
            CBlock& b = m_blocks[key];
            // A 32-bit or fieldbus value takes two words from its index on. Several entries may
            // name the same word with different selectors, so a shared index is no error here,
            // unlike for single values.
            const size_t need = static_cast<size_t>(p.index) + (p.isLong || p.isFieldbus ? 2 : 1);
            if (b.words.size() < need)
                b.words.resize(need, 0);
        } else {
            const Single s{p.instance, p.group, p.index};
            if (m_singles.count(s)) {
                error = "two entries at one ISO 1745 code: " + e.name;
                return false;
            }
            m_singles[s] = e.defNumber;
            m_singleFloat[s] = p.isFloat;
        }
        if (m_blocks.size() > 4096 || (p.type < 2 && (m_blocks[key].floats.size() > kMaxValues ||
                                                      m_blocks[key].words.size() > kMaxValues))) {
            error = "a block beyond " + std::to_string(kMaxValues) + " values: " + e.name;
            return false;
        }
        m_byName[Lower(e.name.str())] = p;
        // Floats and single values got their defaults above. Words go through WriteNumber because
        // a default may span two words or be just some digits of a word shared with other entries;
        // the block is large enough by now.
        if (p.type == 0)
            WriteNumber(p, e.defNumber);
    }
    return true;
}

// Finds the stored value by the place's type and undoes the packing WriteNumber applies. False
// means that the block or single value does not exist, or that a digit field lies in a word that
// is not four decimal digits.
bool CIsoUnit::ReadNumber(const CPlace& p, double& v) const
{
    if (p.type >= 2) {
        auto it = m_singles.find({p.instance, p.group, p.index});
        if (it == m_singles.end())
            return false;
        v = it->second;
        return true;
    }
    auto it = m_blocks.find({p.instance, p.group});
    if (it == m_blocks.end())
        return false;
    const CBlock& b = it->second;
    if (p.type == 1) {
        v = b.floats.at(static_cast<size_t>(p.position));
        return true;
    }
    const int w = b.words.at(static_cast<size_t>(p.position));
    if (p.isFieldbus) {
        v = famdata::FieldbusFromWords(static_cast<uint32_t>(static_cast<uint16_t>(w)) << 16 |
                                       static_cast<uint16_t>(b.words.at(static_cast<size_t>(p.position) + 1)));
        return true;
    }
    // The high word comes first. Both halves pass through uint16_t so that a negative low word
    // does not spread its sign into the high one.
    if (p.isLong) {
        v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(w)) << 16 |
                                 static_cast<uint16_t>(b.words.at(static_cast<size_t>(p.position) + 1)));
        return true;
    }
    // Selector 0 is the whole signed word; 1 to 10 pick decimal digits out of it.
    if (p.selector == 0) {
        v = w;
        return true;
    }
    const int x = Nibbles(w);
    if (x < 0)
        return false;
    // Selectors 1 to 4 are one digit from the units up, 5 to 7 two digits, 8 and 9 three, 10 all
    // four. Example: selector 6 on the word 1234 shifts 0x1234 by 4 and masks with 0xFF, giving
    // 0x23, which is 23. WriteNumber holds the same tables and both must stay alike.
    static const int kShift[] = {0, 0, 4, 8, 12, 0, 4, 8, 0, 4, 0};
    static const int kMask[] = {0, 0xF, 0xF, 0xF, 0xF, 0xFF, 0xFF, 0xFF, 0xFFF, 0xFFF, 0xFFFF};
    if (p.selector > 10)
        return false;
    const int field = (x >> kShift[p.selector]) & kMask[p.selector];
    // The field's nibbles read as decimal digits.
    int out = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
        out = out * 10 + ((field >> shift) & 0xF);
    v = out;
    return true;
}

bool CIsoUnit::WriteNumber(const CPlace& p, double v)
{
    // A value the place cannot hold is refused, never cut into its bits.
    if (!FitsFloat(v))
        return false;
    if (p.type >= 2) {
        m_singles[{p.instance, p.group, p.index}] = v;
        return true;
    }
    // Init has sized every block for the places it handed out; a place outside them would make
    // at() throw.
    CBlock& b = m_blocks[{p.instance, p.group}];
    if (p.type == 1) {
        b.floats.at(static_cast<size_t>(p.position)) = static_cast<float>(v);
        return true;
    }
    int16_t& w = b.words.at(static_cast<size_t>(p.position));
    int32_t whole = 0;
    // The range is checked before either word is touched, so a refused value leaves the pair as it
    // was.
    if ((p.isFieldbus || p.isLong) && !ToInt32(v, whole))
        return false;
    if (p.isFieldbus) {
        const uint32_t u = famdata::FieldbusToWords(whole);
        w = static_cast<int16_t>(u >> 16);
        b.words.at(static_cast<size_t>(p.position) + 1) = static_cast<int16_t>(u & 0xFFFF);
        return true;
    }
    if (p.isLong) {
        const uint32_t u = static_cast<uint32_t>(whole);
        w = static_cast<int16_t>(u >> 16);
        b.words.at(static_cast<size_t>(p.position) + 1) = static_cast<int16_t>(u & 0xFFFF);
        return true;
    }
    if (p.selector == 0)
        return ToWord(v, w);
    static const int kShift[] = {0, 0, 4, 8, 12, 0, 4, 8, 0, 4, 0};
    static const int kMask[] = {0, 0xF, 0xF, 0xF, 0xF, 0xFF, 0xFF, 0xFF, 0xFFF, 0xFFF, 0xFFFF};
    if (p.selector > 10 || v < 0 || v > 9999) // a field holds at most four decimal digits
        return false;
    // A word that is not four decimal digits counts as 0000, so writing one field also clears
    // whatever else it held.
    const int x = Nibbles(w) < 0 ? 0 : Nibbles(w);
    const int field = Nibbles(static_cast<int>(v));
    // The mask limits the number of digits: 123 is 0x123, above 0xFF, and is refused for a
    // two-digit field.
    if (field < 0 || field > kMask[p.selector])
        return false;
    // The other digits of the word stay. Example: 56 for selector 6 into 1234 clears the middle of
    // 0x1234 to 0x1004, adds 0x560 and stores 1564. All nibbles are digits here, so Unpack cannot
    // fail.
    const int nx = (x & ~(kMask[p.selector] << kShift[p.selector])) | (field << kShift[p.selector]);
    w = static_cast<int16_t>(Unpack(nx & 0xFFFF));
    return true;
}

// Text entries are looked up first and keep their value as text; the others must parse as a number
// and fit their place. On false the old value stays.
bool CIsoUnit::SetValue(const std::string& name, const std::string& value, std::string& error)
{
    if (auto t = m_textByName.find(Lower(name)); t != m_textByName.end())
        return StoreText(t->second, value, error);
    auto it = m_byName.find(Lower(name));
    double v = 0;
    if (it == m_byName.end()) {
        error = "no entry " + name;
        return false;
    }
    if (!Number(value, v) || !WriteNumber(it->second, v)) {
        error = "not a value of " + name + ": " + value;
        return false;
    }
    return true;
}

bool CIsoUnit::GetValue(const std::string& name, std::string& value, std::string& error) const
{
    if (auto t = m_textByName.find(Lower(name)); t != m_textByName.end()) {
        value = m_textValues.at(t->second.key);
        return true;
    }
    auto it = m_byName.find(Lower(name));
    double v = 0;
    if (it == m_byName.end() || !ReadNumber(it->second, v)) {
        error = "no entry " + name;
        return false;
    }
    value = Text(v);
    return true;
}

bool CIsoUnit::StoreText(const CTextPlace& place, const std::string& value, std::string& error)
{
    // Checks a value against its kind before storing it, so a refusal keeps the old text. Kind s
    // takes printable ASCII up to the length limit; kind i takes whole numbers of 16 bits and
    // refuses 1.5 instead of rounding it.
    double v = 0;
    if (place.kind == 's') {
        if (value.size() > kTextLength ||
            std::any_of(value.begin(), value.end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
            error = "a text beyond " + std::to_string(kTextLength) + " characters or with a control character";
            return false;
        }
        m_textValues[place.key] = value;
        return true;
    }
    if (!Number(value, v) || (place.kind == 'i' && (v != std::floor(v) || v < -32768 || v > 32767))) {
        error = "not a value: " + value;
        return false;
    }
    // Numbers are stored in the form Text gives, not as they were sent: "0.10" is kept and later
    // answered as "0.1".
    m_textValues[place.key] = Text(v);
    return true;
}

// A text request for a value: "QVaa" + the code in two characters (decimal for floats and
// texts, hexadecimal for 16-bit values) + ",<function block>,<group>", and "=<value>" for
// a write. A read answers "<code>=<value>", texts as 16 characters.
std::string CIsoUnit::TextRequest(const std::string& text, std::string& what)
{
    // The last number of the 105 refusals tells the cause: 0 the form of the request, 1 the block
    // or group, 2 the value, 3 the lock.
    if (text.size() < 8 || text.compare(0, 2, "QV") != 0 || text[6] != ',')
        return Refuse(105, 9, 0);
    // A one-digit code may come with a leading blank; " 7" is treated as "07" and the answer
    // carries "07" too.
    std::string digits = text.substr(4, 2);
    if (digits[0] == ' ')
        digits[0] = '0';
    const size_t eq = text.find('=', 7);
    const std::string where = text.substr(7, eq == std::string::npos ? std::string::npos : eq - 7);
    const size_t comma = where.find(',');
    long long block = 0, group = 0;
    if (comma == std::string::npos || !platform::ParseLong(where.substr(0, comma), block) ||
        !platform::ParseLong(where.substr(comma + 1), group))
        return Refuse(105, 9, 1);
    // The code read as decimal names a float or a text, read as hexadecimal a 16-bit value.
    const CTextPlace* place = nullptr;
    int dec = 0, hex = 0;
    const bool isDec =
        std::isdigit(static_cast<unsigned char>(digits[0])) && std::isdigit(static_cast<unsigned char>(digits[1]));
    if (isDec)
        dec = (digits[0] - '0') * 10 + (digits[1] - '0');
    // Both readings are kept because the kind is known only once an entry matches: "10" finds a
    // float or text of code 10, or a 16-bit value of code 16.
    const bool isHex = Hex(digits, 0, 2, hex);
    for (const auto& [name, t] : m_textByName) {
        const Single key = t.key;
        if (std::get<0>(key) != block || std::get<1>(key) != group)
            continue;
        if ((t.kind != 'i' && isDec && std::get<2>(key) == dec) || (t.kind == 'i' && isHex && std::get<2>(key) == hex))
            place = &t;
    }
    char w[64];
    std::snprintf(w, sizeof w, "text %s code %s block %lld group %lld", eq == std::string::npos ? "read" : "write",
                  digits.c_str(), block, group);
    what = w;
    // An unknown place is refused before the lock is looked at, so the answer is 108 whether the
    // unit is locked or not.
    if (!place)
        return Refuse(108, 0, static_cast<int>(block));
    if (eq != std::string::npos) {
        // A locked device takes no value until its access code has opened it.
        if (m_bLocked) {
            what += " locked";
            return Refuse(105, 9, 3);
        }
        std::string error;
        if (!StoreText(*place, text.substr(eq + 1), error))
            return Refuse(105, 9, 2);
        return "=";
    }
    std::string value = m_textValues[place->key];
    if (place->kind == 's')
        value.resize(kTextLength, ' ');
    return "=" + digits + "=" + value;
}

// The names are written in lower case because that is how m_byName holds them. A family without
// the entry gives 0.
int CIsoUnit::SpeedCode(bool bFront) const
{
    auto it = m_byName.find(bFront ? "c900_32" : "c902_32");
    double v = 0;
    if (it == m_byName.end() || !ReadNumber(it->second, v))
        return 0;
    return static_cast<int>(v);
}

// Tells once, after configuration mode has ended, whether an interface's speed differs from the
// one at entry. The flag is shared: the first call clears it whichever interface it asks about.
// `code` is set only when the flag was up.
bool CIsoUnit::TakeSpeedCode(bool bFront, int& code)
{
    if (!m_bLeftConfig)
        return false;
    m_bLeftConfig = false;
    code = SpeedCode(bFront);
    return code != (bFront ? m_nFrontAtEnter : m_nBusAtEnter);
}

std::string CIsoUnit::Refuse(int code, int d2, int d3)
{
    // Cleared first so that nothing of an earlier refusal remains; a 'W' read of code 10 gives
    // these words until the next refusal replaces them.
    std::fill(std::begin(m_detail), std::end(m_detail), int16_t{0});
    m_detail[0] = static_cast<int16_t>(code);
    m_detail[2] = static_cast<int16_t>(d2);
    m_detail[3] = static_cast<int16_t>(d3);
    return "?" + std::to_string(code);
}

// Answers a block read with all floats and then all words of the block, each list led by its
// count. Type C6 and C7 give the same lists. Example: instance 50 with floats 1.5 and 20 and the
// word 7 answers "=198,50,2,1.5,20,1,7".
std::string CIsoUnit::BlockAnswer(int type, int instance, int group)
{
    if (type == kBlockDirectory && IsTextUnit() && group == 0) {
        // The type of block `instance` where the second field of a block record keeps the
        // instance, and the words: the number, the type, 0 and, for a free number, the next
        // used one (0: none after it).
        const auto used = m_blockTypes.find(instance);
        const int blockType = used == m_blockTypes.end() ? 0 : used->second;
        // With blocks 1, 2 and 5 in use, asking for 3 gives type 0 and next 5, so a reader can
        // jump over the gap; asking for 6 gives next 0.
        int next = 0;
        if (blockType == 0)
            if (const auto after = m_blockTypes.upper_bound(instance); after != m_blockTypes.end())
                next = after->first;
        return "=" + std::to_string(kBlockDirectory) + "," + std::to_string(blockType & 0xFF) + ",0,4," +
               std::to_string(instance) + "," + std::to_string(blockType) + ",0," + std::to_string(next);
    }
    auto it = m_blocks.find({instance, group});
    if ((type != kFloatBlock && type != kWordBlock) || it == m_blocks.end())
        return Refuse(108, type, instance);
    const CBlock& b = it->second;
    char head[32];
    std::snprintf(head, sizeof head, "=%d,%d,%zu", type, instance & 0xFF, b.floats.size());
    std::string out = head;
    for (float f : b.floats)
        out += "," + Text(f);
    out += "," + std::to_string(b.words.size());
    for (int16_t w : b.words)
        out += "," + std::to_string(w);
    return out;
}

// Stores a block write whose fields are laid out like the read answer after its type and instance:
// float count, floats, word count, words.
std::string CIsoUnit::BlockStore(int type, int instance, int group, const std::vector<std::string>& f)
{
    auto it = m_blocks.find({instance, group});
    if ((type != kFloatBlock && type != kWordBlock) || it == m_blocks.end())
        return Refuse(108, type, instance);
    CBlock& b = it->second;
    double nf = 0, nw = 0;
    // The conditions run in this order so that the float count is known to be in range before it
    // is used to find the word count. The total must match exactly: "2,1.5,20,1,7" has 2 + 1 + 2 =
    // 5 fields.
    if (f.empty() || !Number(f[0], nf) || nf < 0 || nf > kMaxValues || f.size() < static_cast<size_t>(nf) + 2 ||
        !Number(f[static_cast<size_t>(nf) + 1], nw) || nw < 0 || nw > kMaxValues ||
        f.size() != static_cast<size_t>(nf + nw) + 2)
        return Refuse(105, 1, 0);
    // Everything is parsed into these lists first, so a bad field anywhere leaves the whole block
    // unchanged. The refusal's detail carries the index of the bad value.
    std::vector<float> floats;
    std::vector<int16_t> words;
    for (size_t i = 0; i < static_cast<size_t>(nf); ++i) {
        double v = 0;
        if (!Number(f[1 + i], v))
            return Refuse(105, 2, static_cast<int>(i));
        floats.push_back(static_cast<float>(v));
    }
    for (size_t i = 0; i < static_cast<size_t>(nw); ++i) {
        double v = 0;
        if (!Number(f[static_cast<size_t>(nf) + 2 + i], v) || v < -32768 || v > 32767)
            return Refuse(105, 3, static_cast<int>(i));
        words.push_back(static_cast<int16_t>(v));
    }
    // A pair whose low lies above its high (the setpoint range at the head of a float
    // block) is never taken.
    if (type == kFloatBlock && floats.size() >= 2 && b.floats.size() >= 2 && floats[0] != -32000.0f &&
        floats[1] != -32000.0f && floats[0] > floats[1])
        return Refuse(105, 4, 0);
    // Values beyond the block's own size are dropped, and places the request does not reach keep
    // their value.
    for (size_t i = 0; i < floats.size() && i < b.floats.size(); ++i)
        b.floats[i] = floats[i];
    for (size_t i = 0; i < words.size() && i < b.words.size(); ++i)
        b.words[i] = words[i];
    return "=";
}

// Takes one request body, picks the operation by its first letter and gives the answer: "=" with
// data, "?" with a refusal code, or an empty string for no answer. `what` receives a short
// description of the request.
std::string CIsoUnit::Handle(const std::string& body, std::string& what)
{
    if (body.empty())
        return Refuse(105, 0, 0);
    const char op = body[0];
    what = std::string(1, op);
    if (op == 'T') {
        // Text requests: the access code "QVaaB2,0,81=0,0,1,<code>".
        const std::string text = body.substr(1);
        what = "text";
        // The access code is handled ahead of the other text requests, so it works for units that
        // take no other text. The code must match to the last character. A wrong one is answered
        // with "=" as well; the lock state shows in a read of code 23, group 4.
        const size_t at = text.find("B2,0,81=0,0,1,");
        if (at == 4 && text.rfind("QV", 0) == 0) {
            const std::string code = text.substr(at + 14);
            what = "text access code";
            if (m_bLocked && code == m_config.accessCode)
                m_bLocked = false;
            return "=";
        }
        if (IsTextUnit())
            return TextRequest(text, what);
        return Refuse(105, 9, 0);
    }
    int gw = 0, packed = 0;
    if (!Hex(body, 1, 4, gw))
        return Refuse(105, 0, 0);
    // The high byte holds the group and, in its top bit, 256 for the instance. Example: "8403" is
    // group 4, instance 3 + 256 = 259.
    const int group = (gw >> 8) & 0x7F;
    const int instance = (gw & 0xFF) + ((gw & 0x8000) ? 256 : 0);
    if (op == 'B' || op == 'S') {
        int type = 0, ib = 0;
        if (!Hex(body, 5, 2, type) || !Hex(body, 7, 2, ib))
            return Refuse(105, 0, 0);
        char w[64];
        std::snprintf(w, sizeof w, "%s %02X instance %d group %d", op == 'B' ? "block read" : "block write", type,
                      instance, group);
        what = w;
        if (op == 'B')
            return BlockAnswer(type, instance, group);
        // The letter, four digits of group and instance and twice two more fill positions 0 to 8;
        // position 9 is the separator and the fields start at 10.
        return BlockStore(type, instance, group, Split(body, 10));
    }
    if (!Hex(body, 5, 4, packed))
        return Refuse(105, 0, 0);
    // The code is sent as decimal digits, so "0071" is code 71; a letter among them makes the
    // request malformed.
    const int code = Unpack(packed);
    if (code < 0)
        return Refuse(105, 0, 0);
    char w[64];
    std::snprintf(w, sizeof w, "%c code %d instance %d group %d", op, code, instance, group);
    what = w;
    double value = 0;
    // The value starts after the comma at position 9. A missing or unreadable one is no error yet,
    // because reads carry none.
    const bool hasValue = body.size() > 10 && body[9] == ',' && Number(std::string_view(body).substr(10), value);
    switch (op) {
    case 'r':
        // 0 while configuration mode is on, 1 outside it, matching the values that switch it.
        if (code == kCodeConfig && group == 0)
            return "=" + std::to_string(m_bConfig ? 0 : 1);
        if (code == kCodeProbe && group == 0 && instance == 0)
            return "=0";
        if (code == kCodeLock && group == kGroupLock)
            return "=" + std::to_string(m_config.accessCode.empty() ? kLockOpen : m_bLocked ? kLockClosed : kLockOpened);
        // The 16-bit read drops the fraction, so 12.7 answers 12; a value beyond the word range is
        // refused, while 'f' below gives it as a float.
        if (auto it = m_singles.find({instance, group, code}); it != m_singles.end()) {
            int16_t word = 0;
            if (!ToWord(it->second, word))
                return Refuse(105, code, 0);
            return "=" + std::to_string(word);
        }
        return Refuse(108, code, instance);
    case 'f':
        if (auto it = m_singles.find({instance, group, code}); it != m_singles.end())
            return "=" + Text(it->second);
        return Refuse(108, code, instance);
    case 'w':
        if (!hasValue)
            return Refuse(105, code, 0);
        if (code == kCodeConfig && group == 0) {
            // Configuration mode ends with 1 or 2; the interfaces' speeds written inside it
            // take effect then.
            if (value == 0 && !m_bConfig) {
                // Taken on the change into the mode only; a repeated 0 keeps the first speeds.
                // Example: entered with speed code 3, 5 written, then 1 sent: TakeSpeedCode gives
                // true and 5.
                m_nFrontAtEnter = SpeedCode(true);
                m_nBusAtEnter = SpeedCode(false);
            }
            m_bLeftConfig = m_bConfig && value != 0;
            m_bConfig = value == 0;
            return "=";
        }
        if (code == kCodeLock && group == kGroupLock) {
            // Locking needs an access code, or nothing could open the unit again. Other values are
            // acknowledged without effect, so this write cannot open the lock.
            if (value == kLockClosed && !m_config.accessCode.empty())
                m_bLocked = true;
            return "=";
        }
        if (IsTextUnit() && code == kCodeProbe && group == 0 && instance == 0 && (value == 0 || value == 1)) {
            // The Qv98's download mode, on around a whole write.
            m_bDownload = value == 1;
            what += m_bDownload ? " download mode on" : " download mode off";
            return "=";
        }
        if (code >= 71) {
            auto it = m_blocks.find({instance, group});
            // Codes from 71 on address the block's words: 73 is word 2. Such a write ends here and
            // does not reach the single values.
            const size_t at = static_cast<size_t>(code - 71);
            if (it == m_blocks.end() || at >= it->second.words.size())
                return Refuse(108, code, instance);
            int16_t word = 0;
            if (!ToWord(value, word))
                return Refuse(105, code, 0);
            it->second.words[at] = word;
            return "=";
        }
        // A 'w' below code 71 is stored as a single value, just as 'g' does it.
        [[fallthrough]];
    case 'g': {
        if (!hasValue || !FitsFloat(value))
            return Refuse(105, code, 0);
        if (op == 'g' && code >= 41 && code < 41 + kMaxValues) {
            auto it = m_blocks.find({instance, group});
            // Codes from 41 on address the block's floats for 'g': 43 is float 2. When the block
            // has no such float, the code is tried as a single value.
            const size_t at = static_cast<size_t>(code - 41);
            if (it != m_blocks.end() && at < it->second.floats.size()) {
                it->second.floats[at] = static_cast<float>(value);
                return "=";
            }
        }
        // Single values: the code itself (type 3 and multiples of ten) or index + 30.
        for (int read : {code, code - 30}) {
            // Code 35 looks for single value 35 first and then for 5, so an exact match wins. For
            // codes below 30 the second try is negative and is skipped.
            auto it = m_singles.find({instance, group, read});
            if (read >= 0 && it != m_singles.end()) {
                it->second = value;
                return "=";
            }
        }
        return Refuse(108, code, instance);
    }
    case 'i': {
        // The record is built around the single value at index 0, whatever code was sent: three
        // zero bytes, that value as the first float, and zeros for the remaining ones.
        auto it = m_singles.find({instance, group, 0});
        if (it == m_singles.end())
            return Refuse(108, 0, instance);
        std::string out = "=0,0,0," + Text(it->second);
        for (int i = 1; i < kIdentFloats; ++i)
            out += ",0";
        return out;
    }
    case 'W':
    case 'F': {
        if (op == 'W' && code == kCodeDetail)
        {
            std::string out = "=";
            for (int i = 0; i < kRecordValues; ++i)
                out += (i ? "," : "") + std::to_string(m_detail[i]);
            return out;
        }
        if (op == 'W' && code == kCodeIdent && instance == 0) {
            // An empty answer means silence: a unit of another group does not reply at all, where
            // a refusal would show that something is there.
            if (group != m_config.identGroup)
                return std::string(); // silent
            const int words[8] = {0, 0, 0, m_config.deviceCode, m_config.firmware, 1, 0,
                                  -31000};
            std::string out = "=";
            for (int i = 0; i < 8; ++i)
                out += (i ? "," : "") + std::to_string(words[i]);
            return out;
        }
        std::string out = "=";
        bool any = false;
        for (int i = 0; i < kRecordValues; ++i) {
            auto it = m_singles.find({instance, group, code + i});
            // Codes missing from the run read -32000, so one gap does not spoil the record. With
            // codes 40 and 42 present, a read at 40 has -32000 in second place.
            const double v = it == m_singles.end() ? -32000.0 : it->second;
            any = any || it != m_singles.end();
            int16_t word = 0;
            // One value beyond the word range refuses the whole 16-bit record, with its code in
            // the detail; 'F' has no such limit.
            if (op == 'W' && !ToWord(v, word))
                return Refuse(105, code + i, 0);
            out += (i ? "," : "") + (op == 'F' ? Text(v) : std::to_string(word));
        }
        // A record in which not one code exists is refused instead of being answered with -32000
        // throughout.
        return any ? out : Refuse(108, code, instance);
    }
    default:
        return Refuse(105, 0, 0);
    }
}
