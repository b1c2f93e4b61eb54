// The descriptor's keys in project archives, in each file version's layout.
#include "devicetest.h"
#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DeviceArchiveTest : public DeviceTest
{
};

// Sets type and version first, since the family flags and the order code are built afterwards,
// then reads the code back into the fields. Fields that a test changes later do not alter the code
// until BuildOrderCode is called again.
CDeviceType MakeDevice(int type, int version)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = version;
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(false);
    return d;
}

} // namespace

// Option 9 has to come back as power 9 and bus 1 while the option itself stays 9. The archive has
// no keys for power or bus.
TEST_F(DeviceArchiveTest, VersionTwoUnpacksPowerAndBusFromTheOption)
{
    CVyArchive a;
    a.m_nFileVersion = 2;
    ASSERT_TRUE(a.OpenSection("Device"));
    a.PutString("DeviceCode", "QV90-000-00000-000");
    a.PutLong("DeviceType", 2);
    a.PutLong("DeviceInput", 1);
    a.PutLong("DeviceOutput", 0xFF);
    a.PutLong("DeviceOption", 9);
    a.PutLong("DeviceSwOption", 0);
    a.PutLong("DeviceOpVersion", 3);
    a.PutLong("DeviceConnector", 5); // not part of this version's layout

    CDeviceType d = MakeDevice(TYPE_QV90, 1);
    // Starts at 1 while the archive holds 5, so the expected 0 can come neither from the old value
    // nor from the key: reading this version resets the connector.
    d.m_nConnector = 1;
    ASSERT_TRUE(d.ReadFromArchive(a));
    EXPECT_EQ(d.m_nType, 2);
    EXPECT_EQ(d.m_nPower, 9);
    EXPECT_EQ(d.m_nBus, 1);
    EXPECT_EQ(d.m_nConnector, 0);
    EXPECT_EQ(d.m_nOption, 9);
    EXPECT_EQ(d.m_nOpVersion, 3);
}

TEST_F(DeviceArchiveTest, HlmNibblesSurviveARoundTrip)
{
    CDeviceType h = MakeDevice(TYPE_HLM4, 2);
    h.m_nOption = 3;
    h.m_nHlmOut2 = 10;
    h.m_nHlmOut3 = 11;
    h.m_nHlmOut4 = 1;
    h.m_nHlmIn1 = 2;
    h.m_nHlmIn2 = 1;
    h.m_nHlmIn3 = 3;
    h.m_nHwOption = 1;
    // The code must be rebuilt after the fields are set, because the hardware option is read back
    // from the code and not from a key of its own.
    h.BuildOrderCode(false);

    CVyArchive out;
    out.m_nFileVersion = 3;
    ASSERT_TRUE(out.OpenSection("Project\\Device0"));
    ASSERT_TRUE(h.WriteToArchive(out));
    std::string text;
    ASSERT_TRUE(out.WriteToText(text, "nibbles.vvp"));

    CVyArchive in;
    ASSERT_TRUE(in.ReadFromText(text));
    // The version selects the layout that ReadFromArchive uses, so it has to survive the trip
    // through text before the device is read.
    ASSERT_EQ(in.m_nFileVersion, 3);
    ASSERT_TRUE(in.EnterSection("Project\\Device0"));
    // A fresh device without MakeDevice, so the values set above can only come from the archive.
    CDeviceType g;
    ASSERT_TRUE(g.ReadFromArchive(in));
    EXPECT_EQ(g.m_nType, TYPE_HLM4);
    EXPECT_EQ(g.m_nOption, 3);
    EXPECT_EQ(g.m_nHlmOut2, 10);
    EXPECT_EQ(g.m_nHlmOut3, 11);
    EXPECT_EQ(g.m_nHlmOut4, 1);
    EXPECT_EQ(g.m_nHlmIn1, 2);
    EXPECT_EQ(g.m_nHlmIn2, 1);
    EXPECT_EQ(g.m_nHlmIn3, 3);
    EXPECT_EQ(g.m_nHwOption, 1) << "from the 'U' at position 4 of the code";
    EXPECT_EQ(g.m_strHwCode, h.m_strHwCode);
    EXPECT_TRUE(g == h);
}

