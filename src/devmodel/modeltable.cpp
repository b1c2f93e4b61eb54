// The maker's product data of the device catalogue (see modeltable.h).
#include "devmodel/modeltable.h"

#include "appcore/options.h"
#include "devmodel/devicetype.h"

namespace modeltable {

namespace {

// Device switches: the options object's EDevSwitch; the three further Jvk-brand OEM
// models are the FY 35X (B), the QV 97 (C) and the QV 99 (D).

constexpr unsigned N(int type)
{
    // Text id of a model name: the type number is the offset into the block from 61000, so type 27
    // gives 61027. The texts must therefore stay in the order of the type numbers.
    return 61000u + static_cast<unsigned>(type);
}
constexpr unsigned NS(int type)
{
    // The same for types numbered from 1000, moved down so that their texts start at 61150: type
    // 1020 gives 61150 + 20 = 61170. The subtraction is done in int before the cast, so a type
    // below 1000 does not belong here.
    return 61150u + static_cast<unsigned>(type - 1000);
}

// A row holds the type, the short name, the device switch (-1 in rows that have none), the default
// order code, a second code for some models, the software code and the name text id. A type may
// stand here once, because FindModel stops at the first hit. The row order is also the order of
// the list from SelectionTypes. An nNameId of 0 keeps a row out of that list while FindModel still
// finds it; QV75 and the two placeholders are such rows, and their code pointers are null.
const SModel kModels[] = {
    {TYPE_QV40, "QV40", DEV_QV40, "QV40-000-00000-000", nullptr, "SWAR-100-0000", N(TYPE_QV40)},
    {TYPE_QV50, "QV50", DEV_QV50, "QV50-000-00000-000", nullptr, "SWAR-120-0000", N(TYPE_QV50)},
    {TYPE_QV90, "QV90", DEV_QV90, "QV90-000-00000-000", nullptr, "SWAR-130-0000", N(TYPE_QV90)},
    {TYPE_QV90P, "QV90P", DEV_QV90P, "QV9P-000-00010-000", nullptr, "SWAR-140-0000", N(TYPE_QV90P)},
    {TYPE_WD40, "WD40", DEV_WD40, "WD40-000-00000-000", nullptr, "SWAR-150-0000", N(TYPE_WD40)},
    {TYPE_NPX, "NPX", DEV_NPX, "70 20 100", nullptr, "SWAR-200-0000", N(TYPE_NPX)},
    {TYPE_QV41, "QV41", DEV_QV41, "QV41-000-00000-000", nullptr, "SWAR-101-0000", N(TYPE_QV41)},
    {TYPE_QV42, "QV42", DEV_QV42, "QV42-000-00000-000", nullptr, "SWAR-102-0000", N(TYPE_QV42)},
    {TYPE_QV40B, "QV40B", DEV_QV40B, "QV4B-000-00000-000", nullptr, "SWAR-103-0000", N(TYPE_QV40B)},
    {TYPE_IRV1, "IRV1", -1, "IRV1-000-00000-000", nullptr, "SWAR-900-0000", N(TYPE_IRV1)},
    {TYPE_QV94, "QV94", DEV_QV94, "QV94-000-00000-000", nullptr, "SWAR-141-0000", N(TYPE_QV94)},
    {TYPE_QV52, "QV52", DEV_QV52, "QV52-000-00000-000", nullptr, "SWAR-121-0000", N(TYPE_QV52)},
    {TYPE_QV40WH, "QV40WH", DEV_QV40WH, "QV4W-000-00000-000", nullptr, "SWAR-104-0000", N(TYPE_QV40WH)},
    {TYPE_QV800, "QV800", DEV_QV800, "QV80-000-00000-000", nullptr, "SWAR-727-0000", N(TYPE_QV800)},
    {TYPE_QV816, "QV816", DEV_QV816, "QV81-000-00000-000", nullptr, "SWAR-731-0000", N(TYPE_QV816)},
    {TYPE_QV75, "", -1, nullptr, nullptr, "SWAR-725-0000", 0},
    {TYPE_QV98, "QV98", DEV_QV98, "QV98-000-00000-000", nullptr, "SWAR-738-0000", N(TYPE_QV98)},
    {TYPE_IRV2, "IRV2", -1, "IRV2-000-00000-000", nullptr, "SWAR-901-0000", N(TYPE_IRV2)},
    {TYPE_QV90S, "QV90S", DEV_QV90S, "QV9S-000-02000-000", nullptr, "SWAR-142-0000", N(TYPE_QV90S)},
    {TYPE_VN816, "VN816", DEV_VN816, "QV81-100-00000-000", nullptr, "SWAR-732-0000", N(TYPE_VN816)},
    {TYPE_N280, "N280", DEV_N280, "N280-000-00000-000", nullptr, "SWAR-160-0000", N(TYPE_N280)},
    {TYPE_MRX, "MRX", DEV_MRX, "QVVC-000-00000-000", nullptr, "SWAR-210-0000", N(TYPE_MRX)},
    {TYPE_FY45, "FY45", DEV_FY45, "FY45-000-00000-000", nullptr, "SWAR-170-0000", N(TYPE_FY45)},
    {TYPE_WD45, "WD45", DEV_WD45, "WD45-000-00000-000", nullptr, "SWAR-171-0000", N(TYPE_WD45)},
    {TYPE_QV45, "QV45", DEV_QV45, "QV45-000-00000-000", "QV45-111-20000-B00", "SWAR-172-0000", N(TYPE_QV45)},
    {TYPE_QV90D, "QV90D", DEV_QV90D, "QV9D-000-00000-000", nullptr, "SWAR-131-0000", N(TYPE_QV90D)},
    {TYPE_QV92C, "QV92C", DEV_QV92C, "QV2C-000-00010-000", nullptr, "SWAR-145-0000", N(TYPE_QV92C)},
    {TYPE_OQX, "OQX", DEV_OQX, "70 30 203", nullptr, "SWAR-215-0000", N(TYPE_OQX)},
    {TYPE_QV92, "QV92", DEV_QV92, "QV92-000-00000-000", nullptr, "SWAR-132-0000", N(TYPE_QV92)},
    {TYPE_QV92P, "QV92P", DEV_QV92P, "QV2P-000-00010-000", nullptr, "SWAR-146-0000", N(TYPE_QV92P)},
    {TYPE_MRX_E, "MRX-E", DEV_MRX, "QVVC-000-10000-000", nullptr, "SWAR-211-0000", N(TYPE_MRX_E)},
    {TYPE_WKO, "WKO", DEV_MRX, "QVVC-000-20000-000", nullptr, "SWAR-212-0000", N(TYPE_WKO)},
    {TYPE_RWBX, "RWBX", DEV_RWBX, "DRVC-000-00000-000", nullptr, "SWAR-214-0000", N(TYPE_RWBX)},
    {TYPE_PLACEHOLDER33, "", -1, nullptr, nullptr, "SWAR-000-0000", 0},
    {TYPE_PLACEHOLDER34, "", -1, nullptr, nullptr, "SWAR-000-0000", 0},
    {TYPE_QV50A, "QV50A", DEV_QV50AB, "QV5A-000-00000-000", nullptr, "SWAR-122-0000", N(TYPE_QV50A)},
    {TYPE_HLM4, "HLM4", DEV_HLM4, "HLM4C01000000000", nullptr, "SWAR-350-0000", N(TYPE_HLM4)},
    {TYPE_KLD96, "KLD96", DEV_KLD96, "HLMKC01000000000", nullptr, "SWAR-351-0000", N(TYPE_KLD96)},
    {TYPE_QV50_2, "QV50-2", DEV_QV50, "QV50-000-00000-038", nullptr, "SWAR-123-0000", N(TYPE_QV50_2)},
    {TYPE_QV50B, "QV50B", DEV_QV50AB, "QV5B-000-00000-000", nullptr, "SWAR-124-0000", N(TYPE_QV50B)},
    {TYPE_QV108, "QV108", DEV_QV108, "Q108-000-000000", nullptr, "SWAR-300-0000", N(TYPE_QV108)},
    {TYPE_QV108F, "QV108F", DEV_QV108, "Q108-100-000000", nullptr, "SWAR-301-0000", N(TYPE_QV108F)},
    {TYPE_FY35, "FY35", DEV_FY35, "FY35-000-00000-000", nullptr, "SWAR-173-0000", N(TYPE_FY35)},
    {TYPE_FY35X, "FY35X", DEV_OEM_B, "FY35-000-00000-043", nullptr, "SWAR-176-0000", N(TYPE_FY35X)},
    {TYPE_DOV, "DOV", DEV_MRX, "QVVC-000-30000-000", nullptr, "SWAR-213-0000", N(TYPE_DOV)},
    {TYPE_HLM6, "HLM6", DEV_HLM6, "HLM6C01000000000", nullptr, "SWAR-352-0000", N(TYPE_HLM6)},
    {TYPE_HLMP, "HLMP", DEV_PARDELL, "HLMPC01000000000", nullptr, "SWAR-353-0000", N(TYPE_HLMP)},
    {TYPE_QV97, "QV97", DEV_OEM_C, "QV97-000-00000-000", nullptr, "SWAR-143-0000", N(TYPE_QV97)},
    {TYPE_LP45, "LP45", DEV_LP45, "LP45-040-00000-000", "LP45-115-20000-B00", "SWAR-174-0000", N(TYPE_LP45)},
    {TYPE_IRV3, "IRV3", -1, "IRV3-000-00000-000", nullptr, "SWAR-902-0000", N(TYPE_IRV3)},
    {TYPE_TX38, "TX38", DEV_TX38, "TX38-040-00000-000", nullptr, "SWAR-175-0000", N(TYPE_TX38)},
    {TYPE_HLMV, "HLMV", DEV_OEM_VUDA, "HLMVC01000000000", nullptr, "SWAR-354-0000", N(TYPE_HLMV)},
    {TYPE_QV99, "QV99", DEV_OEM_D, "QV99-000-00000-000", nullptr, "SWAR-144-0000", N(TYPE_QV99)},
    {TYPE_QV20B, "QV20B", DEV_QV20B, "QV20-100-00000-000", nullptr, "SWAR-105-0000", N(TYPE_QV20B)},
    {TYPE_MRX_SPS, "MRX-SPS", DEV_MRXSPS, "QVVC-SPS-00000-000", nullptr, "SWAR-250-0000", 61100},
    {TYPE_SN40_C2, "SN40-C2", DEV_SINTA40, "SN40-112-00000-000", "JR58120000", "SWAR-400-0000", NS(TYPE_SN40_C2)},
    {TYPE_SN40_C1, "SN40-C1", DEV_SINTA40, "SN40-111-00000-000", "JR58110000", "SWAR-401-0000", NS(TYPE_SN40_C1)},
    {TYPE_SN40_C3, "SN40-C3", DEV_SINTA40, "SN40-113-00000-000", "JR58130000", "SWAR-403-0000", NS(TYPE_SN40_C3)},
    {TYPE_SN40_C4, "SN40-C4", DEV_SINTA40, "SN40-114-00000-000", "JR58140000", "SWAR-404-0000", NS(TYPE_SN40_C4)},
    {TYPE_UJ20, "UJ20", DEV_UJ20, "SN40-000-20000-000", "JR58200000", "", NS(TYPE_UJ20)},
    {TYPE_UJ22, "UJ22", DEV_UJ22, "SN40-000-22000-000", "JR58220000", "", NS(TYPE_UJ22)},
    {TYPE_UJ25, "UJ25", DEV_UJ25, "SN40-000-25000-000", "JR58250000", "", NS(TYPE_UJ25)},
    {TYPE_UJ26, "UJ26", DEV_UJ26, "SN40-000-26000-000", "JR58260000", "", NS(TYPE_UJ26)},
    {TYPE_UJ30, "UJ30", DEV_UJ30, "SN40-000-30000-000", "JR58300000", "", NS(TYPE_UJ30)},
    {TYPE_UJ31, "UJ31", DEV_UJ31, "SN40-000-31000-000", "JR58310000", "", NS(TYPE_UJ31)},
    {TYPE_UJ35, "UJ35", DEV_UJ35, "SN40-000-35000-000", "JR58350000", "", NS(TYPE_UJ35)},
    {TYPE_UJ36, "UJ36", DEV_UJ36, "SN40-000-36000-000", "JR58360000", "", NS(TYPE_UJ36)},
    {TYPE_UJ40, "UJ40", DEV_UJ40, "SN40-000-40000-000", "JR58400000", "", NS(TYPE_UJ40)},
    {TYPE_UJ41, "UJ41", DEV_UJ41, "SN40-000-41000-000", "JR58410000", "", NS(TYPE_UJ41)},
    {TYPE_UJ42, "UJ42", DEV_UJ42, "SN40-000-42000-000", "JR58420000", "", NS(TYPE_UJ42)},
    {TYPE_UJ43, "UJ43", DEV_UJ43, "SN40-000-43000-000", "JR58430000", "", NS(TYPE_UJ43)},
    {TYPE_UJ44, "UJ44", DEV_UJ44, "SN40-000-44000-000", "JR58440000", "", NS(TYPE_UJ44)},
    {TYPE_UJ45, "UJ45", DEV_UJ45, "SN40-000-45000-000", "JR58450000", "", NS(TYPE_UJ45)},
};

// Tried in this order; the first row whose prefix, refinement, ending and edition
// condition fit decides.
const SPrefixRow kPrefixRows[] = {
    {"QV40", TYPE_QV40, -1, 0, nullptr, COND_NONE},
    {"QV41", TYPE_QV41, -1, 0, nullptr, COND_NONE},
    {"QV42", TYPE_QV42, -1, 0, nullptr, COND_NONE},
    {"QV4B", TYPE_QV40B, -1, 0, nullptr, COND_NONE},
    {"QV4W", TYPE_QV40WH, -1, 0, nullptr, COND_NONE},
    {"QV20", TYPE_QV20B, -1, 0, nullptr, COND_NONE},
    {"WD40", TYPE_WD40, -1, 0, nullptr, COND_NONE},
    {"QV50", TYPE_QV50_2, -1, 0, "38", COND_NONE},
    {"QV50", TYPE_QV50, -1, 0, nullptr, COND_NONE},
    {"QV52", TYPE_QV52, -1, 0, nullptr, COND_NONE},
    {"QV5A", TYPE_QV50A, -1, 0, nullptr, COND_NONE},
    {"QV5B", TYPE_QV50B, -1, 0, nullptr, COND_NONE},
    {"TQ50", TYPE_QV50, -1, 0, nullptr, COND_CUSTOMER_VARIANT},
    {"TQ52", TYPE_QV52, -1, 0, nullptr, COND_CUSTOMER_VARIANT},
    {"QV90", TYPE_QV90, -1, 0, nullptr, COND_NONE},
    {"QV9P", TYPE_QV90P, -1, 0, nullptr, COND_NONE},
    {"QV9S", TYPE_QV90S, -1, 0, nullptr, COND_NONE},
    {"QV9D", TYPE_QV90D, -1, 0, nullptr, COND_NONE},
    {"QV92", TYPE_QV92, -1, 0, nullptr, COND_NONE},
    {"QV2P", TYPE_QV92P, -1, 0, nullptr, COND_NONE},
    {"QV2C", TYPE_QV92C, -1, 0, nullptr, COND_NONE},
    {"QV94", TYPE_QV94, -1, 0, nullptr, COND_NONE},
    {"QV97", TYPE_QV97, -1, 0, nullptr, COND_NONE},
    {"QV99", TYPE_QV99, -1, 0, nullptr, COND_NONE},
    {"N280", TYPE_N280, -1, 0, nullptr, COND_NONE},
    {"FY45", TYPE_FY45, -1, 0, nullptr, COND_NONE},
    {"WD45", TYPE_WD45, -1, 0, nullptr, COND_NONE},
    {"QV45", TYPE_QV45, -1, 0, nullptr, COND_NONE},
    {"FY35", TYPE_FY35X, -1, 0, "43", COND_NONE},
    {"FY35", TYPE_FY35, -1, 0, nullptr, COND_NONE},
    {"LP45", TYPE_LP45, -1, 0, nullptr, COND_NONE},
    {"TX38", TYPE_TX38, -1, 0, nullptr, COND_NONE},
    {"QV80", TYPE_QV800, -1, 0, nullptr, COND_NONE},
    {"QV81", TYPE_QV816, -1, 0, nullptr, COND_ISO_14_OR_19},
    {"QV98", TYPE_QV98, -1, 0, nullptr, COND_NONE},
    {"Q108", TYPE_QV108F, 5, '1', nullptr, COND_NONE},
    {"Q108", TYPE_QV108, -1, 0, nullptr, COND_NONE},
    {"IRV1", TYPE_IRV1, -1, 0, nullptr, COND_NONE},
    {"IRV2", TYPE_IRV2, -1, 0, nullptr, COND_NONE},
    {"IRV3", TYPE_IRV3, -1, 0, nullptr, COND_NONE},
    {"HLM4", TYPE_HLM4, -1, 0, nullptr, COND_NONE},
    {"HLM6", TYPE_HLM6, -1, 0, nullptr, COND_NONE},
    {"HLMK", TYPE_KLD96, -1, 0, nullptr, COND_NONE},
    {"HLMP", TYPE_HLMP, -1, 0, nullptr, COND_PARDELL},
    {"HLMV", TYPE_HLMV, -1, 0, nullptr, COND_NONE},
};

// The bounds are article numbers written without their blanks: "70 20 110" is 7020110 and falls in
// the first range, "70 30 207" is 7030207 and falls in the second. A code added to kArticleCodes
// has to lie inside the range of its type.
const SArticleRange kArticleRanges[] = {
    {7020100, 7020199, TYPE_NPX},
    {7030100, 7030299, TYPE_OQX},
};

// Npx: first code for two inputs, second for three. Type 27: by inputs and bus.
const SArticleCode kArticleCodes[] = {
    {TYPE_NPX, 2, 0, "70 20 100"}, {TYPE_NPX, 3, 0, "70 20 110"}, {TYPE_OQX, 2, 3, "70 30 102"},
    {TYPE_OQX, 6, 3, "70 30 106"}, {TYPE_OQX, 7, 3, "70 30 107"}, {TYPE_OQX, 3, 3, "70 30 103"},
    {TYPE_OQX, 2, 4, "70 30 202"}, {TYPE_OQX, 6, 4, "70 30 206"}, {TYPE_OQX, 7, 4, "70 30 207"},
    {TYPE_OQX, 3, 4, "70 30 203"},
};

// The three digits are those that follow "JR58" in the second code of the same type in kModels:
// UJ25 has "JR58250000" there and "250" here.
const SModuleCode kModuleCodes[] = {
    {TYPE_UJ20, "200"}, {TYPE_UJ22, "220"}, {TYPE_UJ25, "250"}, {TYPE_UJ26, "260"}, {TYPE_UJ30, "300"},
    {TYPE_UJ31, "310"}, {TYPE_UJ35, "350"}, {TYPE_UJ36, "360"}, {TYPE_UJ40, "400"}, {TYPE_UJ41, "410"},
};

// Ranges of the three digits after "JR58", both ends included, as the one-value rows such as 220
// to 220 show. "JR58120000" gives 120 and so SN40-C2. The ranges do not overlap, so their order
// has no effect, and numbers between them, 203 for example, belong to no type.
const SJrRange kJrRanges[] = {
    {110, 111, TYPE_SN40_C1}, {120, 121, TYPE_SN40_C2}, {130, 131, TYPE_SN40_C3}, {140, 141, TYPE_SN40_C4},
    {200, 202, TYPE_UJ20},    {220, 220, TYPE_UJ22},    {250, 251, TYPE_UJ25},    {260, 260, TYPE_UJ26},
    {300, 300, TYPE_UJ30},    {310, 310, TYPE_UJ31},    {350, 350, TYPE_UJ35},    {360, 360, TYPE_UJ36},
    {400, 402, TYPE_UJ40},    {410, 412, TYPE_UJ41},    {420, 422, TYPE_UJ42},    {430, 432, TYPE_UJ43},
    {440, 442, TYPE_UJ44},    {450, 451, TYPE_UJ45},
};

// The columns are used as in kPrefixRows. For the HLM rows position 3, counted from 0, is the
// character after the three letters, so "HLM6" fits the row with '6'. The FY35 row with the ending
// 43 stands before the plain FY35 row, which would otherwise take its codes. QV50 has no plain row
// here: the ending must be 38 or 49.
const SNameplateRow kNameplateRows[] = {
    {"QV50", TYPE_QV50_2, -1, 0, "38", COND_NONE},
    {"QV50", TYPE_QV50, -1, 0, "49", COND_NONE},
    {"TQ50", TYPE_QV50, -1, 0, nullptr, COND_CUSTOMER_VARIANT},
    {"TQ52", TYPE_QV52, -1, 0, nullptr, COND_CUSTOMER_VARIANT},
    {"DRVC", TYPE_RWBX, -1, 0, nullptr, COND_CORIEL},
    {"FY35", TYPE_FY35X, -1, 0, "43", COND_NONE},
    {"FY35", TYPE_FY35, -1, 0, nullptr, COND_NONE},
    {"HLMP", TYPE_HLMP, -1, 0, nullptr, COND_PARDELL},
    {"HLM", TYPE_HLM4, 3, '4', nullptr, COND_NONE},
    {"HLM", TYPE_HLM6, 3, '6', nullptr, COND_NONE},
    {"HLM", TYPE_KLD96, 3, 'K', nullptr, COND_NONE},
    {"HLM", TYPE_HLMV, 3, 'V', nullptr, COND_NONE},
};

// Keyed by a number that occurs once in the table. The third column comes back as the first digit
// of the third group in the order code: 7276 has 6 and "QV80-000-60000-000", 7341 has 7 and
// "QV80-000-70000-000". Keep the two in step when a row is added.
const SIsoCode kIsoCodes[] = {
    {7253, TYPE_QV75, 0, 0, "QV75-000-00000-000"},  {7275, TYPE_QV800, 0, 1, "QV80-000-00000-000"},
    {7276, TYPE_QV800, 6, 1, "QV80-000-60000-000"}, {7277, TYPE_QV800, 3, 1, "QV80-000-30000-000"},
    {7341, TYPE_QV800, 7, 1, "QV80-000-70000-000"}, {7318, TYPE_QV816, 0, 0, "QV81-000-00000-000"},
    {7319, TYPE_QV816, 6, 0, "QV81-000-60000-000"}, {7320, TYPE_QV816, 3, 0, "QV81-000-30000-000"},
    {7384, TYPE_QV98, 0, 0, "QV98-000-00000-000"},
};

// The ids are 61300 plus the place of the model in kModels counted from 0: QV41 at place 6 has
// 61306 and QV92 at place 28 has 61328. The list covers ten models, so a search must be ready to
// find no row.
const SNameRow kNamesVkm400[] = {
    {TYPE_QV40, 61300}, {TYPE_QV41, 61306},  {TYPE_QV42, 61307},  {TYPE_QV90, 61302}, {TYPE_QV90P, 61303},
    {TYPE_QV92, 61328}, {TYPE_QV92P, 61329}, {TYPE_QV90S, 61318}, {TYPE_N280, 61320}, {TYPE_FY45, 61322},
};
// A table of one row, so that it can be handed out as the same kind of span as the longer name
// lists.
const SNameRow kNamesTx38[] = {{TYPE_TX38, 61350}};
const SNameRow kNamesPardell[] = {{TYPE_HLMP, 61360}};
// For the UJ modules the id is 61400 plus the number in the name: UJ25 has 61425, UJ45 has 61445.
// The SN40 couplers use the number from their software code in kModels in the same way: SN40-C3
// has SWAR-403 and 61403.
const SNameRow kNamesBrisa[] = {
    {TYPE_QV45, 61370},    {TYPE_LP45, 61371}, {TYPE_SN40_C2, 61400}, {TYPE_SN40_C1, 61401}, {TYPE_SN40_C3, 61403},
    {TYPE_SN40_C4, 61404}, {TYPE_UJ20, 61420}, {TYPE_UJ22, 61422},    {TYPE_UJ25, 61425},    {TYPE_UJ26, 61426},
    {TYPE_UJ30, 61430},    {TYPE_UJ31, 61431}, {TYPE_UJ35, 61435},    {TYPE_UJ36, 61436},    {TYPE_UJ40, 61440},
    {TYPE_UJ41, 61441},    {TYPE_UJ42, 61442}, {TYPE_UJ43, 61443},    {TYPE_UJ44, 61444},    {TYPE_UJ45, 61445},
};

// Option texts (61500-61616). Shared wording: connectors 61500-61502, supply
// 61505-61506, interfaces 61510-61527, inputs 61530-61532, outputs 61540-61546,
// option modules 61550-61559, software options 61560-61562, Hlm codes 61570-61593,
// channel variants 61602-61607, Qv800 outputs 61610-61613, module inputs 61614-61616.
const SOptionText kOptionTexts[] = {
    // ordinary controllers
    {FK_ORDINARY, DT_CONNECTOR, 0, 3, 61500, 0},
    {FK_ORDINARY, DT_POWER, 0, 2, 61505, 0},
    {FK_ORDINARY, DT_BUS, 0, 3, 61510, 0},
    {FK_ORDINARY, DT_INPUT, 0, 3, 61530, 0},
    {FK_ORDINARY, DT_OUTPUT, 0, 7, 61540, 0},
    {FK_ORDINARY, DT_OPTION, 0, 10, 61550, 0},
    {FK_ORDINARY, DT_SW_OPTION, 0, 3, 61560, 0},
    // Qv50 and Qv90 lines
    {FK_QV50, DT_CONNECTOR, 0, 3, 61500, 0},
    {FK_QV50, DT_POWER, 0, 2, 61505, 0},
    {FK_QV50, DT_BUS, 0, 4, 61510, 0},
    {FK_QV50, DT_INPUT, 0, 3, 61530, 0},
    {FK_QV50, DT_OUTPUT, 0, 7, 61540, 0},
    {FK_QV50, DT_OPTION, 0, 10, 61550, 0},
    {FK_QV50, DT_SW_OPTION, 0, 3, 61560, 0},
    {FK_QV90, DT_CONNECTOR, 0, 3, 61500, 0},
    {FK_QV90, DT_POWER, 0, 2, 61505, 0},
    {FK_QV90, DT_BUS, 0, 3, 61510, 0},
    {FK_QV90, DT_INPUT, 0, 3, 61530, 0},
    {FK_QV90, DT_OUTPUT, 0, 7, 61540, 0},
    {FK_QV90, DT_OPTION, 0, 10, 61550, 0},
    {FK_QV90, DT_SW_OPTION, 0, 3, 61560, 0},
    // Sinta line
    {FK_SINTA_LINE, DT_CONNECTOR, 0, 3, 61500, 0},
    {FK_SINTA_LINE, DT_POWER, 0, 2, 61505, 0},
    {FK_SINTA_LINE, DT_BUS, 0, 3, 61510, 0},
    {FK_SINTA_LINE, DT_INPUT, 0, 3, 61530, 0},
    {FK_SINTA_LINE, DT_OUTPUT, 0, 7, 61540, 0},
    {FK_SINTA_LINE, DT_OPTION, 0, 10, 61550, 0},
    {FK_SINTA_LINE, DT_SW_OPTION, 0, 3, 61560, 0},
    // multi-channel families
    {FK_NPX, DT_INPUT, 2, 2, 61602, 0},
    {FK_ORSOLAN, DT_BUS, 0, 4, 61520, 0},
    {FK_ORSOLAN, DT_INPUT, 2, 6, 61602, 0},
    {FK_QV800, DT_BUS, 0, 8, 61510, 0},
    {FK_QV800, DT_OUTPUT, 0, 4, 61610, 0},
    {FK_QV98, DT_POWER, 0, 2, 61505, 0},
    {FK_QV98, DT_BUS, 0, 3, 61510, 0},
    {FK_SINTA_MODULE, DT_POWER, 1, 1, 61506, 0},
    {FK_SINTA_MODULE, DT_BUS, 1, 4, 61524, 0},
    {FK_SINTA_MODULE, DT_INPUT, 0, 3, 61614, 0},
    // a module's bus (always 2) is the system bus of whatever coupler it sits on
    {FK_SINTA_IO_MODULE, DT_POWER, 1, 1, 61506, 0},
    {FK_SINTA_IO_MODULE, DT_BUS, 2, 1, 61520, 0},
    {FK_SINTA_IO_MODULE, DT_INPUT, 0, 3, 61614, 0},
    // Hlm family: outputs 1-4, inputs 1-3
    {FK_HLM, DT_POWER, 0, 2, 61505, 0},
    {FK_HLM, DT_OPTION, 0, 12, 61570, 0},
    {FK_HLM, DT_HLM_OUT2, 0, 12, 61570, 0},
    {FK_HLM, DT_HLM_OUT3, 0, 12, 61570, 0},
    {FK_HLM, DT_HLM_OUT4, 0, 4, 61570, 0},
    {FK_HLM, DT_HLM_IN1, 0, 4, 61585, 0},
    {FK_HLM, DT_HLM_IN2, 0, 2, 61589, 1},
    {FK_HLM, DT_HLM_IN2, 0, 3, 61589, 2},
    {FK_HLM, DT_HLM_IN3, 0, 4, 61585, 0},
    {FK_HLM, DT_SW_OPTION, 0, 1, 61560, 1},
    {FK_HLM, DT_SW_OPTION, 0, 2, 61592, 2},
};

// VKM-400 partner schemes: OKA (QV 40 line), BEX (QV 90 line), Velmar (Sinta
// indicator and N280).
const SPartnerRow kOemTo[] = {
    {"QV40",
     "OKA-40-000-0",
     {{6, 7, '0', '2', nullptr}, {7, 8, '0', '9', nullptr}, {9, 9, '0', '1', nullptr}, {10, 11, '0', '2', nullptr}},
     4},
    {"QV90",
     "BEX-90-000-0",
     {{6, 7, '0', '2', nullptr}, {7, 8, '0', '9', nullptr}, {9, 9, '0', '2', nullptr}, {10, 11, '0', '1', nullptr}},
     4},
    {"FY45", "VLM-45-000", {{7, 7, '0', '9', nullptr}, {9, 8, '0', '2', nullptr}, {10, 9, '0', '2', nullptr}}, 3},
    {"N280", "VLM-28-000", {{7, 7, '0', '9', nullptr}, {9, 8, '0', '1', nullptr}, {10, 9, '0', '2', nullptr}}, 3},
};
// The reverse of kOemTo: the same steps with their first two numbers exchanged. These are the
// position read and the position written, counted from 0, followed by the lowest and highest
// character. OKA-40-151-2 gives '1' to position 6, '5' to 7, '1' to 9 and '2' to 10 of the
// template, which makes QV40-015-12000-000. The last number of a row is its count of steps and
// must match the list.
const SPartnerRow kOemFrom[] = {
    {"OKA-40",
     "QV40-000-00000-000",
     {{7, 6, '0', '2', nullptr}, {8, 7, '0', '9', nullptr}, {9, 9, '0', '1', nullptr}, {11, 10, '0', '2', nullptr}},
     4},
    {"BEX-90",
     "QV90-000-00000-000",
     {{7, 6, '0', '2', nullptr}, {8, 7, '0', '9', nullptr}, {9, 9, '0', '2', nullptr}, {11, 10, '0', '1', nullptr}},
     4},
    {"VLM-45",
     "FY45-000-00000-000",
     {{7, 7, '0', '9', nullptr}, {8, 9, '0', '2', nullptr}, {9, 10, '0', '2', nullptr}},
     3},
    {"VLM-28",
     "N280-000-00000-000",
     {{7, 7, '0', '9', nullptr}, {8, 9, '0', '1', nullptr}, {9, 10, '0', '2', nullptr}},
     3},
};
// TX38 partner: article numbers of the LP 45.
const SPartnerRow kArticleTo[] = {
    {"LP45", "38-450-000", {{6, 7, '0', '2', nullptr}, {7, 8, '0', '9', nullptr}, {9, 9, '0', '2', nullptr}}, 3},
};
// The reverse of kArticleTo. 38-450-152 puts '1' at position 6, '5' at 7 and '2' at 9, which makes
// LP45-015-20000-000; the other positions keep what the template holds.
const SPartnerRow kArticleFrom[] = {
    {"38-450",
     "LP45-000-00000-000",
     {{7, 6, '0', '2', nullptr}, {8, 7, '0', '9', nullptr}, {9, 9, '0', '2', nullptr}},
     3},
};
// Pardell partner: ZPH codes of the Hlm family.
#define HLM_TO_ZPH                                                                                                     \
    {                                                                                                                  \
        {4, 5, 'C', 'C', "URC"}, {5, 6, '0', '0', "P"}, {6, 7, '0', '9', nullptr}, {7, 8, '0', '9', "L"},              \
            {8, 9, '0', '9', "LST"}, {9, 10, '0', '9', "LST"}, {10, 11, '0', '9', nullptr},                            \
            {11, 12, '0', '9', nullptr}, {12, 13, '0', '9', "RD"},                                                     \
        {                                                                                                              \
            13, 14, '0', '9', nullptr                                                                                  \
        }                                                                                                              \
    }
// The steps of HLM_TO_ZPH with the two positions exchanged; a change to one macro needs the same
// change in the other. The positions differ by one throughout because a ZPH code has a hyphen at
// position 4, where an HLM code already has its first option letter.
#define ZPH_TO_HLM                                                                                                     \
    {                                                                                                                  \
        {5, 4, 'C', 'C', "URC"}, {6, 5, '0', '0', "P"}, {7, 6, '0', '9', nullptr}, {8, 7, '0', '9', "L"},              \
            {9, 8, '0', '9', "LST"}, {10, 9, '0', '9', "LST"}, {11, 10, '0', '9', nullptr},                            \
            {12, 11, '0', '9', nullptr}, {13, 12, '0', '9', "RD"},                                                     \
        {                                                                                                              \
            14, 13, '0', '9', nullptr                                                                                  \
        }                                                                                                              \
    }
// The five rows share one list of ten steps, covering positions 4 to 13 of the HLM code, and
// differ in the fourth character of prefix and template. The last two characters of an HLM code
// have no step, so they do not reach the ZPH code.
const SPartnerRow kZphTo[] = {
    {"HLM4", "ZPH4-C0100000000", HLM_TO_ZPH, 10}, {"HLM6", "ZPH6-C0100000000", HLM_TO_ZPH, 10},
    {"HLMP", "ZPHP-C0100000000", HLM_TO_ZPH, 10}, {"HLMK", "ZPHK-C0100000000", HLM_TO_ZPH, 10},
    {"HLMV", "ZPHV-C0100000000", HLM_TO_ZPH, 10},
};
// The prefixes include the hyphen. ZPH6-C0125000000 has its positions 5 to 14 moved to 4 to 13,
// which makes HLM6C01250000000; the last two zeros come from the template.
const SPartnerRow kZphFrom[] = {
    {"ZPH4-", "HLM4C01000000000", ZPH_TO_HLM, 10}, {"ZPH6-", "HLM6C01000000000", ZPH_TO_HLM, 10},
    {"ZPHP-", "HLMPC01000000000", ZPH_TO_HLM, 10}, {"ZPHK-", "HLMKC01000000000", ZPH_TO_HLM, 10},
    {"ZPHV-", "HLMVC01000000000", ZPH_TO_HLM, 10},
};
#undef HLM_TO_ZPH
#undef ZPH_TO_HLM
// Brisa customer: JR58 codes of the QV 45 and LP 45.
const SPartnerRow kCustomerTo[] = {
    {"QV45", "JR58-Q45-00", {{7, 9, '0', '9', nullptr}, {10, 10, '0', '3', nullptr}}, 2},
    {"LP45", "JR58-L45-00", {{7, 9, '0', '9', nullptr}, {10, 10, '0', '3', nullptr}}, 2},
};
// Two digits are carried over: JR58-Q45-52 puts '5' at position 7 and '2' at position 10 of the
// template, which makes QV45-115-22000-B00. The templates are the same texts as the second codes
// of QV45 and LP45 in kModels and have to change together with them.
const SPartnerRow kCustomerFrom[] = {
    {"JR58-Q45", "QV45-111-20000-B00", {{9, 7, '0', '9', nullptr}, {10, 10, '0', '3', nullptr}}, 2},
    {"JR58-L45", "LP45-115-20000-B00", {{9, 7, '0', '9', nullptr}, {10, 10, '0', '3', nullptr}}, 2},
};

} // namespace

// This prefix alone does not give the type: in kModels the first digit of the third group tells
// MRX (0), MRX-E (1), WKO (2) and DOV (3) apart, and MRX-SPS has "SPS" in the second group. That
// is why kPrefixRows has no row for it.
const char* const kOrsolanPrefix = "QVVC";
// Its type, RWBX, has a row in kNameplateRows, under the condition COND_CORIEL, but none in
// kPrefixRows.
const char* const kCorielPrefix = "DRVC";
// Shared by couplers and modules: in kModels the couplers differ in the second group (111 to 114),
// the UJ modules in the third (20000 for UJ20).
const char* const kSintaPrefix = "SN40";
// Begins two kinds of code: with digits after it, those of kJrRanges; with a hyphen and Q45 or
// L45, those of kCustomerFrom. The prefix alone does not tell which one is meant.
const char* const kJrPrefix = "JR58";
// Has the groups of an ordinary order code, 4-3-5-3 characters, so a character read by its
// position is still inside the text.
const char* const kIsoPlaceholderCode = "XXXX-XXX-XXXXX-XXX";
// The first group of the codes in kArticleCodes and the first two digits of the bounds in
// kArticleRanges.
const char* const kArticleLead = "70";
// Three letters without the fourth character, so that one comparison covers the 4, 6, P, K and V
// codes alike; the same holds for the ZPH prefix.
const char* const kHlmOemPrefix1 = "HLM";
const char* const kHlmOemPrefix2 = "ZPH";
const char* const kSwArticleTemplate = "SWAR-000-000000";
const char* const kSwTemplate5053 = "RTW-XXXX-X-XX";
const char* const kSoftControllerSwCode = "SWAR-SPS-0000";
const char* const kCouplerSwCode = "SWAR-SN40-000";
const char* const kModuleSwCode = "0000000000";
const char* const kNoTypeSwCode = "0000 000 00000";
// A printf format for three int values: 727, 5 and 3 give SWAR-727-005-03. The widths pad with
// zeros but do not cut, so 1234 in the second place takes four digits and makes the text longer.
const char* const kIsoSwFormat = "SWAR-%d-%03d-%02d";
// This and the five defaults after it repeat the template in the first row of kOemTo, kOemFrom,
// kArticleTo, kArticleFrom, kZphTo and kZphFrom, in that order. A changed template there has to be
// changed here too.
const char* const kOemDefault = "OKA-40-000-0";
const char* const kOwnDefaultFromOem = "QV40-000-00000-000";
const char* const kArticleDefault = "38-450-000";
const char* const kOwnDefaultFromArticle = "LP45-000-00000-000";
const char* const kZphDefault = "ZPH4-C0100000000";
const char* const kOwnDefaultFromZph = "HLM4C01000000000";

// The part of an order code that follows a four-character prefix such as kOrsolanPrefix: input 6
// gives QVVC-000-00030-000. The texts are literals, so the pointer stays valid and must not be
// freed.
const char* OrsolanSuffix(int input)
{
    switch (input) {
    case 2:
        return "-000-00000-000";
    case 6:
        return "-000-00030-000";
    // Holds both marks: the 3 of input 6 and the 3 of the default text.
    case 7:
        return "-000-00330-000";
    // Taken for 3 and for any number without a case of its own, 4 or 5 for example, so the result
    // is never null.
    default:
        return "-000-00300-000";
    }
}

// The spans of this file look at constant tables that live as long as the program, so callers may
// keep them. Code pointers in the model rows can be null and need a test before a string is made
// from them.
std::span<const SModel> Models()
{
    return kModels;
}
// Searches from the front and returns a pointer into the table, or null for an unknown type. A row
// that is found may still lack a name id or an order code, as the placeholder rows do.
const SModel* FindModel(int type)
{
    for (const SModel& m : kModels)
        if (m.nType == type)
            return &m;
    return nullptr;
}
// The rows have to be walked from the front, since narrow rows stand before wide ones.
// QV50-000-00000-038 ends in 38 and gives QV50-2 before the plain QV50 row is reached;
// Q108-100-000000 has '1' at position 5 and gives QV108F, while Q108-000-000000 falls through to
// QV108.
std::span<const SPrefixRow> PrefixRows()
{
    return kPrefixRows;
}
std::span<const SArticleRange> ArticleRanges()
{
    return kArticleRanges;
}
// An OQX row needs both numbers to fit: 3 inputs with bus 3 give 70 30 103, with bus 4 they give
// 70 30 203. Other combinations, 4 inputs for example, have no row. The NPX rows differ in the
// inputs alone and have 0 for the bus.
std::span<const SArticleCode> ArticleCodes()
{
    return kArticleCodes;
}
std::span<const SModuleCode> ModuleCodes()
{
    return kModuleCodes;
}
// A caller compares the three digits as a number with both bounds; a number in a gap has no row.
std::span<const SJrRange> JrRanges()
{
    return kJrRanges;
}
// A code can fit no row, as a plain QV52 code does, so callers need an answer for that case too.
std::span<const SNameplateRow> NameplateRows()
{
    return kNameplateRows;
}
std::span<const SIsoCode> IsoCodes()
{
    return kIsoCodes;
}
// This and the next three lists give other name ids than kModels for some of its types; the
// nNameId in the model row is left as it is.
std::span<const SNameRow> NamesVkm400()
{
    return kNamesVkm400;
}
std::span<const SNameRow> NamesTx38()
{
    return kNamesTx38;
}
std::span<const SNameRow> NamesPardell()
{
    return kNamesPardell;
}
std::span<const SNameRow> NamesBrisa()
{
    return kNamesBrisa;
}
// A row covers a run of values: the third column is the first value, the fourth their count, the
// fifth the text id of the first. For FK_ORSOLAN inputs the run is 2 to 7, so 6 inputs give 61602
// + (6 - 2) = 61606. The last column is part of the key: the Hlm family has two rows for
// DT_HLM_IN2 and two for DT_SW_OPTION that differ in it and in the length of the run or the text
// id.
std::span<const SOptionText> OptionTexts()
{
    return kOptionTexts;
}

// Chooses the rows of kOptionTexts that describe a device. The flags are tested in a fixed order
// and the first one set decides, so moving a test changes the result for a device that has more
// than one flag.
EFamilyKind OptionFamily(const CDeviceType& d)
{
    if (d.m_bIsOrsolanModular)
        return FK_ORSOLAN;
    if (d.m_bIsQv50Family)
        return FK_QV50;
    if (d.m_bIsQv90Family)
        return FK_QV90;
    if (d.m_bIsNpx)
        return FK_NPX;
    if (d.m_bIsQv98)
        return FK_QV98;
    // kOptionTexts has no rows for this family, so a search for its texts finds nothing.
    if (d.m_bIsQv108)
        return FK_QV108;
    if (d.m_bIsQv800)
        return FK_QV800;
    if (d.m_bIsHlm)
        return FK_HLM;
    // Tested before the Sinta line, so a device with both flags counts as a module. Couplers and
    // modules are separated because their bus texts differ: value 2 is 61525 on a coupler but
    // 61520 on a module.
    if (d.m_bIsSintaModule)
        return IsSintaCouplerType(d.m_nType) ? FK_SINTA_MODULE : FK_SINTA_IO_MODULE;
    if (d.m_bIsSintaLine)
        return FK_SINTA_LINE;
    // Devices without any of these flags use the texts of the ordinary controllers.
    return FK_ORDINARY;
}

// The models offered for selection, as a new list on each call. The edition flags are tested
// first, and the first one set ends the search with its short list, in the order written here and
// without a look at kModels.
std::vector<int> SelectionTypes()
{
    const COptions& o = g_options;
    // The short lists of the editions that sell a few models of their own.
    if (o.m_bEditionTavu)
        return {TYPE_FY35, TYPE_QV90, TYPE_QV90P};
    if (o.m_bEditionExpert)
        return {TYPE_QV20B, TYPE_QV40B};
    if (o.m_bEditionHalvex)
        return {TYPE_QV94};
    // Without such an edition the list has the rows of kModels with a name id, in table order. The
    // device switch column is not looked at, so the IRV models with -1 are in it as well.
    std::vector<int> types;
    for (const SModel& m : kModels)
        if (m.nNameId != 0)
            types.push_back(m.nType);
    return types;
}
// From an own code to the partner's code. QV40-015-12000-000 gives OKA-40-151-2. Positions without
// a step, such as the first digit of the second group, are lost on the way, so converting back
// yields the template's character there.
std::span<const SPartnerRow> OemTo()
{
    return kOemTo;
}
// The prefixes are those of the partner's codes, the templates are own codes.
std::span<const SPartnerRow> OemFrom()
{
    return kOemFrom;
}
// LP45-015-20000-000 gives 38-450-152, from positions 6, 7 and 9 of the own code.
std::span<const SPartnerRow> ArticleTo()
{
    return kArticleTo;
}
std::span<const SPartnerRow> ArticleFrom()
{
    return kArticleFrom;
}
// HLM6C01250000000 gives ZPH6-C0125000000: ten characters move one place to the right to make room
// for the hyphen.
std::span<const SPartnerRow> ZphTo()
{
    return kZphTo;
}
std::span<const SPartnerRow> ZphFrom()
{
    return kZphFrom;
}
// QV45-115-22000-B00 gives JR58-Q45-52, from positions 7 and 10. The remaining characters do not
// show in the customer's code, so a code that differs from the template elsewhere does not come
// back unchanged through CustomerFrom.
std::span<const SPartnerRow> CustomerTo()
{
    return kCustomerTo;
}
std::span<const SPartnerRow> CustomerFrom()
{
    return kCustomerFrom;
}

} // namespace modeltable
