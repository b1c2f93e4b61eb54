// Order codes: composing and decoding every type with every valid option
// combination, the decoding rules at their edges and the raw-code separators.
#include "devicetest.h"

#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "platform/paths.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// One combination of options for a test to compose. Every field starts at zero, so a test sets
// just the ones it varies, and `{}` stands for a type with no option chosen. Type and version are
// not part of it, RoundTrip takes them separately.
struct SOptions
{
    int connector = 0, power = 0, bus = 0, input = 0, output = 0, option = 0, swOption = 0;
    int hwOption = 0, hwVersion = 0;
    // Only HlmCombinations gives these other values than zero, but ExpectSameOptions compares them
    // for the other types too.
    int out2 = 0, out3 = 0, out4 = 0, in1 = 0, in2 = 0, in3 = 0;
};

// A field added to SOptions has to be copied here and listed in ExpectSameOptions as well,
// otherwise the loops would vary it without testing anything.
void Apply(CDeviceType& d, const SOptions& o)
{
    d.m_nConnector = o.connector;
    d.m_nPower = o.power;
    d.m_nBus = o.bus;
    d.m_nInput = o.input;
    d.m_nOutput = o.output;
    d.m_nOption = o.option;
    d.m_nSwOption = o.swOption;
    d.m_nHwOption = o.hwOption;
    d.m_nHwVersion = o.hwVersion;
    d.m_nHlmOut2 = o.out2;
    d.m_nHlmOut3 = o.out3;
    d.m_nHlmOut4 = o.out4;
    d.m_nHlmIn1 = o.in1;
    d.m_nHlmIn2 = o.in2;
    d.m_nHlmIn3 = o.in3;
}

// Text for a failed comparison. The HLM outputs and inputs are not in it, so two lines that read
// alike point to a difference in one of those fields.
std::string Describe(const CDeviceType& d)
{
    return "type " + std::to_string(d.m_nType) + " v" + std::to_string(d.m_nOpVersion) + " code '" + d.m_strHwCode +
           "' con " + std::to_string(d.m_nConnector) + " pow " + std::to_string(d.m_nPower) + " bus " +
           std::to_string(d.m_nBus) + " in " + std::to_string(d.m_nInput) + " out " + std::to_string(d.m_nOutput) +
           " opt " + std::to_string(d.m_nOption) + " sw " + std::to_string(d.m_nSwOption) + " hwo " +
           std::to_string(d.m_nHwOption) + " hwv " + std::to_string(d.m_nHwVersion);
}

// Compares the type and the fifteen options through pointers to members. The version is not
// compared, because a code is decoded under the version the descriptor already has.
void ExpectSameOptions(const CDeviceType& built, const CDeviceType& decoded)
{
    const int CDeviceType::*fields[] = {
        &CDeviceType::m_nType,     &CDeviceType::m_nConnector, &CDeviceType::m_nPower,   &CDeviceType::m_nBus,
        &CDeviceType::m_nInput,    &CDeviceType::m_nOutput,    &CDeviceType::m_nOption,  &CDeviceType::m_nSwOption,
        &CDeviceType::m_nHwOption, &CDeviceType::m_nHwVersion, &CDeviceType::m_nHlmOut2, &CDeviceType::m_nHlmOut3,
        &CDeviceType::m_nHlmOut4,  &CDeviceType::m_nHlmIn1,    &CDeviceType::m_nHlmIn2,  &CDeviceType::m_nHlmIn3};
    for (auto field : fields)
        if (built.*field != decoded.*field) {
            // One report for a pair is enough, as the text shows both descriptors. The failure is
            // not fatal, so the combinations after this one still run.
            ADD_FAILURE() << "built   " << Describe(built) << "\ndecoded " << Describe(decoded);
            return;
        }
}

// Composes the code of `type` with the options, decodes it again in the same
// descriptor (as the selection grid does) and checks that type and options survive.
int RoundTrip(int type, int version, const SOptions& o)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = version;
    Apply(d, o);
    // The flags must fit the type before the code is composed and read: decoding looks at the flag
    // held at that moment, as the last part of QvFiftyRulesFromVersionFour shows.
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    // The copy is taken after composing because BuildOrderCode may bring options into range. A
    // QV50 of version 5 with bus 3 and option 4, for example, leaves it with 1 and 1, and those
    // are the values the code stands for.
    const CDeviceType built = d;
    d.SetFromOrderCode(false);
    ExpectSameOptions(built, d);
    // Counts a combination that was run, whether or not it matched; a mismatch has already been
    // reported.
    return 1;
}

