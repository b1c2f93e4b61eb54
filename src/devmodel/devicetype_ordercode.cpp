// CDeviceType order codes: decoding a code into type and options, composing a code
// from them, default codes and the separators of a raw code read from a device.
#include "devmodel/devicetype.h"

#include "appcore/uilibrary.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/modeltable.h"
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace {

// A position past the end reads as a null character, so a short code fails the letter comparisons
// in the decoders instead of needing a length test at each of them.
char At(const std::string& code, size_t pos)
{
    return pos < code.size() ? code[pos] : '\0';
}
// The result is not checked: a missing position gives -48 and 'A' gives 17. Callers that need a
// range clamp it, which turns a missing digit into the lower bound.
int Digit(const std::string& code, size_t pos)
{
    return At(code, pos) - '0';
}
int Clamp(int v, int lo, int hi)
{
    return std::clamp(v, lo, hi);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && text.compare(0, n, prefix) == 0;
}

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t n = std::char_traits<char>::length(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

// Leading decimal number of a text (like atol: stops at the first non-digit). A number
// past the int range stays at INT_MAX, however many digits follow.
long LeadingNumber(const std::string& text)
{
    constexpr long kMax = std::numeric_limits<int>::max();
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = std::min(kMax, n * 10 + (c - '0'));
    }
    return n;
}

// Positions beyond the code are ignored, so a template shorter than expected keeps its length.
void Put(std::string& code, size_t pos, char c)
{
    if (pos < code.size())
        code[pos] = c;
}
// Holds one decimal digit: values 0 to 9 give '0' to '9', while 10 would give ':'.
void PutDigit(std::string& code, size_t pos, int value)
{
    Put(code, pos, static_cast<char>('0' + value));
}

// The types that always carry their programmer software: a software option 0 stands
// for 1 on them, in a code read and in a code composed alike.
bool IsProgrammerSoftwareType(int type)
{
    return type == TYPE_QV90P || type == TYPE_QV92C || type == TYPE_QV92P;
}

// The software option that position 11 of an ordinary controller's code stands for.
int SwOptionOfChar(int type, char c)
{
    const int sw = (c >= '0' && c <= '2') ? c - '0' : c == 'S' ? 2 : 0;
    return IsProgrammerSoftwareType(type) ? std::max(sw, 1) : sw;
}

// The digit of two fields added, as PutDigit writes it; the fields come from project
// files and may hold any value, so the sum wraps instead of overflowing.
int DigitSum(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// Rows without a condition fall to the default and count as on. COND_ISO_14_OR_19 does not reach
// this function, because DecodeType settles it beforehand.
bool ConditionOn(modeltable::ECondition cond)
{
    switch (cond) {
    case modeltable::COND_CUSTOMER_VARIANT:
        return devopt::CustomerVariant();
    case modeltable::COND_PARDELL:
        return devopt::EditionPardell();
    case modeltable::COND_CORIEL:
        return devopt::EditionCoriel();
    default:
        return true;
    }
}

// Decodes the type of an upper-cased code; 99 when nothing matches.
int DecodeType(const std::string& up, const std::string& noBlanks, int currentType)
{
    // Article numbers are tried first and with blanks removed, so "12 34 567" is looked up as
    // 1234567. A code that starts with a letter gives 0 here.
    const long article = LeadingNumber(noBlanks.substr(0, 7));
    for (const auto& range : modeltable::ArticleRanges())
        if (article >= range.nFirst && article <= range.nLast)
            return range.nType;

    if (up.size() >= 8 && up.compare(5, 3, "SPS") == 0)
        return TYPE_MRX_SPS;

    // Position 9 tells the types under this prefix apart; BuildOrderCode writes the same digits 1,
    // 2 and 3 there.
    if (StartsWith(up, modeltable::kOrsolanPrefix)) {
        switch (At(up, 9)) {
        case '1':
            return TYPE_MRX_E;
        case '2':
            return TYPE_WKO;
        case '3':
            return TYPE_DOV;
        default:
            return TYPE_MRX;
        }
    }
    if (StartsWith(up, modeltable::kCorielPrefix))
        return devopt::EditionCoriel() ? TYPE_RWBX : CDeviceType::kNoType;

    if (StartsWith(up, modeltable::kSintaPrefix)) {
        if (devopt::EditionBrisa())
            return CDeviceType::kNoType;
        // "11" at positions 5 and 6 marks a coupler, with its bus digit at 7. Any other digit
        // there falls through to the module lookup.
        if (At(up, 5) == '1' && At(up, 6) == '1') {
            switch (At(up, 7)) {
            case '1':
                return TYPE_SN40_C1;
            case '2':
                return TYPE_SN40_C2;
            case '3':
                return TYPE_SN40_C3;
            case '4':
                return TYPE_SN40_C4;
            default:
                break;
            }
        }
        // The module number sits at positions 9 to 11; a code too short to hold it leaves the text
        // empty.
        const std::string module = up.size() >= 12 ? up.substr(9, 3) : std::string();
        for (const auto& row : modeltable::ModuleCodes())
            if (module == row.pszCode)
                return row.nType;
        return CDeviceType::kNoType;
    }

    if (StartsWith(up, modeltable::kJrPrefix)) {
        if (!devopt::EditionBrisa())
            return CDeviceType::kNoType;
        const std::string digits = up.size() >= 7 ? up.substr(4, 3) : std::string();
        // The length test is needed beside all_of, which is true for the empty text that a short
        // code leaves.
        if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return CDeviceType::kNoType;
        const int n = static_cast<int>(LeadingNumber(digits));
        for (const auto& range : modeltable::JrRanges())
            if (n >= range.nFirst && n <= range.nLast)
                return range.nType;
        return CDeviceType::kNoType;
    }

    // The first row that fits in prefix, refining character and ending decides, so the order of
    // the table matters: a more specific row has to stand before a general one.
    for (const auto& row : modeltable::PrefixRows()) {
        if (!StartsWith(up, row.pszPrefix))
            continue;
        // A negative refine position means that the row needs no further character.
        if (row.nRefinePos >= 0 && At(up, static_cast<size_t>(row.nRefinePos)) != row.cRefine)
            continue;
        if (row.pszEnding && !EndsWith(up, row.pszEnding))
            continue;
        // Two types share this code. A descriptor that is already TYPE_VN816 stays so; otherwise
        // TYPE_QV816 wins when it is enabled.
        if (row.eCondition == modeltable::COND_ISO_14_OR_19)
            return (CDeviceType::IsTypeEnabled(TYPE_QV816) && currentType != TYPE_VN816) ? TYPE_QV816 : TYPE_VN816;
        // A fitting row whose condition is off ends the search without a type; later rows are not
        // tried.
        if (!ConditionOn(row.eCondition))
            return CDeviceType::kNoType;
        return row.nType;
    }
    return CDeviceType::kNoType;
}

} // namespace

// Picks the layout by the raw code's start: article number, JR code, the two OEM prefixes, or else
// the general form with dashes. Raw characters beyond the chosen layout are dropped, and a short
// raw code gives a correspondingly short result without trailing separators.
void CDeviceType::FormatRawOrderCode(std::string& out, const std::string& raw)
{
    const size_t lead = std::char_traits<char>::length(modeltable::kArticleLead);
    if (raw.size() >= lead && raw.compare(0, lead, modeltable::kArticleLead) == 0 &&
        std::isdigit(static_cast<unsigned char>(raw[0])) && std::isdigit(static_cast<unsigned char>(raw[1]))) {
        out = "XX XX XXX";
        // Target positions that skip the two blanks: abcdefg becomes "ab cd efg".
        static const size_t kTo[] = {0, 1, 3, 4, 6, 7, 8};
        for (size_t i = 0; i < 7; ++i)
            out[kTo[i]] = i < raw.size() ? raw[i] : ' ';
        // Cuts after the last character filled: four raw characters end at position 4 and give "ab
        // cd". The two digit tests above guarantee at least two characters, so the subtraction
        // cannot wrap.
        if (raw.size() < 7)
            out.resize(kTo[raw.size() - 1] + 1);
        return;
    }
    if (StartsWith(raw, "JR")) {
        out = raw.substr(0, 10);
        return;
    }
    if (StartsWith(raw, modeltable::kHlmOemPrefix1) || StartsWith(raw, modeltable::kHlmOemPrefix2)) {
        out = raw.substr(0, 15);
        return;
    }
    // Raw characters 0-3, 4-6, 7-11 and 12-14 go to 0-3, 5-7, 9-13 and 15-17.
    out = "XXXX-XXX-XXXXX-XXX";
    const size_t n = std::min<size_t>(raw.size(), 15);
    // One past the last position written. Six raw characters put the last one at 6, so the result
    // is cut to 7: "abcd-ef". Four give "abcd" without a dash.
    size_t end = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t to = i < 4 ? i : i < 7 ? i + 1 : i < 12 ? i + 2 : i + 3;
        out[to] = raw[i];
        end = to + 1;
    }
    if (n < 15)
        out.resize(end);
}

