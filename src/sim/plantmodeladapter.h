// CPlantModelAdapter: connects one simulated controller channel to the plant-model
// library kavorm.so, which models a heating and a cooling path from gain, delay time
// and balance time. The adapter loads the library by name and calls its six
// functions; with the library or its plant missing it calls nothing.
//
// Used under the simulation's lock: its worker cycles the adapters, the GUI thread loads
// and stores their parameters. The adapter owns the plant it created (m_hPlant,
// destroyed through the library) and its library handle (m_hLibrary); the function
// pointers point into that library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPlantModelAdapter
{
public:
    // Sizes of the blocks handed to the library (little-endian, packed).
    static constexpr size_t kInitSize = 26;
    static constexpr size_t kInputSize = 23;
    static constexpr size_t kOutputSize = 12;
    static constexpr size_t kParaCount = 8;
    static constexpr size_t kSerialSize = 2 + 4 * kParaCount;
    // m_afPara: reserved, gain, Tu, Tg of the heating path, then of the cooling path.
    enum EPara {
        kHeatGain = 1,
        kHeatTu = 2,
        kHeatTg = 3,
        kCoolGain = 5,
        kCoolTu = 6,
        kCoolTg = 7,
    };

    CPlantModelAdapter();
    ~CPlantModelAdapter();
    CPlantModelAdapter(const CPlantModelAdapter&) = delete;
    CPlantModelAdapter& operator=(const CPlantModelAdapter&) = delete;

    // (Re)starts the library's plant from the start values and the parameters.
    void Init();
    // One step; updates the process value and the further outputs. Re-initialises
    // first when a start value changed.
    void Cycle();
    // The enabled flag (2 bytes) and the library's 8 parameters (32 bytes).
    void Serialize(std::vector<uint8_t>& out);
    bool Deserialize(const uint8_t* data, size_t size);
    // True when the library is loaded and its plant created.
    bool IsConnected() const { return m_hPlant != nullptr; }

    void* m_hPlant = nullptr;
    std::unique_ptr<uint8_t[]> m_pInit;
    std::unique_ptr<uint8_t[]> m_pInput;
    std::unique_ptr<uint8_t[]> m_pOutput;
    std::unique_ptr<float[]> m_pPara; // the library's order: reserved, Tu, Tg, gain per path
    void* m_hLibrary = nullptr;
    int16_t m_nEnabled = 1;
    std::string m_strLabel = "%1";
    std::string m_strName;
    float m_fRangeStart = 0.0f;
    float m_fRangeEnd = 0.0f;
    float m_fStepTime = 0.0f;
    float m_fExtra1 = 0.0f;
    float m_fExtra2 = 0.0f;
    float m_fActuatorTime = 0.0f;
    int8_t m_cDirection = 0;
    int8_t m_cActuator = 0;
    float m_fHeat = 0.0f;
    float m_fCool = 0.0f;
    float m_afSpare[3] = {}; // zeroed by the simulation each cycle; not passed on
    int8_t m_cHeatSwitch = 0;
    int8_t m_cCoolSwitch = 0;
    float m_fProcessValue = 0.0f;
    float m_fOutput2 = 0.0f;
    int16_t m_nOut3 = 0;
    int16_t m_nOut4 = 0;
    float m_afPara[kParaCount] = {0.0f, 1.0f, 12.0f, 600.0f, 0.0f, 1.0f, 12.0f, 600.0f};

private:
    void FillInit(uint8_t* block) const;
    bool CanCall() const { return m_hPlant != nullptr && m_nEnabled == 1; }

    using CreateFn = void* (*)();
    using InitFn = int (*)(void*, const void*);
    using GetParaFn = int (*)(void*, float*);
    using SetParaFn = int (*)(void*, const float*);
    using CycleFn = int (*)(void*, const void*, void*);
    using DestroyFn = int (*)(void*);
    CreateFn m_create = nullptr;
    InitFn m_init = nullptr;
    GetParaFn m_getPara = nullptr;
    SetParaFn m_setPara = nullptr;
    CycleFn m_cycle = nullptr;
    DestroyFn m_destroy = nullptr;
};
