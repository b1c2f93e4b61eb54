// The checks of a parsed family, each refusing the source with a message naming what
// is wrong.
#include "famdata_internal.h"

#include "platform/paths.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace famdata::detail {

namespace {

const char* const kOptFields[] = {"type",  "version", "connector", "power",   "bus",
                                  "input", "output",  "option",    "swoption"};

bool CheckConditionNames(const Condition& c, const std::map<std::string, size_t>& byName, std::string& error)
{
    for (const CondTerm& t : c.terms) {
        if (t.name.rfind("opt.", 0) == 0) {
            bool ok = false;
            for (const char* f : kOptFields)
                ok = ok || t.name.substr(4) == f;
            if (!ok) {
                error = "unknown option field in \"" + c.text + "\"";
                return false;
            }
        } else if (!byName.count(platform::ToLowerAscii(t.name))) {
            error = "condition names an unknown entry: " + t.name;
            return false;
        }
    }
    return true;
}

// The range the numbers of an entry (limits, default) must lie in: the server keeps and
// hands them out in the entry's width (the limits of a string as 16-bit numbers).
void KindRange(const EntryDef& e, double& lo, double& hi)
{
    if (e.kind == Kind::Float) {
        hi = std::numeric_limits<float>::max();
        lo = -hi;
    } else if (e.kind == Kind::Byte) {
        lo = 0;
        hi = 255;
    } else if (e.kind == Kind::String || e.size == 2) {
        lo = -32768;
        hi = 32767;
    } else {
        lo = -2147483648.0;
        hi = 2147483647.0;
    }
}

// "line <n>: " of a definition that has its line (families made in code have none).
std::string At(int line)
{
    return line > 0 ? Where(line) : std::string();
}

// Function blocks: every entry of a block names a declared one; the block's node
// "Tree_FB<n>_0" holds its base address; a block's lists keep their order in the file, so
// that a program counting the entries in enumeration order finds each at its index: the
// floats before the 16-bit values, and the signals (floats, then 16-bit values) after
// every parameter value.
bool CheckFunctionBlocks(Family& f, const std::map<std::string, size_t>& byName, std::string& error)
{
    struct Seen
    {
        bool word = false, signal = false, signalWord = false;
    };
    std::map<int, Seen> seen;
    for (const EntryDef& e : f.entries) {
        auto fail = [&](const std::string& what) {
            error = At(e.line) + e.name + ": " + what;
            return false;
        };
        const bool treeName = platform::ToLowerAscii(e.name).rfind("tree_", 0) == 0;
        if (e.cls == kClassTree && !treeName)
            return fail("tree nodes are named \"Tree_...\"");
        if (e.functionBlock < 0) {
            if (e.cls == kClassTree)
                return fail("a tree node belongs to a function block (fb=)");
            continue;
        }
        if (!f.FindFunctionBlock(e.functionBlock))
            return fail("unknown function block " + std::to_string(e.functionBlock));
        if (treeName != (e.cls == kClassTree))
            return fail("the nodes of a function block, and only they, are named \"Tree_...\" with class=tree");
        if (e.cls == kClassTree)
            continue;
        Seen& s = seen[e.functionBlock];
        if (e.kind == Kind::String) {
            if (e.IsSignal())
                return fail("a function block has no text signals");
            if (e.size > 20)
                return fail("texts of a function block are at most 20 bytes");
            continue;
        }
        if (e.kind == Kind::Int32)
            return fail("values of a function block are floats or 16-bit values");
        const bool isFloat = e.kind == Kind::Float;
        if (e.IsSignal()) {
            if (isFloat && s.signalWord)
                return fail("the float signals of a function block come before its 16-bit signals");
            s.signal = true;
            s.signalWord = s.signalWord || !isFloat;
            continue;
        }
        if (s.signal)
            return fail("the signals of a function block come after its parameter values");
        if (isFloat && s.word)
            return fail("the floats of a function block come before its 16-bit values");
        s.word = s.word || !isFloat;
    }
    for (const FunctionBlockDef& b : f.functionBlocks) {
        const std::string node = "Tree_FB" + std::to_string(b.number) + "_0";
        auto it = byName.find(platform::ToLowerAscii(node));
        if (it == byName.end()) {
            error = At(b.line) + "function block " + std::to_string(b.number) + " has no node " + node;
            return false;
        }
        EntryDef& e = f.entries[it->second];
        if (e.functionBlock != b.number || e.kind != Kind::Int32) {
            error = At(e.line) + node + ": the node of function block " + std::to_string(b.number) +
                    " is a 32-bit entry with fb=" + std::to_string(b.number);
            return false;
        }
        // The node's value is the block's base address.
        if (e.defText.empty()) {
            e.defNumber = b.base;
            e.defText = f.textStore.Keep(std::to_string(b.base));
        } else if (e.defNumber != b.base) {
            error = At(e.line) + node + ": its default is not the base address of its block";
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

// The instance number of a QV800 address word (the program's CParamSet::GetFunctionBlockNo
// of the family): the id's bits 16-23 with five of them renumbered, plus the channel in the
// top byte.
int Qv800Instance(uint32_t id)
{
    int n = static_cast<int>((id >> 16) & 0xFF);
    switch (n) {
    case 46: n = 70; break;
    case 91: n = 50; break;
    case 112: n = 60; break;
    case 113: n = 80; break;
    case 255: n = 100; break;
    default: break;
    }
    const int t = static_cast<int>(id >> 24);
    if (t >= 1 && t <= 8)
        n += t - 1;
    else if (t >= 9)
        n += t + 91;
    return n;
}

// ISO 1745 entries of the QV800 family: no two entries at one instance, group and code
// (the parameter index of the same kind; digit fields of one word apart by their field).
bool CheckIsoAddresses(const Family& f, std::string& error)
{
    if (f.name != "Qv800")
        return true;
    std::map<std::tuple<int, int, int, int, int>, const EntryDef*> seen;
    for (const EntryDef& e : f.entries) {
        if (e.isoNumber == 0)
            continue;
        const uint32_t a = static_cast<uint32_t>(e.id);
        const int type = static_cast<int>(a & 3);
        const auto key = std::make_tuple(Qv800Instance(a), static_cast<int>((a >> 12) & 0xF), type < 2 ? type : 2,
                                         static_cast<int>((a >> 6) & 0x3F), static_cast<int>((a >> 2) & 0xF));
        const auto [it, fresh] = seen.emplace(key, &e);
        if (!fresh) {
            error = At(e.line) + e.name + ": the same ISO 1745 instance " + std::to_string(std::get<0>(key)) +
                    ", group " + std::to_string(std::get<1>(key)) + " and code " + std::to_string(std::get<3>(key)) +
                    " as " + it->second->name;
            return false;
        }
    }
    return true;
}

} // namespace

bool CheckFamily(Family& f, std::string& error)
{
    std::map<std::string, size_t> byName;
    std::set<int32_t> ids;
    std::map<int, std::vector<bool>> used;
    for (const BlockDef& b : f.blocks)
        used[b.number].assign(static_cast<size_t>(b.length), false);
    for (size_t i = 0; i < f.entries.size(); ++i) {
        EntryDef& e = f.entries[i];
        auto fail = [&](const std::string& what) {
            error = At(e.line) + what;
            return false;
        };
        if (!byName.emplace(platform::ToLowerAscii(e.name), i).second)
            return fail("entry name used twice: " + e.name);
        if (!ids.insert(e.id).second)
            return fail("entry id used twice: " + e.name);
        // Limits and default in the entry's width, and in order for plain integers.
        double lo = 0, hi = 0;
        KindRange(e, lo, hi);
        const bool offMarker = e.offAllowed && e.defNumber == -32000;
        const bool defaultFits = e.kind == Kind::String || offMarker || (e.defNumber >= lo && e.defNumber <= hi);
        const bool ordered = e.IsEnum() || e.kind == Kind::Float || e.kind == Kind::String || e.min <= e.max;
        if (e.min < lo || e.min > hi || e.max < lo || e.max > hi || !ordered || !defaultFits)
            return fail(e.name + ": limits or default do not fit the kind");
        if (e.IsEnum()) {
            const EnumDef* list = f.FindEnum(e.enumList);
            if (!list)
                return fail(e.name + ": unknown enumeration " + e.enumList);
            if (e.kind == Kind::Float || e.kind == Kind::String)
                return fail(e.name + ": enumerations are integers");
            if (std::find(list->values.begin(), list->values.end(), static_cast<int>(e.defNumber)) ==
                list->values.end())
                return fail(e.name + ": default is not in the enumeration");
        }
        if (e.block >= 0) {
            auto it = used.find(e.block);
            if (it == used.end())
                return fail(e.name + ": unknown block");
            if (e.offset + e.size > static_cast<int>(it->second.size()))
                return fail(e.name + ": lies outside its block");
            for (int k = e.offset; k < e.offset + e.size; ++k) {
                if (it->second[static_cast<size_t>(k)])
                    return fail(e.name + ": overlaps another entry in its block");
                it->second[static_cast<size_t>(k)] = true;
            }
            if (e.eeprom < 0)
                e.eeprom = f.FindBlock(e.block)->address + e.offset;
        }
        if (e.eeprom < 0)
            e.eeprom = 0;
    }
    if (!CheckFunctionBlocks(f, byName, error))
        return false;
    if (!CheckIsoAddresses(f, error))
        return false;
    // A coupler's module table names its count and the first slot's entries.
    if (const ModuleSlotsDef& ms = f.moduleSlots; !ms.type.empty()) {
        for (const std::string& name : {ms.count, ms.type + ".1", ms.address + ".1"})
            if (!byName.count(platform::ToLowerAscii(name))) {
                error = "moduleslots: no entry " + name;
                return false;
            }
    }
    for (const EntryDef& e : f.entries)
        if (!CheckConditionNames(e.avail, byName, error)) {
            error = At(e.line) + e.name + ": " + error;
            return false;
        }
    for (const RuleDef& r : f.rules) {
        auto target = byName.find(platform::ToLowerAscii(r.target));
        if (target == byName.end()) {
            error = At(r.line) + "rule names an unknown entry: " + r.target;
            return false;
        }
        if (!CheckConditionNames(r.when, byName, error)) {
            error = At(r.line) + error;
            return false;
        }
        // A switched enumeration replaces the target's own list: both are lists.
        if (!r.enumList.empty() && (!f.entries[target->second].IsEnum() || !f.FindEnum(r.enumList))) {
            error = At(r.line) + "rule switches to an unknown enumeration or a target without one: " + r.target;
            return false;
        }
        // The limits a rule sets are handed out in the target's width as its own are.
        double lo = 0, hi = 0;
        KindRange(f.entries[target->second], lo, hi);
        if ((r.min && (*r.min < lo || *r.min > hi)) || (r.max && (*r.max < lo || *r.max > hi))) {
            error = At(r.line) + "rule limits do not fit the kind of " + r.target;
            return false;
        }
    }
    // The slot entries of a slot system are enumerated entries (their values are kinds).
    for (const std::string& slot : f.slots) {
        auto found = byName.find(platform::ToLowerAscii(slot));
        if (found == byName.end() || !f.entries[found->second].IsEnum()) {
            error = "slot names an unknown entry or one without an enumeration: " + slot;
            return false;
        }
    }
    if (f.slots.size() > 64) {
        error = "at most 64 slots";
        return false;
    }
    // A device without memory on the line keeps its values only in their registers: no
    // packed image, no areas, nothing placed in the device memory.
    if (f.noMemory) {
        if (!f.blocks.empty() || f.identLen > 0 || f.counterLen > 0) {
            error = "a family without device memory (memory none) has no blocks and no areas";
            return false;
        }
        for (const EntryDef& e : f.entries)
            if (e.eeprom > 0) {
                error = At(e.line) + e.name + ": lies in the device memory of a family without one (memory none)";
                return false;
            }
    }
    // A data block answers function 115 only where no packed image block does.
    for (const auto& [number, address] : f.dataBlocks)
        if (f.FindBlock(number)) {
            error = "data block " + std::to_string(number) + " is a packed image block too";
            return false;
        }
    // A function-block device keeps its values in the blocks' lists, not in a packed image.
    if (!f.FindBlock(0) && f.functionBlocks.empty() && !f.noMemory) {
        error = "block 0 (the packed value block) is missing";
        return false;
    }
    // Description tree: every node/item names a section, every value/evalue an entry. A
    // section with a "channel" value above 0 is shown per channel: its values name the
    // entries "<value>.<channel>", which must exist for every channel of the family.
    std::set<std::string> sections, channelSections;
    {
        std::string current;
        for (const std::string& line : f.tree) {
            if (line[0] == '[') {
                current = platform::ToLowerAscii(line.substr(1, line.size() - 2));
                sections.insert(current);
                continue;
            }
            const size_t eq = line.find('=');
            long long n = 0;
            if (platform::ToLowerAscii(line.substr(0, eq)) == "channel" && ParseInt(line.substr(eq + 1), n) &&
                static_cast<int16_t>(n) > 0)
                channelSections.insert(current);
        }
    }
    std::string current;
    for (const std::string& line : f.tree) {
        if (line[0] == '[') {
            current = platform::ToLowerAscii(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        const std::string key = platform::ToLowerAscii(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if ((key == "node" || key == "item") && !sections.count(platform::ToLowerAscii(value))) {
            error = "tree: no section " + value;
            return false;
        }
        if (key != "value" && key != "evalue")
            continue;
        if (!channelSections.count(current)) {
            if (!byName.count(platform::ToLowerAscii(value))) {
                error = "tree: no entry " + value;
                return false;
            }
            continue;
        }
        for (int c = 1; c <= std::max(1, f.channels); ++c)
            if (!byName.count(platform::ToLowerAscii(value) + "." + std::to_string(c))) {
                error =
                    "tree: no entry " + value + "." + std::to_string(c) + " (section " + current + " is per channel)";
                return false;
            }
    }
    return true;
}

} // namespace famdata::detail
