// CVyArcSection: one section of an archive: the unique-key list with text or binary
// values, the item log of every put, and the packed form of parked sections.
//
// A plain value with no lock of its own: one thread at a time (in the program, the GUI
// thread). A section of an archive stores its texts in the archive's arena; a section on
// its own owns its text store. Keys and values view the store (which never moves) or the
// archive's read texts, which live as long as the archive. m_pStoreFree points into the
// last store block.
#pragma once

#include "devmodel/arcarena.h"
#include "devmodel/nocaseindex.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CVyArcSection
{
public:
    // One held value: a text, or a binary block (the text is then its marker "#<len>").
    // Texts, keys and the item log view the section's text store: they stay valid until
    // the section is cleared or packed (a later put stores its text anew).
    struct CValue
    {
        std::string_view text;
        // The block of a binary value (held by the section), or null for a text.
        std::vector<uint8_t>* block = nullptr;
        // The text is in its escaped file form (read from a file with the escape switch
        // on), so writing with the escape switch on takes it as it stands.
        bool bFileForm = false;
        // The caller's own text, put with the escape switch on: given back as it was put
        // and escaped when written.
        bool bPlain = false;
        bool IsBinary() const { return block != nullptr; }
    };

    // With an arena (the archive's), texts are stored there and stay until the arena is
    // released; without one the section keeps its own store.
    explicit CVyArcSection(bool bTrackChanges = false, CArcArena* pArena = nullptr)
        : m_Entries(pArena), m_pArena(pArena), m_bTrackChanges(bTrackChanges)
    {
    }
    virtual ~CVyArcSection();
    CVyArcSection(const CVyArcSection&) = delete;
    CVyArcSection& operator=(const CVyArcSection&) = delete;

    // What a put may view instead of copying: bytes that stay as they are while the
    // section lives (the text of a file its archive has read).
    static constexpr unsigned kKeepKey = 1, kKeepText = 2;
    // A put's flag: the text is the caller's own (see CValue::bPlain).
    static constexpr unsigned kPlain = 4;

    // Stores a text; with bHashRule a leading "#" is held as "\043". bFileForm marks a
    // text that is still in its escaped file form.
    void PutValue(std::string_view key, std::string_view text, bool bHashRule, bool bFileForm = false,
                  unsigned keep = 0);
    // Stores a copy of len bytes (not logged).
    void PutBinary(std::string_view key, const void* data, size_t len);
    // Stores a block, taking it over (not logged).
    void PutBlock(std::string_view key, std::vector<uint8_t> block);
    // Stores a block read from a file: logged with its marker text "#<len>;<width>".
    void PutFileBlock(std::string_view key, std::string_view marker, std::vector<uint8_t> block, unsigned keep = 0);
    // The held text; bDecode unescapes it unless it is a plain put text, bHashRule turns a leading "\043" into "#".
    bool GetValue(std::string_view key, std::string& out, bool bDecode, bool bHashRule) const;
    // The held text as it is (GetValue without decoding and the "#" rule), without a copy:
    // valid until the section changes.
    bool GetHeldText(std::string_view key, std::string_view& out) const;
    // The held block, or null when the key is absent or holds a text.
    const std::vector<uint8_t>* GetBinary(std::string_view key) const;
    bool HasKey(std::string_view key) const;

    bool GetNextEntry(std::string& key, std::string& value);
    bool GetNextItem(std::string& key, std::string& value, const char* alternatives);
    void Rewind()
    {
        m_nEntryPos = 0;
        m_nItemPos = 0;
    }
    void RewindEntries() { m_nEntryPos = 0; }

    // Makes room for about this many more puts holding this many bytes of keys and values.
    void Reserve(size_t puts, size_t bytes);

    void Pack();
    void Unpack();
    // Puts every entry of this section into the target as Unpack and a put of each
    // entry's text (or block) would, in the order held; a packed section stays packed.
    void CopyInto(CVyArcSection& target) const;
    void Clear();
    bool IsPacked() const { return !m_strPacked.empty(); }

    size_t GetCount() const { return m_Entries.size(); }
    std::string_view GetName(size_t i) const { return m_Entries[i].name; }
    const CValue& GetEntry(size_t i) const { return m_Entries[i].value; }
    // The item log: key (as spelled in that put) and value of every logged put. A text put
    // with the "#" rule is logged as held, with "\043" for the "#".
    size_t GetLogCount() const { return m_bLogShared ? m_Entries.size() : m_Log.size(); }
    std::string_view GetLogName(size_t i) const { return m_bLogShared ? m_Entries[i].name : m_Log[i].name; }
    std::string_view GetLogValue(size_t i) const { return m_bLogShared ? SharedLogValue(i) : m_Log[i].value; }
    bool GetTrackChanges() const { return m_bTrackChanges; }

private:
    struct CEntry
    {
        std::string_view name;
        CValue value;
    };
    struct CLogItem
    {
        std::string_view name;
        std::string_view value;
    };
    // The entries, in the archive's arena (a piece they outgrow stays there until the
    // arena is released) or in memory of the section's own.
    class CEntryList
    {
    public:
        explicit CEntryList(CArcArena* pArena) : m_pArena(pArena) {}
        ~CEntryList() { Release(); }
        CEntryList(const CEntryList&) = delete;
        CEntryList& operator=(const CEntryList&) = delete;

        size_t size() const { return m_nSize; }
        size_t capacity() const { return m_nCapacity; }
        CEntry* data() { return m_pData; }
        CEntry& operator[](size_t i) { return m_pData[i]; }
        const CEntry& operator[](size_t i) const { return m_pData[i]; }
        CEntry* begin() { return m_pData; }
        CEntry* end() { return m_pData + m_nSize; }
        const CEntry* begin() const { return m_pData; }
        const CEntry* end() const { return m_pData + m_nSize; }
        void push_back(const CEntry& e)
        {
            if (m_nSize == m_nCapacity)
                Grow(m_nSize + 1);
            new (m_pData + m_nSize) CEntry(e);
            ++m_nSize;
        }
        void reserve(size_t n)
        {
            if (n > m_nCapacity)
                Grow(n);
        }
        void clear() { m_nSize = 0; }
        // Empties the list and gives its memory back (to the arena when it is released).
        void Release();

    private:
        void Grow(size_t n);

        CEntry* m_pData = nullptr;
        size_t m_nSize = 0;
        size_t m_nCapacity = 0;
        CArcArena* m_pArena;
    };

    // Where the key is held, or -1.
    long Find(std::string_view key) const;
    // A section of up to this many keys is searched key by key; a bigger one through
    // m_mapNames, which is filled when the section grows past it.
    static constexpr size_t kScanKeys = 16;
    // Fills m_mapNames with every entry, with room for more puts.
    void BuildIndex(size_t more);
    // The entry of the key, a new one with an empty value when it is not held yet
    // (bAdded); bSame tells whether it is held in exactly this spelling.
    size_t Enter(std::string_view key, bool bKeepKey, bool& bAdded, bool& bSame);
    // Makes the value hold the block (in the value's earlier block, if any) with the
    // text "#<length>".
    void SetBlock(CValue& v, std::vector<uint8_t> block);
    // Frees the block of a value that becomes a text.
    void DropBlock(CValue& v);
    // The log item of a key spelled as in this put.
    std::string_view LogName(size_t i, bool bSameSpelling, std::string_view key, bool bKeepKey);
    // Copies a and then b into the text store; the view covers both.
    std::string_view Store(std::string_view a, std::string_view b = {});
    void NewStoreBlock(size_t size);
    void ClearLists();
    // The log while it is shared with the entries, and the end of the sharing.
    std::string_view SharedLogValue(size_t i) const;
    // The log from now on apart from the entries, of which the first n were logged.
    void UnshareLog(size_t n);

    CEntryList m_Entries;
    CNoCaseIndex m_mapNames; // key -> index, ignoring case (only while m_bIndexed)
    bool m_bIndexed = false;
    // While not indexed: bit n is set when a key of a length n modulo 64 is held, so a
    // key of a length not held is known to be new without comparing.
    uint64_t m_nKeyLengths = 0;
    static uint64_t LengthBit(size_t n) { return uint64_t{1} << (n & 63); }
    // The blocks of binary values (an entry's block pointer views one); a block that
    // became a text again waits in m_SpareBlocks to be reused.
    std::list<std::vector<uint8_t>> m_Blocks;
    std::vector<std::vector<uint8_t>*> m_SpareBlocks;
    // The item log. As long as every logged put added a new key, and nothing else did,
    // the log is the list of entries itself (m_bLogShared) and m_Log stays empty; the
    // first put that breaks this copies the entries into m_Log. While shared, the log
    // value of a block read from a file is its marker as the file gave it, found in
    // m_SharedMarkers (entry index, marker; in entry order).
    std::vector<CLogItem> m_Log;
    bool m_bLogShared = true;
    std::vector<std::pair<size_t, std::string_view>> m_SharedMarkers;
    // The text store: the archive's arena, or blocks of the section's own that never
    // move, filled one after the other.
    CArcArena* m_pArena = nullptr;
    std::vector<std::unique_ptr<char[]>> m_StoreBlocks;
    char* m_pStoreFree = nullptr;
    size_t m_nStoreFree = 0;
    size_t m_nNextBlock = 0;
    // Packed form: length-prefixed fields, so keys and values of any bytes survive;
    // the blocks of binary values wait in m_PackedBlocks.
    std::string m_strPacked;
    std::vector<std::vector<uint8_t>> m_PackedBlocks;
    size_t m_nPackPos = 0;
    size_t m_nPackedCount = 0; // entries in the packed form
    size_t m_nEntryPos = 0;
    size_t m_nItemPos = 0;
    // The entry after the one found last: readers mostly ask for keys in the order they
    // were written, so it is tried before the index.
    mutable size_t m_nFindNext = 0;
    bool m_bTrackChanges = false;
};
