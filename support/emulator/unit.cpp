// CEmulatedUnit: one device of the emulated line.
#include "unit.h"

#include "devlibrary.h"

#include "devmodel/devicetype.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Reads two bytes, high byte first as Modbus sends them; the caller makes sure both are there.
// PutWord is the reverse.
uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
void PutWord(std::vector<uint8_t>& out, uint16_t w)
{
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w));
}
// Whether `count` bytes from `address` lie inside a memory of `size` bytes. Counted in 64
// bits, so an address near the top of the 32-bit range never wraps past the bound.
bool Inside(uint64_t address, uint64_t count, uint64_t size)
{
    // The first test keeps the subtraction from wrapping. With a size of 100, address 98 and count
    // 2 fit, count 3 doesn't; address 100 fits with count 0.
    return address <= size && count <= size - address;
}

// Writes the low `bytes` bytes of v: 0x12345678 with 2 bytes gives 56 78.
void PutBig(uint8_t* p, uint32_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - k)));
}

// Takes the separators out of an order code and cuts it to 15 characters. WriteIdentity relies on
// that limit: the nameplate has the serial number at byte 20, after the text.
std::string RawCode(const std::string& code)
{
    std::string raw;
    for (char c : code)
        if (c != '-' && c != ' ')
            raw += c;
    return raw.substr(0, 15);
}

// Writes a value of the entry's kind into its bytes, most significant first.
bool Encode(const famdata::EntryDef& e, const std::string& text, uint8_t* p, std::string& error)
{
    // Shorter text is filled up with zeros. Text of the full size or longer is cut and has no zero
    // at its end, so Decode must bound its search for one.
    if (e.kind == famdata::Kind::String) {
        std::memset(p, 0, static_cast<size_t>(e.size));
        std::memcpy(p, text.data(), std::min(text.size(), static_cast<size_t>(e.size)));
        return true;
    }
    double v = 0;
    // On text that is no number the entry keeps its bytes.
    if (!platform::ParseDoubleText(text, v)) {
        error = "not a number: " + text;
        return false;
    }
    uint32_t raw = 0;
    if (e.kind == famdata::Kind::Float) {
        const float f = static_cast<float>(v);
        std::memcpy(&raw, &f, 4);
    } else {
        // The fraction is cut off. The step through int64_t keeps negative numbers defined, since
        // a negative double can't be converted to an unsigned type directly: -1 becomes
        // 0xFFFFFFFF, of which a 2-byte entry stores FF FF.
        raw = static_cast<uint32_t>(static_cast<int64_t>(v));
    }
    PutBig(p, raw, e.size);
    return true;
}

// The reverse of Encode. Two and four byte numbers are signed and single bytes are not: FF FF
// reads as -1, a lone FF as 255.
std::string Decode(const famdata::EntryDef& e, const uint8_t* p)
{
    if (e.kind == famdata::Kind::String) {
        const size_t n = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(e.size));
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    uint32_t raw = 0;
    for (int k = 0; k < e.size; ++k)
        raw = raw << 8 | p[k];
    if (e.kind == famdata::Kind::Float) {
        float f;
        std::memcpy(&f, &raw, 4);
        return platform::FormatG8(f);
    }
    if (e.size == 2)
        return std::to_string(static_cast<int16_t>(raw));
    if (e.size == 1)
        return std::to_string(raw);
    return std::to_string(static_cast<int32_t>(raw));
}

} // namespace

// The device code that a type reports in its identification words; the types from 1000 on that are
// listed below are their own code. 0 means the type has none, and Init then tries the type it
// shares a record with.
int CEmulatedUnit::DeviceCodeOfType(int type)
{
    static const int kCodes[][2] = {
        {0, 100},  {8, 101},  {53, 102}, {1, 120},  {11, 121}, {2, 130},   {3, 140},  {10, 141}, {18, 142}, {47, 143},
        {52, 144}, {4, 150},  {20, 160}, {22, 170}, {23, 171}, {24, 172},  {42, 173}, {48, 174}, {50, 175}, {5, 200},
        {21, 210}, {30, 211}, {31, 212}, {44, 213}, {27, 215}, {100, 250}, {40, 300}, {41, 300}, {36, 350}, {37, 351}};
    for (const auto& row : kCodes)
        if (row[0] == type)
            return row[1];
    if (type == 1000 || type == 1001 || type == 1003 || type == 1004 || type == 1020 || type == 1022 || type == 1025 ||
        type == 1026 || type == 1030 || type == 1031 || type == 1035 || type == 1036 || (type >= 1040 && type <= 1045))
        return type;
    return 0;
}

