// The emulator's ISO 1745 unit answering request bodies straight from its line (no
// framing, no driver): values outside what the addressed place holds get the unit's
// refusal of a bad value, never a value cut into 16 bits.
#include "common/testpaths.h"

#include "devices/famdata.h"
#include "line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A line with one QV816 unit at address 1, as the emulator starts it.
std::unique_ptr<CEmulatedLine> NewLine()
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/qv800.fam", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    famdata::Family family;
    std::string error;
    EXPECT_TRUE(famdata::ParseFamily(source, "Q816", family, error)) << error;
    IsoUnitConfig config;
    config.address = 1;
    config.stem = "Q816";
    auto unit = std::make_unique<CIsoUnit>();
    EXPECT_TRUE(unit->Init(family, config, error)) << error;
    auto line = std::make_unique<CEmulatedLine>(true);
    line->AddIsoUnit(std::move(unit));
    return line;
}

// Each row a sequence of requests to unit 1 and the answer to each. Group 2, instance 0:
// the unit's single values from code 23 on; instance 92 of group 1: the words block of
// the first channel (written from code 71 on).
TEST(IsoUnitRequests, ValuesOutsideTheirPlaceAreRefusedAsBadValues)
{
    struct Step
    {
        const char* request;
        const char* answer;
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"a single within a word reads as its whole part",
         {{"g02000025,1234.7", "="}, {"r02000025", "=1234"}, {"g02000025,-32768", "="}, {"r02000025", "=-32768"}}},
        {"a single beyond a word, read as a word",
         {{"g02000025,200005", "="}, {"r02000025", "?105"}, {"f02000025", "=200005"}}},
        {"a single beyond a word in a record of words",
         {{"g02000025,200005", "="}, {"W020000239.09", "?105"}, {"g02000025,-32769", "="}, {"W02000023", "?105"}}},
        {"a word of a block beyond a word",
         {{"w015C0071,200005", "?105"}, {"w015C0071,32768", "?105"}, {"w015C0071,-32768", "="}}},
        {"a value beyond a float, the value before kept",
         {{"g02000025,7", "="}, {"g02000025,1e39", "?105"}, {"w02000025,-1e39", "?105"}, {"r02000025", "=7"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<CEmulatedLine> line = NewLine(); // a fresh unit for each row
        for (const Step& step : row.steps) {
            const CEmulatedLine::IsoReply reply = line->HandleIso(1, step.request);
            EXPECT_EQ(reply.silent ? "(silent)" : reply.body, step.answer) << step.request;
        }
    }
}

} // namespace
