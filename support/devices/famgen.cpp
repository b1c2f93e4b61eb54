// Build-time generator: checks every family source against the text lists, writes the
// description trees (MT<stem><vv>.vkm, through the device model's archive writer) and the
// servers' embedded data.
#include "famdata.h"
#include "famdata_image.h"
#include "famdata_keys.h"
#include "famdata_line.h"

#include "devmodel/vyarchive.h"
#include "platform/textutil.h"

#include "wholefile.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace {

// Writes the description tree through the archive writer: the tree's sections with their
// lines in source order (repeated keys kept, so from the item log), the family's date as
// the file date. False, with the reason in error, when a line has no section or the file
// cannot be written.
bool WriteTree(const famdata::Family& f, const std::string& path, std::string& error)
{
    CVyArchive tree;
    tree.m_strFileType = "Vaskora DeviceDescription";
    tree.m_nFileVersion = 1;
    tree.m_strToolVersion = "famgen 1";
    tree.m_strFileDate = f.date;
    tree.m_bKeepFileDate = 1;
    tree.m_bWriteItemLog = 1;
    for (const std::string& line : f.tree) {
        if (line[0] == '[') {
            tree.OpenSection(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        if (!tree.PutString(std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1))) {
            error = "tree line before the first section: " + line;
            return false;
        }
    }
    if (!tree.Write(path.c_str())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool CheckTexts(const famdata::Family& f, const famdata::CTextTable& texts, const std::string& letters,
                std::string& error)
{
    for (char l : letters) {
        const std::string lang(1, l);
        for (const famdata::EntryDef& e : f.entries) {
            // Function-block nodes are titled by their block.
            if (e.cls != famdata::kClassTree && famdata::EntryNameText(texts, l, e.name, false).empty()) {
                error = lang + ": no name text for " + e.name;
                return false;
            }
            if (!e.unit.empty() && !texts.Find(l, e.unit, "unit", false)) {
                error = lang + ": no unit text " + e.unit;
                return false;
            }
        }
        for (const famdata::EnumDef& en : f.enums)
            for (int v : en.values)
                if (!texts.Find(l, en.name + "_" + std::to_string(v), "enum", false)) {
                    error = lang + ": no enumeration text " + en.name + "_" + std::to_string(v);
                    return false;
                }
        for (const std::string& line : f.tree) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && line.compare(0, eq, "title") == 0 && line.compare(eq + 1, 4, "IDS_") == 0 &&
                !texts.Find(l, line.substr(eq + 1), "title", false)) {
                error = lang + ": no title text " + line.substr(eq + 1);
                return false;
            }
            if (eq != std::string::npos && (line[eq + 1] == '#' || line[eq + 1] == '$')) {
                error = "tree values may not begin with # or $: " + line;
                return false;
            }
        }
    }
    return true;
}

std::string Literal(const std::string& text)
{
    return "R\"FAMDATA(" + text + ")FAMDATA\"";
}

// Any bytes as a string-view literal: printable characters as they are, the rest as
// three-digit octal escapes (so that no following digit joins the escape).
std::string ViewLiteral(std::string_view data)
{
    std::string out = "std::string_view(\"";
    for (const char c : data) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += c;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03o", u);
        out += buf;
    }
    return out + "\", " + std::to_string(data.size()) + ")";
}

// A letter's text list as the packed list CTextTable::AddPrepared takes: its characters and
// its rows as constant arrays (no pointers, nothing to relocate); returns the list's
// initializer.
std::string PackedArrays(const std::string& name, const std::vector<famdata::PreparedText>& rows, std::string& out)
{
    std::string chars;
    std::vector<famdata::PackedText> packed;
    famdata::PackTexts(rows, chars, packed);
    out += "static constexpr famdata::PackedText " + name + "[] = {\n";
    for (const famdata::PackedText& p : packed)
        out += "    {" + std::to_string(p.symbol) + ", " + std::to_string(p.symbolLength) + ", " +
               std::to_string(p.kind) + ", " + std::to_string(p.kindLength) + ", " + std::to_string(p.text) + ", " +
               std::to_string(p.textLength) + "},\n";
    out += "    {0, 0, 0, 0, 0, 0}};\n"; // never empty
    return "{" + ViewLiteral(chars) + ", std::span<const famdata::PackedText>(" + name + ", " +
           std::to_string(packed.size()) + ")}";
}

