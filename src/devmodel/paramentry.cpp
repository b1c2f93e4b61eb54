// CParamEntry: binding, type, value exchange with the device-library server, comparison
// and archive storage of one parameter entry.
#include "devmodel/paramentry.h"

#include "devmodel/serverlink.h"
#include "devmodel/vyarchive.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using callproto::kTextField;
// The data area that WriteRaw clears before a write.
constexpr size_t kWriteArea = 262;
// The longest time the tables accept: 9999 hours in minutes.
constexpr float kTimeMax = 599940.0f;

bool StartsWith(const std::string& text, const char* prefix)
{
    // rfind with start position 0 can match only at the front, so the rest of a long text is not
    // searched.
    return text.rfind(prefix, 0) == 0;
}

// Copies the bit pattern and does not convert the number: 0x3F800000 becomes 1.0f, not
// 1065353216.0f. Float entries travel in the integer field of CRawValue this way, and FloatToBits
// is the way back.
float BitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t FloatToBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A text of the entry's size: padded with blanks and cut to `size` single-byte characters.
std::string FitText(const std::string& utf8, int size)
{
    std::string bytes = platform::Utf8ToCp1252(utf8);
    // The size counts single-byte characters, so the cut is made before going back to UTF-8: "ü"
    // with size 4 becomes "ü" and three blanks, and no multi-byte character can be split.
    bytes.resize(static_cast<size_t>(size < 0 ? 0 : size), ' ');
    return platform::Cp1252ToUtf8(bytes);
}

} // namespace

CParamEntry::CParamEntry() = default;
CParamEntry::~CParamEntry() = default;

// ---- binding and type ----------------------------------------------------------------------

bool CParamEntry::Init(CServerLink* pServer, const std::string& name, int32_t id, bool bNoRegister)
{
    Bind(pServer, name, id, bNoRegister);
    if (m_pServer) {
        // One selection serves the type word and the texts.
        auto ex = m_pServer->Lock();
        // The calls below carry no id; they answer for the entry selected last. The lock keeps
        // another thread from selecting a different one in between.
        Select();
        DecodeType(static_cast<uint32_t>(ex.Call(ECallFn::TypeWord, 0)));
        ex.Call(ECallFn::NameTexts, 0);
        m_strDisplayName = platform::Cp1252ToUtf8(ex.GetText(0, kTextField));
        m_strDescription = platform::Cp1252ToUtf8(ex.GetText(kTextField, kTextField));
    } else
        ApplyNameFlags();
    // Has to follow DecodeType or ApplyNameFlags, because the rules read m_bSignal and override
    // what the type word gave.
    ApplyNameRules();
    return true;
}

bool CParamEntry::InitKnown(CServerLink* pServer, const std::string& name, int32_t id, bool bNoRegister,
                            uint32_t typeWord, std::string displayName, std::string description)
{
    Bind(pServer, name, id, bNoRegister);
    DecodeType(typeWord);
    m_strDisplayName = std::move(displayName);
    m_strDescription = std::move(description);
    ApplyNameRules();
    return true;
}

// Sets the identity only. Must run before DecodeType and ApplyNameFlags, which need the name and
// m_bNoRegister.
void CParamEntry::Bind(CServerLink* pServer, const std::string& name, int32_t id, bool bNoRegister)
{
    m_pServer = pServer;
    m_strEntryName = name;
    m_nId = id;
    m_bNoRegister = bNoRegister ? 1 : 0;
    // The id holds the block in its upper and the register in its lower 16 bits: 0x00020010 gives
    // block 2, register 16. Entries without a register get 0 for both, while m_nId keeps the full
    // id for the server calls.
    m_wRegister = bNoRegister ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(id) & 0xFFFF);
    m_wBlock = bNoRegister ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(id) >> 16);
    m_bAvailable = 1;
}

