// CDeviceConnectionIso1745: line handling, codes and digit fields, single values, records,
// blocks, texts, identification and the device lock.
#include "comm/deviceconnectioniso1745.h"

#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "devmodel/deviceerror.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/devicetype.h"
#include "devmodel/identrecord.h"
#include "devmodel/paramset.h"
#include "platform/numtext.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "platform/transferstop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>
#include <thread>

namespace {

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(0);
}

// A log line from the thread that runs the operation (the online worker only posts).
void LogLine(const std::string& text)
{
    if (platform::IsGuiThread())
        Sink().AppendLog(text + "\n");
    else
        Sink().PostLog(text + "\n");
}

std::string Format(unsigned nId, std::initializer_list<CFormatArg> args, const std::string& fallback)
{
    return FormatResOrId(nId, args, " " + fallback);
}

// Range check for the packed-digit helpers: a word can be packed only when it has at most four
// decimal digits, so negative words and those above 9999 are kept out.
bool IsDecimalWord(int w)
{
    return w >= 0 && w <= 9999;
}

// The decimal text of a word read as hexadecimal (4660 -> 0x4660).
int DecimalAsHex(int w)
{
    // One decimal digit goes into each nibble. The thousands are not reduced modulo 10, so w must
    // be 0 to 9999, which callers ensure with IsDecimalWord or a clamp; 12345 would put 12 into
    // the top nibble.
    return (w / 1000) << 12 | ((w / 100) % 10) << 8 | ((w / 10) % 10) << 4 | (w % 10);
}

// The hexadecimal digits read as decimal; -1 when a nibble is above 9.
int HexAsDecimal(int x)
{
    // Inverse of DecimalAsHex over the low 16 bits, highest nibble first: 0x4660 builds 4, 46,
    // 466, 4660, while 0x12A0 stops at the A and gives -1.
    int out = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int d = (x >> shift) & 0xF;
        if (d > 9)
            return -1;
        out = out * 10 + d;
    }
    return out;
}

} // namespace

// ---- codes, digit fields, conversions ----

int CDeviceConnectionIso1745::PackDigits(int code)
{
    // The library takes codes as packed digits, so code 20 goes out as 0x0020. Clamping first
    // keeps the packing within its four digits: a negative code becomes 0 and a larger one 9999.
    code = std::clamp(code, 0, 9999);
    return DecimalAsHex(code);
}

// Builds the word that addresses a block: group in the high byte, low eight bits of the instance
// in the low byte, and bit 15 set for instances above 255. Group 5, instance 300 gives 0x0500 |
// 0x2C | 0x8000 = 0x852C. Bit 15 is also the top bit of the group byte, so words are distinct only
// for groups below 128 and instances up to 511.
int CDeviceConnectionIso1745::GroupWord(int group, int instance)
{
    return ((group & 0xFF) << 8) | (instance & 0xFF) | (instance > 255 ? 0x8000 : 0);
}

// A value is written under another code than it is read with, and the shift depends on the address
// type. Index 3 becomes 74 for type 0, 44 for type 1 and 33 for type 2. In type 2 a multiple of
// ten keeps its index, so 20 stays 20.
int CDeviceConnectionIso1745::WriteCode(uint32_t address)
{
    const int index = ParamIndex(address);
    switch (AddressType(address)) {
    case 0:
        return index + 71;
    case 1:
        return index + 41;
    case 2:
        return index % 10 == 0 ? index : index + 30;
    default:
        return index;
    }
}

namespace {

// The digit fields of a word by selector 1-10: the shift and width of the field in the
// word's decimal text read as hexadecimal.
struct SDigitField
{
    int shift;
    int mask;
};
// Selectors 1-4 pick one digit counted from the right, 5-7 two neighbouring digits, 8-9 three, and
// 10 the whole word. For 1234, selector 1 gives 4, selector 4 gives 1, selector 7 gives 0x12 and
// selector 9 gives 0x123. The order is the selector's meaning, so entries must not be moved.
constexpr SDigitField kDigitFields[] = {{0, 0xF},  {4, 0xF},  {8, 0xF},   {12, 0xF},  {0, 0xFF},
                                        {4, 0xFF}, {8, 0xFF}, {0, 0xFFF}, {4, 0xFFF}, {0, 0xFFFF}};
constexpr int kDigitFieldCount = static_cast<int>(std::size(kDigitFields));

} // namespace

// The result is packed digits, not a number: word 1234 with selector 6 is 0x1234 >> 4 & 0xFF =
// 0x23, that is 35. A word outside 0 to 9999 has no value at all.
std::optional<int> CDeviceConnectionIso1745::GetDigitField(int word, int selector)
{
    if (!IsDecimalWord(word))
        return std::nullopt;
    // An unknown selector yields 0xFFFF, which cannot be mistaken for a field, since the largest
    // real result is 0x9999.
    if (selector < 1 || selector > kDigitFieldCount)
        return 0xFFFF;
    const SDigitField& f = kDigitFields[selector - 1];
    return (DecimalAsHex(word) >> f.shift) & f.mask;
}

// Replaces one digit field and keeps the other digits. The value is packed as GetDigitField
// returns it: word 1234, selector 6, value 0x56 clears 0x0FF0 to get 0x1004, adds 0x0560 and
// stores 1564. On false the word is unchanged.
bool CDeviceConnectionIso1745::SetDigitField(int16_t* pWord, int value, int selector)
{
    if (!pWord)
        return false;
    if (selector < 1 || selector > kDigitFieldCount)
        return false;
    const int shift = kDigitFields[selector - 1].shift;
    const int mask = kDigitFields[selector - 1].mask;
    // For these two selectors anything above the low byte is dropped before the range check, so
    // 0x0112 counts as 0x12 with selector 7; with the other selectors an oversized value is
    // refused.
    if (selector == 3 || selector == 7)
        value &= 0xFF;
    // The field's value must itself be decimal digits that fit the field.
    if (value < 0 || value > mask || HexAsDecimal(value) < 0)
        return false;
    // A word that is not four decimal digits, such as a negative one, has no digits to keep, so
    // the other fields start from 0.
    const int current = IsDecimalWord(*pWord) ? DecimalAsHex(*pWord) : 0;
    const int x = (current & ~(mask << shift)) | (value << shift);
    const int w = HexAsDecimal(x & 0xFFFF);
    if (w < 0)
        return false;
    *pWord = static_cast<int16_t>(w);
    return true;
}

