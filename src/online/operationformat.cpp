// The texts of the operation views' cells and the typed-text write-back.
#include "online/operationformat.h"

#include "appcore/locstring.h"
#include "devmodel/valueparse.h"
#include "platform/numtext.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace opformat {

std::string FormatValue(double value, int precision, char separator)
{
    // Both markers convert from float to double exactly, so plain equality recognises a float
    // taken from the data image; -31999.5 is already an ordinary number.
    if (value == static_cast<double>(kOff))
        return "OFF";
    if (value == static_cast<double>(kFail))
        return "FAIL";
    CLocString text;
    text.SetSeparator(separator);
    text.FormatDouble(value, precision == 4 ? 5 : 4, precision);
    return text;
}

std::string FormatTime(double minutes)
{
    // Works in thousandths of a minute: 90.5 gives t = 90500, hence 90500 / 60000 = 1 h, 90 % 60 =
    // 30 min and 500 * 60 / 1000 = 30 s, shown as 01:30:30. NaN and infinity count as 0.
    const double scaled = minutes * 1000.0;
    // Out-of-range values are clipped before the truncation, which would be undefined.
    const long long t =
        std::isfinite(scaled) ? static_cast<long long>(std::fmax(-9.0e15, std::fmin(9.0e15, scaled))) : 0;
    // The sign is split off first, because / and % on a negative t would put a minus into several
    // fields.
    const long long a = t < 0 ? -t : t;
    char text[64];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld", t < 0 ? "-" : "", a / 60000, (a / 1000) % 60,
                  (a % 1000) * 60 / 1000);
    return text;
}

std::string FormatBitGroups(uint16_t value, int nBits)
{
    std::string text;
    for (int bit = nBits - 1; bit >= 0; --bit) {
        text += (value >> bit) & 1 ? '1' : '0';
        // A gap follows bits 12, 8 and 4 but not bit 0: 0xA5 with 8 bits reads 1010 0101.
        if (bit % 4 == 0 && bit != 0)
            text += ' ';
    }
    return text;
}

std::string FormatDigitPattern(double value, int nPlaces)
{
    // 1e18 fits into long long, so neither the cast nor the negation below can overflow; NaN and
    // infinity become 0.
    const double clipped = std::isfinite(value) ? std::fmax(-1.0e18, std::fmin(1.0e18, value)) : 0.0;
    long long v = static_cast<long long>(clipped);
    if (v < 0)
        v = -v;
    std::string text(static_cast<size_t>(nPlaces), '0');
    for (int i = nPlaces - 1; i >= 0; --i) {
        // Fills from the right: 1203 in 5 places gives 01101, the 3 and the 2 both turning into 1.
        // Digits beyond nPlaces are dropped.
        text[static_cast<size_t>(i)] = v % 10 < 2 ? static_cast<char>('0' + v % 10) : '1';
        v /= 10;
    }
    return text;
}

std::string FormatLimits(float value)
{
    if (value == kMaxVal)
        return "MAX_VAL";
    if (value == kMinVal)
        return "MIN_VAL";
    return platform::FormatGeneral(value, 6);
}

std::string UnknownListText(int id)
{
    return std::to_string(id) + ": ???";
}

