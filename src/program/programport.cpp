// CProgramPort: the program-transfer port and its mailbox requests.
#include "programport.h"

#include "program/profile.h"

#include "appcore/ipaddress.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/tolvane.h"
#include "devmodel/deviceerror.h"
#include "platform/progresssink.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// The first letter lands in the high byte, so PS is 0x5053 and PutWords sends the P first.
constexpr uint16_t Letters(char a, char b)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(a) << 8 | static_cast<uint8_t>(b));
}
constexpr uint16_t kPS = Letters('P', 'S'), kPN = Letters('P', 'N'), kRP = Letters('R', 'P'),
                   kRS = Letters('R', 'S'), kWP = Letters('W', 'P'), kWS = Letters('W', 'S'),
                   kDP = Letters('D', 'P'), kDA = Letters('D', 'A'), kSR = Letters('S', 'R');
constexpr uint16_t kAnswerOk = Letters('O', 'K');
constexpr int kDirectoryWords = 32;
constexpr int kNameWords = 8;
constexpr int kNameBytes = 16;
constexpr int kCloseAttempts = 10;

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(1);
}

// Words travel most significant byte first.
void PutWords(const uint16_t* words, int count, uint8_t* out)
{
    for (int i = 0; i < count; ++i) {
        out[2 * i] = static_cast<uint8_t>(words[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(words[i]);
    }
}
void GetWords(const uint8_t* in, int count, uint16_t* words)
{
    for (int i = 0; i < count; ++i)
        words[i] = static_cast<uint16_t>(in[2 * i] << 8 | in[2 * i + 1]);
}
// A float in two words, most significant first.
void PutFloat(uint16_t* w, float f)
{
    // The bits are copied, not converted: 1.0 becomes the words 0x3F80 and 0x0000.
    uint32_t raw;
    std::memcpy(&raw, &f, 4);
    w[0] = static_cast<uint16_t>(raw >> 16);
    w[1] = static_cast<uint16_t>(raw);
}
float GetFloat(const uint16_t* w)
{
    const uint32_t raw = static_cast<uint32_t>(w[0]) << 16 | w[1];
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
}
// A device float truncated toward zero into an integer field (a value beyond the field's
// range or not a number gives 0).
int Truncate(float f)
{
    // The range test comes before the cast because converting a float that does not fit an int is
    // undefined. A value of -3.7 gives -3.
    if (!std::isfinite(f) || std::fabs(f) >= 2147483647.0f)
        return 0;
    return static_cast<int>(f);
}
// The name from 16 bytes of words, ending at the first zero byte.
std::string NameOf(const uint16_t* words)
{
    // The buffer has one byte more than the name and starts all zero, so a name that fills its 16
    // bytes still ends.
    char bytes[kNameBytes + 1] = {};
    PutWords(words, kNameWords, reinterpret_cast<uint8_t*>(bytes));
    return std::string(bytes, strnlen(bytes, kNameBytes));
}

// The text of a device error word (empty for the codes without one) and whether it is a
// warning.
unsigned ErrorTextId(unsigned short code)
{
    // The texts of this run are numbered in step with the codes: 0xF000 gives 63121 and 0xF012
    // gives 63139.
    if (code >= 0xF000 && code <= 0xF012)
        return 63121u + (code - 0xF000u);
    switch (code) {
    case 0xF013:
        return 63140;
    case 0xF014:
        return 63159;
    case 0xF015:
        return 63158;
    case 0xF01C:
        return 63200;
    case 0xFFFF:
        return 63120;
    default:
        break;
    }
    if (code >= 0xF017 && code <= 0xF01B)
        return 63182u + (code - 0xF017u);
    return 0;
}

} // namespace

CProgramPort::CProgramPort() = default;

void CProgramPort::Log(unsigned id)
{
    Sink().AppendLog(LoadResString(id) + "\n");
}

void CProgramPort::LogNumber(unsigned id, long number)
{
    if (id == kDeviceErrorMessage) {
        Sink().AppendLog(DeviceErrorText(id, static_cast<int32_t>(number)) + "\n");
        return;
    }
    CLocString text;
    text.FormatRes(id, number);
    Sink().AppendLog(text + "\n");
}

uint16_t CProgramPort::LineUnit() const
{
    // The port addresses no module of a system: the device connection's rule with none.
    return CDeviceConnectionModbus::LineUnitFor(static_cast<int16_t>(m_nPortIndex), m_nDevAddress, -1);
}

// Opens are counted: the first one opens the line, and later ones only refresh m_settings and
// raise the count. A caller can therefore hold the port across several requests that each open and
// close it themselves. A failed open leaves the count at 0, so Close is due only after a result of
// 0.
int CProgramPort::Open()
{
    m_settings = g_ModbusPortSettings;
    m_settings.m_nDatabits = kDataBits;
    m_settings.m_nStopbits = kStopBits;
    const tolvane::Api* api = tolvane::Bind();
    if (m_nOpenCount == 0) {
        if (!api)
            return -1;
        if (m_hPort != 0)
            api->ClosePort(m_hPort);
        m_hPort = 0;
        if (m_settings.m_nPort == PORT_SIMULATION) {
            m_nPortIndex = kRelayIndex;
            m_nDevAddress = kRelayAddress;
        } else {
            // Port numbers start at 1 and indexes at 0, so port 3 has index 2; the Ethernet
            // constants below are lowered by 1 for the same reason.
            m_nPortIndex = static_cast<uint16_t>(m_settings.m_nPort - 1);
            m_nDevAddress = static_cast<uint16_t>(m_settings.m_nAddress);
        }
        if (m_nPortIndex == PORT_ETHERNET - 1 || m_nPortIndex == PORT_ETHERNET_VARIANT - 1) {
            CIpAddress ip;
            ip.SetPacked(m_settings.m_dwIpAddress);
            m_hPort = api->OpenEthernet(ip.Format().c_str(), m_settings.m_nPortAddress, m_settings.m_nRetries,
                                        m_settings.m_lTimeout, m_nPortIndex != PORT_ETHERNET - 1);
        } else {
            m_hPort = api->OpenPort(m_nPortIndex, m_settings.m_lBaudrate, m_settings.m_nParity, m_settings.m_nDatabits,
                                    m_settings.m_nStopbits, m_settings.m_nRetries, m_settings.m_lTimeout);
        }
        // A handle that is zero or negative is a failure; it is stored as 0, which Open and Close
        // take as no port.
        if (m_hPort <= 0) {
            m_hPort = 0;
            return -1;
        }
        // A probe read wakes the line; its result does not count. The relay line needs none.
        if (m_nPortIndex != kRelayIndex) {
            short probe = 0;
            // ReadWords uses the handle directly and does not call Open, so it can run before the
            // count is raised.
            ReadWords(kIdentRegister, &probe, 1);
        }
    }
    ++m_nOpenCount;
    return 0;
}

// Only the close that matches the first open releases the line. ClosePort is tried up to 10 times
// with a wait after each failure, and the handle is cleared whatever the outcome. An extra Close
// leaves the count at 0.
int CProgramPort::Close()
{
    if (m_nOpenCount == 1) {
        if (const tolvane::Api* api = tolvane::Bind(); api && m_hPort != 0)
            for (int i = 0; i < kCloseAttempts && api->ClosePort(m_hPort) != 0; ++i)
                WaitPumping(250, true);
        m_hPort = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (m_nOpenCount > 0)
        --m_nOpenCount;
    return 0;
}

int CProgramPort::SetRetries(short n)
{
    g_ModbusPortSettings.m_nRetries = n;
    if (m_nOpenCount > 0) {
        // With the count forced to 1, Close really closes the line and Open takes the new retries
        // from the global settings. The old count then comes back, so callers still holding the
        // port can close it as often as they opened it.
        const int16_t count = m_nOpenCount;
        m_nOpenCount = 1;
        Close();
        Open();
        m_nOpenCount = count;
    }
    return 0;
}

// The caller must have the port open. A count out of range is refused before pOut is touched;
// after that pOut is zeroed, so a failed read leaves zeros rather than old values. A result of 0
// is success.
int32_t CProgramPort::ReadWords(int reg, short* pOut, int count)
{
    if (count < 0 || count > kMaxWords)
        return -1;
    std::memset(pOut, 0, sizeof(short) * static_cast<size_t>(count));
    const tolvane::Api* api = tolvane::Bind();
    if (!api)
        return -1;
    uint8_t buffer[2 * kMaxWords];
    const int32_t result = api->Read(m_hPort, LineUnit(), reg, count, buffer);
    if (result == 0)
        GetWords(buffer, count, reinterpret_cast<uint16_t*>(pOut));
    return result;
}

int32_t CProgramPort::ReadFloats(int index, float* pOut, int count)
{
    if (count < 0 || count > kMaxFloats)
        return -1;
    std::memset(pOut, 0, sizeof(float) * static_cast<size_t>(count));
    const tolvane::Api* api = tolvane::Bind();
    if (!api)
        return -1;
    uint8_t buffer[4 * kMaxFloats];
    // Each float takes two registers from 0x8000 on, so index 5 starts at 0x800A.
    const int32_t result = api->Read(m_hPort, LineUnit(), 0x8000 + 2 * index, 2 * count, buffer);
    if (result == 0)
        for (int i = 0; i < count; ++i) {
            uint16_t w[2];
            GetWords(buffer + 4 * i, 2, w);
            pOut[i] = GetFloat(w);
        }
    return result;
}

int32_t CProgramPort::ReadBytes(int reg, void* pBuffer, int length)
{
    if (length < 0 || length > 2 * kMaxWords)
        return -1;
    std::memset(pBuffer, 0, static_cast<size_t>(length));
    const tolvane::Api* api = tolvane::Bind();
    if (!api)
        return -1;
    // The library fills whole words: an odd length reads through a buffer of its own.
    uint8_t buffer[2 * kMaxWords];
    // A length of 5 reads 3 words, and only 5 of the 6 bytes are copied. The bytes stay in the
    // order in which they travelled.
    const int32_t result = api->Read(m_hPort, LineUnit(), reg, (length + 1) / 2, buffer);
    if (result == 0)
        std::memcpy(pBuffer, buffer, static_cast<size_t>(length));
    return result;
}

int32_t CProgramPort::WriteWords(int reg, const short* pData, int count)
{
    if (count < 0 || count > kMaxWords)
        return -1;
    const tolvane::Api* api = tolvane::Bind();
    if (!api)
        return -1;
    uint8_t buffer[2 * kMaxWords];
    PutWords(reinterpret_cast<const uint16_t*>(pData), count, buffer);
    return api->Write(m_hPort, LineUnit(), reg, count, buffer);
}

// Sends one mailbox request and fetches its answer. On success the port is left open and the
// caller has to close it, directly or through NotFull; on failure the open is already undone and
// the error logged, so the caller just returns.
int CProgramPort::Exchange(const uint16_t* request, int requestWords, int longest, uint16_t* answer, int& count)
{
    count = 0;
    if (Open() != 0) {
        Log(IDS_PROGPORT_CANNOT_OPEN);
        return -1;
    }
    const tolvane::Api* api = tolvane::Bind();
    uint8_t out[2 * kMaxWords] = {}, in[2 * kMaxWords] = {};
    PutWords(request, requestWords, out);
    uint8_t answerCount = 0;
    const int32_t result = api->BlockReadWrite(m_hPort, LineUnit(), kMailboxRegister, longest, kMailboxRegister,
                                               requestWords, out, in, &answerCount);
    if (result != 0) {
        Close();
        LogNumber(IDS_PROGPORT_DEVICE_ERROR, result);
        return -1;
    }
    // Limits the count to the caller's array, which has room for longest words.
    count = std::min<int>(answerCount, longest);
    GetWords(in, count, answer);
    return 0;
}

// Ends an exchange whose answer is not a full data block. A single word is judged as a code, which
// makes this also the normal end of the write and delete requests; another count is logged as an
// error. The result is 0 for success or a warning, 1 for a device error and -1 for a wrong length.
int CProgramPort::NotFull(int count, short reference, uint16_t word0)
{
    Close();
    if (count == 1)
        return ReportDeviceError(reference, word0);
    LogNumber(IDS_PROGPORT_DEVICE_ERROR, 0);
    return -1;
}

int CProgramPort::ReadDirectoryFlags(CProgramSlot* pSlots)
{
    const uint16_t request[1] = {kPS};
    uint16_t answer[kDirectoryWords] = {};
    int count = 0;
    if (Exchange(request, 1, kDirectoryWords, answer, count) != 0)
        return -1;
    if (count != kDirectoryWords) {
        // A read has no one-word success: an error word is shown and the read fails.
        NotFull(count, static_cast<short>(kPS), answer[0]);
        return -1;
    }
    // Flags are packed two to a word, so the words go back to bytes: slot 0 is the high byte of
    // the first word and slot 1 its low byte.
    uint8_t bytes[2 * kDirectoryWords];
    PutWords(answer, kDirectoryWords, bytes);
    for (int i = 0; i < kSlots; ++i)
        pSlots[i].m_nFlag = bytes[i];
    Close();
    return 0;
}

int CProgramPort::ReadProgramName(short program, std::string& name)
{
    const uint16_t request[2] = {kPN, static_cast<uint16_t>(program)};
    uint16_t answer[kNameWords] = {};
    int count = 0;
    if (Exchange(request, 2, kNameWords, answer, count) != 0)
        return -1;
    if (count != kNameWords) {
        NotFull(count, static_cast<short>(kPN), answer[0]);
        return -1;
    }
    name = NameOf(answer);
    Close();
    return 0;
}

int CProgramPort::ReadProgramHeader(short program, CProfile& profile)
{
    // Format 2 adds one word, the tracks, to the 18 of the other format: 8 for the name, 2 for
    // each of the two floats and 6 single ones.
    const int words = m_nFormat == 2 ? 19 : 18;
    const uint16_t request[2] = {kRP, static_cast<uint16_t>(program)};
    uint16_t a[19] = {};
    int count = 0;
    if (Exchange(request, 2, words, a, count) != 0)
        return -1;
    if (count != words) {
        NotFull(count, static_cast<short>(kRP), a[0]);
        return -1;
    }
    // The profile is changed only from here on, once the answer is known to have its full length.
    profile.SetName(NameOf(a));
    profile.m_nStart = a[8];
    profile.m_nStartTime2 = Truncate(GetFloat(a + 9));
    profile.m_nStartDay = a[11];
    profile.m_nStartingSetpoint = a[12];
    profile.m_nRecovery = a[13];
    profile.m_nRecoveryTime = Truncate(GetFloat(a + 14));
    profile.m_nAbort = a[16];
    profile.m_nCycles = a[17];
    if (m_nFormat == 2)
        profile.m_nTracks = a[18];
    Close();
    return 0;
}

int CProgramPort::ReadSegment(short program, short segment, CProfileSegment& out)
{
    const int words = m_nFormat == 2 ? 19 : 12;
    const uint16_t request[3] = {kRS, static_cast<uint16_t>(program), static_cast<uint16_t>(segment)};
    uint16_t a[19] = {};
    int count = 0;
    if (Exchange(request, 3, words, a, count) != 0)
        return -1;
    if (count != words) {
        NotFull(count, static_cast<short>(kRS), a[0]);
        return -1;
    }
    // The first word is a status, followed by the program and segment the answer belongs to. An
    // error stops here, while the warning code is logged and the data is still used.
    if (ReportDeviceError(static_cast<short>(kRS), a[0]) != 0) {
        Close();
        return -1;
    }
    // The echoed numbers must match the request; when they differ, the caller's segment is left
    // unchanged.
    if (a[1] != static_cast<uint16_t>(program)) {
        Close();
        LogNumber(IDS_PROGPORT_WRONG_PROGRAM, static_cast<int16_t>(a[1]));
        return -1;
    }
    if (a[2] != static_cast<uint16_t>(segment)) {
        Close();
        LogNumber(IDS_PROGPORT_WRONG_SEGMENT, static_cast<int16_t>(a[2]));
        return -1;
    }
    // Segment data starts after the three leading words, in the same layout that WriteSegment
    // sends after its two.
    const uint16_t* r = a + 3;
    out.m_nSegmentType = r[0];
    out.m_fInfoA = GetFloat(r + 1);
    out.m_fInfoB = GetFloat(r + 3);
    out.m_nAutoHold = r[5];
    out.m_fAutoHoldBand = GetFloat(r + 6);
    out.m_nEvents = r[8];
    if (m_nFormat == 2) {
        out.m_fInfoB2 = GetFloat(r + 9);
        out.m_nAutoHold2 = r[11];
        out.m_fAutoHoldBand2 = GetFloat(r + 12);
    }
    Close();
    return 0;
}

int CProgramPort::WriteProgramHeader(short program, const CProfile& profile)
{
    const int words = m_nFormat == 2 ? 19 : 18;
    uint16_t request[2 + 19] = {kWP, static_cast<uint16_t>(program)};
    uint16_t* h = request + 2;
    uint8_t name[kNameBytes] = {};
    // A name of 16 characters is sent without a terminating zero; a shorter one is padded with
    // zeros.
    std::memcpy(name, profile.m_szName, strnlen(profile.m_szName, kNameBytes));
    GetWords(name, kNameWords, h);
    h[8] = static_cast<uint16_t>(profile.m_nStart);
    // The single time field carries m_nStartTime2 when m_nStart is 2 and m_nStartTime1 for other
    // values.
    PutFloat(h + 9, static_cast<float>(profile.m_nStart == 2 ? profile.m_nStartTime2 : profile.m_nStartTime1));
    h[11] = static_cast<uint16_t>(profile.m_nStartDay);
    h[12] = static_cast<uint16_t>(profile.m_nStartingSetpoint);
    h[13] = static_cast<uint16_t>(profile.m_nRecovery);
    PutFloat(h + 14, static_cast<float>(profile.m_nRecoveryTime));
    h[16] = static_cast<uint16_t>(profile.m_nAbort);
    h[17] = static_cast<uint16_t>(profile.m_nCycles);
    if (m_nFormat == 2)
        h[18] = static_cast<uint16_t>(profile.m_nTracks);
    uint16_t answer[1] = {};
    int count = 0;
    if (Exchange(request, 2 + words, 1, answer, count) != 0)
        return -1;
    // The program number is the reference, so the device may answer with OK or by echoing that
    // number.
    return NotFull(count, program, answer[0]);
}

int CProgramPort::WriteSegment(short program, CProfileSegment& segment)
{
    if (!PackProfileSegment(segment, kProgramDeviceCode)) {
        // Nothing was sent: the port is left as the caller holds it.
        return -1;
    }
    const int words = m_nFormat == 2 ? 14 : 9;
    uint16_t request[2 + 14] = {kWS, static_cast<uint16_t>(program)};
    uint16_t* r = request + 2;
    r[0] = static_cast<uint16_t>(segment.m_nSegmentType);
    PutFloat(r + 1, segment.m_fInfoA);
    PutFloat(r + 3, segment.m_fInfoB);
    r[5] = static_cast<uint16_t>(segment.m_nAutoHold);
    PutFloat(r + 6, segment.m_fAutoHoldBand);
    r[8] = static_cast<uint16_t>(segment.m_nEvents);
    if (m_nFormat == 2) {
        PutFloat(r + 9, segment.m_fInfoB2);
        r[11] = static_cast<uint16_t>(segment.m_nAutoHold2);
        PutFloat(r + 12, segment.m_fAutoHoldBand2);
    }
    uint16_t answer[19] = {};
    int count = 0;
    if (Exchange(request, 2 + words, m_nFormat == 2 ? 19 : 12, answer, count) != 0)
        return -1;
    return NotFull(count, program, answer[0]);
}

int CProgramPort::DeleteProgram(short program)
{
    const uint16_t request[2] = {kDP, static_cast<uint16_t>(program)};
    uint16_t answer[1] = {};
    int count = 0;
    if (Exchange(request, 2, 1, answer, count) != 0)
        return -1;
    // With 0 as the reference, an answer word of 0 counts as success just as OK does.
    return NotFull(count, 0, answer[0]);
}

int CProgramPort::DeleteAllPrograms()
{
    const uint16_t request[1] = {kDA};
    uint16_t answer[1] = {};
    int count = 0;
    if (Exchange(request, 1, 1, answer, count) != 0)
        return -1;
    return NotFull(count, 0, answer[0]);
}

// Unlike Exchange, this neither opens nor closes the port, so the caller must hold it open, as
// ReadStatus does. The status is written only on success.
int CProgramPort::ReadStatusWord(short* pStatus)
{
    const tolvane::Api* api = tolvane::Bind();
    if (!api)
        return -1;
    uint8_t out[2], in[2] = {};
    const uint16_t request[1] = {kSR};
    PutWords(request, 1, out);
    uint8_t answerCount = 0;
    const int32_t result =
        api->BlockReadWrite(m_hPort, LineUnit(), kMailboxRegister, 1, kMailboxRegister, 1, out, in, &answerCount);
    if (result != 0) {
        LogNumber(IDS_PROGPORT_DEVICE_ERROR, result);
        return -1;
    }
    if (answerCount != 1) {
        LogNumber(IDS_PROGPORT_DEVICE_ERROR, 0);
        return -1;
    }
    uint16_t w;
    GetWords(in, 1, &w);
    *pStatus = static_cast<short>(w);
    return 0;
}

int CProgramPort::ReadStatus(short* pStatus)
{
    if (Open() != 0) {
        Log(IDS_PROGPORT_CANNOT_OPEN);
        return -1;
    }
    const int result = ReadStatusWord(pStatus);
    Close();
    if (result != 0) {
        LogNumber(IDS_PROGPORT_DEVICE_ERROR, result);
        return -1;
    }
    return 0;
}

// A failed read reports type -1, while a port that cannot be opened leaves *pType untouched.
int CProgramPort::ReadDeviceType(short* pType)
{
    if (Open() != 0) {
        Log(IDS_PROGPORT_CANNOT_OPEN);
        return -1;
    }
    short ident[8] = {};
    const int32_t result = ReadWords(kIdentRegister, ident, 8);
    if (result != 0) {
        *pType = -1;
        Close();
        LogNumber(IDS_PROGPORT_DEVICE_ERROR, result);
        return -1;
    }
    *pType = ident[3];
    // The third identity word picks the format: below 3 it is 1, from 3 on it is 2. A format other
    // than these two is left alone. The header and segment lengths depend on it, so the device
    // type is to be read before them.
    if (m_nFormat == 1 || m_nFormat == 2)
        m_nFormat = ident[2] < 3 ? 1 : 2;
    Close();
    return 0;
}

// Reads the device type, flags, names and status in that order, and each of these requests opens
// and closes the port itself. If the caller already holds the port open, those closes only lower
// the count, which saves the pause that follows a real close.
bool CProgramPort::ReadDirectory(short* pStatus)
{
    platform::CProgressSink& sink = Sink();
    sink.SetRange(0, 200, 1);
    sink.SetPos(5);
    short type = 0;
    if (ReadDeviceType(&type) != 0) {
        sink.EnableOk(true);
        return false;
    }
    if (type != kProgramDeviceCode) {
        Log(IDS_PROGPORT_WRONG_DEVICE);
        sink.EnableOk(true);
        return false;
    }
    sink.SetPos(80);
    if (ReadDirectoryFlags(m_directory) != 0) {
        sink.EnableOk(true);
        return false;
    }
    for (int i = 0; i < kSlots; ++i) {
        sink.SetPos(130 + i);
        if (m_directory[i].m_nFlag == 0) {
            m_directory[i].m_strName = "---";
            continue;
        }
        if (ReadProgramName(static_cast<short>(i), m_directory[i].m_strName) != 0) {
            sink.EnableOk(true);
            return false;
        }
    }
    sink.SetPos(194);
    // The directory is complete by now, so the status result does not change the return value.
    ReadStatus(pStatus);
    sink.SetPos(200);
    return true;
}

// Turns an answer word into a result. OK and the echoed reference give 0 without a message. 0xF013
// is logged as a warning and also gives 0, so the caller goes on; other codes give 1, such as
// 0xF001, which logs text 63122. A code without a text is logged with its number and an empty
// text.
int CProgramPort::ReportDeviceError(short reference, unsigned short code)
{
    if (code == kAnswerOk || code == static_cast<uint16_t>(reference))
        return 0;
    const unsigned textId = ErrorTextId(code);
    const std::string text = textId ? LoadResString(textId) : std::string();
    CLocString message;
    message.FormatRes(code == 0xF013 ? IDS_PROGPORT_WARNING_TEXT : IDS_PROGPORT_ERROR_TEXT, static_cast<long>(code),
                      text);
    Sink().AppendLog(message + "\n");
    return code == 0xF013 ? 0 : 1;
}
