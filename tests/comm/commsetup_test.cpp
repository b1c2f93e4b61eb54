// The communication registered at the project document's seam: a device slot gets a Modbus
// connection bound to its parameter set, makes it the current one and loads its family's
// interface; the connection then reaches a device of the emulator.
#include "app/commsetup.h"
#include "app/enginesetup.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
#include "comm/onlinecyclesinta.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "platform/numtext.h"
#include "platform/registry.h"
#include "project/projectdevice.h"
#include "projecttest.h"

using namespace projecttest;

namespace {

// Installs the communication on top of the project fixture, whose own set-up has to run first. The
// interface settings are a global that a slot fills when it is created, so TearDown puts the
// defaults back before the base class cleans up; otherwise the next test would start with the port
// and address of the last one.
class CommSetupTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
    }
    void TearDown() override
    {
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }
};

TEST_F(CommSetupTest, ASlotGetsAModbusConnectionThatReachesTheDevice)
{
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "3:Q90S:serial=5550123", "--tcp"})) << emulator.Error();
    CRegistry& reg = CRegistry::Instance();
    // With Front at 0 the slot takes the settings saved under the Bus key below. Both must be in
    // the registry before Create, which loads them.
    reg.WriteProfileInt("Settings\\ModbusRTU", "Front", 0);
    CInterfaceSettings bus;
    bus.m_nPort = PORT_ETHERNET;
    // The loopback host, with its first octet in the highest byte.
    bus.m_dwIpAddress = 0x7F000001u;
    // No port is given to the emulator at its start, so the port has to be asked of the running
    // process.
    bus.m_nPortAddress = static_cast<uint16_t>(emulator.TcpPort());
    bus.m_nAddress = 3;
    bus.m_nModuleIndex = 4; // a slot starts without a module index
    bus.Save("Settings\\ModbusRTU\\Bus");

    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    auto* conn = dynamic_cast<CDeviceConnectionModbus*>(slot.GetConnection());
    // Create has already made the connection, bound it to the slot's parameter set and made it
    // current. The checks that follow look at these results and at the settings it loaded.
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->GetParamSet(), slot.GetParamSet());
    EXPECT_EQ(g_pConnection, conn);
    EXPECT_EQ(g_InterfaceSettings.m_bFront, 0);
    EXPECT_EQ(g_InterfaceSettings.m_nPort, PORT_ETHERNET);
    EXPECT_EQ(g_InterfaceSettings.m_nAddress, 3);
    EXPECT_EQ(g_InterfaceSettings.m_nModuleIndex, -1);
    EXPECT_EQ(g_InterfaceSettings.m_nDatabits, 8);

    CDeviceType found;
    ASSERT_EQ(conn->IdentifyDevice(&found, false), 0) << m_progress.GetLog();
    EXPECT_EQ(found.m_nType, 2);
    // The serial number is padded to nine digits and followed by a second group of four: 5550123
    // becomes 005550123 0000.
    EXPECT_EQ(found.m_strSerial, "005550123 0000");
    // Bound to a Q90S set, the connection takes the family's layout at opening: the float
    // area of the type, the request limit of the descriptor.
    ASSERT_EQ(conn->Open(), 0);
    EXPECT_EQ(conn->m_nFloatBase, slot.GetParamSet()->m_Device.m_wLayout[LW_FLOAT_BASE]);
    EXPECT_EQ(conn->m_nRequestLimit, slot.GetParamSet()->m_Device.m_nRequestLimit);
    float sp = 0;
    EXPECT_EQ(conn->ReadFloats(130, &sp, 1), 0);
    // The value read over Modbus is compared with the emulator's own text for the same parameter,
    // so both sides have to go through the same number format.
    EXPECT_EQ(emulator.Ok("get 3 PArA_SetP_SP1"), platform::FormatG8(sp));
    conn->Close();

    slot.Release();
    EXPECT_EQ(g_pConnection, nullptr) << "a released slot leaves no current connection behind";
}

