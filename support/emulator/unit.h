// CEmulatedUnit: one device on the emulated line, answering Modbus requests from its
// family's data: entries at their registers (floats in the float area, 32-bit values in
// two registers, texts as bytes), the device memory (EEPROM image: blocks, identification
// and counter areas) shared with the registers that lie in it, the identification
// record, the nameplate, the configuration-mode, command and access-code registers and
// the request window at the function-offset register.
#pragma once

#include "famdata.h"
#include "famdata_line.h"
#include "programmemory.h"

#include <modbus.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct UnitConfig
{
    int address = 1;
    std::string stem;
    int version = 0;       // 0: the stem's first
    int type = -1;         // -1: the stem's first type with a device code
    std::string orderCode; // "": the type's default
    int32_t serial = 0;
    uint16_t serial2 = 0;
    int32_t accessCode = -1; // -1: no code; any code grants access
    int16_t marker = 0;      // word 6 of the identification record
    int16_t hwOption = 0;
    int16_t swVersion = 10;
    int16_t hwVersion = -32500;
    // ISO 1745 units (--iso): the lock's access code (text), the identification's device
    // code and firmware, the group that answers the identification.
    std::string isoAccessCode;
    int isoDeviceCode = -1;
    int isoFirmware = 19;
    int isoIdentGroup = 1;
    // A function-block unit's engineering file (".pro" or ".edg"; "": the family's blocks).
    std::string engineering;
};

class CEmulatedUnit
{
public:
    // Protocol limits (Modbus application protocol, as libmodbus names them).
    static constexpr int kMaxRead = MODBUS_MAX_READ_REGISTERS;
    static constexpr int kMaxWrite = MODBUS_MAX_WRITE_REGISTERS;
    static constexpr int kMaxRwWrite = MODBUS_MAX_WR_WRITE_REGISTERS;
    // An exception reply: the request's function code with this bit set, then the code.
    static constexpr uint8_t kExceptionFlag = 0x80;
    // The functions whose answer is a byte count followed by the registers read.
    static constexpr bool AnswersWithRegisters(int function)
    {
        return function == MODBUS_FC_READ_HOLDING_REGISTERS || function == MODBUS_FC_READ_INPUT_REGISTERS ||
               function == MODBUS_FC_WRITE_AND_READ_REGISTERS;
    }
    static constexpr size_t kDeviceMemory = 65536;
    // Data-block ids that reach the device memory: the program's memory reads (the Hlm
    // screen lists) and memory writes (screen lists, data files).
    static constexpr int kBlockReadMemory = 1;
    static constexpr int kBlockWriteMemory = 6;
    // A unit with a data logger answers this many identification words from register 200.
    static constexpr uint32_t kLoggerIdentWords = 17;
    // List requests: register, record length (words) and codes; texts travel in 20 bytes.
    static constexpr uint32_t kListRegister = 0;
    static constexpr int kListRecordWords = 5;
    enum : uint16_t { kListHeader = 101, kListValues = 102, kListTexts = 103, kListSignals = 104 };
    static constexpr int kListTextBytes = 20;
    static constexpr int kListHeaderWords = 14;

    // Window functions: the first of the four words written at the function offset.
    enum : uint16_t { kWinEepromRead = 1, kWinEepromWrite = 2, kWinRegisterRead = 3, kWinRegisterWrite = 4 };

    bool Init(const famdata::Family& family, const famdata::CTextTable& texts, const UnitConfig& config,
              std::string& error);

    // What one request did, for the log.
    struct Outcome
    {
        int function = 0;
        uint32_t reg = 0;
        int count = 0;
        std::string text = "ok";
    };
    // Handles one request PDU (function code first) and returns the answer PDU.
    std::vector<uint8_t> Handle(const uint8_t* pdu, size_t length, Outcome& outcome);

    // Entry values by name (the control channel). False with a reason.
    bool SetValue(const std::string& name, const std::string& value, std::string& error);
    bool GetValue(const std::string& name, std::string& value, std::string& error) const;

    // Bytes of a data block the program sent, as hexadecimal digits (the control channel).
    bool DataBlockBytes(int block, uint32_t address, int count, std::string& hex) const;

    // Identification word `word` (0 to 7) from now on (the control channel).
    bool SetIdentWord(int word, int16_t value);
    // Loads the data logger's ring from an open file (`name` for the messages; the bytes
    // from address 0, the rest 0xFF) and sets its start and end positions. False with a
    // reason.
    bool LoadLogger(std::FILE* file, const std::string& name, double start, double end, std::string& error);

