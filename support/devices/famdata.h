// The family data of the device support: parser of the family sources and the text lists,
// shared by the build's generator and the device servers.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace famdata {

// Value kinds of the type word (bits 8-15).
enum class Kind : int { Byte = 2, Int16 = 3, Int32 = 4, Float = 5, String = 6, Fixed = 7 };

// Entry classes of the type word (bits 16-23).
// Class 4 marks the nodes of the function-block tree ("Tree_FB<n>_0" and its category
// nodes): they carry no parameter value and need no name text.
enum EntryClass : int { kClassPara = 0, kClassConf = 1, kClass2 = 2, kClassSignal = 3, kClassTree = 4 };

// One comparison of a condition: <name> <op> <values>; name is an entry or "opt.<field>".
struct CondTerm
{
    std::string name;
    std::string op; // "==", "!=", "<", "<=", ">", ">="
    std::vector<double> values;
};
// Terms joined by "&"; an empty condition is true.
struct Condition
{
    std::vector<CondTerm> terms;
    std::string text;
};

// A text of an entry: a view into text that the family keeps for its whole life (the
// family's own text store, or the loaded image when it outlives the family). A temporary
// string cannot be put in one: it would leave the view dangling.
struct EntryText : std::string_view
{
    constexpr EntryText() = default;
    constexpr EntryText(const char* text) : std::string_view(text) {}
    constexpr EntryText(std::string_view text) : std::string_view(text) {}
    EntryText(const std::string& text) : std::string_view(text) {}
    EntryText(std::string&&) = delete;
    std::string str() const { return std::string(data(), size()); }
};
// Joined with other text as a std::string would be.
inline std::string operator+(std::string a, EntryText b)
{
    return a.append(b);
}
inline std::string operator+(EntryText a, std::string_view b)
{
    return std::string(a).append(b);
}
inline std::string operator+(EntryText a, const std::string& b)
{
    return std::string(a).append(b);
}
inline std::string operator+(EntryText a, const char* b)
{
    return std::string(a).append(b);
}
inline std::string operator+(const char* a, EntryText b)
{
    return std::string(a).append(b);
}
inline std::string operator+(EntryText a, char b)
{
    return std::string(a) + b;
}
inline std::string operator+(char a, EntryText b)
{
    return std::string(1, a).append(b);
}

// The texts a family keeps for its entries: each is stored once and never moves, and the
// copies of a family share them.
class CTextStore
{
public:
    EntryText Keep(std::string_view text);
    // Keeps a block of bytes (a family image) that views into it may point at.
    std::string_view KeepBlock(std::string_view bytes);

private:
    // A copy of a family shares the texts kept so far; what either keeps afterwards goes
    // to a part of its own, which holds on to the shared one.
    struct SPart
    {
        std::deque<std::string> texts;
        std::shared_ptr<const SPart> previous;
    };
    std::shared_ptr<SPart> m_part;
};

struct EntryDef
{
    EntryText name;
    int32_t id = 0;
    Kind kind = Kind::Int16;
    int size = 2;
    int cls = kClassPara;
    bool readOnly = false, time = false, bits = false, offAllowed = false;
    EntryText enumList;
    double min = 0, max = 0;
    int decimals = 0;
    double defNumber = 0;
    EntryText defText;
    EntryText unit;
    int block = -1; // -1: not in the packed image
    int offset = 0;
    int eeprom = -1; // -1: block address + offset
    Condition avail;
    int attributes = 1;
    bool perChannel = false;
    int isoNumber = 0, isoCode = 0; // ISO 1745 addressing; 0 = none
    int functionBlock = -1;         // the function block the entry belongs to; -1 = none
    int line = 0;                   // of the source, for messages

    uint32_t TypeWord() const;
    bool IsEnum() const { return !enumList.empty(); }
    // A signal: class signal, or a name beginning "sig_" (case counts).
    bool IsSignal() const { return cls == kClassSignal || name.rfind("sig_", 0) == 0; }
};

struct EnumDef
{
    std::string name; // key prefix of the texts: "<name>_<value>"
    std::vector<int> values;
};

// At recalculation: when `when` holds, the target takes the given limits and decimals.
struct RuleDef
{
    Condition when;
    std::string target;
    std::optional<double> min, max;
    std::optional<int> decimals;
    std::optional<bool> offAllowed;
    std::string enumList; // the target's enumeration while the rule holds ("": its own)
    int line = 0;         // of the source, for messages
};

struct BlockDef
{
    int number = 0, address = 0, length = 0;
};

