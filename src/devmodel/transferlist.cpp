// Transfer options, block list, download-exclusion rules and download-list lines.
#include "devmodel/transferlist.h"

#include "devmodel/devicetype.h"
#include "devmodel/serverlink.h"
#include "devmodel/textfile.h"
#include "devmodel/vyarcsection.h"
#include "platform/numtext.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Works out what a download needs: the blocks to move, which parameters are communication or
// correction settings, and the lines of a download list. BuildBlocks and FormatAddress put
// questions to the server link, while the two rule methods go by the device family flags and the
// parameter name. WriteDownloadList ties the formatting helpers together: for each item it picks a
// register, has FormatAddress render it and writes name, address and value.
CTransferOptions g_transferOptions;

namespace {

bool InList(std::string_view name, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* n) { return platform::EqualsNoCase(name, n); });
}

// Rounded half away from zero, kept inside 32 bits; a value that is no number gives 0.
long long RoundAway(double v)
{
    // std::clamp lets a NaN through, and converting one to an integer is undefined.
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return static_cast<long long>(std::round(v));
}

// Text without a decimal point gains one, so "5" becomes "5.0" and still reads as a floating-point
// value.
std::string FloatNotation(double v)
{
    std::string t = platform::FormatG8(v);
    if (t.find('.') == std::string::npos)
        t += ".0";
    return t;
}

} // namespace

std::vector<CTransferBlock> CTransferList::BuildBlocks(CServerLink& link, const CBlockOptions& o)
{
    std::vector<CTransferBlock> blocks;
    const int32_t n = link.Call(ECallFn::TransferBlockCount, 0);
    if (n < 0 || n > 0xFFFF)
        return blocks; // no answer or nonsense: nothing to transfer
    // The count is an inclusive upper bound: n = 3 gives blocks 0 to 3, or 1 to 3 in the
    // program-only edition.
    for (int32_t i = o.bProgramOnlyEdition ? 1 : 0; i <= n; ++i) {
        CTransferBlock b{i, link.Call(ECallFn::BlockAddress, i), link.Call(ECallFn::BlockLength, i)};
        if (o.bProgramOnlyEdition) {
            // The block is emptied but stays in the list, so the entries after it keep their
            // places.
            if (i == 1 && !o.bProgramWithParams)
                b.nAddress = 0, b.nLength = 0;
            else if (i == 2 && o.bForDownload && o.bProgramOnly) {
                b.nLength = 8;
                // Programs lie 8 apart and count from 1: program 3 adds 16, while 0 and 1 both add
                // nothing.
                b.nAddress += 8 * (std::max(1, o.nCurProgram) - 1);
            }
        }
        blocks.push_back(b);
    }
    return blocks;
}

// The first family flag that is set decides; a device with none of the three has no communication
// parameters.
bool CTransferList::IsCommParam(const CDeviceType& d, std::string_view name)
{
    static const std::initializer_list<const char*> kEthernet = {
        "ConF_othr_EthAdrHH", "ConF_othr_EthAdrH", "ConF_othr_EthAdrL", "ConF_othr_EthAdrLL",
        "ConF_othr_SubNetHH", "ConF_othr_SubNetH", "ConF_othr_SubNetL", "ConF_othr_SubNetLL"};
    if (d.m_bIsOrsolanModular)
        return platform::ContainsNoCase(name, "_CanBus_") ||
               InList(name, {"ConF_othr_FeldbusTyp", "ConF_othr_bAud", "ConF_othr_bAudPanel", "ConF_othr_LumoAddr",
                             "ConF_othr_LumoAddrPanel", "ConF_othr_PrtY", "ConF_othr_CheckDelay", "ConF_othr_ASld"}) ||
               InList(name, kEthernet);
    if (d.m_bIsSintaModule)
        return platform::ContainsNoCase(name, "_SSt_") || InList(name, kEthernet);
    if (d.m_bIsStandard)
        return InList(name, {"ConF_othr_bAud", "ConF_othr_Addr", "ConF_othr_PrtY", "ConF_othr_CheckDelay",
                             "ConF_othr_ASld", "ConF_othr_DpAdr"});
    return false;
}

