// Writing and loading the flat family image (see famdata_image.h).
#include "famdata_image.h"

#include <cstring>
#include <type_traits>

namespace famdata {

namespace {

// The image starts with this tag; a change of the layout changes its number.
constexpr char kTag[8] = {'V', 'K', 'F', 'I', 'M', 'G', '0', '9'};

// A new member of these structures must be added to Put/Get below: the sizes are checked
// here so that a member cannot be left out of the image unnoticed.
static_assert(sizeof(CondTerm) == sizeof(std::string) * 2 + sizeof(std::vector<double>));
static_assert(sizeof(Condition) == sizeof(std::vector<CondTerm>) + sizeof(std::string));
static_assert(sizeof(BlockDef) == 3 * sizeof(int));
static_assert(sizeof(ModuleDef) == 11 * sizeof(int));
static_assert(sizeof(ProgramMemoryDef) == 4 * sizeof(int));
static_assert(sizeof(LoggerDef) == 14 * sizeof(int));
static_assert(sizeof(ModuleSlotsDef) == 3 * sizeof(std::string) + 6 * sizeof(int));
static_assert(sizeof(void*) != 8 || sizeof(FunctionBlockDef) == 56,
              "FunctionBlockDef changed: update the family image");
// The larger structures are pinned to their size on this platform (64-bit libstdc++): a
// failure here means a member was added or changed; add it to Walk and change the number.
static_assert(sizeof(void*) != 8 || sizeof(EntryDef) == 216, "EntryDef changed: update the family image");
static_assert(sizeof(void*) != 8 || sizeof(RuleDef) == 176, "RuleDef changed: update the family image");
static_assert(sizeof(void*) != 8 || sizeof(StemDef) == 200, "StemDef changed: update the family image");
static_assert(sizeof(void*) != 8 || sizeof(EnumDef) == 56, "EnumDef changed: update the family image");
static_assert(sizeof(void*) != 8 || sizeof(Family) == 976, "Family changed: update the family image");

// The numbers of an entry in their order in the image (bools take one byte).
template <typename E, typename V> void EntryNumbers(E& e, V&& v)
{
    v(e.id);
    v(e.kind);
    v(e.size);
    v(e.cls);
    v(e.readOnly);
    v(e.time);
    v(e.bits);
    v(e.offAllowed);
    v(e.min);
    v(e.max);
    v(e.decimals);
    v(e.defNumber);
    v(e.block);
    v(e.offset);
    v(e.eeprom);
    v(e.attributes);
    v(e.perChannel);
    v(e.isoNumber);
    v(e.isoCode);
    v(e.functionBlock);
    v(e.line);
}

size_t EntryNumbersSize()
{
    EntryDef e;
    size_t n = 0;
    EntryNumbers(e, [&n](const auto& x) { n += sizeof x; });
    return n;
}

class CWriter
{
public:
    std::string m_out;

    template <typename T> void Num(T v)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        m_out.append(bytes, sizeof(T));
    }
    void Text(std::string_view s)
    {
        Num<uint32_t>(static_cast<uint32_t>(s.size()));
        m_out += s;
    }
    void Cond(const Condition& c)
    {
        Text(c.text);
        Num<uint32_t>(static_cast<uint32_t>(c.terms.size()));
        for (const CondTerm& t : c.terms) {
            Text(t.name);
            Text(t.op);
            Num<uint32_t>(static_cast<uint32_t>(t.values.size()));
            for (double v : t.values)
                Num(v);
        }
    }
    template <typename T> void Opt(const std::optional<T>& v)
    {
        Num<uint8_t>(v.has_value());
        Num(v.value_or(T{}));
    }
    void Stem(const StemDef& s)
    {
        Text(s.stem);
        Ints(s.types);
        Ints(s.versions);
        Num<uint32_t>(static_cast<uint32_t>(s.features.size()));
        for (const std::string& f : s.features)
            Text(f);
        Num<uint32_t>(static_cast<uint32_t>(s.laterFeatures.size()));
        for (const auto& [f, from] : s.laterFeatures) {
            Text(f);
            Num<int32_t>(from);
        }
        Num<uint32_t>(static_cast<uint32_t>(s.descs.size()));
        for (const std::string& d : s.descs)
            Text(d);
    }
    void Ints(const std::vector<int>& v)
    {
        Num<uint32_t>(static_cast<uint32_t>(v.size()));
        for (int x : v)
            Num(x);
    }
};

class CReader
{
public:
    explicit CReader(std::string_view in) : m_in(in) {}
    bool m_bBad = false;
    size_t m_entryNumbersSize = EntryNumbersSize();
    bool m_bSkipTree = false;