bool FormatKindText(int kind, const void* pValue, char separator, std::string* pText)
{
    if (!pValue || !pText)
        return false;
    auto f = [pValue] {
        float v;
        std::memcpy(&v, pValue, sizeof v);
        return v;
    };
    auto w = [pValue] {
        int16_t v;
        std::memcpy(&v, pValue, sizeof v);
        return v;
    };
    switch (kind) {
    case KIND_BYTE:
        *pText = std::to_string(*static_cast<const uint8_t*>(pValue));
        return true;
    case KIND_INT16:
        *pText = std::to_string(w());
        return true;
    case KIND_INT32: {
        int32_t v;
        std::memcpy(&v, pValue, sizeof v);
        *pText = std::to_string(v);
        return true;
    }
    case KIND_TIME:
        *pText = FormatTime(f());
        return true;
    case KIND_TEXT:
        *pText = static_cast<const char*>(pValue);
        return true;
    case KIND_BITS8:
        *pText = FormatBitGroups(static_cast<uint16_t>(w()), 8);
        return true;
    case KIND_BITS16:
        *pText = FormatBitGroups(static_cast<uint16_t>(w()), 16);
        return true;
    case KIND_G4:
        *pText = platform::FormatGeneral(f(), 4);
        return true;
    case KIND_LIMITS:
        *pText = FormatLimits(f());
        return true;
    // The word holds tenths, so 235 stands for 23.5; ParseWriteBack multiplies by 10 on the way
    // back.
    case KIND_TENTHS:
        *pText = platform::FormatFixed(w() * 0.1, 6);
        return true;
    default:
        break;
    }
    if (kind >= KIND_FLOAT0 && kind <= KIND_FLOAT4) {
        *pText = FormatValue(f(), kind - KIND_FLOAT0, separator);
        return true;
    }
    if (kind >= KIND_DIGITS5 && kind <= KIND_DIGITS8) {
        *pText = FormatDigitPattern(f(), kind - KIND_DIGITS5 + 5);
        return true;
    }
    // Kind 27 gives 16 - 4 * 1 = 12 bits. The two ranges above derive decimals and places from the
    // kind in the same way, so these EKind ranges must stay contiguous.
    if (kind >= KIND_LOW16 && kind <= KIND_LOW4) {
        *pText = FormatBitGroups(static_cast<uint16_t>(w()), 16 - 4 * (kind - KIND_LOW16));
        return true;
    }
    return false;
}

SConcentration Concentration(double ppm, const std::string& caption)
{
    const bool percentNow = caption.size() >= 5 && caption.compare(caption.size() - 5, 5, kUnitPercent) == 0;
    // Hysteresis, with the caption as its memory: 1050 ppm stays in ppm while rising, but once
    // 1100 has been passed it is shown as 0.105 % until the value falls below 1000.
    const bool percent = ppm > 1100 || (ppm >= 1000 && percentNow);
    SConcentration c;
    // Values below 1000 pass unscaled, so the markers -32000 and -31000 still reach FormatValue
    // intact.
    c.dValue = percent ? ppm * 0.0001 : ppm;
    c.strCaption = caption.size() >= 5 ? caption.substr(0, caption.size() - 5) : std::string();
    c.strCaption += percent ? kUnitPercent : kUnitPpm;
    return c;
}

bool ParseWriteBack(int kind, std::string_view text, SWriteBack* pOut)
{
    const bool word = kind == KIND_INT16 || kind == KIND_TENTHS;
    const bool real = (kind >= KIND_FLOAT0 && kind <= KIND_FLOAT4) || kind == KIND_G4 || kind == KIND_LIMITS;
    if (!pOut || (!word && !real))
        return false;
    double v = 0;
    if (!ParseTypedNumber(text, &v) || !std::isfinite(v))
        return false;
    if (word) {
        // Truncates towards zero before the range check: 12.34 in tenths becomes 123, and 32767.9
        // as a plain word is accepted as 32767.
        const double scaled = std::trunc(kind == KIND_TENTHS ? v * 10.0 : v);
        if (scaled < INT16_MIN || scaled > INT16_MAX)
            return false; // refused, never wrapped
        pOut->type = SWriteBack::WORD;
        pOut->nWord = static_cast<int16_t>(scaled);
        return true;
    }
    // Checked before the cast, since converting a double outside the float range is undefined.
    if (std::fabs(v) > FLT_MAX)
        return false;
    pOut->type = SWriteBack::FLOAT;
    pOut->fValue = static_cast<float>(v);
    return true;
}

std::vector<std::pair<int, std::string>> EnumTexts(std::string_view fields)
{
    std::vector<std::pair<int, std::string>> items;
    items.emplace_back(kNoSelectionId, kNoSelectionText);
    if (fields.empty())
        return items;
    size_t pos = 0;
    // With <= a "|" at the end yields one more field, empty and with id 0. After the last field
    // pos is size + 1, which ends the loop.
    while (pos <= fields.size()) {
        size_t end = fields.find('|', pos);
        if (end == std::string_view::npos)
            end = fields.size();
        const std::string field(fields.substr(pos, end - pos));
        items.emplace_back(std::atoi(field.c_str()), field);
        pos = end + 1;
    }
    return items;
}

} // namespace opformat
