// CDeviceConnection: shared fields, the open step and the defaults of every operation.
#include "comm/deviceconnection.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/deviceerror.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "platform/transferstop.h"

// Gives the device drivers their common base: it takes over the settings at open, decides between
// requests whether a transfer stops, and words the final log line. The steps are linked by
// m_tally: MustStop marks it stopped, EndWriteEarly reads the mark, and the reports form their
// text from its counts. A requested stop and a lost server set the same mark, and the platform's
// stop request tells them apart. Operations a driver does not override do nothing and return
// success.
CDeviceConnection* g_pConnection = nullptr;

CDeviceConnection::CDeviceConnection() = default;
CDeviceConnection::~CDeviceConnection()
{
    if (g_pConnection == this)
        g_pConnection = nullptr;
}

int32_t CDeviceConnection::Open()
{
    m_settings = g_InterfaceSettings;
    // Set after the copy, which would overwrite it. Without a parameter set the data bits from
    // g_InterfaceSettings stay.
    if (m_pParamSet)
        m_settings.m_nDatabits = m_pParamSet->m_Device.m_bIsQv800Or98 ? 7 : 8;
    return kConnOk;
}

bool CDeviceConnection::MustStop(CParamSet* pSet)
{
    // Asked first, so that when a request and a lost server coincide the stop counts as requested
    // and gets its log line.
    if (platform::IsTransferStopRequested()) {
        platform::MarkTransferStopped();
        m_tally.bStopped = true;
        return true;
    }
    if (pSet && pSet->IsServerLost()) {
        m_tally.bStopped = true;
        return true;
    }
    return false;
}

void CDeviceConnection::ReportStopped(bool bWrite) const
{
    // A lost server is the project's to report, with what was sent.
    if (!platform::IsTransferStopRequested())
        return;
    std::string text;
    // A read is reported in values, such as 40 done of 100; a write names what was sent.
    if (!bWrite)
        text = FormatResOrId(IDS_CONN_STOPPED_READ, {m_tally.nValuesDone, m_tally.nValues});
    else if (m_tally.Nothing())
        text = FormatResOrId(IDS_CONN_STOPPED_NOTHING, {});
    else
        text = FormatResOrId(IDS_CONN_STOPPED_PART, {m_tally.SentText()});
    if (bWrite && m_tally.Nothing())
        platform::MarkStoppedBeforeSending();
    platform::GetProgressSink(0).AppendLog(text + "\n");
}

// Leaves the mode, closes the line and then reports; leaving comes first because it needs the
// line. The result is kConnFailed on every path, so a caller can return it directly.
int32_t CDeviceConnection::EndWriteEarly(bool bModeEntered, bool bDeviceSilent)
{
    // The device goes back to work with what it has taken so far; no reset applies a
    // configuration that came only in part. A network line that went away is connected
    // again by the next request.
    bool bLeft = !bModeEntered;
    // A silent device is not asked to leave; bLeft then stays false, which selects a text for a
    // device still in the mode.
    if (bModeEntered && !bDeviceSilent)
        bLeft = LeaveWriteMode() == kConnOk;
    Close();
    // Also true when MustStop saw a lost server; ReportStopped then logs nothing unless a stop was
    // requested too.
    if (m_tally.bStopped) {
        ReportStopped(true);
        return kConnFailed;
    }
    // A lost server is the project's to report, with what was sent.
    if (m_pParamSet && m_pParamSet->IsServerLost())
        return kConnFailed;
    std::string text;
    // Example: mode entered, device silent and nothing sent gives
    // IDS_CONN_WRITE_FAILED_NOTHING_IN_MODE; values sent and the mode left gives
    // IDS_CONN_WRITE_FAILED_PART.
    if (m_tally.Nothing())
        text = FormatResOrId(bLeft ? IDS_CONN_WRITE_FAILED_NOTHING : IDS_CONN_WRITE_FAILED_NOTHING_IN_MODE, {});
    else
        text = FormatResOrId(bLeft ? IDS_CONN_WRITE_FAILED_PART : IDS_CONN_WRITE_FAILED_PART_IN_MODE,
                             {m_tally.SentText()});
    platform::GetProgressSink(0).AppendLog(text + "\n");
    return kConnFailed;
}

