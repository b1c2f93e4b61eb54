// CPlantState: the lag, transfer, dead-time and disturbance arithmetic of the built-in
// plant model.
#include "sim/plantstate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {

// Ends a bisection in TutgToTimeConstants whose tolerance is not reached.
constexpr int kMaxBisection = 200;
// The reset of type 9 steps a copy of its model until the slope of its output stops
// rising; a model whose slope keeps rising is cut off here.
constexpr int kMaxPulseSearchSteps = 200000;

bool Finite(double x)
{
    return std::isfinite(x);
}

// One lag chain step: every stage moves towards the freshly updated one before it.
double StepLag(double* z, int order, const double* t, double gain, double x, double dt)
{
    // With order 0 the input passes straight to the gain. The time constants are divisors, which
    // LagRunnable checks at the reset. With dt 0.1, T 15 and a step of 100, the first stage moves
    // by 0.1 / 15 * 100 = 0.67.
    double prev = x;
    for (int i = 0; i < order; ++i) {
        z[i] += (dt / t[i]) * (prev - z[i]);
        prev = z[i];
    }
    return gain * prev;
}

// One step of a continuous transfer function. z[j] is the j-th derivative of an inner signal whose
// n-th derivative is the residual (x - sum of a[j] * z[j]) / a[n]; the output is the numerator
// applied to that signal. At rest only z[0] = x / a[0] remains, so the default block settles at 12
// for an input of 1.
double StepTransfer(double* z, const PlantTransferPath& p, double x, double dt)
{
    const int n = std::clamp(p.nDen, 0, kPlantMaxOrder);
    const int m = std::clamp(p.nNum, 0, n);
    const double an = p.adA[n];
    auto residual = [&] {
        double sum = x;
        for (int j = 0; j < n; ++j)
            sum -= p.adA[j] * z[j];
        return sum / an;
    };
    if (n > 0) {
        // The highest derivative is taken from the old states; then the chain is integrated
        // downwards, so z[i] uses the z[i + 1] just updated.
        const double r = residual();
        z[n - 1] += dt * r;
        for (int i = n - 2; i >= 0; --i)
            z[i] += dt * z[i + 1];
    }
    double out = 0.0;
    for (int j = 0; j <= m && j < n; ++j)
        out += p.adB[j] * z[j];
    // With equal orders the numerator's last term needs the n-th derivative, which is not stored
    // and is formed again from the new states. For n = 0 this is the whole output: b[0] * x /
    // a[0].
    if (m == n)
        out += p.adB[m] * residual();
    return p.dGain * out;
}

// Discrete transfer function; w[i] holds w(k-1-i).
double StepDiscrete(double* w, const PlantTransferPath& p, double x)
{
    const int n = std::clamp(p.nDen, 0, kPlantMaxOrder);
    double wk = x;
    // w[0] is the value one step back, so adA[0] weighs the latest history entry here, unlike in
    // StepTransfer.
    for (int i = 0; i < n; ++i)
        if (p.adA[i] != 0.0)
            wk -= p.adA[i] * w[i];
    double out = p.adB[0] != 0.0 ? p.adB[0] * wk : 0.0;
    for (int i = 2; i <= n; ++i)
        if (p.adB[i] != 0.0)
            out += p.adB[i] * w[i - 2];
    // Shifted from the old end, so that no entry is overwritten before it has moved; only then
    // does wk become the newest.
    for (int i = n - 1; i > 0; --i)
        w[i] = w[i - 1];
    if (n > 0)
        w[0] = wk;
    return p.dGain * out;
}

// The negated comparison also rejects a NaN. An order of 0 has no divisor and passes.
bool LagRunnable(const double* t, int order)
{
    for (int i = 0; i < order; ++i)
        if (!(t[i] > 0.0) || !Finite(t[i]))
            return false;
    return true;
}

} // namespace

// ---- dead-time line ----