// The order matters: type and version come first, since the layout, the register map and the
// memory image depend on them. Then both byte stores get the entries' defaults, the identity is
// written, and the result is kept for the return to factory defaults. False leaves a half built
// unit with the reason in `error`.
bool CEmulatedUnit::Init(const famdata::Family& family, const famdata::CTextTable& texts, const UnitConfig& config,
                         std::string& error)
{
    m_family = family;
    m_config = config;
    // A negative type lets the family choose: its first type with a device code of its own, else
    // simply its first type.
    if (m_config.type < 0) {
        for (int t : m_family.stem.types)
            if (DeviceCodeOfType(t) != 0) {
                m_config.type = t;
                break;
            }
        if (m_config.type < 0 && !m_family.stem.types.empty())
            m_config.type = m_family.stem.types.front();
        if (m_config.type < 0) {
            error = "the stem " + m_family.stem.stem + " names no type";
            return false;
        }
    }
    // Version 0 means the family's first version. A version from the config must be one the family
    // lists, or Init fails.
    if (m_config.version == 0 && !m_family.stem.versions.empty())
        m_config.version = m_family.stem.versions.front();
    const auto& versions = m_family.stem.versions;
    if (std::find(versions.begin(), versions.end(), m_config.version) == versions.end()) {
        error = m_family.stem.stem + " has no operating version " + std::to_string(m_config.version);
        return false;
    }
    m_nDeviceCode = DeviceCodeOfType(m_config.type);
    // A type without a device code of its own is told apart by its order code: it reports
    // the code of the type whose record it shares.
    static const int kSharedCode[][2] = {{6, 0},   {7, 0},   {12, 0},  {25, 2},  {26, 3},  {28, 2},  {29, 3},  {35, 1},
                                         {38, 1},  {39, 1},  {43, 42}, {32, 21}, {45, 36}, {46, 36}, {51, 36}};
    // Type 28, for example, has no code in the table, is paired with type 2 here and so reports
    // 130. A type found in neither table keeps 0.
    for (const auto& row : kSharedCode)
        if (m_nDeviceCode == 0 && row[0] == m_config.type)
            m_nDeviceCode = DeviceCodeOfType(row[1]);
    m_layout = famdata::LineLayoutOfType(m_config.type);
    if (!famdata::BuildLineMap(m_family, m_layout, m_map, error))
        return false;

    // The local device object serves to look up what depends on the type: the default order code
    // and the numbers of the mode, command, access code and lock registers.
    CDeviceType device;
    device.m_nType = m_config.type;
    device.UpdateFamilyFlags();
    device.SetDefaultOrderCode();
    m_bIdentGap = device.m_bIsOrsolanModular != 0;
    // An order code from the config goes before the type's default.
    m_strOrderCode = RawCode(m_config.orderCode.empty() ? device.m_strHwCode : m_config.orderCode);
    m_modeRegister = device.m_wLayout[LW_MODE_REGISTER];
    m_commandRegister = device.m_wLayout[LW_COMMAND_REGISTER];
    m_accessRegister = device.m_wLayout[LW_ACCESS_CODE_REGISTER];
    m_lockRegister = device.m_wLayout[LW_LOCK_STATE_REGISTER];
    // The upper 16 bits of an entry's id are its page word. The map leads from the page number a
    // client writes to that word; when two words give the same number, emplace keeps the first.
    if (m_layout.pageRegister != 0)
        for (const famdata::EntryDef& e : m_family.entries)
            if (const uint32_t page = static_cast<uint32_t>(e.id) >> 16; page != 0)
                m_pages.emplace(famdata::PageNumber(page), page);

    // The device memory with every entry at its default, packed by the device server's code.
    m_memory.assign(kDeviceMemory, 0);
    {
        CDevLibrary library(m_family, texts, m_config.version);
        // One buffer serves both calls: the description is loaded first, then the second call
        // leaves the packed image in it and returns its length.
        std::vector<uint8_t> data(CDevLibrary::kDataSize);
        if (library.Call(ECallFn::LoadDescription, m_config.version, data.data()) != 0) {
            error = "the family data of " + m_family.stem.stem + " does not load";
            return false;
        }
        const int32_t length = library.Call(ECallFn::ReadImage, 0, data.data());
        // A negative length is a failure. The length is checked before the copy, since m_memory
        // doesn't grow.
        if (length < 0 || static_cast<size_t>(length) > kDeviceMemory) {
            error = "the device memory of " + m_family.stem.stem + " does not fit";
            return false;
        }
        std::memcpy(m_memory.data(), data.data(), static_cast<size_t>(length));
    }
    // Entries outside the packed image that lie in the device memory start at their default.
    for (const famdata::EntryDef& e : m_family.entries) {
        // Entries with a block are in the image already; those without an address in the device
        // memory get their place in m_own below.
        if (e.block >= 0 || e.eeprom <= 0)
            continue;
        if (static_cast<size_t>(e.eeprom) + static_cast<size_t>(e.size) > kDeviceMemory) {
            error = e.name + " lies outside the device memory";
            return false;
        }
        // Defaults go through text and Encode, the same way as SetValue, so they end up in the
        // same byte form.
        const std::string def = e.kind == famdata::Kind::String ? e.defText.str() : platform::FormatG16(e.defNumber);
        if (!Encode(e, def, m_memory.data() + e.eeprom, error))
            return false;
    }
    // m_own holds the entries that have no place in the device memory; m_map.ownAt gives the byte
    // offset for each entry index.
    m_own.assign(static_cast<size_t>(m_map.ownBytes), 0);
    for (const auto& [index, at] : m_map.ownAt) {
        const famdata::EntryDef& e = m_family.entries[static_cast<size_t>(index)];
        const std::string def = e.kind == famdata::Kind::String ? e.defText.str() : platform::FormatG16(e.defNumber);
        if (!Encode(e, def, m_own.data() + at, error))
            return false;
        // Remembers the entry behind the lock register, so that Write can set the lock state after
        // an access code. A float entry is left out, since the state is written as a 16-bit
        // number.
        if (m_lockRegister != 0 && e.id == m_lockRegister && e.kind != famdata::Kind::Float)
            m_nLockEntry = index;
    }
    // A type whose layout has a lock but whose family keeps no entry there: the unit keeps
    // the lock itself, locked from the start when it has an access code.
    m_bOwnLock = m_lockRegister != 0 && m_accessRegister != 0 && m_nLockEntry < 0 &&
                 !m_map.cells.count(m_lockRegister) && !m_map.cells.count(m_accessRegister);
    // The unit's own lock state: 0 is locked, 1 is granted, and 2 stands for a unit without an
    // access code.
    m_nOwnLockState = m_config.accessCode >= 0 ? 0 : 2;
    for (const famdata::FunctionBlockDef& b : m_family.functionBlocks)
        m_fbLists[b.number] = m_family.ListsOf(b.number);
    // A mailbox register of 0 means that the family has no programs.
    if (m_family.programs.mailbox != 0)
        m_programs.Init(m_family.programs.slots, m_family.programs.segments);
    if (m_family.logger.block >= 0) {
        // An empty logger: both positions at the ring's size.
        m_logger.assign(static_cast<size_t>(m_family.logger.bytes), 0xFF);
        m_loggerConfig.assign(static_cast<size_t>(m_family.logger.configCount), 0.0f);
        m_loggerState.assign(static_cast<size_t>(m_family.logger.stateCount), 0.0f);
        // endFloat and startFloat are indexes into m_loggerState, which LoggerFloat shows to
        // clients as registers.
        m_loggerState[static_cast<size_t>(m_family.logger.endFloat)] = static_cast<float>(m_family.logger.bytes);
        m_loggerState[static_cast<size_t>(m_family.logger.startFloat)] = static_cast<float>(m_family.logger.bytes);
    }
    // Written before the copies below are taken, so a return to factory defaults keeps the order
    // code and the serial numbers.
    WriteIdentity();
    m_defaultMemory = m_memory;
    m_defaultOwn = m_own;
    return true;
}

void CEmulatedUnit::WriteIdentity()
{
    // The identification block in the device memory: the nameplate record, numbers in
    // the order the device keeps them.
    // The Orsolan modular family keeps a byte between the text and the numbers (a block of 30).
    const size_t gap = m_bIdentGap ? 1 : 0;
    // The block in memory is filled if the family's length allows it and it lies inside the
    // memory; otherwise just the nameplate registers below get the identity.
    if (static_cast<size_t>(m_family.identLen) >= 29 + gap &&
        static_cast<size_t>(m_family.identAddr) + 29 + gap <= kDeviceMemory) {
        uint8_t* p = m_memory.data() + m_family.identAddr;
        std::memset(p, 0, 29 + gap);
        std::memcpy(p, m_strOrderCode.data(), std::min<size_t>(m_strOrderCode.size(), 15));
        // These copies keep the host's byte order, unlike PutBig for the nameplate. Without the
        // gap the serial number is at bytes 15 to 18 and the second one at 19 and 20; the rest of
        // the 29 bytes stays zero.
        std::memcpy(p + 15 + gap, &m_config.serial, 4);
        std::memcpy(p + 19 + gap, &m_config.serial2, 2);
    }
    // The nameplate registers: text, then the numbers most significant byte first.
    std::memset(m_nameplate, 0, sizeof m_nameplate);
    std::memcpy(m_nameplate, m_strOrderCode.data(), m_strOrderCode.size());
    // Bytes 20 to 23 hold the serial number, so the register 10 after the nameplate's first one
    // has its high half.
    PutBig(m_nameplate + 20, static_cast<uint32_t>(m_config.serial), 4);
    PutBig(m_nameplate + 24, m_config.serial2, 2);
}

