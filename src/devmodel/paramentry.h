// CParamEntry: one value of a device (configuration value, parameter, signal, string or
// description-tree node) with its kind, server id, texts and value, exchanged with the
// device-library server and stored in project archives.
//
// A plain value with no lock of its own: one thread at a time (in the program, the GUI
// thread). m_pServer borrows the server link of the parameter set that owns the entry
// (the set's m_Server, which outlives its entries). The m_b flags are int 0 or 1, as the
// server and the archives give them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CServerLink;
class CVyArchive;
class CEntryListSink;

class CParamEntry
{
public:
    // Value kinds (type word bits 8-15).
    static constexpr int kKindByte = 2;
    static constexpr int kKindInt16 = 3;
    static constexpr int kKindInt32 = 4;
    static constexpr int kKindFloat = 5;
    static constexpr int kKindString = 6;
    static constexpr int kKindFixed = 7;
    // Classes (type word bits 16-23).
    static constexpr int kClassConfig = 1;
    static constexpr int kClass2 = 2;
    static constexpr int kClassSignal = 3;
    // Flags of the type word.
    static constexpr uint32_t kTypeEnum = 1u << 24;
    static constexpr uint32_t kTypeReadOnly = 1u << 25;
    static constexpr uint32_t kTypeTime = 1u << 26;
    static constexpr uint32_t kTypeBitField = 1u << 27;
    // No-value markers of the server.
    static constexpr int32_t kNoValue = -32000;
    static constexpr float kNoValueF = -32000.0f;
    static constexpr uint32_t kNoValueBits = 0xC6FA0000u;
    // Longest enumeration walk (steps counted from FirstEnum).
    static constexpr int kMaxEnumSteps = 257;
    // The off text of the tables.
    static constexpr const char* kOffText = "off";

    // The raw value exchange of ReadValue and WriteValue: the size word, the number (float
    // bits for float entries) and the text of string entries.
    struct CRawValue
    {
        int16_t nSize = 0;
        int32_t nNumber = 0;
        std::string strText;
    };

    CParamEntry();
    virtual ~CParamEntry();
    CParamEntry(const CParamEntry&) = delete;
    CParamEntry& operator=(const CParamEntry&) = delete;

    // Binding and type.
    bool Init(CServerLink* pServer, const std::string& name, int32_t id, bool bNoRegister);
    // Init with the type word and the two name texts the server gave already (a list of
    // entries, EntryList): no round trip.
    bool InitKnown(CServerLink* pServer, const std::string& name, int32_t id, bool bNoRegister, uint32_t typeWord,
                   std::string displayName, std::string description);
    bool Select() const;
    void ReadType();
    void GetNameTexts(std::string& nameText, std::string& description) const;
    int IsAvailable() const;
    int GetDecimals() const;
    void GetLimits(float& fMin, float& fMax, int16_t& bOffAllowed) const;
    // The limits from what the server's Limits gives (kLimitsOutSize bytes), also as a
    // record of a limits list (LimitsList) holds it.
    void TakeLimits(const uint8_t* answer, float& fMin, float& fMax, int16_t& bOffAllowed) const;
    int GetKind() const { return static_cast<int>((m_nTypeWord >> 8) & 0xFF); }
    int GetClass() const { return static_cast<int>((m_nTypeWord >> 16) & 0xFF); }
    CServerLink* GetServer() const { return m_pServer; }
    void SetServer(CServerLink* pServer) { m_pServer = pServer; }

    // Value exchange with the server.
    bool ReadRaw(CRawValue& out) const;
    bool WriteRaw(const CRawValue& value) const;
    // Read takes the server's value and attributes; Write sends the entry's. Both are
    // false when the exchange failed; a read from a server that is gone changes nothing.
    bool Read();
    bool Write();
    // What Write sends, as one record of a write list (WriteValueList, kWriteListRecord
    // bytes at `record`); false for an entry that cannot go in a list (a text value, no
    // server): Write it by itself.
    bool PutWriteRecord(uint8_t* record) const;
    // What Read takes can also come from a value list of the server (ReadValueList), many
    // entries in one call: every entry but texts and the Qv108 function-block nodes.
    bool CanReadFromList() const { return m_pServer && !m_bString && !(m_bTreeNode && m_bQv108); }
    // Takes the entry's record of such a list, as Read takes the answers of its calls.
    void TakeFromList(const uint8_t* record);
    bool FirstEnum(int& value, std::string* pText);
    bool NextEnum(int& value, std::string* pText);
    // The whole enumeration walk (value and text per item), the server held for it.
    std::vector<std::pair<int, std::string>> EnumItems();
    // Calls f(value, text) for each item of the enumeration in turn, under the server's
    // lock (without a server: the first item only, as the walk has no further ones).
    void ForEachEnum(const std::function<void(int, const std::string&)>& f);
    int GetIsoWriteParam1() const;
    int GetIsoWriteParam2() const;
    void GetValueTexts(std::string* pUnit, std::string* pValueText) const;

