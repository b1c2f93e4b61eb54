// CDevLibrary: the function table of the device-library server, data-driven.
#include "devlibrary.h"

#include "platform/codepage.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kNoValueF = -32000.0f;
constexpr int32_t kNoValue = -32000;
constexpr size_t kTextField = 256;
const char kLanguageLetters[] = "GEFDISZPXC";

void Put16(uint8_t* d, size_t off, int32_t v)
{
    const int16_t x = static_cast<int16_t>(v);
    std::memcpy(d + off, &x, 2);
}
void Put32(uint8_t* d, size_t off, int32_t v)
{
    std::memcpy(d + off, &v, 4);
}
int16_t Get16(const uint8_t* d, size_t off)
{
    int16_t v;
    std::memcpy(&v, d + off, 2);
    return v;
}
int32_t Get32(const uint8_t* d, size_t off)
{
    int32_t v;
    std::memcpy(&v, d + off, 4);
    return v;
}
// A zero-terminated text of at most `field` bytes (code page 1252) at `off`.
void PutText(uint8_t* d, size_t off, std::string_view utf8, size_t field = kTextField)
{
    const std::string text = platform::Utf8ToCp1252(utf8);
    const size_t n = std::min(text.size(), field - 1);
    std::memcpy(d + off, text.data(), n);
    d[off + n] = 0;
}
std::string GetText(const uint8_t* d, size_t off, size_t field)
{
    size_t n = 0;
    while (n < field && d[off + n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(d + off), n);
}
int32_t FloatBits(float f)
{
    int32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float BitsFloat(int32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Whether every block lies inside the device memory image (108-111), which spans the
// addresses 0 to the end of the last block: the image is packed and unpacked block by
// block at the blocks' addresses. The family parser refuses such blocks already; the
// server checks again before it serves a family.
bool BlocksInImage(const famdata::Family& family)
{
    for (const famdata::BlockDef& b : family.blocks)
        if (b.address < 0 || b.length < 1 || int64_t{b.address} + b.length > std::numeric_limits<int>::max())
            return false;
    return true;
}

} // namespace

CDevLibrary::CDevLibrary(const famdata::Family& family, const famdata::CTextTable& texts, int version)
    : m_family(family), m_texts(texts), m_nVersion(version)
{
    m_address.assign(m_family.entries.size(), -1);
    for (size_t i = 0; i < m_family.entries.size(); ++i) {
        const famdata::EntryDef& e = m_family.entries[i];
        m_byId[e.id] = i;
        m_byName[platform::ToLowerAscii(e.name)] = i;
        if (const famdata::BlockDef* b = e.block >= 0 ? m_family.FindBlock(e.block) : nullptr)
            m_address[i] = int64_t{b->address} + e.offset;
    }
    m_identity.assign(kIdentitySize, 0);
    m_bBlocksInImage = BlocksInImage(m_family);
}

// ---- state ------------------------------------------------------------------------------

void CDevLibrary::Load()
{
    m_values.assign(m_family.entries.size(), Value());
    for (size_t i = 0; i < m_values.size(); ++i) {
        const famdata::EntryDef& e = m_family.entries[i];
        Value& v = m_values[i];
        v.attributes = e.attributes;
        if (e.kind == famdata::Kind::String) {
            v.s = platform::Utf8ToCp1252(e.defText);
            v.s.resize(static_cast<size_t>(e.size), ' ');
        } else if (e.kind == famdata::Kind::Float)
            v.f = static_cast<float>(e.defNumber);
        else
            v.n = static_cast<int32_t>(e.defNumber);
    }
    m_nLoadedVersion = m_nVersion;
    m_nSelected = -1;
    Recalculate();
}

double CDevLibrary::NumberOf(size_t index) const
{
    const famdata::EntryDef& e = m_family.entries[index];
    return e.kind == famdata::Kind::Float ? m_values[index].f : m_values[index].n;
}

void CDevLibrary::SetNumber(size_t index, double v)
{
    if (m_family.entries[index].kind == famdata::Kind::Float)
        m_values[index].f = static_cast<float>(v);
    else
        m_values[index].n = static_cast<int32_t>(v);
}

int CDevLibrary::IdentityWord(int field) const
{
    return Get16(m_identity.data(), static_cast<size_t>(field) * 2);
}

bool CDevLibrary::Holds(const famdata::Condition& cond) const
{
    static const char* const fields[] = {"type",  "version", "connector", "power",   "bus",
                                         "input", "output",  "option",    "swoption"};
    for (const famdata::CondTerm& t : cond.terms) {
        double value = 0;
        if (t.name.rfind("opt.", 0) == 0) {
            for (int k = 0; k < 9; ++k)
                if (t.name.compare(4, std::string::npos, fields[k]) == 0)
                    value = IdentityWord(k);
        } else {
            auto it = m_byName.find(platform::ToLowerAscii(t.name));
            if (it == m_byName.end())
                return false;
            value = NumberOf(it->second);
        }
        bool ok = false;
        if (t.op == "==" || t.op == "!=") {
            const bool in = std::find(t.values.begin(), t.values.end(), value) != t.values.end();
            ok = t.op == "==" ? in : !in;
        } else {
            const double x = t.values.empty() ? 0 : t.values.front();
            ok = t.op == "<" ? value < x : t.op == "<=" ? value <= x : t.op == ">" ? value > x : value >= x;
        }
        if (!ok)
            return false;
    }
    return true;
}

void CDevLibrary::Recalculate()
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        const famdata::EntryDef& e = m_family.entries[i];
        m_values[i].min = e.min;
        m_values[i].max = e.max;
        m_values[i].decimals = e.decimals;
        m_values[i].offAllowed = e.offAllowed;
    }
    for (const famdata::RuleDef& r : m_family.rules) {
        if (!Holds(r.when))
            continue;
        Value& v = m_values[m_byName.at(platform::ToLowerAscii(r.target))];
        if (r.min)
            v.min = *r.min;
        if (r.max)
            v.max = *r.max;
        if (r.decimals)
            v.decimals = *r.decimals;
        if (r.offAllowed)
            v.offAllowed = *r.offAllowed;
    }
    // Values are left as they are: the program validates them against the new limits.
    for (size_t i = 0; i < m_values.size(); ++i)
        m_values[i].available = Holds(m_family.entries[i].avail);
}

