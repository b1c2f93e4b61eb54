// The device identity block, packed for the device-library server or the simulation server.
#include "devmodel/identityblock.h"

#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "platform/codepage.h"

#include <algorithm>
#include <string>

namespace callproto {

namespace {

// Only the low 16 bits are kept: 300 (0x012C) is stored as 2C 01, and -1 as FF FF. The offset is
// not checked, so offset + 1 must lie inside the block.
void PutWord(IdentityBlock& block, size_t offset, int value)
{
    const auto w = static_cast<uint16_t>(value);
    block[offset] = static_cast<uint8_t>(w);
    block[offset + 1] = static_cast<uint8_t>(w >> 8);
}

// The first value lands in the lowest four bits: {1, 2, 3} gives 0x321. Masking each value keeps
// one above 15 from spilling into its neighbour.
int Nibbles(std::initializer_list<int> nibbles)
{
    int word = 0, shift = 0;
    for (int n : nibbles) {
        word |= (n & 0xF) << shift;
        shift += 4;
    }
    return word;
}

} // namespace

IdentityBlock PackDeviceIdentity(const CDeviceType& d, EIdentityReader reader)
{
    const bool bSimulation = reader == EIdentityReader::Simulation;
    // The zero fill matters: fields not written below are sent as zero, and the order code gets
    // its terminator from it.
    IdentityBlock block{};
    PutWord(block, kIdentType, d.m_nType);
    PutWord(block, kIdentOpVersion, d.m_nOpVersion);
    PutWord(block, kIdentConnector, d.m_nConnector);
    PutWord(block, kIdentPower, d.m_nPower);
    PutWord(block, kIdentBus, d.m_nBus);
    if (d.m_bIsHlm) {
        // The Hlm family keeps its first output nibble in the option field.
        PutWord(block, kIdentInput,
                bSimulation ? Nibbles({d.m_nHlmIn1, d.m_nHlmIn2, d.m_nHlmIn3}) : Nibbles({d.m_nHlmIn1, d.m_nHlmIn2}));
        // Since m_nOption supplies an output nibble here, the option word is filled from
        // m_nHwOption instead.
        PutWord(block, kIdentOutput, Nibbles({d.m_nOption, d.m_nHlmOut2, d.m_nHlmOut3, d.m_nHlmOut4}));
        PutWord(block, kIdentOption, d.m_nHwOption);
    } else {
        PutWord(block, kIdentInput, d.m_nInput);
        PutWord(block, kIdentOutput, d.m_nOutput);
        PutWord(block, kIdentOption, d.m_nOption);
    }
    const bool bFunctionBlocks = d.m_nType == TYPE_QV98 || d.m_nType == TYPE_QV108;
    PutWord(block, kIdentSwOption, bFunctionBlocks && !bSimulation ? d.m_nOption : d.m_nSwOption);

    // The order code is rebuilt on a copy, so the caller's descriptor stays as it is.
    CDeviceType forCode = d;
    forCode.BuildOrderCode(true);
    // Converting before the cut makes the limit count single-byte characters, so no character is
    // split. At most 63 bytes are copied, which leaves the last byte of the field zero.
    const std::string code = platform::Utf8ToCp1252(forCode.m_strHwCode);
    // The text with its terminating zero inside its field.
    std::copy_n(code.begin(), std::min(code.size(), kIdentOrderCodeField - 1), block.begin() + kIdentOrderCode);
    return block;
}

} // namespace callproto