// Later rules override earlier ones, so their order matters. The prefixes come first, then the
// general rule for signals, then the exact names that are exceptions to it. Names are compared in
// lower case, so their spelling in the entry list may vary in case.
void CParamEntry::ApplyNameRules()
{
    const std::string lower = platform::ToLowerAscii(m_strEntryName);
    if (StartsWith(lower, "tree_")) {
        m_bTreeNode = 1;
        m_bTransfer = 0;
        m_bSave = 1;
        m_bHasValue = 0;
    } else if (StartsWith(lower, "bus_")) {
        m_bBus = 1;
        m_bHasValue = 0;
    } else if (StartsWith(lower, "conf_othr_rindex") || StartsWith(lower, "conf_othr_windex"))
        m_bHasValue = 0;
    else if (StartsWith(lower, "conf_canbus_tpdomapdata") || StartsWith(lower, "conf_canbus_rpdomapdata"))
        m_bServerValue = 0;
    // Signals are neither transferred nor saved. The next block switches both on again for one
    // signal, so it must stay below this one.
    if (m_bSignal) {
        m_bTransfer = 0;
        m_bSave = 0;
    }
    if (lower == "signal_setp_setpinterface" || lower == "para_lim_lc") {
        m_bTransfer = 1;
        m_bSave = 1;
        m_bHasValue = 1;
    } else if (lower == "signal_othr_err1" || lower == "signal_othr_err2" || lower == "conf_tool_geraetevariante") {
        m_bTransfer = 0;
        m_bSave = 0;
    } else if (lower == "conf_ohne_visiblemasksinta")
        m_bSave = 0;
    m_bTransferEnabled = 1;
    m_bSaveEnabled = 1;
}

bool CParamEntry::Select() const
{
    if (!m_pServer)
        return false;
    return m_pServer->Call(ECallFn::SelectEntry, m_nId) == 0;
}

// Runs at the end of each DecodeType, since the name decides over the class bits. The tree, bus
// and scaled flags are set afresh every time; the signal rule only switches on, so a signal class
// from the type word stays when the name does not match.
void CParamEntry::ApplyNameFlags()
{
    const std::string lower = platform::ToLowerAscii(m_strEntryName);
    m_bTreeNode = StartsWith(lower, "tree_") ? 1 : 0;
    m_bBus = StartsWith(lower, "bus_") ? 1 : 0;
    m_bScaledPar = (m_bNoRegister && (StartsWith(lower, "par_w0.") || StartsWith(lower, "par_ymin."))) ? 1 : 0;
    // "sig_" (case counts) makes a signal of any class.
    if (StartsWith(m_strEntryName, "sig_")) {
        m_bSignal = 1;
        m_bConfig = 0;
        m_bClass2 = 0;
    }
}

void CParamEntry::ReadType()
{
    if (!m_pServer)
        return;
    // Facts kept by the link spare the round trip; the getters below look there first in the same
    // way.
    if (const SEntryFacts* f = m_pServer->FindFacts(m_nId)) {
        DecodeType(f->nTypeWord);
        return;
    }
    auto ex = m_pServer->Lock();
    Select();
    DecodeType(static_cast<uint32_t>(ex.Call(ECallFn::TypeWord, 0)));
}

// Splits the type word: size in bits 0-7, kind in 8-15, class in 16-23, flags from bit 24. For
// example 0x01010302 is a 2-byte entry of kind kKindInt16, class kClassConfig, with the
// enumeration flag. m_nTypeWord must be stored first, because GetKind and GetClass read it.
void CParamEntry::DecodeType(uint32_t typeWord)
{
    m_nTypeWord = typeWord;
    const int kind = GetKind();
    const int cls = GetClass();
    m_nSize = static_cast<int>(m_nTypeWord & 0xFF);
    m_bFloat = kind == kKindFloat;
    m_bString = kind == kKindString;
    m_bFixed = kind == kKindFixed;
    m_bEnum = (m_nTypeWord & kTypeEnum) != 0;
    m_bReadOnly = (m_nTypeWord & kTypeReadOnly) != 0;
    m_bTime = (m_nTypeWord & kTypeTime) != 0;
    m_bBitField = (m_nTypeWord & kTypeBitField) != 0;
    m_bConfig = cls == kClassConfig;
    m_bClass2 = cls == kClass2;
    m_bSignal = cls == kClassSignal;
    ApplyNameFlags();
}

