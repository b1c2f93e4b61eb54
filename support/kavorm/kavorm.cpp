// The plant-model library (see kavorm.h for the model and the blocks).
#include "kavorm/kavorm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

// Longer dead times are averaged over several steps per slot.
constexpr long long kMaxSlots = 100000;

// Puts the bytes together lowest first, so the block's little-endian order holds on any host and
// the address needs no alignment. Bytes 00 00 80 3F give the bits 0x3F800000, which is 1.0.
float ReadFloat(const uint8_t* at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void WriteFloat(uint8_t* at, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void WriteShort(uint8_t* at, double v)
{
    // Clamping before the cast keeps the conversion inside the 16-bit range: 123.4 is written as
    // 123, and 50000 saturates at 32767.
    const double clamped = std::clamp(std::round(v), -32768.0, 32767.0);
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(clamped));
    at[0] = static_cast<uint8_t>(s & 0xFF);
    at[1] = static_cast<uint8_t>(s >> 8);
}

struct Path
{
    // These three are set from the parameters by Plant::Restart before Start derives the rest from
    // them.
    double gain = 1.0, tu = 12.0, tg = 600.0;
    // dead time: a ring of slots, each the mean of `factor` steps
    std::vector<double> ring;
    size_t next = 0;
    int factor = 1, count = 0;
    double sum = 0.0, delayed = 0.0;
    double alpha = 1.0; // lag: share of the distance covered per step
    double y = 0.0;

    void Start(double dt)
    {
        // The small margin saves a step that float rounding would lose. With Tu 12 and a step time
        // of 0.1f the quotient is about 119.9999982, which would floor to 119; with the margin it
        // gives 120.
        const double steps = tu > 0.0 ? std::floor(tu / dt * (1.0 + 1e-6)) : 0.0;
        const long long m = static_cast<long long>(std::min(steps, 1e12));
        // Rounds the division up so the ring never exceeds kMaxSlots. For 250000 steps the factor
        // is 3 and the ring gets 83333 slots, a dead time of 249999 steps.
        factor = m > kMaxSlots ? static_cast<int>(std::min<long long>((m + kMaxSlots - 1) / kMaxSlots, 1 << 30)) : 1;
        ring.assign(static_cast<size_t>(m / factor), 0.0);
        next = 0;
        count = 0;
        sum = delayed = y = 0.0;
        // The exact solution of the lag over one step, so the result stays stable for any step
        // time. A step of 1 s with Tg 600 s gives about 0.00167; with Tg 0 the output follows at
        // once.
        alpha = tg > 0.0 ? 1.0 - std::exp(-dt / tg) : 1.0;
    }

    double Step(double u)
    {
        if (ring.empty()) {
            delayed = u;
        } else {
            sum += u;
            if (++count >= factor) {
                // The old slot must be read before it is overwritten. A value stored here comes
                // out again one full turn later, so 12 slots with factor 1 delay the input by
                // exactly 12 steps.
                delayed = ring[next];
                ring[next] = sum / factor;
                next = next + 1 == ring.size() ? 0 : next + 1;
                sum = 0.0;
                count = 0;
            }
        }
        y += alpha * (gain * delayed - y);
        return y;
    }
};

struct Plant
{
    float start[6] = {};
    int8_t direction = 1, actuator = 0;
    bool started = false;
    float para[8] = {0.0f, 12.0f, 600.0f, 1.0f, 0.0f, 12.0f, 600.0f, 1.0f};
    Path heat, cool;
    double position = 0.0;

    double Dt() const { return start[2]; }
    // Copies the parameters into both paths and clears their state. Start may throw std::bad_alloc
    // when it sizes the ring, so callers catch it.
    void Restart()
    {
        heat.tu = para[1];
        heat.tg = para[2];
        heat.gain = para[3];
        cool.tu = para[5];
        cool.tg = para[6];
        cool.gain = para[7];
        heat.Start(Dt());
        cool.Start(Dt());
        position = 0.0;
    }
};

// Guards the set and the contents of the plants in it: each function holds it while it works on a
// plant, so a step and a destroy cannot overlap.
std::mutex g_mutex;
std::unordered_set<void*> g_plants;

// Call with g_mutex held. The handle is only compared as an address until it is found, so a null
// or already destroyed one is never dereferenced.
Plant* Find(void* handle)
{
    return g_plants.count(handle) ? static_cast<Plant*>(handle) : nullptr;
}

} // namespace

#define KAVORM_EXPORT extern "C" __attribute__((visibility("default")))

KAVORM_EXPORT void* PlantTutgCreate(void)
{
    Plant* plant = new (std::nothrow) Plant;
    if (!plant)
        return nullptr;
    std::lock_guard lock(g_mutex);
    try {
        // The insert can run out of memory; the plant is then freed and null returned, as no
        // exception may leave a C function.
        g_plants.insert(plant);
    } catch (...) {
        delete plant;
        return nullptr;
    }
    return plant;
}

