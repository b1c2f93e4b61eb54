/*
 * Turns a setpoint program into trend samples for a preview. Points are written into parallel
 * arrays that grow together; Build reads the first m_nPoints of them, derives two axis ranges and
 * the time per sample, configures the recorder and then feeds it sample by sample. The static
 * helpers do the scaling arithmetic and hold no state. For a long program SetCapacity has to come
 * before SetPoint, because points beyond the arrays are dropped.
 */
#include "program/proggraph.h"

#include "appcore/locstring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Points the program tables have always held: the start point and 31 segments.
constexpr int kMinPoints = 32;
// The longest time a segment can show, minutes (9999 h 59 min).
constexpr float kMaxSegmentTime = 599940.0f;
} // namespace

CProgGraph::CProgGraph()
{
    SetCapacity(kMinPoints - 1);
}

CProgGraph::~CProgGraph()
{
    m_recorder.Destroy();
}

void CProgGraph::SetCapacity(int nSegments)
{
    // The start point is counted too: 10 segments give max(11, 32) = 32 points and 50 give 51. The
    // arrays never shrink, and all five get the same size because GetCapacity looks only at
    // m_nType.
    const size_t n = static_cast<size_t>(std::max(nSegments + 1, kMinPoints));
    if (n <= m_nType.size())
        return;
    m_nType.resize(n, 0);
    m_fTime.resize(n, 0);
    m_fSetpoint.resize(n, 0);
    m_fValue2.resize(n, 0);
    m_nTracks.resize(n, 0);
}

void CProgGraph::SetPoint(int k, int nType, float fTime, float fSetpoint, float fValue2, int nTracks)
{
    if (k < 0 || k >= GetCapacity())
        return;
    m_nType[k] = static_cast<int16_t>(nType);
    m_fTime[k] = fTime;
    m_fSetpoint[k] = fSetpoint;
    m_fValue2[k] = fValue2;
    m_nTracks[k] = static_cast<int16_t>(nTracks);
}

float CProgGraph::NiceStep(float fRange, int nBudget)
{
    // The division is in integers, so 200 allows 6 steps. A range of 109.2 needs 10.9 steps of 10
    // but 5.46 of 20, so the result is 20.
    const double budget = static_cast<int>(nBudget / 30);
    const double x = std::fabs(static_cast<double>(fRange));
    static const double kMantissa[3] = {1, 2, 5};
    double decade = 0.00001;
    // The table runs to 500000; a wider range goes on with the same series.
    for (int i = 0; i < 400; ++i) {
        const double s = kMantissa[i % 3] * decade;
        if (budget > 0 && x / s <= budget)
            return static_cast<float>(s);
        if (i % 3 == 2)
            decade *= 10;
    }
    return static_cast<float>(decade);
}

// For 0 to 100 the margins give -4.5 to about 104.7, the step is 20 and the axis runs from -20 to
// 120.
void CProgGraph::AxisRange(float fMin, float fMax, float& fAxisMin, float& fAxisMax)
{
    double mn = fMin, mx = fMax;
    if (mx - mn < 1) {
        mn -= 1;
        mx += 1;
    }
    const double lo = mn - std::fabs(mx - mn) * 0.045;
    const double hi = mx + std::fabs(mx - lo) * 0.045;
    const double step = NiceStep(static_cast<float>(hi - lo), 200);
    double axisMin = step * std::trunc(lo / step);
    // trunc rounds toward zero, so a negative lower limit needs one more step down, while a
    // negative upper limit has already been rounded up.
    if (lo < 0)
        axisMin -= step;
    double axisMax = step * (std::trunc(hi / step) + (hi < 0 ? 0 : 1));
    fAxisMin = static_cast<float>(axisMin);
    fAxisMax = static_cast<float>(axisMax);
}

double CProgGraph::MinutesPerSample(double fTotal, double* pScaledTotal)
{
    // The loops keep t * k equal to the total: 90 minutes double four times to 1440 with k =
    // 0.0625, and 10000 halve twice to 2500 with k = 4. The floor of 0.1 lets the doubling end,
    // which a total of 0 would never do.
    double t = fTotal <= 0.1 ? 0.1 : fTotal;
    double k = 1;
    while (t < 1000) {
        t *= 2;
        k /= 2;
    }
    while (t > 4000) {
        t /= 2;
        k *= 2;
    }
    if (pScaledTotal)
        *pScaledTotal = t;
    return k;
}

bool CProgGraph::IsStep(int nType) const
{
    if (m_nVariant == 2)
        return nType >= 1 && nType <= 4;
    return nType == 3 || nType == 7;
}

