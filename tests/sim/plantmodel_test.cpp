// The built-in plant model's parameter lists: defaults, checks, the archive and copies.
#include "sim/plantmodel.h"

#include "common/scopedenv.h"
#include "devmodel/vyarchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr int kPlant = CPlantModel::kPlantList;
constexpr int kDisturb = CPlantModel::kDisturbList;

// The item with that label inside the group path ("Heating/Gain"); null when absent.
PlantParamItem* Find(CPlantModel& model, int list, const std::string& path)
{
    // The list is flat: a group item with a label opens a group and one without a label closes the
    // innermost. This stack rebuilds the nesting, so b2 inside Numerator inside Heating is found
    // as "Heating/Numerator/b2".
    std::vector<std::string> groups;
    for (int i = 0; i < model.GetItemCount(list); ++i) {
        PlantParamItem* item = model.GetItem(list, i);
        if (item->nType == PlantParamItem::kGroup) {
            if (item->strText.empty()) {
                if (!groups.empty())
                    groups.pop_back();
            } else {
                groups.push_back(item->strText);
            }
            continue;
        }
        std::string full;
        for (const auto& g : groups)
            full += g + "/";
        // Options are passed over, so a choice with the same label can't be returned in place of
        // the value.
        if (full + item->strText == path && item->nType != PlantParamItem::kOption)
            return item;
    }
    return nullptr;
}

// Gives NaN when the item is missing or holds no double. NaN equals nothing, so a comparison with
// the result fails too.
double Number(CPlantModel& model, const std::string& path)
{
    PlantParamItem* item = Find(model, kPlant, path);
    EXPECT_NE(item, nullptr) << path;
    return item && item->pDouble ? *item->pDouble : std::nan("");
}

// Every stored item of a list with its value, for comparing two models.
std::vector<std::string> Dump(CPlantModel& model, int list)
{
    // Group marks and options get a row as well, so two dumps are equal only if the lists also
    // have the same structure and order.
    std::vector<std::string> out;
    for (int i = 0; i < model.GetItemCount(list); ++i) {
        const PlantParamItem* item = model.GetItem(list, i);
        std::string row = std::to_string(item->nType) + " " + item->strText;
        if (item->pInt)
            row += " = " + std::to_string(*item->pInt);
        // std::to_string writes six decimals, so smaller differences don't show in a dump; a value
        // that must match exactly needs a check of its own.
        if (item->pDouble)
            row += " = " + std::to_string(*item->pDouble);
        out.push_back(row);
    }
    return out;
}

// An English model.
struct English
{
    CPlantModel model;
    // The texts are loaded before Create() because the items take their labels when the list is
    // built.
    English()
    {
        EXPECT_TRUE(model.LoadTextLibrary(1));
        model.Create();
    }
};

} // namespace

TEST(PlantModel, TypeChangeWritesTheDefaultsOfTheNewType)
{
    English e;
    CPlantModel& m = e.model;
    EXPECT_EQ(m.GetHeatText(), "Heating");
    EXPECT_EQ(Number(m, "Heating/Gain"), 1.0);
    m.GetParam().dOffset = 33.0;
    m.GetParam().nModelType = 2;
    // The result tells what the check did: 0 nothing to do, 1 a changed value accepted, 2 a value
    // corrected, 3 the list rebuilt. A new type gives 3 and overwrites the values with its
    // defaults, so the offset of 33 is lost.
    EXPECT_EQ(m.Validate(kPlant), 3);
    EXPECT_EQ(m.GetParam().dOffset, 0.0);
    EXPECT_EQ(Number(m, "Offset"), 0.0);
    for (const char* path : {"Heating", "Cooling"}) {
        const std::string p = path;
        EXPECT_EQ(Number(m, p + "/Gain"), 12.0);
        ASSERT_NE(Find(m, kPlant, p + "/Order"), nullptr);
        EXPECT_EQ(*Find(m, kPlant, p + "/Order")->pInt, 2);
        EXPECT_EQ(Number(m, p + "/T1 [s]"), 15.0);
        EXPECT_EQ(Number(m, p + "/T2 [s]"), 542.0);
        // Order 2 shows two time constants, so there is no item for a third.
        EXPECT_EQ(Find(m, kPlant, p + "/T3 [s]"), nullptr);
        EXPECT_EQ(Number(m, p + "/Dead time [s]"), 0.0);
    }
    Number(m, "Heating/Gain");
    *Find(m, kPlant, "Heating/Gain")->pDouble = 7.0;
    EXPECT_EQ(m.Validate(kPlant), 1);
    m.GetParam().nModelType = 1;
    EXPECT_EQ(m.Validate(kPlant), 3);
    EXPECT_EQ(Number(m, "Heating/Gain"), 1.0);
    EXPECT_EQ(Number(m, "Heating/Delay time Tu [s]"), 12.0);
    EXPECT_EQ(Number(m, "Heating/Balance time Tg [s]"), 600.0);
    // The offset has no item in the list of type 1.
    EXPECT_EQ(Find(m, kPlant, "Offset"), nullptr);
    // A type out of range becomes 1.
    m.GetParam().nModelType = 12;
    // The type was 1 before, so after the correction nothing differs from the last check and the
    // result is 0, not 2 or 3.
    EXPECT_EQ(m.Validate(kPlant), 0);
    EXPECT_EQ(m.GetParam().nModelType, 1);
    // Nothing changed: 0.
    EXPECT_EQ(m.Validate(kPlant), 0);
}

