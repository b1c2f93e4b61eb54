// CDeviceConnectionModbus: line handling, register operations and identification.
#include "comm/deviceconnectionmodbus.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "appcore/options.h"
#include "appcore/waiting.h"
#include "devmodel/deviceerror.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/devicetype.h"
#include "devmodel/identrecord.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "platform/transferstop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Registers travel high byte first whatever the host's byte order: 0x1234 is stored as 0x12, 0x34.
// GetWord and GetLong undo this on the read side.
void PutWord(uint8_t* p, uint16_t w)
{
    p[0] = static_cast<uint8_t>(w >> 8);
    p[1] = static_cast<uint8_t>(w);
}
uint16_t GetWord(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t GetLong(const uint8_t* p)
{
    // Each byte is widened to 32 bits before its shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

std::string DottedAddress(uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
           "." + std::to_string(ip & 0xFF);
}

// The page-select result OR-ed with the access result, as a 16-bit code.
int32_t Combine(int32_t page, int32_t result)
{
    // The result is zero only if both codes are zero. Narrowing to 16 bits and widening again
    // extends the sign, so 0xFFFF comes out as -1; if either input is -1, so is the result.
    return static_cast<int16_t>(page | result);
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sets a flag for a scope: while the line is reached in a quiet batch run on the GUI
// thread, a stop ends the waits (CDeviceConnectionModbus::LineCall).
class CStopEndsWaits
{
public:
    // The old value is kept and put back by the destructor, so nested scopes restore the outer
    // state. The flag is held by reference and has to outlive this object.
    explicit CStopEndsWaits(bool& bFlag) : m_bFlag(bFlag), m_bOld(bFlag)
    {
        m_bFlag = platform::IsStopOnSignal() && platform::IsGuiThread();
    }
    ~CStopEndsWaits() { m_bFlag = m_bOld; }
    CStopEndsWaits(const CStopEndsWaits&) = delete;
    CStopEndsWaits& operator=(const CStopEndsWaits&) = delete;

private:
    bool& m_bFlag;
    const bool m_bOld;
};

// Guards g_serialClosed. The map is shared by all connection objects, because a port closed
// through one may be opened again through another.
std::mutex g_closeLock;
std::map<int, int64_t> g_serialClosed; // port index -> steady ms of its last close

bool IsSerialIndex(int index)
{
    // Indexes 60 and 61 are the Ethernet lines and a negative index is no port at all; neither
    // takes part in the settle time between close and reopen.
    return index >= 0 && index != 60 && index != 61 && index != CDeviceConnectionModbus::kPortIndexRelay;
}

} // namespace

int64_t CDeviceConnectionModbus::SteadyMs()
{
    // The steady clock never jumps when the system time is changed, so differences between two of
    // these values are usable as waiting times.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns -1 for a port with no recorded close, which ReopenWaitMs turns into no wait.
int64_t CDeviceConnectionModbus::LastSerialCloseMs(int portIndex)
{
    std::lock_guard lock(g_closeLock);
    const auto it = g_serialClosed.find(portIndex);
    return it == g_serialClosed.end() ? -1 : it->second;
}

// Gives only the part of kSerialSettleMs that has not passed yet: closed at 1000 and asked at
// 1100, the rest is kSerialSettleMs - 100, or 0 if that is not positive. A time earlier than the
// recorded close yields the full settle time.
int CDeviceConnectionModbus::ReopenWaitMs(int portIndex, int64_t nowMs)
{
    const int64_t closed = LastSerialCloseMs(portIndex);
    if (closed < 0 || nowMs < closed)
        return closed < 0 ? 0 : kSerialSettleMs;
    const int64_t since = nowMs - closed;
    return since >= kSerialSettleMs ? 0 : static_cast<int>(kSerialSettleMs - since);
}

CDeviceConnectionModbus::CDeviceConnectionModbus()
{
    m_settings.m_nDatabits = 8;
    m_bNoGrouping = IsMarkerFile(kMarkerDsdFile, kMarkerDsd) ? 1 : 0;
}

CDeviceConnectionModbus::~CDeviceConnectionModbus() = default;

// Gives null when the library could not be bound, so callers test the pointer before using it;
// Open logs the reason from BindError.
const tolvane::Api* CDeviceConnectionModbus::Api() const
{
    return tolvane::Bind();
}

// Leaves a gap after a register or EEPROM access, but only where Open found the delay marker for a
// port index from 0 to 7.
void CDeviceConnectionModbus::Pause() const
{
    if (m_bDelay)
        SleepMs(20);
}

// Runs one library request. Without the stop flag it is a direct call on this thread. With it, the
// request runs on a helper thread while this one checks for a stop every kStopSliceMs. Open's
// probe and ReadInts go through here.
int32_t CDeviceConnectionModbus::LineCall(const std::function<int32_t(int32_t hPort)>& call)
{
    const int32_t hPort = m_hPort;
    const tolvane::Api* api = Api();
    if (!m_bStopEndsWaits || !api)
        return call(hPort);
    if (platform::IsTransferStopRequested())
        return tolvane::kNoAnswer;
    // The callable is captured by reference, which holds because the helper is joined before this
    // method returns. The handle is copied, so the request keeps using the value it started with.
    std::packaged_task<int32_t()> task([&call, hPort] { return call(hPort); });
    std::future<int32_t> answer = task.get_future();
    std::thread helper(std::move(task));
    bool bClosed = false;
    while (answer.wait_for(std::chrono::milliseconds(kStopSliceMs)) != std::future_status::ready) {
        // The line is closed once at most; the loop then goes on waiting until the request has
        // really returned, since the helper still uses the caller's buffers.
        if (!bClosed && platform::IsTransferStopRequested()) {
            // Closing the line ends the request that waits on it.
            bClosed = true;
            api->ClosePort(hPort);
        }
    }
    helper.join();
    const int32_t result = answer.get();
    if (!bClosed)
        return result;
    // The handle is already closed, so it is cleared to keep Close from closing it a second time.
    // The open count is untouched: the caller still owes its Close. Even an answer that arrived
    // during the stop is given up as kNoAnswer.
    m_hPort = 0;
    return tolvane::kNoAnswer;
}

// Opens nest through m_nOpenCount. Only the first one sets up the line; later ones just raise the
// count and refresh the layout values. A failure leaves the count as it was, so only a successful
// Open is paired with a Close.
int32_t CDeviceConnectionModbus::Open()
{
    CDeviceConnection::Open();
    const tolvane::Api* api = Api();
    if (m_nOpenCount == 0) {
        if (!api) {
            // The online worker opens the line too: posted, never written from there.
            platform::GetProgressSink(0).PostLog(tolvane::BindError() + "\n");
            return kConnFailed;
        }
        if (m_hPort != 0)
            api->ClosePort(m_hPort);
        m_hPort = 0;
        // The remembered page is valid for one line session only. Starting from 0 makes the first
        // access to a non-zero page number write the page register again.
        m_nPage = 0;
        m_nOpenErrno = 0;
        if (m_settings.m_nPort == PORT_SIMULATION) {
            m_nPortIndex = kPortIndexRelay;
            m_nDevAddress = kRelayAddress;
        } else {
            // Port numbers in the settings count from 1, the library's indexes from 0: port 3 is
            // index 2. LineText adds the 1 back for display.
            const int index = m_settings.m_nPort - 1;
            m_nPortIndex = static_cast<uint16_t>(index);
            const int address = m_settings.m_nAddress;
            const int module = m_settings.m_nModuleIndex;
            int dev = address;
            if (module >= 0) {
                // A negative module index leaves the address alone. On indexes 40 to 43 the module
                // goes into the high byte: address 3 with module 2 gives 3 + 512 = 515, and module
                // 0 gives 25603. On other ports address 3 with module 2 is simply 5.
                if (index >= 40 && index <= 43)
                    dev = module == 0 ? address + 25600 : address + module * 256;
                else
                    dev = address + module;
            }
            m_nDevAddress = static_cast<uint16_t>(dev);
        }
        // The cast back to a signed 16-bit value turns a stored 0xFFFF into -1, so that the range
        // checks below see it as negative.
        const int index = static_cast<int16_t>(m_nPortIndex);
        if (index == 60 || index == 61) {
            m_bDelay = 0;
            // Cleared first so that an error number left by some earlier call is not taken for the
            // cause of this connect. It has to be read right after the call, before anything else
            // can change it.
            errno = 0;
            m_hPort = api->OpenEthernet(DottedAddress(m_settings.m_dwIpAddress).c_str(), m_settings.m_nPortAddress,
                                        m_settings.m_nRetries, m_settings.m_lTimeout, index != 60 ? 1 : 0);
            // The library leaves the connect's error number behind: the log names the cause.
            m_nOpenErrno = m_hPort == 0 ? errno : 0;
        } else {
            m_bDelay = (index >= 0 && index <= 7 && IsMarkerFile(kMarkerModbusDelayFile, kMarkerModbusDelay)) ? 1 : 0;
            if (IsSerialIndex(index))
                if (const int wait = ReopenWaitMs(index, SteadyMs()); wait > 0)
                    SleepMs(wait);
            m_hPort = api->OpenPort(index, m_settings.m_lBaudrate, m_settings.m_nParity, m_settings.m_nDatabits,
                                    m_settings.m_nStopbits, m_settings.m_nRetries, m_settings.m_lTimeout);
        }
        if (m_hPort == 0) {
            // The fieldbus cards are offered (projects keep them) but have no driver here.
            if (IsFieldbusPort(m_settings.m_nPort))
                platform::GetProgressSink(0).PostLog(FieldbusDriverText() + "\n");
            return kConnFailed;
        }
        if (index != kPortIndexRelay) {
            // The probe's result is dropped on purpose: an open line counts as connected even if
            // the device stays silent, and the caller's first real access brings the error to
            // light.
            int16_t probe = 0;
            const uint16_t unit = LineUnit();
            LineCall([api, unit, &probe](int32_t hPort) { return api->Read(hPort, unit, kIdentRegister, 1, &probe); });
        }
    }
    ++m_nOpenCount;
    // Done on nested opens too, so a parameter set attached in the meantime takes effect. Without
    // a parameter set the previous values stay in force.
    if (m_pParamSet) {
        const CDeviceType& d = m_pParamSet->m_Device;
        m_nRequestLimit = d.m_nRequestLimit;
        m_nFloatBase = d.m_wLayout[LW_FLOAT_BASE];
        m_nModeRegister = d.m_wLayout[LW_MODE_REGISTER];
        m_nCommandRegister = d.m_wLayout[LW_COMMAND_REGISTER];
        if (api)
            api->SetFuOffset(m_hPort, d.m_wLayout[LW_FUNCTION_OFFSET]);
    }
    return kConnOk;
}

// Only the Close that matches the first Open releases the line; inner ones just lower the count,
// and a surplus one does nothing. The result is kConnOk in every case, even if the library refused
// to close.
int32_t CDeviceConnectionModbus::Close()
{
    if (m_nOpenCount == 1) {
        const tolvane::Api* api = Api();
        const bool closed = m_hPort != 0;
        // A refused close is tried up to ten times with 250 ms between, pumping meanwhile. After
        // that the handle is forgotten either way.
        for (int attempt = 0; api && m_hPort != 0 && attempt < 10; ++attempt) {
            if (api->ClosePort(m_hPort) == 0)
                break;
            WaitPumping(250, true);
        }
        // Only a serial port needs time before it is opened again: the next open waits
        // for what is left of it, so a close followed by other work costs nothing.
        if (closed && IsSerialIndex(static_cast<int16_t>(m_nPortIndex))) {
            std::lock_guard lock(g_closeLock);
            g_serialClosed[static_cast<int16_t>(m_nPortIndex)] = SteadyMs();
        }
        m_hPort = 0;
    }
    if (m_nOpenCount > 0)
        --m_nOpenCount;
    return kConnOk;
}

// A float takes two registers, so its address is doubled and the device's float base added:
// address 100 with base 8192 gives 200 + 8192 = 8392. The base is added within the low 16 bits
// only; an overflow there wraps and does not spill into the upper half.
uint32_t CDeviceConnectionModbus::FloatRegister(uint32_t address) const
{
    const uint32_t doubled = 2 * address;
    return (doubled & 0xFFFF0000u) | static_cast<uint16_t>((doubled & 0xFFFF) + m_nFloatBase);
}

// The upper 16 bits of the address choose the page, which has to be selected before the read. A
// bad count or pointer returns with pOut untouched; past that check pOut is cleared, so a missing
// library leaves zeros. A failed page selection does not stop the read but shows in the combined
// result.
int32_t CDeviceConnectionModbus::ReadInts(uint32_t address, int16_t* pOut, int nCount)
{
    if (nCount < 0 || nCount > kMaxWords || (nCount > 0 && !pOut))
        return kConnFailed;
    const int32_t page = SelectPage(address >> 16);
    std::fill(pOut, pOut + nCount, int16_t{0});
    const tolvane::Api* api = Api();
    if (!api)
        return kConnFailed;
    uint8_t buffer[2 * kMaxWords] = {};
    const uint16_t unit = LineUnit();
    const int32_t result = LineCall([api, unit, address, nCount, &buffer](int32_t hPort) {
        return api->Read(hPort, unit, static_cast<int32_t>(address), nCount, buffer);
    });
    for (int i = 0; i < nCount; ++i)
        pOut[i] = static_cast<int16_t>(GetWord(buffer + 2 * i));
    Pause();
    return Combine(page, result);
}

// Each float is two registers, high word first, hence 2 * nCount words on the line. The page comes
// from the undoubled address, while the register comes from FloatRegister.
int32_t CDeviceConnectionModbus::ReadFloats(uint32_t address, float* pOut, int nCount)
{
    if (nCount < 0 || nCount > kMaxReadFloats || (nCount > 0 && !pOut))
        return kConnFailed;
    const int32_t page = SelectPage(address >> 16);
    std::fill(pOut, pOut + nCount, 0.0f);
    const tolvane::Api* api = Api();
    if (!api)
        return kConnFailed;
    uint8_t buffer[4 * kMaxReadFloats] = {};
    const int32_t result =
        api->Read(m_hPort, LineUnit(), static_cast<int32_t>(FloatRegister(address)), 2 * nCount, buffer);
    for (int i = 0; i < nCount; ++i) {
        const uint32_t bits = GetLong(buffer + 4 * i);
        // Copies the bit pattern, not the number: 0x3F800000 becomes 1.0.
        std::memcpy(&pOut[i], &bits, 4);
    }
    Pause();
    return Combine(page, result);
}

// Bytes are handed over in line order, with none of the word conversion ReadInts does. A length of
// 5 reads 3 words and copies 5 of the 6 bytes.
int32_t CDeviceConnectionModbus::ReadBytes(uint32_t address, void* pBuffer, int nLength)
{
    if (nLength < 0 || nLength > kMaxBytes || (nLength > 0 && !pBuffer))
        return kConnFailed;
    const int32_t page = SelectPage(address >> 16);
    std::memset(pBuffer, 0, static_cast<size_t>(nLength));
    const tolvane::Api* api = Api();
    if (!api)
        return kConnFailed;
    // Whole words go into a word buffer: an odd length never writes past the caller's.
    uint8_t words[kMaxBytes] = {};
    const int32_t result = api->Read(m_hPort, LineUnit(), static_cast<int32_t>(address), (nLength + 1) / 2, words);
    std::memcpy(pBuffer, words, static_cast<size_t>(nLength));
    Pause();
    return Combine(page, result);
}

// The values are packed before the page is selected, and the caller's array stays unchanged.
// SelectPage itself writes through here, so a write to another page may put two requests on the
// line.
int32_t CDeviceConnectionModbus::WriteInts(uint32_t address, const int16_t* pValues, int nCount)
{
    if (nCount < 0 || nCount > kMaxWords || (nCount > 0 && !pValues))
        return kConnFailed;
    uint8_t buffer[2 * kMaxWords] = {};
    for (int i = 0; i < nCount; ++i)
        PutWord(buffer + 2 * i, static_cast<uint16_t>(pValues[i]));
    const int32_t page = SelectPage(address >> 16);
    const tolvane::Api* api = Api();
    if (!api)
        return kConnFailed;
    const int32_t result = api->Write(m_hPort, LineUnit(), static_cast<int32_t>(address), nCount, buffer);
    Pause();
    return Combine(page, result);
}

int32_t CDeviceConnectionModbus::WriteInt(uint32_t address, int16_t nValue)
{
    return WriteInts(address, &nValue, 1);
}

int32_t CDeviceConnectionModbus::WriteFloats(uint32_t address, const float* pValues, int nCount)
{
    if (nCount < 0 || nCount > kMaxWriteFloats || (nCount > 0 && !pValues))
        return kConnFailed;
    uint8_t buffer[4 * kMaxWriteFloats] = {};
    for (int i = 0; i < nCount; ++i) {
        uint32_t bits = 0;
        // The bits are taken unchanged and sent high word first: 1.0 goes out as 3F 80 00 00.
        std::memcpy(&bits, &pValues[i], 4);
        PutWord(buffer + 4 * i, static_cast<uint16_t>(bits >> 16));
        PutWord(buffer + 4 * i + 2, static_cast<uint16_t>(bits));
    }
    const int32_t page = SelectPage(address >> 16);
    const tolvane::Api* api = Api();
    if (!api)
        return kConnFailed;
    const int32_t result =
        api->Write(m_hPort, LineUnit(), static_cast<int32_t>(FloatRegister(address)), 2 * nCount, buffer);
    Pause();
    return Combine(page, result);
}

int32_t CDeviceConnectionModbus::WriteBytes(uint32_t address, const void* pData, int nLength)
{
    if (nLength < 0 || nLength > kMaxBytes || (nLength > 0 && !pData))
        return kConnFailed;
    // An odd length is padded with a zero byte; nothing is read past the caller's data.
    uint8_t words[kMaxBytes] = {};
    std::memcpy(words, pData, static_cast<size_t>(nLength));
    const int32_t page = SelectPage(address >> 16);
    const tolvane::Api* api = Api();
    if (!api)
        return kConnFailed;
    // Three bytes go out as two words, the fourth byte being the zero padding.
    const int32_t result = api->Write(m_hPort, LineUnit(), static_cast<int32_t>(address), (nLength + 1) / 2, words);
    Pause();
    return Combine(page, result);
}

// Pages exist only for devices with m_bIsNpx; for others, and for an upper address half of zero,
// nothing is sent. An unchanged page costs no request, because the last one taken is kept in
// m_nPage.
int32_t CDeviceConnectionModbus::SelectPage(uint32_t page)
{
    if ((page & 0xFFFF) == 0 || !m_pParamSet || !m_pParamSet->m_Device.m_bIsNpx)
        return kConnOk;
    // The high byte counts tens and the last decimal digit of the low byte is added: page 0x0203
    // gives 2 * 10 + 3 = 23.
    const int number = static_cast<int8_t>(page >> 8) * 10 + (page & 0xFF) % 10;
    if (number == m_nPage)
        return kConnOk;
    // This write comes back into SelectPage through WriteInts, so kPageRegister has to have a zero
    // upper half, or the two would call each other again.
    const int32_t result = WriteInt(kPageRegister, static_cast<int16_t>(number));
    // Only a page the device took is remembered; after a failed write the next access
    // selects it again.
    if (result == 0)
        m_nPage = static_cast<uint16_t>(number);
    return result;
}

// Goes straight to the library's EEPROM call with no page selection. Unlike the register reads, it
// reports a device error itself as well as returning it.
int32_t CDeviceConnectionModbus::ReadEeprom(int32_t address, void* pBuffer, int nCount)
{
    const tolvane::Api* api = Api();
    if (!api || nCount < 0 || (nCount > 0 && !pBuffer))
        return kConnFailed;
    const int32_t result = api->EepromRead(m_hPort, LineUnit(), address, nCount, pBuffer);
    Pause();
    if (result != 0)
        ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
    return result;
}

int32_t CDeviceConnectionModbus::WriteEeprom(int32_t address, const void* pBuffer, int nCount)
{
    const tolvane::Api* api = Api();
    if (!api || nCount < 0 || (nCount > 0 && !pBuffer))
        return kConnFailed;
    const int32_t result = api->EepromWrite(m_hPort, LineUnit(), address, nCount, pBuffer);
    Pause();
    if (result != 0)
        ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
    return result;
}

// The mode register's number comes from the device layout that Open loads, so the line must have
// been opened with a parameter set first. The three mode methods differ only in the value written:
// 1 enters, 0 leaves, 2 leaves without a reset.
int32_t CDeviceConnectionModbus::EnterConfigMode()
{
    return WriteInt(m_nModeRegister, 1);
}

int32_t CDeviceConnectionModbus::LeaveConfigMode()
{
    return WriteInt(m_nModeRegister, 0);
}

int32_t CDeviceConnectionModbus::LeaveConfigModeNoReset()
{
    return WriteInt(m_nModeRegister, 2);
}

int32_t CDeviceConnectionModbus::SendResetCommand()
{
    return WriteInt(m_nCommandRegister, 1);
}

namespace {

enum : unsigned {
    IDS_CONN_NO_CONNECTION = 63301,    // no connection to %s, TCP port %d: %s
    IDS_CONN_REFUSED = 63302,          // connection refused
    IDS_CONN_NO_ANSWER_WITHIN = 63303, // no answer within %d ms
    IDS_CONN_DEVICE_SILENT = 63306,    // the device at %s did not answer (%s)
    IDS_CONN_BAD_ANSWER = 63307,       // the device at %s gave an answer that could not be read
    IDS_CONN_LINE_LOST = 63308,        // the connection was lost
    IDS_CONN_LINE_ETHERNET = 63380,    // %s, TCP port %d, address %d
    IDS_CONN_LINE_SERIAL = 63381,      // COM%d, address %d
};

std::string Formatted(unsigned nId, std::initializer_list<CFormatArg> args)
{
    return FormatResOrId(nId, args);
}

} // namespace

// Worked out anew for each request, so a change of m_nDevAddress during identification applies to
// the very next one.
uint16_t CDeviceConnectionModbus::LineUnit() const
{
    return LineUnitFor(static_cast<int16_t>(m_nPortIndex), m_nDevAddress, m_settings.m_nModuleIndex);
}

uint16_t CDeviceConnectionModbus::LineUnitFor(int portIndex, uint16_t address, int moduleIndex)
{
    // Port 61 shows no address: the interface leaves 0 there, and the endpoint is addressed
    // as the device itself. Addresses from 2 on are units behind the endpoint that the
    // program sets (the modular family's, the identification's move to 2) or a batch line
    // names; a module of a system is reached by its own address.
    if (portIndex == PORT_ETHERNET - 1 && moduleIndex < 0 && address < kFirstUnitBehindEndpoint)
        return kOwnServerUnit;
    return address;
}

std::string CDeviceConnectionModbus::LineText() const
{
    const int index = static_cast<int16_t>(m_nPortIndex);
    // For Ethernet the text shows the unit really sent on the line, which LineUnitFor may have
    // substituted for the set address.
    if (index == 60 || index == 61)
        return Formatted(IDS_CONN_LINE_ETHERNET, {DottedAddress(m_settings.m_dwIpAddress),
                                                  static_cast<int>(m_settings.m_nPortAddress),
                                                  static_cast<int>(LineUnit())});
    return Formatted(IDS_CONN_LINE_SERIAL, {index + 1, static_cast<int>(m_nDevAddress)});
}

void CDeviceConnectionModbus::ReportOpenFailure() const
{
    ReportConnMessage(IDS_CONN_OPEN_FAILED);
    // Taken from the settings and not from m_nPortIndex, because Open can fail for want of the
    // library before it has set that member.
    const int index = m_settings.m_nPort - 1;
    if (index != 60 && index != 61)
        return;
    std::string cause;
    switch (m_nOpenErrno) {
    case ECONNREFUSED:
        cause = Formatted(IDS_CONN_REFUSED, {});
        break;
    // A connect that runs out of time can surface as any of these three, depending on how the
    // socket waits, so they share the timeout text.
    case ETIMEDOUT:
    case EINPROGRESS:
    case EAGAIN:
        cause = Formatted(IDS_CONN_NO_ANSWER_WITHIN, {static_cast<int>(m_settings.m_lTimeout)});
        break;
    case 0:
        cause = "?";
        break;
    default:
        cause = std::strerror(m_nOpenErrno);
        break;
    }
    platform::GetProgressSink(0).AppendLog(
        Formatted(IDS_CONN_NO_CONNECTION,
                  {DottedAddress(m_settings.m_dwIpAddress), static_cast<int>(m_settings.m_nPortAddress), cause}) +
        "\n");
}

// Other codes leave the cause empty, and DeviceErrorText gets the bare code.
void CDeviceConnectionModbus::ReportDeviceError(int32_t result) const
{
    // One line: the code and its cause, naming the line where the cause is the line's.
    std::string cause;
    if (result == tolvane::kNoAnswer)
        cause = Formatted(IDS_CONN_DEVICE_SILENT,
                          {LineText(), Formatted(IDS_CONN_NO_ANSWER_WITHIN, {static_cast<int>(m_settings.m_lTimeout)})});
    else if (result == tolvane::kConnectionLost)
        cause = Formatted(IDS_CONN_DEVICE_SILENT, {LineText(), Formatted(IDS_CONN_LINE_LOST, {})});
    else if (result == tolvane::kBadAnswer)
        cause = Formatted(IDS_CONN_BAD_ANSWER, {LineText()});
    platform::GetProgressSink(0).AppendLog(DeviceErrorText(IDS_CONN_DEVICE_ERROR, result, cause) + "\n");
}

// Fills eight words, so the caller's array must have room for all of them.
int32_t CDeviceConnectionModbus::ReadIdentRecord(int16_t* pWords)
{
    return ReadInts(kIdentRegister, pWords, 8);
}

// Reads the identification record, trying other addresses where allowed, then adds EEPROM or
// nameplate data and derives the family flags and texts. Each path that leaves after a successful
// Open closes the line once. The reads rely on this order, as the first record decides which
// further blocks are fetched.
int32_t CDeviceConnectionModbus::IdentifyDevice(CDeviceType* pDevice, bool bAnyAddress)
{
    if (!pDevice)
        return kConnFailed;
    // A stop (a signal to a quiet batch run) ends the waits for the device from here on.
    const CStopEndsWaits stoppable(m_bStopEndsWaits);
    if (StoppedBeforeSending())
        return kConnFailed;
    if (Open() != 0) {
        // A stop during the open is not a connection failure, so it is left out of the log.
        if (!StoppedBeforeSending())
            ReportOpenFailure();
        return kConnFailed;
    }
    // Balances the Open above when a stop came in. It may only be used while the line is open, and
    // a true result must be followed by a return, or the line would be closed twice.
    const auto stopped = [this] {
        if (!StoppedBeforeSending())
            return false;
        Close();
        return true;
    };
    if (stopped())
        return kConnFailed;
    IdentRecord record;
    int32_t result = ReadIdentRecord(record.wWords);
    if (stopped())
        return kConnFailed;
    bool bCheckAddress = true;
    // With bAnyAddress a silent device is asked once more at address 0. If that answers, the move
    // to address 2 below is skipped. The changed module index stays in the global settings
    // afterwards.
    if (tolvane::IsNoAnswer(result) && bAnyAddress) {
        m_nDevAddress = 0;
        g_InterfaceSettings.m_nModuleIndex = 0;
        result = ReadIdentRecord(record.wWords);
        if (result == 0)
            bCheckAddress = false;
    }
    if (result == -1 && m_pParamSet && m_pParamSet->m_Device.m_bIsHlm) {
        result = ReadIdentRecord(record.wWords);
        bCheckAddress = false;
    }
    // On index 60, an address of 0 or 1 whose record has 0 or 0x810C in word 3 is moved to unit 2
    // and read again. The cast is needed because the word is signed: 0x810C is held as -32500 and
    // would not compare equal.
    if (result == 0 && bCheckAddress && (record.wWords[3] == 0 || static_cast<uint16_t>(record.wWords[3]) == 0x810C) &&
        m_nDevAddress < 2 && m_nPortIndex == 60) {
        m_nDevAddress = 2;
        g_InterfaceSettings.m_nAddress = 2;
        result = ReadIdentRecord(record.wWords);
    }
    if (stopped())
        return kConnFailed;
    if (result != 0) {
        Close();
        ReportDeviceError(result);
        return kConnFailed;
    }
    pDevice->SetFromIdentRecord(record);
    pDevice->UpdateFamilyFlags();

    const tolvane::Api* api = Api();
    if (!pDevice->m_bDlIdent && pDevice->m_nIdentBlockLength != 0) {
        const int length = pDevice->m_nIdentBlockLength;
        uint8_t block[64] = {};
        // The EEPROM read has to use the offset of the device just found, not that of the open
        // project; the parameter set's offset is put back right after, whether the read worked or
        // not.
        if (api)
            api->SetFuOffset(m_hPort, pDevice->m_wLayout[LW_FUNCTION_OFFSET]);
        // A block longer than the 64-byte buffer is refused before any request is sent.
        result = length > static_cast<int>(sizeof block) ? kConnFailed
                                                         : ReadEeprom(pDevice->m_nIdentBlockAddress, block, length);
        if (api && m_pParamSet)
            api->SetFuOffset(m_hPort, m_pParamSet->m_Device.m_wLayout[LW_FUNCTION_OFFSET]);
        if (result != 0) {
            Close();
            ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
            return kConnFailed;
        }
        NameplateRecord plate;
        // For the modular family byte 15 of the block is left out: bytes 0 to 14 stay in place and
        // bytes 16 to 29 move down to 15 to 28.
        if (pDevice->m_bIsOrsolanModular) {
            std::memcpy(plate.bytes, block, 15);
            std::memcpy(plate.bytes + 15, block + 16, 14);
        } else {
            std::memcpy(plate.bytes, block, sizeof plate.bytes);
        }
        pDevice->SetFromNameplate(plate);
    }

    // Runs after the EEPROM block, so if a device has both, this nameplate is applied last. Type
    // 21 is left out when neither flag is set and word 1 is below 10.
    if (pDevice->m_nNameplateLength != 0 &&
        !(pDevice->m_nType == 21 && !pDevice->m_bDlIdent && !pDevice->m_bFwIdent && record.wWords[1] < 10)) {
        uint8_t bytes[kMaxBytes] = {};
        const int length = pDevice->m_nNameplateLength;
        // At least 34 bytes are needed because the last piece copied below is bytes 30 to 33.
        result =
            (length < 34 || length > kMaxBytes) ? kConnFailed : ReadBytes(pDevice->m_wNameplateRegister, bytes, length);
        if (result != 0) {
            Close();
            ReportConnMessage(IDS_CONN_DEVICE_ERROR, result);
            return kConnFailed;
        }
        NameplateRecord plate;
        // The register image is laid out differently from the record, so it is moved piece by
        // piece: bytes 0 to 14 as they are, the serial from 20, the second serial from 24, the
        // value from 26 and the last four bytes from 30. Bytes 15 to 19 are not used.
        std::memcpy(plate.bytes, bytes, 15);
        plate.SetSerial(static_cast<int32_t>(GetLong(bytes + 20)));
        plate.SetSerial2(GetWord(bytes + 24));
        plate.SetValue(static_cast<int32_t>(GetLong(bytes + 26)));
        std::memcpy(plate.bytes + 25, bytes + 30, 4);
        pDevice->SetFromNameplate(plate);
    }

    pDevice->UpdateFamilyFlags();
    pDevice->SetFromOrderCode(false);
    pDevice->UpdateTexts(devopt::EditionBrisa());
    pDevice->UpdateFamilyFlags();
    Close();
    // The device object is already filled in at this point, although the caller gets kConnFailed.
    if (pDevice->m_bDlIdent) {
        platform::GetProgressSink(0).SetPos(0);
        ReportConnMessage(IDS_CONN_DEVICE_UNUSABLE);
        return kConnFailed;
    }
    return kConnOk;
}

int32_t CDeviceConnectionModbus::ReadLockState(int16_t* pState)
{
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    if (Open() != 0) {
        ReportOpenFailure();
        sink.EnableOk(true);
        return kConnFailed;
    }
    int16_t state = 0;
    const uint16_t reg = m_pParamSet ? m_pParamSet->m_Device.m_wLayout[LW_LOCK_STATE_REGISTER] : 0;
    const int32_t result = ReadInts(reg, &state, 1);
    // Stored before the result is checked, so after a failed read the caller should go by the
    // return value and not by the state.
    if (pState)
        *pState = state;
    Close();
    if (result != 0) {
        ReportConnMessage(IDS_CONN_LOCK_READ_FAILED, result);
        sink.EnableOk(true);
        return kConnFailed;
    }
    return kConnOk;
}

// Returns kConnOk when the code was accepted, kConnFailed when it was malformed or the line or
// device failed, and 1 when the device got the code but did not unlock.
int32_t CDeviceConnectionModbus::SendAccessCode(std::string code)
{
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    // An access code is one to four digits; any other text (a password of the function-
    // block devices that is no such number among them) is refused without sending anything.
    const bool bDigits = !code.empty() && code.size() <= 4 &&
                         std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!bDigits) {
        ReportConnMessage(IDS_CONN_ACCESS_CODE_WRONG);
        sink.EnableOk(true);
        return kConnFailed;
    }
    if (Open() != 0) {
        ReportOpenFailure();
        sink.EnableOk(true);
        return kConnFailed;
    }
    const uint16_t reg = m_pParamSet ? m_pParamSet->m_Device.m_wLayout[LW_ACCESS_CODE_REGISTER] : 0;
    // The check above limits the code to 9999, which fits 16 bits and cannot make stoi throw.
    // Leading zeros are lost: "0042" is sent as 42.
    const int32_t result = WriteInt(reg, static_cast<int16_t>(std::stoi(code)));
    Close();
    if (result != 0) {
        ReportConnMessage(IDS_CONN_ACCESS_CODE_FAILED, result);
        sink.EnableOk(true);
        return kConnFailed;
    }
    int16_t state = 0;
    // A successful write only shows that the code arrived, so the lock state decides.
    // ReadLockState opens the line anew, which on a serial port can include the settle time, and
    // it has already reported its own failure.
    if (ReadLockState(&state) != 0)
        return kConnFailed;
    if (state > 0)
        return kConnOk;
    ReportConnMessage(IDS_CONN_ACCESS_CODE_WRONG);
    sink.EnableOk(true);
    return 1;
}