// Binary data as a string-view literal (octal escapes, lines of limited length).
std::string ByteLiteral(const std::string& data)
{
    std::string out = "std::string_view(\n        \"";
    size_t column = 0;
    for (const char c : data) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
        out += buf;
        if (++column % 32 == 0)
            out += "\"\n        \"";
    }
    out += "\", " + std::to_string(data.size()) + ")";
    return out;
}

// The family's entry index as two constant arrays appended to `arrays` (each with one
// element more than it spans, so that none is empty); returns the famdata::EntryIndex
// initializer that spans them.
std::string IndexArrays(const famdata::Family& f, std::string& arrays)
{
    std::vector<famdata::IdSlot> byId;
    std::vector<uint32_t> byName;
    famdata::BuildEntryIndex(f, byId, byName);
    static int number = 0;
    const std::string ids = "kEntryIds" + std::to_string(number), names = "kEntryNames" + std::to_string(number);
    ++number;
    arrays += "static constexpr famdata::IdSlot " + ids + "[] = {";
    for (const famdata::IdSlot& s : byId)
        arrays += "{" + std::to_string(s.id) + ", " + std::to_string(s.entry) + "}, ";
    arrays += "{0, 0}};\nstatic constexpr uint32_t " + names + "[] = {";
    for (size_t k = 0; k < byName.size(); ++k)
        arrays += std::to_string(byName[k]) + (k % 32 == 31 ? ",\n" : ", ");
    arrays += "0};\n";
    return "{std::span<const famdata::IdSlot>(" + ids + ", " + std::to_string(byId.size()) +
           "), std::span<const uint32_t>(" + names + ", " + std::to_string(byName.size()) + ")}";
}

} // namespace

