// The texts of the operation and diagnosis views, apart from any window: how a value of
// the online engine's data image is shown in a cell by its kind, and how a typed cell
// text becomes the value a write-back queues. The views hold only the grid around these.
//
// Pure functions; any thread. Numbers are formatted and read without the C locale; the
// decimal separator of a shown value is the caller's (the user's locale).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace opformat {

// The no-value markers of the online data.
inline constexpr float kOff = -32000.0f;
inline constexpr float kFail = -31000.0f;
// The float limits a kind-21 cell names.
inline constexpr float kMaxVal = 3.4e38f;
inline constexpr float kMinVal = -3.4e38f;
// The id and text of the leading "no selection" item of an enumeration list.
inline constexpr int kNoSelectionId = -31000;
inline constexpr const char* kNoSelectionText = "----";
// The units a kind-32 caption ends with.
inline constexpr const char* kUnitPpm = "[ppm]";
inline constexpr const char* kUnitPercent = "  [%]";

// Value kinds of an operation item (COperationItem::m_nKind).
enum EKind : int {
    KIND_NONE = 0,
    KIND_CHECK = 1,
    KIND_LIST = 2,
    KIND_BYTE = 3,
    KIND_INT16 = 4,
    KIND_INT32 = 5,
    KIND_TIME = 6,
    KIND_LAMP = 7,
    KIND_PULSE = 8,
    KIND_BAR = 10,
    KIND_FLOAT0 = 11, // to 15: precision 0 to 4
    KIND_FLOAT4 = 15,
    KIND_TUNE_START = 16,
    KIND_TEXT = 17,
    KIND_BITS8 = 18,
    KIND_BITS16 = 19,
    KIND_G4 = 20,
    KIND_LIMITS = 21,
    KIND_DIGITS5 = 22, // to 25: 5 to 8 places
    KIND_DIGITS8 = 25,
    KIND_LOW16 = 26, // to 29: the low 16, 12, 8, 4 bits
    KIND_LOW4 = 29,
    KIND_TENTHS = 30,
    KIND_PPM = 32,
};
// The kind flag of an item whose fifth argument is an edit call-back.
inline constexpr int kCallbackFlag = 0x4000;
inline constexpr int kKindMask = 0x3FFF;

// A measured value: "OFF" for exactly -32000.0, "FAIL" for exactly -31000.0, else the
// number with the precision as decimals in a width of 4 (5 at precision 4), decimals
// dropped one by one until it fits, with the given decimal separator.
std::string FormatValue(double value, int precision, char separator);
// A value in minutes as "hh:mm:ss" ("-" in front when negative).
std::string FormatTime(double minutes);
// The low nBits bits (a multiple of 4) in groups of four digits, most significant first.
std::string FormatBitGroups(uint16_t value, int nBits);
// The value truncated, its last nPlaces decimal digits each shown as 0 or 1 (a digit of 2
// or more as 1), most significant place first.
std::string FormatDigitPattern(double value, int nPlaces);
// Kind 21: "MAX_VAL", "MIN_VAL" or "%.6g".
std::string FormatLimits(float value);
// The text of a list value that is not among the list's items.
std::string UnknownListText(int id);

// The cell text of a text kind for the value behind pValue (typed by the kind); false for
// the kinds that show no text (check, list, lamp, bar, pulse, 16, 32 and the unused ones).
bool FormatKindText(int kind, const void* pValue, char separator, std::string* pText);

// Kind 32: the shown value and the caption with its unit, from the value in ppm and the
// caption as it is now (its last five characters are the unit).
struct SConcentration
{
    double dValue;
    std::string strCaption;
};
SConcentration Concentration(double ppm, const std::string& caption);

// What the default write-back of a kind queues for a typed cell text.
struct SWriteBack
{
    enum EType { NONE, WORD, FLOAT } type = NONE;
    int16_t nWord = 0;
    float fValue = 0;
};
// The write-back of the text kinds 4, 11 to 15, 20, 21 and 30. Text that is no number
// (ParseTypedNumber), a word kind whose value leaves 16 bits and a float beyond the float
// range give false and queue nothing. Other kinds give false.
bool ParseWriteBack(int kind, std::string_view text, SWriteBack* pOut);

// The items of an enumeration list from a "|"-separated string: the no-selection item
// first, then each field with its leading integer (read as atoi does) as id.
std::vector<std::pair<int, std::string>> EnumTexts(std::string_view fields);

} // namespace opformat