TEST(PlantModel, ValuesAreHeldToTheirRanges)
{
    English e;
    CPlantModel& m = e.model;
    PlantTutgPath& heat = m.GetParam().aTutg[0];
    heat.dTu = 5.0;
    EXPECT_EQ(m.Validate(kPlant), 1);
    heat.dTg = 100.0;
    EXPECT_EQ(m.Validate(kPlant), 1);
    // Tu may be at most a tenth of Tg: with Tg at 100, a Tu of 20 is cut to 10.
    heat.dTu = 20.0;
    EXPECT_EQ(m.Validate(kPlant), 2);
    EXPECT_EQ(heat.dTu, 10.0);
    heat.dTg = 50.0; // below 10 * Tu
    EXPECT_EQ(m.Validate(kPlant), 2);
    // The same rule seen from the other side: Tu is 10 by now, so Tg is lifted to 100 and Tu
    // stays.
    EXPECT_EQ(heat.dTg, 100.0);
    // NaN fails every ordinary comparison, so a range check has to catch it on purpose; it is
    // replaced by 0.001 and reported as a correction.
    heat.dGain = std::nan("");
    EXPECT_EQ(m.Validate(kPlant), 2);
    EXPECT_EQ(heat.dGain, 0.001);

    m.GetParam().nModelType = 2;
    // Takes in the new type first. Otherwise the first case would meet the rebuild, with result 3
    // and its value overwritten by a default.
    m.Validate(kPlant);
    struct Case
    {
        double* value;
        double set, expected;
        int result;
    };
    PlantParamBlock& p = m.GetParam();
    // Each row changes one value and is checked by itself, so the result belongs to that value
    // alone. An offset of 2500 is cut to 2000 and gives 2, while -30 lies in the range, stays and
    // gives 1.
    const Case cases[] = {
        {&p.dOffset, 2500.0, 2000.0, 2},
        {&p.dOffset, -30.0, -30.0, 1},
        {&p.dDeadHeat, -1.0, 0.0, 2},
        {&p.dDeadCool, 2000.0, 1000.0, 2},
        {&p.aLag[0].dGain, -150.0, -100.0, 2},
        {&p.aLag[1].adT[1], 0.5, 1.0, 2},
        {&p.aLag[1].adT[0], 20000.0, 10000.0, 2},
    };
    for (const Case& c : cases) {
        *c.value = c.set;
        EXPECT_EQ(m.Validate(kPlant), c.result) << c.set;
        EXPECT_EQ(*c.value, c.expected) << c.set;
    }

    PlantDisturbBlock& d = m.GetDisturb();
    d.dPeriod = 2000.0;
    EXPECT_EQ(m.Validate(kDisturb), 2);
    EXPECT_EQ(d.dPeriod, 1000.0);
    // A negative amplitude is allowed, so this counts as a plain change.
    d.dAmplitude = -5.0;
    EXPECT_EQ(m.Validate(kDisturb), 1);
    d.nCurve = 2;
    EXPECT_EQ(m.Validate(kDisturb), 1);
    EXPECT_EQ(m.Validate(kDisturb), 0);
}