void CParamEntry::GetNameTexts(std::string& nameText, std::string& description) const
{
    if (!m_pServer)
        return;
    if (const SEntryFacts* f = m_pServer->FindFacts(m_nId)) {
        nameText = f->strName;
        description = f->strDescription;
        return;
    }
    auto ex = m_pServer->Lock();
    Select();
    ex.Call(ECallFn::NameTexts, 0);
    nameText = platform::Cp1252ToUtf8(ex.GetText(0, kTextField));
    description = platform::Cp1252ToUtf8(ex.GetText(kTextField, kTextField));
}

int CParamEntry::IsAvailable() const
{
    // Without a server nothing can deny the entry, so it counts as available.
    if (!m_pServer)
        return 1;
    auto ex = m_pServer->Lock();
    Select();
    return ex.Call(ECallFn::IsAvailable, 0);
}

int CParamEntry::GetDecimals() const
{
    if (!m_pServer)
        return 3;
    if (const SEntryFacts* f = m_pServer->FindFacts(m_nId))
        return f->nDecimals;
    auto ex = m_pServer->Lock();
    Select();
    return ex.Call(ECallFn::Decimals, 0);
}

void CParamEntry::GetLimits(float& fMin, float& fMax, int16_t& bOffAllowed) const
{
    fMin = 0;
    fMax = 0;
    bOffAllowed = 0;
    if (!m_pServer)
        return;
    uint8_t limits[callproto::kLimitsOutSize] = {};
    if (const SEntryFacts* f = m_pServer->FindFacts(m_nId))
        std::memcpy(limits, f->limits, sizeof limits);
    else {
        auto ex = m_pServer->Lock();
        Select();
        ex.Call(ECallFn::Limits, 0);
        ex.GetBytes(0, limits, sizeof limits);
    }
    TakeLimits(limits, fMin, fMax, bOffAllowed);
}

// The answer holds the width word at byte 0, the off mark at 2, the minimum at 4 and the maximum
// at 8. The width word, not m_nSize, selects how the limits are read; with a width other than 1, 2
// or 4 both stay 0. DecodeType must have run, as m_bFloat and m_bTime are used.
void CParamEntry::TakeLimits(const uint8_t* answer, float& fMin, float& fMax, int16_t& bOffAllowed) const
{
    const auto i16 = [answer](size_t at) {
        int16_t v = 0;
        std::memcpy(&v, answer + at, 2);
        return v;
    };
    const auto i32 = [answer](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, answer + at, 4);
        return v;
    };
    fMin = 0;
    fMax = 0;
    const int width = i16(0);
    bOffAllowed = i16(2);
    if (width == 1) {
        // One-byte limits are unsigned: a byte 0xFF is 255, where the wider integer forms are
        // signed.
        fMin = answer[4];
        fMax = answer[8];
    } else if (width == 2) {
        fMin = i16(4);
        fMax = i16(8);
    } else if (width == 4) {
        if (m_bFloat) {
            // For a float entry the four bytes are a bit pattern; converting them as an integer
            // would give a huge, wrong limit.
            fMin = BitsToFloat(static_cast<uint32_t>(i32(4)));
            fMax = BitsToFloat(static_cast<uint32_t>(i32(8)));
        } else {
            fMin = static_cast<float>(i32(4));
            fMax = static_cast<float>(i32(8));
        }
    }
    // Time entries get the fixed range of the tables whatever the server sent; only the off mark
    // of the answer is kept.
    if (m_bTime) {
        fMin = 0;
        fMax = kTimeMax;
    }
}

// ---- value exchange -----------------------------------------------------------------------

bool CParamEntry::ReadRaw(CRawValue& out) const
{
    if (!m_pServer)
        return false;
    // The lock spans the selection and the fetch, so the value belongs to this entry. FetchRaw
    // locks again inside it, which needs a lock that the same thread may take twice.
    auto ex = m_pServer->Lock();
    if (!Select())
        return false;
    return FetchRaw(out);
}

