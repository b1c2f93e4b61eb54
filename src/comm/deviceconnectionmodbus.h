// CDeviceConnectionModbus: the connection of every device that speaks Modbus (RTU on a
// serial line, or over Ethernet): open and close, register operations, identification,
// configuration mode, EEPROM access, page selection, reset and the access lock. All line
// traffic goes through the Modbus access library; values travel most significant byte
// first and are turned into host order here.
//
// Threads and ownership as for CDeviceConnection: one thread at a time (the GUI thread,
// or the engine's worker while online). The connection owns the access library's port
// handle (m_hPort, 0 while closed) and closes it. m_bDelay and m_bNoGrouping are int32_t
// 0 or 1.
#pragma once

#include "comm/deviceconnection.h"
#include "comm/tolvane.h"

#include <functional>

class CDeviceConnectionModbus : public CDeviceConnection
{
public:
    // Local buffers of the register operations: the most a single call may carry.
    static constexpr int kMaxWords = 128;
    static constexpr int kMaxReadFloats = 64;
    static constexpr int kMaxWriteFloats = 128;
    static constexpr int kMaxBytes = 2 * kMaxWords;
    // Registers of the protocol.
    static constexpr uint32_t kIdentRegister = 200;
    static constexpr uint32_t kPageRegister = 49;
    static constexpr int kPortIndexRelay = 18;
    static constexpr int kRelayAddress = 98;
    // The Modbus TCP unit identifier of a device that is its own server: what port 61,
    // whose interface shows no address, sends for the addresses below 2 (0 by default) of a
    // device that is no module of a system; from 2 on the address is a unit behind it.
    static constexpr int kOwnServerUnit = 255;
    static constexpr int kFirstUnitBehindEndpoint = 2;
    // Data blocks: the unlock register and word, the chunk register, retries per chunk.
    static constexpr uint32_t kUnlockRegister = 98;
    static constexpr uint16_t kUnlockWord = 0x5A3C;
    static constexpr uint32_t kDataBlockRegister = 8191;
    static constexpr int kDataBlockRetries = 3;
    static constexpr int kMaxDataBlockWords = 128;
    // A chunk starts with block id, 32-bit byte address and word count; a read request is
    // block id and the address's high and low word.
    static constexpr int kDataChunkHeaderWords = 4;
    static constexpr int kDataReadRequestWords = 3;
    // Block ids of the data-block requests: the device memory read back from an address,
    // the display logo, and the device memory written at an address (the data file and
    // the Hlm screen lists).
    static constexpr int kBlockIdReadMemory = 1;
    static constexpr int kBlockIdLogo = 5;
    static constexpr int kBlockIdWriteMemory = 6;
    // The pause after each data-block chunk, while the device stores it; the progress
    // advances by kDataBlockProgressStep per chunk.
    static constexpr int kDataBlockPauseMs = 200;
    static constexpr int kDataBlockProgressStep = 20;
    // The pause before the reset that ends a download, while the device finishes writing
    // its memory; and the pause after it, while the device restarts, before the memory
    // area of the types that need it is read back.
    static constexpr int kResetDelayMs = 500;
    static constexpr int kRecheckDelayMs = 1000;
    // Function-block lists: the request register, the codes, the batch limits.
    static constexpr uint32_t kListRegister = 0;
    // The request record: code, 32-bit block base, first item, item count.
    static constexpr int kListRecordWords = 5;
    static constexpr int kListRecordBytes = 2 * kListRecordWords;
    static constexpr int16_t kListHeader = 101;
    static constexpr int16_t kListValues = 102;
    static constexpr int16_t kListTexts = 103;
    static constexpr int kListTextBytes = 20;
    static constexpr int kListBatchBytes = 228;
    static constexpr int kListBatchTexts = 10;
    static constexpr int kBlockHeaderWords = 14;
    static constexpr int kMaxListAnswer = 125;

