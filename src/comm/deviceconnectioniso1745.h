// CDeviceConnectionIso1745: the connection of the multi-channel Qv800 controllers (block
// requests) and the Qv98 unit (text requests), which speak ISO 1745. Every exchange goes
// through the access library Ostrel. The driver maps an entry's address word onto ISO 1745
// codes, groups and instances, reads and writes values, records, blocks and texts,
// switches configuration and download mode, searches the line speed of a Qv800 and
// handles the Qv98's device lock.
//
// Address word (bits from 0): 0-1 type (0 word block, 1 float block, 2 and 3 single
// values), 2-5 digit-field selector (0 the whole word), 6-11 parameter index, 12-15 group,
// 16-31 the instance information (CParamSet::GetFunctionBlockNo).
//
// Threads and ownership as for CDeviceConnection. The -7 warning box is shown only on the
// GUI thread; a worker's error goes to the log by PostLog. While the line is being reached
// (the first open and the identification) on the GUI thread with the progress window shown,
// outside batch runs, each request runs on a helper thread that is joined before the call
// returns; the GUI thread meanwhile keeps the window alive, says in its log which port and
// address it waits for, and offers its button as Cancel: a click closes the line, which
// ends the waiting request at once. In a quiet batch run the requests of that phase run the
// same way, without the window: a stop request (a signal) closes the line.
#pragma once

#include "comm/deviceconnection.h"
#include "comm/ostrel.h"

#include <functional>
#include <optional>

class CDeviceConnectionIso1745 : public CDeviceConnection
{
public:
    static constexpr unsigned IDS_ISO_ERROR_LINE = 62488;
    static constexpr unsigned IDS_ISO_BLOCK_CHAIN = 62491;
    static constexpr unsigned IDS_ISO_DEVICE_ERROR = 62492;
    static constexpr unsigned IDS_ACCESS_CODE_ASK = 62951;
    static constexpr unsigned IDS_TRANSFER_DONE = 62240;
    // Codes of the device.
    static constexpr int kCodeConfigMode = 31;
    static constexpr int kCodeDownloadMode = 21;
    static constexpr int kCodeProbe = 21;
    static constexpr int kCodeLock = 23;
    static constexpr int kGroupLock = 4;
    static constexpr uint32_t kIdentAddressGroup1 = 5376; // code 20, group 1, word record
    static constexpr uint32_t kIdentAddressGroup0 = 1280; // code 20, group 0
    static constexpr int kCodeIdent = 20;                  // the identification's word record
    static constexpr uint32_t kDetailAddress = 640;       // code 10: the refusal's detail record
    static constexpr int kSpeedProbes = 4;
    static constexpr int kMaxCloseTries = 10;
    static constexpr int kBlockValues = 50; // the buffers of one block of a download
    static constexpr int kTextBuffer = 256;
    static constexpr int kMaxAccessCode = 16;
    static constexpr int16_t kUndefined = -32000;
    static constexpr int kMaxSpeedCode = 5;
    // Where the device is reached ("COM3, address 1") and what the wait for it says.
    static constexpr unsigned IDS_LINE_SERIAL = 63381;
    static constexpr unsigned IDS_DEVICE_SILENT = 63306;
    static constexpr unsigned IDS_BAD_ANSWER = 63307;
    static constexpr unsigned IDS_NO_ANSWER_WITHIN = 63303;
    static constexpr unsigned IDS_WAITING_FOR_DEVICE = 63450;
    static constexpr unsigned IDS_BUTTON_CANCEL = 63215;

    CDeviceConnectionIso1745();
    ~CDeviceConnectionIso1745() override;

    int32_t Open() override;
    int32_t Close() override;
    int32_t EnterConfigMode() override;
    int32_t LeaveConfigMode() override;
    int32_t LeaveConfigModeNoReset() override;
    int32_t IdentifyDevice(CDeviceType* pDevice, bool bAnyAddress) override;
    int32_t ReadAll(CParamSet* pSet) override;
    int32_t WriteAll(CParamSet* pSet, CParamSet* pReference) override;
    int32_t ReadFloats(uint32_t address, float* pOut, int nCount) override;
    int32_t ReadInts(uint32_t address, int16_t* pOut, int nCount) override;
    int32_t WriteFloats(uint32_t address, const float* pValues, int nCount) override;
    int32_t WriteInts(uint32_t address, const int16_t* pValues, int nCount) override;
    int32_t SelectPage(uint32_t page) override;
    int32_t ReadEeprom(int32_t address, void* pBuffer, int nCount) override;
    int32_t WriteEeprom(int32_t address, const void* pBuffer, int nCount) override;
    int32_t SendResetCommand() override;
    // The Qv800 leaves the configuration mode without a reset, the Qv98 its download mode.
    int32_t LeaveWriteMode() override;
    int32_t SendAccessCode(std::string code) override;
    int32_t ReadLockState(int16_t* pState) override;
    int32_t RestoreLock() override;

    // Text values of the Qv98 (16 characters).
    int32_t ReadText(uint32_t address, std::string& text);
    int32_t WriteText(uint32_t address, const std::string& text);

