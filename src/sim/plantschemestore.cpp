// CPlantSchemeStore: loading, saving and applying the plant-library parameter schemes.
#include "sim/plantschemestore.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "sim/plantmodeladapter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Reads up to six numbers "x;x;x;x;x;x" as a scanf of "%f;%f;..." would (blanks
// before a number allowed, the rest of the text after the last number ignored);
// returns how many were read.
int ParseSix(std::string_view text, float* out)
{
    int count = 0;
    size_t pos = 0;
    while (count < 6) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        std::string_view rest = text.substr(pos);
        // from_chars takes no leading plus sign, so it is dropped by hand: "+5" reads as 5.
        if (!rest.empty() && rest.front() == '+')
            rest.remove_prefix(1);
        double v = 0.0;
        const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
        // from_chars also accepts "inf" and "nan"; they end the reading like text that is no
        // number, and the count stays short of six.
        if (ec != std::errc() || !std::isfinite(v))
            break;
        out[count++] = static_cast<float>(v);
        pos = static_cast<size_t>(ptr - text.data());
        if (count == 6)
            break;
        // The separator must follow the number directly: "1 ;12" yields only the 1.
        if (pos >= text.size() || text[pos] != ';')
            break;
        ++pos;
    }
    return count;
}

// Brings one path into range in place. Tu is clamped first because the lower bound of Tg is ten
// times the clamped Tu: Tu 12 with Tg 100 gives Tg 120. The largest Tu, 999, asks for 9990, still
// under the upper limit of 9999.
void Clamp(float& gain, float& tu, float& tg)
{
    gain = std::clamp(gain, 0.005f, 9999.0f);
    tu = std::clamp(tu, 0.005f, 999.0f);
    if (tg < 10.0f * tu)
        tg = 10.0f * tu;
    else if (tg > 9999.0f)
        tg = 9999.0f;
}

} // namespace

// A null adapter array gives a count of 0, so the loops over the channels do nothing and the
// pointer is not touched. The value arrays are still filled for all 30 slots, with the same
// numbers as kDefaultData.
CPlantSchemeStore::CPlantSchemeStore(CPlantModelAdapter* adapters, int count)
    : m_pAdapters(adapters), m_nCount(adapters ? std::clamp(count, 0, kMaxChannels) : 0)
{
    for (int c = 0; c < kMaxChannels; ++c) {
        m_afHeatGain[c] = m_afCoolGain[c] = 1.0f;
        m_afHeatTu[c] = m_afCoolTu[c] = 12.0f;
        m_afHeatTg[c] = m_afCoolTg[c] = 600.0f;
    }
}

std::string CPlantSchemeStore::ValueName(std::string_view scheme, int channel)
{
    // Channel 1 has the bare scheme name, later ones a suffix: "Oven", "Oven.2", "Oven.3".
    if (channel <= 1)
        return std::string(scheme);
    return std::string(scheme) + "." + std::to_string(channel);
}

void CPlantSchemeStore::ApplyCurrentScheme()
{
    // LoadScheme fills only the value arrays, so the name is set here for ApplyToAdapters to hand
    // on.
    m_strScheme = CRegistry::Instance().GetProfileString(kCurrentSection, kCurrentEntry, kStandard);
    LoadScheme(m_strScheme);
    ApplyToAdapters();
}

void CPlantSchemeStore::LoadScheme(std::string_view name)
{
    const CRegistry& reg = CRegistry::Instance();
    std::string previous = kDefaultData;
    for (int c = 0; c < m_nCount; ++c) {
        // A channel without a stored value takes the text of the channel before it, and the first
        // one kDefaultData. A scheme with a value for channel 1 alone thus sets all channels
        // alike.
        const std::string data = reg.GetProfileString(kSection, ValueName(name, c + 1), previous);
        float v[6];
        // A failed read may already have overwritten the first values, so all six are replaced,
        // not just the rest.
        if (ParseSix(data, v) < 6)
            ParseSix(kDefaultData, v);
        Clamp(v[0], v[1], v[2]);
        Clamp(v[3], v[4], v[5]);
        m_afHeatGain[c] = v[0];
        m_afHeatTu[c] = v[1];
        m_afHeatTg[c] = v[2];
        m_afCoolGain[c] = v[3];
        m_afCoolTu[c] = v[4];
        m_afCoolTg[c] = v[5];
        previous = data;
    }
}

void CPlantSchemeStore::SaveScheme(std::string_view name) const
{
    // As this name is not written here, LoadScheme finds no value from this store for it and falls
    // back to kDefaultData.
    if (platform::EqualsNoCase(name, kStandard))
        return;
    CRegistry& reg = CRegistry::Instance();
    CRegistry::CBatch batch(reg);
    for (int c = 0; c < m_nCount; ++c) {
        const float v[6] = {m_afHeatGain[c], m_afHeatTu[c], m_afHeatTg[c],
                            m_afCoolGain[c], m_afCoolTu[c], m_afCoolTg[c]};
        std::string data;
        for (int i = 0; i < 6; ++i) {
            if (i)
                data += ';';
            data += platform::FormatFixed(v[i], 6);
        }
        reg.WriteProfileString(kSection, ValueName(name, c + 1), data);
    }
}

void CPlantSchemeStore::ApplyToAdapters()
{
    for (int c = 0; c < m_nCount; ++c) {
        CPlantModelAdapter& a = m_pAdapters[c];
        a.m_afPara[CPlantModelAdapter::kHeatGain] = m_afHeatGain[c];
        a.m_afPara[CPlantModelAdapter::kHeatTu] = m_afHeatTu[c];
        a.m_afPara[CPlantModelAdapter::kHeatTg] = m_afHeatTg[c];
        a.m_afPara[CPlantModelAdapter::kCoolGain] = m_afCoolGain[c];
        a.m_afPara[CPlantModelAdapter::kCoolTu] = m_afCoolTu[c];
        a.m_afPara[CPlantModelAdapter::kCoolTg] = m_afCoolTg[c];
    }
    // The scheme name travels in the first adapter only; ReadFromAdapters takes it back from
    // there.
    if (m_nCount > 0)
        m_pAdapters[0].m_strName = m_strScheme;
}

// Takes the values as the adapters hold them; the limits of Clamp are applied only in LoadScheme.
void CPlantSchemeStore::ReadFromAdapters()
{
    for (int c = 0; c < m_nCount; ++c) {
        const CPlantModelAdapter& a = m_pAdapters[c];
        m_afHeatGain[c] = a.m_afPara[CPlantModelAdapter::kHeatGain];
        m_afHeatTu[c] = a.m_afPara[CPlantModelAdapter::kHeatTu];
        m_afHeatTg[c] = a.m_afPara[CPlantModelAdapter::kHeatTg];
        m_afCoolGain[c] = a.m_afPara[CPlantModelAdapter::kCoolGain];
        m_afCoolTu[c] = a.m_afPara[CPlantModelAdapter::kCoolTu];
        m_afCoolTg[c] = a.m_afPara[CPlantModelAdapter::kCoolTg];
    }
    if (m_nCount > 0)
        m_strScheme = m_pAdapters[0].m_strName;
}

void CPlantSchemeStore::InitAdapters()
{
    for (int c = 0; c < m_nCount; ++c)
        m_pAdapters[c].Init();
}