bool CProgGraph::Build()
{
    m_nSamples = 0;
    m_recorder.Destroy();
    const int points = std::clamp<int>(m_nPoints, 0, GetCapacity());
    if (points == 0)
        return false;

    // Times as the graph takes them: a segment never lasts longer than a time can show.
    std::vector<double> times(static_cast<size_t>(points));
    double total = 0;
    float spMin = 9999, spMax = -9999, v2Min = 9999, v2Max = -9999;
    for (int k = 0; k < points; ++k) {
        float t = m_fTime[k];
        // The comparison is negated so that a NaN becomes 0 as well as a negative time.
        if (!(t >= 0))
            t = 0;
        times[k] = std::min(t, kMaxSegmentTime);
        total += times[k];
        spMin = std::min(spMin, m_fSetpoint[k]);
        spMax = std::max(spMax, m_fSetpoint[k]);
        v2Min = std::min(v2Min, m_fValue2[k]);
        v2Max = std::max(v2Max, m_fValue2[k]);
    }
    float axMin = 0, axMax = 0;
    AxisRange(spMin, spMax, axMin, axMax);
    m_recorder.m_fAnalogMin[0] = axMin;
    m_recorder.m_fAnalogMax[0] = axMax;
    AxisRange(v2Min, v2Max, axMin, axMax);
    m_recorder.m_fAnalogMin[1] = axMin;
    m_recorder.m_fAnalogMax[1] = axMax;

    double scaled = 0;
    const double k = MinutesPerSample(total, &scaled);
    // Samples: the first all zero, then per point at least one.
    std::vector<int> perPoint(static_cast<size_t>(points));
    int written = 1;
    for (int i = 0; i < points; ++i) {
        // A segment shorter than one sample still gets one, so the sum can exceed the scaled
        // total.
        perPoint[i] = std::max(1, static_cast<int>(std::trunc(times[i] / k)));
        written += perPoint[i];
    }

    // Minutes per sample become milliseconds: 0.0625 gives 3750.
    const int cycle = static_cast<int>(std::trunc(k * 60000));
    m_recorder.m_bAbsTime = 0;
    m_recorder.m_nAnalog = m_nVariant;
    m_recorder.m_nDigital = 4;
    m_recorder.m_nCycle = static_cast<unsigned>(std::max(cycle, 1));
    m_recorder.m_nPeriod = std::max(cycle, 1);
    // Room for every sample written, the trunc(T) + 1 of the scale at least.
    m_recorder.m_nLength = std::max(static_cast<int>(std::trunc(scaled)) + 1, written);
    m_recorder.m_strCycleList = std::to_string(std::max(cycle, 1));
    m_recorder.m_strAnalogName[0].clear();
    m_recorder.m_crAnalog[0] = 0x008000; // RGB 0/128/0 (COLORREF byte order)
    m_recorder.m_crAnalog[1] = 0x800000; // RGB 0/0/128
    m_recorder.m_bAnalogVisible[0] = 1;
    m_recorder.m_bAnalogVisible[1] = m_nVariant == 2 ? 1 : 0;
    if (m_nVariant == 2) {
        CLocString name;
        name.LoadRes(63163);
        m_recorder.m_strAnalogName[0] = name;
        name.LoadRes(63164);
        m_recorder.m_strAnalogName[1] = name;
        m_recorder.m_nScaleLeft = 1;
        m_recorder.m_nScaleRight = 0;
    }
    for (int d = 0; d < 4; ++d) {
        CLocString name;
        name.FormatRes(62767, d + 1);
        m_recorder.m_strDigitalName[d] = name;
        m_recorder.m_bDigitalVisible[d] = 1;
    }
    if (!m_recorder.Create())
        return false;
    m_recorder.SetOwner(0);
    for (int a = 0; a < 8; ++a)
        m_recorder.m_fAnalog[a] = 0;
    for (int d = 0; d < 16; ++d)
        m_recorder.m_bDigital[d] = 0;
    m_recorder.Cycle(true, true);
    m_nSamples = 1;

    float prevSp = 0, prevV2 = 0;
    for (int i = 0; i < points; ++i) {
        const int n = perPoint[i];
        const bool step = IsStep(m_nType[i]);
        for (int j = 0; j < n; ++j) {
            // A step holds its target from the first sample. On a ramp j / n starts at 0 and stays
            // below 1: from 20 to 100 in 4 samples it writes 20, 40, 60 and 80, and the next point
            // goes on from 100.
            if (step) {
                m_recorder.m_fAnalog[0] = m_fSetpoint[i];
                m_recorder.m_fAnalog[1] = m_fValue2[i];
            } else {
                m_recorder.m_fAnalog[0] = prevSp + (m_fSetpoint[i] - prevSp) * static_cast<float>(j) / n;
                m_recorder.m_fAnalog[1] = prevV2 + (m_fValue2[i] - prevV2) * static_cast<float>(j) / n;
            }
            for (int d = 0; d < 4; ++d)
                m_recorder.m_bDigital[d] = (m_nTracks[i] >> d) & 1;
            m_recorder.Cycle(true, true);
            ++m_nSamples;
        }
        prevSp = m_fSetpoint[i];
        prevV2 = m_fValue2[i];
    }
    return true;
}