    // A serial line just closed is given this long to settle before it is opened again
    // (the bus adapter's driver releases the port and the line's drivers go quiet); network
    // lines and the relay close at once.
    static constexpr int kSerialSettleMs = 200;
    // Steady-clock milliseconds of the last close of the serial port (-1: none yet).
    static int64_t LastSerialCloseMs(int portIndex);
    // How long an open of the port at nowMs waits for it to settle.
    static int ReopenWaitMs(int portIndex, int64_t nowMs);
    static int64_t SteadyMs();

    CDeviceConnectionModbus();
    ~CDeviceConnectionModbus() override;

    int32_t Open() override;
    int32_t Close() override;
    int32_t EnterConfigMode() override;
    int32_t LeaveConfigMode() override;
    int32_t LeaveConfigModeNoReset() override;
    int32_t IdentifyDevice(CDeviceType* pDevice, bool bAnyAddress) override;
    int32_t ReadFloats(uint32_t address, float* pOut, int nCount) override;
    int32_t ReadInts(uint32_t address, int16_t* pOut, int nCount) override;
    int32_t WriteFloats(uint32_t address, const float* pValues, int nCount) override;
    int32_t WriteInts(uint32_t address, const int16_t* pValues, int nCount) override;
    int32_t WriteInt(uint32_t address, int16_t nValue) override;
    int32_t WriteBytes(uint32_t address, const void* pData, int nLength) override;
    int32_t SelectPage(uint32_t page) override;
    int32_t ReadEeprom(int32_t address, void* pBuffer, int nCount) override;
    int32_t WriteEeprom(int32_t address, const void* pBuffer, int nCount) override;
    int32_t SendResetCommand() override;
    int32_t SendAccessCode(std::string code) override;
    int32_t ReadLockState(int16_t* pState) override;

    // Whole-set transfers (deviceconnectionmodbus_transfer.cpp): 0 done, -1 aborted or
    // with values that failed (their number is logged).
    int32_t ReadAll(CParamSet* pSet) override;
    int32_t WriteAll(CParamSet* pSet, CParamSet* pReference) override;
    int32_t WriteDataBlock(int nBlockId, uint32_t address, const void* pData, int nLength, int nChunk) override;
    int32_t ReadValueList(const CListRequest& request, int nFloats, float* pFloats, int nWords,
                          int16_t* pWords) override;
    int32_t WriteValueList(const CListRequest& request, int nFloats, const float* pFloats, int nWords,
                           const int16_t* pWords) override;
    int32_t ReadStringList(const CListRequest& request, int nStrings, char* pOut) override;
    int32_t WriteStringList(const CListRequest& request, int nStrings, const char* pStrings) override;

    // Data blocks inside an open line: the chunks after an unlock, and one block read.
    int32_t SendDataBlock(int nBlockId, uint32_t address, const void* pData, int nLength, int nChunk);
    int32_t ReadDataBlock(int nBlockId, uint32_t address, void* pBuffer, int nWords);
    // The function-block table of the set (block number -> base address) and one header.
    int32_t CollectBlockBases(CParamSet* pSet);
    int32_t ReadBlockHeader(int32_t base, uint16_t* pWords);

    // Reads `nLength` bytes of a text in line order.
    int32_t ReadBytes(uint32_t address, void* pBuffer, int nLength);

    int32_t m_nRequestLimit = 48;
    uint16_t m_nFloatBase = 0x8000;
    uint16_t m_nModeRegister = 1;
    uint16_t m_nCommandRegister = 97;
    int32_t m_bDelay = 0;
    int32_t m_bNoGrouping = 0;
    // Values of the last ReadAll/WriteAll that were refused or could not be read.
    int m_nFailedValues = 0;