// A function block of a device with function-block engineering: its number (the entries
// of the block name it with "fb="), the block type the device reports in its header, the
// base address the list requests name it by, and the block's name.
struct FunctionBlockDef
{
    int number = 0;
    int type = 0;
    int32_t base = 0;
    std::string name;
    int line = 0; // of the source, for messages
};

// The lists a device keeps per function block, as indexes into the family's entries in
// file order: the parameter values (floats, then 16-bit values: list code 102, counted
// from 1 with the floats first), the texts (code 103, 20 bytes each) and the signals
// (floats, then 16-bit values: code 104).
struct FunctionBlockLists
{
    std::vector<int> floats, words, texts, signalFloats, signalWords;
};

struct StemDef
{
    std::string stem;
    std::vector<int> types;
    std::vector<int> versions;
    std::set<std::string> features;
    // Features a stem gains from a version on ("<feature>@<version>"): feature -> first
    // version. A family expanded for one version has them among its features and none here.
    std::map<std::string, int> laterFeatures;
    // The features at a version, and the versions of the stem that share them.
    std::set<std::string> FeaturesAt(int version) const;
    std::vector<int> VersionsLike(int version) const;
    // Names of the description trees when they differ from the stem (types sharing one
    // server, each with its own description file); empty: the stem.
    std::vector<std::string> descs;
    // The description-tree stems: descs, or the stem alone; a simulation-only stem's tree
    // has no stem ("<vv>.vkm").
    std::vector<std::string> DescStems() const
    {
        return IsSimOnly()     ? std::vector<std::string>{std::string()}
               : descs.empty() ? std::vector<std::string>{stem}
                               : descs;
    }
    // The feature "simonly": the stem has a simulation server alone ("DS<S><vv>.vkl", no
    // device-library server) and its description tree is named by the version digits
    // alone ("<vv>.vkm"), as the program probes the Irv models.
    bool IsSimOnly() const { return features.count("simonly") != 0; }
    // The file name of a description tree of the stem ("MT<D><vv>.vkm", "<vv>.vkm").
    std::string TreeFileName(const std::string& desc, int version) const;
    // The feature "versionless": the support files are named without the version
    // ("DT<S>.vkl", "MT<D>.vkm"); the stem has one version.
    bool IsVersionLess() const { return features.count("versionless") != 0; }
    // The two digits of a version in the support-file names ("" when versionless).
    std::string VersionDigits(int version) const;
};

struct ModuleDef
{
    int number = 0, code = 0, valueKind = 0, inCount = 0, inAddr = 0, outCount = 0, outAddr = 0;
    int channels[4] = {0, 0, 0, 0};
};

// The module table of a coupler system ("moduleslots"): which entries hold the slots'
// hardware type codes ("<type>.<n>") and bus address words ("<address>.<n>", the three
// words the coupler answers for module n), which holds the module count, the register
// of the first module's status word, and where slot n's process values lie (16-bit
// numbers; inputs and outputs from their base on, `stride` values a slot: float indexes
// for modules with floats, registers for those with words). Function 218 describes module
// n from the type in slot n (`moduleTypes`, by code); `type` empty: the fixed `modules`.
struct ModuleSlotsDef
{
    std::string type, address, count;
    int status = 1, stride = 16;
    int floatIn = 0, floatOut = 0, wordIn = 0, wordOut = 0;
};

// The program memory of a programmer device ("programs"): the mailbox register the
// program requests travel through, the number of program slots, the segments the memory
// holds in all and the identification word 2 the device reports (3 or more: the record
// variant with the second track).
struct ProgramMemoryDef
{
    int mailbox = 0; // 0: no program memory
    int slots = 64;
    int segments = 0;
    int ident2 = 1;
};

// The data logger of a device ("logger"): the data block that holds its ring, the ring's
// size, the three configuration words (register and value), the two float groups (float
// index and count) and which floats of the state group hold the ring's end and start.
struct LoggerDef
{
    int block = -1; // -1: no logger
    int bytes = 0;
    int monthFirstReg = 0, monthFirst = 0;
    int eventsReg = 0, events = 0;
    int modeReg = 0, mode = 0;
    int configIndex = 0, configCount = 0;
    int stateIndex = 0, stateCount = 0;
    int endFloat = 3, startFloat = 4;
};

