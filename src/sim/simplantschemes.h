// CSimPlantSchemes: the named schemes of the built-in plant's settings in the registry,
// one store per parameter list (plant settings or disturbance settings). A scheme holds
// the list of every channel under "<section>\<scheme>\Channel.<nn>\Values", one string
// value per entry and one subkey per group, as a project archive exports it.
// "(Previous)" is stored like a user scheme; "(Standard)" is never stored (the model's
// defaults). "LastSheme" of the section names the scheme last confirmed.
//
// A plain value; the registry locks itself. Loading and saving touch only a model's edit
// buffers (its parameter list), never its running state.
#pragma once

#include <string>
#include <vector>

class CPlantModel;

class CSimPlantSchemes
{
public:
    static constexpr const char* kPlantSection = "Settings\\SimPlant";
    static constexpr const char* kDisturbSection = "Settings\\SimPlantDisturb";
    static constexpr const char* kLastScheme = "LastSheme";
    static constexpr const char* kPrevious = "(Previous)";
    static constexpr const char* kStandard = "(Standard)";
    static constexpr const char* kValuesSection = "Values";

    // nList: CPlantModel::kPlantList or kDisturbList.
    explicit CSimPlantSchemes(int nList);

    int GetList() const { return m_nList; }
    const std::string& GetSection() const { return m_strSection; }
    // The registry section of a channel (1-based) of a scheme.
    std::string ChannelSection(const std::string& scheme, int nChannel) const;

    // Reads the channel's stored list into the model (twice: the first pass may change
    // the model type and with it the list). False, the model untouched, when the scheme
    // holds nothing for the channel.
    bool Load(const std::string& scheme, int nChannel, CPlantModel& model) const;
    // Writes the model's list as the channel's part of the scheme ("(Standard)" never).
    bool Save(const std::string& scheme, int nChannel, CPlantModel& model) const;
    // Stores the lists of channels 1..nChannels as the scheme, in place of what it held.
    bool SaveAll(const std::string& scheme, CPlantModel* pModels, int nChannels) const;
    // Removes the scheme with every channel below it.
    bool Delete(const std::string& scheme) const;
    // The stored schemes whose names do not begin with "(", in the registry's order.
    std::vector<std::string> UserSchemes() const;

    std::string GetLastScheme() const;
    void SetLastScheme(const std::string& scheme) const;

    // The name a scheme gets for the text typed: trimmed; every "." and "\" becomes "_"
    // (a backslash would make a key of its own), so does a leading "(" (the built-in
    // names begin with one).
    static std::string SchemeName(const std::string& typed);
    static bool IsStandard(const std::string& scheme);

private:
    int m_nList;
    std::string m_strSection;
};