bool CParamEntry::FetchRaw(CRawValue& out) const
{
    auto ex = m_pServer->Lock();
    if (ex.Call(ECallFn::ReadValue, 0) != 0)
        return false;
    out.nSize = ex.GetI16(0);
    out.strText.clear();
    out.nNumber = 0;
    if (m_bString) {
        // The smaller of the server's size and the entry's size counts, and never less than 0: an
        // answer of 40 for a 16-character entry reads 16 characters. The field passed on is one
        // byte longer than the text.
        const size_t len = static_cast<size_t>(std::max(0, std::min<int>(out.nSize, m_nSize)));
        out.strText = platform::Cp1252ToUtf8(ex.GetText(6, len + 1));
    } else {
        uint8_t valueOut[6] = {};
        ex.GetBytes(0, valueOut, sizeof valueOut);
        out.nNumber = RawNumber(valueOut);
    }
    return true;
}

// valueOut starts at the size word, so the number begins at byte 2. Floats, entries of 4 bytes and
// more, and enumerated entries of any size take four bytes; 2-byte entries are sign-extended, so
// the marker -32000 survives; the rest are one unsigned byte.
int32_t CParamEntry::RawNumber(const uint8_t* valueOut) const
{
    if (m_bFloat || m_nSize >= 4 || m_bEnum) {
        int32_t v = 0;
        std::memcpy(&v, valueOut + 2, 4);
        return v;
    }
    if (m_nSize == 2) {
        int16_t v = 0;
        std::memcpy(&v, valueOut + 2, 2);
        return v;
    }
    return valueOut[2];
}

bool CParamEntry::WriteRaw(const CRawValue& value) const
{
    if (!m_pServer)
        return false;
    auto ex = m_pServer->Lock();
    if (!Select())
        return false;
    return SendRaw(value);
}

bool CParamEntry::SendRaw(const CRawValue& value) const
{
    auto ex = m_pServer->Lock();
    // The exchange area may still hold an earlier answer; clearing it keeps old bytes from going
    // out behind a short number or text.
    ex.Clear(0, kWriteArea);
    ex.PutI16(0, value.nSize);
    if (m_bString) {
        const std::string bytes = platform::Utf8ToCp1252(value.strText);
        // At most m_nSize bytes and one more are put: a 20-byte text in a 16-byte entry uses a
        // field of 17.
        ex.PutText(6, bytes, std::min<size_t>(bytes.size(), static_cast<size_t>(std::max(m_nSize, 0))) + 1);
    } else if (value.nSize >= 4)
        ex.PutI32(2, value.nNumber);
    else if (value.nSize == 2)
        ex.PutI16(2, static_cast<int16_t>(value.nNumber));
    else {
        const uint8_t b = static_cast<uint8_t>(value.nNumber);
        ex.PutBytes(2, &b, 1);
    }
    return ex.Call(ECallFn::WriteValue, 0) == 0;
}

bool CParamEntry::Read()
{
    if (!m_pServer)
        return false;
    auto ex = m_pServer->Lock();
    Select();
    // Entries without attribute flags count as attribute 1, and the server is not asked. The
    // result stays in a local until the link is known to be up, so a dead server does not
    // overwrite m_nAttributes.
    const int attributes = HasAttributeFlags() ? ex.Call(ECallFn::ReadAttributes, m_bTreeNode) : 1;
    // A server that is gone answers nothing that may be taken for a value.
    if (m_pServer->IsBroken())
        return false;
    m_nAttributes = attributes;
    if (m_bTreeNode) {
        // Function-block nodes have a number of their own, fetched by a different call; other tree
        // nodes are done once the attributes are read.
        if (m_bQv108) {
            const int32_t value = ex.Call(ECallFn::NodeValue, 0);
            if (m_pServer->IsBroken())
                return false;
            m_nValue = value;
        }
        return true;
    }
    if (!m_bHasValue || !m_bServerValue)
        return true;
    CRawValue raw;
    if (!FetchRaw(raw))
        return false;
    TakeRaw(raw);
    return true;
}

// Turns a raw value into the fields of the entry. On a no-value marker only m_bUndefined changes
// and the old number stays, so ToggleUndefined can bring it back later.
void CParamEntry::TakeRaw(const CRawValue& raw)
{
    if (m_bString) {
        m_strValue = raw.strText;
    } else if (m_bFloat) {
        // Compares the bit pattern of -32000.0f, not the float, so just that exact pattern means
        // no value.
        if (static_cast<uint32_t>(raw.nNumber) == kNoValueBits)
            m_bUndefined = 1;
        else {
            m_fValue = BitsToFloat(static_cast<uint32_t>(raw.nNumber));
            m_bUndefined = 0;
        }
    } else if (raw.nNumber == kNoValue)
        m_bUndefined = 1;
    else {
        m_nValue = raw.nNumber;
        m_bUndefined = 0;
    }
}

