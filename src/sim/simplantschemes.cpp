// The stored schemes of the built-in plant's settings.
#include "sim/simplantschemes.h"

#include "devmodel/vyarchive.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "sim/plantmodel.h"

#include <cstdio>

// Fixes the registry section for the object's lifetime, so an object works on one store only; a
// value other than kDisturbList selects the plant settings.
CSimPlantSchemes::CSimPlantSchemes(int nList)
    : m_nList(nList), m_strSection(nList == CPlantModel::kDisturbList ? kDisturbSection : kPlantSection)
{
}

// Channel 3 of scheme "Mine" in the plant list gives "Settings\SimPlant\Mine\Channel.03".
std::string CSimPlantSchemes::ChannelSection(const std::string& scheme, int nChannel) const
{
    char channel[32];
    std::snprintf(channel, sizeof channel, "Channel.%02d", nChannel);
    return m_strSection + "\\" + scheme + "\\" + channel;
}

bool CSimPlantSchemes::IsStandard(const std::string& scheme)
{
    // Compared without regard to case, so "(standard)" is refused by Load and Save as well.
    return platform::EqualsNoCase(scheme, kStandard);
}

bool CSimPlantSchemes::Load(const std::string& scheme, int nChannel, CPlantModel& model) const
{
    if (scheme.empty() || IsStandard(scheme))
        return false;
    CVyArchive ar;
    if (!ar.ImportFromProfile(ChannelSection(scheme, nChannel)))
        return false;
    // Checked before the first ReadSettings, so that a missing section leaves the model untouched.
    if (!ar.EnterSection(kValuesSection))
        return false;
    for (int pass = 0; pass < 2; ++pass) {
        ar.EnterSection(kValuesSection);
        model.ReadSettings(ar, m_nList);
    }
    return true;
}

bool CSimPlantSchemes::Save(const std::string& scheme, int nChannel, CPlantModel& model) const
{
    if (scheme.empty() || IsStandard(scheme))
        return false;
    CVyArchive ar;
    ar.OpenSection(kValuesSection);
    // A model that cannot write its list leaves the registry as it was, because the export comes
    // after this.
    if (!model.WriteSettings(ar, m_nList))
        return false;
    ar.ExportToProfile(ChannelSection(scheme, nChannel));
    return true;
}

bool CSimPlantSchemes::SaveAll(const std::string& scheme, CPlantModel* pModels, int nChannels) const
{
    if (scheme.empty() || IsStandard(scheme) || !pModels)
        return false;
    CRegistry& reg = CRegistry::Instance();
    CRegistry::CBatch batch(reg);
    // Channels or groups of an older store never mix with the new one.
    Delete(scheme);
    bool ok = true;
    // Save stands left of the &&, so the remaining channels are still stored after one has failed.
    // Models are indexed from 0, stored channels from 1.
    for (int c = 0; c < nChannels; ++c)
        ok = Save(scheme, c + 1, pModels[c]) && ok;
    return ok;
}

bool CSimPlantSchemes::Delete(const std::string& scheme) const
{
    // An empty name would make the path end at the section that holds all the schemes.
    if (scheme.empty())
        return false;
    CRegistry& reg = CRegistry::Instance();
    return reg.DeleteTree(HKey::CurrentUser, reg.GetProfileKey(m_strSection + "\\" + scheme));
}

std::vector<std::string> CSimPlantSchemes::UserSchemes() const
{
    CRegistry& reg = CRegistry::Instance();
    std::vector<std::string> names;
    // The names are moved out of the temporary vector, which lives until the loop ends. The test
    // for "(" drops "(Previous)", which is stored beside the user's schemes.
    for (std::string& name : reg.EnumKeys(HKey::CurrentUser, reg.GetProfileKey(m_strSection)))
        if (!name.empty() && name[0] != '(')
            names.push_back(std::move(name));
    return names;
}

std::string CSimPlantSchemes::GetLastScheme() const
{
    // Without a stored name the standard settings count as the last scheme.
    return CRegistry::Instance().GetProfileString(m_strSection, kLastScheme, kStandard);
}

void CSimPlantSchemes::SetLastScheme(const std::string& scheme) const
{
    CRegistry::Instance().WriteProfileString(m_strSection, kLastScheme, scheme);
}

// " a.b\c " becomes "a_b_c" and "(x)" becomes "_x)", so no typed name can match a built-in one.
// Blank text gives an empty name, which the callers must refuse.
std::string CSimPlantSchemes::SchemeName(const std::string& typed)
{
    const auto first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = typed.find_last_not_of(" \t\r\n");
    std::string name = typed.substr(first, last - first + 1);
    for (char& c : name)
        if (c == '.' || c == '\\')
            c = '_';
    if (name[0] == '(')
        name[0] = '_';
    return name;
}