void CDeadTimeLine::Reset(double deadTime, double dt)
{
    // A step time handed on as a float (0.1f) must not lose a whole step to rounding.
    double steps = dt > 0.0 && deadTime > 0.0 ? std::floor(deadTime / dt * (1.0 + 1e-6)) : 0.0;
    if (!Finite(steps) || steps < 0.0)
        steps = 0.0;
    // Capped before the conversion, since a double beyond the integer's range has no defined
    // result.
    m_nSteps = static_cast<long long>(std::min(steps, 1e12));
    // The smallest k with m / k below the ring's length.
    m_nFactor = m_nSteps >= kSlots ? static_cast<int>(std::min<long long>(m_nSteps / kSlots + 1, 1LL << 30)) : 1;
    // 60 s at a step of 0.1 s are 600 steps: factor 600 / 200 + 1 = 4, length 150. Up to 199 steps
    // the factor is 1 and the delay exact; above that, the remainder of the division is dropped.
    m_nLength = static_cast<int>(m_nSteps / m_nFactor);
    std::fill(std::begin(m_adSlot), std::end(m_adSlot), 0.0);
    // Both indices advance together in Step, so this initial gap is the delay for the whole run.
    // With a length of 0 they coincide and Step returns the value just written.
    m_nWrite = m_nLength;
    m_nRead = 0;
    m_dSum = 0.0;
    m_nCount = 0;
    m_dOutput = 0.0;
}

double CDeadTimeLine::Step(double w)
{
    m_dSum += w;
    // The slots move only once in m_nFactor steps and take the mean of the inputs since the last
    // move. In between, the output holds its value.
    if (++m_nCount >= m_nFactor) {
        m_nWrite = m_nWrite + 1 >= kSlots ? 0 : m_nWrite + 1;
        m_nRead = m_nRead + 1 >= kSlots ? 0 : m_nRead + 1;
        m_adSlot[m_nWrite] = m_dSum / m_nFactor;
        m_dSum = 0.0;
        m_nCount = 0;
    }
    m_dOutput = m_adSlot[m_nRead];
    return m_dOutput;
}

// ---- disturbance generator ----

void CPlantDisturbance::Reset(double dt)
{
    m_dt = dt;
    m_dValue = 0.0;
    m_dPhase = 0.0;
    m_dTimer = 0.0;
    m_adOut[0] = m_adOut[1] = m_adOut[2] = 0.0;
}

// Linear congruential generator with intended unsigned wrap-around, giving 0..32767. Reset leaves
// the seed alone, so a reset continues the sequence; a new object starts again at seed 1, whose
// first number is 41.
int CPlantDisturbance::NextRandom()
{
    m_nSeed = m_nSeed * 214013u + 2531011u;
    return static_cast<int>((m_nSeed >> 16) & 0x7FFF);
}

void CPlantDisturbance::Step()
{
    const PlantDisturbBlock& s = m_settings;
    // A new curve or amplitude restarts the curve from zero; a new period does not. The triangle
    // starts a quarter period in: the sine stays positive for another quarter, in which the value
    // climbs from 0 to the amplitude, then falls for half a period to its negative.
    if (s.nCurve != m_nLastCurve || s.dAmplitude != m_dLastAmplitude) {
        m_nLastCurve = s.nCurve;
        m_dLastAmplitude = s.dAmplitude;
        m_dValue = 0.0;
        m_dTimer = 0.0;
        m_dPhase = s.nCurve == 2 ? std::numbers::pi / 2 : 0.0;
    }
    double increment = 0.0, triangleStep = 0.0;
    // A period of 0 or less leaves both increments at 0, so the phase stands still. Period 60 s at
    // 0.1 s is n = 600 steps; an amplitude of 10 then gives a triangle step of 40 / 600 = 0.067.
    if (s.dPeriod > 0.0 && m_dt > 0.0) {
        const double n = s.dPeriod / m_dt;
        increment = 2 * std::numbers::pi / n;
        triangleStep = 4 * s.dAmplitude / n;
    }
    m_dPhase += increment;
    if (m_dPhase >= 2 * std::numbers::pi) // same sine, no precision lost over long runs
        m_dPhase -= 2 * std::numbers::pi;
    const double f = std::sin(m_dPhase);
    switch (s.nCurve) {
    case 0:
        m_dValue = f >= 0.0 ? s.dAmplitude : -s.dAmplitude;
        break;
    case 1:
        m_dValue = f * s.dAmplitude;
        break;
    case 2:
        m_dValue += f > 0.0 ? triangleStep : -triangleStep;
        break;
    case 3:
        m_dTimer += m_dt;
        // The value is held for a period and then drawn anew; a period of 0 draws in each step.
        // The range runs from minus the amplitude to just under plus the amplitude.
        if (m_dTimer > s.dPeriod) {
            m_dTimer = 0.0;
            m_dValue = (NextRandom() - 16384) * s.dAmplitude / 16384.0;
        }
        break;
    default:
        m_dValue = 0.0;
        break;
    }
    m_adOut[0] = m_adOut[1] = m_adOut[2] = 0.0;
    // The curve above runs on while the disturbance is inactive, so switching it on joins it where
    // it stands.
    if (s.nActive && s.nTarget >= 0 && s.nTarget < 3)
        m_adOut[s.nTarget] = m_dValue;
}