// The record carries the attributes at byte 4 and, from kValueListValue on, the size word and
// number laid out as ReadValue gives them. Callers check CanReadFromList first: a list value has
// no text, and a string entry would end up empty here.
void CParamEntry::TakeFromList(const uint8_t* record)
{
    int32_t attributes = 1;
    if (HasAttributeFlags())
        std::memcpy(&attributes, record + 4, 4);
    m_nAttributes = attributes;
    if (m_bTreeNode || !m_bHasValue || !m_bServerValue)
        return;
    CRawValue raw;
    std::memcpy(&raw.nSize, record + callproto::kValueListValue, 2);
    raw.nNumber = RawNumber(record + callproto::kValueListValue);
    TakeRaw(raw);
}

// Shared by Write and PutWriteRecord so that both send the same value. For an undefined entry the
// marker goes out in place of the kept number, and a float is sent as 4 bytes whatever m_nSize
// says.
CParamEntry::CRawValue CParamEntry::ValueToSend() const
{
    CRawValue raw;
    if (m_bString) {
        raw.nSize = static_cast<int16_t>(m_nSize);
        raw.strText = m_strValue;
    } else if (m_bFloat) {
        raw.nSize = 4;
        raw.nNumber = static_cast<int32_t>(m_bUndefined ? kNoValueBits : FloatToBits(m_fValue));
    } else {
        raw.nSize = static_cast<int16_t>(m_nSize);
        raw.nNumber = m_bUndefined ? kNoValue : m_nValue;
    }
    return raw;
}

bool CParamEntry::Write()
{
    if (!m_pServer)
        return false;
    auto ex = m_pServer->Lock();
    Select();
    // Attributes go before the value, under the same selection. The tree-node flag sits in bit 8
    // of the argument: attributes 1 of a tree node are sent as 257.
    if (HasAttributeFlags())
        ex.Call(ECallFn::WriteAttributes, m_nAttributes + (m_bTreeNode << 8));
    if (m_bTreeNode || !m_bHasValue)
        return !m_pServer->IsBroken();
    return SendRaw(ValueToSend()) && !m_pServer->IsBroken();
}

bool CParamEntry::PutWriteRecord(uint8_t* record) const
{
    namespace cp = callproto;
    const bool bValue = !m_bTreeNode && m_bHasValue;
    // Only a text that would really be sent rules out a list; a string entry that has no value can
    // still put its attributes in a record.
    if (!m_pServer || (bValue && m_bString))
        return false;
    // Fields that do not apply stay 0, and the flag word collected in `what` tells which ones
    // count. It is written last, once both parts are decided.
    std::memset(record, 0, cp::kWriteListRecord);
    std::memcpy(record, &m_nId, 4);
    uint16_t what = 0;
    if (HasAttributeFlags()) {
        what |= cp::kWriteListAttributes;
        const int32_t argument = m_nAttributes + (m_bTreeNode << 8);
        std::memcpy(record + cp::kWriteListAttributeArg, &argument, 4);
    }
    if (bValue) {
        what |= cp::kWriteListValueFlag;
        // The bytes SendRaw puts: the size word, then the number in the size's width.
        const CRawValue raw = ValueToSend();
        uint8_t* v = record + cp::kWriteListValue;
        std::memcpy(v, &raw.nSize, 2);
        if (raw.nSize >= 4)
            std::memcpy(v + 2, &raw.nNumber, 4);
        else if (raw.nSize == 2) {
            const auto n = static_cast<int16_t>(raw.nNumber);
            std::memcpy(v + 2, &n, 2);
        } else
            v[2] = static_cast<uint8_t>(raw.nNumber);
    }
    std::memcpy(record + cp::kWriteListWhat, &what, 2);
    return true;
}