// Finds the byte behind one half of a register, in the device memory or in m_own as the cell says.
// A negative or too large offset gives null; Read takes that as 0 and Write skips it.
uint8_t* CEmulatedUnit::Byte(const famdata::LineCell& cell, int32_t at)
{
    if (at < 0)
        return nullptr;
    std::vector<uint8_t>& mem = cell.eeprom ? m_memory : m_own;
    return static_cast<size_t>(at) < mem.size() ? mem.data() + at : nullptr;
}

const uint8_t* CEmulatedUnit::Byte(const famdata::LineCell& cell, int32_t at) const
{
    // The cast is sound because the other overload changes nothing itself; callers here get a
    // pointer to const.
    return const_cast<CEmulatedUnit*>(this)->Byte(cell, at);
}

// Turns a register from a request into the key of the map under the chosen page. With page word 3,
// register 0x0010 becomes 0x00030010 if the map has that cell, else it stays 0x0010. From
// floatBase on the page word counts double, so 6 goes in front. Numbers above 0xFFFF, which come
// from window requests, name their page already.
uint32_t CEmulatedUnit::Key(uint32_t reg) const
{
    if (m_nPageWord == 0 || reg > 0xFFFF)
        return reg;
    const uint32_t page = reg >= m_layout.floatBase ? 2 * m_nPageWord : m_nPageWord;
    const uint32_t paged = (page << 16) | reg;
    return m_map.cells.count(paged) ? paged : reg;
}

// Handle and Window ask this before they call Read, because Read has no way to refuse and gives 0
// for an unknown register. A register that Read answers outside the map must therefore be let
// through here as well.
bool CEmulatedUnit::Readable(uint32_t reg) const
{
    // Looked up before Key: the overlay goes by the number in the request, whatever page is
    // chosen. Read does the same.
    if (m_overlay.count(reg))
        return true;
    reg = Key(reg);
    if (reg == m_modeRegister || reg == m_commandRegister)
        return true;
    if (m_bOwnLock && reg == m_lockRegister)
        return true;
    if (reg == famdata::kUnlockRegister && !m_map.cells.count(reg))
        return true;
    const famdata::LoggerDef& lg = m_family.logger;
    // Registers of the logger exist without a cell in the map. The test against 0 is there because
    // a register number of 0 in the definition must not make register 0 readable.
    if (lg.block >= 0) {
        float f;
        if ((reg == static_cast<uint32_t>(lg.monthFirstReg) || reg == static_cast<uint32_t>(lg.eventsReg) ||
             reg == static_cast<uint32_t>(lg.modeReg)) &&
            reg != 0)
            return true;
        // Two registers carry one float: floatBase + 10 and floatBase + 11 both give index 5.
        if (reg >= m_layout.floatBase && LoggerFloat((reg - m_layout.floatBase) / 2, f))
            return true;
        if (reg >= famdata::kIdentRegister + famdata::kIdentWords && reg < famdata::kIdentRegister + kLoggerIdentWords)
            return true;
    }
    return m_map.cells.count(reg) != 0;
}

uint16_t CEmulatedUnit::IdentWord(int word) const
{
    // A negative entry means no override, so the word comes from the config and the family below.
    if (m_identOverride[word] >= 0)
        return static_cast<uint16_t>(m_identOverride[word]);
    // The third word is the version, except in a family with a program mailbox and an ident2 above
    // 0, which goes there instead.
    const int16_t words[famdata::kIdentWords] = {m_config.hwOption,
                                                 m_config.swVersion,
                                                 static_cast<int16_t>(
                                                     m_family.programs.mailbox != 0 && m_family.programs.ident2 > 0
                                                         ? m_family.programs.ident2
                                                         : m_config.version),
                                                 static_cast<int16_t>(m_nDeviceCode),
                                                 0,
                                                 0,
                                                 m_config.marker,
                                                 m_config.hwVersion};
    return static_cast<uint16_t>(words[word]);
}

bool CEmulatedUnit::SetIdentWord(int word, int16_t value)
{
    if (word < 0 || word >= famdata::kIdentWords)
        return false;
    // The cast makes a negative value a large positive one, -1 becoming 65535, so that IdentWord
    // doesn't take it for "no override".
    m_identOverride[word] = static_cast<uint16_t>(value);
    return true;
}

// The float registers of the logger fall into two ranges, configuration and state, each with its
// first index and count. With configIndex 4 and configCount 3, index 5 gives m_loggerConfig[1],
// while 7 is past that range. Outside both, the result is false and `value` is untouched.
bool CEmulatedUnit::LoggerFloat(uint32_t index, float& value) const
{
    const famdata::LoggerDef& lg = m_family.logger;
    if (lg.block < 0)
        return false;
    if (index >= static_cast<uint32_t>(lg.configIndex) &&
        index < static_cast<uint32_t>(lg.configIndex + lg.configCount)) {
        value = m_loggerConfig[index - static_cast<uint32_t>(lg.configIndex)];
        return true;
    }
    if (index >= static_cast<uint32_t>(lg.stateIndex) && index < static_cast<uint32_t>(lg.stateIndex + lg.stateCount)) {
        value = m_loggerState[index - static_cast<uint32_t>(lg.stateIndex)];
        return true;
    }
    return false;
}

bool CEmulatedUnit::LoadLogger(std::FILE* file, const std::string& name, double start, double end,
                               std::string& error)
{
    const famdata::LoggerDef& lg = m_family.logger;
    if (lg.block < 0) {
        error = "the unit has no data logger";
        return false;
    }
    // Read into a local ring that replaces m_logger after the checks, so a failed load keeps the
    // old content and positions.
    std::vector<uint8_t> ring(static_cast<size_t>(lg.bytes), 0xFF);
    // The ring's bytes as far as the file goes; the rest stays 0xFF.
    const size_t got = std::fread(ring.data(), 1, ring.size(), file);
    (void)got;
    // A short file is no error, so the byte count can't tell; ferror separates a failed read from
    // the end of the file.
    if (std::ferror(file)) {
        error = "cannot read " + name;
        return false;
    }
    // One more read shows whether anything follows. A file of exactly the ring's size gives EOF
    // here and passes.
    if (std::fgetc(file) != EOF) {
        error = name + " is longer than the logger";
        return false;
    }
    m_logger = std::move(ring);
    // The positions are the device's floats as they are, checked by nobody here: a test may
    // load positions no device would report.
    m_loggerState[static_cast<size_t>(lg.endFloat)] = static_cast<float>(end);
    m_loggerState[static_cast<size_t>(lg.startFloat)] = static_cast<float>(start);
    return true;
}

// The gate before Write, which drops a value for an unknown register without a word. Callers test
// the whole range with this first, so a refused request has changed nothing.
bool CEmulatedUnit::Writable(uint32_t reg) const
{
    reg = Key(reg);
    if (reg == m_modeRegister || reg == m_commandRegister)
        return true;
    if (m_bOwnLock && reg == m_accessRegister)
        return true;
    if (reg == famdata::kUnlockRegister)
        return true;
    // Whatever has no rule above needs a cell in the map, and one that isn't marked read-only.
    auto it = m_map.cells.find(reg);
    return it != m_map.cells.end() && !it->second.readOnly;
}