TEST_F(DeviceArchiveTest, KeysAreWrittenInTheirOrder)
{
    CDeviceType d = MakeDevice(TYPE_QV90, 3);
    CVyArchive a;
    a.m_nFileVersion = 3;
    ASSERT_TRUE(a.OpenSection("Device"));
    d.WriteToArchive(a);
    std::string text;
    ASSERT_TRUE(a.WriteToText(text, "keys.vvp"));
    const char* keys[] = {"DeviceCode=",  "DeviceType=",   "DeviceConnector=", "DevicePower=",    "DeviceBus=",
                          "DeviceInput=", "DeviceOutput=", "DeviceOption=",    "DeviceSwOption=", "DeviceOpVersion="};
    size_t at = 0;
    for (const char* key : keys) {
        // Each search starts at the previous hit, so a key written too early is not found. If
        // DevicePower stood before DeviceConnector, the search from DeviceConnector onwards would
        // miss it.
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
}

TEST_F(DeviceArchiveTest, LaterVersionsReadEveryKeyAndMissingKeysStay)
{
    CVyArchive a;
    a.m_nFileVersion = 4;
    ASSERT_TRUE(a.OpenSection("Device"));
    a.PutString("DeviceCode", "QV98-020-00000-000");
    a.PutLong("DeviceType", 16);
    a.PutLong("DeviceOpVersion", 2);

    CDeviceType d = MakeDevice(TYPE_QV90, 7);
    d.m_nSwOption = 1;
    ASSERT_TRUE(d.ReadFromArchive(a));
    EXPECT_EQ(d.m_nType, 16);
    EXPECT_EQ(d.m_nOpVersion, 2);
    // Counted from 0, position 6 of "QV98-020-00000-000" is the '2' in the middle of "020".
    EXPECT_EQ(d.m_nHwVersion, 2) << "type 16 takes its hardware version from position 6";
    // The device was made as a QV90 and the test does not update the flags, so the read itself
    // must refresh them for the new type.
    EXPECT_TRUE(d.m_bIsQv98);

    // A section without any key changes nothing.
    CVyArchive empty;
    empty.m_nFileVersion = 3;
    ASSERT_TRUE(empty.OpenSection("Device"));
    CDeviceType e = MakeDevice(TYPE_FY35, 3);
    const CDeviceType before = e;
    // Finding no key is not an error: the read reports success and the device still equals the
    // copy taken before.
    ASSERT_TRUE(e.ReadFromArchive(empty));
    EXPECT_EQ(e.m_nType, TYPE_FY35);
    EXPECT_EQ(e.m_nOpVersion, 3);
    EXPECT_TRUE(e == before);
}

TEST_F(DeviceArchiveTest, VersionOneReadsTheEntriesSubsection)
{
    CVyArchive a;
    a.m_nFileVersion = 1;
    ASSERT_TRUE(a.OpenSection("Data\\Entries"));
    a.PutLong("ConF_Tool_Ausgangsvariante", 4);
    a.PutLong("ConF_Tool_Optionsmodul", 1);
    // Opened again after its subsection, so that "Data" is the current section when the read
    // starts and "Entries" lies below it.
    ASSERT_TRUE(a.OpenSection("Data"));
    a.PutLong("Marker", 7);

    CDeviceType d = MakeDevice(TYPE_QV90, 3);
    // Neither value has an entry in the subsection, and both are expected to become 0. Unlike in
    // the later layouts, a missing entry here does not keep the old value.
    d.m_nInput = 2;
    d.m_nSwOption = 1;
    ASSERT_TRUE(d.ReadFromArchive(a));
    EXPECT_EQ(d.m_nOutput, 4);
    EXPECT_EQ(d.m_nOption, 1);
    EXPECT_EQ(d.m_nInput, 0);
    EXPECT_EQ(d.m_nSwOption, 0);
    EXPECT_EQ(d.m_nType, TYPE_QV90) << "type and code come from the caller";
    EXPECT_EQ(a.GetCurrentPath(), "Data") << "back in the caller's section";

    // Without the subsection the caller keeps its place.
    CVyArchive b;
    b.m_nFileVersion = 1;
    ASSERT_TRUE(b.OpenSection("Project\\Device0"));
    CDeviceType e = MakeDevice(TYPE_QV90, 3);
    // A missing subsection still counts as success, and the read must not leave the archive in
    // another section, where the caller's next access would go wrong.
    ASSERT_TRUE(e.ReadFromArchive(b));
    EXPECT_EQ(b.GetCurrentPath(), "Project\\Device0");
}
