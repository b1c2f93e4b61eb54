// CParamRules: the value rules of a parameter set that need no server: clamping in an
// entry's own width, reference slot names and compaction, module references, screen
// compaction and the name rules of storage and program copies.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CDeviceType;

class CParamRules
{
public:
    static constexpr int32_t kNoValue = -32000;
    static constexpr float kNoValueF = -32000.0f;

    // An integer value clamped to the limits, compared in the entry's own width (size
    // 1: unsigned byte, 2: signed 16-bit, else signed 32-bit), never cut to 16 bits.
    static int32_t ClampInteger(int32_t value, float fMin, float fMax, int nSize);
    // Float validation: both limits -32000.0 mark the value undefined; an "off"-allowed
    // value of -32000.0 is undefined and takes the minimum; else clamped.
    static void ValidateFloat(float& value, int16_t& bUndefined, float fMin, float fMax, bool bOffAllowed);
    // String validation: blanks cut at the end, a non-empty text padded to the size.
    static void ValidateString(std::string& text, int nSize);

    // Name of reference slot i of kind k ("" for an unknown kind).
    static std::string BuildReferenceName(int kind, int i, const CDeviceType& device);
    // Removes values whose target is missing (and, from slot removeFrom on, also values
    // whose target exists). When anything was removed, the remaining values are packed
    // to the front in their order and empty slots fill the end (5, 0, 7 with 5 gone
    // gives 7, 0, 0); otherwise the slots stay as they are. True when anything moved.
    static bool CompactReferences(std::vector<int32_t>& slots, const std::function<bool(int32_t)>& targetExists,
                                  size_t removeFrom = SIZE_MAX);
    // The stored value of a module reference after conversion (the value itself when no
    // conversion applies). floatBase: layout word 3.
    static int32_t ConvertModuleReference(int32_t value, uint16_t floatBase);
    // Low word of a module-relative id (above the float base and at most 65519).
    static bool IsModuleRelative(int32_t id, uint16_t floatBase);

    // Screen ids: non-zero ids moved to the front in their order, the rest zeroed.
    static void CompactScreens(int* pIds, int nCount);
    // Function-block key of a node name "Tree_FB..": the name without its first five and
    // last two characters; "" for other names.
    static std::string FunctionBlockKey(std::string_view name);
    // Module number of an entry "ConF_othr_IntMasterMod<n>" holding a value of 40 to 49.
    static bool MasterModuleNumber(std::string_view name, int32_t value, int& number);
    // Name of the entry of program b that corresponds to an entry of another program
    // ("base.<n>" or a name ending in two digits); false when the name has neither form.
    static bool ProgramEntryName(std::string_view name, int b, std::string& target);
};
