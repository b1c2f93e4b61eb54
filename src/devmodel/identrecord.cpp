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
    {100, 0},     {101, 8},     {102, 53},    {120, 1},     {121, 11},    {130, 2},     {140, 3},     {141, 10},
    {142, 18},    {143, 47},    {144, 52},    {150, 4},     {160, 20},    {170, 22},    {171, 23},    {172, 24},
    {173, 42},    {174, 48},    {175, 50},    {200, 5},     {210, 21},    {211, 30},    {212, 31},    {213, 44},
    {215, 27},    {250, 100},   {300, 40},    {350, 36},    {351, 37},    {1000, 1000}, {1001, 1001}, {1003, 1003},
    {1004, 1004}, {1020, 1020}, {1022, 1022}, {1025, 1025}, {1026, 1026}, {1030, 1030}, {1031, 1031}, {1035, 1035},
    {1036, 1036}, {1040, 1040}, {1041, 1041}, {1042, 1042}, {1043, 1043}, {1044, 1044}, {1045, 1045},
};

const char* const kSerialPlaceholder = "000000000 0000";

bool In(int t, std::initializer_list<int> types)
{
    for (int x : types)
        if (x == t)
            return true;
    return false;
}

void Put(std::string& code, size_t pos, char c)
{
    if (pos < code.size())
        code[pos] = c;
}

std::string SwArticle(int type)
{
    const modeltable::SModel* model = modeltable::FindModel(type);
    return model && model->pszSwArticle ? model->pszSwArticle : "";
}

char NibbleDigit(unsigned v)
{
    return static_cast<char>('0' + (v & 0xF));
}

} // namespace

void CDeviceType::SetFromIdentRecord(const IdentRecord& record)
{
    const int16_t* w = record.wWords;
    m_nType = kNoType;
    for (const auto& row : kDeviceCodes)
        if (row.nCode == w[3])
            m_nType = row.nType;
    m_bDlIdent = w[6] == IdentRecord::kDlMarker;
    m_bFwIdent = w[6] == IdentRecord::kFwMarker;
    SetProtocolLayout();
    SetDefaultOrderCode();
    m_nHwOption = w[0];
    m_nHwVersion = w[7];

    const int t = m_nType;
    const unsigned bits = static_cast<uint16_t>(w[0]);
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

    if (t == 5) {
        for (const auto& row : modeltable::ArticleCodes())
            if (row.nType == 5 && row.nInput == (w[0] == 2 ? 2 : 3))
                m_strHwCode = row.pszCode;
        softwareCode();
        m_nNameplateValue = 0;
        m_strSerial = kSerialPlaceholder;
        versionWords(false);
        m_bNotIdentified = 0;
    } else if (In(t, {21, 30, 31, 32, 44})) {
        m_strHwCode = std::string(devopt::EditionCoriel() ? modeltable::kCorielPrefix : modeltable::kOrsolanPrefix) +
                      modeltable::OrsolanSuffix(variant);
        hardwareText();
        Put(m_strHwCode, 9, t == 30 ? '1' : t == 31 ? '2' : t == 44 ? '3' : '0');
        softwareCode();
        m_strSerial = kSerialPlaceholder;
        versionWords(false);
    } else if (t == 27) {
        for (const auto& row : modeltable::ArticleCodes())
            if (row.nType == 27 && row.nInput == variant && row.nBus == 4)
                m_strHwCode = row.pszCode;
        hardwareText();
        softwareCode();
        m_strSerial = kSerialPlaceholder;
        versionWords(false);
    } else if (In(t, {22, 23, 24, 42, 43, 48, 50})) {
        if (In(t, {22, 23, 24, 48})) {
            if (bits & 0x100)
                Put(m_strHwCode, 9, '1');
            else if (bits & 0x200)
                Put(m_strHwCode, 9, '2');
            if (bits & 0x800)
                Put(m_strHwCode, 10, '2');
            else if (bits & 0x400)
                Put(m_strHwCode, 10, t == 22 ? '1' : '2');
            if (t == 22) {
                Put(m_strHwCode, 7, (bits & 0x2) ? '4' : '2');
            } else if (t == 48) {
                Put(m_strHwCode, 7, '4');
            } else {
                const unsigned b = bits & 0xC;
                Put(m_strHwCode, 7, b == 0 ? '0' : b == 4 ? '4' : '2');
            }
        }
        hardwareText();
        commonEnd();
    } else if (In(t, {0, 1, 2, 3, 4, 8, 10, 11, 18, 20, 47, 52, 53})) {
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
        if (t == 11)
            Put(m_strHwCode, 11, '3');
        commonEnd();
    } else if (In(t, {36, 37, 45, 46, 51})) {
        softwareCode();
        versionWords(true);
        if (t != 37 && w[7] != IdentRecord::kNoValue) {
            m_strHwVersion.clear();
            m_strHwVersion += static_cast<char>(w[7] & 0xFF);
            m_strHwVersion += static_cast<char>((w[7] >> 8) & 0xFF);
        }
    } else if (t == 40 || t == 41) {
        softwareCode();
        versionWords(true);
    } else if (t == 100) {
        m_strSwCode = std::string(modeltable::kSoftControllerSwCode) + platform::TwoDigits(w[1]);
        versionWords(true);
    } else if (In(t, {1000, 1001, 1003, 1004})) {
        const char digit = t == 1000 ? '2' : t == 1001 ? '1' : t == 1003 ? '3' : '4';
        Put(m_strHwCode, devopt::EditionBrisa() ? 5 : 7, digit);
        m_strSwCode = std::string(modeltable::kCouplerSwCode) + platform::TwoDigits(w[1]);
        versionWords(true);
    } else if (t >= 1020 && t <= 1045) {
        m_strSwCode = modeltable::kModuleSwCode;
        versionWords(true);
    } else if (t == kNoType) {
        m_strSwCode = modeltable::kNoTypeSwCode;
        m_nOpVersion = m_nSwVersion = m_nSwSubVersion = -1;
    }
    if (m_nSwSubVersion == IdentRecord::kNoValue)
        m_nSwSubVersion = 0;
}