TEST(PlantModel, OrderChangesRebuildTheList)
{
    English e;
    CPlantModel& m = e.model;
    m.GetParam().nModelType = 2;
    m.Validate(kPlant);
    const int before = m.GetItemCount(kPlant);
    *Find(m, kPlant, "Heating/Order")->pInt = 4;
    EXPECT_EQ(m.Validate(kPlant), 3);
    // Going from order 2 to 4 adds two items, T3 and T4. They start at 10 s, T2 keeps its value,
    // and cooling has an order of its own and stays as it was.
    EXPECT_EQ(m.GetItemCount(kPlant), before + 2);
    EXPECT_EQ(Number(m, "Heating/T3 [s]"), 10.0);
    EXPECT_EQ(Number(m, "Heating/T4 [s]"), 10.0);
    EXPECT_EQ(Number(m, "Heating/T2 [s]"), 542.0);
    EXPECT_EQ(Find(m, kPlant, "Cooling/T3 [s]"), nullptr);

    // Transfer function: a higher denominator order adds coefficients of 1; the
    // numerator order never exceeds it; a zero highest coefficient becomes 0.001.
    m.GetParam().nModelType = 3;
    EXPECT_EQ(m.Validate(kPlant), 3);
    PlantTransferPath& t = m.GetParam().aTransfer[0];
    t.nNum = 2;
    EXPECT_EQ(m.Validate(kPlant), 3);
    // A new numerator coefficient starts at 0, unlike those of the denominator, which start at 1.
    EXPECT_EQ(Number(m, "Heating/Numerator/b2"), 0.0);
    t.nDen = 4;
    EXPECT_EQ(m.Validate(kPlant), 3);
    EXPECT_EQ(Number(m, "Heating/Denominator/a3"), 1.0);
    EXPECT_EQ(Number(m, "Heating/Denominator/a4"), 1.0);
    // Lowering the denominator order to 1 also pulls the numerator order down from 2 to 1, and b2
    // leaves the list.
    t.nDen = 1;
    EXPECT_EQ(m.Validate(kPlant), 3);
    EXPECT_EQ(t.nNum, 1);
    EXPECT_EQ(Find(m, kPlant, "Heating/Numerator/b2"), nullptr);
    // With order 1, a1 is the highest coefficient and so may not be zero.
    t.adA[1] = 0.0;
    EXPECT_EQ(m.Validate(kPlant), 2);
    EXPECT_EQ(t.adA[1], 0.001);

    // State space: a new number of states clears every matrix.
    m.GetParam().nModelType = 5;
    EXPECT_EQ(m.Validate(kPlant), 3);
    EXPECT_NE(Find(m, kPlant, "State space/Matrix A/A row 4/a(4, 3)"), nullptr);
    // A default other than zero, read here so that the 0 expected after the change of size proves
    // the clearing.
    EXPECT_EQ(Number(m, "State space/Matrix C/C row 1/c(1, 2)"), 12.0);
    m.GetParam().space.nStates = 2;
    EXPECT_EQ(m.Validate(kPlant), 3);
    EXPECT_EQ(Find(m, kPlant, "State space/Matrix A/A row 4/a(4, 3)"), nullptr);
    EXPECT_EQ(Number(m, "State space/Matrix C/C row 1/c(1, 2)"), 0.0);
    EXPECT_EQ(Number(m, "State space/Matrix A/A row 2/a(2, 1)"), 0.0);
}

