// Product data of the device support: file stems per type and the version lists.
#include "devmodel/supporttable.h"

#include <iterator>

namespace supporttable {

namespace {

// A family with every file: server, simulation server, description, text libraries,
// description data file and help all named by one stem.
#define FULL(type, stem, model)                                                                                        \
    {                                                                                                                  \
        type, stem, stem, stem, stem, model, "DL" stem, "MT" stem                                                      \
    }

const SSupportStems kStems[] = {
    FULL(0, "Q40", "QV40"),
    FULL(1, "Q50", "QV50"),
    FULL(2, "Q90S", "QV90"),
    FULL(3, "Q90P", "QV90P"),
    FULL(4, "W40", "WD40"),
    FULL(5, "NPX", "NPX"),
    FULL(6, "Q41", "QV41"),
    FULL(7, "Q42", "QV42"),
    FULL(8, "Q4B", "QV40B"),
    // Irv: only a simulation server; the description stem is empty (not absent).
    {9, nullptr, "IRV", "", nullptr, nullptr, nullptr, nullptr},
    FULL(10, "Q94", "QV94"),
    FULL(11, "Q52", "QV52"),
    FULL(12, "Q4W", "QV40WH"),
    FULL(13, "Q800", "QV800"),
    FULL(14, "Q816", "QV816"),
    // QV98: version-less server; "DTQ98L<vv>.DLL" holds the versions; no help.
    {16, "Q98", "Q98", "Q98", "Q98", "QV98", "DLQ98", nullptr},
    {17, nullptr, "IRV", "", nullptr, nullptr, nullptr, nullptr},
    FULL(18, "Q9S", "QV90S"),
    FULL(19, "V816", "VN816"),
    FULL(20, "N280", "N280"),
    FULL(21, "MRX", "MRX"),
    FULL(22, "FY45", "FY45"),
    FULL(23, "WD45", "WD45"),
    FULL(24, "Q45", "QV45"),
    FULL(25, "Q90S", "QV90"),
    FULL(26, "Q90P", "QV90P"),
    FULL(27, "OQX", "OQX"),
    // Qv92: the servers, descriptions and description data of types 2 and 3, text
    // libraries of their own.
    {28, "Q90S", "Q90S", "Q90S", "Q92", "QV90", "DLQ90S", "MTQ90S"},
    {29, "Q90P", "Q90P", "Q90P", "Q92P", "QV90P", "DLQ90P", "MTQ90P"},
    FULL(30, "MRXE", "MRX"),
    FULL(31, "WKO", "MRX"),
    FULL(32, "MRX", "MRX"),
    FULL(35, "Q5A", "QV50A"),
    FULL(36, "HLM", "HLM"),
    FULL(37, "KLD", "KLD96"),
    FULL(38, "Q50", "QV50"),
    FULL(39, "Q5A", "QV50A"),
    // QV108: version-less names, no help.
    {40, "Q108", "Q108", "Q108", "Q108", "QV108", "DLQ108", nullptr},
    {41, "Q108", "Q108", "Q108", "Q108", "QV108", "DLQ108", nullptr},
    FULL(42, "FY35", "FY35"),
    FULL(43, "FY35", "FY35"),
    FULL(44, "DOV", "MRX"),
    FULL(45, "HLM", "HLM"),
    FULL(46, "HLM", "HLM"),
    FULL(47, "Q97", "QV97"),
    FULL(48, "LP45", "LP45"),
    {49, nullptr, "IRV", "", nullptr, nullptr, nullptr, nullptr},
    FULL(50, "TX38", "TX38"),
    FULL(51, "HLM", "HLM"),
    FULL(52, "Q99", "QV99"),
    FULL(53, "Q20B", "QV20B"),
    FULL(100, "SPS", "MRX"),
    // Sinta couplers and modules: server and description only; the modules share
    // one server.
    {1000, "SNK", nullptr, "SNK2", nullptr, nullptr, nullptr, nullptr},
    {1001, "SNK", nullptr, "SNK1", nullptr, nullptr, nullptr, nullptr},
    {1003, "SNK", nullptr, "SNK3", nullptr, nullptr, nullptr, nullptr},
    {1004, "SNK", nullptr, "SNK4", nullptr, nullptr, nullptr, nullptr},
    {1020, "SNM", nullptr, "SNM20", nullptr, nullptr, nullptr, nullptr},
    {1022, "SNM", nullptr, "SNM22", nullptr, nullptr, nullptr, nullptr},
    {1025, "SNM", nullptr, "SNM25", nullptr, nullptr, nullptr, nullptr},
    {1026, "SNM", nullptr, "SNM26", nullptr, nullptr, nullptr, nullptr},
    {1030, "SNM", nullptr, "SNM30", nullptr, nullptr, nullptr, nullptr},
    {1031, "SNM", nullptr, "SNM31", nullptr, nullptr, nullptr, nullptr},
    {1035, "SNM", nullptr, "SNM35", nullptr, nullptr, nullptr, nullptr},
    {1036, "SNM", nullptr, "SNM36", nullptr, nullptr, nullptr, nullptr},
    {1040, "SNM", nullptr, "SNM40", nullptr, nullptr, nullptr, nullptr},
    {1041, "SNM", nullptr, "SNM41", nullptr, nullptr, nullptr, nullptr},
    {1042, "SNM", nullptr, "SNM42", nullptr, nullptr, nullptr, nullptr},
    {1043, "SNM", nullptr, "SNM43", nullptr, nullptr, nullptr, nullptr},
    {1044, "SNM", nullptr, "SNM44", nullptr, nullptr, nullptr, nullptr},
    {1045, "SNM", nullptr, "SNM45", nullptr, nullptr, nullptr, nullptr},
};

#undef FULL

// The version lists; the position is the list index, the first type names the probe.
// Unused places hold 0 after the first type (type 0 is always a list's first type).
struct SList
{
    int nTypes[4];
};
const SList kLists[] = {
    {{0}},
    {{1, 38}},
    {{2, 25}},
    {{3, 26}},
    {{4}},
    {{5}},
    {{6}},
    {{7}},
    {{8}},
    {{9}},
    {{10}},
    {{11}},
    {{12}},
    {{13}},
    {{14}},
    {{16}},
    {{17}},
    {{18}},
    {{19}},
    {{20}},
    {{21, 32}},
    {{22}},
    {{23}},
    {{24}},
    {{27}},
    {{28}},
    {{29}},
    {{30}},
    {{31}},
    {{35, 39}},
    {{36, 45, 46, 51}},
    {{37}},
    {{40, 41}},
    {{42, 43}},
    {{44}},
    {{47}},
    {{48}},
    {{49}},
    {{50}},
    {{52}},
    {{53}},
    {{100}},
    {{1000}},
    {{1001}},
    {{1003}},
    {{1004}},
    {{1020}},
    {{1022}},
    {{1025}},
    {{1026}},
    {{1030}},
    {{1031}},
    {{1035}},
    {{1036}},
    {{1040}},
    {{1041}},
    {{1042}},
    {{1043}},
    {{1044}},
    {{1045}},
};
static_assert(std::size(kLists) == kListCount);

} // namespace

const SSupportStems* FindStems(int type)
{
    for (const SSupportStems& s : kStems)
        if (s.nType == type)
            return &s;
    return nullptr;
}

int ListIndex(int type)
{
    for (int i = 0; i < kListCount; ++i)
        for (int k = 0; k < 4; ++k)
            if (kLists[i].nTypes[k] == type && (k == 0 || type != 0))
                return i;
    return -1;
}

int ListType(int index)
{
    return (index >= 0 && index < kListCount) ? kLists[index].nTypes[0] : -1;
}

} // namespace supporttable