void CDeviceConnection::ReportModeNotLeft() const
{
    platform::GetProgressSink(0).AppendLog(FormatResOrId(IDS_CONN_CONFIG_MODE_NOT_LEFT, {m_tally.SentText()}) + "\n");
}

// A separate virtual step, so a driver can change how EndWriteEarly leaves the mode without
// changing LeaveConfigModeNoReset.
int32_t CDeviceConnection::LeaveWriteMode()
{
    return LeaveConfigModeNoReset();
}

bool CDeviceConnection::StoppedBeforeSending() const
{
    if (!platform::IsTransferStopRequested())
        return false;
    platform::MarkTransferStopped();
    platform::MarkStoppedBeforeSending();
    platform::GetProgressSink(0).AppendLog(FormatResOrId(IDS_CONN_STOPPED_NOTHING, {}) + "\n");
    return true;
}

int32_t CDeviceConnection::Close()
{
    return kConnOk;
}
int32_t CDeviceConnection::EnterConfigMode()
{
    return kConnOk;
}
int32_t CDeviceConnection::LeaveConfigMode()
{
    return kConnOk;
}
int32_t CDeviceConnection::LeaveConfigModeNoReset()
{
    return kConnOk;
}
int32_t CDeviceConnection::IdentifyDevice(CDeviceType*, bool)
{
    return kConnOk;
}
int32_t CDeviceConnection::ReadAll(CParamSet*)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteAll(CParamSet*, CParamSet*)
{
    return kConnOk;
}
// As in the other read defaults, kConnOk says nothing about the buffer: it is left as the caller
// passed it.
int32_t CDeviceConnection::ReadFloats(uint32_t, float*, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::ReadInts(uint32_t, int16_t*, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteFloats(uint32_t, const float*, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteInts(uint32_t, const int16_t*, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteInt(uint32_t, int16_t)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteBytes(uint32_t, const void*, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::SelectPage(uint32_t)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteDataBlock(int, uint32_t, const void*, int, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::ReadEeprom(int32_t, void*, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteEeprom(int32_t, const void*, int)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteStringList(const CListRequest&, int, const char*)
{
    return kConnOk;
}
int32_t CDeviceConnection::WriteValueList(const CListRequest&, int, const float*, int, const int16_t*)
{
    return kConnOk;
}
int32_t CDeviceConnection::ReadStringList(const CListRequest&, int, char*)
{
    return kConnOk;
}
int32_t CDeviceConnection::ReadValueList(const CListRequest&, int, float*, int, int16_t*)
{
    return kConnOk;
}
void CDeviceConnection::Reserved() {}
int32_t CDeviceConnection::SendResetCommand()
{
    return kConnOk;
}
int32_t CDeviceConnection::SendAccessCode(std::string)
{
    return kConnOk;
}
int32_t CDeviceConnection::ReadLockState(int16_t*)
{
    return kConnOk;
}
int32_t CDeviceConnection::RestoreLock()
{
    return kConnOk;
}

bool CDeviceConnection::CanTransfer(const CParamEntry* pEntry, bool bDownload)
{
    return pEntry && pEntry->IsTransferable(bDownload);
}

namespace {

void Report(unsigned nId, std::initializer_list<CFormatArg> args, const std::string& fallback)
{
    platform::GetProgressSink(0).AppendLog(FormatResOrId(nId, args, fallback) + "\n");
}

} // namespace

// Both ends of the range count, so the PROFIBUS port codes must stay consecutive.
bool IsFieldbusPort(int nPort)
{
    return nPort >= PORT_PROFIBUS_FIRST && nPort <= PORT_PROFIBUS_LAST;
}

std::string FieldbusDriverText()
{
    return FormatResOrId(IDS_CONN_NO_FIELDBUS_DRIVER);
}

void ReportConnMessage(unsigned nId)
{
    Report(nId, {}, std::string());
}

// The two device-error ids take their text from DeviceErrorText. Other ids are formatted with the
// number as argument, and code -1 has " -1" as its fallback.
void ReportConnMessage(unsigned nId, int32_t nCode)
{
    // A device error says what its code means.
    if (nId == kDeviceErrorMessage || nId == kIsoDeviceErrorMessage)
        platform::GetProgressSink(0).AppendLog(DeviceErrorText(nId, nCode) + "\n");
    else
        Report(nId, {CFormatArg(nCode)}, " " + std::to_string(nCode));
}