// ---- Tu/Tg ----

double PlantLagRatio(double a, double b)
{
    // Works on the unit step response. tw is the time of the inflection, h the response there and
    // s its slope, which at tw reduces to exp(-tw / b) / b. The tangent meets zero at Tu = tw - h
    // / s, and Tg is 1 / s. For a = 1 and b = 2: tw = 1.386, h = 0.25, s = 0.25, ratio 0.097.
    // Equal constants would divide 0 by 0.
    const double tw = (std::log(a) - std::log(b)) / (1 / b - 1 / a);
    const double h = 1 + std::exp(-tw / a) * a / (b - a) - std::exp(-tw / b) * b / (b - a);
    const double s = std::exp(-tw / b) / b;
    return (tw - h / s) * s;
}

double PlantLagBalance(double a, double b)
{
    // The reciprocal of the slope at the inflection; for a = 1 and b = 2 it is 2 / 0.5 = 4.
    const double tw = (std::log(a) - std::log(b)) / (1 / b - 1 / a);
    return b / std::exp(-tw / b);
}

// Two bisections: Tu / Tg depends only on the ratio of the two time constants, so the first finds
// that ratio with one constant fixed at tu, and the second scales the pair until Tg fits.
PlantTimeConstants TutgToTimeConstants(double tu, double tg)
{
    PlantTimeConstants r;
    // The zero constants returned here fail LagRunnable, so Reset marks the model as not runnable.
    if (!(tu > 0.0) || !(tg > 0.0) || !Finite(tu) || !Finite(tg))
        return r;
    const double t1 = tu;
    double low = tu, high = 5 * (tu + tg), mid = low;
    for (int i = 0; i < kMaxBisection; ++i) {
        mid = (low + high) / 2;
        const double e = PlantLagRatio(t1, mid) - tu / tg;
        // The ratio falls as the constants move apart, so a value still too large means a larger
        // second constant.
        if (e >= 0)
            low = mid;
        else
            high = mid;
        if (std::fabs(e) <= 0.0001)
            break;
    }
    const double q = mid / t1;
    low = 0.0;
    high = 5 * (tu + tg);
    for (int i = 0; i < kMaxBisection; ++i) {
        mid = (low + high) / 2;
        r.dT2 = mid;
        r.dT1 = mid / q;
        const double e = PlantLagBalance(r.dT1, r.dT2) - tg;
        // Tg grows in proportion to the pair, so here a value too large lowers the upper bound. Tg
        // is never below dT2, which keeps the solution inside the bracket.
        if (e >= 0)
            high = mid;
        else
            low = mid;
        if (std::fabs(e) <= 0.0001 * tg)
            break;
    }
    return r;
}

// ---- model state ----

CPlantState::CPlantState()
{
    Reset();
}

