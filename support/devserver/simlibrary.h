// CSimLibrary: the device-simulation server's functions. The values, limits, texts and the
// packed image are the device-library server's (CDevLibrary over the same family data, so
// the simulated device's memory image is byte-compatible with it); on top of them run the
// firmware (CSimFirmware), the snapshot blocks of the online engine, the images the
// simulation views show and the port requests of other programs.
#pragma once

#include "devlibrary.h"
#include "simlib_firmware.h"

#include "devmodel/simprotocol.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class CSimLibrary
{
public:
    CSimLibrary(const famdata::Family& family, const famdata::CTextTable& texts, int version);
    ~CSimLibrary();
    CSimLibrary(const CSimLibrary&) = delete;
    CSimLibrary& operator=(const CSimLibrary&) = delete;

    // Performs one function on the data area (callproto::kDataSize bytes) and returns its
    // result; every call goes to the call log when one is open.
    int32_t Call(ECallFn function, int32_t argument, uint8_t* data);

    // Opens the call log (appending); false when it cannot be opened.
    bool OpenCallLog(const char* path);

    // Answers a Modbus RTU request frame (the port requests, 112/113); empty: no answer.
    // Installed by the server program when it has a register map for the family.
    using PortHandler = std::function<std::vector<uint8_t>(const uint8_t* frame, size_t length)>;
    void SetPortHandler(PortHandler handler) { m_portHandler = std::move(handler); }
    // ISO 1745 text requests (the body of the frame); the answer body, empty for none.
    using TextHandler = std::function<std::string(const std::string& request)>;
    void SetTextHandler(TextHandler handler) { m_textHandler = std::move(handler); }
    // The values of a snapshot block at an ISO 1745 address word (floats for a block of
    // 32-bit elements, else 16-bit values); false: the block is read by entry ids.
    // `bFirst` is set for the first block of a snapshot.
    using IsoBlockHandler =
        std::function<bool(uint32_t address, bool bFloats, bool bFirst, std::vector<double>& values)>;
    void SetIsoBlockHandler(IsoBlockHandler handler) { m_isoBlockHandler = std::move(handler); }

    CSimFirmware& Firmware() { return m_firmware; }
    CDevLibrary& Library() { return m_lib; }

private:
    struct Block
    {
        uint32_t address = 0;
        uint32_t kind = 0;
        int count = 0;
        size_t offset = 0;
    };

    int32_t Dispatch(ECallFn function, int32_t argument, uint8_t* data);
    int32_t RequestBlock(const uint8_t* data);
    void BlockData(uint8_t* data) const;
    int32_t WriteValue(uint8_t* data);

    CDevLibrary m_lib;
    CSimFirmware m_firmware;
    std::vector<Block> m_blocks;
    size_t m_nSnapshotEnd = 0;
    bool m_bHold = false;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_answer; // the last port answer (113)
    bool m_bAnswerPending = false;
    PortHandler m_portHandler;
    TextHandler m_textHandler;
    IsoBlockHandler m_isoBlockHandler;
    std::string m_textAnswer; // the last text answer (113) when the request was text
    bool m_bTextAnswer = false;
    FILE* m_pLog = nullptr;
};