// Starts a walk and decides its source for all following NextEnum calls: the entry itself, the
// facts kept by the link, or the server. m_nEnumStep counts the items given so far, including this
// one.
bool CParamEntry::FirstEnum(int& value, std::string* pText)
{
    m_nEnumStep = 0;
    if (!m_pServer || !m_bServerValue) {
        // An entry without server values offers its own value once.
        value = m_nValue;
        if (pText)
            *pText = platform::FormatLong(m_nValue);
        // Puts the counter at its limit, so the next NextEnum ends the walk after this single
        // item.
        m_nEnumStep = kMaxEnumSteps;
        return true;
    }
    if (const SEntryFacts* f = m_pServer->FindFacts(m_nId)) {
        m_bEnumFromFacts = true;
        if (f->enumItems.empty())
            return false;
        m_nEnumStep = 1;
        value = f->enumItems[0].first;
        if (pText)
            *pText = f->enumItems[0].second;
        return true;
    }
    m_bEnumFromFacts = false;
    auto ex = m_pServer->Lock();
    Select();
    if (ex.Call(ECallFn::FirstEnumValue, 0) != 0)
        return false;
    m_nEnumStep = 1;
    value = ex.GetI16(2);
    if (pText)
        *pText = platform::Cp1252ToUtf8(ex.GetText(6, kTextField));
    return true;
}

// On the server the walk goes on from the selection FirstEnum made; nothing is selected here. A
// caller must therefore hold the server's lock from the first item to the last, as ForEachEnum
// does. The step limit ends the walk after 257 items even if the server keeps answering.
bool CParamEntry::NextEnum(int& value, std::string* pText)
{
    if (!m_pServer || !m_bServerValue || m_nEnumStep >= kMaxEnumSteps)
        return false;
    if (m_bEnumFromFacts) {
        // A walk begun on the kept facts goes on there; facts dropped on the way end it.
        const SEntryFacts* f = m_pServer->FindFacts(m_nId);
        if (!f || static_cast<size_t>(m_nEnumStep) >= f->enumItems.size())
            return false;
        // The count of items given is also the index of the next one: after FirstEnum it is 1,
        // which is the second item.
        const auto& [itemValue, itemText] = f->enumItems[static_cast<size_t>(m_nEnumStep)];
        ++m_nEnumStep;
        value = itemValue;
        if (pText)
            *pText = itemText;
        return true;
    }
    auto ex = m_pServer->Lock();
    if (ex.Call(ECallFn::NextEnumValue, 0) == 0)
        return false;
    ++m_nEnumStep;
    value = ex.GetI16(2);
    if (pText)
        *pText = platform::Cp1252ToUtf8(ex.GetText(6, kTextField));
    return true;
}

std::vector<std::pair<int, std::string>> CParamEntry::EnumItems()
{
    std::vector<std::pair<int, std::string>> items;
    ForEachEnum([&](int value, const std::string& text) { items.emplace_back(value, text); });
    return items;
}

void CParamEntry::ForEachEnum(const std::function<void(int, const std::string&)>& f)
{
    int value = 0;
    std::string text;
    if (!m_pServer) {
        if (FirstEnum(value, &text))
            f(value, text);
        return;
    }
    // Held for the whole walk, also while f runs. f should not select another entry of this
    // server, since a server walk depends on the selection.
    auto ex = m_pServer->Lock();
    for (bool ok = FirstEnum(value, &text); ok; ok = NextEnum(value, &text))
        f(value, text);
}

int CParamEntry::GetIsoWriteParam1() const
{
    if (!m_pServer)
        return 0;
    auto ex = m_pServer->Lock();
    Select();
    return ex.Call(ECallFn::IsoWriteParam1, 0);
}

int CParamEntry::GetIsoWriteParam2() const
{
    if (!m_pServer)
        return 0;
    auto ex = m_pServer->Lock();
    Select();
    return ex.Call(ECallFn::IsoWriteParam2, 0);
}

