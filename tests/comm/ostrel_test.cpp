// Ostrel on a scripted device: the test holds the other end of a pseudo-terminal and
// answers each request with the bytes a case gives (a NAK, a bad BCC, silence, counts
// beyond the record, a text too long for its buffer, bytes with bit 7 set, refusals).
#include "comm/ostrel.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Frames a body as STX, body, ETX, BCC. The BCC is the XOR of every byte after the STX, with the
// ETX included: for "=17" that is 3D^31^37^03 = 0x38. With badBcc its lowest bit is flipped,
// giving 0x39, so a receiver's check must fail while the rest of the frame stays intact.
std::string Answer(const std::string& body, bool badBcc = false)
{
    std::string out(1, '\x02');
    out += body;
    out += '\x03';
    uint8_t bcc = 0;
    for (size_t i = 1; i < out.size(); ++i)
        bcc ^= static_cast<uint8_t>(out[i]);
    out += static_cast<char>(badBcc ? bcc ^ 1 : bcc);
    return out;
}

// The device: answers the n-th request with answers[n] ("" = silence).
class CScriptedDevice
{
public:
    explicit CScriptedDevice(std::vector<std::string> answers) : m_answers(std::move(answers))
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        m_path = ::ptsname(m_master);
        m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY); // keeps the line up
        // Raw mode stops the terminal from acting on protocol bytes: under usual terminal settings
        // 0x03 (ETX) is the interrupt character and 0x15 (NAK) erases the input line.
        termios t{};
        ::tcgetattr(m_master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
        ::setenv("VASKORA_PORT_MAP", ("8=" + m_path).c_str(), 1);
        // Started last, since Serve uses m_master at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptedDevice()
    {
        // The thread must end before the descriptors close, or it would poll a closed one. It sees
        // the flag within about one 20 ms poll.
        m_stop = true;
        m_thread.join();
        ::close(m_slave);
        ::close(m_master);
        ::unsetenv("VASKORA_PORT_MAP");
    }
    int Requests() const { return m_nRequests; }

private:
    void Serve()
    {
        // A request may arrive in pieces, so bytes collect here across reads.
        std::string pending;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[512];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0)
                continue;
            pending.append(chunk, static_cast<size_t>(n));
            const size_t etx = pending.find('\x03');
            // A request is complete only with the BCC byte after its ETX: an ETX at index 5 needs
            // 7 bytes. The BCC is not checked.
            if (etx == std::string::npos || pending.size() < etx + 2)
                continue;
            pending.erase(0, etx + 2);
            // Counted before the answer is written, so the count is already right when the caller
            // has its reply; silent requests count too.
            const size_t k = static_cast<size_t>(m_nRequests++);
            // Past the end of the script the last answer repeats, so {""} with 2 retries gives
            // three silent requests.
            const std::string a = k < m_answers.size() ? m_answers[k] : m_answers.back();
            if (!a.empty())
                (void)!::write(m_master, a.data(), a.size());
        }
    }
    std::vector<std::string> m_answers;
    int m_master = -1, m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_nRequests{0};
    std::thread m_thread;
};

class OstrelLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ostrel::BindFrom((platform::ProgramDir() / ostrel::kLibraryFile).string()));
        m_api = ostrel::Bind();
    }
    int32_t OpenLine(int retries)
    {
        int32_t handle = 0;
        EXPECT_EQ(m_api->Open(7, 9600, 7, retries, 400, &handle), 0);
        return handle;
    }
    const ostrel::Api* m_api = nullptr;
};