KAVORM_EXPORT int PlantTutgInit(void* handle, const void* startBlock)
{
    std::lock_guard lock(g_mutex);
    Plant* plant = Find(handle);
    if (!plant)
        return KAVORM_BAD_HANDLE;
    if (!startBlock)
        return KAVORM_BAD_ARGUMENT;
    const auto* b = static_cast<const uint8_t*>(startBlock);
    float v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = ReadFloat(b + 4 * i);
    // The negated comparison also refuses a step time that is not a number. All tests come before
    // the first change to the plant.
    if (!(v[2] > 0.0f) || !std::isfinite(v[2]) || !std::isfinite(v[0]) || !std::isfinite(v[1]))
        return KAVORM_BAD_ARGUMENT;
    std::copy(v, v + 6, plant->start);
    plant->direction = static_cast<int8_t>(b[24]);
    plant->actuator = static_cast<int8_t>(b[25]);
    plant->started = true;
    try {
        plant->Restart();
    } catch (const std::bad_alloc&) {
        // The paths may be only partly set up here, so PlantTutgCycle has to refuse the plant
        // until a later PlantTutgInit succeeds.
        plant->started = false;
        return KAVORM_BAD_ARGUMENT;
    }
    return KAVORM_OK;
}

KAVORM_EXPORT int PlantTutgGetPara(void* handle, float* para)
{
    std::lock_guard lock(g_mutex);
    Plant* plant = Find(handle);
    if (!plant)
        return KAVORM_BAD_HANDLE;
    if (!para)
        return KAVORM_BAD_ARGUMENT;
    std::copy(plant->para, plant->para + 8, para);
    return KAVORM_OK;
}

KAVORM_EXPORT int PlantTutgSetPara(void* handle, const float* para)
{
    std::lock_guard lock(g_mutex);
    Plant* plant = Find(handle);
    if (!plant)
        return KAVORM_BAD_HANDLE;
    if (!para)
        return KAVORM_BAD_ARGUMENT;
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(para[i]))
            return KAVORM_BAD_ARGUMENT;
    for (int i : {1, 2, 5, 6})
        if (para[i] < 0.0f)
            return KAVORM_BAD_ARGUMENT;
    std::copy(para, para + 8, plant->para);
    // Before the first start there is no step time to work with, so the values just wait in para
    // until PlantTutgInit calls Restart.
    if (plant->started) {
        try {
            plant->Restart();
        } catch (const std::bad_alloc&) {
            plant->started = false;
            return KAVORM_BAD_ARGUMENT;
        }
    }
    return KAVORM_OK;
}

KAVORM_EXPORT int PlantTutgCycle(void* handle, const void* input, void* output)
{
    std::lock_guard lock(g_mutex);
    Plant* plant = Find(handle);
    if (!plant)
        return KAVORM_BAD_HANDLE;
    if (!input || !output)
        return KAVORM_BAD_ARGUMENT;
    if (!plant->started)
        return KAVORM_NOT_STARTED;
    const auto* in = static_cast<const uint8_t*>(input);
    const double heatPercent = ReadFloat(in), coolPercent = ReadFloat(in + 4);
    const int heatSwitch = static_cast<int8_t>(in[20]), coolSwitch = static_cast<int8_t>(in[21]);
    if (!std::isfinite(heatPercent) || !std::isfinite(coolPercent))
        return KAVORM_BAD_ARGUMENT;

    const double dt = plant->Dt();
    double uh, uc, shown;
    if (plant->actuator == 1) {
        const double runTime = plant->start[5];
        const int move = heatSwitch - coolSwitch;
        // With a running time of 60 s and a step of 1 s the actuator moves 1.67 % per step.
        // Without a running time it jumps to the end stop. Both switches at 1 cancel out and hold
        // the position.
        if (runTime > 0.0f)
            plant->position += move * dt / runTime * 100.0;
        else if (move != 0)
            plant->position = move > 0 ? 100.0 : 0.0;
        plant->position = std::clamp(plant->position, 0.0, 100.0);
        uh = plant->position;
        uc = 0.0;
        shown = plant->position;
    } else {
        // The sum goes into the path unclamped: switch 1 with 25 % drives it with 125, while the
        // second output shows 100.
        uh = 100.0 * heatSwitch + heatPercent;
        uc = 100.0 * coolSwitch + coolPercent;
        shown = std::clamp(uh, 0.0, 100.0);
    }
    const double yh = plant->heat.Step(uh);
    const double yc = plant->cool.Step(uc);
    const double d = yh - yc;
    const double rangeStart = plant->start[0], rangeEnd = plant->start[1];
    const double span = rangeEnd - rangeStart;
    // For a range of 0 to 400 and d = 25, direction 1 gives 100; direction 0 gives 700, from which
    // the caller gets 300.
    const double pv = plant->direction != 0 ? rangeStart + d * span / 100.0 : 2.0 * rangeEnd - d * span / 100.0;

    auto* out = static_cast<uint8_t*>(output);
    WriteFloat(out, static_cast<float>(pv));
    WriteFloat(out + 4, static_cast<float>(shown));
    WriteShort(out + 8, yh * 10.0);
    WriteShort(out + 10, -yc * 10.0);
    return KAVORM_OK;
}

KAVORM_EXPORT int PlantTutgDestroy(void* handle)
{
    std::lock_guard lock(g_mutex);
    // Erasing first makes a second destroy of the same handle fail instead of freeing it twice.
    if (!g_plants.erase(handle))
        return KAVORM_BAD_HANDLE;
    delete static_cast<Plant*>(handle);
    return KAVORM_OK;
}