// famgen <output folder> <embedded data file> <letter>=<text list> ... -- <family source> ...
int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "famgen <bin dir> <inc file> <L>=<texts.tsv>... -- <family>...\n";
        return 2;
    }
    const std::string binDir = argv[1], incFile = argv[2];
    famdata::CTextTable texts;
    std::string inc = "// Generated by famgen from support/devices: do not edit.\n";
    // The text lists, read and checked here, as sorted constant rows the programs use as
    // they stand.
    std::string textArray = "static const EmbeddedText kEmbeddedTexts[] = {\n";
    std::string textRows;
    // The servers' tables: each stem's checked family as a flat image the server loads
    // without parsing the source again.
    std::string famArray = "static const EmbeddedFamily kEmbeddedFamilies[] = {\n";
    std::string famIndexes; // each family's entry index, as constant arrays

    std::string letters;
    int i = 3;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string arg = argv[i];
        std::string tsv, error;
        if (arg.size() < 3 || arg[1] != '=' || !wholefile::Read(arg.substr(2), tsv) || !texts.Add(arg[0], tsv, error)) {
            std::cerr << "famgen: bad text list " << arg << " " << error << "\n";
            return 1;
        }
        if (arg[0] == 'G' || arg[0] == 'E')
            letters += arg[0];
        const std::string rows = "kTextRows" + std::to_string(static_cast<unsigned char>(arg[0]));
        const std::string list = PackedArrays(rows, texts.Prepared(arg[0]), textRows);
        textArray += "    {'" + std::string(1, arg[0]) + "', " + list + "},\n";
    }
    for (++i; i < argc; ++i) {
        std::string source, error;
        if (!wholefile::Read(argv[i], source)) {
            std::cerr << "famgen: cannot read " << argv[i] << "\n";
            return 1;
        }
        std::vector<famdata::StemDef> stems;
        if (!famdata::ReadStems(source, stems, error)) {
            std::cerr << argv[i] << ": " << error << "\n";
            return 1;
        }
        for (const famdata::StemDef& stem : stems)
            if (!famdata::CheckStemLine(stem, error)) {
                std::cerr << argv[i] << ": " << error << "\n";
                return 1;
            }
        {
            std::istringstream lines(source);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("panel ", 0) == 0 && !famdata::CheckPanelLine(line, error)) {
                    std::cerr << argv[i] << ": " << error << "\n";
                    return 1;
                }
        }
        // The keys the program reads of the family, beside the source; every family has one.
        std::string keyList;
        const std::string keyPath = std::string(argv[i]).substr(0, std::string(argv[i]).rfind('.')) + ".keys";
        if (!wholefile::Read(keyPath, keyList)) {
            std::cerr << argv[i] << ": no key list " << keyPath << "\n";
            return 1;
        }
        // A shared part ("use <part>") brings its key list beside it (<part>.keys), checked
        // for every source that uses the part.
        std::vector<std::pair<std::string, std::string>> partKeys;
        {
            const std::string dir = std::string(argv[i]).substr(0, std::string(argv[i]).find_last_of('/') + 1);
            std::istringstream lines(source);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                std::string first, part;
                if (!(words >> first >> part) || first != "use")
                    continue;
                std::string list;
                const std::string path = dir + part + ".keys";
                if (!wholefile::Read(path, list)) {
                    std::cerr << argv[i] << ": no key list " << path << " of the shared part " << part << "\n";
                    return 1;
                }
                partKeys.emplace_back(path, list);
            }
        }
        for (const famdata::StemDef& stem : stems) {
            // One family per group of versions that share their features (all versions
            // of a stem whose features do not change with the version).
            std::set<int> done;
            for (int version : stem.versions) {
                if (done.count(version))
                    continue;
                famdata::Family f;
                if (!famdata::ParseFamily(source, stem.stem, f, error, version) ||
                    !CheckTexts(f, texts, letters, error) || !famdata::CheckTableTexts(f, texts, letters, error) ||
                    !famdata::CheckLine(f, error) || !famdata::CheckTreeConditions(f, error) ||
                    !famdata::CheckKeyList(f, keyList, error)) {
                    std::cerr << argv[i] << " (" << stem.stem << " " << version << "): " << error << "\n";
                    return 1;
                }
                for (const auto& [path, list] : partKeys)
                    if (!famdata::CheckKeyList(f, list, error)) {
                        std::cerr << path << " (" << stem.stem << " " << version << "): " << error << "\n";
                        return 1;
                    }
                uint32_t versionMask = 0;
                for (int v : f.stem.versions) {
                    done.insert(v);
                    versionMask |= 1u << v;
                }
                famArray += "    {" + Literal(stem.stem) + ", " + std::to_string(versionMask) + "u, " +
                            ByteLiteral(famdata::SaveImage(f)) + ", " + IndexArrays(f, famIndexes) + "},\n";
                for (const std::string& desc : stem.DescStems()) {
                    // Types sharing the server each have a tree of their own: expanded
                    // for that type's description.
                    famdata::Family own;
                    const bool byDesc = !stem.descs.empty();
                    if (byDesc && (!famdata::ParseFamily(source, stem.stem, own, error, version, desc) ||
                                   !famdata::CheckTreeConditions(own, error))) {
                        std::cerr << argv[i] << " (" << stem.stem << " " << desc << "): " << error << "\n";
                        return 1;
                    }
                    for (int v : f.stem.versions) {
                        const std::string name = stem.TreeFileName(desc, v);
                        if (!WriteTree(byDesc ? own : f, binDir + "/" + name, error)) {
                            std::cerr << argv[i] << " (" << stem.stem << "): " << error << "\n";
                            return 1;
                        }
                    }
                }
            }
        }
    }
    inc += "struct EmbeddedText { char letter; famdata::PackedTextList rows; };\n";
    // versions: bit v for each version v the image serves (a stem whose features change with
    // the version has an image per group of versions).
    inc += "struct EmbeddedFamily { const char* stem; uint32_t versions; std::string_view image; "
           "famdata::EntryIndex index; };\n";
    inc += textRows + textArray + "};\n" + famIndexes + famArray + "};\n";
    if (!wholefile::Write(incFile, inc)) {
        std::cerr << "famgen: cannot write " << incFile << "\n";
        return 1;
    }
    return 0;
}