// The order decides who answers when meanings share a register: the overlay, then page,
// identification, logger, nameplate, window, mode, command and the unit's own lock, and last the
// cells of the map.
uint16_t CEmulatedUnit::Read(uint32_t reg) const
{
    if (auto it = m_overlay.find(reg); it != m_overlay.end())
        return it->second;
    reg = Key(reg);
    if (m_layout.pageRegister != 0 && reg == m_layout.pageRegister)
        return static_cast<uint16_t>(m_nPageNumber);
    if (reg >= famdata::kIdentRegister && reg < famdata::kIdentRegister + famdata::kIdentWords)
        return IdentWord(static_cast<int>(reg - famdata::kIdentRegister));
    const famdata::LoggerDef& lg = m_family.logger;
    if (lg.block >= 0 && reg != 0) {
        // The logger's identification words after the record: the serial number's two halves
        // of four digits, the second serial number and the firmware version.
        if (reg >= famdata::kIdentRegister + famdata::kIdentWords && reg < famdata::kIdentRegister + kLoggerIdentWords) {
            switch (reg - famdata::kIdentRegister) {
            case 10:
                // Serial number 12345678 gives 1234 here and 5678 in the next word.
                return static_cast<uint16_t>(m_config.serial / 10000 % 10000);
            case 11:
                return static_cast<uint16_t>(m_config.serial % 10000);
            case 12:
                return static_cast<uint16_t>(m_config.serial2 % 1000);
            case 13:
                return static_cast<uint16_t>(m_config.swVersion % 1000);
            default:
                return 0;
            }
        }
        if (reg == static_cast<uint32_t>(lg.monthFirstReg))
            return static_cast<uint16_t>(lg.monthFirst);
        if (reg == static_cast<uint32_t>(lg.eventsReg))
            return static_cast<uint16_t>(lg.events);
        if (reg == static_cast<uint32_t>(lg.modeReg))
            return static_cast<uint16_t>(lg.mode);
        float f;
        if (reg >= m_layout.floatBase && LoggerFloat((reg - m_layout.floatBase) / 2, f)) {
            uint32_t raw;
            std::memcpy(&raw, &f, 4);
            // The even register has the float's high half: 1.0 is 0x3F800000 and reads as 0x3F80,
            // then 0.
            return static_cast<uint16_t>((reg - m_layout.floatBase) % 2 == 0 ? raw >> 16 : raw);
        }
    }
    // The length is in bytes and two fit in a register, so an odd length is rounded up: 25 bytes
    // take 13 registers. What lies past the stored nameplate reads as 0.
    if (m_layout.nameplateLength > 0 && reg >= m_layout.nameplateRegister &&
        reg < m_layout.nameplateRegister + static_cast<uint32_t>(m_layout.nameplateLength + 1) / 2) {
        const size_t at = 2 * (reg - m_layout.nameplateRegister);
        return at + 1 < sizeof m_nameplate ? Word(m_nameplate + at) : 0;
    }
    // The window registers give back the words that Write stored there one by one; a whole window
    // request doesn't pass through them.
    if (m_layout.functionOffset != 0 && reg >= m_layout.functionOffset &&
        reg < m_layout.functionOffset + static_cast<uint32_t>(famdata::kWindowHeaderWords))
        return m_window[reg - m_layout.functionOffset];
    if (reg == m_modeRegister)
        return static_cast<uint16_t>(m_nMode);
    if (reg == m_commandRegister)
        return 0;
    if (m_bOwnLock && reg == m_lockRegister)
        return static_cast<uint16_t>(m_nOwnLockState);
    auto it = m_map.cells.find(reg);
    if (it == m_map.cells.end())
        return 0;
    const uint8_t* hi = Byte(it->second, it->second.hi);
    const uint8_t* lo = Byte(it->second, it->second.lo);
    // A half without a byte behind it reads as 0.
    return static_cast<uint16_t>((hi ? *hi : 0) << 8 | (lo ? *lo : 0));
}

// Expects a register that Writable has passed. The checks run from special registers to map cells
// and most of them return, so a special register doesn't reach the cell that may lie under it.
void CEmulatedUnit::Write(uint32_t reg, uint16_t value, Outcome& outcome)
{
    reg = Key(reg);
    if (m_layout.pageRegister != 0 && reg == m_layout.pageRegister) {
        // A number no entry lies on selects no page: only page 0 answers then.
        m_nPageNumber = static_cast<int16_t>(value);
        const auto it = m_pages.find(m_nPageNumber);
        // Page word 0 switches paging off in Key. The number itself is kept and can be read back
        // even if no page belongs to it.
        m_nPageWord = it == m_pages.end() ? 0 : it->second;
        outcome.text = "page " + std::to_string(m_nPageNumber);
        return;
    }
    if (reg == m_modeRegister) {
        m_nMode = value;
        outcome.text = value == 1   ? "configuration mode"
                       : value == 0 ? "configuration mode left, restart"
                       : value == 2 ? "configuration mode left without reset"
                                    : "mode " + std::to_string(value);
        return;
    }
    // The unlock register may also be the command register or a window register of the
    // type: the unlock word is no command there, other words keep their meaning.
    if (reg == famdata::kUnlockRegister) {
        // A word other than the unlock word locks the data blocks again and then goes on to the
        // checks below.
        m_bUnlocked = value == famdata::kUnlockWord;
        if (m_bUnlocked) {
            outcome.text = "data blocks unlocked";
            return;
        }
    }
    if (reg == m_commandRegister) {
        // The reset is just noted in the outcome; memory, mode and page stay as they are.
        if (value == 1)
            outcome.text = "reset";
        return;
    }
    if (m_layout.functionOffset != 0 && reg >= m_layout.functionOffset &&
        reg < m_layout.functionOffset + static_cast<uint32_t>(famdata::kWindowHeaderWords)) {
        m_window[reg - m_layout.functionOffset] = value;
        return;
    }
    if (m_bOwnLock && reg == m_accessRegister) {
        // 1 after the right code (any code without one), 0 after a wrong one.
        const bool granted = m_config.accessCode < 0 || static_cast<int16_t>(value) == m_config.accessCode;
        // Read gives this state back at the lock register, where the client sees whether its code
        // was right.
        m_nOwnLockState = granted ? 1 : 0;
        outcome.text = granted ? "access granted" : "access code refused";
        return;
    }
    auto it = m_map.cells.find(reg);
    // A register without a cell swallows the value; refusing it is the task of Writable.
    if (it == m_map.cells.end())
        return;
    if (uint8_t* hi = Byte(it->second, it->second.hi))
        *hi = static_cast<uint8_t>(value >> 8);
    if (uint8_t* lo = Byte(it->second, it->second.lo))
        *lo = static_cast<uint8_t>(value);
    // The factory default: in the configuration mode a 1 to the family's key brings back
    // every value the unit started with.
    if (value == 1 && m_nMode == 1 && it->second.entry >= 0 &&
        m_family.entries[static_cast<size_t>(it->second.entry)].name == "Signal_ohnE_GenOEM") {
        // Both byte stores go back, which also undoes the 1 just written if its cell lies there.
        // Mode, page, logger and data blocks keep their state.
        m_memory = m_defaultMemory;
        m_own = m_defaultOwn;
        outcome.text = "factory defaults";
        return;
    }
    // For families that keep the lock as an entry. The code has already gone into its own cell
    // above; here the answer to it goes into the lock entry, as a 16-bit 1 or 0.
    if (reg == m_accessRegister && m_accessRegister != 0 && m_config.accessCode >= 0 && m_nLockEntry >= 0) {
        // The lock state: 1 after the right code, 0 after a wrong one (the family's
        // default until then).
        const bool granted = static_cast<int16_t>(value) == m_config.accessCode;
        uint8_t* p = EntryBytes(static_cast<size_t>(m_nLockEntry));
        PutBig(p, granted ? 1u : 0u, 2);
        outcome.text = granted ? "access granted" : "access code refused";
    }
}