// Both ends are included: Range(0, 2) gives 0, 1, 2 and Range(0, 0) a single 0. A last value below
// the first gives an empty list, so a loop over it would test nothing.
std::vector<int> Range(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

// Valid (bus, option) pairs where position 9 carries the bus and decoding takes
// the option from the same digit.
std::vector<std::pair<int, int>> BusOptionPairs()
{
    std::vector<std::pair<int, int>> pairs;
    // Digit 2 comes back as option 1, each other digit as the option of the same number: (0,0),
    // (1,1), (2,1), (3,3) up to (8,8). The pair of digit 8 has to stay last, since
    // OrdinaryCombinations removes it by position.
    for (int d = 0; d <= 8; ++d)
        pairs.emplace_back(d, d == 2 ? 1 : d);
    return pairs;
}

// Runs the types whose options can be combined freely apart from a few exclusions. Bus and option
// are chosen as a pair, since one digit carries both and independent values could not both
// survive. With nine pairs and no exclusion this makes 3 * 2 * 4 * 9 * 3 * 3 = 1944 combinations
// for one type and version.
int OrdinaryCombinations(int type, int version)
{
    int count = 0;
    // The types that have no supply choice with output 4. TYPE_QV52 belongs to them, but is
    // missing from the pair list for version 4 below and loses only digit 8 there.
    const bool qv50 =
        type == TYPE_QV50 || type == TYPE_QV52 || type == TYPE_QV50A || type == TYPE_QV50_2 || type == TYPE_QV50B;
    const bool compact = type == TYPE_QV40B || type == TYPE_QV40WH;
    std::vector<std::pair<int, int>> pairs;
    if (type == TYPE_QV90S)
        pairs = {{2, 1}};
    else if (type == TYPE_QV20B)
        for (int b = 0; b <= 8; ++b)
            pairs.emplace_back(b, 9);
    else if ((type == TYPE_QV50 || type == TYPE_QV50A || type == TYPE_QV50_2 || type == TYPE_QV50B) && version >= 4)
        pairs = {{0, 0}, {1, 1}, {0, 1}};
    else if (compact)
        for (int d : {0, 1, 3, 4, 5, 6, 7, 8})
            pairs.emplace_back(d, d);
    else
        pairs = BusOptionPairs();
    if (type == TYPE_QV52 && version >= 4)
        pairs.pop_back(); // from version 4 the QV 50 line reads '8' as option 1 without interface
    // The compact types also have option 9, which goes with no interface, so bus and option differ
    // in this pair.
    if (compact)
        pairs.emplace_back(0, 9);
    // These types are composed with software options 1 and 2 only. The QV9P rows of
    // ADevicesCodeComposesBackToItself show why zero is no choice there: a '0' at position 11 is
    // read as option 1.
    const std::vector<int> swOptions = (type == TYPE_QV90P || type == TYPE_QV92C || type == TYPE_QV92P)
                                           ? std::vector<int>{1, 2}
                                           : std::vector<int>{0, 1, 2};
    // Outputs go in steps of two because position 7 holds output and supply as one sum: output 6
    // with supply 1 is '7', output 4 with supply 1 is '5'.
    for (int connector : Range(0, 2))
        for (int power : {0, 1})
            for (int output : {0, 2, 4, 6})
                for (const auto& [bus, option] : pairs)
                    for (int input : Range(0, 2))
                        for (int sw : swOptions) {
                            if (qv50 && output == 4 && power == 1)
                                continue; // the QV 50 line has no supply choice with output 4
                            if (type == TYPE_QV20B && bus == 1 && input != 2)
                                continue; // the interface brings the second input
                            SOptions o;
                            o.connector = connector;
                            o.power = power;
                            o.output = output;
                            o.bus = bus;
                            o.option = option;
                            o.input = input;
                            o.swOption = sw;
                            count += RoundTrip(type, version, o);
                        }
    return count;
}

// Runs the Sinta line, always at version 2. The software option takes ten values here and the
// input follows from it. A type with four outputs makes 3 * 2 * 4 * 9 * 10 = 2160 combinations,
// one with the fixed output 540.
int SintaLineCombinations(int type)
{
    int count = 0;
    // These two types exist with output 4 only, so no other value is composed for them.
    const std::vector<int> outputs =
        (type == TYPE_LP45 || type == TYPE_TX38) ? std::vector<int>{4} : std::vector<int>{0, 2, 4, 6};
    for (int connector : Range(0, 2))
        for (int power : {0, 1})
            for (int output : outputs)
                for (int bus : Range(0, 8))
                    for (int sw : Range(0, 9)) {
                        SOptions o;
                        o.connector = connector;
                        o.power = power;
                        o.output = output;
                        o.bus = bus;
                        o.swOption = sw;
                        // Input and software option are not independent, so the input is derived
                        // to match. TYPE_FY45 and TYPE_WD45 have input 0 with software option 0
                        // and input 2 otherwise. TYPE_QV45 has input 1 for software options 0 and
                        // 1, and input 2 from 2 on. The remaining types keep input 0.
                        if (type == TYPE_FY45 || type == TYPE_WD45)
                            o.input = sw != 0 ? 2 : 0;
                        else if (type == TYPE_QV45)
                            o.input = sw >= 2 ? 2 : 1;
                        count += RoundTrip(type, 2, o);
                    }
    return count;
}

// One type makes 2 * 3 * 2 * 12 * 12 * 10 = 17280 combinations, which is why the remaining five
// positions are derived from the loop values instead of getting loops of their own.
int HlmCombinations(int type)
{
    // Every hardware option, software option and output 2/3 and input 2 code in both
    // version ranges; the single-digit positions run through their digits alongside.
    int count = 0;
    for (int version : {2, 3})
        for (int hwOption : Range(0, 2))
            for (int sw : {0, 1})
                for (int out2 : Range(0, 11))
                    for (int out3 : Range(0, 11))
                        for (int in2 : Range(0, 9)) {
                            // The offsets 0, 1, 3, 5 and 7 give the five derived digits different
                            // values in every combination, so a decoder that mixes up two of these
                            // positions is noticed. With out2 = 11, out3 = 11 and in2 = 9, k is 31
                            // and the digits are power 1, option 2, out4 4, in1 6 and in3 8.
                            const int k = out2 + out3 + in2;
                            SOptions o;
                            o.hwOption = hwOption;
                            o.swOption = sw;
                            o.power = k % 10;
                            o.option = (k + 1) % 10;
                            o.out2 = out2;
                            o.out3 = out3;
                            o.out4 = (k + 3) % 10;
                            o.in1 = (k + 5) % 10;
                            o.in2 = in2;
                            o.in3 = (k + 7) % 10;
                            count += RoundTrip(type, version, o);
                        }
    return count;
}

} // namespace