TEST(PlantModel, ArchiveRoundTripGivesTheSameLists)
{
    English a;
    CPlantModel& m = a.model;
    m.GetParam().nModelType = 3;
    m.Validate(kPlant);
    m.GetParam().aTransfer[1].nDen = 3;
    // The higher order must be checked before a3 is set, because the check fills new coefficients
    // with 1.
    m.Validate(kPlant);
    m.GetParam().aTransfer[1].adA[3] = 4.5;
    m.GetParam().aTransfer[0].dGain = -3.25;
    m.GetParam().dOffset = 12.125;
    m.GetParam().dDeadCool = 7.5;
    // Four values were changed since the last check, and it is run once for each, so the
    // comparison doesn't depend on a single call taking in all of them.
    m.Validate(kPlant);
    m.Validate(kPlant);
    m.Validate(kPlant);
    m.Validate(kPlant);
    m.GetDisturb().nActive = 1;
    m.GetDisturb().nCurve = 3;
    // A third has no finite decimal form, so it shows whether the archive writes enough digits.
    m.GetDisturb().dPeriod = 1.0 / 3.0;
    m.Validate(kDisturb);

    CVyArchive ar;
    ar.OpenSection("Simulation\\Plant");
    ASSERT_TRUE(m.WriteSettings(ar, kPlant));
    ar.OpenSection("Simulation\\Disturb");
    ASSERT_TRUE(m.WriteSettings(ar, kDisturb));
    std::string text;
    // Goes through the text form, so writing and parsing are tested along with the archive object.
    ASSERT_TRUE(ar.WriteToText(text, "plant.vkp"));
    CVyArchive back;
    ASSERT_TRUE(back.ReadFromText(text));

    English b;
    // Read twice because a value is held to limits that depend on others which may not have been
    // read yet. The section is entered again each time, as reading the other list has moved the
    // archive away from it.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(back.EnterSection("Simulation\\Plant"));
        b.model.ReadSettings(back, kPlant);
        b.model.ApplySettings(kPlant);
        ASSERT_TRUE(back.EnterSection("Simulation\\Disturb"));
        b.model.ReadSettings(back, kDisturb);
        b.model.ApplySettings(kDisturb);
    }
    EXPECT_EQ(Dump(b.model, kPlant), Dump(m, kPlant));
    EXPECT_EQ(Dump(b.model, kDisturb), Dump(m, kDisturb));
    EXPECT_EQ(b.model.GetDisturb().dPeriod, 1.0 / 3.0); // "%.16g" keeps the double
    EXPECT_TRUE(b.model.IsDisturbanceActive());
    // Groups are subsections named by their labels; check items are integers.
    ASSERT_TRUE(back.EnterSection("Simulation\\Plant\\Cooling\\Denominator"));
    long order = 0;
    EXPECT_TRUE(back.GetLong("Order", order));
    EXPECT_EQ(order, 3);
    ASSERT_TRUE(back.EnterSection("Simulation\\Plant"));
    long type = 0;
    EXPECT_TRUE(back.GetLong("Model type", type));
    EXPECT_EQ(type, 3);
}

TEST(PlantModel, SchemeOfAnotherTypeNeedsTheSecondReadPass)
{
    English a;
    PlantTutgPath& heat = a.model.GetParam().aTutg[0];
    // Tg goes first: with the default of 600 a Tu of 100 would be cut to 60, with 2000 the limit
    // is 200.
    heat.dTg = 2000.0;
    a.model.Validate(kPlant);
    heat.dTu = 100.0;
    a.model.Validate(kPlant);
    CVyArchive ar;
    ar.OpenSection("Channel.01");
    a.model.WriteSettings(ar, kPlant);

    English b;
    // The second model starts with another type, so reading the scheme switches it back to type 1
    // and fills in defaults before the values arrive.
    b.model.GetParam().nModelType = 2;
    b.model.Validate(kPlant);
    b.model.ApplySettings(kPlant);
    ASSERT_TRUE(ar.EnterSection("Channel.01"));
    b.model.ReadSettings(ar, kPlant);
    b.model.ApplySettings(kPlant);
    // The first pass met Tu while Tg still had the new type's default of 600 s.
    EXPECT_EQ(b.model.GetParam().nModelType, 1);
    EXPECT_EQ(Number(b.model, "Heating/Delay time Tu [s]"), 60.0);
    EXPECT_EQ(Number(b.model, "Heating/Balance time Tg [s]"), 2000.0);
    // Now Tg is already 2000 when Tu is read, so 100 is within the limit and stays. The archive
    // still stands in the same section.
    b.model.ReadSettings(ar, kPlant);
    b.model.ApplySettings(kPlant);
    EXPECT_EQ(Number(b.model, "Heating/Delay time Tu [s]"), 100.0);
    EXPECT_EQ(Dump(b.model, kPlant), Dump(a.model, kPlant));
    EXPECT_EQ(b.model.GetState().Applied().aTutg[0].dTu, 100.0);
}

