// CProgramPort: the program-transfer port, a Modbus line of its own (the settings of
// g_ModbusPortSettings) with plain register reads and writes and the program mailbox
// through which setpoint programs are read, written, listed and deleted in the device's
// 64 program slots. Every message goes to the second progress sink.
//
// GUI thread only; no lock. Each mailbox operation opens the port itself and closes it on
// every path, so it also runs inside a caller's Open.
#pragma once

#include "comm/interfacesettings.h"

#include <cstdint>
#include <string>

class CProfile;
class CProfileSegment;

namespace platform {
class CProgressSink;
}

class CProgramSlot
{
public:
    uint8_t m_nFlag = 255; // 1 holds a program, 0 empty, 255 not read yet
    std::string m_strName; // at most 16 characters
};

class CProgramPort
{
public:
    static constexpr int kSlots = 64;
    static constexpr int kMailboxRegister = 8198;
    static constexpr int kIdentRegister = 200;
    static constexpr int kMaxWords = 128;
    static constexpr int kMaxFloats = 64;
    static constexpr int kProgramDeviceCode = 350;
    // Line settings the port always uses.
    static constexpr int16_t kDataBits = 8;
    static constexpr int16_t kStopBits = 1;
    // Port code 0: the relay line at this index and device address.
    static constexpr int16_t kRelayIndex = 18;
    static constexpr int16_t kRelayAddress = 98;

    CProgramPort();
    virtual ~CProgramPort() = default;
    CProgramPort(const CProgramPort&) = delete;
    CProgramPort& operator=(const CProgramPort&) = delete;

    int Open();
    int Close();
    int SetRetries(short n);

    // Register operations: the caller holds the port open; the library's code, 0 = done.
    int32_t ReadWords(int reg, short* pOut, int count);
    int32_t ReadFloats(int index, float* pOut, int count);
    int32_t ReadBytes(int reg, void* pBuffer, int length);
    int32_t WriteWords(int reg, const short* pData, int count);

    // Mailbox operations: 0 done, -1 failed (with a message). The writes and deletes are
    // answered by one word: an error word the device sent gives 1 (shown with its text),
    // a line failure or an answer of another length -1.
    int ReadDirectoryFlags(CProgramSlot* pSlots);
    int ReadProgramName(short program, std::string& name);
    int ReadProgramHeader(short program, CProfile& profile);
    int ReadSegment(short program, short segment, CProfileSegment& out);
    int WriteProgramHeader(short program, const CProfile& profile);
    int WriteSegment(short program, CProfileSegment& segment);
    int DeleteProgram(short program);
    int DeleteAllPrograms();
    int ReadStatusWord(short* pStatus);
    int ReadStatus(short* pStatus);
    int ReadDeviceType(short* pType);
    bool ReadDirectory(short* pStatus);
    // Judges a one-word answer: 0 accepted, 1 an error (message shown).
    int ReportDeviceError(short reference, unsigned short code);

    bool IsOpen() const { return m_nOpenCount > 0; }
    int GetFormat() const { return m_nFormat; }
    const CProgramSlot* GetDirectory() const { return m_directory; }
    uint16_t GetDevAddress() const { return m_nDevAddress; }
    uint16_t GetPortIndex() const { return m_nPortIndex; }
    // The unit identifier the requests carry: the device address, except on port 61, where
    // an address below 2 reaches the endpoint as its own server (as the device connection).
    uint16_t LineUnit() const;

private:
    // One mailbox exchange: opens, sends `request` and reads up to `longest` words into
    // `answer`; 0 with the answer count, or -1 (closed, message shown).
    int Exchange(const uint16_t* request, int requestWords, int longest, uint16_t* answer, int& count);
    // The answer count is not the full one: closes; a one-word answer is judged.
    int NotFull(int count, short reference, uint16_t word0);
    void Log(unsigned id);
    void LogNumber(unsigned id, long number);

    CModbusPortSettings m_settings;
    uint16_t m_nDevAddress = 0;
    uint16_t m_nPortIndex = 0;
    int16_t m_nOpenCount = 0;
    uint16_t m_nFormat = 1;
    CProgramSlot m_directory[kSlots];
    int32_t m_hPort = 0;
};

// Message ids of the port.
enum : unsigned {
    IDS_PROGPORT_DEVICE_ERROR = 62489,
    IDS_PROGPORT_CANNOT_OPEN = 62496,
    IDS_PROGPORT_WRONG_DEVICE = 62389,
    IDS_PROGPORT_WRONG_PROGRAM = 63115,
    IDS_PROGPORT_WRONG_SEGMENT = 63116,
    IDS_PROGPORT_ERROR_TEXT = 63141,
    IDS_PROGPORT_WARNING_TEXT = 63156,
};