// The program's current connection never outlives its object, whoever destroys it.
TEST_F(CommSetupTest, ADestroyedConnectionIsNoLongerTheCurrentOne)
{
    // Declared before the links, so the set they are bound to is destroyed after them, also when
    // an assertion ends the test early.
    CParamSet set;
    std::unique_ptr<IDeviceLink> link = CRuntimeFactory::CreateConnection(CRuntimeFactory::EConnection::Modbus, set);
    ASSERT_NE(link, nullptr);
    CRuntimeFactory::Environment().SetCurrent(link.get());
    // The factory hands out the link interface while the global points to the connection class, so
    // the cast brings both to one type before they are compared.
    EXPECT_EQ(g_pConnection, dynamic_cast<CDeviceConnection*>(link.get()));
    std::unique_ptr<IDeviceLink> other =
        CRuntimeFactory::CreateConnection(CRuntimeFactory::EConnection::Modbus, set);
    other.reset();
    EXPECT_NE(g_pConnection, nullptr) << "another connection going leaves the current one";
    link.reset();
    EXPECT_EQ(g_pConnection, nullptr);
}

TEST_F(CommSetupTest, TheFrontInterfaceIsTheDefaultWithTheFamilysLineSettings)
{
    CRegistry& reg = CRegistry::Instance();
    // The value and the whole Front key are removed, so what the slot loads are defaults and not
    // settings saved earlier: the front interface, address 0, parity 2 and 9600 baud for this
    // device type.
    reg.DeleteProfileValue("Settings\\ModbusRTU", "Front");
    reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey("Settings\\ModbusRTU\\Front"));
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_FY35)));
    EXPECT_NE(dynamic_cast<CDeviceConnectionModbus*>(slot.GetConnection()), nullptr);
    EXPECT_EQ(g_InterfaceSettings.m_bFront, 1);
    EXPECT_EQ(g_InterfaceSettings.m_nAddress, 0);
    EXPECT_EQ(g_InterfaceSettings.m_nParity, 2);
    EXPECT_EQ(g_InterfaceSettings.m_lBaudrate, 9600);
}