// Cuts toward zero and saturates: 3.9 gives 3, -3.9 gives -3, 40000 gives 32767. Infinity and NaN
// give kUndefined. The limits are tested before the cast because converting a float outside the
// target's range is undefined in C++.
int16_t CDeviceConnectionIso1745::FloatToShort(float f)
{
    if (!std::isfinite(f))
        return kUndefined;
    const float t = std::trunc(f);
    if (t >= 32767.0f)
        return 32767;
    if (t <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(t);
}

// Trailing blanks are dropped before the length is checked, so padding does not count. What
// remains must be printable ASCII without blanks, commas or equals signs, because the last two
// separate the parts of a text request: "AB12  " gives "AB12", while "A,1" and "A B" are refused.
std::optional<std::string> CDeviceConnectionIso1745::CleanAccessCode(const std::string& code)
{
    std::string s = code;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    if (s.empty() || s.size() > static_cast<size_t>(kMaxAccessCode))
        return std::nullopt;
    for (char c : s)
        if (c < 0x21 || c > 0x7E || c == ',' || c == '=')
            return std::nullopt;
    return s;
}

std::optional<int32_t> CDeviceConnectionIso1745::SpeedOfCode(int v)
{
    if (v < 1 || v > kMaxSpeedCode)
        return std::nullopt;
    // Code 1 is 2400 baud and each further code doubles it: 2 is 4800, 4 is 19200.
    return 2400 << (v - 1);
}

// The values lie in a plain byte array, so they are copied out instead of being read through a
// float pointer, which could break alignment and aliasing rules. The index is not checked here: it
// must stay below the count, which BlockRead limits to kBlockMaxValues.
float CDeviceConnectionIso1745::CBlock::Float(int i) const
{
    float f = 0;
    std::memcpy(&f, bytes + ostrel::kBlockFloatOffset + 4 * i, 4);
    return f;
}

int16_t CDeviceConnectionIso1745::CBlock::Word(int i) const
{
    int16_t w = 0;
    std::memcpy(&w, bytes + ostrel::kBlockWordOffset + 2 * i, 2);
    return w;
}

// Changes only the value's own bytes; the count in the block header is set separately, as
// BlockWrite does.
void CDeviceConnectionIso1745::CBlock::SetFloat(int i, float f)
{
    std::memcpy(bytes + ostrel::kBlockFloatOffset + 4 * i, &f, 4);
}

void CDeviceConnectionIso1745::CBlock::SetWord(int i, int16_t w)
{
    std::memcpy(bytes + ostrel::kBlockWordOffset + 2 * i, &w, 2);
}

// ---- construction, line ----

CDeviceConnectionIso1745::CDeviceConnectionIso1745()
{
    // Open sets the seven data bits again before it uses the settings, so a different value stored
    // in between does not reach the line.
    m_settings.m_nDatabits = 7;
}

CDeviceConnectionIso1745::~CDeviceConnectionIso1745() = default;

// False without a parameter set, so code behind a true result may use m_pParamSet without checking
// it again; Locate relies on this.
bool CDeviceConnectionIso1745::IsQv98() const
{
    return m_pParamSet && m_pParamSet->m_Device.m_bIsQv98;
}

bool CDeviceConnectionIso1745::IsQv800() const
{
    return m_pParamSet && m_pParamSet->m_Device.m_bIsQv800;
}

int CDeviceConnectionIso1745::InstanceOf(uint32_t address) const
{
    return m_pParamSet ? m_pParamSet->GetFunctionBlockNo(static_cast<int32_t>(address)) : 0;
}

// Splits an address into the three parts a request needs. The instance comes from the parameter
// set for both kinds of device; code and group come from the address itself unless the device is a
// Qv98. The result must be checked first, because the outputs are already filled when it is false.
bool CDeviceConnectionIso1745::Locate(uint32_t address, int& instance, int& group, int& code) const
{
    instance = InstanceOf(address);
    group = Group(address);
    code = ReadCode(address);
    if (!IsQv98())
        return true;
    // The Qv98's code and group come from the server's ISO table.
    auto ex = m_pParamSet->m_Server.Lock();
    if (ex.Call(ECallFn::IsoAddress, static_cast<int32_t>(address)) == 0)
        return false;
    code = ex.GetI16(6);
    group = ex.GetI16(2);
    return true;
}

// Keeps a cancellable wait open for the length of a scope. Scopes may nest: only the one whose
// BeginWait returned true ends the wait. So when IdentifyDevice calls Open, the inner scope does
// nothing, and a cancel during opening is still known afterwards. It cannot be copied, since a
// copy would end the wait twice.
class CDeviceConnectionIso1745::CWaitScope
{
public:
    explicit CWaitScope(CDeviceConnectionIso1745& conn) : m_conn(conn), m_bOwner(conn.BeginWait()) {}
    ~CWaitScope()
    {
        if (m_bOwner)
            m_conn.EndWait();
    }
    CWaitScope(const CWaitScope&) = delete;
    CWaitScope& operator=(const CWaitScope&) = delete;

private:
    CDeviceConnectionIso1745& m_conn;
    bool m_bOwner;
};

// Opens the port at the given speed without touching the open count. On failure m_hPort is 0,
// which Close reads as nothing to release. Any earlier handle must be closed before, as it is
// overwritten here.
int32_t CDeviceConnectionIso1745::OpenLine(int32_t baud)
{
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    int32_t handle = 0;
    const int retries = m_nPortIndex == ostrel::kRelayIndex ? 0 : m_settings.m_nRetries;
    const int32_t result = api->Open(m_nPortIndex, baud, m_settings.m_nDatabits, retries, m_settings.m_lTimeout, &handle);
    m_hPort = result == 0 ? handle : 0;
    return result;
}

// Opens are counted: a nested Open only raises the count, and each successful one needs its own
// Close. A failed one leaves the count as it was and needs none.
int32_t CDeviceConnectionIso1745::Open()
{
    CDeviceConnection::Open();
    m_settings.m_nDatabits = 7;
    if (m_nOpenCount > 0) {
        ++m_nOpenCount;
        return kConnOk;
    }
    const ostrel::Api* api = Api();
    if (!api) {
        LogLine(ostrel::BindError());
        ReportConnMessage(IDS_CONN_OPEN_FAILED);
        return kConnFailed;
    }
    if (m_settings.m_nPort == PORT_SIMULATION) {
        m_nPortIndex = ostrel::kRelayIndex;
        m_nDevAddress = ostrel::kRelayAddress;
    } else {
        // The settings count ports from 1 and the library from 0, so port 3 is index 2; LineText
        // adds the 1 back for display.
        m_nPortIndex = static_cast<uint16_t>(m_settings.m_nPort - 1);
        m_nDevAddress = static_cast<uint16_t>(m_settings.m_nAddress);
    }
    // From here the line is reached: the wait may take the line's time-outs several times.
    CWaitScope wait(*this);
    const int32_t opened = OpenLine(m_settings.m_lBaudrate);
    if (opened != 0) {
        // The fieldbus cards are offered (projects keep them) but have no driver here.
        if (IsFieldbusPort(m_settings.m_nPort))
            LogLine(FieldbusDriverText());
        ReportConnMessage(IDS_CONN_OPEN_FAILED);
        return opened;
    }
    // The count is raised before the speed search because SearchSpeed gives the line back through
    // Close on failure, and Close releases the handle only at a count of 1.
    ++m_nOpenCount;
    m_lFoundBaud = m_settings.m_lBaudrate;
    // The relay needs no front selection and no speed search, and its settings are not stored.
    if (m_nPortIndex == ostrel::kRelayIndex)
        return kConnOk;
    if (m_settings.m_bFront)
        api->SelectFront(m_nPortIndex);
    if (IsQv800()) {
        const int32_t found = SearchSpeed();
        if (found != 0) {
            StoppedBeforeSending();
            return found;
        }
    }
    // Reached only once the line is open and, for a Qv800, has answered. The baud rate stored is
    // therefore the one SearchSpeed found, and a failed attempt leaves the stored settings alone.
    m_settings.Save(m_settings.m_bFront ? "Settings\\Iso1745\\Front" : "Settings\\Iso1745\\Bus");
    g_InterfaceSettings.m_lBaudrate = m_settings.m_lBaudrate;
    return kConnOk;
}

// Finds the device's speed by reading one value at the configured rate and then at others; only
// the success of the read matters, not the value. Expects the line open with a count of 1. On
// success the found rate goes into m_settings; on failure the rate there is unchanged and the line
// is closed.
int32_t CDeviceConnectionIso1745::SearchSpeed()
{
    const ostrel::Api* api = Api();
    int32_t baud = m_settings.m_lBaudrate;
    int32_t result = 0;
    for (int probe = 0; probe < kSpeedProbes; ++probe) {
        int16_t value = 0;
        const int device = m_nDevAddress;
        result = LineCall([api, device, &value](int32_t hPort) {
            return api->ReadInt(hPort, device, GroupWord(0, 0), PackDigits(kCodeProbe), &value, 0);
        });
        if (result == 0) {
            m_settings.m_lBaudrate = baud;
            m_lFoundBaud = baud;
            return kConnOk;
        }
        // After the last probe or a cancel the line is not reopened; the Close below the loop
        // gives back what is left.
        if (probe + 1 == kSpeedProbes || m_bCancelled)
            break;
        // The rate is fixed when the port is opened, so a new rate needs a new handle, and the old
        // one must go first or OpenLine would overwrite it.
        api->Close(m_hPort);
        m_hPort = 0;
        baud *= 2;
        // The rates double and wrap round: from 9600 the search goes to 19200, then 38400 exceeds
        // the limit and becomes 2400, then 4800.
        if (baud > 19600)
            baud = 2400;
        const int32_t opened = OpenLine(baud);
        if (opened != 0) {
            result = opened;
            break;
        }
    }
    Close();
    // Someone who cancelled gets no message about a device that did not answer.
    if (!m_bCancelled)
        ReportConnectError(result);
    return result;
}

// Only the Close that matches the first Open releases the handle; inner ones just lower the count,
// and an extra one changes nothing. The handle is forgotten even if all tries fail, so a later
// Open starts afresh.
int32_t CDeviceConnectionIso1745::Close()
{
    if (m_nOpenCount == 1) {
        const ostrel::Api* api = Api();
        // A busy line is asked again a few times, never without end.
        for (int attempt = 0; api && m_hPort != 0 && attempt < kMaxCloseTries; ++attempt)
            if (api->Close(m_hPort) == 0)
                break;
        m_hPort = 0;
    }
    if (m_nOpenCount > 0)
        --m_nOpenCount;
    return kConnOk;
}

// Writes a device-wide code, addressed as group 0, instance 0, and reports a failure itself. It
// uses m_hPort directly, so the line must already be open.
int32_t CDeviceConnectionIso1745::WriteMode(int code, int value)
{
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    const int32_t result = api->WriteInt(m_hPort, m_nDevAddress, GroupWord(0, 0), PackDigits(code), value, 0);
    if (result != 0)
        ReportIsoError(true, 0, 0, code, result);
    return result;
}

// The three mode calls write the same code and differ only in the value: 0 enters configuration
// mode, 1 leaves it, and 2 leaves it without the reset.
int32_t CDeviceConnectionIso1745::EnterConfigMode()
{
    return WriteMode(kCodeConfigMode, 0);
}
int32_t CDeviceConnectionIso1745::LeaveConfigMode()
{
    return WriteMode(kCodeConfigMode, 1);
}
int32_t CDeviceConnectionIso1745::LeaveConfigModeNoReset()
{
    return WriteMode(kCodeConfigMode, 2);
}

// This and the next three operations send nothing and fail whatever they are given.
int32_t CDeviceConnectionIso1745::SelectPage(uint32_t)
{
    return kConnFailed;
}
int32_t CDeviceConnectionIso1745::ReadEeprom(int32_t, void*, int)
{
    return kConnFailed;
}
int32_t CDeviceConnectionIso1745::WriteEeprom(int32_t, const void*, int)
{
    return kConnFailed;
}
int32_t CDeviceConnectionIso1745::SendResetCommand()
{
    return kConnFailed;
}

// ---- errors ----

void CDeviceConnectionIso1745::ReportIsoError(bool bWrite, int instance, int group, int code, int32_t result)
{
    char prefix[40];
    // The prefix names direction and place: a failed write of code 42 to instance 1, group 5 reads
    // "W:2A,01,05 ". The code is cut to its low byte and printed in hexadecimal, the other two in
    // decimal.
    std::snprintf(prefix, sizeof prefix, "%c:%02X,%02d,%02d ", bWrite ? 'W' : 'R', code & 0xFF, instance, group);
    std::string text = std::to_string(result);
    // Silence is handled first and returns early, because the detail read below would need an
    // answer from the same device.
    if (result == ostrel::kNoAnswer) {
        // A box only on the GUI thread; the online worker's pass reports the error itself.
        // The box names the block's code, as every ISO device error does, and says that the
        // device did not answer.
        const std::string message =
            DeviceErrorText(IDS_ISO_DEVICE_ERROR, code, DeviceErrorCause(IDS_ISO_DEVICE_ERROR, result));
        if (platform::IsGuiThread()) {
            if (CCorePrompts* prompts = GetCorePrompts())
                prompts->AskText(message, CCorePrompts::kOk);
        } else {
            Sink().PostLog(prefix + text + "\n");
        }
        return;
    }
    // With these two results the device did answer, so it can be asked for details. They are added
    // to the result: 5 becomes "5/12/7 " for a write and "5/12 " for a read. kDetailAddress must
    // not be one that ReadInts fetches through BlockRead, since BlockRead reports its errors here
    // and the two could call each other without end.
    if (result == ostrel::kRefused || result == ostrel::kNoBlock) {
        int16_t detail[ostrel::kRecordValues] = {};
        if (ReadInts(kDetailAddress, detail, ostrel::kRecordValues) == 0) {
            char more[40];
            if (bWrite)
                std::snprintf(more, sizeof more, "/%d/%d ", detail[2], detail[3]);
            else
                std::snprintf(more, sizeof more, "/%d ", detail[2]);
            text += more;
        }
    }
    LogLine(Format(IDS_ISO_ERROR_LINE, {CFormatArg(text), CFormatArg(std::string(prefix))}, text + " " + prefix));
}

std::string CDeviceConnectionIso1745::LineText() const
{
    const int port = m_nPortIndex + 1;
    const int address = m_nDevAddress;
    return Format(IDS_LINE_SERIAL, {port, address}, "COM" + std::to_string(port) + " " + std::to_string(address));
}

// Only silence and a bad answer get a cause with the line's name; for other results the cause
// stays empty and the code has to speak for itself.
void CDeviceConnectionIso1745::ReportConnectError(int32_t result) const
{
    // As the Modbus driver's: the code, and where the device is that did not answer.
    std::string cause;
    if (result == ostrel::kNoAnswer) {
        const int timeout = m_settings.m_lTimeout;
        const std::string within = Format(IDS_NO_ANSWER_WITHIN, {timeout}, std::to_string(timeout));
        cause = Format(IDS_DEVICE_SILENT, {LineText(), within}, LineText());
    } else if (result == kBadAnswer) {
        cause = Format(IDS_BAD_ANSWER, {LineText()}, LineText());
    }
    LogLine(DeviceErrorText(IDS_ISO_DEVICE_ERROR, result, cause));
}

// True only for the caller that started the wait and so has to end it. The cancel flag is cleared
// here and not in EndWait, so it still tells how a wait ended after its scope has closed.
bool CDeviceConnectionIso1745::BeginWait()
{
    // A person can cancel through the window; a quiet batch run is stopped by a signal. A
    // worker, or a call without either, waits as the library does.
    if (m_bWaiting || !platform::IsGuiThread())
        return false;
    const bool bPerson = !g_appState.m_bBatchMode && Sink().IsOpen();
    if (!bPerson && !platform::IsStopOnSignal())
        return false;
    m_bWaiting = true;
    m_bWaitForPerson = bPerson;
    m_bCancelled = false;
    m_bWaitTold = false;
    if (bPerson) {
        // The window's only button serves as Cancel during the wait. Pressing it closes the
        // window, and LineCall notices that through IsOpen.
        Sink().SetOkCaption(ResText(IDS_BUTTON_CANCEL));
        Sink().EnableOk(true);
    }
    return true;
}

void CDeviceConnectionIso1745::EndWait()
{
    m_bWaiting = false;
    // A cancelled wait has closed the window; otherwise the button waits for the end of
    // the command again.
    if (m_bWaitForPerson && Sink().IsOpen()) {
        Sink().SetOkCaption(kOkCaption);
        Sink().EnableOk(false);
    }
}

// Runs one library request so that it can be cancelled. Outside a wait it is a plain call on this
// thread. Inside one, a helper thread makes the blocking call while this thread looks for a cancel
// every kWaitSliceMs. The helper has ended before the function returns, so the call may refer to
// the caller's local variables.
int16_t CDeviceConnectionIso1745::LineCall(const std::function<int16_t(int32_t hPort)>& call)
{
    if (!m_bWaiting)
        return static_cast<int16_t>(call(m_hPort));
    // A stop asked for before the request: it is not sent.
    if (platform::IsTransferStopRequested())
        m_bCancelled = true;
    // The flag lasts until the next BeginWait, so once cancelled, further requests of the same
    // wait fail at once without being sent.
    if (m_bCancelled)
        return ostrel::kNoAnswer;
    // The helper gets its own copy of the handle, because a cancel sets m_hPort to 0 while the
    // request may still be running.
    const int32_t hPort = m_hPort;
    std::packaged_task<int16_t()> task([&call, hPort] { return call(hPort); });
    std::future<int16_t> answer = task.get_future();
    std::thread helper(std::move(task));
    const auto start = std::chrono::steady_clock::now();
    while (answer.wait_for(std::chrono::milliseconds(kWaitSliceMs)) != std::future_status::ready) {
        if (m_bWaitForPerson) {
            // Window messages have to be handled here, otherwise a click on Cancel would go
            // unnoticed until the request had ended.
            platform::PumpOnce();
            // A device that answers is not waited for; one that keeps the window waiting is named.
            if (!m_bWaitTold && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kTellAfterMs)) {
                // The notice appears once per wait, not once per request, so a speed search with
                // several silent probes names the device a single time.
                m_bWaitTold = true;
                LogLine(Format(IDS_WAITING_FOR_DEVICE, {LineText()}, LineText()));
            }
        }
        // The button (Cancel) closed the window, or a stop was asked for (a signal to a
        // quiet batch run): closing the line ends the request.
        if (!m_bCancelled && ((m_bWaitForPerson && !Sink().IsOpen()) || platform::IsTransferStopRequested())) {
            m_bCancelled = true;
            if (const ostrel::Api* api = Api())
                api->Close(hPort);
            m_hPort = 0;
        }
    }
    // A std::thread that is destroyed without being joined ends the program, so the join is needed
    // even though the result is already there.
    helper.join();
    const int16_t result = answer.get();
    // An answer that arrives just as the wait is cancelled is reported as none, so result and
    // cancel flag agree; the caller's output may be filled all the same.
    return m_bCancelled ? static_cast<int16_t>(ostrel::kNoAnswer) : result;
}

