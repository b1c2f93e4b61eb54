// The ISO 1745 driver's guards, on a stand-in for the access library whose answers the
// test sets: closing gives up after ten tries, counts beyond the block record are refused,
// floats saturate, an access code that would change the text request is never sent, and
// the -7 warning box never opens off the GUI thread.
#include "comm/deviceconnectioniso1745.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "platform/pump.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <thread>

namespace {

using Iso = CDeviceConnectionIso1745;

// Answers prompts without a user. AskText alone is counted, so m_nBoxes speaks for text boxes;
// messages are confirmed with OK and a file choice is declined.
class CBoxCounter : public CCorePrompts
{
public:
    int AskMessage(unsigned, unsigned) override { return kIdOk; }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    int AskText(const std::string&, unsigned) override
    {
        ++m_nBoxes;
        return kIdOk;
    }
    int m_nBoxes = 0;
};

class IsoFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string file = (platform::ProgramDir() / "libfakeostrel.so").string();
        ASSERT_TRUE(ostrel::BindFrom(file)) << ostrel::BindError();
        // RTLD_NOLOAD returns a handle only if the library is already loaded. The control
        // functions found through it therefore act on the same copy the driver was just bound to.
        m_lib = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_lib, nullptr);
        m_set = reinterpret_cast<void (*)(const char*, int)>(dlsym(m_lib, "FakeOstrelSet"));
        m_count = reinterpret_cast<int (*)(const char*)>(dlsym(m_lib, "FakeOstrelCount"));
        m_lastText = reinterpret_cast<const char* (*)()>(dlsym(m_lib, "FakeOstrelLastText"));
        ASSERT_TRUE(m_set && m_count && m_lastText);
        // The library keeps its answers and counters outside the fixture, so they are reset before
        // every test; otherwise counts such as the close tries could include an earlier test's
        // calls.
        m_set("reset", 0);
        platform::SetProgressSink(0, &m_sink);
        SetCorePrompts(&m_prompts);
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = 1;
        m_params.m_Device.m_nType = 16;
        m_params.m_Device.UpdateFamilyFlags();
        m_conn.SetParamSet(&m_params);
    }
    // The prompts and the sink are members of the fixture, so their registrations are taken back
    // before they are destroyed. The real library is bound again at the end for the tests that
    // follow in the same process.
    void TearDown() override
    {
        platform::ClearPumpHook();
        SetCorePrompts(nullptr);
        platform::SetProgressSink(0, nullptr);
        // m_lib is still null when SetUp stopped before dlopen. Closing gives back the one
        // reference taken there.
        if (m_lib)
            dlclose(m_lib);
        ostrel::BindFrom((platform::ProgramDir() / ostrel::kLibraryFile).string());
    }

    void* m_lib = nullptr;
    void (*m_set)(const char*, int) = nullptr;
    int (*m_count)(const char*) = nullptr;
    const char* (*m_lastText)() = nullptr;
    platform::CConsoleProgressSink m_sink;
    CBoxCounter m_prompts;
    CParamSet m_params;
    // Declared last and therefore destroyed first, while the parameter set it was given a pointer
    // to still exists.
    Iso m_conn;
};

TEST_F(IsoFaults, CloseGivesUpAfterTenTries)
{
    m_set("close", 1);
    ASSERT_EQ(m_conn.Open(), 0);
    // Close reports success and the open count falls to 0 although the library refused every try,
    // so a stuck port cannot hold up the caller.
    EXPECT_EQ(m_conn.Close(), 0);
    EXPECT_EQ(m_count("close"), Iso::kMaxCloseTries);
    EXPECT_EQ(m_conn.GetOpenCount(), 0);
}

