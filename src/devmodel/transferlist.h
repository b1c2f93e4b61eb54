// CTransferList: the transfer options, the block list a driver writes into the device,
// the download-exclusion name rules and the download-list lines with their addresses.
// A plain value with no lock of its own: one thread at a time (in the program, the GUI
// thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CServerLink;
class CDeviceType;
class CTextFile;

// Transfer options: both off at start; the batch transfer sets them per job and the
// exports switch the first on for their own run.
struct CTransferOptions
{
    int m_bCommParams = 0;
    int m_bInputCorrections = 0;
};
extern CTransferOptions g_transferOptions;

// One memory block of the transfer: the driver calls server function PackBlock with the block
// number and writes length bytes from the data area to the address.
struct CTransferBlock
{
    int32_t nBlock = 0;
    int32_t nAddress = 0;
    int32_t nLength = 0;
};

// One line source of the download list: what the set hands over of a transferable entry.
struct CDownloadItem
{
    std::string strName;
    int32_t nId = 0;
    uint16_t wRegister = 0;
    int nSize = 0;
    bool bFloat = false;
    bool bString = false;
    bool bUndefined = false;
    int32_t nValue = 0;
    float fValue = 0.0f;
    std::string strValue;
};

class CTransferList
{
public:
    struct CBlockOptions
    {
        bool bProgramOnlyEdition = false; // COptions::m_bEditionHalvexEdit
        bool bProgramWithParams = false;  // COptions::m_bProgramWithParams
        bool bProgramOnly = false;        // COptions::m_bProgramOnly
        bool bForDownload = false;
        int nCurProgram = 1;
    };

    // The block list from the server (TransferBlockCount, BlockAddress, BlockLength).
    static std::vector<CTransferBlock> BuildBlocks(CServerLink& link, const CBlockOptions& options);

    // Whether a name is a communication parameter of the device's family.
    static bool IsCommParam(const CDeviceType& device, std::string_view name);
    // The transfer switch of an input-correction entry after the download rules; the
    // switch unchanged for other names. bAvailable: the entry exists in the configuration;
    // xkorr: value of "ConF_InP_Xkorr.<index>" (Orsolan modular devices).
    static bool InputCorrectionRule(const CDeviceType& device, std::string_view name, bool bEnabled, bool bAvailable,
                                    bool bOption, const std::function<double(const std::string&)>& xkorr);

    // The address in the PLC tool's notation; false (empty text) when the server has no
    // notation for it. Formats outside 1 to 4 give "address;width".
    static bool FormatAddress(CServerLink* pLink, int format, uint32_t address, int width, std::string& text);

    // Writes the download list (format 0 to 4, area 0 to 4) of the items in their order.
    static bool WriteDownloadList(CTextFile& file, CServerLink* pLink, const CDeviceType& device, int format, int area,
                                  const std::vector<CDownloadItem>& items);
    // Value text of a float in an area: 0 rounded, 1-3 times 10^area rounded, 4 "%.8g"
    // with ".0" when there is no point; undefined: -32000 or "-32000.0" in area 4.
    static std::string FloatText(float value, bool bUndefined, int area);
    // 16-bit word of the characters at j and j + 1 (first high byte, unsigned bytes).
    static uint16_t StringWord(const std::string& text, size_t j);
};
