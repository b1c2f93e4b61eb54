// CPlantModelAdapter: the plant-model library calls of one channel and their stored form.
#include "sim/plantmodeladapter.h"

#include "platform/paths.h"

#include <cstring>
#include <dlfcn.h>

namespace {

// Shifts the float's bit pattern out low byte first, so the block is the same whatever the host's
// byte order. 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
void PutFloat(uint8_t* at, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float GetFloat(const uint8_t* at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

int16_t GetShort(const uint8_t* at)
{
    // The OR yields an int, so the cast restores the sign: FF FF gives 65535 and then -1.
    return static_cast<int16_t>(at[0] | (at[1] << 8));
}

// The library's order of the parameters: reserved, Tu, Tg, gain per path.
constexpr int kLibraryOrder[CPlantModelAdapter::kParaCount] = {0, 2, 3, 1, 4, 6, 7, 5};

} // namespace

// Allocates the exchange blocks zeroed and creates the plant once all six functions are found.
// After a failure at any stage m_hPlant stays null, and CanCall then keeps the other methods out
// of the library.
CPlantModelAdapter::CPlantModelAdapter()
    : m_pInit(new uint8_t[kInitSize]()), m_pInput(new uint8_t[kInputSize]()), m_pOutput(new uint8_t[kOutputSize]()),
      m_pPara(new float[kParaCount]())
{
    if (const auto file = platform::FindFileNoCase(platform::ProgramDir(), "kavorm.so"))
        m_hLibrary = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hLibrary)
        return;
    m_create = reinterpret_cast<CreateFn>(dlsym(m_hLibrary, "PlantTutgCreate"));
    m_init = reinterpret_cast<InitFn>(dlsym(m_hLibrary, "PlantTutgInit"));
    m_getPara = reinterpret_cast<GetParaFn>(dlsym(m_hLibrary, "PlantTutgGetPara"));
    m_setPara = reinterpret_cast<SetParaFn>(dlsym(m_hLibrary, "PlantTutgSetPara"));
    m_cycle = reinterpret_cast<CycleFn>(dlsym(m_hLibrary, "PlantTutgCycle"));
    m_destroy = reinterpret_cast<DestroyFn>(dlsym(m_hLibrary, "PlantTutgDestroy"));
    if (m_create && m_init && m_getPara && m_setPara && m_cycle && m_destroy)
        m_hPlant = m_create();
}

CPlantModelAdapter::~CPlantModelAdapter()
{
    // The plant goes while its library is still loaded.
    if (m_hPlant)
        m_destroy(m_hPlant);
    m_hPlant = nullptr;
    if (m_hLibrary)
        dlclose(m_hLibrary);
}

// Six floats fill bytes 0 to 23 and two flags bytes 24 and 25, which makes kInitSize. Cycle
// compares a local block that starts uninitialised, so no byte may be left unwritten.
void CPlantModelAdapter::FillInit(uint8_t* block) const
{
    PutFloat(block + 0, m_fRangeStart);
    PutFloat(block + 4, m_fRangeEnd);
    PutFloat(block + 8, m_fStepTime);
    PutFloat(block + 12, m_fExtra1);
    PutFloat(block + 16, m_fExtra2);
    PutFloat(block + 20, m_fActuatorTime);
    block[24] = static_cast<uint8_t>(m_cDirection);
    block[25] = static_cast<uint8_t>(m_cActuator);
}

void CPlantModelAdapter::Init()
{
    FillInit(m_pInit.get());
    if (!CanCall())
        return;
    m_init(m_hPlant, m_pInit.get());
    m_getPara(m_hPlant, m_pPara.get());
    // The heating defaults 0, 1, 12, 600 of m_afPara go out as 0, 12, 600, 1.
    for (size_t i = 0; i < kParaCount; ++i)
        m_pPara[i] = m_afPara[kLibraryOrder[i]];
    m_setPara(m_hPlant, m_pPara.get());
}

void CPlantModelAdapter::Cycle()
{
    uint8_t current[kInitSize];
    FillInit(current);
    // The block of the last Init is the record of the start values; a difference in one byte
    // restarts the plant before this step.
    if (std::memcmp(current, m_pInit.get(), kInitSize) != 0)
        Init();

    uint8_t* in = m_pInput.get();
    PutFloat(in + 0, m_fHeat);
    PutFloat(in + 4, m_fCool);
    PutFloat(in + 8, 0.0f);
    PutFloat(in + 12, 0.0f);
    PutFloat(in + 16, 0.0f);
    in[20] = static_cast<uint8_t>(m_cHeatSwitch);
    in[21] = static_cast<uint8_t>(m_cCoolSwitch);
    in[22] = 0;
    if (!CanCall() || m_cycle(m_hPlant, in, m_pOutput.get()) != 0)
        return; // the outputs stay as they are

    const uint8_t* out = m_pOutput.get();
    m_fProcessValue = GetFloat(out);
    // With direction 0 and a range end of 1200, a library value of 1225 becomes 25.
    if (m_cDirection == 0)
        m_fProcessValue -= m_fRangeEnd;
    m_fOutput2 = GetFloat(out + 4);
    m_nOut3 = GetShort(out + 8);
    m_nOut4 = GetShort(out + 10);
}

// Appends to out without clearing it. A plant that can be called is asked for its present values;
// otherwise they come from m_afPara, put into the library's order.
void CPlantModelAdapter::Serialize(std::vector<uint8_t>& out)
{
    out.push_back(static_cast<uint8_t>(m_nEnabled & 0xFF));
    out.push_back(static_cast<uint8_t>((m_nEnabled >> 8) & 0xFF));
    if (CanCall()) {
        m_getPara(m_hPlant, m_pPara.get());
    } else {
        for (size_t i = 0; i < kParaCount; ++i)
            m_pPara[i] = m_afPara[kLibraryOrder[i]];
    }
    for (size_t i = 0; i < kParaCount; ++i) {
        uint8_t bytes[4];
        PutFloat(bytes, m_pPara[i]);
        out.insert(out.end(), bytes, bytes + 4);
    }
}

bool CPlantModelAdapter::Deserialize(const uint8_t* data, size_t size)
{
    if (!data || size < kSerialSize)
        return false;
    // The flag is read first because CanCall below tests it: with a value other than 1 the
    // parameters are not sent to the library.
    m_nEnabled = GetShort(data);
    for (size_t i = 0; i < kParaCount; ++i)
        m_pPara[i] = GetFloat(data + 2 + 4 * i);
    if (CanCall())
        m_setPara(m_hPlant, m_pPara.get());
    return true;
}