using OrderCodeTest = DeviceTest;

// Each group below calls RoundTrip with the options its types can carry. A new type has to join
// the group whose rules it follows, since a combination its code cannot express would come back
// changed.
TEST_F(OrderCodeTest, EveryTypeRoundTripsWithEveryValidOptionCombination)
{
    // Adds up what the helpers return, for the check at the end.
    int combinations = 0;
    for (int type : {TYPE_QV40,  TYPE_QV50,  TYPE_QV90,   TYPE_QV90P, TYPE_WD40, TYPE_QV41,  TYPE_QV42,  TYPE_QV40B,
                     TYPE_QV94,  TYPE_QV52,  TYPE_QV40WH, TYPE_QV90S, TYPE_N280, TYPE_QV90D, TYPE_QV92C, TYPE_QV92,
                     TYPE_QV92P, TYPE_QV50A, TYPE_QV50_2, TYPE_QV50B, TYPE_QV97, TYPE_QV99,  TYPE_QV20B})
        for (int version : {1, 4})
            combinations += OrdinaryCombinations(type, version);
    // Version is no parameter here, SintaLineCombinations fixes it.
    for (int type : {TYPE_FY45, TYPE_WD45, TYPE_QV45, TYPE_FY35, TYPE_FY35X, TYPE_LP45, TYPE_TX38})
        combinations += SintaLineCombinations(type);
    for (int type : {TYPE_QV800, TYPE_QV816, TYPE_VN816})
        for (int output : Range(0, 3))
            for (int bus : Range(0, 7)) {
                SOptions o;
                o.output = output;
                o.bus = bus;
                combinations += RoundTrip(type, 1, o);
            }
    for (int hw : Range(0, 2))
        for (int power : Range(0, 3))
            for (int output : Range(0, 2))
                for (int bus : Range(0, 9))
                    for (int option : Range(0, 9)) {
                        // Supply and output share one decimal digit as power + 4 * output. Output
                        // 2 with power 1 is 9 and still fits, with power 2 it would be 10. That
                        // leaves 4 + 4 + 2 = 10 pairs for each hardware version.
                        if (power + 4 * output > 9)
                            continue;
                        SOptions o;
                        o.connector = 1;
                        o.hwVersion = hw;
                        o.power = power;
                        o.output = output;
                        o.bus = bus;
                        o.option = option;
                        combinations += RoundTrip(TYPE_QV98, 1, o);
                    }
    for (int type : {TYPE_MRX, TYPE_MRX_E, TYPE_WKO, TYPE_DOV})
        for (int input : {2, 3, 6, 7}) {
            SOptions o;
            o.input = input;
            // The bus has to fit the type, as position 9 tells such types apart: a QVVC code with
            // '2' there decodes to TYPE_WKO, one with '0' to TYPE_MRX. TYPE_MRX is the case that
            // falls through to 0.
            o.bus = type == TYPE_MRX_E ? 1 : type == TYPE_WKO ? 2 : type == TYPE_DOV ? 3 : 0;
            combinations += RoundTrip(type, 1, o);
        }
    for (int input : {2, 3, 6, 7})
        for (int bus : {3, 4}) {
            // For this type the bus is a real choice between 3 and 4, so it gets a loop of its
            // own.
            SOptions o;
            o.input = input;
            o.bus = bus;
            combinations += RoundTrip(TYPE_OQX, 1, o);
        }
    for (int input : {2, 3}) {
        SOptions o;
        o.input = input;
        combinations += RoundTrip(TYPE_NPX, 1, o);
    }
    for (int type : {TYPE_HLM4, TYPE_KLD96, TYPE_HLM6, TYPE_HLMV})
        combinations += HlmCombinations(type);
    // These types are run with every option at zero, one combination each.
    for (int type : {TYPE_IRV1, TYPE_IRV2, TYPE_QV108, TYPE_QV108F, TYPE_IRV3})
        combinations += RoundTrip(type, 1, {});
    {
        // The soft controller's code has letters where ordinary codes carry options;
        // it still decodes to the same device.
        CDeviceType d;
        // RoundTrip does not fit here, because it compares option by option. The 'S' at position 7
        // is read like a digit: DecodingEdges expects supply 1 and output 2 from
        // QVVC-SPS-00000-000.
        d.m_nType = TYPE_MRX_SPS;
        d.m_nOpVersion = 2;
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        const CDeviceType built = d;
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, TYPE_MRX_SPS);
        // Brings the flags in line with the decoded type, so that the whole descriptors are
        // compared in the same state as the copy.
        d.UpdateFamilyFlags();
        EXPECT_TRUE(d == built);
    }
    for (int type : {TYPE_SN40_C2, TYPE_SN40_C1, TYPE_SN40_C3, TYPE_SN40_C4})
        for (int sw : {0, 1}) {
            SOptions o;
            o.power = 1;
            // The bus is fixed by the coupler type. SN40-113-10000-000 decodes to TYPE_SN40_C3
            // with bus 3, the digit at position 7, so another bus would come back as another
            // coupler.
            o.bus = type == TYPE_SN40_C2 ? 2 : type == TYPE_SN40_C1 ? 1 : type == TYPE_SN40_C3 ? 3 : 4;
            o.swOption = sw;
            combinations += RoundTrip(type, 1, o);
        }
    for (int type : {TYPE_UJ20, TYPE_UJ22, TYPE_UJ25, TYPE_UJ26, TYPE_UJ30, TYPE_UJ31, TYPE_UJ35, TYPE_UJ36, TYPE_UJ40,
                     TYPE_UJ41}) {
        // Relies on the numeric order of the type constants: TYPE_UJ40 and the types numbered
        // above it have an input choice, and so does TYPE_UJ20.
        const bool inputs = type == TYPE_UJ20 || type >= TYPE_UJ40;
        // One running value serves every module. It becomes the input for modules with inputs (0
        // to 2) and the output for TYPE_UJ25 (0 to 1); the others run once with 0. The ten modules
        // make 3 * 3 + 2 + 6 = 17 round trips.
        for (int v : Range(0, inputs ? 2 : type == TYPE_UJ25 ? 1 : 0)) {
            SOptions o;
            o.power = 1;
            o.bus = 2;
            o.input = inputs ? v : 0;
            o.output = type == TYPE_UJ25 ? v : 0;
            combinations += RoundTrip(type, 2, o);
        }
    }
    // A lower bound that catches loops which no longer run. It is no exact count, so adding a type
    // does not change it; the HLM types alone make 4 * 17280 = 69120.
    EXPECT_GT(combinations, 10000);
}