// Overwrites the code with the type's template: the Brisa code in that edition if the model has
// one, then the default code, then a resource text. BuildOrderCode fills the option digits in
// afterwards, so it must save beforehand whatever it wants to keep of the old code.
void CDeviceType::SetDefaultOrderCode()
{
    const modeltable::SModel* model = modeltable::FindModel(m_nType);
    if (model && devopt::EditionBrisa() && model->pszBrisaCode)
        m_strHwCode = model->pszBrisaCode;
    else if (model && model->pszDefaultCode)
        m_strHwCode = model->pszDefaultCode;
    else
        m_strHwCode = LoadResString(modeltable::kNoDefaultCodeId);
}

// Decodes an upper-cased copy and leaves the code text itself alone. Options and versions are
// reset before anything is recognised, so they stay cleared on each early return. An empty code
// leaves the type as it was; an unknown one sets kNoType unless keepType holds the present type.
void CDeviceType::SetFromOrderCode(bool keepType)
{
    const std::string up = platform::ToUpperAscii(m_strHwCode);
    std::string noBlanks;
    for (char c : up)
        if (c != ' ')
            noBlanks += c;
    // Taken before the type changes, because DecodeOptions interprets some digits by the family
    // the descriptor had until now.
    const bool wasQv50 = m_bIsQv50Family != 0;
    ClearOptions();
    m_nSpecialVersion = 0;
    m_nHwVersion = 0;
    if (up.empty())
        return;

    int type = DecodeType(up, noBlanks, m_nType);
    if (keepType && type == kNoType)
        type = m_nType;
    // In a module context a code may not change the type: a different or unknown one leaves the
    // old type with cleared options.
    if (m_bModuleContext && type != m_nType)
        return;
    m_nType = type;
    if (type == kNoType)
        return;
    DecodeOptions(up, wasQv50);
}

