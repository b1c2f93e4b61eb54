// CDeviceType from identification records: the Modbus identification record, the
// nameplate and the ISO 1745 identification.
#include "devmodel/identrecord.h"

#include "devmodel/deviceoptions.h"
#include "devmodel/devicetype.h"
#include "devmodel/modeltable.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

struct SCodeType
{
    int nCode;
    int nType;
};

// Device code (identification word 3) to type number.
const SCodeType kDeviceCodes[] = {
    {100, TYPE_QV40},     {101, TYPE_QV40B},    {102, TYPE_QV20B},    {120, TYPE_QV50},  {121, TYPE_QV52},
    {130, TYPE_QV90},     {140, TYPE_QV90P},    {141, TYPE_QV94},     {142, TYPE_QV90S}, {143, TYPE_QV97},
    {144, TYPE_QV99},     {150, TYPE_WD40},     {160, TYPE_N280},     {170, TYPE_FY45},  {171, TYPE_WD45},
    {172, TYPE_QV45},     {173, TYPE_FY35},     {174, TYPE_LP45},     {175, TYPE_TX38},  {200, TYPE_NPX},
    {210, TYPE_MRX},      {211, TYPE_MRX_E},    {212, TYPE_WKO},      {213, TYPE_DOV},   {215, TYPE_OQX},
    {250, TYPE_MRX_SPS},  {300, TYPE_QV108},    {350, TYPE_HLM4},     {351, TYPE_KLD96}, {1000, TYPE_SN40_C2},
    {1001, TYPE_SN40_C1}, {1003, TYPE_SN40_C3}, {1004, TYPE_SN40_C4}, {1020, TYPE_UJ20}, {1022, TYPE_UJ22},
    {1025, TYPE_UJ25},    {1026, TYPE_UJ26},    {1030, TYPE_UJ30},    {1031, TYPE_UJ31}, {1035, TYPE_UJ35},
    {1036, TYPE_UJ36},    {1040, TYPE_UJ40},    {1041, TYPE_UJ41},    {1042, TYPE_UJ42}, {1043, TYPE_UJ43},
    {1044, TYPE_UJ44},    {1045, TYPE_UJ45},
};

// Has the same shape as the "%09ld %04ld" serial of SetFromNameplate; it is used where the
// identification record supplies no serial number.
const char* const kSerialPlaceholder = "000000000 0000";

// A position past the end is ignored, so a short or empty order code is never lengthened.
// Positions count from 0.
void Put(std::string& code, size_t pos, char c)
{
    if (pos < code.size())
        code[pos] = c;
}

// Empty for a type without a model row or article; a software code built from it then consists of
// the version digits alone.
std::string SwArticle(int type)
{
    const modeltable::SModel* model = modeltable::FindModel(type);
    return model && model->pszSwArticle ? model->pszSwArticle : "";
}

// Only the low four bits count, so a caller may pass a whole byte: for 0x47, b >> 4 gives '4' and
// b itself gives '7'.
char NibbleDigit(unsigned v)
{
    return static_cast<char>('0' + (v & 0xF));
}

} // namespace

