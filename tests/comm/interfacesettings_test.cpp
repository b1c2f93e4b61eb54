// Interface settings in the profile: what is written, what is read back, and that a
// missing section keeps every field.
#include "comm/interfacesettings.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

namespace {

// Builds the record the tests save or load over. A field only proves something while its value
// here differs from the constructor's: with a default time-out of 750, the check that Load leaves
// it alone would pass either way.
CInterfaceSettings Changed()
{
    CInterfaceSettings s;
    s.m_bFront = 0;
    s.m_nPort = 62;
    s.m_nStartbit = 2;
    s.m_nDatabits = 8;
    s.m_nStopbits = 2;
    s.m_nParity = 1;
    s.m_lBaudrate = 38400;
    s.m_lTimeout = 750;
    s.m_nAddress = 17;
    s.m_nModuleIndex = -1;
    // One byte per part, highest first: 0x0A, 0x00, 0x01, 0x02 is 10.0.1.2.
    s.m_dwIpAddress = 0x0A000102u;
    s.m_nPortAddress = 5020;
    s.m_nRetries = 5;
    s.m_bScanPorts = 1;
    s.m_bDiagnose = 1;
    return s;
}

TEST(InterfaceSettings, SaveAndLoadIntoAFreshRecordKeepsOnlyTheFieldsLoadReads)
{
    Changed().Save("Settings\\ModbusRTU\\Bus");
    // Loading goes into a new record, since the saved one would still hold its own values and hide
    // which fields Load skips.
    CInterfaceSettings loaded;
    loaded.Load("Settings\\ModbusRTU\\Bus");
    EXPECT_EQ(loaded.m_nPort, 62);
    EXPECT_EQ(loaded.m_nParity, 1);
    EXPECT_EQ(loaded.m_lBaudrate, 38400);
    EXPECT_EQ(loaded.m_nAddress, 17);
    EXPECT_EQ(loaded.m_nModuleIndex, -1) << "a negative module index survives the profile";
    EXPECT_EQ(loaded.m_dwIpAddress, 0x0A000102u);
    EXPECT_EQ(loaded.m_nPortAddress, 5020);
    EXPECT_EQ(loaded.m_bScanPorts, 1);
    // Written but never read back: the constructor's values stay.
    const CInterfaceSettings fresh;
    EXPECT_EQ(loaded.m_lTimeout, fresh.m_lTimeout);
    EXPECT_EQ(loaded.m_nRetries, fresh.m_nRetries);
    EXPECT_EQ(loaded.m_nDatabits, fresh.m_nDatabits);
    EXPECT_EQ(loaded.m_nStartbit, fresh.m_nStartbit);
    EXPECT_EQ(loaded.m_nStopbits, fresh.m_nStopbits);
    // Read but never written.
    EXPECT_EQ(loaded.m_bDiagnose, 0);
    const CRegistry& reg = CRegistry::Instance();
    // The -99 is the fallback for a missing value, so getting it back shows that Save wrote no
    // Diagnose, while 750 and 2 below must come from the profile.
    EXPECT_EQ(reg.GetProfileInt("Settings\\ModbusRTU\\Bus", "Diagnose", -99), -99);
    EXPECT_EQ(reg.GetProfileInt("Settings\\ModbusRTU\\Bus", "Timeout", -99), 750);
    EXPECT_EQ(reg.GetProfileInt("Settings\\ModbusRTU\\Bus", "Stopbits", -99), 2);
}

TEST(InterfaceSettings, DiagnoseIsReadWhenSomeoneElseWroteIt)
{
    // Save leaves this value out, so the test writes it directly, in a section of its own so that
    // the Bus check for a missing Diagnose is not disturbed.
    CRegistry::Instance().WriteProfileInt("Settings\\Iso1745\\Front", "Diagnose", 1);
    CInterfaceSettings s;
    s.Load("Settings\\Iso1745\\Front");
    EXPECT_EQ(s.m_bDiagnose, 1);
}

TEST(InterfaceSettings, AMissingSectionKeepsEveryField)
{
    // Starting from changed values exposes a Load that falls back to fixed defaults: m_bDiagnose
    // would drop from 1 to 0.
    CInterfaceSettings s = Changed();
    s.Load("Settings\\NoSuchSection");
    const CInterfaceSettings expected = Changed();
    EXPECT_EQ(s.m_nPort, expected.m_nPort);
    EXPECT_EQ(s.m_lBaudrate, expected.m_lBaudrate);
    EXPECT_EQ(s.m_nAddress, expected.m_nAddress);
    EXPECT_EQ(s.m_nModuleIndex, expected.m_nModuleIndex);
    EXPECT_EQ(s.m_dwIpAddress, expected.m_dwIpAddress);
    EXPECT_EQ(s.m_nPortAddress, expected.m_nPortAddress);
    EXPECT_EQ(s.m_nParity, expected.m_nParity);
    EXPECT_EQ(s.m_bDiagnose, expected.m_bDiagnose);
    EXPECT_EQ(s.m_bScanPorts, expected.m_bScanPorts);
}

TEST(ModbusPortSettings, SaveAndLoadRoundTripAndDefaults)
{
    CModbusPortSettings s;
    // Checked before the fields are overwritten; the 1000 here is what the loaded record must
    // still show after 4000 was saved.
    EXPECT_EQ(s.m_lBaudrate, 19200);
    EXPECT_EQ(s.m_nDatabits, 8);
    EXPECT_EQ(s.m_lTimeout, 1000);
    s.m_nPort = 4;
    s.m_lBaudrate = 9600;
    // A negative address checks that the sign survives the profile.
    s.m_nAddress = -3;
    s.m_lTimeout = 4000;
    s.m_nRetries = 7;
    s.Save("Settings\\ProgramPort");
    CModbusPortSettings loaded;
    loaded.Load("Settings\\ProgramPort");
    EXPECT_EQ(loaded.m_nPort, 4);
    EXPECT_EQ(loaded.m_lBaudrate, 9600);
    EXPECT_EQ(loaded.m_nAddress, -3);
    EXPECT_EQ(loaded.m_lTimeout, 1000) << "the time-out is written, not read";
    EXPECT_EQ(loaded.m_nRetries, 2);
    // The fallback is 0, so 7 shows that Retries was stored even though Load left the field at 2.
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Settings\\ProgramPort", "Retries", 0), 7);
}

} // namespace