    // The value narrowed as the entry's kind holds it (byte, 16-bit or 32-bit), after
    // cutting toward zero.
    int32_t NarrowToKind(double value) const;
    // The "off" tick of a cell: an undefined entry becomes defined, at least at the lower
    // limit fMin, and a defined one undefined.
    void ToggleUndefined(float fMin);

    // Comparison and copying (reference copy).
    void CopyFrom(const CParamEntry& other);
    bool IsEqual(const CParamEntry& other) const;
    bool Differs(const CParamEntry& other) const { return !IsEqual(other); }
    bool IsTransferable(bool bExcludeReadOnly) const;

    // Archive.
    void Save(CVyArchive& ar, bool bKeyByRegister) const;
    // Takes the value from the archive; false when the archive holds none for an entry
    // that Save writes (the value stays as it was).
    bool Load(CVyArchive& ar, bool bKeyByRegister);
    void SaveAttributes(CVyArchive& ar) const;
    void LoadAttributes(CVyArchive& ar);

    // Display forms. FormatValue and FormatLimits use the decimal separator of the
    // user's locale; the overloads take the separator ('.' for files and the server).
    bool FormatValue(std::string& out);
    bool FormatValue(std::string& out, char separator);
    void FormatLimits(std::string& out);
    void FormatLimits(std::string& out, char separator);
    int FillList(CEntryListSink& sink, int row, int column, bool bTextOnly);
    static std::string FormatBitDigits(double value, int n);
    static std::string FormatBitField(int32_t value, int n);
    // The text of one enumeration item as lists and values show it.
    std::string FormatEnumItem(int value, const std::string& text) const;

    // Typed text of a person into the value (decimal comma, times "h:mm[:ss]", fixed
    // point, "off", bit digits, strings padded to their size, enumerations by text or
    // number). Numbers follow the leading-number rule ("12abc" is 12). Returns false, the
    // entry left as it was, for text in which no number starts (after the "off" rule of
    // the entry: "abc", "-", an empty text, "off" where off is not allowed) and for an
    // enumerated entry whose text names no value.
    bool ParseText(const std::string& text);

    // Fields (see the class comment).
    uint32_t m_nTypeWord = 0;
    int m_nSize = 0;
    int m_bFloat = 0;
    int m_bEnum = 0;
    int m_bTime = 0;
    int m_bBitField = 0;
    int m_bConfig = 0;
    int m_bClass2 = 0;
    int m_bSignal = 0;
    int m_bReadOnly = 0;
    int m_bTreeNode = 0;
    int m_bString = 0;
    int m_bFixed = 0;
    int m_bScaledPar = 0;
    int m_bBus = 0;
    int m_bNoRegister = 0;
    int m_bQv98 = 0;
    int m_bQv108 = 0;
    int m_bStandard = 0;
    int32_t m_nId = 0;
    uint16_t m_wRegister = 0;
    uint16_t m_wBlock = 0;
    std::string m_strEntryName;
    int m_bActive = 1;
    int m_bTransfer = 1;
    int m_bSave = 1;
    int m_bHasValue = 1;
    int m_bTransferEnabled = 1;
    int m_bSaveEnabled = 1;
    int m_bServerValue = 1;
    int m_nAttributes = 1;
    int m_bAvailable = 1;
    int32_t m_nValue = 0;
    float m_fValue = 0.0f;
    int16_t m_bUndefined = 0;
    std::string m_strValue;
    std::string m_strDisplayName;
    std::string m_strDescription;
    CServerLink* m_pServer = nullptr;
    int16_t m_nDefaultDecimals = 3;
    int m_nEnumStep = 0;
    // The enumeration walk under way reads the facts the link keeps (SEntryFacts).
    bool m_bEnumFromFacts = false;

private:
    bool HasAttributeFlags() const { return m_bStandard || m_bQv98 || m_bQv108; }
    bool EnumHex() const { return m_bNoRegister && !m_bQv98; }
    void ApplyNameFlags();
    void Bind(CServerLink* pServer, const std::string& name, int32_t id, bool bNoRegister);
    // The flags Init derives from the name (tree nodes, bus entries, signals, the exact names).
    void ApplyNameRules();
    // The value Write sends (a text, float bits or the number; the no-value markers).
    CRawValue ValueToSend() const;
    void DecodeType(uint32_t typeWord);
    // The value exchange on the entry selected last (the caller selected it).
    bool FetchRaw(CRawValue& out) const;
    // The number of a value read: the size word and the value, as ReadValue lays them out.
    int32_t RawNumber(const uint8_t* valueOut) const;
    void TakeRaw(const CRawValue& raw);
    bool SendRaw(const CRawValue& value) const;
    std::string FormatNumber(double value, int width, int precision, char separator) const;
    std::string FormatTime(double minutes) const;
};