// Word 3 selects the type, and the type selects the branch that reads the rest: word 0 holds the
// hardware option, words 1 and 4 the software version and sub-version, word 2 the operating
// version, word 6 the marker and word 7 the hardware version. Several branches only overwrite
// single characters of m_strHwCode, so the type and the default order code have to be set before
// them.
void CDeviceType::SetFromIdentRecord(const IdentRecord& record)
{
    const int16_t* w = record.wWords;
    // A device code missing from the table leaves kNoType, which the last branch below handles.
    m_nType = kNoType;
    for (const auto& row : kDeviceCodes)
        if (row.nCode == w[3])
            m_nType = row.nType;
    // Has to be set before versionWords runs, which picks its target members by m_bDlIdent.
    m_bDlIdent = w[6] == IdentRecord::kDlMarker;
    m_bFwIdent = w[6] == IdentRecord::kFwMarker;
    SetProtocolLayout();
    SetDefaultOrderCode();
    m_nHwOption = w[0];
    m_nHwVersion = w[7];

    const int t = m_nType;
    // Going through uint16_t avoids sign extension when word 0 is negative.
    const unsigned bits = static_cast<uint16_t>(w[0]);
    // With the Dl marker the three words go to the m_nDl members and the ordinary versions stay
    // untouched. Passing true ignores the marker and always fills the ordinary ones.
    auto versionWords = [&](bool plain) {
        if (m_bDlIdent && !plain) {
            m_nDlSwVersion = w[1];
            m_nDlSwSubVersion = w[4];
            m_nDlOpVersion = w[2];
        } else {
            m_nSwVersion = w[1];
            m_nSwSubVersion = w[4];
            m_nOpVersion = w[2];
        }
    };
    auto softwareCode = [&] { m_strSwCode = SwArticle(t) + platform::TwoDigits(w[1]); };
    auto hardwareText = [&] {
        if (w[7] != IdentRecord::kNoValue)
            m_strHwVersion = std::to_string(w[7]);
    };
    auto commonEnd = [&] {
        softwareCode();
        m_nNameplateValue = 0;
        m_strSerial = kSerialPlaceholder;
        versionWords(false);
        m_bNotIdentified = 0;
    };
    // Order code chosen by word 0 among the inputs 2, 6, 7 and "other".
    const int variant = (w[0] == 2 || w[0] == 6 || w[0] == 7) ? w[0] : 3;

    if (t == TYPE_NPX) {
        // Only inputs 2 and 3 are looked up for this type, so 6 and 7 select 3 here, unlike in
        // `variant`. Without a matching row the order code stays as it was.
        for (const auto& row : modeltable::ArticleCodes())
            if (row.nType == TYPE_NPX && row.nInput == (w[0] == 2 ? 2 : 3))
                m_strHwCode = row.pszCode;
        softwareCode();
        m_nNameplateValue = 0;
        m_strSerial = kSerialPlaceholder;
        versionWords(false);
        m_bNotIdentified = 0;
    } else if (IsMrxLineType(t)) {
        m_strHwCode = std::string(devopt::EditionCoriel() ? modeltable::kCorielPrefix : modeltable::kOrsolanPrefix) +
                      modeltable::OrsolanSuffix(variant);
        hardwareText();
        // Sets the character that tells the types of this line apart. It has to follow the
        // assignment above, which replaces the whole code.
        Put(m_strHwCode, 9, t == TYPE_MRX_E ? '1' : t == TYPE_WKO ? '2' : t == TYPE_DOV ? '3' : '0');
        softwareCode();
        m_strSerial = kSerialPlaceholder;
        versionWords(false);
    } else if (t == TYPE_OQX) {
        for (const auto& row : modeltable::ArticleCodes())
            if (row.nType == TYPE_OQX && row.nInput == variant && row.nBus == 4)
                m_strHwCode = row.pszCode;
        hardwareText();
        softwareCode();
        m_strSerial = kSerialPlaceholder;
        versionWords(false);
    } else if (IsSintaLineType(t)) {
        // Other types of this line keep their order code unchanged. Example for TYPE_FY45 with
        // word 0 = 0x0502: bit 0x100 puts '1' at position 9, bit 0x400 puts '1' at position 10 and
        // bit 0x2 puts '4' at position 7.
        if (IsTypeIn(t, {TYPE_FY45, TYPE_WD45, TYPE_QV45, TYPE_LP45})) {
            if (bits & 0x100)
                Put(m_strHwCode, 9, '1');
            else if (bits & 0x200)
                Put(m_strHwCode, 9, '2');
            // Bit 0x800 takes precedence over 0x400; the type matters only when 0x400 decides.
            if (bits & 0x800)
                Put(m_strHwCode, 10, '2');
            else if (bits & 0x400)
                Put(m_strHwCode, 10, t == TYPE_FY45 ? '1' : '2');
            if (t == TYPE_FY45) {
                Put(m_strHwCode, 7, (bits & 0x2) ? '4' : '2');
            } else if (t == TYPE_LP45) {
                Put(m_strHwCode, 7, '4');
            } else {
                // Bits 2 and 3 together: 0 gives '0', 4 gives '4', and both 8 and 12 give '2'.
                const unsigned b = bits & 0xC;
                Put(m_strHwCode, 7, b == 0 ? '0' : b == 4 ? '4' : '2');
            }
        }
        hardwareText();
        commonEnd();
    } else if (IsTypeIn(t, {TYPE_QV40, TYPE_QV50, TYPE_QV90, TYPE_QV90P, TYPE_WD40, TYPE_QV40B, TYPE_QV94, TYPE_QV52,
                            TYPE_QV90S, TYPE_N280, TYPE_QV97, TYPE_QV99, TYPE_QV20B})) {
        // Here each position has its own bits, so several can be set at once. Word 0 = 0x0303 puts
        // '1' at positions 9 and 10 and '4' at position 7. A clear bit leaves the default
        // character in place.
        if (bits & 0x900)
            Put(m_strHwCode, 9, '1');
        if (bits & 0x200)
            Put(m_strHwCode, 10, '1');
        if (bits & 0x400)
            Put(m_strHwCode, 11, '2');
        const unsigned b = bits & 0x3;
        if (b == 1 || b == 2)
            Put(m_strHwCode, 7, '2');
        else if (b == 3)
            Put(m_strHwCode, 7, '4');
        // Has to come after the 0x400 test, whose '2' at the same position it replaces.
        if (t == TYPE_QV52)
            Put(m_strHwCode, 11, '3');
        commonEnd();
    } else if (IsHlmType(t)) {
        softwareCode();
        versionWords(true);
        // The version is two characters packed in one word, low byte first: 0x4241 gives "AB".
        if (t != TYPE_KLD96 && w[7] != IdentRecord::kNoValue) {
            m_strHwVersion.clear();
            m_strHwVersion += static_cast<char>(w[7] & 0xFF);
            m_strHwVersion += static_cast<char>((w[7] >> 8) & 0xFF);
        }
    } else if (IsQv108Type(t)) {
        softwareCode();
        versionWords(true);
    } else if (t == TYPE_MRX_SPS) {
        m_strSwCode = std::string(modeltable::kSoftControllerSwCode) + platform::TwoDigits(w[1]);
        versionWords(true);
    } else if (IsSintaCouplerType(t)) {
        const char digit = t == TYPE_SN40_C2 ? '2' : t == TYPE_SN40_C1 ? '1' : t == TYPE_SN40_C3 ? '3' : '4';
        // The digit that names the coupler sits at a different position in the Brisa edition's
        // order code.
        Put(m_strHwCode, devopt::EditionBrisa() ? 5 : 7, digit);
        m_strSwCode = std::string(modeltable::kCouplerSwCode) + platform::TwoDigits(w[1]);
        versionWords(true);
    } else if (IsInSintaModuleRange(t)) {
        m_strSwCode = modeltable::kModuleSwCode;
        versionWords(true);
    } else if (t == kNoType) {
        m_strSwCode = modeltable::kNoTypeSwCode;
        m_nOpVersion = m_nSwVersion = m_nSwSubVersion = -1;
    }
    // Done after all branches, so that the "no value" marker never remains as an ordinary
    // sub-version, whichever branch stored it.
    if (m_nSwSubVersion == IdentRecord::kNoValue)
        m_nSwSubVersion = 0;
}