TEST(PlantModel, MissingTextLibraryKeepsTheNamesApart)
{
    const auto empty = std::filesystem::path(std::getenv("VASKORA_CONFIG_DIR")) / "no-program";
    std::filesystem::create_directories(empty);
    // Set before the model is made, because its constructor already loads a text library.
    CScopedEnv env("VASKORA_PROGRAM_DIR", empty.c_str());
    CPlantModel a;
    EXPECT_FALSE(a.HasTextLibrary());
    EXPECT_FALSE(a.LoadTextLibrary(0));
    // Every label has a name, and no two values of one group share one.
    for (int type = 1; type <= kPlantTypeCount; ++type) {
        a.GetParam().nModelType = type;
        a.Validate(kPlant);
        // One set of names for each open group, with the top level at the bottom. Equal names are
        // allowed in different groups, such as a gain for heating and one for cooling, but not
        // within one.
        std::vector<std::set<std::string>> names(1);
        for (int i = 0; i < a.GetItemCount(kPlant); ++i) {
            const PlantParamItem* item = a.GetItem(kPlant, i);
            if (item->nType == PlantParamItem::kGroup) {
                if (item->strText.empty())
                    names.pop_back();
                else
                    names.emplace_back();
                // The top level itself must never be closed; the size of 1 after the loop shows
                // that each group opened was closed again.
                ASSERT_FALSE(names.empty()) << "type " << type;
                continue;
            }
            // Options and timers are left out of the check for empty and repeated names.
            if (item->nType == PlantParamItem::kOption || item->nType == PlantParamItem::kTimer)
                continue;
            EXPECT_FALSE(item->strText.empty()) << "type " << type << " item " << i;
            EXPECT_TRUE(names.back().insert(item->strText).second) << "type " << type << " " << item->strText;
        }
        EXPECT_EQ(names.size(), 1u) << "type " << type;
    }
    a.GetParam().nModelType = 1;
    a.Validate(kPlant);
    a.GetParam().aTutg[0].dGain = 2.0;
    a.GetParam().aTutg[1].dGain = 3.0;
    a.Validate(kPlant);
    a.Validate(kPlant);
    CVyArchive ar;
    ar.OpenSection("Plant");
    a.WriteSettings(ar, kPlant);
    // Labels are the keys in the archive, so the values come back to the right path only if the
    // substitute names are distinct. Two different gains, 2 and 3, would reveal a mix-up.
    CPlantModel b;
    ar.EnterSection("Plant");
    b.ReadSettings(ar, kPlant);
    EXPECT_EQ(b.GetParam().aTutg[0].dGain, 2.0);
    EXPECT_EQ(b.GetParam().aTutg[1].dGain, 3.0);
}

TEST(PlantModel, TextLibraryByLanguageIndex)
{
    CPlantModel m;
    EXPECT_TRUE(m.HasTextLibrary());
    EXPECT_EQ(m.GetHeatText(), "Heizen"); // letter index 0 at construction
    EXPECT_EQ(m.GetItem(kPlant, 0)->strText, "Modelltyp");
    // An index out of range or without a library is refused and leaves the loaded texts as they
    // are.
    EXPECT_FALSE(m.LoadTextLibrary(-1));
    EXPECT_FALSE(m.LoadTextLibrary(10));
    EXPECT_FALSE(m.LoadTextLibrary(2)); // no French library: the German one stays
    EXPECT_EQ(m.GetHeatText(), "Heizen");
    EXPECT_TRUE(m.LoadTextLibrary(1));
    EXPECT_EQ(m.GetHeatText(), "Heating");
    // The heating text changes with the library at once, but the items keep their old labels until
    // the list is built again.
    m.Create();
    EXPECT_EQ(m.GetItem(kPlant, 0)->strText, "Model type");
}

TEST(PlantModel, CopySettingsTakesTheSourcesValues)
{
    English a, b;
    a.model.GetParam().nModelType = 2;
    a.model.Validate(kPlant);
    a.model.GetParam().aLag[1].nOrder = 5;
    // Takes in order 5 before the fifth time constant is set, since a higher order fills the new
    // ones with their default.
    a.model.Validate(kPlant);
    a.model.GetParam().aLag[1].adT[4] = 77.0;
    a.model.GetParam().dDeadHeat = 3.0;
    a.model.Validate(kPlant);
    a.model.Validate(kPlant);
    // The target still has type 1, so the copy must bring over type and order and rebuild the
    // list, not just the numbers.
    b.model.CopySettings(a.model, kPlant);
    EXPECT_EQ(Dump(b.model, kPlant), Dump(a.model, kPlant));
    a.model.GetDisturb().nTarget = 2;
    a.model.GetDisturb().dAmplitude = 9.0;
    // The source's disturbance values were not checked or applied before this: the copy takes the
    // values being edited.
    b.model.CopySettings(a.model, kDisturb);
    EXPECT_EQ(b.model.GetDisturb().nTarget, 2);
    EXPECT_EQ(b.model.GetDisturb().dAmplitude, 9.0);
}