struct ValueCase
{
    const char* name;
    std::vector<std::string> answers;
    int retries;
    int result;
    // The value expected after the call; 1234, the test's starting value, means a failed read left
    // it untouched.
    int16_t value;
    int requests;
};
class OstrelValue : public OstrelLine, public ::testing::WithParamInterface<ValueCase>
{
};
TEST_P(OstrelValue, AnswersAreCheckedAndRetried)
{
    const ValueCase& c = GetParam();
    CScriptedDevice device(c.answers);
    const int32_t h = OpenLine(c.retries);
    int16_t value = 1234;
    EXPECT_EQ(m_api->ReadInt(h, 1, 0, 0x21, &value, 0), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(device.Requests(), c.requests);
    m_api->Close(h);
}
// A NAK, a bad BCC or silence uses up retries, so requests reaches retries + 1. A "?" answer is
// final: "?105" gives -105 after one request although 2 retries are allowed. The eight-bit case is
// built by hand without a BCC; 0xB7 is '7' with bit 7 set.
INSTANTIATE_TEST_SUITE_P(
    Cases, OstrelValue,
    ::testing::Values(ValueCase{"Plain", {Answer("=17")}, 0, 0, 17, 1},
                      ValueCase{"NakIsRetried", {"\x15", Answer("=17")}, 1, 0, 17, 2},
                      ValueCase{"BadBccIsRetried", {Answer("=17", true), Answer("=18")}, 1, 0, 18, 2},
                      ValueCase{"SilenceIsRetriedThenNoAnswer", {""}, 2, -7, 1234, 3},
                      ValueCase{"GarbledOnEveryAttempt", {Answer("=17", true)}, 1, -8, 1234, 2},
                      ValueCase{"EightBitCharacter", {std::string("\x02=1\xB7\x03", 5)}, 0, -8, 1234, 1},
                      ValueCase{"Refused", {Answer("?105")}, 2, -105, 1234, 1},
                      ValueCase{"NoSuchValue", {Answer("?108")}, 2, -108, 1234, 1},
                      ValueCase{"NotANumber", {Answer("=x")}, 0, -8, 1234, 1},
                      ValueCase{"Beyond16Bits", {Answer("=70000")}, 0, -8, 1234, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OstrelLine, ABlockAnswerAboveTheRecordsCountsIsRefusedAndNothingWritten)
{
    // The 101 in the head matches the 101 items appended, and the BCC is right, so neither can be
    // the reason for the refusal.
    std::string many = "=198,5,101";
    for (int i = 0; i < 101; ++i)
        many += ",1";
    many += ",0";
    CScriptedDevice device({Answer(many)});
    const int32_t h = OpenLine(0);
    uint8_t record[ostrel::kBlockRecordBytes];
    std::memset(record, 0xAB, sizeof record);
    record[0] = ostrel::kFloatBlock;
    EXPECT_EQ(m_api->BlockRead(h, 1, 5, record), -8);
    EXPECT_EQ(record[3], 0xAB) << "nothing was written";
    m_api->Close(h);
}

TEST_F(OstrelLine, ATextAnswerLongerThanItsBufferIsRefused)
{
    CScriptedDevice device({Answer("=12=" + std::string(40, 'x'))});
    const int32_t h = OpenLine(0);
    char answer[16];
    std::memset(answer, 'Z', sizeof answer);
    // Passes in the buffer's size, 16, against a text of 40 characters.
    int32_t length = sizeof answer;
    EXPECT_EQ(m_api->Text(h, 255, answer, "QV0112,0,0", &length), -8);
    EXPECT_EQ(answer[0], 'Z');
    m_api->Close(h);
}

TEST_F(OstrelLine, PortsWithoutALineFailCleanly)
{
    // Starting at 99 shows that a failed Open sets the handle to 0.
    int32_t handle = 99;
    for (int index : {40, 41, 42, 43, 25, -1}) {
        SCOPED_TRACE(index);
        EXPECT_NE(m_api->Open(index, 9600, 7, 0, 100, &handle), 0);
        EXPECT_EQ(handle, 0);
    }
    EXPECT_EQ(m_api->Close(12345), -9);
    int16_t v = 0;
    EXPECT_EQ(m_api->ReadInt(12345, 1, 0, 0x21, &v, 0), -9);
}

} // namespace