    // The address word's parts.
    static int AddressType(uint32_t a) { return static_cast<int>(a & 3); }
    static int Selector(uint32_t a) { return static_cast<int>((a >> 2) & 0xF); }
    static int ParamIndex(uint32_t a) { return static_cast<int>((a >> 6) & 0x3F); }
    static int Group(uint32_t a) { return static_cast<int>((a >> 12) & 0xF); }
    // A code's four decimal digits in the four nibbles (21 -> 0x21).
    static int PackDigits(int code);
    // (group << 8) | (instance & 0xFF), bit 15 for instances above 255.
    static int GroupWord(int group, int instance);
    // The read code and the write code of an address word.
    static int ReadCode(uint32_t address) { return ParamIndex(address); }
    static int WriteCode(uint32_t address);
    // Digit fields of a device word (the decimal text read as hexadecimal). GetDigitField
    // gives 0xFFFF for an unknown selector and nullopt (undefined) when the word is not
    // 0..9999; SetDigitField is false, the word unchanged, when the field's value or the
    // result would not be decimal digits.
    static std::optional<int> GetDigitField(int word, int selector);
    static bool SetDigitField(int16_t* pWord, int value, int selector);
    // A device float as a 16-bit value: fraction dropped, saturated, -32000 when not finite.
    static int16_t FloatToShort(float f);
    // The access code of the type-16 lock as it is sent: trailing blanks dropped, 1 to 16
    // characters from 0x21 to 0x7E other than "," and "="; nullopt for anything else.
    static std::optional<std::string> CleanAccessCode(const std::string& code);
    // The line speed of a speed code 1..5 (2400 x 2^(v-1)); nullopt otherwise.
    static std::optional<int32_t> SpeedOfCode(int v);

    // The block record of ordinals 14 and 15.
    struct CBlock
    {
        uint8_t bytes[ostrel::kBlockRecordBytes] = {};
        int FloatCount() const { return bytes[3]; }
        int WordCount() const { return bytes[ostrel::kBlockWordCountOffset]; }
        float Float(int i) const;
        int16_t Word(int i) const;
        void SetFloat(int i, float f);
        void SetWord(int i, int16_t w);
    };
    int32_t BlockRead(uint8_t type, int instanceByte, int instance, int group, CBlock& block);
    int32_t BlockWrite(int instanceByte, int instance, int group, uint8_t type, int nFloats, const float* pFloats,
                       int nWords, const int16_t* pWords, int limitPairIndex);

    // The line speed found by the last Open (0 before).
    int32_t FoundBaudrate() const { return m_lFoundBaud; }
    // Where the device is: "COM3, address 1" (the port and address of the last Open).
    std::string LineText() const;

private:
    const ostrel::Api* Api() const { return ostrel::Bind(); }
    bool IsQv98() const;
    bool IsQv800() const;
    // Instance and group of an address (Qv98: from the server).
    bool Locate(uint32_t address, int& instance, int& group, int& code) const;
    int InstanceOf(uint32_t address) const;
    int32_t OpenLine(int32_t baud);
    int32_t SearchSpeed();
    int32_t WriteMode(int code, int value);
    void ReportIsoError(bool bWrite, int instance, int group, int code, int32_t result);
    int32_t ReadAllBlocks(CParamSet* pSet);
    int32_t ReadAllSingle(CParamSet* pSet);
    int32_t WriteAllBlocks(CParamSet* pSet, CParamSet* pReference);
    int32_t WriteAllSingle(CParamSet* pSet);
    int32_t CheckBlockChain(CParamSet* pSet);
    int32_t CheckBlock(int n, int type, int& next);
    int32_t TextValue(const char* format, uint32_t address, int code, std::string& value);
    int32_t Fail(int32_t code); // 62492 with the code, Close, -1
    // A write whose device did not take the configuration or download mode (the switch's
    // result): nothing was sent; Close, the refusal's final line, -1.
    int32_t ModeRefused(int32_t result);
    // A device error while the line is being reached: 62492 with the code and, for no
    // answer, the port, address and time-out.
    void ReportConnectError(int32_t result) const;

    // The wait for the device (see the top). BeginWait is true when this call started it
    // (then EndWait ends it); a nested one leaves it to the outer.
    class CWaitScope;
    bool BeginWait();
    void EndWait();
    // One library call with the line's handle: directly, or during the wait on the helper
    // thread; after Cancel no call is made and the result is -7.
    int16_t LineCall(const std::function<int16_t(int32_t hPort)>& call);

    int32_t m_lFoundBaud = 0;
    static constexpr int kWaitSliceMs = 10;
    static constexpr int kTellAfterMs = 300;
    static constexpr const char* kOkCaption = "OK";
    static constexpr int16_t kBadAnswer = -8; // the library's: answers came, none usable
    bool m_bWaiting = false;
    // The wait offers the window's button as Cancel (else only a stop request ends it).
    bool m_bWaitForPerson = false;
    bool m_bCancelled = false;
    bool m_bWaitTold = false;
};