// Each type family has its own layout and returns from its own branch; the ordinary controllers
// come last. BuildOrderCode writes the same positions, so a change to one layout has to be made in
// both. Fields that a branch does not set keep what they held after ClearOptions.
void CDeviceType::DecodeOptions(const std::string& up, bool wasQv50)
{
    const int t = m_nType;
    const bool brisa = devopt::EditionBrisa();
    if (t == TYPE_NPX) {
        const auto codes = modeltable::ArticleCodes();
        std::string noBlanks;
        for (char c : up)
            if (c != ' ')
                noBlanks += c;
        // Input 2 is assumed unless the code begins with the article number of a row with input 3.
        // Both sides are compared without blanks, and text after the number is ignored.
        m_nInput = 2;
        for (const auto& row : codes) {
            if (row.nType != TYPE_NPX || row.nInput != 3)
                continue;
            std::string second;
            for (const char* p = row.pszCode; *p; ++p)
                if (*p != ' ')
                    second += *p;
            if (noBlanks.compare(0, second.size(), second) == 0)
                m_nInput = 3;
        }
        return;
    }
    if (IsIrvType(t) || IsQv108Type(t))
        return;
    if (IsQv800Type(t)) {
        m_nOutput = Clamp(Digit(up, 11), 0, 3);
        m_nBus = Clamp(Digit(up, 9), 0, 7);
        return;
    }
    if (t == TYPE_QV98) {
        m_nConnector = 1;
        m_nHwVersion = Digit(up, 6);
        // One digit holds power plus four times output: '6' gives power 2 and output 1.
        const int d7 = Digit(up, 7);
        m_nPower = d7 % 4;
        m_nOutput = d7 / 4;
        m_nBus = Digit(up, 9);
        m_nOption = Digit(up, 10);
        return;
    }
    if (IsMrxLineType(t)) {
        const char c9 = At(up, 9);
        m_nBus = c9 == '1' ? 1 : c9 == '2' ? 2 : c9 == '3' ? 3 : 0;
        // Two independent marks are added up: neither gives 2, the first 3, the second 6 and both
        // 7.
        m_nInput = (At(up, 11) == '3' ? 3 : 2) + (At(up, 12) == '3' ? 4 : 0);
        return;
    }
    if (t == TYPE_OQX) {
        // The last three digits of an "XX XX XXX" article number select the row. The blanks count
        // as positions here; without a match, input 3 and bus 4 remain.
        const std::string tail = up.size() >= 9 ? up.substr(6, 3) : std::string();
        m_nInput = 3;
        m_nBus = 4;
        for (const auto& row : modeltable::ArticleCodes()) {
            if (row.nType == TYPE_OQX && tail == std::string(row.pszCode).substr(6, 3)) {
                m_nInput = row.nInput;
                m_nBus = row.nBus;
                break;
            }
        }
        return;
    }
    if (IsHlmType(t)) {
        const char c4 = At(up, 4);
        m_nHwOption = c4 == 'R' ? 2 : c4 == 'U' ? 1 : 0;
        m_nSwOption = At(up, 5) == 'P';
        m_nPower = Digit(up, 6);
        m_nOption = At(up, 7) == 'L' ? 3 : Digit(up, 7);
        // Letters stand for output variants that are written differently from a plain digit;
        // outChar in BuildOrderCode is the reverse. 'S' becomes 10 and is written as 'S' again,
        // while both '3' and 'L' become 3 and are written as 'L'.
        auto out = [&](size_t pos) {
            switch (At(up, pos)) {
            case 'L':
                return 3;
            case 'S':
                return 10;
            case 'T':
                return 11;
            default:
                return Digit(up, pos);
            }
        };
        m_nHlmOut2 = out(8);
        m_nHlmOut3 = out(9);
        m_nHlmOut4 = Digit(up, 10);
        m_nHlmIn1 = Digit(up, 11);
        const char c12 = At(up, 12);
        m_nHlmIn2 = c12 == 'R' ? 1 : c12 == 'D' ? 2 : Digit(up, 12);
        m_nHlmIn3 = Digit(up, 13);
        return;
    }
    if (IsSintaCouplerType(t)) {
        m_nPower = 1;
        // The Brisa form has the bus at 5 and the software digit at 6, the own form at 7 and 9;
        // ToCustomerOrderCode moves them the same way. A missing bus digit becomes 1.
        m_nBus = Clamp(Digit(up, brisa ? 5 : 7), 1, 4);
        const int sw = Digit(up, brisa ? 6 : 9);
        m_nSwOption = sw < 0 ? 0 : sw > 1 ? 1 : sw;
        return;
    }
    if (IsInSintaModuleRange(t)) {
        m_nPower = 1;
        m_nBus = 2;
        m_nSwOption = 0;
        const size_t p = brisa ? 6 : 12;
        // The comparison relies on the numeric order of the type constants; the enclosing range
        // test bounds it above.
        if (t == TYPE_UJ20 || t >= TYPE_UJ40) {
            m_nInput = Clamp(Digit(up, p), 0, 2);
            m_nOutput = 0;
        } else if (t == TYPE_UJ25) {
            m_nInput = 0;
            m_nOutput = At(up, p) >= '1' ? 1 : 0;
        }
        return;
    }

    // Ordinary controllers and the Sinta line.
    const char c7 = At(up, 7);
    m_nConnector = Clamp(Digit(up, 6), 0, 2);
    // The low three bits of '0' to '7' equal the digit's value, so the character can be masked
    // directly: '5' gives power 1 and output 4. A missing character gives 0 for both.
    m_nPower = c7 & 1;
    m_nOutput = c7 & 6;
    if (t == TYPE_LP45 || t == TYPE_TX38)
        m_nOutput = 4;
    m_nBus = Clamp(Digit(up, 9), 0, 9);
    if (m_nBus == 9)
        m_nBus = 0;
    // For the former QV50 family, output digit '4' with the ending "49" overrides the connector
    // and bus digits just read. BuildOrderCode applies the same exception.
    if (wasQv50 && c7 == '4' && EndsWith(up, "49")) {
        m_nConnector = 1;
        m_nBus = 0;
    }
    if (IsSintaLineType(t)) {
        m_nSwOption = Clamp(Digit(up, 10), 0, 9);
        if (t == TYPE_FY45 || t == TYPE_WD45)
            m_nInput = m_nSwOption != 0 ? 2 : 0;
        else if (t == TYPE_QV45)
            m_nInput = m_nSwOption >= 2 ? 2 : 1;
        else
            m_nInput = 0;
        // Comes after the input was derived from the software digit, since these fixed values
        // reset that option.
        if (brisa) {
            m_nBus = 2;
            m_nConnector = 1;
            m_nSwOption = 0;
            m_nPower = 1;
        }
    } else {
        // Position 9 feeds both bus and option: '2' gives bus 2 and option 1, '5' gives 5 for
        // both.
        m_nOption = Clamp(Digit(up, 9), 0, 9);
        if (m_nBus == 2)
            m_nOption = 1;
        // From operating version 4 on, '8' stands for bus 0 with option 1. BuildOrderCode writes
        // that pair as '8', because '1' reads back as bus 1.
        if (m_nBus == 8 && m_nOption == 8 && wasQv50 && m_nOpVersion >= 4) {
            m_nBus = 0;
            m_nOption = 1;
        }
        m_nInput = Digit(up, 10);
        if (t == TYPE_QV20B) {
            m_nOption = 9;
            if (At(up, 9) == '1')
                m_nInput = 2;
        }
        m_nInput = Clamp(m_nInput, 0, 2);
        m_nSwOption = SwOptionOfChar(t, At(up, 11));
    }
    // In the 18-character form this reads the last two digits: an ending of "-049" gives 49.
    if (up.size() > 16)
        m_nSpecialVersion = static_cast<int>(LeadingNumber(up.substr(16)));
}