    const UnitConfig& Config() const { return m_config; }
    const famdata::Family& Family() const { return m_family; }
    // Registers a coupler answers for the modules behind it (count, address words, status
    // words), read before its entries; the line refreshes them before each request.
    void SetOverlay(std::map<uint32_t, uint16_t> words) { m_overlay = std::move(words); }
    // State and error nibbles of a module's status word (the control channel).
    void SetModuleState(int state, int errors) { m_nModuleStatus = static_cast<uint16_t>((state & 15) << 4 | (errors & 15)); }
    uint16_t ModuleStatus() const { return m_nModuleStatus; }
    int Type() const { return m_config.type; }
    int DeviceCode() const { return m_nDeviceCode; }
    const std::string& RawOrderCode() const { return m_strOrderCode; }
    int RequestLimit() const { return m_family.requestLimit; }
    int ModeState() const { return m_nMode; }

    // Device code of the identification record for a type; 0 when the type has none.
    static int DeviceCodeOfType(int type);

private:
    bool Readable(uint32_t reg) const;
    bool Writable(uint32_t reg) const;
    uint16_t Read(uint32_t reg) const;
    void Write(uint32_t reg, uint16_t value, Outcome& outcome);
    uint8_t* Byte(const famdata::LineCell& cell, int32_t at);
    const uint8_t* Byte(const famdata::LineCell& cell, int32_t at) const;
    void WriteIdentity();
    std::vector<uint8_t> Exception(int function, int code, Outcome& outcome, const char* why);
    // A chunk or a read request of a data block written at the data-block register.
    std::vector<uint8_t> DataBlockWrite(const uint8_t* pdu, int count, Outcome& outcome);
    std::vector<uint8_t> DataBlockRead(int function, int count, Outcome& outcome);
    std::vector<uint8_t> Window(int function, const uint16_t* header, const uint8_t* data, int dataWords, int readStart,
                                int readCount, Outcome& outcome);
    // A request of the program memory (an FC23 that writes and reads the mailbox register).
    std::vector<uint8_t> Mailbox(const uint8_t* data, int writeCount, int readCount, Outcome& outcome);
    // The record variant of the program memory: 2 when identification word 2 is 3 or more.
    int ProgramVariant() const { return static_cast<int16_t>(IdentWord(2)) >= 3 ? 2 : 1; }
    uint16_t IdentWord(int word) const;
    // The logger's configuration and state floats by float index; false when none lies there.
    bool LoggerFloat(uint32_t index, float& value) const;
    // A list request of the function-block family at register 0 (an FC23 whose written
    // words start with the 10-byte request record), answered from the block's lists.
    std::vector<uint8_t> ListRequest(const uint8_t* data, int writeCount, int readCount, Outcome& outcome);
    // The map key of a register of a request: on a selected page, the page's register
    // when the page has one (floats on the doubled page word, as their addresses are
    // formed), else the register of page 0.
    uint32_t Key(uint32_t reg) const;
    // Bytes of an entry (in the device memory or the unit's own).
    uint8_t* EntryBytes(size_t index);
    const uint8_t* EntryBytes(size_t index) const;

    famdata::Family m_family;
    std::map<uint32_t, uint16_t> m_overlay;
    uint16_t m_nModuleStatus = 0;
    famdata::LineLayout m_layout;
    famdata::LineMap m_map;
    UnitConfig m_config;
    int m_nDeviceCode = 0;
    bool m_bIdentGap = false; // the identification block keeps a byte after the order code
    std::string m_strOrderCode;
    std::vector<uint8_t> m_memory; // device memory (EEPROM image)
    std::vector<uint8_t> m_own;    // values outside the image
    // Both as the unit started: what a factory default ("Signal_ohnE_GenOEM" := 1 in the
    // configuration mode) restores.
    std::vector<uint8_t> m_defaultMemory, m_defaultOwn;
    uint8_t m_nameplate[40] = {};
    uint16_t m_window[famdata::kWindowHeaderWords] = {};
    uint16_t m_modeRegister = 0, m_commandRegister = 0, m_accessRegister = 0, m_lockRegister = 0;
    int m_nMode = 0;
    int m_nLockEntry = -1;
    // The lock a unit keeps itself (its family has no entries at the type's access-code and
    // lock-state registers): 0 locked, 1 opened by the code, 2 without a code.
    bool m_bOwnLock = false;
    int m_nOwnLockState = 2;
    // The lists of each function block, by block number.
    std::map<int, famdata::FunctionBlockLists> m_fbLists;
    // Paged types: the page words of the entries by page number, and the selected page.
    std::map<int, uint32_t> m_pages;
    int m_nPageNumber = 0;
    uint32_t m_nPageWord = 0;
    // Data blocks by id (bytes by address) and the pending read of one.
    std::map<int, std::vector<uint8_t>> m_dataBlocks;
    bool m_bUnlocked = false;
    int m_nReadBlock = -1;
    uint32_t m_nReadAddress = 0;
    // Identification words set on the control channel (-1: the unit's own).
    int32_t m_identOverride[famdata::kIdentWords] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The program memory (families with "programs") and the data logger's ring with its
    // configuration and state floats (families with "logger").
    CProgramMemory m_programs;
    std::vector<uint8_t> m_logger;
    std::vector<float> m_loggerConfig, m_loggerState;
};