// True when an order code begins with the pattern of an `hwcode` statement: "?" matches
// any character, letters ignore case, and separators ('-' and ' ') count in neither, so
// that the program's "SN40-000-40000-000" and a device's "SN4000040000000" match alike.
bool MatchesOrderCode(std::string_view pattern, std::string_view code);
// The hardware type code of an order code by the family's `hwcode` patterns (137); 0 when
// none fits.
struct Family;
int HardwareTypeOf(const Family& f, std::string_view code);

// One family, expanded for one stem (its features decide the "if" parts).
struct Family
{
    std::string name;
    std::string date = "01.01.2026 00:00:00";
    StemDef stem;
    std::vector<StemDef> stems;
    int channels = 1;
    int32_t signalLow = 0, signalHigh = 0;
    int identAddr = 0, identLen = 0, counterAddr = 0, counterLen = 0;
    std::vector<BlockDef> blocks;
    // Blocks the device fills through its data-block request and that are no windows on
    // the packed image (a display logo, a data file): block number -> the address their
    // contents start at (function 115 for a number that is no packed image block).
    std::map<int, int> dataBlocks;
    std::vector<EnumDef> enums;
    std::vector<EntryDef> entries;
    std::vector<RuleDef> rules;
    std::map<int, std::string> options; // option code -> text symbol (function 138)
    std::map<int, int> screens;         // stored screen number -> screen id (148/149)
    std::vector<ModuleDef> modules;     // coupler systems (218/133)
    std::vector<ModuleDef> moduleTypes; // per module code: kind and counts (218 by slot; number 0)
    ModuleSlotsDef moduleSlots;         // the coupler's module table ("moduleslots")
    // Hardware type codes of order codes (137): the first pattern the code begins with
    // ("?" matches any character) gives its code.
    std::vector<std::pair<int, std::string>> hwCodes;
    int connTableSize = 9216;           // connection table (215)
    // Slot systems: the slot entries in slot order (215) and the four I/O counts of each
    // module kind, the value of a slot entry (133, 215).
    std::vector<std::string> slots;
    std::map<int, std::array<int, 4>> kindCounts;
    int requestLimit = 240;             // longest register request in bytes the device takes
    bool noMemory = false;              // "memory none": no device memory on the line, no blocks
    std::vector<std::string> tree;      // description tree: archive lines "[Section]" and "key=value"
    std::vector<FunctionBlockDef> functionBlocks;
    ProgramMemoryDef programs;
    LoggerDef logger;
    // The texts the entries' views point at (see EntryText).
    CTextStore textStore;

    const EnumDef* FindEnum(std::string_view name) const;
    const BlockDef* FindBlock(int number) const;
    const FunctionBlockDef* FindFunctionBlock(int number) const;
    const FunctionBlockDef* FunctionBlockAt(int32_t base) const;
    // The device's lists of a function block (empty for an unknown block).
    FunctionBlockLists ListsOf(int block) const;
    int ImageLength() const; // device memory image: every block at its address
};

// Indexes of a family's entries: by id (sorted by id) and by name (an open-addressed hash
// table of entry index + 1, 0 empty, names compared ignoring case; at most half full). Of
// entries that share an id or a name only the last counts. The build writes them for the
// embedded families, so that a server does not build them at its start.
struct IdSlot
{
    int32_t id;
    uint32_t entry;
};
struct EntryIndex
{
    std::span<const IdSlot> byId;
    std::span<const uint32_t> byName;
};
void BuildEntryIndex(const Family& family, std::vector<IdSlot>& byId, std::vector<uint32_t>& byName);
// Whether an index (built or embedded) is well formed for the family: every slot names an
// entry with its id or name, the ids are ascending, the name table is a power of two at
// least twice the entries. Checks the form, not that it is the family's own index.
bool IsEntryIndexOf(const Family& family, const EntryIndex& index);
// The hash of the name table: FNV-1a over the name with 'A' to 'Z' taken as 'a' to 'z'.
size_t FoldedNameHash(std::string_view name);
// Entry index by id or by name (ignoring case), -1 when none.
long FindEntryById(const Family& family, const EntryIndex& index, int32_t id);
long FindEntryByName(const Family& family, const EntryIndex& index, std::string_view name);

// The stems a family source declares ("stem" lines), without expanding the rest.
bool ReadStems(std::string_view source, std::vector<StemDef>& stems, std::string& error);
// Parses and checks a family source for one of its stems, expanded for a version of it
// (0: its first version). A stem whose features change with the version gives the family
// of the versions that share the version's features (`Family::stem` holds those versions
// and features); every other stem gives the family of all its versions.
// With a desc (one of the stem's description trees) the expansion also has the features
// "desctree" and the desc's name, so the tree can hold what that type alone has.
bool ParseFamily(std::string_view source, const std::string& stem, Family& family, std::string& error,
                 int version = 0, const std::string& desc = std::string());