void CParamEntry::GetValueTexts(std::string* pUnit, std::string* pValueText) const
{
    if (pUnit)
        pUnit->clear();
    if (pValueText)
        pValueText->clear();
    if (!m_pServer)
        return;
    auto ex = m_pServer->Lock();
    Select();
    ex.Call(ECallFn::NameTexts, 0);
    // Both keys are copied out before the queries below, which reuse the exchange area. They stay
    // in the server's code page because they are sent back as they came.
    const std::string unitKey = ex.GetText(2 * kTextField, kTextField);
    const std::string prefix = ex.GetText(3 * kTextField, kTextField);
    if (pUnit && !unitKey.empty()) {
        ex.PutText(0, unitKey, kTextField);
        if (ex.Call(ECallFn::QueryText, 3) == 0)
            *pUnit = platform::Cp1252ToUtf8(ex.GetText(kTextField, kTextField));
    }
    if (pValueText && m_bEnum) {
        // The key of an item text is the prefix, an underscore and the number: prefix "ABC" and
        // value 3 ask for "ABC_3".
        ex.PutText(0, prefix + "_" + platform::FormatLong(m_nValue), kTextField);
        if (ex.Call(ECallFn::QueryText, 4) == 0)
            *pValueText = platform::Cp1252ToUtf8(ex.GetText(kTextField, kTextField));
    }
}

void CParamEntry::ToggleUndefined(float fMin)
{
    m_bUndefined = m_bUndefined ? 0 : 1;
    if (m_bUndefined)
        return;
    // The number kept while the entry was off may lie below the limit: a kept 3 with fMin 10
    // becomes 10, a kept 12 stays.
    if (m_bFloat && m_fValue < fMin)
        m_fValue = fMin;
    else if (!m_bFloat && m_nValue < fMin)
        m_nValue = NarrowToKind(fMin);
}

// Byte and 16-bit kinds wrap around, 32-bit kinds stop at the ends of the range. With one byte 300
// gives 44 and -1 gives 255; with 16 bits 40000 gives -25536. A value that is not finite counts as
// 0.
int32_t CParamEntry::NarrowToKind(double value) const
{
    if (!std::isfinite(value))
        value = 0;
    const double cut = std::trunc(value);
    // fmod brings the value near the range before the cast, because casting a double too large for
    // the integer type is undefined.
    if (m_nSize == 1)
        return static_cast<uint8_t>(static_cast<int64_t>(std::fmod(cut, 256.0)) & 0xFF);
    if (m_nSize == 2 || m_bFixed)
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(std::fmod(cut, 65536.0)) & 0xFFFF));
    // 32-bit kinds: the value as it stands, held at the ends of the range.
    if (cut >= 2147483647.0)
        return INT32_MAX;
    if (cut <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(cut);
}

// ---- comparison and copy ------------------------------------------------------------------

void CParamEntry::CopyFrom(const CParamEntry& other)
{
    // Everything but the identity (id, register, block, name), the server's two texts
    // and the link of the owning set.
    m_nTypeWord = other.m_nTypeWord;
    // The fields are listed by hand, so a new field that belongs to the value or the type has to
    // be added here too.
    m_nSize = other.m_nSize;
    m_bFloat = other.m_bFloat;
    m_bEnum = other.m_bEnum;
    m_bTime = other.m_bTime;
    m_bBitField = other.m_bBitField;
    m_bConfig = other.m_bConfig;
    m_bClass2 = other.m_bClass2;
    m_bSignal = other.m_bSignal;
    m_bReadOnly = other.m_bReadOnly;
    m_bTreeNode = other.m_bTreeNode;
    m_bString = other.m_bString;
    m_bFixed = other.m_bFixed;
    m_bScaledPar = other.m_bScaledPar;
    m_bBus = other.m_bBus;
    m_bNoRegister = other.m_bNoRegister;
    m_bQv98 = other.m_bQv98;
    m_bQv108 = other.m_bQv108;
    m_bStandard = other.m_bStandard;
    m_bActive = other.m_bActive;
    m_bTransfer = other.m_bTransfer;
    m_bSave = other.m_bSave;
    m_bHasValue = other.m_bHasValue;
    m_bTransferEnabled = other.m_bTransferEnabled;
    m_bSaveEnabled = other.m_bSaveEnabled;
    m_bServerValue = other.m_bServerValue;
    m_nAttributes = other.m_nAttributes;
    m_bAvailable = other.m_bAvailable;
    m_nValue = other.m_nValue;
    m_fValue = other.m_fValue;
    m_bUndefined = other.m_bUndefined;
    m_strValue = other.m_strValue;
    m_nDefaultDecimals = other.m_nDefaultDecimals;
    m_nEnumStep = other.m_nEnumStep;
}

