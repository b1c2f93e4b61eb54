// Device type numbers (CDeviceType::m_nType) by model name, and the families that
// group them. The numbers are stored in profiles and project archives and sent to
// the device-library servers: every value here is fixed.
// Constants; any thread.
#pragma once

#include <initializer_list>

// One name per type of the catalogue (modeltable.cpp names the models); 99 is
// CDeviceType::kNoType.
enum EDeviceTypeNo : int {
    TYPE_QV40 = 0,
    TYPE_QV50 = 1,
    TYPE_QV90 = 2,
    TYPE_QV90P = 3,
    TYPE_WD40 = 4, // indicator of the QV40 line
    TYPE_NPX = 5,
    TYPE_QV41 = 6,
    TYPE_QV42 = 7,
    TYPE_QV40B = 8,
    TYPE_IRV1 = 9,
    TYPE_QV94 = 10,
    TYPE_QV52 = 11,
    TYPE_QV40WH = 12,
    TYPE_QV800 = 13,
    TYPE_QV816 = 14,
    TYPE_QV75 = 15, // placeholder: known only by its ISO 1745 device code, no order code, no support
    TYPE_QV98 = 16,
    TYPE_IRV2 = 17,
    TYPE_QV90S = 18,
    TYPE_VN816 = 19,
    TYPE_N280 = 20,
    TYPE_MRX = 21,
    TYPE_FY45 = 22,
    TYPE_WD45 = 23,
    TYPE_QV45 = 24,
    TYPE_QV90D = 25,
    TYPE_QV92C = 26,
    TYPE_OQX = 27,
    TYPE_QV92 = 28,
    TYPE_QV92P = 29,
    TYPE_MRX_E = 30,
    TYPE_WKO = 31,
    TYPE_RWBX = 32,          // the Coriel edition's modular controller
    TYPE_PLACEHOLDER33 = 33, // no model, no order code, no support
    TYPE_PLACEHOLDER34 = 34, // no model, no order code, no support
    TYPE_QV50A = 35,
    TYPE_HLM4 = 36,
    TYPE_KLD96 = 37,
    TYPE_QV50_2 = 38,
    TYPE_QV50B = 39,
    TYPE_QV108 = 40,
    TYPE_QV108F = 41,
    TYPE_FY35 = 42,
    TYPE_FY35X = 43,
    TYPE_DOV = 44,
    TYPE_HLM6 = 45,
    TYPE_HLMP = 46, // the Pardell edition's Hlm model
    TYPE_QV97 = 47,
    TYPE_LP45 = 48,
    TYPE_IRV3 = 49,
    TYPE_TX38 = 50,
    TYPE_HLMV = 51,
    TYPE_QV99 = 52,
    TYPE_QV20B = 53,
    TYPE_MRX_SPS = 100, // soft controller of the Orsolan modular family
    // Sinta couplers (the digit after "SN40-11" is the model's number).
    TYPE_SN40_C2 = 1000,
    TYPE_SN40_C1 = 1001,
    TYPE_SN40_C3 = 1003,
    TYPE_SN40_C4 = 1004,
    // Sinta I/O and controller modules.
    TYPE_UJ20 = 1020,
    TYPE_UJ22 = 1022,
    TYPE_UJ25 = 1025,
    TYPE_UJ26 = 1026,
    TYPE_UJ30 = 1030,
    TYPE_UJ31 = 1031,
    TYPE_UJ35 = 1035,
    TYPE_UJ36 = 1036,
    TYPE_UJ40 = 1040,
    TYPE_UJ41 = 1041,
    TYPE_UJ42 = 1042,
    TYPE_UJ43 = 1043,
    TYPE_UJ44 = 1044,
    TYPE_UJ45 = 1045,
};

// True when `type` is one of `types`.
constexpr bool IsTypeIn(int type, std::initializer_list<int> types)
{
    for (const int t : types)
        if (t == type)
            return true;
    return false;
}

