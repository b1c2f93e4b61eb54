// The online engines of the Sinta couplers and of the Sinta modules with inputs.
#include "comm/onlinecyclesintasystem.h"

#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A setting from the device image (the reference set), else from the parameter set.
double RefValue(const CParamSet* ref, const CParamSet* set, const std::string& key)
{
    // The choice is made for each key: a reference set that lacks one entry still supplies the
    // others.
    const CParamSet* s = ref && ref->FindEntry(key) ? ref : set;
    // A setting found in neither set reads as 0, which the callers take as "off" or "none": a
    // missing module count polls nothing, a missing enable entry does not enable an input.
    if (!s || !s->FindEntry(key))
        return 0;
    return s->GetValue(key);
}

} // namespace

// ---- coupler ---------------------------------------------------------------------------------

COnlineCycleSintaSystem::COnlineCycleSintaSystem()
{
    SetPeriod(1000);
    SetMargin(100);
    // The size must be that of the type GetImage returns, because the read items point straight
    // into its fields.
    AllocateImage(sizeof(CImageSintaSystem));
}

COnlineCycleSintaSystem::~COnlineCycleSintaSystem()
{
    StopWorker();
}

void COnlineCycleSintaSystem::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    CImageSintaSystem* img = GetImage();
    {
        const CDataLock lock = LockData();
        // This also sets the module count and the value counts to 0. Each early return or skipped
        // module below relies on that to show nothing.
        std::memset(static_cast<void*>(img), 0, sizeof *img);
    }
    if (!GetParamSet())
        return;
    const double count = RefValue(GetRefParamSet(), GetParamSet(), "ConF_Cplr_MCnt");
    // A count that is not finite must be refused before the conversion to int, which would be
    // undefined for it.
    if (!std::isfinite(count) || count < 1)
        return;
    // The image has records for the first modules of a bigger system: those are polled,
    // and the view shows exactly the modules and values polled here.
    const int modules = static_cast<int>(std::min<double>(count, onlineimage::kMaxModules));
    // One block covers the status words of all polled modules. With three modules, words 0, 1 and
    // 2 go to m_wModuleStatus[0] to [2]. If the block is refused, m_nModules stays 0.
    if (!AddBlock(true, kStatusRegister, CReadBlock::KIND_WORDS, static_cast<int16_t>(modules), 0))
        return;
    for (int m = 0; m < modules; ++m)
        AddItem(static_cast<int16_t>(m), 0, 2, &img->m_wModuleStatus[m]);
    img->m_nModules = modules;

    // The server counts modules from 1, the image arrays from 0, hence m - 1 below.
    for (int m = 1; m <= modules; ++m) {
        int32_t kind = 0;
        int values = 0;
        uint32_t address = 0;
        {
            // The inner scope ends the exchange with the server as soon as the record has been
            // read, before the read lists are extended.
            CServerLink::CExchange x = GetParamSet()->m_Server.Lock();
            // A module whose record cannot be fetched keeps a value count of 0; the remaining
            // modules are still polled.
            if (x.Call(ECallFn::ModuleRecord, m) != 0)
                continue;
            kind = x.GetI32(2);
            values = x.GetI16(8);
            // Read as unsigned, so addresses above 32767 do not turn negative.
            address = x.GetU16(10);
        }
        if (values <= 0)
            continue;
        // A module with more values than its record holds: its first values are polled.
        values = std::min(values, onlineimage::kModuleValues);
        // The kind decides both the item width, 4 or 2 bytes, and which of the two image arrays is
        // filled. The two must change together.
        const bool floats = kind == kFloatModule;
        if (!AddBlock(false, address, floats ? CReadBlock::KIND_FLOATS : CReadBlock::KIND_WORDS,
                      static_cast<int16_t>(values), 0))
            continue;
        for (int i = 0; i < values; ++i) {
            if (floats)
                AddItem(static_cast<int16_t>(i), 0, 4, &img->m_fModuleValues[m - 1][i]);
            else
                AddItem(static_cast<int16_t>(i), 0, 2, &img->m_wModuleWords[m - 1][i]);
        }
        // Set only once the block has been accepted, so the view never counts values that are not
        // polled.
        img->m_nModuleValues[m - 1] = static_cast<int16_t>(values);
    }
}

// ---- modules with inputs -----------------------------------------------------------------------

COnlineCycleModule::COnlineCycleModule()
{
    SetPeriod(1000);
    SetMargin(100);
    AllocateImage(sizeof(CImageModule));
}

COnlineCycleModule::~COnlineCycleModule()
{
    // The worker has to stop before m_scaling and the rest of this class are destroyed.
    StopWorker();
}

double COnlineCycleModule::Ref(const std::string& key) const
{
    return RefValue(GetRefParamSet(), GetParamSet(), key);
}

