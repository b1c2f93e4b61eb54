// CDeviceConnectionModbus: the connection of every device that speaks Modbus (RTU on a
// serial line, or over Ethernet): open and close, register operations, identification,
// configuration mode, EEPROM access, page selection, reset and the access lock. All line
// traffic goes through the Modbus access library; values travel most significant byte
// first and are turned into host order here.
#pragma once

#include "comm/deviceconnection.h"
#include "comm/tolvane.h"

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

    // Reads `nLength` bytes of a text in line order.
    int32_t ReadBytes(uint32_t address, void* pBuffer, int nLength);

    int32_t m_nRequestLimit = 48;
    uint16_t m_nFloatBase = 0x8000;
    uint16_t m_nModeRegister = 1;
    uint16_t m_nCommandRegister = 97;
    int32_t m_bDelay = 0;
    int32_t m_bNoGrouping = 0;

private:
    const tolvane::Api* Api() const;
    // The float register of a value index: 2 x index with the float base added to its
    // low word (carry dropped).
    uint32_t FloatRegister(uint32_t address) const;
    void Pause() const;
    // One read of the identification record at the current device address.
    int32_t ReadIdentRecord(int16_t* pWords);
};