TEST_F(IsoFaults, BlockCountsBeyondTheRecordAreAnErrorAndNothingIsTaken)
{
    ASSERT_EQ(m_conn.Open(), 0);
    // 101 floats is more than the block record holds. The refused read must leave the block's
    // count at 0, so that a caller ignoring the result finds no half-taken data.
    m_set("floats", 101);
    Iso::CBlock block;
    EXPECT_NE(m_conn.BlockRead(0xC6, 0, 0, 0, block), 0);
    EXPECT_EQ(block.FloatCount(), 0);
    // The float count goes back to a valid 3 first, so the refusal that follows can come only from
    // the 200 words.
    m_set("floats", 3);
    m_set("words", 200);
    EXPECT_NE(m_conn.BlockRead(0xC6, 0, 0, 0, block), 0);
    m_set("words", 2);
    EXPECT_EQ(m_conn.BlockRead(0xC6, 0, 0, 0, block), 0);
    EXPECT_EQ(block.FloatCount(), 3);
    // A 16-bit read of the float block: the floats saturated, then the words.
    int16_t out[5] = {};
    m_params.m_Device.m_nType = 13;
    m_params.m_Device.UpdateFamilyFlags();
    EXPECT_EQ(m_conn.ReadInts(1, out, 5), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 3);
    m_conn.Close();
}

TEST_F(IsoFaults, ABlockWriteWithMoreValuesThanTheRecordIsNotSent)
{
    ASSERT_EQ(m_conn.Open(), 0);
    // The array really has 101 elements, so the call itself stays within bounds; the zero count
    // below shows the refusal comes before the library is asked.
    float floats[101] = {};
    EXPECT_NE(m_conn.BlockWrite(0, 0, 0, 0xC6, 101, floats, 0, nullptr, -1), 0);
    EXPECT_EQ(m_count("blockwrite"), 0);
    m_conn.Close();
}

TEST_F(IsoFaults, AnAccessCodeThatWouldChangeTheRequestIsNotSent)
{
    // A comma or an equals sign would add a field to the request, the empty code has nothing to
    // send, 17 characters are too long, and a tab is not a printable character.
    for (const char* code : {"ab,cd", "a=1", "", "12345678901234567", "tab\tcode"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(m_conn.SendAccessCode(code), -1);
    }
    EXPECT_EQ(m_count("text"), 0);
    EXPECT_NE(m_sink.GetLog().find("62950"), std::string::npos) << m_sink.GetLog();
    // A good one goes as the request names it, trailing blanks dropped.
    m_conn.SendAccessCode("Pass-9   ");
    EXPECT_EQ(m_count("text"), 1);
    EXPECT_STREQ(m_lastText(), "QV00B2,0,81=0,0,1,Pass-9");
    EXPECT_EQ(m_sink.GetLog().find("Pass-9"), std::string::npos) << "the code never reaches a log";
}

TEST_F(IsoFaults, NoAnswerToABlockWriteOpensABoxOnlyOnTheGuiThread)
{
    // Installing the hook from here makes the test's own thread play the GUI thread, against which
    // the worker below is told apart.
    platform::SetPumpHook([] {});
    m_set("blockwrite", -7);
    ASSERT_EQ(m_conn.Open(), 0);
    float floats[2] = {1, 2};
    std::thread worker([&] { EXPECT_EQ(m_conn.BlockWrite(0, 0, 0, 0xC6, 2, floats, 0, nullptr, -1), -7); });
    // m_nBoxes is a plain int, so it is read only after the worker has ended.
    worker.join();
    EXPECT_EQ(m_prompts.m_nBoxes, 0) << "no box from the online worker";
    EXPECT_NE(m_sink.GetLog().find("-7"), std::string::npos) << "the worker's error is reported";
    // The same call with the same answer of -7, now on the GUI thread: the result is unchanged and
    // one box appears.
    EXPECT_EQ(m_conn.BlockWrite(0, 0, 0, 0xC6, 2, floats, 0, nullptr, -1), -7);
    EXPECT_EQ(m_prompts.m_nBoxes, 1);
    m_conn.Close();
}

} // namespace