// The version to expand a stem for: the version when the stem has it, else 0 (its first);
// a server or unit named with a version its stem line does not list keeps being served.
int StemVersionOf(std::string_view source, const std::string& stem, int version);
bool ParseCondition(std::string_view text, Condition& cond, std::string& error);

// Text lists: "<symbol>\t<kind>\t<text>" per language letter.
struct TextItem
{
    std::string_view kind;
    std::string_view text; // UTF-8
};
// A row of a list prepared by the build: the lists' rows sorted by their lower-case symbol,
// each symbol once (the last row of a symbol counts), texts unescaped.
struct PreparedText
{
    std::string_view symbol; // lower case
    TextItem item;
};
// A prepared list in a form without pointers, so that a program that embeds it has nothing
// to relocate at its start: each row's symbol, kind and text as offsets into one block of
// characters, the rows in the order of PreparedText.
struct PackedText
{
    uint32_t symbol, symbolLength, kind, kindLength, text, textLength;
};
struct PackedTextList
{
    std::string_view chars;
    std::span<const PackedText> rows;
};
// Packs prepared rows: the characters into `chars`, the rows into `packed`; the list
// refers to both.
PackedTextList PackTexts(std::span<const PreparedText> rows, std::string& chars, std::vector<PackedText>& packed);

class CTextTable
{
public:
    CTextTable();
    ~CTextTable();
    // The items point into the table's own storage, which moves along but is not copied.
    CTextTable(const CTextTable&) = delete;
    CTextTable& operator=(const CTextTable&) = delete;
    CTextTable(CTextTable&&) noexcept;
    CTextTable& operator=(CTextTable&&) noexcept;

    bool Add(char letter, std::string_view tsv, std::string& error);
    // Takes a list the build prepared (see Prepared) as it stands: nothing is read or
    // copied, the rows must outlive the table. Rows added with Add for the same symbol
    // and letter come first.
    void AddPrepared(char letter, std::span<const PreparedText> rows);
    // The same for a packed list (see PackedTextList); looked up in place as well, each
    // row's item made when it is first found.
    void AddPrepared(char letter, PackedTextList list);
    // The rows added with Add for the letter, prepared for AddPrepared.
    std::vector<PreparedText> Prepared(char letter) const;
    // Looks the symbol up (ignoring case) in the language, then English, then German;
    // kind "" accepts any kind.
    const TextItem* Find(char letter, std::string_view symbol, std::string_view kind, bool fallback = true) const;

private:
    const TextItem* FindIn(char letter, std::string_view key) const;

    std::map<char, std::map<std::string, TextItem, std::less<>>> m_lists;
    std::map<char, std::span<const PreparedText>> m_prepared;
    std::map<char, PackedTextList> m_packed;
    // The items of the packed rows found so far (lookups are const and may come from
    // several threads).
    struct SPackedItems;
    std::unique_ptr<SPackedItems> m_pPackedItems;
    std::deque<std::string> m_storage; // the texts of m_lists; its elements never move
};

// The name text of an entry ("short|long"): the entry's own symbol, else its name without
// the ".<index>" ending, else that without its trailing digits with "%d" in the text
// replaced by their number. Empty when there is none.
std::string EntryNameText(const CTextTable& texts, char letter, std::string_view name, bool fallback = true);

// The name texts the tables of a family ask the server for, in each language of `letters`
// (no other language stands in): a table's heading ("header=<h>" of the description tree:
// "IDS_HEADER_DATA_" and the header in capitals) and its text rows ("text=" and "etext="
// with a symbol), in the family's tree and in the tables the function-block importer makes
// of the family's blocks (the block list, and one table per category of a block's entries).
// False, naming the language and the first text missing, when the family lacks one.
bool CheckTableTexts(const Family& family, const CTextTable& texts, std::string_view letters, std::string& error);

// Splits "DT<stem><vv>.vkl" into prefix ("DT"/"DS"), stem and version.
bool ParseServerFileName(std::string_view fileName, std::string& prefix, std::string& stem, int& version);
// The version-less form "DT<stem>.vkl": prefix and stem (the caller decides whether the
// stem is a versionless one).
bool ParseVersionLessServerFileName(std::string_view fileName, std::string& prefix, std::string& stem);

} // namespace famdata