// Works in steps that build on each other: the text gives the order code, the order code gives the
// type, and the type decides how the serial number and the software code are laid out. If the text
// is rejected or no table row fits, the type the object already had is used for the later steps.
void CDeviceType::SetFromNameplate(const NameplateRecord& record)
{
    const uint8_t* b = record.bytes;
    std::string text;
    bool hasCode = true;
    for (size_t i = 0; i < NameplateRecord::kTextLength; ++i) {
        const uint8_t c = b[i];
        if (c == 0)
            break;
        // One byte outside 32 to 127 discards the whole text, not just the rest, and leaves
        // m_strHwCode and m_nType alone. A zero byte ends the text normally.
        if (c < 32 || c > 127) {
            hasCode = false;
            break;
        }
        text += static_cast<char>(c);
    }
    if (hasCode) {
        FormatRawOrderCode(m_strHwCode, text);
        // The first row that passes the prefix, refinement and ending tests wins, so a more
        // specific row has to stand before a general one. The character at nRefinePos is
        // upper-cased before the comparison, so cRefine has to be in upper case.
        for (const auto& row : modeltable::NameplateRows()) {
            if (!platform::StartsWithNoCase(m_strHwCode, row.pszPrefix))
                continue;
            if (row.nRefinePos >= 0 && (static_cast<size_t>(row.nRefinePos) >= m_strHwCode.size() ||
                                        std::toupper(static_cast<unsigned char>(
                                            m_strHwCode[static_cast<size_t>(row.nRefinePos)])) != row.cRefine))
                continue;
            if (row.pszEnding && !platform::EndsWithNoCase(m_strHwCode, row.pszEnding))
                continue;
            bool on = true;
            if (row.eCondition == modeltable::COND_CUSTOMER_VARIANT)
                on = devopt::CustomerVariant();
            else if (row.eCondition == modeltable::COND_CORIEL)
                on = devopt::EditionCoriel();
            else if (row.eCondition == modeltable::COND_PARDELL)
                on = devopt::EditionPardell();
            // A row whose condition is not met still ends the search: the type becomes kNoType and
            // later rows are not tried.
            m_nType = on ? row.nType : kNoType;
            break;
        }
    }

    char buf[64];
    const int32_t serial = record.Serial();
    const unsigned serial2 = record.Serial2();
    // For Hlm types the 32-bit serial holds two numbers, the high and the low 16 bits: 0x00120007
    // with a second serial of 35 gives "18.07.0035". For other types 1234567 and 12 give
    // "001234567 0012".
    if (IsHlmType(m_nType))
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04ld",
                      static_cast<int>((static_cast<uint32_t>(serial) >> 16) & 0xFFFF),
                      static_cast<int>(serial & 0xFFFF), static_cast<long>(serial2));
    else
        std::snprintf(buf, sizeof buf, "%09ld %04ld", static_cast<long>(serial), static_cast<long>(serial2));
    m_strSerial = buf;
    m_nNameplateValue = record.Value();

    std::string swCode;
    // These two types use bytes 25 to 28 and the others only 25 to 27. A zero in the last byte
    // used means there is no software code, and the stored one is kept.
    if (m_nType == TYPE_TX38 || m_nType == TYPE_QV20B) {
        if (b[28] != 0) {
            // Bytes 0x12, 0x34, 'A', 0x56 put "1234" at positions 4 to 7, 'A' at 9 and "56" at 11
            // and 12. The characters between come from the template.
            swCode = modeltable::kSwTemplate5053;
            swCode[4] = NibbleDigit(b[25] >> 4);
            swCode[5] = NibbleDigit(b[25]);
            swCode[6] = NibbleDigit(b[26] >> 4);
            swCode[7] = NibbleDigit(b[26]);
            swCode[9] = static_cast<char>(b[27]);
            swCode[11] = NibbleDigit(b[28] >> 4);
            swCode[12] = NibbleDigit(b[28]);
        }
    } else if (b[27] != 0) {
        // Bytes 0x12, 0x34, 0x56 put '1' at position 7, '2' at 9 and "3456" at 10 to 13; position
        // 8 keeps the template's character.
        swCode = modeltable::kSwArticleTemplate;
        swCode[7] = NibbleDigit(b[25] >> 4);
        swCode[9] = NibbleDigit(b[25]);
        swCode[10] = NibbleDigit(b[26] >> 4);
        swCode[11] = NibbleDigit(b[26]);
        swCode[12] = NibbleDigit(b[27] >> 4);
        swCode[13] = NibbleDigit(b[27]);
    }
    // m_bDlIdent is not set here but by SetFromIdentRecord, so that call has to come first for the
    // code to reach the right member.
    if (!swCode.empty())
        (m_bDlIdent ? m_strDlSwCode : m_strSwCode) = swCode;
}