void CPlantState::SetDisturbance(const PlantDisturbBlock& settings, const PlantPulseExtra& pulse, bool arm)
{
    m_disturb.Set(settings);
    m_pulseExtra = pulse;
    // The request is only stored; the next type 9 step with the switch still on consumes it. A
    // call without arm does not withdraw it.
    if (arm && pulse.nSwitch)
        m_bPulseArmed = true;
}

void CPlantState::Reset()
{
    // Edits to the applied block take effect only here; Step works on the copy.
    m_work = m_applied;
    const double dt = m_work.dStepTime;
    m_dY = 0.0;
    m_disturb.Reset(dt);
    m_deadHeat.Reset(m_work.dDeadHeat, dt);
    m_deadCool.Reset(m_work.dDeadCool, dt);
    // Set before the switch, because the cases only narrow it further. Likewise m_dModelOut is
    // cleared first, since type 9 replaces it with its start value.
    m_bRunnable = dt > 0.0 && Finite(dt);
    m_dModelOut = 0.0;
    for (auto& path : m_aadLag)
        std::fill(std::begin(path), std::end(path), 0.0);
    for (auto& path : m_aadTf)
        std::fill(std::begin(path), std::end(path), 0.0);
    std::fill(std::begin(m_adSpace), std::end(m_adSpace), 0.0);
    std::fill(std::begin(m_adWater), std::end(m_adWater), 0.0);
    for (auto& zone : m_aadZone)
        std::fill(std::begin(zone), std::end(zone), 0.0);
    std::fill(std::begin(m_adZoneOut), std::end(m_adZoneOut), 0.0);

    switch (m_work.nModelType) {
    case 1:
        for (int p = 0; p < 2; ++p) {
            m_aTutg[p] = TutgToTimeConstants(m_work.aTutg[p].dTu, m_work.aTutg[p].dTg);
            const double t[2] = {m_aTutg[p].dT1, m_aTutg[p].dT2};
            m_bRunnable = m_bRunnable && LagRunnable(t, 2);
        }
        break;
    case 2:
        for (const auto& path : m_work.aLag)
            m_bRunnable = m_bRunnable && LagRunnable(path.adT, std::clamp(path.nOrder, 0, kPlantMaxOrder));
        break;
    case 3:
        // StepTransfer divides by the highest denominator coefficient. Type 4 has no such divisor
        // and needs no check.
        for (const auto& path : m_work.aTransfer)
            m_bRunnable = m_bRunnable && path.adA[std::clamp(path.nDen, 0, kPlantMaxOrder)] != 0.0;
        break;
    case 7: {
        const PlantWaterZone& w = m_work.water;
        // Formed before the divisors are tested; a zero gives an infinity or NaN, which Finite
        // rejects. The defaults give g = 2 / 0.12 = 16.7 and tau = 5.33.
        const double g = w.dP / (w.dPhi * w.dM), tau = w.dM / w.dPhi;
        m_bRunnable =
            m_bRunnable && w.dM != 0.0 && w.dPhi != 0.0 && w.dTWe != 0.0 && Finite(g) && Finite(tau) && tau != 0.0;
        break;
    }
    case 8:
        // All zones are stepped, heated or not, so one bad time constant in any of them stops the
        // model.
        for (const PlantZone& z : m_work.zones.aZone) {
            const double t[6] = {z.dT0, z.dT1, z.dT2, z.dT3, z.dT4, z.dT5};
            m_bRunnable = m_bRunnable && LagRunnable(t, 6);
        }
        break;
    case 9:
        ResetPulseModel();
        break;
    default:
        break;
    }
}

