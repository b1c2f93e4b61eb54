// CDevLibrary: the device-library server's functions over the family data of one stem
// and version: entries, limits, texts, recalculation and the packed value image.
#pragma once

#include "famdata.h"

#include "devmodel/callprotocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CDevLibrary
{
public:
    static constexpr size_t kDataSize = callproto::kDataSize;
    static constexpr size_t kIdentitySize = callproto::kIdentitySize;

    // One row of the function table: the function, what must hold before it runs and its
    // handler. A function without a row, or whose needs do not hold, answers -1.
    struct Row
    {
        ECallFn function;
        bool needsLoaded;    // the description of the version is loaded (LoadDescription)
        bool needsSelection; // an entry is selected (SelectEntry)
        int32_t (*handler)(CDevLibrary& library, int32_t argument, uint8_t* data);
    };

    // `index`: the family's entry index as the build wrote it (see famdata::EntryIndex);
    // without one, or when it is not well formed, the library builds its own.
    CDevLibrary(const famdata::Family& family, const famdata::CTextTable& texts, int version,
                const famdata::EntryIndex* index = nullptr);

    // Performs one function on the data area (kDataSize bytes) and returns its result.
    int32_t Call(ECallFn function, int32_t argument, uint8_t* data);

    // For the simulation server's firmware, which runs over the same values: entries by
    // name or id (-1: none), their numbers, the entry selected last (-1: none) and whether
    // the description of the version is loaded.
    const famdata::Family& GetFamily() const { return *m_pFam; }
    bool IsLoaded() const { return m_nLoadedVersion != 0; }
    long EntryByName(std::string_view name) const { return name.empty() ? -1 : FindName(name); }
    long EntryById(int32_t id) const { return FindId(id); }
    long SelectedIndex() const { return m_nSelected; }
    double GetNumber(size_t index) const { return IsLoaded() ? NumberOf(index) : 0.0; }
    // Whether a condition of the rule syntax holds over the values and the identity.
    bool Evaluate(const famdata::Condition& cond) const { return IsLoaded() && Holds(cond); }
    void PutNumber(size_t index, double value)
    {
        if (IsLoaded())
            SetNumber(index, value);
    }

    // The four I/O counts of a module kind (slot kinds first, then the module statements).
    std::array<int, 4> KindCounts(int kind) const;
    // The hardware type code of a module's order code (137); 0 for a code not known.
    int32_t HardwareTypeOf(const std::string& orderCode) const;
    // The record of module n (218) of a coupler that describes its modules by slot.
    int32_t SlotModuleRecord(int32_t n, uint8_t* d) const;

private:
    struct Value
    {
        int32_t n = 0;
        float f = 0;
        std::string s;
        int attributes = 1;
        bool available = true;
        double min = 0, max = 0;
        int decimals = 0;
        bool offAllowed = false;
    };

    void Load();
    // Addresses, indexes and dependencies of the family served; nothing loaded.
    void Rebuild(const famdata::EntryIndex* index);
    // Limits, decimals, off-allowed and availability from the rules. Only the targets and
    // entries whose conditions name an entry (or identity word) that changed since the last
    // calculation are worked out again; `full` works out every one.
    void Recalculate(bool full = false);
    void ApplyRules(size_t target);
    // The enumeration of an entry now: its own, or the one a holding rule switches to.
    const famdata::EnumDef* EnumOf(size_t index) const;
    // Function 215: the I/O count tables of the current slot values.
    int32_t ConnectionTable(uint8_t* d) const;
    void BuildIndexes(const famdata::EntryIndex* prebuilt);
    void BuildDependencies();
    long FindId(int32_t id) const;              // entry index, -1: none
    long FindName(std::string_view name) const; // ignoring case; entry index, -1: none
    bool Holds(const famdata::Condition& cond) const;
    double NumberOf(size_t index) const;
    void SetNumber(size_t index, double v);
    int IdentityWord(int field) const;

    // Where entry `index` lies in `block` (its bytes from the returned offset), or -1 when
    // it does not lie wholly inside the block's address range.
    long OffsetIn(size_t index, const famdata::BlockDef& block) const;
    bool PackBlock(const famdata::BlockDef& block, uint8_t* out) const;
    void UnpackBlock(const famdata::BlockDef& block, const uint8_t* in);

    std::string Text(std::string_view symbol, std::string_view kind) const; // "" when none
    std::string NameText(size_t index) const;
    std::string EnumText(const famdata::EnumDef& list, int value) const;

    int32_t ReadValue(uint8_t* data) const;
    int32_t ReadValueAt(size_t index, uint8_t* data) const;
    int32_t ReadValueList(uint8_t* data) const;
    int32_t WriteValue(const uint8_t* data);
    // What WriteValue does for entry `index` with the bytes it takes at `data`.
    int32_t WriteValueAt(size_t index, const uint8_t* data);
    // The next entries of the walk (EntryList) and the writes of many entries in one call
    // (WriteValueList), as callprotocol.h lays them out.
    int32_t EntryList(uint8_t* data);
    int32_t WriteValueList(uint8_t* data);
    int32_t Limits(uint8_t* data) const;
    int32_t LimitsAt(size_t index, uint8_t* data) const;
    int32_t LimitsList(uint8_t* data) const;
    // What NameTexts gives for the entry: name, description, unit, enumeration list.
    void NameTextsAt(size_t index, uint8_t* data) const;
    int32_t ReadEntryFacts(uint8_t* data) const;
    // The texts of the facts answers in the form they are sent (code page 1252, each cut to
    // its field), made the first time they are asked and kept until the family served or the
    // language changes (DropSentTexts): per entry its name and description bytes, per
    // enumeration of the family its items (value, length, text each), per option code its text.
    struct SSentNames
    {
        bool bMade = false;
        uint16_t nameLength = 0;
        uint16_t descriptionLength = 0;
        std::string bytes; // the name, then the description
    };
    struct SSentItems
    {
        bool bMade = false;
        uint16_t count = 0;
        std::string bytes;
    };
    const SSentNames& SentNamesOf(size_t index) const;
    const SSentItems& SentItemsOf(const famdata::EnumDef& list) const;
    const std::string& SentOptionText(int32_t code) const;
    void DropSentTexts();
    int32_t EnumStep(uint8_t* data, bool first);
    int32_t EnumValueList(uint8_t* data) const;
    // The entry ids of a list call (count at 0, ids from 4), taken before the answer
    // overwrites them; false for a count outside 0..kValueListMax.
    static bool TakeListIds(const uint8_t* data, std::vector<int32_t>& ids);

    // The functions this server serves, one row each.
    static std::span<const Row> Table();
    const famdata::EntryDef& SelectedEntry() const;
    // The float (false) or word (true) count of the ISO 1745 block of the selected entry.
    int32_t IsoBlockCount(bool bWords) const;
    // The function block of the selected entry (null when it belongs to none), and its type
    // with its name text at 0 of the data area (-1 and no text for none).
    const famdata::FunctionBlockDef* SelectedFunctionBlock() const;
    int32_t FunctionBlockType(uint8_t* d) const;
    Value& SelectedValue();

    // The family served: the shipped one, or the blocks of an imported engineering file
    // (or of a block list) built on the shipped blocks of the same types.
    const famdata::Family& Fam() const { return *m_pFam; }
    const famdata::Family* m_pFam;
    const famdata::Family* m_pShipped;
    std::unique_ptr<famdata::Family> m_pImported;
    // One imported function block: its number, type and hierarchy (Qv108) or name (Qv98).
    struct SImportedBlock
    {
        int nNumber = 0;
        int nType = 0;
        std::string strHierarchy;
        std::string strName;
    };
    std::vector<SImportedBlock> m_importedBlocks;
    // Per entry of the imported family, the name of the shipped block's entry it was built
    // on (empty for the entries of no block): its texts when it has none under its own name.
    std::vector<std::string> m_templateNames;
    std::vector<uint8_t> m_importedIdentity; // empty: nothing imported
    // Loads an engineering file (our text format, support/devices/README.md): the
    // description version, 0 when the file is not accepted.
    int32_t ReadEngineeringFile(const uint8_t* data, bool bPro);
    // Serves the blocks given (values from the shipped blocks' defaults, then `values`).
    bool AdoptBlocks(const std::vector<SImportedBlock>& blocks, const std::map<std::string, std::string>& values);
    // Function 157: writes the PLC tool's import file of the imported Qv108 blocks (their
    // places and the values of their entries now) to the path in the data area; 1 (non-zero)
    // when written, 0 when not (no blocks, no path, the file cannot be written).
    int32_t WritePlcImportFile(const uint8_t* data) const;
    int32_t AddBlock(int32_t number, const uint8_t* data, bool bQv108);
    int32_t ClearBlocks();
    std::string EntryText(size_t index) const;
    uint32_t ServedTypeWord(size_t index) const;
    const famdata::CTextTable& m_texts;
    int m_nVersion;
    bool m_bBlocksInImage = false; // refused unless every block lies inside the image
    int m_nLoadedVersion = 0;
    char m_cLanguage = 'G';
    std::vector<Value> m_values;
    std::vector<int64_t> m_address; // device address of each entry in the packed image, -1: none
    // Entry indexes by id and by name (see famdata::EntryIndex): the build's, or built here
    // into m_ownById and m_ownByName.
    famdata::EntryIndex m_index;
    std::vector<famdata::IdSlot> m_ownById;
    std::vector<uint32_t> m_ownByName;
    size_t m_nCursor = 0;
    long m_nSelected = -1;
    size_t m_nEnumStep = 0;
    int m_nChannelStep = 0;
    std::vector<uint8_t> m_identity, m_pendingIdentity;
    std::vector<uint8_t> m_pendingImage;

    // What each condition depends on, built once from the family.
    struct Dependents
    {
        std::vector<size_t> targets;   // rule targets with a rule whose condition names it
        std::vector<size_t> available; // entries whose availability names it
    };
    std::vector<size_t> m_condEntries;    // entries named by some condition
    std::vector<Dependents> m_dependents; // per entry of m_condEntries
    Dependents m_identityDependents;      // conditions that name an identity word
    // (target entry, rule) of every rule whose target is an entry, by target, each
    // target's rules in family order.
    std::vector<std::pair<uint32_t, uint32_t>> m_rulesOf;
    std::vector<double> m_seen;          // per entry of m_condEntries: its value at the last calculation
    std::vector<uint8_t> m_seenIdentity; // the identity at the last calculation
    bool m_bCalculated = false;          // false: the next calculation is a full one
    bool m_bUnknownTarget = false;       // a rule names no entry: always calculate fully

    // See SentNamesOf: per entry, per enumeration of Fam().enums, per option code.
    mutable std::vector<SSentNames> m_sentNames;
    mutable std::vector<SSentItems> m_sentItems;
    mutable SSentItems m_otherItems;
    mutable std::map<int32_t, std::string> m_sentOptions;
    mutable std::vector<int32_t> m_factsIds; // the ids of the facts call answered now
};
