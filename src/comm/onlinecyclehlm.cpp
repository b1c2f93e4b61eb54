// The online engine of the Hlm indicators and limiters, and the pass handler it shares.
#include "comm/onlinecyclehlm.h"

#include "appcore/locstring.h"

#include <cstring>

COnlineCycleHlm::COnlineCycleHlm()
{
    SetPeriod(2000);
    SetMargin(200);
    AllocateImage(sizeof(CImageHlm));
}

COnlineCycleHlm::~COnlineCycleHlm()
{
    StopWorker();
}

void COnlineCycleHlm::SetupRecorder(const char* section)
{
    CTrendRecorder& r = Recorder(0);
    r.m_strSection = section;
    r.m_strCycleList = "2000;5000;10000;20000";
    r.m_nCycle = static_cast<unsigned>(GetPeriod());
    r.m_nPeriod = GetPeriod();
    r.m_nAnalog = 1;
    r.m_nDigital = 1;
    for (int i = 0; i < 8; ++i) {
        r.m_bAnalogVisible[i] = i == 0;
        r.m_fAnalogMin[i] = 0.0f;
        r.m_fAnalogMax[i] = 900.0f;
    }
    for (int i = 0; i < 16; ++i)
        r.m_bDigitalVisible[i] = i == 0;
    r.m_crAnalog[0] = 0x0000FF;
    r.m_crAnalog[1] = 0xFF0000;
    r.m_crAnalog[2] = 0x008000;
    CLocString text;
    if (const char* t = text.LoadRes(IDS_ANALOG_CHANNEL); t && *t)
        r.m_strAnalogName[0] = t;
    if (const char* t = text.LoadRes(IDS_DIGITAL_CHANNEL); t && *t)
        r.m_strDigitalName[0] = t;
    if (const char* t = text.LoadRes(IDS_TREND_TITLE); t && *t)
        r.m_strTitle = t;
    if (r.Create())
        r.LoadSettings();
}

void COnlineCycleHlm::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    SetupRecorder("Trend.Dev.HLM.1");
}

void COnlineCycleHlm::OnCycleDone(uintptr_t wParam)
{
    m_nLastError = static_cast<int32_t>(wParam);
    if (!IsSimulating()) {
        const CDataLock lock = LockData();
        // Every image these engines keep starts with its first value.
        float value = 0;
        std::memcpy(&value, Image<unsigned char>(), sizeof value);
        Recorder(0).m_fAnalog[0] = value;
    }
    RefreshViews();
    m_nLastError = 0;
}