void CPlantState::ResetPulseModel()
{
    const PlantPulseModel& p = m_work.pulse;
    const double dt = m_work.dStepTime;
    const double a = p.dStart;
    const double c = 500.0 - a;
    const double e = 0.01 * c;
    // Solves K * e^3 + e = dP2. The defaults give c = 480, e = 4.8, K = 0.137 and C1 = (300 - 240)
    // / 30 = 2.
    m_dPulseK = (p.dP2 - e) / (e * e * e);
    m_dPulseC1 = (0.6 * (c + p.dP2) - 0.5 * c) / p.dP1;
    const double t4 = 8104.65 / p.dP4 * m_dPulseC1;
    const double t[6] = {10.0, 10.0, 0.1 * t4, 10.0, t4, 10.0};
    for (int i = 0; i < 6; ++i)
        m_adPulseRate[i] = dt / t[i];
    m_dPulseTimer = 0.0;
    std::fill(std::begin(m_adPulse), std::end(m_adPulse), 0.0);
    m_dPulseFeedback = 0.0;
    m_dPulseDead = 0.0;
    m_pulseLine.Reset(0.0, dt);
    m_bRunnable =
        m_bRunnable && p.dP1 != 0.0 && e != 0.0 && Finite(m_dPulseK) && Finite(m_dPulseC1) && LagRunnable(t, 6);
    // Done before the early return, so a model that cannot run still shows its start value. For
    // the other types the process value keeps its last value until a step.
    m_dModelOut = a;
    m_dProcessValue = a + m_work.dOffset;
    if (!m_bRunnable)
        return;

    // The delay of the model without dead time, from the tangent at the steepest point
    // of its response to a constant input of 100.
    double s[6] = {};
    double f = 0.0, lastSlope = 0.0, time = 0.0;
    // The input needs some steps to reach s[5], so the first slopes are 0. Without this flag the
    // search would end in the first step.
    bool rising = false;
    for (int step = 0; step < kMaxPulseSearchSteps; ++step) {
        const double before = s[5];
        // The equations of type 9 in StepModel without pulse and dead-time line, on a local copy,
        // so the real states stay at zero. All rates are formed before a stage moves.
        const double u[6] = {0.0,         s[0] - s[1], m_dPulseC1 * 100.0 + 0.5 * f - 0.5 * s[3] - 0.1 * s[2],
                             s[2] - s[3], s[4] - s[5], s[3] - (m_dPulseK * std::pow(0.01 * f, 3) + f + 0.01 * s[4])};
        for (int i = 0; i < 6; ++i)
            s[i] += m_adPulseRate[i] * u[i];
        f = s[1] + s[5];
        time += dt;
        const double slope = s[5] - before;
        if (!Finite(slope))
            break;
        if (rising && slope <= lastSlope)
            break;
        rising = rising || slope > 0.0;
        lastSlope = slope;
    }
    // The tangent meets zero at t - y / slope, with the slope per second (the slope per
    // step would mix steps into the seconds of t).
    double tu = 0.0;
    if (lastSlope > 0.0 && Finite(s[5]))
        tu = std::max(0.0, time - s[5] * dt / lastSlope);
    // dP3 is the total delay in minutes; the line supplies only what the model lacks. With dP3 = 1
    // and a tu of 25 s it gets 35 s; a tu of 60 s or more leaves none.
    const double dead = 60.0 * p.dP3 - tu;
    m_dPulseDead = dead > 0.0 && Finite(dead) ? dead : 0.0;
    m_pulseLine.Reset(m_dPulseDead, dt);
}