// Composes the code from the fields, and also adjusts fields the scheme cannot express, so they
// may differ afterwards. The final section relies on the family flags, which must already match
// the type; ReadFromArchive updates them before calling. keepDigits matters to that section alone.
void CDeviceType::BuildOrderCode(bool keepDigits)
{
    const int t = m_nType;
    const bool brisa = devopt::EditionBrisa();
    if (t == TYPE_NPX) {
        for (const auto& row : modeltable::ArticleCodes())
            if (row.nType == TYPE_NPX && row.nInput == (m_nInput == 2 ? 2 : 3))
                m_strHwCode = row.pszCode;
        return;
    }
    if (IsIrvType(t) || IsQv108Type(t) || t == TYPE_MRX_SPS) {
        SetDefaultOrderCode();
        return;
    }
    if (IsQv800Type(t)) {
        SetDefaultOrderCode();
        PutDigit(m_strHwCode, 11, m_nOutput);
        PutDigit(m_strHwCode, 9, m_nBus);
        return;
    }
    if (t == TYPE_QV98) {
        SetDefaultOrderCode();
        m_nHwVersion = Clamp(m_nHwVersion, 0, 2);
        PutDigit(m_strHwCode, 6, m_nHwVersion);
        // The reverse of the split in DecodeOptions: power 2 and output 1 give '6'.
        PutDigit(m_strHwCode, 7, DigitSum(m_nPower, static_cast<int>(4u * static_cast<unsigned>(m_nOutput))));
        PutDigit(m_strHwCode, 9, m_nBus);
        PutDigit(m_strHwCode, 10, m_nOption);
        return;
    }
    if (IsMrxLineType(t)) {
        m_strHwCode = std::string(devopt::EditionCoriel() ? modeltable::kCorielPrefix : modeltable::kOrsolanPrefix) +
                      modeltable::OrsolanSuffix(m_nInput);
        // The bus follows from the type and replaces the field's value, so that the digit agrees
        // with the type DecodeType would read from it.
        m_nBus = t == TYPE_MRX_E ? 1 : t == TYPE_WKO ? 2 : t == TYPE_DOV ? 3 : 0;
        PutDigit(m_strHwCode, 9, m_nBus);
        return;
    }
    if (t == TYPE_OQX) {
        // Values without an article number of their own are mapped for the lookup: input 5
        // searches as 3 and bus 0 as 3. The fields keep their values.
        const int input = (m_nInput == 2 || m_nInput == 6 || m_nInput == 7) ? m_nInput : 3;
        const int bus = m_nBus == 4 ? 4 : 3;
        for (const auto& row : modeltable::ArticleCodes())
            if (row.nType == TYPE_OQX && row.nInput == input && row.nBus == bus)
                m_strHwCode = row.pszCode;
        return;
    }
    if (IsHlmType(t)) {
        SetDefaultOrderCode();
        std::string& c = m_strHwCode;
        auto outChar = [](int v) { return v == 3 ? 'L' : v == 10 ? 'S' : v == 11 ? 'T' : static_cast<char>('0' + v); };
        Put(c, 4, m_nHwOption == 1 ? 'U' : m_nHwOption == 2 ? 'R' : 'C');
        Put(c, 5, m_nSwOption == 1 ? 'P' : '0');
        PutDigit(c, 6, m_nPower);
        Put(c, 7, m_nOption == 3 ? 'L' : static_cast<char>('0' + m_nOption));
        Put(c, 8, outChar(m_nHlmOut2));
        Put(c, 9, outChar(m_nHlmOut3));
        PutDigit(c, 10, m_nHlmOut4);
        PutDigit(c, 11, m_nHlmIn1);
        // Input 1 is written as 'R' below operating version 3 and as '1' from there on; decoding
        // turns both into 1.
        if (m_nHlmIn2 == 1 && m_nOpVersion < 3)
            Put(c, 12, 'R');
        else if (m_nHlmIn2 == 2)
            Put(c, 12, 'D');
        else
            PutDigit(c, 12, m_nHlmIn2);
        PutDigit(c, 13, m_nHlmIn3);
        return;
    }
    if (IsSintaCouplerType(t)) {
        // The bus digit names the coupler: without a bus yet, the type's own.
        if (m_nBus == 0)
            m_nBus = t == TYPE_SN40_C1 ? 1 : t == TYPE_SN40_C3 ? 3 : t == TYPE_SN40_C4 ? 4 : 2;
        SetDefaultOrderCode();
        PutDigit(m_strHwCode, brisa ? 5 : 7, m_nBus);
        PutDigit(m_strHwCode, brisa ? 6 : 9, m_nSwOption);
        return;
    }
    if (IsInSintaModuleRange(t)) {
        SetDefaultOrderCode();
        const size_t p = brisa ? 6 : 12;
        if (t == TYPE_UJ20 || t >= TYPE_UJ40)
            PutDigit(m_strHwCode, p, m_nInput);
        else if (t == TYPE_UJ25)
            PutDigit(m_strHwCode, p, m_nOutput);
        return;
    }
    // A type that is not standard keeps the code it has.
    if (!m_bIsStandard)
        return;

    // Ordinary controllers and the Sinta line.
    const std::string previous = m_strHwCode;
    const modeltable::SModel* model = modeltable::FindModel(t);
    if (!model || !model->pszDefaultCode) {
        // No code of ours to fill in: the placeholder text stays as it is.
        SetDefaultOrderCode();
        return;
    }
    SetDefaultOrderCode();
    std::string& c = m_strHwCode;
    // Carries over the digits that no field describes, if both codes have the full 18 characters.
    // Position 14 is the separator, and 11 is settled at the end.
    if (keepDigits && previous.size() == 18 && c.size() == 18)
        for (size_t pos : {12, 13, 15, 16, 17})
            c[pos] = previous[pos];
    c = platform::ToUpperAscii(c);

    if (brisa) {
        m_nConnector = 1;
        m_nBus = 2;
        m_nSwOption = 0;
        m_nPower = 1;
    }
    // Has to follow the copying above, because the ending "49" may come from the previous code.
    if (m_bIsQv50Family && m_nOutput == 4 && EndsWith(c, "49"))
        m_nConnector = 1;
    PutDigit(c, 6, m_nConnector);

    if (m_bIsSintaLine) {
        // Output holds the even part and power the lowest bit, so output 4 with power 1 gives '5',
        // which decoding splits by masks.
        PutDigit(c, 7, DigitSum(m_nOutput, m_nPower));
        PutDigit(c, 9, m_nBus);
        PutDigit(c, 10, m_nSwOption);
    } else {
        PutDigit(c, 10, m_nInput);
        // Power is dropped so that digit 7 stays '4', which decoding expects for the "49"
        // exception.
        if (m_bIsQv50Family && m_nOutput == 4)
            m_nPower = 0;
        PutDigit(c, 7, DigitSum(m_nOutput, m_nPower));
        if (IsTypeIn(t, {TYPE_QV50, TYPE_QV50A, TYPE_QV50_2, TYPE_QV50B})) {
            if (EndsWith(c, "49") && m_nOutput == 4 && m_bIsQv50Family)
                m_nBus = 0;
            if (m_nOpVersion < 4) {
                PutDigit(c, 9, m_nBus);
            } else {
                // From version 4 on, the digit shows the option, with 8 as a temporary mark for
                // bus 0. Bus 0 and option 1 write '8' and then return to 0 and 1; bus 1 and option
                // 1 write '1'. An option outside 0, 1 and 8 becomes 1.
                m_nBus = std::min(m_nBus, 1);
                if (m_nBus == 0 && m_nOption == 1)
                    m_nOption = 8;
                if (m_nOption == 8) {
                    Put(c, 9, '8');
                    m_nBus = 0;
                    m_nOption = 1;
                } else if (m_nOption == 0 || m_nOption == 1) {
                    PutDigit(c, 9, m_nOption);
                } else {
                    m_nOption = 1;
                    Put(c, 9, '1');
                }
            }
        } else if (t == TYPE_QV40B || t == TYPE_QV40WH) {
            PutDigit(c, 9, m_nOption);
        } else if (t == TYPE_QV90S) {
            Put(c, 9, '2');
        } else {
            PutDigit(c, 9, m_nBus);
        }
    }
    // Position 11 carries the software option, which decoding reads on every ordinary
    // controller: the character the code held stays when it stands for the option (a
    // device's 'S', or the '0' of a programmer type's standard software), any other
    // becomes the option's digit, so that decoding the code gives the option back.
    if (!m_bIsSintaLine && c.size() > 11) {
        if (IsProgrammerSoftwareType(t) && m_nSwOption == 0)
            m_nSwOption = 1;
        // Upper-cased here because the previous code was saved as it stood, perhaps with a small
        // 's'.
        const char was = keepDigits && previous.size() == 18
                             ? static_cast<char>(std::toupper(static_cast<unsigned char>(previous[11])))
                             : '\0';
        // With option 2 an earlier 'S' stays, while an earlier '1' is replaced by '2'. Without an
        // earlier character, an ordinary type keeps the template's own if it already stands for
        // the option.
        if (was != '\0' && SwOptionOfChar(t, was) == m_nSwOption)
            c[11] = was;
        else if (IsProgrammerSoftwareType(t) || SwOptionOfChar(t, c[11]) != m_nSwOption)
            PutDigit(c, 11, m_nSwOption);
    }
}