#ifdef VASKORA_TEST_ENGINE_SETUP
TEST_F(CommSetupTest, ASlotGetsTheOnlineEngineOfItsFamilyWithItsListsBuilt)
{
    InstallOnlineEngines();
    const struct
    {
        int type;
        bool sinta;
        int period;
    } cases[] = {{TYPE_QV90, false, 1000}, {TYPE_QV92C, false, 1000}, {TYPE_FY35, true, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CProjectDevice slot;
        ASSERT_TRUE(slot.Create(Device(c.type)));
        auto* engine = dynamic_cast<COnlineCycle*>(slot.GetOnline());
        ASSERT_NE(engine, nullptr);
        // The cast succeeds for the FY35 engine only. The next check holds for all three types, so
        // the Sinta engine is a COnlineCycleQvx1 as well.
        EXPECT_EQ(dynamic_cast<COnlineCycleSinta*>(engine) != nullptr, c.sinta);
        ASSERT_NE(dynamic_cast<COnlineCycleQvx1*>(engine), nullptr);
        EXPECT_EQ(engine->GetParamSet(), slot.GetParamSet());
        EXPECT_EQ(engine->GetConnection(), slot.GetConnection());
        EXPECT_TRUE(engine->IsWindowAlive());
        EXPECT_EQ(engine->GetPeriod(), c.period);
        EXPECT_FALSE(engine->GetHighBlocks().empty()) << "the slot built the lists";
        EXPECT_FALSE(engine->GetRoundRobinBlocks().empty());
        // Released in each round, so the next type starts without the engine and connection of
        // this one.
        slot.Release();
    }
    // The multi-channel families get their own engines, lists built as well.
    CProjectDevice npx;
    ASSERT_TRUE(npx.Create(Device(TYPE_NPX)));
    ASSERT_NE(dynamic_cast<COnlineCycleNpx*>(npx.GetOnline()), nullptr);
    EXPECT_EQ(dynamic_cast<COnlineCycle*>(npx.GetOnline())->GetPeriod(), 1000);
    EXPECT_EQ(dynamic_cast<COnlineCycle*>(npx.GetOnline())->GetHighBlocks().size(), 3u);
    npx.Release();
    CProjectDevice mrx;
    ASSERT_TRUE(mrx.Create(Device(TYPE_MRX)));
    ASSERT_NE(dynamic_cast<COnlineCycleMrx*>(mrx.GetOnline()), nullptr);
    // This family runs at twice the period of the others here, 2000 instead of 1000.
    EXPECT_EQ(dynamic_cast<COnlineCycle*>(mrx.GetOnline())->GetPeriod(), 2000);
    EXPECT_EQ(dynamic_cast<COnlineCycle*>(mrx.GetOnline())->GetHighBlocks().size(), 5u) << "four status groups and the alarm words";
    mrx.Release();
    // The engine factory belongs to the whole program, not to this fixture; taking it out keeps
    // later tests from getting engines for their slots.
    CRuntimeFactory::SetEngineFactory(nullptr);
}
#endif

// An Hlm device takes its display logo and its data file as data blocks at the addresses
// its device support gives for blocks 0 and 3: the logo in 50 chunks of 32 bytes to data
// block 5, a data file of 302 bytes in chunks of 128 to data block 6.
TEST_F(CommSetupTest, AnHlmTakesItsLogoAndDataFileAtTheBlockAddressesOfItsSupport)
{
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:HLM:type=36", "--tcp"})) << emulator.Error();
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_HLM4)));
    CParamSet& set = *slot.GetParamSet();
    ASSERT_TRUE(set.m_Device.m_bIsHlm);
    // The block numbers asked of the device support are not the data block numbers of the
    // transfer: 0 gives the address for data block 5 and 3 the one for data block 6. A number
    // without a block gives 0, so the addresses must be above 0 and differ.
    const int32_t logoAddress = set.m_Server.Call(ECallFn::BlockAddress, 0);
    const int32_t fileAddress = set.m_Server.Call(ECallFn::BlockAddress, 3);
    EXPECT_GT(logoAddress, 0);
    EXPECT_GT(fileAddress, 0);
    EXPECT_NE(fileAddress, logoAddress);
    EXPECT_EQ(set.m_Server.Call(ECallFn::BlockAddress, 4), 0) << "no block 4";
    auto* conn = dynamic_cast<CDeviceConnectionModbus*>(slot.GetConnection());
    ASSERT_NE(conn, nullptr);
    // Set after Create, because creating the slot loads the interface settings from the registry
    // and would overwrite the emulator's port.
    g_InterfaceSettings = EmulatorTcpSettings(emulator);

    struct Case
    {
        int nBlock;
        int32_t address;
        int nBytes;
        int nChunk;
        std::vector<int> words; // of each chunk, in order
    };
    std::vector<int> logoChunks(50, 16);
    // A word is two bytes. The logo's 1600 bytes make 50 chunks of 32 bytes or 16 words; the
    // file's 302 bytes make two chunks of 128 and a rest of 46, so 64, 64 and 23 words.
    const Case cases[] = {{5, logoAddress, 1600, 32, logoChunks}, {6, fileAddress, 302, 128, {64, 64, 23}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data(static_cast<size_t>(c.nBytes));
        // Steps of 7 taken modulo 256 repeat only after 256 bytes, so neighbouring chunks differ
        // and a swapped or doubled one shows in the comparison. Adding the block number gives the
        // two blocks different data.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(7 * i + c.nBlock);
        // Cleared before the write, so the lines collected below come from this transfer alone.
        emulator.Ok("log clear");
        ASSERT_EQ(conn->WriteDataBlock(c.nBlock, static_cast<uint32_t>(c.address), data.data(), c.nBytes, c.nChunk), 0)
            << m_progress.GetLog();
        std::vector<std::string> chunks;
        for (const std::string& line : emulator.LogLines({"(data block " + std::to_string(c.nBlock) + " at "}))
            chunks.push_back(line.substr(line.find("(data block")));
        std::vector<std::string> expected;
        int32_t at = c.address;
        for (int words : c.words) {
            expected.push_back("(data block " + std::to_string(c.nBlock) + " at " + std::to_string(at) + ", " +
                               std::to_string(words) + " words)");
            // The address counts bytes: the file's chunks start at offsets 0, 128 and 256, the
            // logo's at 0, 32 and so on up to 1568.
            at += 2 * words;
        }
        EXPECT_EQ(chunks, expected) << c.nBlock;
        std::string hex;
        for (uint8_t b : data)
            hex += platform::FormatHex(b, 2, false);
        // Reads the stored bytes back from the emulator as two hex digits each, 604 characters for
        // the file. The log check above proves the chunking, this one the content.
        EXPECT_EQ(emulator.Ok("datablock 1 " + std::to_string(c.nBlock) + " " + std::to_string(c.address) + " " +
                              std::to_string(c.nBytes)),
                  hex);
    }
    slot.Release();
}

} // namespace
