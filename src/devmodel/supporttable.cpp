// Product data of the device support: file stems per type and the version lists.
#include "devmodel/supporttable.h"

#include "devmodel/devicetypes.h"

#include <iterator>

namespace supporttable {

namespace {

// A family with every file: server, simulation server, description, text libraries,
// description data file and help all named by one stem.
#define FULL(type, stem, model)                                                                                        \
    {                                                                                                                  \
        type, stem, stem, stem, stem, model, "DL" stem, "MT" stem                                                      \
    }

// One row per device type. The columns follow the FULL macro: type, server, simulation server,
// description, text libraries, model name, description data, help. FULL pastes the prefixes onto
// the stem, so the stem has to be a string literal: FULL(TYPE_QV50A, "Q5A", "QV50A") gives "Q5A"
// four times, then "QV50A", "DLQ5A" and "MTQ5A". A nullptr marks a file the type does not have,
// while "" is a stem that is present but empty. Different types may share stems; rows are found by
// type, so their order carries no meaning.
const SSupportStems kStems[] = {
    FULL(TYPE_QV40, "Q40", "QV40"),
    FULL(TYPE_QV50, "Q50", "QV50"),
    FULL(TYPE_QV90, "Q90S", "QV90"),
    FULL(TYPE_QV90P, "Q90P", "QV90P"),
    FULL(TYPE_WD40, "W40", "WD40"),
    FULL(TYPE_NPX, "NPX", "NPX"),
    FULL(TYPE_QV41, "Q41", "QV41"),
    FULL(TYPE_QV42, "Q42", "QV42"),
    FULL(TYPE_QV40B, "Q4B", "QV40B"),
    // Irv: only a simulation server; the description stem is empty (not absent).
    {TYPE_IRV1, nullptr, "IRV", "", nullptr, nullptr, nullptr, nullptr},
    FULL(TYPE_QV94, "Q94", "QV94"),
    FULL(TYPE_QV52, "Q52", "QV52"),
    FULL(TYPE_QV40WH, "Q4W", "QV40WH"),
    FULL(TYPE_QV800, "Q800", "QV800"),
    FULL(TYPE_QV816, "Q816", "QV816"),
    // QV98: version-less server; "DTQ98L<vv>.DLL" holds the versions; no help.
    {TYPE_QV98, "Q98", "Q98", "Q98", "Q98", "QV98", "DLQ98", nullptr},
    {TYPE_IRV2, nullptr, "IRV", "", nullptr, nullptr, nullptr, nullptr},
    FULL(TYPE_QV90S, "Q9S", "QV90S"),
    FULL(TYPE_VN816, "V816", "VN816"),
    FULL(TYPE_N280, "N280", "N280"),
    FULL(TYPE_MRX, "MRX", "MRX"),
    FULL(TYPE_FY45, "FY45", "FY45"),
    FULL(TYPE_WD45, "WD45", "WD45"),
    FULL(TYPE_QV45, "Q45", "QV45"),
    FULL(TYPE_QV90D, "Q90S", "QV90"),
    FULL(TYPE_QV92C, "Q90P", "QV90P"),
    FULL(TYPE_OQX, "OQX", "OQX"),
    // Qv92: the servers, descriptions and description data of types 2 and 3, text
    // libraries of their own.
    {TYPE_QV92, "Q90S", "Q90S", "Q90S", "Q92", "QV90", "DLQ90S", "MTQ90S"},
    {TYPE_QV92P, "Q90P", "Q90P", "Q90P", "Q92P", "QV90P", "DLQ90P", "MTQ90P"},
    FULL(TYPE_MRX_E, "MRXE", "MRX"),
    FULL(TYPE_WKO, "WKO", "MRX"),
    FULL(TYPE_RWBX, "MRX", "MRX"),
    FULL(TYPE_QV50A, "Q5A", "QV50A"),
    FULL(TYPE_HLM4, "HLM", "HLM"),
    FULL(TYPE_KLD96, "KLD", "KLD96"),
    FULL(TYPE_QV50_2, "Q50", "QV50"),
    FULL(TYPE_QV50B, "Q5A", "QV50A"),
    // QV108: version-less names, no help.
    {TYPE_QV108, "Q108", "Q108", "Q108", "Q108", "QV108", "DLQ108", nullptr},
    {TYPE_QV108F, "Q108", "Q108", "Q108", "Q108", "QV108", "DLQ108", nullptr},
    FULL(TYPE_FY35, "FY35", "FY35"),
    FULL(TYPE_FY35X, "FY35", "FY35"),
    FULL(TYPE_DOV, "DOV", "MRX"),
    FULL(TYPE_HLM6, "HLM", "HLM"),
    FULL(TYPE_HLMP, "HLM", "HLM"),
    FULL(TYPE_QV97, "Q97", "QV97"),
    FULL(TYPE_LP45, "LP45", "LP45"),
    {TYPE_IRV3, nullptr, "IRV", "", nullptr, nullptr, nullptr, nullptr},
    FULL(TYPE_TX38, "TX38", "TX38"),
    FULL(TYPE_HLMV, "HLM", "HLM"),
    FULL(TYPE_QV99, "Q99", "QV99"),
    FULL(TYPE_QV20B, "Q20B", "QV20B"),
    // The soft controller: no simulation.
    {TYPE_MRX_SPS, "SPS", nullptr, "SPS", "SPS", "MRX", "DLSPS", "MTSPS"},
    // Sinta couplers and modules: server and description only; the modules share
    // one server.
    {TYPE_SN40_C2, "SNK", nullptr, "SNK2", nullptr, nullptr, nullptr, nullptr},
    {TYPE_SN40_C1, "SNK", nullptr, "SNK1", nullptr, nullptr, nullptr, nullptr},
    {TYPE_SN40_C3, "SNK", nullptr, "SNK3", nullptr, nullptr, nullptr, nullptr},
    {TYPE_SN40_C4, "SNK", nullptr, "SNK4", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ20, "SNM", nullptr, "SNM20", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ22, "SNM", nullptr, "SNM22", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ25, "SNM", nullptr, "SNM25", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ26, "SNM", nullptr, "SNM26", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ30, "SNM", nullptr, "SNM30", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ31, "SNM", nullptr, "SNM31", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ35, "SNM", nullptr, "SNM35", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ36, "SNM", nullptr, "SNM36", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ40, "SNM", nullptr, "SNM40", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ41, "SNM", nullptr, "SNM41", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ42, "SNM", nullptr, "SNM42", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ43, "SNM", nullptr, "SNM43", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ44, "SNM", nullptr, "SNM44", nullptr, nullptr, nullptr, nullptr},
    {TYPE_UJ45, "SNM", nullptr, "SNM45", nullptr, nullptr, nullptr, nullptr},
};

#undef FULL

// The version lists; the position is the list index, the first type names the probe.
// Unused places hold 0 after the first type (type 0 is always a list's first type).
struct SList
{
    // Initialisers shorter than four leave the remaining places 0. The HLM list fills all four, so
    // a fifth type would need a longer array together with the matching loop bound in ListIndex.
    int nTypes[4];
};
// Row order matters here, unlike in kStems: a row put in the middle shifts the index of every list
// after it. A shared server stem does not imply a shared list: TYPE_QV92 uses the server stem
// "Q90S" like TYPE_QV90, yet has list 25 of its own while TYPE_QV90 is in list 2.
const SList kLists[] = {
    {{TYPE_QV40}},
    {{TYPE_QV50, TYPE_QV50_2}},
    {{TYPE_QV90, TYPE_QV90D}},
    {{TYPE_QV90P, TYPE_QV92C}},
    {{TYPE_WD40}},
    {{TYPE_NPX}},
    {{TYPE_QV41}},
    {{TYPE_QV42}},
    {{TYPE_QV40B}},
    {{TYPE_IRV1}},
    {{TYPE_QV94}},
    {{TYPE_QV52}},
    {{TYPE_QV40WH}},
    {{TYPE_QV800}},
    {{TYPE_QV816}},
    {{TYPE_QV98}},
    {{TYPE_IRV2}},
    {{TYPE_QV90S}},
    {{TYPE_VN816}},
    {{TYPE_N280}},
    {{TYPE_MRX, TYPE_RWBX}},
    {{TYPE_FY45}},
    {{TYPE_WD45}},
    {{TYPE_QV45}},
    {{TYPE_OQX}},
    {{TYPE_QV92}},
    {{TYPE_QV92P}},
    {{TYPE_MRX_E}},
    {{TYPE_WKO}},
    {{TYPE_QV50A, TYPE_QV50B}},
    {{TYPE_HLM4, TYPE_HLM6, TYPE_HLMP, TYPE_HLMV}},
    {{TYPE_KLD96}},
    {{TYPE_QV108, TYPE_QV108F}},
    {{TYPE_FY35, TYPE_FY35X}},
    {{TYPE_DOV}},
    {{TYPE_QV97}},
    {{TYPE_LP45}},
    {{TYPE_IRV3}},
    {{TYPE_TX38}},
    {{TYPE_QV99}},
    {{TYPE_QV20B}},
    {{TYPE_MRX_SPS}},
    {{TYPE_SN40_C2}},
    {{TYPE_SN40_C1}},
    {{TYPE_SN40_C3}},
    {{TYPE_SN40_C4}},
    {{TYPE_UJ20}},
    {{TYPE_UJ22}},
    {{TYPE_UJ25}},
    {{TYPE_UJ26}},
    {{TYPE_UJ30}},
    {{TYPE_UJ31}},
    {{TYPE_UJ35}},
    {{TYPE_UJ36}},
    {{TYPE_UJ40}},
    {{TYPE_UJ41}},
    {{TYPE_UJ42}},
    {{TYPE_UJ43}},
    {{TYPE_UJ44}},
    {{TYPE_UJ45}},
};
// The array takes its size from its rows, but ListIndex and ListType are bounded by kListCount. A
// larger constant would let them read past the end, a smaller one would hide the last lists.
static_assert(std::size(kLists) == kListCount);

} // namespace

// The result points into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const SSupportStems* FindStems(int type)
{
    // The first matching row wins; a second row for the same type would never be reached.
    for (const SSupportStems& s : kStems)
        if (s.nType == type)
            return &s;
    // Null means the type has no row at all. A type with a row can still have null stems, as
    // TYPE_IRV1 has for its server, so callers check both.
    return nullptr;
}

// Several types can give the same index: TYPE_QV50 and TYPE_QV50_2 both give 1.
int ListIndex(int type)
{
    // Type 0 is accepted only in the first place, because the unused places are 0 too. Without
    // that condition, a search for 0 could stop at the padding of an unrelated one-type list.
    for (int i = 0; i < kListCount; ++i)
        for (int k = 0; k < 4; ++k)
            if (kLists[i].nTypes[k] == type && (k == 0 || type != 0))
                return i;
    // ListType answers -1 for this value, so the two calls can be chained without a check between
    // them.
    return -1;
}

// Gives the list's first type, which need not be the one ListIndex was asked for: TYPE_QV50_2
// leads to index 1, and index 1 leads back to TYPE_QV50.
int ListType(int index)
{
    // The range test comes before the array access, so a negative index or kListCount itself gives
    // -1 and reads nothing.
    return (index >= 0 && index < kListCount) ? kLists[index].nTypes[0] : -1;
}

// A help stem in the table is necessary but not sufficient, so callers should ask here instead of
// testing pszHelp themselves.
bool HasDeviceHelp(int type)
{
    // Null for a type without a row; the test of s must therefore stay first in the condition
    // below.
    const SSupportStems* s = FindStems(type);
    // The family tests overrule the table: a type they pick out gets false even when FULL gave its
    // row a help stem.
    return s && s->pszHelp && !IsQv800Type(type) && type != TYPE_QV98 && !IsHlmType(type) && !IsQv108Type(type);
}

} // namespace supporttable
