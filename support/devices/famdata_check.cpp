// The checks of a parsed family, each refusing the source with a message naming what
// is wrong.
#include "famdata_internal.h"

#include "platform/paths.h"

#include <algorithm>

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
        if (!byName.emplace(platform::ToLowerAscii(e.name), i).second) {
            error = "entry name used twice: " + e.name;
            return false;
        }
        if (!ids.insert(e.id).second) {
            error = "entry id used twice: " + e.name;
            return false;
        }
        if (!e.IsEnum() && e.kind != Kind::Float && e.kind != Kind::String) {
            const double lo = e.kind == Kind::Byte ? 0 : e.size == 2 ? -32768 : -2147483648.0;
            const double hi = e.kind == Kind::Byte ? 255 : e.size == 2 ? 32767 : 2147483647.0;
            const bool offMarker = e.offAllowed && e.defNumber == -32000;
            if (e.min < lo || e.max > hi || e.min > e.max || (!offMarker && (e.defNumber < lo || e.defNumber > hi))) {
                error = e.name + ": limits or default do not fit the kind";
                return false;
            }
        }
        if (e.IsEnum()) {
            const EnumDef* list = f.FindEnum(e.enumList);
            if (!list) {
                error = e.name + ": unknown enumeration " + e.enumList;
                return false;
            }
            if (e.kind == Kind::Float || e.kind == Kind::String) {
                error = e.name + ": enumerations are integers";
                return false;
            }
            if (std::find(list->values.begin(), list->values.end(), static_cast<int>(e.defNumber)) ==
                list->values.end()) {
                error = e.name + ": default is not in the enumeration";
                return false;
            }
        }
        if (e.block >= 0) {
            auto it = used.find(e.block);
            if (it == used.end()) {
                error = e.name + ": unknown block";
                return false;
            }
            if (e.offset + e.size > static_cast<int>(it->second.size())) {
                error = e.name + ": lies outside its block";
                return false;
            }
            for (int k = e.offset; k < e.offset + e.size; ++k) {
                if (it->second[static_cast<size_t>(k)]) {
                    error = e.name + ": overlaps another entry in its block";
                    return false;
                }
                it->second[static_cast<size_t>(k)] = true;
            }
            if (e.eeprom < 0)
                e.eeprom = f.FindBlock(e.block)->address + e.offset;
        }
        if (e.eeprom < 0)
            e.eeprom = 0;
    }
    for (const EntryDef& e : f.entries)
        if (!CheckConditionNames(e.avail, byName, error)) {
            error = e.name + ": " + error;
            return false;
        }
    for (const RuleDef& r : f.rules) {
        if (!byName.count(platform::ToLowerAscii(r.target))) {
            error = "rule names an unknown entry: " + r.target;
            return false;
        }
        if (!CheckConditionNames(r.when, byName, error))
            return false;
    }
    if (!f.FindBlock(0)) {
        error = "block 0 (the packed value block) is missing";
        return false;
    }
    // Description tree: every node/item names a section, every value/evalue an entry.
    std::set<std::string> sections;
    for (const std::string& line : f.tree)
        if (line[0] == '[')
            sections.insert(platform::ToLowerAscii(line.substr(1, line.size() - 2)));
    for (const std::string& line : f.tree) {
        if (line[0] == '[')
            continue;
        const size_t eq = line.find('=');
        const std::string key = platform::ToLowerAscii(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if ((key == "node" || key == "item") && !sections.count(platform::ToLowerAscii(value))) {
            error = "tree: no section " + value;
            return false;
        }
        if ((key == "value" || key == "evalue") && !byName.count(platform::ToLowerAscii(value))) {
            error = "tree: no entry " + value;
            return false;
        }
    }
    return true;
}

} // namespace famdata::detail