bool CTransferList::InputCorrectionRule(const CDeviceType& d, std::string_view name, bool bEnabled, bool bAvailable,
                                        bool bOption, const std::function<double(const std::string&)>& xkorr)
{
    if (d.m_bIsOrsolanModular) {
        for (const char* prefix : {"PArA_InP_InL.", "PArA_InP_OuL.", "PArA_InP_InH.", "PArA_InP_OuH."})
            if (platform::StartsWithNoCase(name, prefix)) {
                const std::string index(name.substr(std::string_view(prefix).size()));
                // The text after the prefix selects the matching factor: "PArA_InP_InL.2" asks for
                // "ConF_InP_Xkorr.2". Exactly 1.0 leaves the answer to bOption; any other value,
                // also the 0.0 used without a callback, gives true whatever bEnabled says.
                const double v = xkorr ? xkorr("ConF_InP_Xkorr." + index) : 0.0;
                return v != 1.0 ? true : bOption;
            }
        return bEnabled;
    }
    if (d.m_bIsSintaModule) {
        // find respects letter case, hence the two spellings; the prefix tests do not.
        if (name.find("_MWKorr") != std::string_view::npos || name.find("_MwKorr") != std::string_view::npos ||
            platform::StartsWithNoCase(name, "ConF_Modl_FMiI") || platform::StartsWithNoCase(name, "ConF_Modl_FMaI") ||
            platform::StartsWithNoCase(name, "ConF_Modl_PMiI") || platform::StartsWithNoCase(name, "ConF_Modl_PMaI"))
            return bEnabled && bOption;
        return bEnabled;
    }
    if (d.m_bIsQv800) {
        for (const char* prefix : {"par_x1in.", "par_x1out.", "par_x2in.", "par_x2out."})
            if (platform::StartsWithNoCase(name, prefix))
                return bOption;
        return bEnabled;
    }
    if (d.m_bIsStandard) {
        for (const char* input : {"InP1", "InP2", "InP3"})
            for (const char* value : {"InL", "OuL", "InH", "OuH"})
                if (platform::EqualsNoCase(name, std::string("PArA_") + input + "_" + value)) {
                    // For the twelve names built here, an unavailable input needs both flags. An
                    // available one gives true even when bEnabled is false, except on the two
                    // types named below, which need both flags as well.
                    if (!bAvailable)
                        return bEnabled && bOption;
                    return (d.m_nType == TYPE_LP45 || d.m_nType == TYPE_TX38) ? (bEnabled && bOption) : true;
                }
    }
    return bEnabled;
}

bool CTransferList::FormatAddress(CServerLink* pLink, int format, uint32_t address, int width, std::string& text)
{
    char buf[64];
    text.clear();
    // Plain decimal form, which needs no link: address 100 with width 1 gives "100;1". The other
    // formats ignore the width.
    if (format < 1 || format > 4) {
        std::snprintf(buf, sizeof buf, "%u;%u", address, static_cast<unsigned>(width));
        text = buf;
        return true;
    }
    if (!pLink)
        return false;
    // The reply is read through the same lock object that made the call, so it has to live until
    // the text is formatted.
    auto ex = pLink->Lock();
    if (ex.Call(format == 2 ? ECallFn::PlcAddressWordAndByte : ECallFn::PlcAddressWordAnd2Bytes,
                static_cast<int32_t>(address)) != 0)
        return false;
    if (format == 2)
        std::snprintf(buf, sizeof buf, "0x%04x;0x%02x", ex.GetU16(0), ex.GetU8(2));
    else
        std::snprintf(buf, sizeof buf, "0x%02x;0x%02x;0x%02x", ex.GetU16(0), ex.GetU8(2), ex.GetU8(3));
    text = buf;
    return true;
}

std::string CTransferList::FloatText(float value, bool bUndefined, int area)
{
    if (bUndefined)
        return area == 4 ? platform::FormatFixed(-32000.0, 1) : std::string("-32000");
    if (area == 4)
        return FloatNotation(value);
    // Areas 1 to 3 store scaled whole numbers: 12.34 becomes 123, 1234 or 12340, and 12 in area 0.
    const double scale = area == 1 ? 10.0 : area == 2 ? 100.0 : area == 3 ? 1000.0 : 1.0;
    return platform::FormatLong(RoundAway(static_cast<double>(value) * scale));
}