// ---- packed image -------------------------------------------------------------------------

// A block is a window on the device memory: it holds every entry that lies wholly inside
// its address range, whichever block the entry is placed in. So block 0, the whole packed
// value block, holds the values of the transfer blocks that lie within it.
long CDevLibrary::OffsetIn(size_t index, const famdata::BlockDef& block) const
{
    if (m_address[index] < 0)
        return -1;
    const int64_t offset = m_address[index] - block.address;
    if (offset < 0 || offset + m_family.entries[index].size > block.length)
        return -1;
    return static_cast<long>(offset);
}

bool CDevLibrary::PackBlock(const famdata::BlockDef& block, uint8_t* out) const
{
    std::memset(out, 0, static_cast<size_t>(block.length));
    for (size_t i = 0; i < m_values.size(); ++i) {
        const famdata::EntryDef& e = m_family.entries[i];
        const long offset = OffsetIn(i, block);
        if (offset < 0)
            continue;
        uint8_t* p = out + offset;
        uint32_t raw = 0;
        switch (e.kind) {
        case famdata::Kind::String:
            std::memcpy(p, m_values[i].s.data(), std::min<size_t>(m_values[i].s.size(), static_cast<size_t>(e.size)));
            continue;
        case famdata::Kind::Float:
            raw = static_cast<uint32_t>(FloatBits(m_values[i].f));
            break;
        default:
            raw = static_cast<uint32_t>(m_values[i].n);
            break;
        }
        // Most significant byte first.
        for (int k = 0; k < e.size; ++k)
            p[k] = static_cast<uint8_t>(raw >> (8 * (e.size - 1 - k)));
    }
    return true;
}

void CDevLibrary::UnpackBlock(const famdata::BlockDef& block, const uint8_t* in)
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        const famdata::EntryDef& e = m_family.entries[i];
        const long offset = OffsetIn(i, block);
        if (offset < 0)
            continue;
        const uint8_t* p = in + offset;
        if (e.kind == famdata::Kind::String) {
            m_values[i].s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(e.size));
            continue;
        }
        uint32_t raw = 0;
        for (int k = 0; k < e.size; ++k)
            raw = (raw << 8) | p[k];
        if (e.kind == famdata::Kind::Float)
            m_values[i].f = BitsFloat(static_cast<int32_t>(raw));
        else if (e.size == 2)
            m_values[i].n = static_cast<int16_t>(raw);
        else if (e.size == 1)
            m_values[i].n = static_cast<uint8_t>(raw);
        else
            m_values[i].n = static_cast<int32_t>(raw);
    }
}