// Ends an operation that holds one Open: it reports the code, gives that Open back and returns
// kConnFailed, so a caller can return its result directly.
int32_t CDeviceConnectionIso1745::Fail(int32_t code)
{
    ReportConnMessage(IDS_ISO_DEVICE_ERROR, code);
    Close();
    return kConnFailed;
}

// ---- values ----

int32_t CDeviceConnectionIso1745::BlockRead(uint8_t type, int instanceByte, int instance, int group, CBlock& block)
{
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    block = CBlock();
    block.bytes[0] = type;
    block.bytes[2] = static_cast<uint8_t>(instanceByte);
    const int32_t result = api->BlockRead(m_hPort, m_nDevAddress, GroupWord(group, instance), block.bytes);
    if (result != 0) {
        ReportIsoError(false, instance, group, type, result);
        return result;
    }
    // Counts beyond the record come from a device that is out of step: nothing is taken.
    if (block.FloatCount() > ostrel::kBlockMaxValues || block.WordCount() > ostrel::kBlockMaxValues) {
        block = CBlock();
        return kConnFailed;
    }
    return kConnOk;
}

// Writes a whole block of floats and words. limitPairIndex is tested only for its sign: 0 or more
// means that floats 0 and 1 are a low and high limit that need the order below, and -1 means a
// plain write.
int32_t CDeviceConnectionIso1745::BlockWrite(int instanceByte, int instance, int group, uint8_t type, int nFloats,
                                             const float* pFloats, int nWords, const int16_t* pWords,
                                             int limitPairIndex)
{
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    if (nFloats < 0 || nWords < 0 || nFloats > ostrel::kBlockMaxValues || nWords > ostrel::kBlockMaxValues ||
        (nFloats > 0 && !pFloats) || (nWords > 0 && !pWords))
        return kConnFailed;
    CBlock block;
    block.bytes[0] = type;
    block.bytes[2] = static_cast<uint8_t>(instanceByte);
    block.bytes[3] = static_cast<uint8_t>(nFloats);
    block.bytes[ostrel::kBlockWordCountOffset] = static_cast<uint8_t>(nWords);
    for (int i = 0; i < nFloats; ++i)
        block.SetFloat(i, pFloats[i]);
    for (int i = 0; i < nWords; ++i)
        block.SetWord(i, pWords[i]);
    const int gw = GroupWord(group, instance);
    if (limitPairIndex >= 0 && nFloats >= 2) {
        CBlock current;
        current.bytes[0] = type;
        current.bytes[2] = static_cast<uint8_t>(instanceByte);
        // This read only serves to choose the order. If it fails or brings fewer than two floats,
        // nothing is reported and the pair is written in one step.
        int32_t result = api->BlockRead(m_hPort, m_nDevAddress, gw, current.bytes);
        if (result == 0 && current.FloatCount() >= 2 && current.FloatCount() <= ostrel::kBlockMaxValues) {
            const float low = current.Float(0), high = current.Float(1);
            const float newLow = pFloats[0], newHigh = pFloats[1];
            // The device never holds a pair whose low lies above its high: a pair that
            // crosses the device's goes in two steps.
            if (newLow > high || newHigh < low) {
                // The first step moves just the limit that widens the range. With 10 to 20 in the
                // device and 30 to 40 wanted, it writes 10 to 40 and the final write makes it 30
                // to 40; for 0 to 5 it writes 0 to 20 first. If the final write then fails, the
                // device keeps the wide pair.
                CBlock step = block;
                if (newLow > high)
                    step.SetFloat(0, low);
                else
                    step.SetFloat(1, high);
                result = api->BlockWrite(m_hPort, m_nDevAddress, gw, step.bytes);
                if (result != 0) {
                    ReportIsoError(true, instance, group, type, result);
                    return result;
                }
            }
        }
    }
    const int32_t result = api->BlockWrite(m_hPort, m_nDevAddress, gw, block.bytes);
    if (result != 0)
        ReportIsoError(true, instance, group, type, result);
    return result;
}