// A code read from a device, decoded and composed again keeping its digits (as reading a
// project file and the selection grid do), is the same code with the same options: no
// character the device carries is lost or replaced.
TEST_F(OrderCodeTest, ADevicesCodeComposesBackToItself)
{
    struct
    {
        const char* code;
        int swOption; // as decoded
    } const cases[] = {
        {"QV90-001-00110-000", 1}, // software option 1 and supply 1 of a QV 90
        {"QV90-000-10200-000", 2}, // RS-485 and software option 2
        {"QV90-000-00S00-000", 2}, // the letter of software option 2
        {"QV9P-000-00010-000", 1}, // the programmer's standard software: 8 programs
        {"QV9P-000-00110-000", 1}, //
        {"QV9P-001-00210-000", 2}, // 16 programs
        {"QV9P-000-20S10-000", 2}, // Profibus, the letter of 16 programs
        {"QV92-000-00100-000", 1}, //
        {"QV52-000-00300-000", 0}, // a QV 52's '3', which stands for no software option
    };
    // Every row starts from a fresh descriptor, so nothing but the code itself decides type and
    // options.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CDeviceType d;
        d.m_strHwCode = c.code;
        d.SetFromOrderCode(false);
        // The type has just come from the code, so the flags have to be renewed before composing.
        d.UpdateFamilyFlags();
        EXPECT_EQ(d.m_nSwOption, c.swOption);
        const CDeviceType decoded = d;
        // Keeping the digits matters because several characters can stand for one option. '2' and
        // 'S' at position 11 both decode to software option 2, so the option alone could not tell
        // which one the device carries.
        d.BuildOrderCode(true);
        EXPECT_EQ(d.m_strHwCode, c.code);
        // Composing must leave the options as they were, even where it keeps a character that does
        // not map to them one to one.
        ExpectSameOptions(decoded, d);
        // Decoded again: the same options.
        d.SetFromOrderCode(false);
        ExpectSameOptions(decoded, d);
    }
}

