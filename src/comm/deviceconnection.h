// CDeviceConnection: the driver object of one project device. Everything the program
// does with a real device goes through its virtual operations; the base keeps the shared
// fields, takes over the current interface settings at every open and gives harmless
// defaults for what a driver does not support.
//
// One thread at a time, and nothing locks it: the GUI thread for transfers,
// identification and the access lock; the online engine's worker while the engine runs
// (the GUI leaves it alone then). Open copies g_InterfaceSettings on the thread that
// opens. The project slot owns the connection; m_pParamSet borrows the set it transfers
// (the slot's, set by the document or the engine before use), and g_pConnection borrows
// the current slot's connection (cleared when that connection goes). m_bWasLocked is an
// int32_t 0 or 1.
#pragma once

#include "comm/interfacesettings.h"
#include "project/devicelink.h"

#include <cstdint>
#include <string>
#include <vector>

class CDeviceType;
class CParamEntry;
class CParamSet;

// Result codes of the drivers: 0 success, -1 a failure the driver found, anything else
// the access library's code passed on unchanged.
inline constexpr int32_t kConnOk = 0;
inline constexpr int32_t kConnFailed = -1;

// Message ids the connections report into progress sink 0.
enum : unsigned {
    IDS_CONN_DEVICE_ERROR = 62489,
    IDS_CONN_DEVICE_UNUSABLE = 62490,
    IDS_CONN_OPEN_FAILED = 62496,
    IDS_CONN_LOCK_READ_FAILED = 62497,
    IDS_CONN_ACCESS_CODE_FAILED = 62498,
    IDS_CONN_ACCESS_CODE_WRONG = 62950,
    // A fieldbus port needs the card maker's driver, which this system does not ship.
    IDS_CONN_NO_FIELDBUS_DRIVER = 63312,
    // A transfer stopped on request: before anything was sent; with what was sent (a
    // count text below); a read, with the values read of all.
    IDS_CONN_STOPPED_NOTHING = 63460,
    IDS_CONN_STOPPED_PART = 63461,
    IDS_CONN_STOPPED_READ = 63462,
    // A write that failed after it had begun: with what was sent (a count text), or
    // before any value; each also when the device may still be in configuration mode.
    IDS_CONN_WRITE_FAILED_PART = 63490,
    IDS_CONN_WRITE_FAILED_PART_IN_MODE = 63491,
    IDS_CONN_WRITE_FAILED_NOTHING = 63492,
    IDS_CONN_WRITE_FAILED_NOTHING_IN_MODE = 63493,
    // The device refused to enter the configuration mode: the write sent nothing.
    IDS_CONN_CONFIG_MODE_REFUSED = 63494,
    // The whole project went, but the device refused to leave the configuration mode (or
    // the reset that ends it).
    IDS_CONN_CONFIG_MODE_NOT_LEFT = 63495,
};

// The 10-byte request of the list operations.
struct CListRequest
{
    int16_t nFunction = 0;
    int32_t nBase = 0;
    int16_t nFirst = 0;
    int16_t nCount = 0;
};

class CDeviceConnection : public IDeviceLink
{
public:
    CDeviceConnection();
    // Stops being the program's current connection (g_pConnection) when it was.
    ~CDeviceConnection() override;
    CDeviceConnection(const CDeviceConnection&) = delete;
    CDeviceConnection& operator=(const CDeviceConnection&) = delete;