// Chooses the request by device and code: a text request for a Qv98, a block for type 1, the
// identification for code 0, a record for other multiples of ten, and a single value otherwise. It
// may succeed with fewer than nCount values.
int32_t CDeviceConnectionIso1745::ReadInts(uint32_t address, int16_t* pOut, int nCount)
{
    if (nCount <= 0 || !pOut)
        return kConnFailed;
    // Cleared first, so entries the device does not supply read as 0 and not as leftovers.
    std::fill(pOut, pOut + nCount, int16_t{0});
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    int instance = 0, group = 0, code = 0;
    if (!Locate(address, instance, group, code))
        return kConnFailed;
    if (IsQv98()) {
        std::string value;
        // 16-bit values are asked for by hexadecimal code and floats by decimal code: for device
        // 1, code 26, instance 0, group 5 the text here is "QV011a,0,5", in ReadFloats
        // "QV0126,0,5".
        const int32_t result = TextValue("QV%02d%2x,%d,%d", address, code, value);
        if (result != 0)
            return result;
        long long n = 0;
        if (!platform::ParseLong(value, n))
            return kConnFailed;
        pOut[0] = static_cast<int16_t>(n);
        return kConnOk;
    }
    const int gw = GroupWord(group, instance);
    if (AddressType(address) == 1) {
        CBlock block;
        const int32_t result = BlockRead(ostrel::kFloatBlock, static_cast<int>((address >> 16) & 0xFF), instance,
                                         group, block);
        if (result != 0)
            return result;
        int k = 0;
        // Floats come first and words follow, up to nCount: with two floats and one word in the
        // block, a caller asking for two gets only the floats, cut to whole numbers.
        for (int i = 0; i < block.FloatCount() && k < nCount; ++i)
            pOut[k++] = FloatToShort(block.Float(i));
        for (int i = 0; i < block.WordCount() && k < nCount; ++i)
            pOut[k++] = block.Word(i);
        return kConnOk;
    }
    if (code == 0) {
        uint8_t record[ostrel::kIdentBytes] = {};
        const int32_t result = api->ReadIdent(m_hPort, m_nDevAddress, gw, record, -2);
        if (result != 0)
            return result;
        int16_t values[3 + ostrel::kIdentFloats];
        for (int i = 0; i < 3; ++i)
            values[i] = record[i];
        // The three leading bytes become the first three values and the floats start at byte 4, so
        // byte 3 is passed over.
        for (int i = 0; i < ostrel::kIdentFloats; ++i) {
            float f = 0;
            std::memcpy(&f, record + 4 + 4 * i, 4);
            values[3 + i] = FloatToShort(f);
        }
        std::copy(values, values + std::min(nCount, 3 + ostrel::kIdentFloats), pOut);
        return kConnOk;
    }
    // Code 20 is read as a whole record, code 23 as one value. Code 0 is a multiple of ten too, so
    // its case has to come before this one.
    if (code % 10 == 0) {
        int16_t record[ostrel::kRecordValues] = {};
        const int32_t result = api->ReadWordRecord(m_hPort, m_nDevAddress, gw, PackDigits(code), record, 0);
        if (result != 0)
            return result;
        std::copy(record, record + std::min(nCount, ostrel::kRecordValues), pOut);
        return kConnOk;
    }
    return api->ReadInt(m_hPort, m_nDevAddress, gw, PackDigits(code), pOut, 0);
}