// Each part passes a newly made SEditions with just its own edition set, so the edition of the
// part before is not carried over in it.
TEST_F(OrderCodeTest, EditionDependentTypesRoundTripInTheirEdition)
{
    SEditions pardell;
    pardell.pardell = true;
    ApplyEditions(pardell);
    HlmCombinations(TYPE_HLMP);

    SEditions coriel;
    coriel.coriel = true;
    ApplyEditions(coriel);
    for (int input : {2, 3, 6, 7}) {
        SOptions o;
        o.input = input;
        RoundTrip(TYPE_RWBX, 1, o);
        // The edition's modular prefix stands for the RWBX only.
        CDeviceType d;
        // No RoundTrip here, since the type is meant to change: TYPE_MRX composes to a DRVC code,
        // and that decodes to TYPE_RWBX.
        d.m_nType = TYPE_MRX;
        d.m_nInput = input;
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        EXPECT_EQ(d.m_strHwCode.substr(0, 4), "DRVC");
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, TYPE_RWBX);
    }

    // Brisa: the Sinta line with the edition's fixed interface, and the JR58 codes
    // of couplers and every module.
    SEditions brisa;
    brisa.brisa = true;
    ApplyEditions(brisa);
    for (int type : {TYPE_QV45, TYPE_LP45})
        for (int output : {0, 2, 4, 6}) {
            // TYPE_LP45 has only output 4, as in SintaLineCombinations.
            if (type == TYPE_LP45 && output != 4)
                continue;
            SOptions o;
            o.output = output;
            o.connector = 1;
            o.power = 1;
            o.bus = 2;
            // Software option 0 goes with input 1 for TYPE_QV45 and with input 0 for TYPE_LP45,
            // the same rule that SintaLineCombinations applies.
            o.input = type == TYPE_QV45 ? 1 : 0;
            RoundTrip(type, 2, o);
        }
    for (int type : {TYPE_SN40_C2, TYPE_SN40_C1, TYPE_SN40_C3, TYPE_SN40_C4})
        for (int sw : {0, 1}) {
            SOptions o;
            o.power = 1;
            o.bus = type == TYPE_SN40_C2 ? 2 : type == TYPE_SN40_C1 ? 1 : type == TYPE_SN40_C3 ? 3 : 4;
            o.swOption = sw;
            RoundTrip(type, 1, o);
        }
    for (int type : {TYPE_UJ20, TYPE_UJ22, TYPE_UJ25, TYPE_UJ26, TYPE_UJ30, TYPE_UJ31, TYPE_UJ35, TYPE_UJ36, TYPE_UJ40,
                     TYPE_UJ41, TYPE_UJ42, TYPE_UJ43, TYPE_UJ44, TYPE_UJ45}) {
        const bool inputs = type == TYPE_UJ20 || type >= TYPE_UJ40;
        // TYPE_UJ45 has one input choice fewer than the other modules with inputs, so its values
        // end at 1.
        const int last = inputs ? (type == TYPE_UJ45 ? 1 : 2) : type == TYPE_UJ25 ? 1 : 0;
        for (int v : Range(0, last)) {
            SOptions o;
            o.power = 1;
            o.bus = 2;
            o.input = inputs ? v : 0;
            o.output = type == TYPE_UJ25 ? v : 0;
            RoundTrip(type, 2, o);
        }
    }
}

TEST_F(OrderCodeTest, TypesWithoutCodeOrOutsideTheirEdition)
{
    struct Row
    {
        int type;
        int decoded;
    };
    // Outside their editions these codes decode to "no type"; modules 1042-1045
    // exist only as JR58 codes of the Brisa edition; placeholders get the text
    // of a missing code, which names no type.
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    for (const Row r : {Row{TYPE_HLMP, CDeviceType::kNoType}, Row{TYPE_RWBX, TYPE_MRX},
                        Row{TYPE_UJ42, CDeviceType::kNoType}, Row{TYPE_UJ45, CDeviceType::kNoType},
                        Row{TYPE_QV75, CDeviceType::kNoType}, Row{TYPE_PLACEHOLDER33, CDeviceType::kNoType}}) {
        CDeviceType d;
        d.m_nType = r.type;
        // The descriptor is composed and decoded as in RoundTrip, but the type is expected to
        // differ afterwards, so only the type is checked.
        d.m_nOpVersion = 2;
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, r.decoded) << r.type;
        if (r.type == TYPE_QV75 || r.type == TYPE_PLACEHOLDER33) {
            // Checked before the comparison with the resource, because two empty strings would be
            // equal and the test would pass without any text having been loaded.
            EXPECT_FALSE(d.m_strHwCode.empty());
            EXPECT_EQ(d.m_strHwCode, LoadResString(62457));
        }
    }
    // The resource module is global, so it is taken back before the rest of the test and the tests
    // that follow.
    SetResourceModule(nullptr);
    // Type 99 keeps whatever code it has.
    CDeviceType n;
    n.m_nType = CDeviceType::kNoType;
    n.m_strHwCode = "abc";
    n.UpdateFamilyFlags();
    n.BuildOrderCode(false);
    EXPECT_EQ(n.m_strHwCode, "abc");
}