// Word 3 selects a table row that gives type, bus and order code. Word 4 is the software version,
// and word 5 the operating version, which the tests below replace for older software.
void CDeviceType::SetFromIsoIdent(const IsoIdentRecord& record)
{
    const int16_t* w = record.wWords;
    const int code = w[3];
    m_nBus = 0;
    m_nOpVersion = w[5];

    const modeltable::SIsoCode* found = nullptr;
    // The loop does not stop at a match, so the last row with this code counts.
    for (const auto& row : modeltable::IsoCodes())
        if (row.nCode == code)
            found = &row;
    if (found) {
        m_nType = found->nType;
        m_nBus = found->nBus;
        m_nOpVersion += found->nOpVersionAdd;
        m_strHwCode = found->pszCode;
        // This type takes four characters of its order code from the record; position 8 between
        // them keeps the table's character.
        if (m_nType == TYPE_QV98) {
            Put(m_strHwCode, 6, record.cDigits[0]);
            Put(m_strHwCode, 7, record.cDigits[1]);
            Put(m_strHwCode, 9, record.cDigits[2]);
            Put(m_strHwCode, 10, record.cDigits[3]);
        }
    } else {
        m_strHwCode = modeltable::kIsoPlaceholderCode;
    }

    const int s = w[4];
    char buf[64];
    // The code is split in thousands for the format: 5012 is passed as 5 and 12.
    std::snprintf(buf, sizeof buf, modeltable::kIsoSwFormat, code / 1000, code % 1000, s);
    m_strSwCode = buf;
    m_nSwVersion = s;

    const int t = m_nType;
    if (t == TYPE_QV816 || t == TYPE_VN816) {
        // On bus 3, software up to 9 means operating version 1 and software 10 means 2; newer
        // software keeps the value computed above. Bus 6 always keeps it, and other buses replace
        // it only up to software 9.
        if (m_nBus == 3) {
            if (s <= 9)
                m_nOpVersion = 1;
            else if (s == 10)
                m_nOpVersion = 2;
        } else if (m_nBus != 6) {
            if (s <= 9)
                m_nOpVersion = 1;
        }
    } else if (t != TYPE_QV98) {
        if (m_nBus == 7) {
            if (s < 14)
                m_nOpVersion = 2;
        } else {
            // From the limit on, the record's operating version counts; below it, the software
            // version decides. On bus 3 (limit 24), software 19 gives 1 and 22 gives 2, while on
            // bus 0 (limit 21) software 22 already keeps the record's value.
            const int limit = m_nBus == 3 ? 24 : m_nBus == 6 ? 23 : 21;
            if (s < limit)
                m_nOpVersion = s < 20 ? 1 : 2;
        }
    }
    // Comes after all corrections, so the operating version is at least 1 whatever the record and
    // the table row add up to.
    if (m_nOpVersion <= 0)
        m_nOpVersion = 1;

    // Position 11 is written last because the table's order code, assigned above, would replace
    // it.
    if (t == TYPE_QV800)
        Put(m_strHwCode, 11, static_cast<char>('0' + w[0] % 100));
    else if (t == TYPE_QV816 || t == TYPE_VN816)
        Put(m_strHwCode, 11, '0');
}