// ---- texts ----------------------------------------------------------------------------------

std::string CDevLibrary::Text(std::string_view symbol, std::string_view kind) const
{
    const famdata::TextItem* t = m_texts.Find(m_cLanguage, symbol, kind);
    return t ? t->text : std::string();
}

std::string CDevLibrary::NameText(size_t index) const
{
    return famdata::EntryNameText(m_texts, m_cLanguage, m_family.entries[index].name);
}

std::string CDevLibrary::EnumText(const famdata::EnumDef& list, int value) const
{
    std::string text = Text(list.name + "_" + std::to_string(value), "enum");
    return text.empty() ? std::to_string(value) : text;
}

// ---- per-entry functions ------------------------------------------------------------------

int32_t CDevLibrary::ReadValue(uint8_t* d) const
{
    const famdata::EntryDef& e = m_family.entries[static_cast<size_t>(m_nSelected)];
    const Value& v = m_values[static_cast<size_t>(m_nSelected)];
    std::memset(d, 0, 6 + static_cast<size_t>(e.size) + 1);
    if (e.kind == famdata::Kind::String) {
        Put16(d, 0, static_cast<int32_t>(v.s.size()));
        std::memcpy(d + 6, v.s.data(), v.s.size());
        return 0;
    }
    Put16(d, 0, e.size);
    if (e.kind == famdata::Kind::Float)
        Put32(d, 2, FloatBits(v.f));
    else if (e.IsEnum() || e.size == 4)
        Put32(d, 2, v.n);
    else if (e.size == 2)
        Put16(d, 2, v.n);
    else
        d[2] = static_cast<uint8_t>(v.n);
    return 0;
}

int32_t CDevLibrary::WriteValue(const uint8_t* d)
{
    const famdata::EntryDef& e = m_family.entries[static_cast<size_t>(m_nSelected)];
    Value& v = m_values[static_cast<size_t>(m_nSelected)];
    if (e.kind == famdata::Kind::String) {
        v.s = GetText(d, 6, static_cast<size_t>(e.size));
        v.s.resize(static_cast<size_t>(e.size), ' ');
        return 0;
    }
    int size = Get16(d, 0);
    if (size != 1 && size != 2 && size != 4)
        size = e.size;
    const int32_t raw = size == 4 ? Get32(d, 2) : size == 2 ? Get16(d, 2) : d[2];
    if (e.kind == famdata::Kind::Float)
        v.f = size == 4 ? BitsFloat(raw) : static_cast<float>(raw);
    else if (e.size == 2)
        v.n = static_cast<int16_t>(raw);
    else if (e.size == 1)
        v.n = raw == kNoValue ? kNoValue : static_cast<uint8_t>(raw);
    else
        v.n = raw;
    return 0;
}

int32_t CDevLibrary::Limits(uint8_t* d) const
{
    const famdata::EntryDef& e = m_family.entries[static_cast<size_t>(m_nSelected)];
    const Value& v = m_values[static_cast<size_t>(m_nSelected)];
    const int width = (e.kind == famdata::Kind::String) ? 2 : std::min(e.size, 4);
    std::memset(d, 0, 12);
    Put16(d, 0, width);
    Put16(d, 2, v.offAllowed ? 1 : 0);
    if (e.kind == famdata::Kind::Float) {
        Put32(d, 4, FloatBits(static_cast<float>(v.min)));
        Put32(d, 8, FloatBits(static_cast<float>(v.max)));
    } else if (width == 1) {
        d[4] = static_cast<uint8_t>(v.min);
        d[8] = static_cast<uint8_t>(v.max);
    } else if (width == 2) {
        Put16(d, 4, static_cast<int32_t>(v.min));
        Put16(d, 8, static_cast<int32_t>(v.max));
    } else {
        Put32(d, 4, static_cast<int32_t>(v.min));
        Put32(d, 8, static_cast<int32_t>(v.max));
    }
    return 0;
}

int32_t CDevLibrary::EnumStep(uint8_t* d, bool first)
{
    const famdata::EntryDef& e = m_family.entries[static_cast<size_t>(m_nSelected)];
    const famdata::EnumDef* list = e.IsEnum() ? m_family.FindEnum(e.enumList) : nullptr;
    m_nEnumStep = first ? 0 : m_nEnumStep + 1;
    const bool delivered = list && m_nEnumStep < list->values.size();
    if (delivered) {
        const int value = list->values[m_nEnumStep];
        Put16(d, 2, value);
        PutText(d, 6, EnumText(*list, value));
    }
    // 209 answers 0 when it delivered; 210 answers non-zero when it delivered.
    return first ? (delivered ? 0 : 1) : (delivered ? 1 : 0);
}