// Same choice of request as ReadInts, with one difference: here type 1 fetches the whole block
// only for a code that is a multiple of ten, and any other code is read as a single float.
int32_t CDeviceConnectionIso1745::ReadFloats(uint32_t address, float* pOut, int nCount)
{
    if (nCount <= 0 || !pOut)
        return kConnFailed;
    std::fill(pOut, pOut + nCount, 0.0f);
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    int instance = 0, group = 0, code = 0;
    if (!Locate(address, instance, group, code))
        return kConnFailed;
    if (IsQv98()) {
        std::string value;
        const int32_t result = TextValue("QV%02d%2d,%d,%d", address, code, value);
        if (result != 0)
            return result;
        double d = 0;
        if (!platform::ParseDoubleText(value, d))
            return kConnFailed;
        pOut[0] = static_cast<float>(d);
        return kConnOk;
    }
    const int gw = GroupWord(group, instance);
    const int type = AddressType(address);
    if (type == 1 && code % 10 == 0) {
        CBlock block;
        const int32_t result = BlockRead(ostrel::kFloatBlock, static_cast<int>((address >> 16) & 0xFF), instance,
                                         group, block);
        if (result != 0)
            return result;
        int k = 0;
        // Same order as in ReadInts; the words are converted by value, so a word of 12 becomes
        // 12.0.
        for (int i = 0; i < block.FloatCount() && k < nCount; ++i)
            pOut[k++] = block.Float(i);
        for (int i = 0; i < block.WordCount() && k < nCount; ++i)
            pOut[k++] = block.Word(i);
        return kConnOk;
    }
    if (type != 1 && code == 0) {
        uint8_t record[ostrel::kIdentBytes] = {};
        const int32_t result = api->ReadIdent(m_hPort, m_nDevAddress, gw, record, -2);
        if (result != 0)
            return result;
        float values[3 + ostrel::kIdentFloats];
        for (int i = 0; i < 3; ++i)
            values[i] = record[i];
        for (int i = 0; i < ostrel::kIdentFloats; ++i)
            std::memcpy(&values[3 + i], record + 4 + 4 * i, 4);
        std::copy(values, values + std::min(nCount, 3 + ostrel::kIdentFloats), pOut);
        return kConnOk;
    }
    if (type != 1 && code % 10 == 0) {
        float record[ostrel::kRecordValues] = {};
        const int32_t result = api->ReadFloatRecord(m_hPort, m_nDevAddress, gw, PackDigits(code), record, 0);
        if (result != 0)
            return result;
        std::copy(record, record + std::min(nCount, ostrel::kRecordValues), pOut);
        return kConnOk;
    }
    return api->ReadFloat(m_hPort, m_nDevAddress, gw, PackDigits(code), pOut, 0);
}