// The numbers written are 1-based and only the returned count of entries is filled. TYPE_UJ40 with
// version 1 gives 1, 2 and returns 2; with version 2 it gives 3, 4, 1, 2 and returns 4.
int COnlineCycleModule::InputOrder(int type, int opVersion, int order[onlineimage::kMaxInputs])
{
    // The four-input modules read inputs 3 and 4 first; their first versions have two.
    if ((type == TYPE_UJ40 || type == TYPE_UJ41) && opVersion >= 2) {
        order[0] = 3, order[1] = 4, order[2] = 1, order[3] = 2;
        return 4;
    }
    order[0] = 1, order[1] = 2;
    return 2;
}

float COnlineCycleModule::ScaleInput(int mode, float x, float offset, float fieldLo, float fieldHi, float physLo,
                                     float physHi)
{
    switch (mode) {
    case 1:
        return offset + x; // 0..10 onto offset..offset + 10
    case 2: {
        const float span = fieldHi - fieldLo;
        // An empty or non-finite span would make the division below yield infinity or NaN.
        if (span == 0.0f || !std::isfinite(span))
            return physLo;
        // With a field range of 2..10 and a physical range of 0..100, x = 6 gives 0 + 4 * 100 / 8
        // = 50. Nothing is clamped: x = 11 gives 112.5.
        return physLo + (x - fieldLo) * (physHi - physLo) / span;
    }
    default:
        return x;
    }
}

void COnlineCycleModule::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    CImageModule* img = GetImage();
    {
        const CDataLock lock = LockData();
        std::memset(static_cast<void*>(img), 0, sizeof *img);
    }
    if (!GetParamSet())
        return;
    int order[onlineimage::kMaxInputs] = {};
    const int inputs = InputOrder(GetParamSet()->m_Device.m_nType, GetParamSet()->m_Device.m_nOpVersion, order);
    for (int k = 0; k < inputs; ++k) {
        const int n = order[k];
        const std::string d = std::to_string(n);
        CModuleInput& in = img->m_inputs[n - 1];
        CScaling& s = m_scaling[n - 1];
        // The scaling is kept apart from the image, so the pass handler needs no parameter lookup;
        // changed settings take effect when the lists are built again.
        s.mode = static_cast<int>(Ref("ConF_Modl_MwKorr" + d));
        s.offset = static_cast<float>(Ref("ConF_MWKorr_Offs" + d));
        s.fieldLo = static_cast<float>(Ref("ConF_Modl_FMiI" + d));
        s.fieldHi = static_cast<float>(Ref("ConF_Modl_FMaI" + d));
        s.physLo = static_cast<float>(Ref("ConF_Modl_PMiI" + d));
        s.physHi = static_cast<float>(Ref("ConF_Modl_PMaI" + d));
        // Either setting alone is enough to have the input read. With both at 0, m_bRead stays 0
        // from the clearing above and the pass handler skips the input.
        if (Ref("ConF_Modl_Enab" + d) == 0 && Ref("ConF_Modl_Func" + d) == 0)
            continue;
        in.m_bRead = 1;
        // Each signal is a block of one value, read when the device has it.
        const auto add = [&](const std::string& key, int16_t kind, int16_t width, void* target) {
            // The entry id serves as the read address, and 0 means that the device has no such
            // signal.
            const uint32_t address = static_cast<uint32_t>(GetParamSet()->GetEntryId(key));
            if (address != 0 && AddBlock(false, address, kind, 1, 0))
                AddItem(0, 0, width, target);
        };
        add("Signal_InP_Xerg" + d, CReadBlock::KIND_FLOATS, 4, &in.m_fXerg);
        add("Signal_InP_Fail" + d, CReadBlock::KIND_WORDS, 2, &in.m_wFail);
        add("Signal_InP_Xphys" + d, CReadBlock::KIND_FLOATS, 4, &in.m_fXphys);
    }
}

void COnlineCycleModule::OnCycleDone(uintptr_t wParam)
{
    m_nLastError = static_cast<int32_t>(wParam);
    {
        const CDataLock lock = LockData();
        CImageModule* img = GetImage();
        for (int n = 0; n < onlineimage::kMaxInputs; ++n) {
            CModuleInput& in = img->m_inputs[n];
            if (!in.m_bRead)
                continue;
            const CScaling& s = m_scaling[n];
            in.m_bCorrection = s.mode == 1 || s.mode == 2;
            in.m_bTwoPoint = s.mode == 2;
            // Any nonzero failure word overwrites the result and the scaled value. m_fXphys is
            // left alone, so scaling resumes from it once the word is 0 again; m_fXerg recovers
            // with its next read.
            if (in.m_wFail != 0) {
                in.m_fXerg = onlineimage::kSensorFailure;
                in.m_fScaled = onlineimage::kSensorFailure;
            } else {
                in.m_fScaled = ScaleInput(s.mode, in.m_fXphys, s.offset, s.fieldLo, s.fieldHi, s.physLo, s.physHi);
            }
        }
    }
    RefreshViews();
    // The error of the pass is visible only while the views refresh.
    m_nLastError = 0;
}