// The families behind the descriptor's family flags (CDeviceType::UpdateFamilyFlags).
// Decoding and composing order codes test them on the type number directly, since
// the flags may still belong to the previous type there.
constexpr bool IsQv40FamilyType(int type)
{
    return IsTypeIn(type, {TYPE_QV40, TYPE_QV41, TYPE_QV42, TYPE_QV40B, TYPE_QV40WH, TYPE_FY45, TYPE_WD45, TYPE_QV45,
                           TYPE_FY35, TYPE_FY35X, TYPE_LP45, TYPE_TX38, TYPE_QV20B});
}
constexpr bool IsQv50FamilyType(int type)
{
    return IsTypeIn(type, {TYPE_QV50, TYPE_QV52, TYPE_QV50A, TYPE_QV50_2, TYPE_QV50B});
}
constexpr bool IsQv90FamilyType(int type)
{
    return IsTypeIn(type, {TYPE_QV90, TYPE_QV90P, TYPE_QV94, TYPE_QV90S, TYPE_QV90D, TYPE_QV92C, TYPE_QV92, TYPE_QV92P,
                           TYPE_QV97, TYPE_QV99});
}
constexpr bool IsQv800Type(int type)
{
    return IsTypeIn(type, {TYPE_QV800, TYPE_QV816, TYPE_VN816});
}
constexpr bool IsQv108Type(int type)
{
    return IsTypeIn(type, {TYPE_QV108, TYPE_QV108F});
}
constexpr bool IsOrsolanModularType(int type)
{
    return IsTypeIn(type, {TYPE_MRX, TYPE_OQX, TYPE_MRX_E, TYPE_WKO, TYPE_RWBX, TYPE_DOV});
}
constexpr bool IsIrvType(int type)
{
    return IsTypeIn(type, {TYPE_IRV1, TYPE_IRV2, TYPE_IRV3});
}
constexpr bool IsSintaLineType(int type)
{
    return IsTypeIn(type, {TYPE_FY45, TYPE_WD45, TYPE_QV45, TYPE_FY35, TYPE_FY35X, TYPE_LP45, TYPE_TX38});
}
constexpr bool IsSintaCouplerType(int type)
{
    return IsTypeIn(type, {TYPE_SN40_C2, TYPE_SN40_C1, TYPE_SN40_C3, TYPE_SN40_C4});
}
// Couplers and modules.
constexpr bool IsSintaModuleType(int type)
{
    return IsSintaCouplerType(type) ||
           IsTypeIn(type, {TYPE_UJ20, TYPE_UJ22, TYPE_UJ25, TYPE_UJ26, TYPE_UJ30, TYPE_UJ31, TYPE_UJ35, TYPE_UJ36,
                           TYPE_UJ40, TYPE_UJ41, TYPE_UJ42, TYPE_UJ43, TYPE_UJ44, TYPE_UJ45});
}
constexpr bool IsHlmType(int type)
{
    return IsTypeIn(type, {TYPE_HLM4, TYPE_KLD96, TYPE_HLM6, TYPE_HLMP, TYPE_HLMV});
}

// Groups that the order codes, the register layout and the identification records
// share beyond the flags.
// The QV40 base models and the WD40 (the QV40 family without the Sinta line and the
// QV20B).
constexpr bool IsQv40LineType(int type)
{
    return IsTypeIn(type, {TYPE_QV40, TYPE_WD40, TYPE_QV41, TYPE_QV42, TYPE_QV40B, TYPE_QV40WH});
}
// The Orsolan modular types ordered by the family prefix (all but the OQX, which is
// ordered by article number).
constexpr bool IsMrxLineType(int type)
{
    return IsTypeIn(type, {TYPE_MRX, TYPE_MRX_E, TYPE_WKO, TYPE_RWBX, TYPE_DOV});
}
// A number from the first to the last Sinta module, the unused ones between included.
constexpr bool IsInSintaModuleRange(int type)
{
    return type >= TYPE_UJ20 && type <= TYPE_UJ45;
}