// Finds the place of an entry by the same rule Init uses to fill it: a block or an address above 0
// means the device memory, anything else m_own. In the second case the entry must have a place in
// ownAt, since at() throws without one.
uint8_t* CEmulatedUnit::EntryBytes(size_t index)
{
    const famdata::EntryDef& e = m_family.entries[index];
    if (e.block >= 0 || e.eeprom > 0)
        return m_memory.data() + e.eeprom;
    return m_own.data() + m_map.ownAt.at(static_cast<int>(index));
}

const uint8_t* CEmulatedUnit::EntryBytes(size_t index) const
{
    return const_cast<CEmulatedUnit*>(this)->EntryBytes(index);
}

// Builds the two-byte refusal, the function with the exception flag and then the code, and
// replaces any "ok" text that was put into the outcome before.
std::vector<uint8_t> CEmulatedUnit::Exception(int function, int code, Outcome& outcome, const char* why)
{
    outcome.text = "exception " + std::to_string(code) + " (" + why + ")";
    return {static_cast<uint8_t>(function | kExceptionFlag), static_cast<uint8_t>(code)};
}

// The header holds a window function, a 32-bit address with its high word first, and a number of
// units. Units are bytes for the device memory and registers for paged access. Reads must come as
// a write and read request, writes as a multiple write with the data right behind the header.
std::vector<uint8_t> CEmulatedUnit::Window(int function, const uint16_t* header, const uint8_t* data, int dataWords,
                                           int readStart, int readCount, Outcome& outcome)
{
    const uint32_t address = static_cast<uint32_t>(header[1]) << 16 | header[2];
    const int units = header[3];
    outcome.reg = address;
    outcome.count = units;
    std::vector<uint8_t> answer;
    switch (header[0]) {
    case kWinEepromRead:
    case kWinRegisterRead: {
        const bool eeprom = header[0] == kWinEepromRead;
        // Bytes are rounded up to whole registers: 5 bytes need 3 words, and the last low byte is
        // sent as 0.
        const int words = eeprom ? (units + 1) / 2 : units;
        outcome.text = eeprom ? "ok (device memory read)" : "ok (paged read)";
        // The client must read exactly the registers that follow the header, as many as the units
        // need.
        if (function != MODBUS_FC_WRITE_AND_READ_REGISTERS ||
            readStart != m_layout.functionOffset + famdata::kWindowHeaderWords || readCount != words || units <= 0)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "window request does not fit");
        if (eeprom && !Inside(address, static_cast<uint64_t>(units), kDeviceMemory))
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the device memory");
        // The bound of 2^32 keeps address + i from wrapping to register 0 in the loops that
        // follow.
        if (!eeprom && !Inside(address, static_cast<uint64_t>(units), uint64_t{1} << 32))
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "no such register");
        for (int i = 0; !eeprom && i < units; ++i)
            if (!Readable(address + static_cast<uint32_t>(i)))
                return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "no such register");
        answer = {static_cast<uint8_t>(function), static_cast<uint8_t>(2 * words)};
        for (int i = 0; i < words; ++i) {
            if (eeprom) {
                // i counts words, hence the step of two bytes. The low byte comes from memory if
                // it is still among the units asked for, else it is 0.
                answer.push_back(m_memory[address + 2 * i]);
                answer.push_back(
                    address + 2 * i + 1 < kDeviceMemory && 2 * i + 1 < units ? m_memory[address + 2 * i + 1] : 0);
            } else {
                PutWord(answer, Read(address + static_cast<uint32_t>(i)));
            }
        }
        return answer;
    }
    case kWinEepromWrite:
    case kWinRegisterWrite: {
        const bool eeprom = header[0] == kWinEepromWrite;
        const int words = eeprom ? (units + 1) / 2 : units;
        outcome.text = eeprom ? "ok (device memory write)" : "ok (paged write)";
        if (function != MODBUS_FC_WRITE_MULTIPLE_REGISTERS || dataWords != words || units <= 0)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "window request does not fit");
        if (eeprom) {
            if (!Inside(address, static_cast<uint64_t>(units), kDeviceMemory))
                return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the device memory");
            // Copies by units and not by words, so the fill byte of an odd count doesn't land in
            // the memory.
            std::memcpy(m_memory.data() + address, data, static_cast<size_t>(units));
        } else {
            if (!Inside(address, static_cast<uint64_t>(units), uint64_t{1} << 32))
                return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "register not writable");
            // The whole range is tested before the first Write, so a refusal leaves no half done
            // request.
            for (int i = 0; i < units; ++i)
                if (!Writable(address + static_cast<uint32_t>(i)))
                    return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "register not writable");
            for (int i = 0; i < units; ++i)
                Write(address + static_cast<uint32_t>(i), Word(data + 2 * i), outcome);
        }
        // The usual answer to a multiple write: start register and register count, header words
        // included. The count fits in one byte because Handle has matched twice its value against
        // the one-byte byte count.
        return {static_cast<uint8_t>(function), static_cast<uint8_t>(m_layout.functionOffset >> 8),
                static_cast<uint8_t>(m_layout.functionOffset), 0,
                static_cast<uint8_t>(famdata::kWindowHeaderWords + dataWords)};
    }
    default:
        return Exception(function, MODBUS_EXCEPTION_ILLEGAL_FUNCTION, outcome, "unknown window function");
    }
}