double CPlantState::StepModel(double xh, double xc)
{
    const PlantParamBlock& w = m_work;
    const double dt = w.dStepTime;
    switch (w.nModelType) {
    case 1: {
        double d = 0.0;
        const double x[2] = {xh, xc};
        for (int p = 0; p < 2; ++p) {
            const double t[2] = {m_aTutg[p].dT1, m_aTutg[p].dT2};
            // Step passes cooling as a negative input, so adding the paths lets a positive cooling
            // gain lower the result.
            d += StepLag(m_aadLag[p], 2, t, w.aTutg[p].dGain, x[p], dt);
        }
        return d;
    }
    case 2: {
        double d = 0.0;
        const double x[2] = {xh, xc};
        for (int p = 0; p < 2; ++p)
            d += StepLag(m_aadLag[p], std::clamp(w.aLag[p].nOrder, 0, kPlantMaxOrder), w.aLag[p].adT, w.aLag[p].dGain,
                         x[p], dt);
        return d;
    }
    case 3:
        return StepTransfer(m_aadTf[0], w.aTransfer[0], xh, dt) + StepTransfer(m_aadTf[1], w.aTransfer[1], xc, dt);
    case 4:
        return StepDiscrete(m_aadTf[0], w.aTransfer[0], xh) + StepDiscrete(m_aadTf[1], w.aTransfer[1], xc);
    case 5:
    case 6: {
        const PlantStateSpace& s = w.space;
        const int n = std::clamp(s.nStates, 1, kPlantMaxStates);
        double v[kPlantMaxStates];
        for (int i = 0; i < n; ++i) {
            double sum = s.adB[i][0] * xh + s.adB[i][1] * xc;
            for (int j = 0; j < n; ++j)
                sum += s.adA[i][j] * m_adSpace[j];
            v[i] = sum;
        }
        for (int i = 0; i < n; ++i)
            m_adSpace[i] = w.nModelType == 5 ? m_adSpace[i] + dt * v[i] : v[i];
        double out = s.adD[0][0] * xh + s.adD[0][1] * xc;
        for (int j = 0; j < n; ++j)
            out += s.adC[0][j] * m_adSpace[j];
        return out;
    }
    case 7: {
        const PlantWaterZone& z = w.water;
        const double g = z.dP / (z.dPhi * z.dM), tau = z.dM / z.dPhi;
        double& A = m_adWater[0];
        double& Z1 = m_adWater[1];
        double& Z2 = m_adWater[2];
        double& B = m_adWater[3];
        // The order matters: A uses B of the previous step, while Z1, Z2 and B each use the stage
        // just updated. This closes the loop from B back to A.
        A += (dt / z.dTWe) * (z.dKWe * (z.dT0We - A) + z.dKPu + B - A);
        Z1 += (dt / tau) * (A + 0.01 * g * xh - Z1);
        Z2 += (dt / tau) * (Z1 + 0.01 * g * xh - Z2);
        // xc is normally 0 or negative, so cooling pulls B down while it is warmer than the water.
        B += (dt / tau) * (Z2 + 0.01 * z.dKk * xc * (B - z.dTempWater) - B);
        return z.nChoice == 1 ? A : B;
    }
    case 8: {
        const int out = std::clamp(w.zones.nOutputZone, 1, kPlantZones) - 1;
        for (int z = 0; z < kPlantZones; ++z) {
            const PlantZone& p = w.zones.aZone[z];
            double* s = m_aadZone[z];
            const double inH = z == out ? xh : 0.0, inC = z == out ? xc : 0.0;
            // The left neighbour has already been stepped in this pass, the right one still shows
            // the previous step; another loop order would change the result.
            const double left = z > 0 ? m_adZoneOut[z - 1] : 0.0;
            const double right = z + 1 < kPlantZones ? m_adZoneOut[z + 1] : 0.0;
            // Targets are taken from the old stages, so each stage follows its predecessor one
            // step later. The cooling input is negative: -50 with a gain of 12 gives a target of
            // +600, which the zone output subtracts through s[5].
            const double target[6] = {p.dCl * left, p.dCr * right, p.dKh * inH + s[0] + s[1], s[2], -p.dKc * inC, s[4]};
            const double t[6] = {p.dT0, p.dT1, p.dT2, p.dT3, p.dT4, p.dT5};
            for (int i = 0; i < 6; ++i)
                s[i] += (dt / t[i]) * (target[i] - s[i]);
            m_adZoneOut[z] = s[3] - s[5];
        }
        return m_adZoneOut[out];
    }
    case 9: {
        const PlantPulseModel& p = w.pulse;
        if (m_pulseExtra.nSwitch && m_bPulseArmed) {
            // Adding rather than setting lets a pulse armed during a running one extend it.
            m_dPulseTimer += m_pulseExtra.dDuration;
            m_bPulseArmed = false;
        }
        double u0 = 0.0;
        if (m_dPulseTimer > 0.0) {
            m_dPulseTimer -= dt;
            u0 = -m_pulseExtra.dStrength;
        } else {
            m_dPulseTimer = 0.0;
        }
        double* s = m_adPulse;
        const double f = m_dPulseFeedback;
        // s[0] only integrates the pulse and has nothing pulling it back: strength 40 for 10 s
        // shifts it by about -40 until the next reset. The dead-time line sits inside the feedback
        // loop and must be stepped exactly once here.
        const double u[6] = {
            u0,          s[0] - s[1], m_dPulseC1 * xh + 0.5 * f - 0.5 * s[3] - 0.1 * s[2],
            s[2] - s[3], s[4] - s[5], m_pulseLine.Step(s[3] - (m_dPulseK * std::pow(0.01 * f, 3) + f + 0.01 * s[4]))};
        for (int i = 0; i < 6; ++i)
            s[i] += m_adPulseRate[i] * u[i];
        m_dPulseFeedback = s[1] + s[5];
        return p.nChoice == 0 ? s[3] + p.dStart : m_dPulseFeedback + p.dStart;
    }
    default:
        return 0.0;
    }
}

