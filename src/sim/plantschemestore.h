// CPlantSchemeStore: the named parameter schemes of the plant-model library adapters
// (gain, delay time and balance time of the heating and cooling path of every
// channel), kept in the settings store, and their way into and out of the adapters.
//
// Used by the simulation's start step (InitPlants, on the thread that starts the
// simulation) under the simulation's lock. It borrows the channels' adapters
// (m_pAdapters, an array of m_nCount), which outlive the store.
#pragma once

#include <string>
#include <string_view>

class CPlantModelAdapter;

class CPlantSchemeStore
{
public:
    static constexpr int kMaxChannels = 30;
    static constexpr const char* kSection = "Plant\\Shemes";
    static constexpr const char* kCurrentSection = "Plant";
    static constexpr const char* kCurrentEntry = "CurrentName";
    static constexpr const char* kStandard = "(Standard)";
    static constexpr const char* kPrevious = "(Previous)";
    static constexpr const char* kProject = "(Project)";
    static constexpr const char* kDefaultData = "1;12;600;1;12;600";

    // adapters: the channels' adapters (count of them, at most 30), not owned.
    CPlantSchemeStore(CPlantModelAdapter* adapters, int count);

    // The scheme last confirmed ("Plant"/"CurrentName") loaded into the adapters.
    void ApplyCurrentScheme();
    void LoadScheme(std::string_view name);
    // Nothing for "(Standard)".
    void SaveScheme(std::string_view name) const;
    void ApplyToAdapters();
    void ReadFromAdapters();
    void InitAdapters();

    // The value name of a scheme's channel (1-based).
    static std::string ValueName(std::string_view scheme, int channel);

    int GetChannelCount() const { return m_nCount; }
    // Values of a channel: heating gain, Tu, Tg, cooling gain, Tu, Tg.
    float m_afHeatGain[kMaxChannels] = {};
    float m_afHeatTu[kMaxChannels] = {};
    float m_afHeatTg[kMaxChannels] = {};
    float m_afCoolGain[kMaxChannels] = {};
    float m_afCoolTu[kMaxChannels] = {};
    float m_afCoolTg[kMaxChannels] = {};
    std::string m_strScheme;

private:
    CPlantModelAdapter* m_pAdapters;
    int m_nCount;
};