// Takes a PDU without unit id and checksum and returns the answer PDU; an empty PDU gets an empty
// one. Within a function the start registers with a meaning of their own come first, for data
// blocks, windows, mailbox and lists. They go past the family's request limit, which applies to
// plain register access.
std::vector<uint8_t> CEmulatedUnit::Handle(const uint8_t* pdu, size_t length, Outcome& outcome)
{
    if (length < 1)
        return {};
    const int function = pdu[0];
    outcome.function = function;
    // The family gives its limit in bytes; two make a register, and at least one register is
    // allowed.
    const int limitWords = std::max(1, m_family.requestLimit / 2);
    switch (function) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS: {
        // Function, start and count make 5 bytes.
        if (length != 5)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "bad length");
        const uint32_t start = Word(pdu + 1);
        const int count = Word(pdu + 3);
        outcome.reg = start;
        outcome.count = count;
        if (count < 1 || count > kMaxRead)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "bad count");
        // Tested before Readable, since this register stands for a whole block and the count says
        // how much of it to send.
        if (start == famdata::kDataBlockRegister)
            return DataBlockRead(function, count, outcome);
        if (count > limitWords)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "beyond the request limit");
        // One unknown register refuses the whole read, so an answer has no gaps.
        for (int i = 0; i < count; ++i)
            if (!Readable(start + static_cast<uint32_t>(i)))
                return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "no such register");
        std::vector<uint8_t> answer = {static_cast<uint8_t>(function), static_cast<uint8_t>(2 * count)};
        for (int i = 0; i < count; ++i)
            PutWord(answer, Read(start + static_cast<uint32_t>(i)));
        return answer;
    }
    case MODBUS_FC_WRITE_SINGLE_REGISTER: {
        if (length != 5)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "bad length");
        const uint32_t reg = Word(pdu + 1);
        outcome.reg = reg;
        outcome.count = 1;
        if (!Writable(reg))
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "register not writable");
        Write(reg, Word(pdu + 3), outcome);
        // The answer to a single write is the request itself.
        return std::vector<uint8_t>(pdu, pdu + 5);
    }
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS: {
        if (length < 6)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "bad length");
        const uint32_t start = Word(pdu + 1);
        const int count = Word(pdu + 3);
        outcome.reg = start;
        outcome.count = count;
        // The byte count and the PDU length must both agree with the register count: 2 registers
        // mean a byte count of 4 and a PDU of 10 bytes. After this the data can be read without
        // further checks of the length.
        if (count < 1 || count > kMaxWrite || pdu[5] != 2 * count || length != 6 + static_cast<size_t>(2 * count))
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "bad count");
        // A write that holds at least the whole header is a window request. A shorter one falls
        // through to the plain registers and puts its words into the window one at a time.
        if (m_layout.functionOffset != 0 && start == m_layout.functionOffset && count >= famdata::kWindowHeaderWords) {
            uint16_t header[famdata::kWindowHeaderWords];
            for (int i = 0; i < famdata::kWindowHeaderWords; ++i)
                header[i] = Word(pdu + 6 + 2 * i);
            return Window(function, header, pdu + 6 + 2 * famdata::kWindowHeaderWords,
                          count - famdata::kWindowHeaderWords, 0, 0, outcome);
        }
        if (start == famdata::kDataBlockRegister) {
            std::vector<uint8_t> answer = DataBlockWrite(pdu + 6, count, outcome);
            // An empty result means success; the client then gets the first 5 bytes back, as for a
            // plain multiple write.
            return answer.empty() ? std::vector<uint8_t>(pdu, pdu + 5) : answer;
        }
        if (count > limitWords)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "beyond the request limit");
        for (int i = 0; i < count; ++i)
            if (!Writable(start + static_cast<uint32_t>(i)))
                return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "register not writable");
        for (int i = 0; i < count; ++i)
            Write(start + static_cast<uint32_t>(i), Word(pdu + 6 + 2 * i), outcome);
        return std::vector<uint8_t>(pdu, pdu + 5);
    }
    case MODBUS_FC_WRITE_AND_READ_REGISTERS: {
        // Function, two starts, two counts and the byte count make 10 bytes; the data follow them.
        // Writing 1 register gives a PDU of 12.
        if (length < 10)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "bad length");
        const uint32_t readStart = Word(pdu + 1);
        const int readCount = Word(pdu + 3);
        const uint32_t writeStart = Word(pdu + 5);
        const int writeCount = Word(pdu + 7);
        outcome.reg = writeStart;
        outcome.count = writeCount;
        if (readCount > kMaxRead || writeCount > kMaxRwWrite || pdu[9] != 2 * writeCount ||
            length != 10 + static_cast<size_t>(2 * writeCount))
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "bad count");
        // The program requests: the mailbox's words are a request, never registers after it.
        if (m_family.programs.mailbox != 0 && writeStart == static_cast<uint32_t>(m_family.programs.mailbox) &&
            readStart == writeStart)
            return Mailbox(pdu + 10, writeCount, readCount, outcome);
        if (writeStart == kListRegister && readStart == kListRegister && writeCount >= kListRecordWords &&
            !m_family.functionBlocks.empty())
            return ListRequest(pdu + 10, writeCount, readCount, outcome);
        // A window read writes the header and nothing else; Window checks that the read part
        // begins right after it.
        if (m_layout.functionOffset != 0 && writeStart == m_layout.functionOffset &&
            writeCount == famdata::kWindowHeaderWords) {
            uint16_t header[famdata::kWindowHeaderWords];
            for (int i = 0; i < famdata::kWindowHeaderWords; ++i)
                header[i] = Word(pdu + 10 + 2 * i);
            return Window(function, header, nullptr, 0, static_cast<int>(readStart), readCount, outcome);
        }
        if (readCount > limitWords || writeCount > limitWords)
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "beyond the request limit");
        for (int i = 0; i < writeCount; ++i)
            if (!Writable(writeStart + static_cast<uint32_t>(i)))
                return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "register not writable");
        for (int i = 0; i < readCount; ++i)
            if (!Readable(readStart + static_cast<uint32_t>(i)))
                return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "no such register");
        // Writes come before reads, as Modbus has it for this function, so the answer shows values
        // that this same request wrote.
        for (int i = 0; i < writeCount; ++i)
            Write(writeStart + static_cast<uint32_t>(i), Word(pdu + 10 + 2 * i), outcome);
        std::vector<uint8_t> answer = {static_cast<uint8_t>(function), static_cast<uint8_t>(2 * readCount)};
        for (int i = 0; i < readCount; ++i)
            PutWord(answer, Read(readStart + static_cast<uint32_t>(i)));
        return answer;
    }
    default:
        return Exception(function, MODBUS_EXCEPTION_ILLEGAL_FUNCTION, outcome, "function not served");
    }
}