TEST_F(OrderCodeTest, IsoPrefixTieBetweenTypes14And19)
{
    // Two types share the prefix QV81, so the type held before decoding settles the tie. Starting
    // from an unrelated type gives TYPE_QV816, starting from TYPE_VN816 keeps that type.
    CDeviceType d;
    d.m_nType = TYPE_QV40;
    d.m_strHwCode = "QV81-000-30000-000";
    d.SetFromOrderCode(false);
    EXPECT_EQ(d.m_nType, TYPE_QV816);
    EXPECT_EQ(d.m_nBus, 3);

    d.m_nType = TYPE_VN816;
    d.SetFromOrderCode(false);
    EXPECT_EQ(d.m_nType, TYPE_VN816);

    // With the switch of TYPE_QV816 off, its row no longer takes part, and the same code gives
    // TYPE_VN816 even when starting from an unrelated type.
    g_options.m_devSwitches[DEV_QV816] = false;
    d.m_nType = TYPE_QV40;
    d.SetFromOrderCode(false);
    EXPECT_EQ(d.m_nType, TYPE_VN816);
}

TEST_F(OrderCodeTest, DecodingEdges)
{
    struct Row
    {
        const char* code;
        int type, bus, input, power, output;
    };
    // Positions count from 0 with the hyphens included. In QV40-005-10000-000 position 7 is '5',
    // which is output 4 plus supply 1, and position 9 is '1', the bus. Codes that name no type are
    // expected with zero options as well, even when they contain other digits, as
    // SN40-000-99900-000 does.
    const Row rows[] = {
        {"QVVC-000-20440-000", TYPE_WKO, 2, 2, 0, 0}, // '2' at 9, '4' at 11 and 12
        {"QVVC-000-00330-000", TYPE_MRX, 0, 7, 0, 0},
        {"QV40-007-00000-000", TYPE_QV40, 0, 0, 1, 6},    // '7' at position 7
        {"QV40-000-90000-000", TYPE_QV40, 0, 0, 0, 0},    // a 9 at position 9 is no interface
        {"qv40-005-10000-000", TYPE_QV40, 1, 0, 1, 4},    // letter case does not matter
        {"QVVC-SPS-00000-000", TYPE_MRX_SPS, 0, 0, 1, 2}, // 'S' read like an option digit
        {"70 20 110", TYPE_NPX, 0, 3, 0, 0},
        {"7020100", TYPE_NPX, 0, 2, 0, 0},
        {"70 30 106", TYPE_OQX, 3, 6, 0, 0},
        {"70 30 199", TYPE_OQX, 4, 3, 0, 0}, // unlisted article code
        {"ZZZZ-000-00000-000", CDeviceType::kNoType, 0, 0, 0, 0},
        {"SN40-113-10000-000", TYPE_SN40_C3, 3, 0, 1, 0},
        {"SN40-000-99900-000", CDeviceType::kNoType, 0, 0, 0, 0},
        {"JR58120000", CDeviceType::kNoType, 0, 0, 0, 0},         // JR58 only in the Brisa edition
        {"DRVC-000-00000-000", CDeviceType::kNoType, 0, 0, 0, 0}, // Coriel prefix outside that edition
        {"TQ50-000-00000-000", CDeviceType::kNoType, 0, 0, 0, 0}, // customer variant without the marker
        {"HLMP-C0100000000", CDeviceType::kNoType, 0, 0, 0, 0},   // Pardell row outside that edition
        {"QV50-000-00000-038", TYPE_QV50_2, 0, 0, 0, 0},
        {"QV40", TYPE_QV40, 0, 0, 0, 0}, // too short: positions read as the end
    };
    for (const Row& r : rows) {
        // A new descriptor for each row, because decoding can depend on the type and flags held
        // before.
        CDeviceType d;
        d.m_strHwCode = r.code;
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, r.type) << r.code;
        EXPECT_EQ(d.m_nBus, r.bus) << r.code;
        EXPECT_EQ(d.m_nInput, r.input) << r.code;
        EXPECT_EQ(d.m_nPower, r.power) << r.code;
        EXPECT_EQ(d.m_nOutput, r.output) << r.code;
        EXPECT_EQ(d.m_strHwCode, r.code) << "the field keeps its case";
    }

    // Composing type 31 writes '2' at position 9 again; '7' at 7 comes back too.
    CDeviceType w;
    w.m_strHwCode = "QVVC-000-20440-000";
    w.SetFromOrderCode(false);
    w.UpdateFamilyFlags();
    w.BuildOrderCode(false);
    EXPECT_EQ(w.m_strHwCode[9], '2');
    CDeviceType s;
    s.m_strHwCode = "QV40-007-00000-000";
    s.SetFromOrderCode(false);
    s.UpdateFamilyFlags();
    s.BuildOrderCode(false);
    EXPECT_EQ(s.m_strHwCode[7], '7');

    // The customer variant and the Coriel edition switch their rows on.
    SEditions e;
    e.customerVariant = true;
    e.coriel = true;
    ApplyEditions(e);
    // The first entry spells out std::pair so that the element type can be deduced; the others
    // then need only braces.
    for (const auto& [code, type] : {std::pair{"TQ50-000-00000-000", TYPE_QV50},
                                     {"TQ52-000-00000-000", TYPE_QV52},
                                     {"DRVC-000-00000-000", TYPE_RWBX}}) {
        CDeviceType d;
        d.m_strHwCode = code;
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, type) << code;
    }
}