// Sends only the first value, whatever nCount says. A Qv98 takes the code from Locate, any other
// device the one from WriteCode.
int32_t CDeviceConnectionIso1745::WriteInts(uint32_t address, const int16_t* pValues, int nCount)
{
    if (nCount <= 0 || !pValues)
        return kConnFailed;
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    int instance = 0, group = 0, code = 0;
    if (!Locate(address, instance, group, code))
        return kConnFailed;
    if (IsQv98()) {
        // A 16-bit value is named by its code in hexadecimal, as its read names it.
        char request[kTextBuffer];
        std::snprintf(request, sizeof request, "QV%02d%2x,%d,%d=%d", m_nDevAddress, code, instance, group,
                      pValues[0]);
        char answer[kTextBuffer] = {};
        int32_t length = kTextBuffer;
        return api->Text(m_hPort, 255, answer, request, &length);
    }
    return api->WriteInt(m_hPort, m_nDevAddress, GroupWord(group, instance), PackDigits(WriteCode(address)),
                         pValues[0], 0);
}

// As with WriteInts, only the first value is sent. Codes 40 to 49 belong to a block that is
// written as a whole, so the value is placed into a fresh copy of it.
int32_t CDeviceConnectionIso1745::WriteFloats(uint32_t address, const float* pValues, int nCount)
{
    if (nCount <= 0 || !pValues)
        return kConnFailed;
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    int instance = 0, group = 0, code = 0;
    if (!Locate(address, instance, group, code))
        return kConnFailed;
    if (IsQv98()) {
        char request[kTextBuffer];
        std::snprintf(request, sizeof request, "QV%02d%2d,%d,%d=%.3f", m_nDevAddress, code, instance, group,
                      static_cast<double>(pValues[0]));
        char answer[kTextBuffer] = {};
        int32_t length = kTextBuffer;
        return api->Text(m_hPort, 255, answer, request, &length);
    }
    const int writeCode = WriteCode(address);
    if (writeCode >= 40 && writeCode <= 49) {
        const int instanceByte = static_cast<int>((address >> 16) & 0xFF);
        CBlock block;
        // The block is read just before it is written back, because the other values in it must go
        // out as the device holds them. If the read fails, nothing is written.
        const int32_t result = BlockRead(ostrel::kFloatBlock, instanceByte, instance, group, block);
        if (result != 0)
            return result;
        float floats[ostrel::kBlockMaxValues];
        int16_t words[ostrel::kBlockMaxValues];
        for (int i = 0; i < block.FloatCount(); ++i)
            floats[i] = block.Float(i);
        for (int i = 0; i < block.WordCount(); ++i)
            words[i] = block.Word(i);
        // Code 41 is the first float, so code 43 changes floats[2]. Code 40 gives -1, and the
        // check keeps that and any slot beyond the block out of the array.
        const int slot = writeCode - 41;
        if (slot >= 0 && slot < block.FloatCount())
            floats[slot] = pValues[0];
        return BlockWrite(instanceByte, instance, group, ostrel::kFloatBlock, block.FloatCount(), floats,
                          block.WordCount(), words, -1);
    }
    // The library takes the float as its raw 32 bits, so the bytes are copied and not converted:
    // 1.0 goes out as 0x3F800000, not as 1.
    uint32_t bits = 0;
    std::memcpy(&bits, &pValues[0], 4);
    return api->WriteFloat(m_hPort, m_nDevAddress, GroupWord(group, instance), PackDigits(writeCode), bits, 0);
}