TEST(PlantModel, ApplyAndRevertGoThroughTheOwnersLock)
{
    English e;
    CPlantModel& m = e.model;
    int locked = 0;
    bool inside = false;
    // The model hands its work to this function, which must run it before it returns. The counter
    // shows that each apply or revert goes through it exactly once.
    m.SetOwnerLock([&](const std::function<void()>& work) {
        ++locked;
        inside = true;
        work();
        inside = false;
    });
    m.GetParam().aTutg[0].dGain = 4.0;
    m.Validate(kPlant);
    m.m_dStepTime = 0.5;
    EXPECT_TRUE(m.ApplySettings(kPlant));
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(m.GetState().Applied().aTutg[0].dGain, 4.0);
    // The step time is a plain member of the model; applying carries it into the working state.
    EXPECT_EQ(m.GetState().Working().dStepTime, 0.5);
    m.GetParam().aTutg[0].dGain = 9.0;
    m.Validate(kPlant);
    // Takes the applied gain of 4 back over the edited 9; the list item shows it as well.
    m.RevertSettings(kPlant);
    EXPECT_EQ(locked, 2);
    EXPECT_EQ(m.GetParam().aTutg[0].dGain, 4.0);
    EXPECT_EQ(Number(m, "Heating/Gain"), 4.0);
    m.GetDisturb().nActive = 1;
    // An edit alone has no effect: the disturbance counts as active only once it has been applied.
    EXPECT_FALSE(m.IsDisturbanceActive());
    m.ApplySettings(kDisturb);
    EXPECT_EQ(locked, 3);
    EXPECT_TRUE(m.IsDisturbanceActive());
    m.GetDisturb().nActive = 0;
    m.RevertSettings(kDisturb);
    EXPECT_EQ(locked, 4);
    // The revert brings back the applied 1, not the 0 just edited.
    EXPECT_EQ(m.GetDisturb().nActive, 1);
    EXPECT_FALSE(inside);
}

TEST(PlantModel, StepMovesTheInputsThroughTheModel)
{
    English e;
    CPlantModel& m = e.model;
    m.m_nDirection = 0;
    m.Step();
    // With direction 0 and no output the value stands at the range end, 1200, after a single step.
    EXPECT_EQ(m.m_dProcessValue, 1200.0);
    m.m_nDirection = 1;
    m.m_nActuator = 1;
    m.m_nHeatSwitch = 1;
    // The heating switch drives the motor actuator, and 300 steps bring it to half of its travel.
    for (int i = 0; i < 300; ++i)
        m.Step();
    EXPECT_NEAR(m.m_dOutput2, 50.0, 1e-6);
    EXPECT_GT(m.m_dProcessValue, 0.0);
}

TEST(PlantModel, TypeNineDisturbanceListShowsThePulse)
{
    English e;
    CPlantModel& m = e.model;
    // The length without the pulse is also the index of the first item that type 9 appends, which
    // is the timer.
    const int plain = m.GetItemCount(kDisturb);
    m.GetParam().nModelType = 9;
    m.Validate(kPlant);
    EXPECT_GT(m.GetItemCount(kDisturb), plain);
    EXPECT_EQ(m.GetItem(kDisturb, plain)->nType, PlantParamItem::kTimer);
    EXPECT_EQ(m.GetItem(kDisturb, plain)->nValue, 500);
    // The strength is cut to 304 and the duration below to 100; both are checked with the
    // disturbance list, not with the plant's.
    m.GetPulse().dStrength = 400.0;
    EXPECT_EQ(m.Validate(kDisturb), 2);
    EXPECT_EQ(m.GetPulse().dStrength, 304.0);
    m.GetPulse().dDuration = 101.0;
    EXPECT_EQ(m.Validate(kDisturb), 2);
    EXPECT_EQ(m.GetPulse().dDuration, 100.0);
}