    // The failed open in the progress log: 62496 and, on Ethernet, the address, TCP port
    // and cause (connection refused, no answer within the time-out, the system's text).
    void ReportOpenFailure() const;
    // A device error of an identification: 62489 with the code and, for no answer, a
    // lost connection or an answer that could not be read, the line and the cause.
    void ReportDeviceError(int32_t result) const;
    // Where the device is: "127.0.0.1, TCP port 502, address 1" or "COM3, address 1".
    std::string LineText() const;
    // The address that goes to the line as the unit: the device address, except on port
    // 61 where an address below 2 of a device that is no module of a system addresses the
    // endpoint as its own server.
    uint16_t LineUnit() const;
    // The same rule for any Modbus line of the program (the program port too): the unit that
    // `address` on the zero-based port index reaches; a module index below 0 is none.
    static uint16_t LineUnitFor(int portIndex, uint16_t address, int moduleIndex);

private:
    // The system's error number of the last failed open (0: none known).
    int m_nOpenErrno = 0;
    const tolvane::Api* Api() const;
    // The float register of a value index: 2 x index with the float base added to its
    // low word (carry dropped).
    uint32_t FloatRegister(uint32_t address) const;
    void Pause() const;
    // One read of the identification record at the current device address.
    int32_t ReadIdentRecord(int16_t* pWords);
    // While the line is being reached in a quiet batch run (the open's probe and the
    // identification: m_bStopEndsWaits), a stop request (a signal) ends the wait for a
    // silent device: the request runs on a helper thread, joined before the call returns,
    // and the calling thread closes the line at the stop, which ends the request at once
    // (-7). Otherwise the call is made directly.
    int32_t LineCall(const std::function<int32_t(int32_t hPort)>& call);
    bool m_bStopEndsWaits = false;
    static constexpr int kStopSliceMs = 20;

    // Transfer steps (deviceconnectionmodbus_transfer.cpp).
    int32_t ReadGrouped(CParamSet* pSet);
    int32_t WriteGrouped(CParamSet* pSet, CParamSet* pReference);
    int32_t ReadFunctionBlocks(CParamSet* pSet);
    int32_t WriteFunctionBlocks(CParamSet* pSet, CParamSet* pReference);
    int32_t TransferFunctionBlocks(CParamSet* pSet, CParamSet* pReference, bool bDownload);
    int32_t ReadEepromBlocks(CParamSet* pSet);
    int32_t WriteEepromBlocks(CParamSet* pSet);
    int32_t ReadScreenLists(CParamSet* pSet);
    int32_t WriteScreenLists(CParamSet* pSet);
    int32_t ReadDiagnosisMemory(CParamSet* pSet);
    int32_t RecheckEepromArea(CParamSet* pSet);
    int32_t UnlockDataWrite();
    // One list request: `nWriteWords` words of record (and values) out; with an answer
    // buffer the answer (at most kMaxListAnswer words) in, which must be `nExpectedWords`
    // long (-1 otherwise).
    int32_t SendListRequest(const uint8_t* pRequest, int nWriteWords, uint8_t* pAnswer, int nExpectedWords);
    int32_t ReadList(const CListRequest& request, uint8_t* pAnswer, int nExpectedWords);
    // The end of a write that cannot go on inside the configuration mode (a stop asked
    // for, a server gone, a device that no longer answers or a connection that went away:
    // `code`, the request's result, or 0): EndWriteEarly, the device asked to leave the
    // mode without a reset unless it did not answer in time. kConnFailed.
    int32_t StopWriting(int32_t code);
    // The result of the request that ends the configuration mode (the reset, or the leave
    // without one) after the whole project went: 0 done; else the write failed, and the
    // final line says that the device may still be in the mode. kConnOk or kConnFailed.
    int32_t EndConfigMode(int32_t result);
    // The count of the values the device refused during a write that ends early (62466).
    void ReportFailedValues() const;
    // The end of a whole-set transfer: the failed values' count or "complete", Close.
    int32_t FinishTransfer();
    // The group of float or 16-bit entries that begins at `first` (see the .cpp).
    int GroupLength(const CParamSet& set, size_t first, bool bDownload) const;
};