TEST_F(OrderCodeTest, SpecialVersionAndKeptDigits)
{
    CDeviceType d;
    d.m_strHwCode = "QV40-000-00000-123";
    d.SetFromOrderCode(false);
    // The special version starts at position 16, so the '1' at position 15 is not part of it and
    // 123 gives 23.
    EXPECT_EQ(d.m_nSpecialVersion, 23);
    d.UpdateFamilyFlags();
    // Composing with kept digits writes the options into the old code: bus 1 puts '1' at position
    // 9, while the '77' and the suffix stay. Letters come out in upper case, so a12 becomes A12.
    d.m_strHwCode = "qv40-000-00077-a12";
    d.m_nBus = 1;
    d.m_nOption = 1;
    d.BuildOrderCode(true);
    EXPECT_EQ(d.m_strHwCode, "QV40-000-10077-A12");
    d.m_strHwCode = "QV40-000-00077-a1"; // not 18 characters: nothing is kept
    d.BuildOrderCode(true);
    EXPECT_EQ(d.m_strHwCode, "QV40-000-10000-000");
}

// A special version of more digits than any number holds decodes without overflow: it
// stays at the largest int, and the digits before it decode as usual.
TEST_F(OrderCodeTest, SpecialVersionOfEndlessDigitsStaysInRange)
{
    CDeviceType plain;
    plain.m_strHwCode = "QV40-000-00000-123";
    plain.SetFromOrderCode(false);
    const struct
    {
        // The first digit of the last group is skipped, so 0123456789 gives 123456789. The next
        // two rows sit on either side of the limit: 2147483647 is just reached, 2147483648 is held
        // at it. Further digits or a letter after that change nothing.
        const char* code;
        int special;
    } cases[] = {
        {"QV40-000-00000-0123456789", 123456789},
        {"QV40-000-00000-02147483647", 2147483647},
        {"QV40-000-00000-02147483648", 2147483647},
        {"QV40-000-00000-11111111111111111111111111115", 2147483647},
        {"QV40-000-00000-099999999999999999999x12", 2147483647},
    };
    for (const auto& c : cases) {
        CDeviceType d;
        d.m_strHwCode = c.code;
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, plain.m_nType) << c.code;
        EXPECT_EQ(d.m_nSpecialVersion, c.special) << c.code;
    }
}

TEST_F(OrderCodeTest, QvFiftyRulesFromVersionFour)
{
    // Option 1 without interface is written as '8' and read back as such.
    CDeviceType d;
    d.m_nType = TYPE_QV50;
    d.m_nOpVersion = 4;
    d.m_nBus = 0;
    d.m_nOption = 1;
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    EXPECT_EQ(d.m_strHwCode[9], '8');
    d.SetFromOrderCode(false);
    EXPECT_EQ(d.m_nBus, 0);
    EXPECT_EQ(d.m_nOption, 1);
    // Below version 4 the same digit is interface 8 with option 8.
    d.m_nOpVersion = 3;
    // The code is still the one composed above with '8' at position 9. Only the version has
    // changed, so the different result comes from the version alone.
    d.SetFromOrderCode(false);
    EXPECT_EQ(d.m_nBus, 8);
    EXPECT_EQ(d.m_nOption, 8);
    // Options above 1 become 1; the interface is limited to 1.
    d.m_nOpVersion = 5;
    d.m_nBus = 3;
    d.m_nOption = 4;
    // The limits are written back into the fields as well as into the code, so bus 3 and option 4
    // are gone afterwards.
    d.BuildOrderCode(false);
    EXPECT_EQ(d.m_nBus, 1);
    EXPECT_EQ(d.m_nOption, 1);
    EXPECT_EQ(d.m_strHwCode[9], '1');
    // A code ending in "49" with output 4: connector 1, no interface.
    CDeviceType e;
    e.m_nType = TYPE_QV50;
    e.m_nOpVersion = 2;
    // Without this call the flag of the QV50 family would not be set and the rule for "49" would
    // not apply, which is what the descriptor f below shows.
    e.UpdateFamilyFlags();
    e.m_strHwCode = "QV50-004-10000-049";
    e.SetFromOrderCode(false);
    EXPECT_EQ(e.m_nConnector, 1);
    EXPECT_EQ(e.m_nBus, 0);
    // The rule reads the family flag held before decoding: a descriptor of another
    // family skips it.
    CDeviceType f;
    f.m_nType = TYPE_QV40;
    f.UpdateFamilyFlags();
    f.m_strHwCode = "QV50-004-10000-049";
    f.SetFromOrderCode(false);
    EXPECT_EQ(f.m_nType, TYPE_QV50);
    EXPECT_EQ(f.m_nBus, 1);
}