void CDeviceType::SetFromNameplate(const NameplateRecord& record)
{
    const uint8_t* b = record.bytes;
    std::string text;
    bool hasCode = true;
    for (size_t i = 0; i < NameplateRecord::kTextLength; ++i) {
        const uint8_t c = b[i];
        if (c == 0)
            break;
        if (c < 32 || c > 127) {
            hasCode = false;
            break;
        }
        text += static_cast<char>(c);
    }
    if (hasCode) {
        FormatRawOrderCode(m_strHwCode, text);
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
            m_nType = on ? row.nType : kNoType;
            break;
        }
    }

    char buf[64];
    const int32_t serial = record.Serial();
    const unsigned serial2 = record.Serial2();
    if (In(m_nType, {36, 37, 45, 46, 51}))
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04ld",
                      static_cast<int>((static_cast<uint32_t>(serial) >> 16) & 0xFFFF),
                      static_cast<int>(serial & 0xFFFF), static_cast<long>(serial2));
    else
        std::snprintf(buf, sizeof buf, "%09ld %04ld", static_cast<long>(serial), static_cast<long>(serial2));
    m_strSerial = buf;
    m_nNameplateValue = record.Value();

    std::string swCode;
    if (m_nType == 50 || m_nType == 53) {
        if (b[28] != 0) {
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
        swCode = modeltable::kSwArticleTemplate;
        swCode[7] = NibbleDigit(b[25] >> 4);
        swCode[9] = NibbleDigit(b[25]);
        swCode[10] = NibbleDigit(b[26] >> 4);
        swCode[11] = NibbleDigit(b[26]);
        swCode[12] = NibbleDigit(b[27] >> 4);
        swCode[13] = NibbleDigit(b[27]);
    }
    if (!swCode.empty())
        (m_bDlIdent ? m_strDlSwCode : m_strSwCode) = swCode;
}

void CDeviceType::SetFromIsoIdent(const IsoIdentRecord& record)
{
    const int16_t* w = record.wWords;
    const int code = w[3];
    m_nBus = 0;
    m_nOpVersion = w[5];

    const modeltable::SIsoCode* found = nullptr;
    for (const auto& row : modeltable::IsoCodes())
        if (row.nCode == code)
            found = &row;
    if (found) {
        m_nType = found->nType;
        m_nBus = found->nBus;
        m_nOpVersion += found->nOpVersionAdd;
        m_strHwCode = found->pszCode;
        if (m_nType == 16) {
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
    std::snprintf(buf, sizeof buf, modeltable::kIsoSwFormat, code / 1000, code % 1000, s);
    m_strSwCode = buf;
    m_nSwVersion = s;

    const int t = m_nType;
    if (t == 14 || t == 19) {
        if (m_nBus == 3) {
            if (s <= 9)
                m_nOpVersion = 1;
            else if (s == 10)
                m_nOpVersion = 2;
        } else if (m_nBus != 6) {
            if (s <= 9)
                m_nOpVersion = 1;
        }
    } else if (t != 16) {
        if (m_nBus == 7) {
            if (s < 14)
                m_nOpVersion = 2;
        } else {
            const int limit = m_nBus == 3 ? 24 : m_nBus == 6 ? 23 : 21;
            if (s < limit)
                m_nOpVersion = s < 20 ? 1 : 2;
        }
    }
    if (m_nOpVersion <= 0)
        m_nOpVersion = 1;

    if (t == 13)
        Put(m_strHwCode, 11, static_cast<char>('0' + w[0] % 100));
    else if (t == 14 || t == 19)
        Put(m_strHwCode, 11, '0');
}