// A record gives the list code, the 32-bit base of a function block, the first item and the count.
// Words after the record make the request a write, none make it a read. Lists hold indexes into
// the family's entries, so values go straight to the entries' bytes and not through Read and
// Write.
std::vector<uint8_t> CEmulatedUnit::ListRequest(const uint8_t* data, int writeCount, int readCount, Outcome& outcome)
{
    constexpr int kFc = MODBUS_FC_WRITE_AND_READ_REGISTERS;
    const uint16_t code = Word(data);
    const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(Word(data + 2)) << 16 | Word(data + 4));
    const int first = Word(data + 6);
    const int count = Word(data + 8);
    const uint8_t* payload = data + 2 * kListRecordWords;
    const int payloadWords = writeCount - kListRecordWords;
    const famdata::FunctionBlockDef* block = m_family.FunctionBlockAt(base);
    outcome.text = "ok (list " + std::to_string(code) + " block " + (block ? std::to_string(block->number) : "?") +
                   " from " + std::to_string(first) + " count " + std::to_string(count) +
                   (payloadWords > 0 ? " written)" : " read)");
    if (!block)
        return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "no function block at that base");
    const famdata::FunctionBlockLists& lists = m_fbLists[block->number];
    std::vector<uint8_t> answer = {static_cast<uint8_t>(kFc), 0};
    // Completes a read answer: the byte count was left 0 while the data was added, and the 2 bytes
    // before the data don't count. An answer shorter than the read count is accepted, and its byte
    // count tells the real length.
    auto finish = [&]() -> std::vector<uint8_t> {
        const size_t words = (answer.size() - 2) / 2;
        if (static_cast<int>(words) > readCount || static_cast<int>(words) > kMaxRead)
            return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome,
                             "list answer longer than the read count");
        answer[1] = static_cast<uint8_t>(2 * words);
        return answer;
    };
    // The header names the block's number, base and type and the length of its five lists, which a
    // client needs to ask for items.
    if (code == kListHeader) {
        if (payloadWords != 0)
            return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "a block header is only read");
        const uint16_t words[kListHeaderWords] = {static_cast<uint16_t>(block->number),
                                                  static_cast<uint16_t>(static_cast<uint32_t>(base) >> 16),
                                                  static_cast<uint16_t>(base),
                                                  static_cast<uint16_t>(block->type),
                                                  static_cast<uint16_t>(lists.floats.size()),
                                                  static_cast<uint16_t>(lists.words.size()),
                                                  static_cast<uint16_t>(lists.texts.size()),
                                                  static_cast<uint16_t>(lists.signalFloats.size()),
                                                  static_cast<uint16_t>(lists.signalWords.size())};
        for (uint16_t w : words)
            PutWord(answer, w);
        return finish();
    }
    if (code == kListTexts) {
        const int n = static_cast<int>(lists.texts.size());
        // Items count from 1. In a list of 5 texts, first 4 with count 2 ends at 4 + 2 - 1 = 5 and
        // fits; count 3 doesn't.
        if (count < 1 || first < 1 || first + count - 1 > n)
            return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the text list");
        if (payloadWords > 0 && payloadWords != count * kListTextBytes / 2)
            return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "text list length does not fit");
        for (int k = 0; k < count; ++k) {
            const size_t index = static_cast<size_t>(lists.texts[static_cast<size_t>(first - 1 + k)]);
            const famdata::EntryDef& e = m_family.entries[index];
            uint8_t* bytes = EntryBytes(index);
            if (payloadWords > 0) {
                if (e.readOnly)
                    return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "read-only text in the list");
                const uint8_t* field = payload + kListTextBytes * k;
                // Cleared first, since an entry longer than the field on the line would keep old
                // characters behind the new text.
                std::memset(bytes, 0, static_cast<size_t>(e.size));
                std::memcpy(bytes, field, static_cast<size_t>(std::min(e.size, kListTextBytes)));
            } else {
                uint8_t field[kListTextBytes] = {};
                // The field starts as zeros, so a shorter entry is filled up and the texts stay at
                // a fixed distance in the answer.
                std::memcpy(field, bytes, static_cast<size_t>(std::min(e.size, kListTextBytes)));
                answer.insert(answer.end(), field, field + kListTextBytes);
            }
        }
        // A write is answered with the function and a byte count of 0.
        return payloadWords > 0 ? std::vector<uint8_t>{static_cast<uint8_t>(kFc), 0} : finish();
    }
    if (code != kListValues && code != kListSignals)
        return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_FUNCTION, outcome, "unknown list code");
    // Values and signals: floats first, then 16-bit values, counted from 1.
    const std::vector<int>& floats = code == kListValues ? lists.floats : lists.signalFloats;
    const std::vector<int>& words = code == kListValues ? lists.words : lists.signalWords;
    const int nFloats = static_cast<int>(floats.size()), nWords = static_cast<int>(words.size());
    // The items of the request as list indexes: a run from `first`, except that a signal
    // read names its floats and words apart (count = floats x 100 + words), the words then
    // starting with the first word of the list when floats were asked for.
    std::vector<int> items;
    if (code == kListSignals && payloadWords == 0) {
        // With 5 float signals, first 1 and count 203 this gives 2 floats and 3 words: items 1 and
        // 2, then 6, 7 and 8. Count 3 asks for no floats, so the words begin at `first` itself.
        const int f = count / 100, w = count % 100;
        for (int k = 0; k < f; ++k)
            items.push_back(first + k);
        for (int k = 0, start = f > 0 ? nFloats + 1 : first; k < w; ++k)
            items.push_back(start + k);
        // Each part must stay in its own list; otherwise a run of floats past the end would turn
        // into words without notice.
        for (int k = 0; k < f; ++k)
            if (items[static_cast<size_t>(k)] > nFloats)
                return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the float signals");
        for (int k = f; k < f + w; ++k)
            if (items[static_cast<size_t>(k)] <= nFloats)
                return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the word signals");
    } else {
        for (int k = 0; k < count; ++k)
            items.push_back(first + k);
    }
    if (items.empty())
        return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "empty list");
    // Counts the words on the line, two for a float and one for anything else, and checks the item
    // numbers on the way. The loop below can then index the lists directly.
    int needed = 0;
    for (int item : items) {
        if (item < 1 || item > nFloats + nWords)
            return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the list");
        needed += item <= nFloats ? 2 : 1;
    }
    if (payloadWords > 0 && payloadWords != needed)
        return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "list length does not fit");
    const uint8_t* in = payload;
    for (int item : items) {
        const bool isFloat = item <= nFloats;
        // Items past the floats go on in the word list: with 5 floats, item 7 is words[1].
        const size_t index = static_cast<size_t>(isFloat ? floats[static_cast<size_t>(item - 1)]
                                                         : words[static_cast<size_t>(item - 1 - nFloats)]);
        const famdata::EntryDef& e = m_family.entries[index];
        uint8_t* bytes = EntryBytes(index);
        if (payloadWords > 0) {
            if (e.readOnly)
                return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "read-only value in the list");
            // A word lands in the entry's bytes most significant first (a byte entry keeps
            // the low byte).
            if (isFloat)
                std::memcpy(bytes, in, 4);
            else if (e.size == 1)
                bytes[0] = in[1];
            else
                std::memcpy(bytes, in, 2);
            in += isFloat ? 4 : 2;
        } else if (isFloat) {
            // Entries are stored most significant byte first, the order on the line, so a float is
            // copied as it is.
            answer.insert(answer.end(), bytes, bytes + 4);
        } else {
            // A byte entry travels as a word with a zero high byte.
            PutWord(answer, e.size == 1 ? bytes[0] : Word(bytes));
        }
    }
    return payloadWords > 0 ? std::vector<uint8_t>{static_cast<uint8_t>(kFc), 0} : finish();
}