// ---- texts (Qv98) ----

int32_t CDeviceConnectionIso1745::TextValue(const char* format, uint32_t address, int code, std::string& value)
{
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    int instance = 0, group = 0, c = 0;
    if (!Locate(address, instance, group, c))
        return kConnFailed;
    char request[kTextBuffer];
    std::snprintf(request, sizeof request, format, m_nDevAddress, code, instance, group);
    char answer[kTextBuffer] = {};
    int32_t length = kTextBuffer;
    const int32_t result = api->Text(m_hPort, 255, answer, request, &length);
    if (result != 0)
        return result;
    // The length is set by the library and is checked before it is used to take the text from the
    // buffer.
    if (length < 0 || length >= kTextBuffer)
        return kConnFailed;
    const std::string text(answer, static_cast<size_t>(length));
    char digits[8];
    // The answer has to repeat the code in the notation of the request, then an equals sign and at
    // least one character. For code 26 asked in hexadecimal, "1a=12" gives "12", while an answer
    // starting with another code is refused.
    std::snprintf(digits, sizeof digits, std::strchr(format, 'x') ? "%02x" : "%02d", code % 100);
    if (text.size() < 4 || text[2] != '=' || text.compare(0, 2, digits) != 0)
        return kConnFailed;
    value = text.substr(3);
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::ReadText(uint32_t address, std::string& text)
{
    int instance = 0, group = 0, code = 0;
    if (!Locate(address, instance, group, code))
        return kConnFailed;
    std::string value;
    const int32_t result = TextValue("QV%02d%2d,%d,%d", address, code, value);
    if (result != 0)
        return result;
    // A text parameter is exactly 16 characters long; any other length counts as a failure and
    // leaves the caller's text unchanged.
    if (value.size() != 16)
        return kConnFailed;
    text = value;
    return kConnOk;
}

int32_t CDeviceConnectionIso1745::WriteText(uint32_t address, const std::string& text)
{
    const ostrel::Api* api = Api();
    if (!api)
        return kConnFailed;
    int instance = 0, group = 0, code = 0;
    if (!Locate(address, instance, group, code))
        return kConnFailed;
    char request[kTextBuffer];
    // Texts longer than 16 characters are cut, shorter ones are sent without padding.
    std::snprintf(request, sizeof request, "QV%02d%2d,%d,%d=%.16s", m_nDevAddress, code, instance, group,
                  text.c_str());
    char answer[kTextBuffer] = {};
    int32_t length = kTextBuffer;
    return api->Text(m_hPort, 255, answer, request, &length);
}

// ---- identification ----

int32_t CDeviceConnectionIso1745::IdentifyDevice(CDeviceType* pDevice, bool)
{
    if (!pDevice)
        return kConnFailed;
    // This scope spans opening and reading, so one cancel ends both.
    CWaitScope wait(*this);
    if (StoppedBeforeSending())
        return kConnFailed;
    if (Open() != 0)
        return kConnFailed;
    int16_t words[ostrel::kRecordValues] = {};
    // The identification is the word record of code 20 in group 1 (or 0). It is no value of
    // the parameter set: a Qv98, whose values travel as text requests, has it as a record too.
    const ostrel::Api* api = Api();
    // Taken after Open, because Open is what sets the address, either from the settings or for the
    // relay.
    const int device = m_nDevAddress;
    auto readRecord = [&](int group) -> int32_t {
        // Cleared before each try, so nothing from a failed read of group 1 mixes with the answer
        // of group 0.
        std::fill(std::begin(words), std::end(words), int16_t{0});
        if (!api)
            return kConnFailed;
        return LineCall([api, device, group, &words](int32_t hPort) {
            return api->ReadWordRecord(hPort, device, GroupWord(group, 0), PackDigits(kCodeIdent), words, 0);
        });
    };
    int32_t result = readRecord(1);
    if (result != 0 && !m_bCancelled)
        result = readRecord(0);
    if (result != 0) {
        Close();
        if (!StoppedBeforeSending() && !m_bCancelled)
            ReportConnectError(result);
        return kConnFailed;
    }
    IsoIdentRecord record{};
    constexpr int kKept = static_cast<int>(sizeof record.wWords / sizeof record.wWords[0]);
    std::copy(words, words + kKept, record.wWords);
    if (words[7] == -31000) {
        std::memcpy(record.cDigits, "0000", 4);
    } else {
        char digits[8];
        // Four characters are copied without a terminator: 42 becomes "0042", and the clamp turns
        // -5 into "0000" and 12345 into "9999", so the text never grows beyond four digits.
        std::snprintf(digits, sizeof digits, "%04d", std::clamp<int>(words[7], 0, 9999));
        std::memcpy(record.cDigits, digits, 4);
    }
    // The record has to be taken over first, since the later steps work on the device it
    // describes. The family flags are updated before the order code and texts and once more after
    // them, so they match the final state.
    pDevice->SetFromIsoIdent(record);
    pDevice->UpdateFamilyFlags();
    pDevice->SetFromOrderCode(false);
    pDevice->UpdateTexts(devopt::EditionBrisa());
    pDevice->UpdateFamilyFlags();
    Close();
    return kConnOk;
}

// ---- the device lock (type 16) ----

int32_t CDeviceConnectionIso1745::ReadLockState(int16_t* pState)
{
    if (!pState)
        return kConnFailed;
    if (Open() != 0) {
        ReportConnMessage(IDS_CONN_OPEN_FAILED);
        Sink().EnableOk(true);
        return kConnFailed;
    }
    const ostrel::Api* api = Api();
    int16_t value = 0;
    const int32_t result =
        api ? api->ReadInt(m_hPort, m_nDevAddress, GroupWord(kGroupLock, 0), PackDigits(kCodeLock), &value, 0)
            : kConnFailed;
    Close();
    if (result != 0) {
        ReportConnMessage(IDS_CONN_LOCK_READ_FAILED, result);
        Sink().EnableOk(true);
        return kConnFailed;
    }
    // The state runs opposite to the device's value: 0 gives 2, 1 gives 1, and 2 gives 0. Any
    // value other than 0 counts as locked for RestoreLock.
    m_bWasLocked = value != 0 ? 1 : 0;
    *pState = static_cast<int16_t>(2 - value);
    return kConnOk;
}

// Sends the access code and then reads the lock to see whether it took effect. For any device type
// but TYPE_QV98 it succeeds without sending. It returns 1 when the device took the request but is
// still locked, and kConnFailed for the other failures.
int32_t CDeviceConnectionIso1745::SendAccessCode(std::string code)
{
    if (!m_pParamSet || m_pParamSet->m_Device.m_nType != TYPE_QV98)
        return kConnOk;
    // The code goes into a text request: one that would change the request is never sent.
    const std::optional<std::string> clean = CleanAccessCode(code);
    if (!clean) {
        ReportConnMessage(IDS_CONN_ACCESS_CODE_WRONG);
        Sink().EnableOk(true);
        return kConnFailed;
    }
    if (Open() != 0) {
        ReportConnMessage(IDS_CONN_OPEN_FAILED);
        Sink().EnableOk(true);
        return kConnFailed;
    }
    char request[kTextBuffer];
    std::snprintf(request, sizeof request, "QV%02dB2,0,81=0,0,1,%s", m_nDevAddress, clean->c_str());
    char answer[kTextBuffer] = {};
    int32_t length = kTextBuffer;
    const ostrel::Api* api = Api();
    const int32_t result = api ? api->Text(m_hPort, 255, answer, request, &length) : kConnFailed;
    std::fill(request, request + sizeof request, '\0');
    // Closed before the result is examined, so the returns below need no Close of their own;
    // ReadLockState opens the line again for itself.
    Close();
    if (result == ostrel::kRefused) {
        ReportConnMessage(IDS_CONN_ACCESS_CODE_WRONG);
        ReportConnMessage(IDS_ACCESS_CODE_ASK);
        Sink().EnableOk(true);
        return kConnFailed;
    }
    // Other errors are only reported and do not end the operation: the lock state read next
    // decides.
    if (result != 0)
        ReportIsoError(false, 81, 81, 0xB2, result);
    int16_t state = 0;
    if (ReadLockState(&state) != 0)
        return kConnFailed;
    // Lock values 0 and 1 give states 2 and 1 and pass; the 2 that RestoreLock writes gives state
    // 0 and means the code was not accepted.
    if (state < 1) {
        ReportConnMessage(IDS_CONN_ACCESS_CODE_WRONG);
        Sink().EnableOk(true);
        return 1;
    }
    return kConnOk;
}

// Locks the device again, but only if the last successful ReadLockState found it locked. The flag
// is not cleared, so another call writes the lock again.
int32_t CDeviceConnectionIso1745::RestoreLock()
{
    if (!m_bWasLocked)
        return kConnOk;
    if (Open() != 0) {
        ReportConnMessage(IDS_CONN_OPEN_FAILED);
        Sink().EnableOk(true);
        return kConnFailed;
    }
    const ostrel::Api* api = Api();
    const int32_t result =
        api ? api->WriteInt(m_hPort, m_nDevAddress, GroupWord(kGroupLock, 0), PackDigits(kCodeLock), 2, 0)
            : kConnFailed;
    Close();
    if (result != 0) {
        ReportConnMessage(IDS_CONN_ACCESS_CODE_FAILED, result);
        Sink().EnableOk(true);
        return result;
    }
    return kConnOk;
}