// ---- dispatch -------------------------------------------------------------------------------

int32_t CDevLibrary::Call(int32_t fn, int32_t arg, uint8_t* d)
{
    switch (fn) {
    case -2:
        return 4; // hello: the server generation
    case -1:
    case -3:
        return 0;
    case 101:
        // A family with a block outside its image loads no version.
        if (!m_bBlocksInImage ||
            std::find(m_family.stem.versions.begin(), m_family.stem.versions.end(), arg) ==
                m_family.stem.versions.end() ||
            arg != m_nVersion)
            return 1;
        if (m_nLoadedVersion != arg)
            Load();
        return 0;
    case 104:
        if (arg >= 0 && arg < 10)
            m_cLanguage = kLanguageLetters[arg];
        return 0;
    case 102:
        m_pendingIdentity.assign(d, d + kIdentitySize);
        return 0;
    case 103:
        return 1; // nothing imported or identified by this server
    case 142:
    case 156:
    case 157:
        return 0; // engineering files: not accepted
    case 144:
    case 145:
    case 153:
    case 154:
        return 0;
    case 137:
        return 0;
    case 138: {
        auto it = m_family.options.find(arg);
        const std::string text = it == m_family.options.end() ? std::string() : Text(it->second, "");
        PutText(d, 0, text.empty() ? "unbekannt" : text);
        return 0;
    }
    case 136: {
        const std::string key = GetText(d, 0, kTextField - 1);
        const char* kind = arg == 3 ? "unit" : arg == 4 ? "enum" : "";
        const famdata::TextItem* t = m_texts.Find(m_cLanguage, key, kind);
        if (!t)
            return 1;
        PutText(d, kTextField, t->text);
        return 0;
    }
    case 148: {
        auto it = m_family.screens.find(arg);
        return it == m_family.screens.end() ? -1 : it->second;
    }
    case 149:
        for (const auto& [stored, id] : m_family.screens)
            if (id == arg)
                return stored;
        return -1;
    case 146: {
        auto it = m_byId.find(arg);
        if (it == m_byId.end() || m_family.entries[it->second].isoNumber == 0)
            return 0;
        Put32(d, 2, m_family.entries[it->second].isoNumber);
        Put32(d, 6, m_family.entries[it->second].isoCode);
        return 1;
    }
    case 130:
    case 131:
        return arg; // the device words are the value itself in this family
    case 139:
    case 140:
        return -1; // no PLC address format
    case 119:
        return m_family.identAddr;
    case 120:
        return m_family.identLen;
    case 123:
        return m_family.counterAddr;
    case 122:
        return m_family.counterLen;
    case 218:
        std::memset(d, 0, 20);
        for (const famdata::ModuleDef& m : m_family.modules)
            if (m.number == arg) {
                Put16(d, 0, m.code);
                Put32(d, 2, m.valueKind);
                Put16(d, 8, m.inCount);
                Put16(d, 10, m.inAddr);
                Put16(d, 14, m.outCount);
                Put16(d, 16, m.outAddr);
                return 0;
            }
        return -1;
    case 133:
        std::memset(d, 0, 8);
        for (const famdata::ModuleDef& m : m_family.modules)
            if (m.code == arg)
                for (int k = 0; k < 4; ++k)
                    Put16(d, static_cast<size_t>(2 * k), m.channels[k]);
        return 0;
    case 215:
        std::memset(d, 0, static_cast<size_t>(m_family.connTableSize));
        return 0;
    default:
        break;
    }

    if (m_nLoadedVersion == 0)
        return -1; // 101 comes before every other function
    switch (fn) {
    case 118:
        return m_family.channels;
    case 132:
        Put32(d, 4, m_family.signalLow);
        Put32(d, 8, m_family.signalHigh);
        return 0;
    case 201: {
        m_nCursor = 0;
        size_t perChannel = 0;
        for (const famdata::EntryDef& e : m_family.entries)
            perChannel += e.perChannel ? 1 : 0;
        const size_t channels = static_cast<size_t>(std::max(1, m_family.channels));
        const size_t low = m_values.size() - perChannel, high = perChannel / channels;
        return static_cast<int32_t>((std::min<size_t>(high, 0x7FFF) << 16) | std::min<size_t>(low, 0xFFFF));
    }
    case 202:
        if (m_nCursor >= m_values.size())
            return 1;
        Put32(d, 0, m_family.entries[m_nCursor].id);
        PutText(d, 4, m_family.entries[m_nCursor].name);
        ++m_nCursor;
        return 0;
    case 114: {
        const famdata::BlockDef* b = m_family.FindBlock(arg);
        return b ? b->length : 0;
    }
    case 115: {
        const famdata::BlockDef* b = m_family.FindBlock(arg);
        return b ? b->address : 0;
    }
    case 116: {
        const famdata::BlockDef* b = m_family.FindBlock(arg);
        if (!b || static_cast<size_t>(b->length) > kDataSize)
            return -1;
        PackBlock(*b, d);
        return b->length;
    }
    case 117: {
        const famdata::BlockDef* b = m_family.FindBlock(arg);
        if (!b || static_cast<size_t>(b->length) > kDataSize)
            return -1;
        UnpackBlock(*b, d);
        return 0;
    }
    case 129: {
        int n = 0;
        for (const famdata::BlockDef& b : m_family.blocks)
            n = std::max(n, b.number);
        return n;
    }
    case 108:
        return m_family.ImageLength();
    case 109: {
        const size_t len = static_cast<size_t>(m_family.ImageLength());
        if (len > kDataSize)
            return -1;
        std::memset(d, 0, len);
        for (const famdata::BlockDef& b : m_family.blocks)
            PackBlock(b, d + b.address);
        return static_cast<int32_t>(len);
    }
    case 110: {
        const size_t len = static_cast<size_t>(m_family.ImageLength());
        if (len > kDataSize)
            return -1;
        m_pendingImage.assign(d, d + len);
        return 0;
    }
    case 111:
        if (!m_pendingIdentity.empty()) {
            m_identity = m_pendingIdentity;
            m_pendingIdentity.clear();
        }
        if (!m_pendingImage.empty()) {
            for (const famdata::BlockDef& b : m_family.blocks)
                UnpackBlock(b, m_pendingImage.data() + b.address);
            m_pendingImage.clear();
        }
        Recalculate();
        return 0;
    case 106:
        if (!m_pendingIdentity.empty()) {
            m_identity = m_pendingIdentity;
            m_pendingIdentity.clear();
        }
        m_nChannelStep = 0;
        Recalculate();
        return 0;
    case 107:
        ++m_nChannelStep;
        Recalculate();
        return 0;
    case 203: {
        auto it = m_byId.find(arg);
        m_nSelected = it == m_byId.end() ? -1 : static_cast<long>(it->second);
        return m_nSelected < 0 ? -1 : 0;
    }
    default:
        break;
    }

    if (m_nSelected < 0)
        return -1; // per-entry functions need a selection
    const famdata::EntryDef& e = m_family.entries[static_cast<size_t>(m_nSelected)];
    Value& v = m_values[static_cast<size_t>(m_nSelected)];
    switch (fn) {
    case 204:
        return WriteValue(d);
    case 205:
        return ReadValue(d);
    case 206:
        return Limits(d);
    case 207:
        return static_cast<int32_t>(e.TypeWord());
    case 208: {
        const std::string text = NameText(static_cast<size_t>(m_nSelected));
        const size_t bar = text.find('|');
        const std::string name = text.empty() ? e.name : text.substr(0, bar);
        const std::string desc = text.empty() ? e.name : bar == std::string::npos ? text : text.substr(bar + 1);
        std::memset(d, 0, 4 * kTextField);
        PutText(d, 0, name);
        PutText(d, kTextField, desc);
        PutText(d, 2 * kTextField, e.unit);
        PutText(d, 3 * kTextField, e.enumList);
        return 0;
    }
    case 209:
        return EnumStep(d, true);
    case 210:
        return EnumStep(d, false);
    case 211:
        return v.available ? 1 : 0;
    case 212:
        return v.decimals;
    case 217:
        return e.eeprom;
    case 302:
        return v.attributes;
    case 303:
        v.attributes = arg & 0xFF;
        return 0;
    case 158:
        return 0;
    case 143:
    case 152:
        d[0] = 0;
        return -1; // no function blocks in this family
    case 127:
    case 128:
        return 0;
    default:
        return -1;
    }
}