// An empty result means success, and Handle then answers with the start of the request. Words are
// the block number and a 32-bit byte address; if data follow, their word count comes before them.
std::vector<uint8_t> CEmulatedUnit::DataBlockWrite(const uint8_t* data, int count, Outcome& outcome)
{
    // Reads depend on this as well: the read position is set in this method and nowhere else here.
    if (!m_bUnlocked)
        return Exception(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE, outcome,
                         "data blocks locked");
    const int block = Word(data);
    const uint32_t address = static_cast<uint32_t>(Word(data + 2)) << 16 | Word(data + 4);
    // Block and address alone write nothing; they note where the next DataBlockRead starts. For
    // the logger the address may equal its size, but a read there then fails.
    if (count == 3) {
        if (block == m_family.logger.block && address > static_cast<uint32_t>(m_family.logger.bytes))
            return Exception(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome,
                             "beyond the logger");
        m_nReadBlock = block;
        m_nReadAddress = address;
        outcome.text = "ok (data block " + std::to_string(block) + " read at " + std::to_string(address) + ")";
        return {};
    }
    if (count < 4)
        return Exception(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome,
                         "data block request does not fit");
    const int words = Word(data + 6);
    // Four words precede the data, so 10 registers must announce 6.
    if (words != count - 4)
        return Exception(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome,
                         "data block word count does not fit");
    if (!Inside(address, 2 * static_cast<uint64_t>(words), kDeviceMemory))
        return Exception(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome,
                         "beyond the data block");
    // A block comes into being with its first write, at full size and zeroed, so the check against
    // kDeviceMemory is enough for later access at any address.
    std::vector<uint8_t>& bytes = m_dataBlocks[block];
    if (bytes.empty())
        bytes.assign(kDeviceMemory, 0);
    std::memcpy(bytes.data() + address, data + 8, static_cast<size_t>(2 * words));
    // The memory-write block lands in the device memory itself (the Hlm screen lists), where
    // the entries and the memory-read block see it.
    if (block == kBlockWriteMemory)
        std::memcpy(m_memory.data() + address, data + 8, static_cast<size_t>(2 * words));
    outcome.text = "ok (data block " + std::to_string(block) + " at " + std::to_string(address) + ", " +
                   std::to_string(words) + " words)";
    return {};
}

std::vector<uint8_t> CEmulatedUnit::DataBlockRead(int function, int count, Outcome& outcome)
{
    // Tested first, because a family without a logger has a negative logger block, which must not
    // match a position that was never set.
    if (m_nReadBlock < 0)
        return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "no data block read requested");
    if (m_nReadBlock == m_family.logger.block) {
        // The logger's ring is read on: each read goes on where the last one ended.
        if (!Inside(m_nReadAddress, 2 * static_cast<uint64_t>(count), m_logger.size()))
            return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the logger");
        std::vector<uint8_t> answer = {static_cast<uint8_t>(function), static_cast<uint8_t>(2 * count)};
        answer.insert(answer.end(), m_logger.begin() + m_nReadAddress, m_logger.begin() + m_nReadAddress + 2 * count);
        outcome.text = "ok (logger read at " + std::to_string(m_nReadAddress) + ")";
        // Moves on after a successful read only: 125 registers advance it by 250 bytes, while a
        // refused read can be repeated at the same place. The other blocks don't move it, so there
        // a repeated read gives the same bytes.
        m_nReadAddress += static_cast<uint32_t>(2 * count);
        return answer;
    }
    if (!Inside(m_nReadAddress, 2 * static_cast<uint64_t>(count), kDeviceMemory))
        return Exception(function, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, outcome, "beyond the data block");
    std::vector<uint8_t> answer = {static_cast<uint8_t>(function), static_cast<uint8_t>(2 * count)};
    // Shows the memory as it is now, with values changed through registers or lists, and not the
    // bytes last written to a data block.
    if (m_nReadBlock == kBlockReadMemory) {
        // The memory-read block answers from the device memory.
        answer.insert(answer.end(), m_memory.begin() + m_nReadAddress, m_memory.begin() + m_nReadAddress + 2 * count);
        outcome.text = "ok (data block " + std::to_string(m_nReadBlock) + " read at " + std::to_string(m_nReadAddress) +
                       ", device memory)";
        return answer;
    }
    auto it = m_dataBlocks.find(m_nReadBlock);
    // A block nobody has written reads as zeros.
    for (int i = 0; i < 2 * count; ++i)
        answer.push_back(it == m_dataBlocks.end() ? 0 : it->second[m_nReadAddress + static_cast<uint32_t>(i)]);
    outcome.text = "ok (data block " + std::to_string(m_nReadBlock) + " read)";
    return answer;
}

// Gives the bytes of a data block as lower case hex, two digits each, so 10 becomes "0a". A block
// never written counts as zeros. A range outside the block returns false and leaves `hex` alone.
bool CEmulatedUnit::DataBlockBytes(int block, uint32_t address, int count, std::string& hex) const
{
    auto it = m_dataBlocks.find(block);
    if (count < 0 || !Inside(address, static_cast<uint64_t>(count), kDeviceMemory))
        return false;
    static const char digits[] = "0123456789abcdef";
    hex.clear();
    for (int i = 0; i < count; ++i) {
        const uint8_t b = it == m_dataBlocks.end() ? 0 : it->second[address + static_cast<uint32_t>(i)];
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return true;
}

// Sets an entry by name, in any case, with the first match taken. It doesn't ask Writable, so
// read-only entries can be set too, and none of the side effects of Write happen. Text that
// doesn't parse leaves the entry as it was.
bool CEmulatedUnit::SetValue(const std::string& name, const std::string& value, std::string& error)
{
    for (size_t i = 0; i < m_family.entries.size(); ++i)
        if (platform::EqualsNoCase(m_family.entries[i].name, name))
            return Encode(m_family.entries[i], value, EntryBytes(i), error);
    error = "no entry " + name;
    return false;
}

// Reads the stored bytes through Decode, so the overlay and the page that Read goes by play no
// part here.
bool CEmulatedUnit::GetValue(const std::string& name, std::string& value, std::string& error) const
{
    for (size_t i = 0; i < m_family.entries.size(); ++i)
        if (platform::EqualsNoCase(m_family.entries[i].name, name)) {
            value = Decode(m_family.entries[i], EntryBytes(i));
            return true;
        }
    error = "no entry " + name;
    return false;
}

// Unpacks the request into words, has the program memory carry it out and packs its answer. A
// refusal by the program memory is an error word in a normal answer, not a Modbus exception.
std::vector<uint8_t> CEmulatedUnit::Mailbox(const uint8_t* data, int writeCount, int readCount, Outcome& outcome)
{
    constexpr int kFc = MODBUS_FC_WRITE_AND_READ_REGISTERS;
    std::vector<uint16_t> request(static_cast<size_t>(writeCount));
    for (int i = 0; i < writeCount; ++i)
        request[static_cast<size_t>(i)] = Word(data + 2 * i);
    std::string what;
    std::vector<uint16_t> words = m_programs.Request(request, ProgramVariant(), what);
    outcome.text = "ok (" + what + ")";
    // The answer may be shorter than the client's read count, and its byte count tells how much
    // came; a longer one wouldn't fit what the client expects and is refused.
    if (static_cast<int>(words.size()) > readCount)
        return Exception(kFc, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, outcome, "answer longer than the read count");
    std::vector<uint8_t> answer = {static_cast<uint8_t>(kFc), static_cast<uint8_t>(2 * words.size())};
    for (uint16_t w : words)
        PutWord(answer, w);
    return answer;
}
