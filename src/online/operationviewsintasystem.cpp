// COperationViewSintaSystem: the module sections of the Sinta couplers' view.
#include "online/operationviewsintasystem.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "online/onlineimage.h"
#include "online/operationformat.h"
#include "online/operationviewqvx1.h"
#include "project/onlineengine.h"
#include "project/sintamodulelist.h"

#include <algorithm>
#include <cmath>

// Builds one grid section per coupler module and binds its rows to the polled image or to a device
// address. Attach has the engine rebuild its read lists, copies the resulting counts, then walks
// the module numbers, taking each record from FetchModule and each title from ModuleName. Status
// and input rows point straight into the engine's image, so their indices must stay inside its
// arrays; output rows carry an address instead.
IMPLEMENT_DYNCREATE(COperationViewSintaSystem)

using namespace opformat;

namespace {

// Replaces only the first %d; a text without one comes back unchanged. With n = 3, "Value %d"
// becomes "Value 3".
std::string FormatResN(unsigned id, int n)
{
    std::string text = LoadResString(id);
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(n));
    return text;
}

} // namespace

COperationViewSintaSystem::COperationViewSintaSystem() : COperationView(IDD_OPERATION_VIEW) {}

COperationViewSintaSystem::~COperationViewSintaSystem() = default;

bool COperationViewSintaSystem::FetchModule(int nModule, SModule& m)
{
    // ex lives until the return, so the call and the reads of its result share one lock. On
    // failure m keeps what it held.
    auto ex = m_pShownSet->m_Server.Lock();
    if (!ex.IsConnected() || ex.Call(ECallFn::ModuleRecord, nModule) != 0)
        return false;
    m.nNumber = nModule;
    m.nKind = ex.GetI32(2);
    m.nInputs = ex.GetU16(8);
    m.nOutputs = ex.GetU16(14);
    m.dwOutAddress = ex.GetU16(16);
    return true;
}

// Looks up an order code for the hardware type and lets a device descriptor build the display name
// from it. Without an order code the number itself is the name, so type 7 gives "7".
std::string COperationViewSintaSystem::ModuleName(int nHwType)
{
    CDeviceType d;
    if (!SintaModuleOrderCode(*m_pShownSet, nHwType, d.m_strHwCode))
        return std::to_string(nHwType);
    const std::string code = d.m_strHwCode;
    d.SetFromOrderCode(false);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(true);
    d.UpdateTexts(g_options.m_bEditionBrisa);
    const std::string& name = d.m_strDisplayTexts[0];
    // A code the descriptor does not know names the module by the code itself.
    return name.empty() || name.find("???") != std::string::npos ? code : name;
}

void COperationViewSintaSystem::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    if (pOnline) {
        // The worker reads the lists without a lock: never rebuild them under it.
        const bool polling = pOnline->IsPolling();
        if (polling)
            pOnline->Run(false, false);
        pOnline->BuildReadLists();
        if (polling)
            pOnline->Run(true, false);
    }
    SetupGrid(COperationViewQvx1::kColWidths, kProfileKey);
    m_grid.SetRowTextsRes(0, 0, COperationViewQvx1::IDS_HEADER, false);
    m_grid.SetColHidden(1, true);
    m_grid.LoadOutlineState();
    m_grid.SetRows(1);
    m_grid.SetRedraw(true);
    m_grid.resize(size());
    CImageSintaSystem* img = pOnline ? pOnline->GetImageSintaSystem() : nullptr;
    m_moduleRows.clear();
    int row = 0;
    if (img && pShownSet && pShownSet->FindEntry("ConF_Cplr_MCnt")) {
        const double count = pShownSet->GetValue("ConF_Cplr_MCnt");
        // The modules and values the engine polls: its lists were just built, so the
        // image says how many of each it reads.
        int modules = 0;
        int16_t polled[onlineimage::kMaxModules] = {};
        {
            // The inner block ends this data lock before FetchModule takes the server's lock, so
            // the two are not held together here.
            const auto lock = pOnline->LockData();
            modules = std::clamp(img->m_nModules, 0, onlineimage::kMaxModules);
            std::copy(std::begin(img->m_nModuleValues), std::end(img->m_nModuleValues), polled);
        }
        // The limit is applied in double before the cast, because converting an out-of-range
        // double to int is undefined. A count of 3.7 with five modules polled shows 3.
        if (!std::isfinite(count) || count <= 0)
            modules = 0;
        else
            modules = std::min<int>(modules, static_cast<int>(std::min<double>(count, onlineimage::kMaxModules)));
        m_grid.SetRedraw(false);
        for (int m = 1; m <= modules; ++m) {
            SModule mod;
            // A module without a record or a hardware type is skipped before row advances, so it
            // leaves no gap in the grid, while later titles keep their real module numbers.
            if (!FetchModule(m, mod))
                continue;
            const double hw = pShownSet->FindEntry("ConF_Modl_HWTp", m) ? pShownSet->GetValue("ConF_Modl_HWTp", m) : 0;
            if (hw == 0 || !std::isfinite(hw))
                continue;
            const bool floats = mod.nKind == kFloatModule;
            // Input rows point into the image, so the smaller of the described and the polled
            // count wins: 8 described and 4 polled give 4 rows.
            const int inputs = std::clamp<int>(std::min<int>(mod.nInputs, polled[m - 1]), 0, onlineimage::kModuleValues);
            const int outputs = std::clamp(mod.nOutputs, 0, 256);
            // row is still the last row used. With row = 0, two inputs and one output this makes 6
            // rows: heading 0, group 1, status 2, inputs 3 and 4, output 5.
            m_grid.SetRows(row + 3 + inputs + outputs);
            ++row;
            const std::string title = ModuleName(static_cast<int>(hw)) + " [" + std::to_string(m) + "]";
            m_grid.SetGroupRow(row, 0, title.c_str(), "Overview", false, true);
            m_grid.SetCellFont(row, 0, nullptr, true);
            m_moduleRows.push_back(row);
            ++row;
            m_grid.SetCellTextRes(row, 0, IDS_STATUS);
            SetItem(row, kValueCol, AddItem(&img->m_wModuleStatus[m - 1], nullptr, nullptr, 0, 0u, KIND_BITS8),
                    GCT_TEXT);
            for (int i = 1; i <= inputs; ++i) {
                ++row;
                m_grid.SetCellText(row, 0, FormatResN(IDS_INPUT_N, i));
                void* value = floats ? static_cast<void*>(&img->m_fModuleValues[m - 1][i - 1])
                                     : static_cast<void*>(&img->m_wModuleWords[m - 1][i - 1]);
                SetItem(row, kValueCol, AddItem(value, nullptr, nullptr, 0, 0u, floats ? KIND_FLOAT0 + 2 : KIND_INT16),
                        GCT_TEXT);
            }
            for (int i = 1; i <= outputs; ++i) {
                ++row;
                m_grid.SetCellText(row, 0, FormatResN(IDS_OUTPUT_N, i));
                // No image value backs an output; its address counts up from the module's first
                // one, so a start of 2048 puts output 3 at 2050.
                SetItem(row, kValueCol,
                        AddItem(nullptr, nullptr, nullptr, 1, mod.dwOutAddress + static_cast<uint32_t>(i) - 1u,
                                floats ? KIND_FLOAT0 + 2 : KIND_INT16),
                        GCT_TEXT);
            }
        }
        m_grid.SetRows(row + 1);
        // The earlier call met a grid with only the heading row; the group rows exist only now.
        m_grid.LoadOutlineState();
        m_grid.SetRedraw(true);
        m_grid.resize(size());
    }
    m_nLastRow = row;
}
