// The coupler's process-data map.
#include "project/couplermap.h"

#include "appcore/locstring.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "platform/numtext.h"

#include <ostream>

namespace {

// Writes a coupler's modules to a stream as semicolon-separated lines. For each module number from
// 1, FetchModule asks the server for the record, GetOptionText turns the record's code into an
// order code, and ModuleName and Area format the line, input part before output part. Each data
// line keeps the same seven fields, so an unused part becomes a pair of zeros instead of being
// dropped.
constexpr unsigned kHeaderText = 63016;
constexpr int32_t kKindByte = 512;
constexpr int32_t kKindReal = 1280;

struct SModule
{
    int16_t m_nCode = 0;
    int32_t m_nKind = 0;
    uint16_t m_nInCount = 0, m_nInAddr = 0, m_nOutCount = 0, m_nOutAddr = 0;
};

bool FetchModule(CParamSet& set, int nModule, SModule& m)
{
    // The exchange stays locked until the fields are copied, because the Get calls read the reply
    // from it. On failure m keeps its zeros.
    auto ex = set.m_Server.Lock();
    if (!ex.IsConnected() || ex.Call(ECallFn::ModuleRecord, nModule) != 0)
        return false;
    m.m_nCode = ex.GetI16(0);
    m.m_nKind = ex.GetI32(2);
    m.m_nInCount = ex.GetU16(8);
    m.m_nInAddr = ex.GetU16(10);
    m.m_nOutCount = ex.GetU16(14);
    m.m_nOutAddr = ex.GetU16(16);
    return true;
}

std::string Part(size_t at, size_t n, const std::string& text)
{
    // A code shorter than expected gives an empty part; substr alone throws when the start lies
    // past the end.
    return at < text.size() ? text.substr(at, n) : std::string();
}

std::string ModuleName(int i, const std::string& code)
{
    const std::string n = std::to_string(i);
    if (code.rfind("SN40", 0) == 0)
        return n + ";SN 4" + Part(10, 2, code) + ";";
    if (code.rfind("JR58", 0) == 0)
        return n + ";" + Part(0, 6, code) + ";";
    // Module 3 with a code starting "QV45" becomes "3;QV 45;".
    return n + ";" + Part(0, 2, code) + " " + Part(2, 2, code) + ";";
}

std::string Area(unsigned address, unsigned count)
{
    if (count == 0)
        return "0;0";
    return "0x" + platform::FormatHex(address, 1) + ";" + std::to_string(count);
}

} // namespace

void ExportCouplerMap(CParamSet& set, std::ostream& out)
{
    const int count = static_cast<int>(set.GetValue("ConF_Cplr_MCnt"));
    if (count <= 0)
        return;
    CLocString header;
    header.LoadRes(kHeaderText);
    out << std::string(header) << "\n";
    out << "0;Systemstatus;Int;0x01;" << count << ";0;0\n";
    const unsigned floatBase = set.m_Device.m_wLayout[LW_FLOAT_BASE];
    for (int i = 1; i <= count; ++i) {
        SModule m;
        if (!FetchModule(set, i, m))
            continue;
        std::string code;
        set.GetOptionText(m.m_nCode, code);
        const bool bReal = m.m_nKind == kKindReal;
        const char* kind = m.m_nKind == kKindByte ? "Byte;" : bReal ? "Real;" : "Int;";
        // Float modules are addressed in the float area, two registers a value.
        const unsigned in = bReal ? floatBase + 2u * m.m_nInAddr : m.m_nInAddr;
        // With a float base of 4096, output address 3 of a float module becomes 4102.
        const unsigned outAddr = bReal ? floatBase + 2u * m.m_nOutAddr : m.m_nOutAddr;
        out << ModuleName(i, code) << kind << Area(in, m.m_nInCount) << ";" << Area(outAddr, m.m_nOutCount) << "\n";
    }
}