// The first character goes into the high byte: "AB" at 0 gives 0x4142, or 16706. Past the end
// zeros are used, so "ABC" at 2 gives 0x4300. The unsigned casts keep characters above 127 from
// turning negative.
uint16_t CTransferList::StringWord(const std::string& text, size_t j)
{
    const unsigned hi = j < text.size() ? static_cast<unsigned char>(text[j]) : 0;
    const unsigned lo = j + 1 < text.size() ? static_cast<unsigned char>(text[j + 1]) : 0;
    return static_cast<uint16_t>((hi << 8) | lo);
}

bool CTransferList::WriteDownloadList(CTextFile& file, CServerLink* pLink, const CDeviceType& d, int format, int area,
                                      const std::vector<CDownloadItem>& items)
{
    if (format == 1)
        area = 0;
    area = std::clamp(area, 0, 4);
    // Applies to integer items; float items follow the area alone, whatever the format.
    const bool intFloatNotation = format == 3 && area == 4;
    const auto& lw = d.m_wLayout;
    auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
        file.WriteText(a + ";" + b + ";" + c + "\n");
    };
    std::string addr;
    const uint32_t mode = lw[LW_MODE_REGISTER];
    const bool bMode = FormatAddress(pLink, format, mode, 1, addr);
    // Copied because addr is overwritten by the items, and the closing line must name the same
    // register.
    const std::string modeText = addr;
    if (bMode)
        line("Config", modeText, "1");

    // No block number is negative, so the first item always writes its block line.
    long lastBlock = -1;
    for (const CDownloadItem& e : items) {
        if (d.m_bIsNpx) {
            const uint32_t id = static_cast<uint32_t>(e.nId);
            // Bits 24 to 31 give the tens and the last decimal digit of bits 16 to 23 the units:
            // id 0x02030000 gives block 23. The line is written on a change, so items of one block
            // should stand together.
            const long b = static_cast<long>(((id >> 16) & 0xFF) % 10 + 10 * ((id >> 24) & 0xFF));
            if (b != lastBlock)
                file.WriteText("Block;49;1;" + std::to_string(b) + "\n");
            lastBlock = b;
        }
        if (e.bString) {
            // One line per register of two characters: size 5 takes three registers, and a shorter
            // value is filled with zeros. A register whose address cannot be formatted is left out
            // and the list goes on.
            for (size_t j = 0; j < static_cast<size_t>(std::max(0, e.nSize)); j += 2)
                if (FormatAddress(pLink, format, e.wRegister + static_cast<uint32_t>(j / 2), 1, addr))
                    line(e.strName, addr, std::to_string(StringWord(e.strValue, j)));
            continue;
        }
        if (e.bFloat) {
            uint32_t a = e.wRegister;
            // Areas 1 to 3 add the register to their own base. Area 4 uses two registers per
            // value, so register 10 lies at base + 20 and is written with width 2.
            if (area >= 1 && area <= 3)
                a = lw[static_cast<size_t>(area - 1)] + static_cast<uint32_t>(e.wRegister);
            else if (area == 4)
                a = lw[LW_FLOAT_BASE] + 2u * e.wRegister;
            if (FormatAddress(pLink, format, a, area == 4 ? 2 : 1, addr))
                line(e.strName, addr, FloatText(e.fValue, e.bUndefined, area));
            continue;
        }
        // Shown as unsigned 16 bits, so -1 is written as 65535; the undefined mark bypasses the
        // cast and stays negative.
        const long v = e.bUndefined ? -32000 : static_cast<long>(static_cast<uint16_t>(e.nValue));
        uint32_t a = e.wRegister;
        // In formats other than 3 an integer item keeps its own register, whatever the area.
        if (format == 3 && area == 1)
            a = lw[0] + static_cast<uint32_t>(e.wRegister);
        else if (format == 3 && area >= 2)
            a = lw[LW_FLOAT_BASE] + 2u * e.wRegister;
        if (FormatAddress(pLink, format, a, intFloatNotation ? 2 : 1, addr))
            line(e.strName, addr, intFloatNotation ? FloatNotation(static_cast<double>(v)) : std::to_string(v));
    }
    // Closes the bracket opened before the items; both lines appear or neither does.
    if (bMode)
        line("Config", modeText, "0");
    return true;
}