bool CParamEntry::IsEqual(const CParamEntry& other) const
{
    // Two entries that are both off hold the same: the number kept behind the off mark is
    // never sent (a device answers only the mark).
    const bool bBothOff = m_bUndefined && other.m_bUndefined && !m_bString;
    // Entries that are both off pass even with 5 and 7 kept behind the mark; one off and one
    // defined entry differ whatever their numbers are.
    if (m_bUndefined != other.m_bUndefined || (!bBothOff && (m_nValue != other.m_nValue || m_fValue != other.m_fValue)))
        return false;
    // Texts are compared up to their first zero byte, so leftovers behind it do not count as a
    // difference.
    auto upToZero = [](const std::string& s) { return std::string_view(s.c_str()); };
    if (upToZero(m_strValue) != upToZero(other.m_strValue))
        return false;
    // For this one entry the bytes behind a zero count as well. With size 4, "AB", zero, "C"
    // passes the test above against "AB" but differs here, as the shorter text is filled with
    // zeros.
    if (platform::EqualsNoCase(m_strEntryName, "ConF_ohnE_VisibleMaskSinta")) {
        std::string a = platform::Utf8ToCp1252(m_strValue), b = platform::Utf8ToCp1252(other.m_strValue);
        const size_t n = static_cast<size_t>(std::max(m_nSize, 0));
        a.resize(n, '\0');
        b.resize(n, '\0');
        if (a != b)
            return false;
    }
    return true;
}

bool CParamEntry::IsTransferable(bool bExcludeReadOnly) const
{
    return m_bTransfer && m_bTransferEnabled && !(bExcludeReadOnly && m_bReadOnly);
}

// ---- archive --------------------------------------------------------------------------------

void CParamEntry::Save(CVyArchive& ar, bool bKeyByRegister) const
{
    if (!m_bSave || !m_bSaveEnabled)
        return;
    const std::string key = bKeyByRegister ? platform::FormatLong(m_wRegister) : m_strEntryName;
    // The enumeration flag is tested before the kind, and Load must keep the same order to read
    // back what was stored. An enumerated entry is stored as its number alone, without the off
    // mark.
    if (m_bEnum)
        ar.PutLong(key, m_nValue);
    else if (m_bString)
        ar.PutString(key, m_strValue);
    else if (m_bFloat)
        ar.PutFloatLong(key, m_fValue, m_bUndefined);
    else
        ar.PutLongPair(key, m_nValue, m_bUndefined);
}

bool CParamEntry::Load(CVyArchive& ar, bool bKeyByRegister)
{
    const std::string key = bKeyByRegister ? platform::FormatLong(m_wRegister) : m_strEntryName;
    bool bFound = false;
    if (m_bEnum) {
        long v = 0;
        bFound = ar.GetLong(key, v);
        if (bFound)
            m_nValue = m_nSize == 2 ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
    } else if (m_bString) {
        // Starts from the present text, so that a missing key leaves it in place; the result is
        // then padded or cut to the entry's size.
        std::string text = m_strValue;
        bFound = ar.GetString(key, text);
        m_strValue = FitText(text, m_nSize);
    } else if (m_bFloat) {
        float x = 0;
        long undefined = 0;
        bFound = ar.GetFloatLong(key, x, undefined);
        if (bFound) {
            m_fValue = x;
            m_bUndefined = static_cast<int16_t>(undefined);
        }
    } else {
        long v = 0, undefined = 0;
        bFound = ar.GetLongPair(key, v, undefined);
        if (bFound) {
            m_nValue = static_cast<int32_t>(v);
            m_bUndefined = static_cast<int16_t>(undefined);
        }
    }
    // An entry that Save skips is expected to be absent, so a missing key is no failure for it.
    return bFound || !m_bSave || !m_bSaveEnabled;
}

void CParamEntry::SaveAttributes(CVyArchive& ar) const
{
    // The key is the entry name even where Save is keyed by register.
    ar.PutLong(m_strEntryName, m_nAttributes);
}

void CParamEntry::LoadAttributes(CVyArchive& ar)
{
    long v = 0;
    if (ar.GetLong(m_strEntryName, v))
        m_nAttributes = static_cast<int>(v);
}