TEST_F(OrderCodeTest, KeepTypeModuleContextAndEmptyCode)
{
    CDeviceType d;
    d.m_nType = TYPE_QV90;
    d.m_nHwVersion = 4;
    d.m_strHwCode = "ABCD-005-12100-000";
    // With true the type stays although no type has the prefix ABCD, and the digits are still
    // read: '5' at position 7 is output 4 plus supply 1, then come bus 1, input 2 and software
    // option 1. The hardware version set before is cleared.
    d.SetFromOrderCode(true);
    EXPECT_EQ(d.m_nType, TYPE_QV90);
    EXPECT_EQ(d.m_nPower, 1);
    EXPECT_EQ(d.m_nOutput, 4);
    EXPECT_EQ(d.m_nBus, 1);
    EXPECT_EQ(d.m_nInput, 2);
    EXPECT_EQ(d.m_nSwOption, 1);
    EXPECT_EQ(d.m_nHwVersion, 0);
    // The same code without keeping the type: the unknown prefix gives no type, and the '1' at
    // position 9 is no longer taken as bus.
    d.SetFromOrderCode(false);
    EXPECT_EQ(d.m_nType, CDeviceType::kNoType);
    EXPECT_EQ(d.m_nBus, 0);

    CDeviceType m;
    m.m_nType = TYPE_UJ22;
    // In module context the SN40 code leaves the module's type alone. Position 9 is '2' in both
    // codes below, yet the bus is first 0 and then 2, so it does not come from that digit here.
    m.m_bModuleContext = 1;
    m.m_nInput = 2;
    m.m_strHwCode = "SN40-000-20020-000";
    m.SetFromOrderCode(false);
    EXPECT_EQ(m.m_nType, TYPE_UJ22);
    EXPECT_EQ(m.m_nInput, 0);
    EXPECT_EQ(m.m_nPower, 0);
    EXPECT_EQ(m.m_nBus, 0);
    m.m_strHwCode = "SN40-000-22000-000";
    m.SetFromOrderCode(false);
    EXPECT_EQ(m.m_nBus, 2);

    CDeviceType e;
    e.m_nType = TYPE_QV42;
    e.m_nBus = 3;
    e.m_nSwOption = 2;
    e.m_nHwVersion = 1;
    e.m_nHlmIn3 = 4;
    // The code is empty. The options are reset to zero but the type stays, unlike with an unknown
    // code, which gives no type.
    e.SetFromOrderCode(false);
    EXPECT_EQ(e.m_nType, TYPE_QV42);
    EXPECT_EQ(e.m_nBus, 0);
    EXPECT_EQ(e.m_nSwOption, 0);
    EXPECT_EQ(e.m_nHwVersion, 0);
    EXPECT_EQ(e.m_nHlmIn3, 0);
}

TEST_F(OrderCodeTest, DefaultCodesOfEveryTypeDecodeToTheirType)
{
    std::vector<int> types;
    // Walks the numbers instead of the names, so a type added in this range is tested without a
    // change here. Left out are the types without a code and those that need an edition.
    for (int type = 0; type <= 53; ++type)
        if (type != TYPE_QV75 && type != TYPE_PLACEHOLDER33 && type != TYPE_PLACEHOLDER34 && type != TYPE_RWBX &&
            type != TYPE_HLMP)
            types.push_back(type);
    for (int type : {TYPE_MRX_SPS, TYPE_SN40_C2, TYPE_SN40_C1, TYPE_SN40_C3, TYPE_SN40_C4, TYPE_UJ20, TYPE_UJ22,
                     TYPE_UJ25, TYPE_UJ26, TYPE_UJ30, TYPE_UJ31, TYPE_UJ35, TYPE_UJ36, TYPE_UJ40, TYPE_UJ41})
        types.push_back(type);
    for (int type : types) {
        CDeviceType d;
        d.m_nType = type;
        d.SetDefaultOrderCode();
        // An empty code has to stop the test, since decoding one keeps the type set below and the
        // message would mislead.
        ASSERT_FALSE(d.m_strHwCode.empty()) << type;
        // Starts from another type, so that the expected one must come from the code. TYPE_VN816
        // is the exception: it shares its prefix with TYPE_QV816 and is found only when it is
        // already held.
        d.m_nType = type == TYPE_VN816 ? TYPE_VN816 : TYPE_QV40;
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, type) << d.m_strHwCode;
    }
}

TEST_F(OrderCodeTest, RawCodesGetTheirSeparators)
{
    struct Row
    {
        const char* raw;
        const char* formatted;
    };
    // Ordinary codes are split 4-3-5-3, and a hyphen is written only when a character follows:
    // QV40 stays as it is, QV400 becomes QV40-0. Codes starting with 70 are split 2-2-3 by blanks,
    // JR58 codes are cut to ten characters, and the HLM4 and ZPH4 codes pass unchanged.
    const Row rows[] = {
        {"QV4000510000000", "QV40-005-10000-000"},
        {"QV40005100", "QV40-005-100"},
        {"QV40", "QV40"},
        {"QV400", "QV40-0"},
        {"7020100", "70 20 100"},
        {"70201", "70 20 1"},
        {"JR58120000XYZ", "JR58120000"},
        {"HLM4C0100000000", "HLM4C0100000000"},
        {"ZPH4-C010000000", "ZPH4-C010000000"},
        {"", ""},
    };
    for (const Row& r : rows) {
        // Filled beforehand to show that the output is replaced and not appended to, also when the
        // raw code is empty.
        std::string out = "junk";
        CDeviceType::FormatRawOrderCode(out, r.raw);
        EXPECT_EQ(out, r.formatted) << r.raw;
    }
}