void CPlantState::Step(const PlantInputs& in)
{
    if (!(in.dStepTime > 0.0) || !Finite(in.dStepTime))
        return;
    if (in.dStepTime != m_work.dStepTime) {
        // The states and dead-time lines depend on the step time, so a change restarts the model.
        // Reset copies the whole applied block, so other pending edits take effect as well.
        m_applied.dStepTime = in.dStepTime;
        Reset();
    }
    const double dt = m_work.dStepTime;
    m_disturb.Step();

    double uh, uc;
    if (in.nActuator == 1) {
        const int move = in.nHeatSwitch - in.nCoolSwitch;
        // At 0.1 s and a running time of 60 s the actuator moves 0.17 % per step, so the full
        // stroke takes 600 steps.
        if (in.dActuatorTime > 0.0)
            m_dY += move * (dt / in.dActuatorTime) * 100.0;
        else if (move != 0) // no running time: the actuator is at its end at once
            m_dY = move > 0 ? 100.0 : 0.0;
        if (m_dY > 100.0)
            m_dY = 100.0;
        else if (!(m_dY >= 0.0))
            m_dY = 0.0;
        uh = m_dY;
        uc = 0.0;
    } else {
        // A switch counts as 100 %, with the continuous output added. Cooling is negated: dCool 30
        // gives uc = -30.
        uh = 100.0 * in.nHeatSwitch + in.dHeat;
        uc = -100.0 * in.nCoolSwitch - in.dCool;
    }

    const int type = m_work.nModelType;
    double xh, xc;
    // Types 2 to 6 delay the inputs; the disturbance is added behind the line and acts at once.
    if (type >= 2 && type <= 6) {
        xh = m_deadHeat.Step(uh) + m_disturb.GetOutput(1);
        xc = m_deadCool.Step(uc) + m_disturb.GetOutput(2);
    } else {
        xh = uh + m_disturb.GetOutput(1);
        xc = uc + m_disturb.GetOutput(2);
    }

    double d = m_dModelOut;
    if (m_bRunnable) {
        d = StepModel(xh, xc);
        if (!Finite(d)) { // the model ran away: it stays where it was until its next reset
            m_bRunnable = false;
            d = m_dModelOut;
        }
    }
    m_dModelOut = d;

    double pv;
    const double span = in.dRangeEnd - in.dRangeStart;
    if (type == 1)
        pv = in.nDirection != 0 ? in.dRangeStart + d * span * 0.01 : in.dRangeEnd - d * span * 0.01;
    else
        pv = d + m_work.dOffset;
    pv += m_disturb.GetOutput(0);
    if (Finite(pv))
        m_dProcessValue = pv;
    // Without the actuator mode m_dY is not moved, so this repeats its last position.
    m_dOutput2 = m_dY;
}