    template <typename T> T Num()
    {
        if constexpr (std::is_same_v<T, bool>) {
            // Any byte of a damaged image must give a valid bool.
            return Num<uint8_t>() != 0;
        }
        T v{};
        if (m_in.size() - m_pos < sizeof(T)) {
            m_bBad = true;
            return v;
        }
        std::memcpy(&v, m_in.data() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return v;
    }
    template <typename T> void Num(T& v) { v = Num<T>(); }
    // A count of items that take at least `least` bytes each: never more than is left.
    size_t Count(size_t least)
    {
        const uint32_t n = Num<uint32_t>();
        if (m_bBad || n > (m_in.size() - m_pos) / least) {
            m_bBad = true;
            return 0;
        }
        return n;
    }
    // The next n bytes, stepped over; null (and the image bad) when fewer are left.
    const char* Take(size_t n)
    {
        if (m_in.size() - m_pos < n) {
            m_bBad = true;
            return nullptr;
        }
        const char* p = m_in.data() + m_pos;
        m_pos += n;
        return p;
    }
    // Steps over n bytes that Count has found to be there.
    void Skip(size_t n) { m_pos += n; }
    size_t Position() const { return m_pos; }
    std::string Text()
    {
        std::string s;
        Text(s);
        return s;
    }
    // An entry's text: a view into the image, which outlives the family.
    void Text(EntryText& s)
    {
        const size_t n = Count(1);
        s = n == 0 ? EntryText() : EntryText(m_in.substr(m_pos, n));
        m_pos += n;
    }
    // Into the string in place (no temporary).
    void Text(std::string& s)
    {
        const size_t n = Count(1);
        if (n == 0)
            s.clear(); // most of them
        else
            s = std::string(m_in.data() + m_pos, n);
        m_pos += n;
    }
    void Cond(Condition& c)
    {
        // Most entries have no condition: no text and no terms.
        if (m_in.size() - m_pos >= 8) {
            uint64_t both = 0;
            std::memcpy(&both, m_in.data() + m_pos, 8);
            if (both == 0) {
                m_pos += 8;
                c.text.clear();
                c.terms.clear();
                return;
            }
        }
        Text(c.text);
        const size_t n = Count(12);
        if (n == 0) {
            c.terms.clear();
            return;
        }
        c.terms.resize(n);
        for (CondTerm& t : c.terms) {
            Text(t.name);
            Text(t.op);
            t.values.resize(Count(sizeof(double)));
            for (double& v : t.values)
                Num(v);
        }
    }
    template <typename T> void Opt(std::optional<T>& v)
    {
        const bool has = Num<uint8_t>() != 0;
        const T value = Num<T>();
        v = has ? std::optional<T>(value) : std::nullopt;
    }
    void Stem(StemDef& s)
    {
        Text(s.stem);
        Ints(s.types);
        Ints(s.versions);
        s.features.clear();
        for (size_t n = Count(4); n > 0 && !m_bBad; --n)
            s.features.insert(Text());
        s.laterFeatures.clear();
        for (size_t n = Count(8); n > 0 && !m_bBad; --n) {
            std::string f = Text();
            s.laterFeatures[f] = Num<int32_t>();
        }
        s.descs.clear();
        for (size_t n = Count(4); n > 0 && !m_bBad; --n)
            s.descs.push_back(Text());
    }
    void Ints(std::vector<int>& v)
    {
        v.resize(Count(sizeof(int)));
        for (int& x : v)
            Num(x);
    }
    bool AtEnd() const { return m_pos == m_in.size(); }

private:
    std::string_view m_in;
    size_t m_pos = 0;
};

// One walk over the family for both directions: `io` is a CWriter over a const family or
// a CReader over the family to fill.
template <typename IO, typename F> void Walk(IO& io, F& f)
{
    constexpr bool reading = std::is_same_v<IO, CReader>;
    auto text = [&](auto& s) { io.Text(s); };
    auto count = [&](auto& v, size_t least) {
        if constexpr (reading)
            v.resize(io.Count(least));
        else
            io.template Num<uint32_t>(static_cast<uint32_t>(v.size()));
    };
    auto num = [&](auto& v) {
        if constexpr (reading)
            io.Num(v);
        else
            io.Num(v);
    };
    text(f.name);
    text(f.date);
    io.Stem(f.stem);
    count(f.stems, 16);
    for (auto& s : f.stems)
        io.Stem(s);
    num(f.channels);
    num(f.signalLow);
    num(f.signalHigh);
    num(f.identAddr);
    num(f.identLen);
    num(f.counterAddr);
    num(f.counterLen);
    count(f.blocks, 12);
    for (auto& b : f.blocks) {
        num(b.number);
        num(b.address);
        num(b.length);
    }
    count(f.enums, 8);
    for (auto& e : f.enums) {
        text(e.name);
        io.Ints(e.values);
    }
    count(f.entries, 64);
    for (auto& e : f.entries) {
        text(e.name);
        if constexpr (reading) {
            // The numbers lie together in a record of fixed size: one check for all.
            const char* const p = io.Take(io.m_entryNumbersSize);
            if (!p)
                break;
            size_t at = 0;
            EntryNumbers(e, [&](auto& x) {
                using T = std::remove_reference_t<decltype(x)>;
                if constexpr (std::is_same_v<T, bool>)
                    x = p[at] != 0; // any byte of a damaged image gives a valid bool
                else
                    std::memcpy(&x, p + at, sizeof(T));
                at += sizeof(T);
            });
        } else
            EntryNumbers(e, [&](const auto& x) { io.Num(x); });
        text(e.enumList);
        text(e.defText);
        text(e.unit);
        io.Cond(e.avail);
    }
    count(f.rules, 16);
    for (auto& r : f.rules) {
        io.Cond(r.when);
        text(r.target);
        io.Opt(r.min);
        io.Opt(r.max);
        io.Opt(r.decimals);
        io.Opt(r.offAllowed);
        text(r.enumList);
        num(r.line);
    }
    if constexpr (reading) {
        f.options.clear();
        for (size_t n = io.Count(8); n > 0 && !io.m_bBad; --n) {
            const int code = io.template Num<int>();
            f.options[code] = io.Text();
        }
        f.screens.clear();
        for (size_t n = io.Count(8); n > 0 && !io.m_bBad; --n) {
            const int stored = io.template Num<int>();
            f.screens[stored] = io.template Num<int>();
        }
        f.dataBlocks.clear();
        for (size_t n = io.Count(8); n > 0 && !io.m_bBad; --n) {
            const int number = io.template Num<int>();
            f.dataBlocks[number] = io.template Num<int>();
        }
    } else {
        io.template Num<uint32_t>(static_cast<uint32_t>(f.options.size()));
        for (const auto& [code, symbol] : f.options) {
            io.Num(code);
            io.Text(symbol);
        }
        io.template Num<uint32_t>(static_cast<uint32_t>(f.screens.size()));
        for (const auto& [stored, id] : f.screens) {
            io.Num(stored);
            io.Num(id);
        }
        io.template Num<uint32_t>(static_cast<uint32_t>(f.dataBlocks.size()));
        for (const auto& [number, address] : f.dataBlocks) {
            io.Num(number);
            io.Num(address);
        }
    }
    count(f.modules, 44);
    for (auto& m : f.modules) {
        num(m.number);
        num(m.code);
        num(m.valueKind);
        num(m.inCount);
        num(m.inAddr);
        num(m.outCount);
        num(m.outAddr);
        for (auto& c : m.channels)
            num(c);
    }
    count(f.moduleTypes, 44);
    for (auto& m : f.moduleTypes) {
        num(m.code);
        num(m.valueKind);
        num(m.inCount);
        num(m.outCount);
    }
    text(f.moduleSlots.type);
    text(f.moduleSlots.address);
    text(f.moduleSlots.count);
    num(f.moduleSlots.status);
    num(f.moduleSlots.stride);
    num(f.moduleSlots.floatIn);
    num(f.moduleSlots.floatOut);
    num(f.moduleSlots.wordIn);
    num(f.moduleSlots.wordOut);
    count(f.hwCodes, 8);
    for (auto& [code, pattern] : f.hwCodes) {
        num(code);
        text(pattern);
    }
    count(f.slots, 4);
    for (auto& slot : f.slots)
        text(slot);
    if constexpr (reading) {
        f.kindCounts.clear();
        for (size_t n = io.Count(20); n > 0 && !io.m_bBad; --n) {
            const int kind = io.template Num<int>();
            std::array<int, 4>& counts = f.kindCounts[kind];
            for (int& c : counts)
                c = io.template Num<int>();
        }
    } else {
        io.template Num<uint32_t>(static_cast<uint32_t>(f.kindCounts.size()));
        for (const auto& [kind, counts] : f.kindCounts) {
            io.Num(kind);
            for (const int c : counts)
                io.Num(c);
        }
    }
    num(f.connTableSize);
    num(f.requestLimit);
    num(f.noMemory);
    count(f.functionBlocks, 20);
    for (auto& b : f.functionBlocks) {
        num(b.number);
        num(b.type);
        num(b.base);
        text(b.name);
        num(b.line);
    }
    num(f.programs.mailbox);
    num(f.programs.slots);
    num(f.programs.segments);
    num(f.programs.ident2);
    num(f.logger.block);
    num(f.logger.bytes);
    num(f.logger.monthFirstReg);
    num(f.logger.monthFirst);
    num(f.logger.eventsReg);
    num(f.logger.events);
    num(f.logger.modeReg);
    num(f.logger.mode);
    num(f.logger.configIndex);
    num(f.logger.configCount);
    num(f.logger.stateIndex);
    num(f.logger.stateCount);
    num(f.logger.endFloat);
    num(f.logger.startFloat);
    // The description tree comes last, after its length in bytes, so that a reader that has
    // no use for it steps over it without reading its pages.
    if constexpr (reading) {
        const size_t length = io.Count(1);
        const size_t end = io.Position() + length;
        if (io.m_bSkipTree) {
            io.Skip(length);
            return;
        }
        count(f.tree, 4);
        for (auto& line : f.tree)
            text(line);
        if (io.Position() != end)
            io.m_bBad = true;
    } else {
        CWriter tree;
        tree.Num<uint32_t>(static_cast<uint32_t>(f.tree.size()));
        for (const std::string& line : f.tree)
            tree.Text(line);
        io.template Num<uint32_t>(static_cast<uint32_t>(tree.m_out.size()));
        io.m_out += tree.m_out;
    }
}

} // namespace

std::string SaveImage(const Family& family)
{
    CWriter w;
    w.m_out.assign(kTag, sizeof kTag);
    Walk(w, family);
    return w.m_out;
}

bool LoadImage(std::string_view image, Family& family, std::string& error, ImageParts parts, ImageLife life)
{
    if (image.size() < sizeof kTag || std::memcmp(image.data(), kTag, sizeof kTag) != 0) {
        error = "not a family image of this build";
        return false;
    }
    Family f;
    // The entries' texts are views into the image: into the caller's bytes when they stay
    // for good, else into a copy the family keeps.
    if (life == ImageLife::Temporary)
        image = f.textStore.KeepBlock(image);
    CReader r(image.substr(sizeof kTag));
    r.m_bSkipTree = parts == ImageParts::WithoutTree;
    Walk(r, f);
    if (r.m_bBad || !r.AtEnd()) {
        error = "the family image is cut off or malformed";
        return false;
    }
    family = std::move(f);
    return true;
}

} // namespace famdata