    int32_t Open() override;
    int32_t Close() override;
    int32_t EnterConfigMode() override;
    virtual int32_t LeaveConfigMode();
    virtual int32_t LeaveConfigModeNoReset();
    int32_t IdentifyDevice(CDeviceType* pDevice, bool bAnyAddress) override;
    int32_t ReadAll(CParamSet* pSet) override;
    int32_t WriteAll(CParamSet* pSet, CParamSet* pReference) override;
    virtual int32_t ReadFloats(uint32_t address, float* pOut, int nCount);
    int32_t ReadInts(uint32_t address, int16_t* pOut, int nCount) override;
    virtual int32_t WriteFloats(uint32_t address, const float* pValues, int nCount);
    virtual int32_t WriteInts(uint32_t address, const int16_t* pValues, int nCount);
    int32_t WriteInt(uint32_t address, int16_t nValue) override;
    virtual int32_t WriteBytes(uint32_t address, const void* pData, int nLength);
    virtual int32_t SelectPage(uint32_t page);
    int32_t WriteDataBlock(int nBlockId, uint32_t address, const void* pData, int nLength, int nChunk) override;
    virtual int32_t ReadEeprom(int32_t address, void* pBuffer, int nCount);
    virtual int32_t WriteEeprom(int32_t address, const void* pBuffer, int nCount);
    virtual int32_t WriteStringList(const CListRequest& request, int nStrings, const char* pStrings);
    virtual int32_t WriteValueList(const CListRequest& request, int nFloats, const float* pFloats, int nWords,
                                   const int16_t* pWords);
    virtual int32_t ReadStringList(const CListRequest& request, int nStrings, char* pOut);
    virtual int32_t ReadValueList(const CListRequest& request, int nFloats, float* pFloats, int nWords,
                                  int16_t* pWords);
    virtual void Reserved();
    virtual int32_t SendResetCommand();
    int32_t SendAccessCode(std::string code) override;
    int32_t ReadLockState(int16_t* pState) override;
    int32_t RestoreLock() override;
    virtual bool CanTransfer(const CParamEntry* pEntry, bool bDownload);
    // Leaves the mode a whole-set write entered, without a reset (see EndWriteEarly).
    virtual int32_t LeaveWriteMode();
    STransferTally LastTransfer() const override { return m_tally; }
    // Asked between two requests of a whole-set transfer: true when it must stop there,
    // because a stop was asked for (platform::RequestTransferStop) or the set's
    // device-library server has gone (the rest would come from it, or the write fails for
    // it anyway). The tally is marked stopped. The caller leaves the configuration mode
    // without a reset, closes the line and, for a requested stop, says so
    // (ReportStopped); a lost server is reported by the project.
    bool MustStop(CParamSet* pSet);
    // The final line of a transfer stopped on request, from the tally.
    void ReportStopped(bool bWrite) const;
    // The one ending of a write that cannot go on once it has begun: a stop asked for, a
    // lost server, a device that refused a request or no longer answers, a lost line.
    // With bModeEntered the device leaves the mode the write entered without applying
    // what came only in part (LeaveWriteMode), unless it is silent (bDeviceSilent); a
    // dropped network connection is made anew once for that, bounded by the line's own
    // time-outs. The line closes, and the final line says how much was sent (a requested
    // stop: ReportStopped; a lost server is the project's to report). kConnFailed.
    int32_t EndWriteEarly(bool bModeEntered, bool bDeviceSilent);
    // The final line of a write whose device took the whole project but refused to leave
    // the configuration mode (or the reset that ends it): it may still be in that mode.
    void ReportModeNotLeft() const;
    // Asked while the line is being reached (the open, a speed search, the identification):
    // true when a stop was asked for. Nothing has been sent then: the progress log says so
    // and the stop is marked as one before sending.
    bool StoppedBeforeSending() const;

    void SetParamSet(CParamSet* pSet) override { m_pParamSet = pSet; }
    CParamSet* GetParamSet() const { return m_pParamSet; }
    int GetOpenCount() const { return m_nOpenCount; }

    CInterfaceSettings m_settings;
    uint16_t m_nPage = 0;
    uint16_t m_nDevAddress = 0;
    uint16_t m_nPortIndex = 0;
    int16_t m_nOpenCount = 0;
    CParamSet* m_pParamSet = nullptr;
    std::vector<int32_t> m_fbBases;
    int32_t m_hPort = 0;
    int32_t m_bWasLocked = 0;
    // The count of the last whole-set transfer (reset by each ReadAll and WriteAll).
    STransferTally m_tally;
};

// The connection of the current device (null: none).
extern CDeviceConnection* g_pConnection;

// Whether the port code is one of the fieldbus cards (PROFIBUS 1 to 4).
bool IsFieldbusPort(int nPort);
// The log line of an open that failed on a fieldbus port: the reason, in plain words.
std::string FieldbusDriverText();

// Reports a message by resource id, with an optional number, into progress sink 0.
void ReportConnMessage(unsigned nId);
void ReportConnMessage(unsigned nId, int32_t nCode);
