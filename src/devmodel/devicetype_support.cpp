// CDeviceType: discovery of the installed device support, the support-file names of
// one descriptor and the device help.
#include "devmodel/devicetype_support.h"
#include "devmodel/devicetype.h"

#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/versiontext.h"
#include "devmodel/supporttable.h"
#include "platform/folderindex.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/textutil.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

CDeviceType::SupportVersionLookup g_supportLookup = nullptr;

// The major version that marks a device server.
constexpr uint16_t kServerMajor = 4;
// Bit 7 of a probed version asks for the library form of the server name.
constexpr int kLibraryBit = 0x80;
// The QV98 family's per-version library stem and the QV108 family's server stem.
constexpr const char* kQv98LibraryStem = "DTQ98L";
constexpr const char* kQv108ServerStem = "DTQ108";

// The file of that name in the folder (listed once per check), looked up ignoring case.
std::optional<fs::path> Find(const platform::CFolderIndex& dir, const std::string& name)
{
    return dir.Find(name);
}

bool HasServerMarker(const platform::CFolderIndex& dir, const std::string& name)
{
    const auto file = Find(dir, name);
    if (!file)
        return false;
    const auto version = ReadFileVersion(*file);
    return version && version->major == kServerMajor;
}

bool OpensForReading(const platform::CFolderIndex& dir, const std::string& name)
{
    const auto file = Find(dir, name);
    if (!file)
        return false;
    std::ifstream in(*file, std::ios::binary);
    return static_cast<bool>(in);
}

// The server name of a stem and version: "<stem><vv>.so" with bit 7 set (the library
// form), "<stem><vv>.VKL", or "<stem>.VKL" for version 0.
std::string ServerName(const char* stem, int version)
{
    if (version & kLibraryBit)
        return std::string(stem) + platform::TwoDigits(version & 0x7F) + ".so";
    if (version == 0)
        return std::string(stem) + ".VKL";
    return std::string(stem) + platform::TwoDigits(version) + ".VKL";
}

// The installed version lists of the options object.
int FindInLists(int type, int version)
{
    const int index = supporttable::ListIndex(type);
    if (index < 0 || index >= COptions::kFamilyVersionLists)
        return 0;
    const std::vector<uint8_t>& list = g_options.m_familyVersions[static_cast<size_t>(index)];
    if (list.empty())
        return 0;
    if (version == 0)
        return list.back();
    for (uint8_t v : list)
        if (v == version)
            return version;
    return 0;
}

// One probe of an edition's list: the family of `type` for versions first..last.
struct SProbe
{
    int nType;
    int nFirst = 1;
    int nLast = 16;
};

std::vector<SProbe> ProbesOfEdition()
{
    const COptions& o = g_options;
    if (o.m_bEditionExpert)
        return {{TYPE_QV20B}, {TYPE_QV40B}};
    if (o.m_bEditionArdomat)
        return {{TYPE_NPX}, {TYPE_OQX}};
    if (o.m_bEditionHalvex)
        return {{TYPE_QV94}};
    if (o.m_bEditionTavu)
        return {{TYPE_FY35}, {TYPE_QV90, 3}, {TYPE_QV90P, 3}};
    if (o.m_bEditionBrisa)
        return {{TYPE_QV45}, {TYPE_LP45}, {TYPE_SN40_C1}, {TYPE_SN40_C2}, {TYPE_SN40_C3}, {TYPE_SN40_C4}, {TYPE_UJ20},
                {TYPE_UJ22}, {TYPE_UJ25}, {TYPE_UJ26},    {TYPE_UJ30},    {TYPE_UJ31},    {TYPE_UJ35},    {TYPE_UJ36},
                {TYPE_UJ40}, {TYPE_UJ41}, {TYPE_UJ42},    {TYPE_UJ43},    {TYPE_UJ44},    {TYPE_UJ45}};
    if (o.m_bEditionCoriel)
        return {{TYPE_MRX, 4}, {TYPE_MRX_E, 4}, {TYPE_WKO, 4}};
    if (o.m_bEditionVkm400)
        return {{TYPE_QV40},        {TYPE_QV41},    {TYPE_QV42},     {TYPE_QV90}, {TYPE_QV90P},
                {TYPE_QV90S, 1, 2}, {TYPE_QV92, 3}, {TYPE_QV92P, 3}, {TYPE_N280}, {TYPE_FY45}};
    if (o.m_bEditionTx38)
        return {{TYPE_TX38}};
    if (o.m_bEditionPardell)
        return {{TYPE_HLM4}};
    return {{TYPE_QV20B},       {TYPE_QV40},    {TYPE_QV41},     {TYPE_QV42},    {TYPE_QV40B}, {TYPE_QV40WH},
            {TYPE_QV50},        {TYPE_QV50A},   {TYPE_QV52},     {TYPE_QV90},    {TYPE_QV90P}, {TYPE_QV94},
            {TYPE_QV90S, 1, 2}, {TYPE_QV92, 3}, {TYPE_QV92P, 3}, {TYPE_QV97},    {TYPE_QV99},  {TYPE_WD40},
            {TYPE_HLM4},        {TYPE_KLD96},   {TYPE_N280},     {TYPE_QV45},    {TYPE_WD45},  {TYPE_FY45},
            {TYPE_FY35},        {TYPE_LP45},    {TYPE_TX38},     {TYPE_NPX},     {TYPE_MRX},   {TYPE_MRX_E},
            {TYPE_WKO},         {TYPE_DOV},     {TYPE_QV800},    {TYPE_QV816},   {TYPE_VN816}, {TYPE_OQX},
            {TYPE_SN40_C1},     {TYPE_SN40_C2}, {TYPE_SN40_C3},  {TYPE_SN40_C4}, {TYPE_UJ20},  {TYPE_UJ22},
            {TYPE_UJ25},        {TYPE_UJ26},    {TYPE_UJ30},     {TYPE_UJ31},    {TYPE_UJ35},  {TYPE_UJ36},
            {TYPE_UJ40},        {TYPE_UJ41},    {TYPE_UJ43},     {TYPE_MRX_SPS}, {TYPE_IRV1},  {TYPE_IRV2},
            {TYPE_QV98}};
}

std::string Prefixed(const char* prefix, const char* stem)
{
    return stem ? std::string(prefix) + stem : std::string();
}

// The support-file check of CDeviceType::SupportFilesExist over one listing of the folder.
bool FilesExist(const platform::CFolderIndex& dir, const char* devStem, const char* simStem, const char* descStem,
                const char* textStem, int version)
{
    if (devStem) {
        const std::string name = ServerName(devStem, version);
        if ((version & kLibraryBit) ? !OpensForReading(dir, name) : !HasServerMarker(dir, name))
            return false;
    }
    if (simStem && !HasServerMarker(dir, ServerName(simStem, version)))
        return false;
    if (textStem) {
        if (!Find(dir, std::string(textStem) + "H.vkr") || !Find(dir, std::string(textStem) + "L.vkr"))
            return false;
    }
    // The description always carries two version digits. In the developer layout the
    // program runs from the build's program folder, which holds the descriptions too.
    if (descStem && !Find(dir, std::string(descStem) + platform::TwoDigits(version & 0x7F) + ".VKM"))
        return false;
    return true;
}

// Runs the probe of one family for one version.
bool Probe(const platform::CFolderIndex& dir, int type, int version)
{
    const supporttable::SSupportStems* s = supporttable::FindStems(type);
    if (!s)
        return false;
    if (type == TYPE_QV98) {
        const std::string server = Prefixed("DT", s->pszDevServer);
        return FilesExist(dir, server.c_str(), nullptr, nullptr, nullptr, 0) &&
               FilesExist(dir, kQv98LibraryStem, nullptr, nullptr, nullptr, version | kLibraryBit);
    }
    const std::string dev = Prefixed("DT", s->pszDevServer), sim = Prefixed("DS", s->pszSimServer);
    const std::string desc = Prefixed("MT", s->pszDesc), text = Prefixed("RS", s->pszText);
    // Irv: the description stem is empty rather than absent, so its check looks for
    // "<vv>.VKM" alone.
    const bool irv = IsIrvType(type);
    return FilesExist(dir, s->pszDevServer ? dev.c_str() : nullptr, s->pszSimServer ? sim.c_str() : nullptr,
                      irv ? "" : (s->pszDesc ? desc.c_str() : nullptr), s->pszText ? text.c_str() : nullptr, version);
}

// Finds a help viewer: VASKORA_HELP_VIEWER (an absolute path to a program that takes
// the help file and the topic), else xdg-open on the PATH (the file only).
bool FindHelpViewer(std::string& viewer, bool& takesTopic)
{
    if (const char* env = std::getenv("VASKORA_HELP_VIEWER"); env && *env) {
        const fs::path p(env);
        std::error_code ec;
        if (!p.is_absolute() || !fs::is_regular_file(p, ec))
            return false;
        viewer = p.string();
        takesTopic = true;
        return true;
    }
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && dir[0] == '/') { // a relative entry would depend on the current folder
            const fs::path candidate = fs::path(dir) / "xdg-open";
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                viewer = candidate.string();
                takesTopic = false;
                return true;
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

void CDeviceType::SetSupportVersionLookup(SupportVersionLookup lookup)
{
    g_supportLookup = lookup;
}

int CDeviceType::FindSupportVersion(int type, int version)
{
    return g_supportLookup ? g_supportLookup(type, version) : FindInLists(type, version);
}

void CDeviceType::FitOpVersion()
{
    for (int v = m_nOpVersion - 1; v >= 1; --v) {
        if (v <= 16 && FindSupportVersion(m_nType, v) == v) {
            m_nOpVersion = v;
            return;
        }
    }
    for (int v = 1; v <= 16; ++v) {
        if (FindSupportVersion(m_nType, v) == v) {
            m_nOpVersion = v;
            return;
        }
    }
}

bool CDeviceType::SupportFilesExist(const char* devStem, const char* simStem, const char* descStem,
                                    const char* textStem, int version)
{
    return FilesExist(platform::CFolderIndex(platform::ProgramDir()), devStem, simStem, descStem, textStem, version);
}

bool CDeviceType::DetectDeviceSupport()
{
    for (auto& list : g_options.m_familyVersions)
        list.clear();
    g_options.m_bFamilySupported.fill(false);

    const std::vector<SProbe> probes = ProbesOfEdition();
    const platform::CFolderIndex dir(platform::ProgramDir()); // one listing for every probe
    for (int i = 1; i <= 16; ++i) {
        for (const SProbe& p : probes) {
            if (i < p.nFirst || i > p.nLast)
                continue;
            const int index = supporttable::ListIndex(p.nType);
            if (index < 0 || index >= COptions::kFamilyVersionLists)
                continue;
            if (Probe(dir, p.nType, i))
                g_options.m_familyVersions[static_cast<size_t>(index)].push_back(static_cast<uint8_t>(i));
        }
    }
    // The QV108 family has one version-less server.
    if (FilesExist(dir, kQv108ServerStem, nullptr, nullptr, nullptr, 0)) {
        auto& list = g_options.m_familyVersions[static_cast<size_t>(supporttable::ListIndex(TYPE_QV108))];
        if (list.empty() || list.back() < 1)
            list.push_back(1);
    }

    bool any = false;
    for (int i = 0; i < COptions::kFamilyVersionLists; ++i) {
        const bool supported = !g_options.m_familyVersions[static_cast<size_t>(i)].empty();
        g_options.m_bFamilySupported[static_cast<size_t>(i)] = supported;
        any = any || supported;
    }
    g_options.m_bQv108Supported =
        !g_options.m_familyVersions[static_cast<size_t>(supporttable::ListIndex(TYPE_QV108))].empty();
    return any;
}

void CDeviceType::ResolveSupportFiles()
{
    // The developer layout (IsSourceTreeBuild) runs from the build's program folder,
    // where the build puts descriptions, text libraries and help as well, so every
    // name lies in the program folder.
    std::string folder = platform::ProgramDir().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const supporttable::SSupportStems* s = supporttable::FindStems(m_nType);
    const supporttable::SSupportStems none{m_nType, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (!s)
        s = &none;

    auto withStem = [&](const char* prefix, const char* stem) { return stem ? folder + prefix + stem : std::string(); };
    m_strDevServer = withStem("DT", s->pszDevServer);
    m_strSimServer = withStem("DS", s->pszSimServer);
    m_strDescFile = withStem("MT", s->pszDesc);
    m_strPanelLib = withStem("RS", s->pszText);
    m_strHelpFile = s->pszHelp ? folder + s->pszHelp : std::string();
    // The description data file lies on the program's drive under "/QVXI/".
    m_strEddiFile = (s->pszEddiModel && s->pszEddi)
                        ? g_options.m_strExeDrive + "/QVXI/" + s->pszEddiModel + "/EDDI/" + s->pszEddi
                        : std::string();
    if (g_options.m_bEditionVkm400 && !m_strPanelLib.empty())
        m_strPanelLib += "A";

    if (FindSupportVersion(m_nType, m_nOpVersion) == 0)
        FitOpVersion();

    const bool versionLess = m_nType == TYPE_QV98 || IsQv108Type(m_nType);
    const std::string vv = versionLess ? std::string() : platform::TwoDigits(m_nOpVersion);
    auto finish = [&](std::string& field, const char* ext) {
        if (field.empty())
            return;
        field += vv + ext;
        // Names are formed as the device support spells them; the disk may differ in case.
        const fs::path p(field);
        if (const auto onDisk = platform::FindFileNoCase(p.parent_path(), p.filename().string()))
            field = onDisk->string();
    };
    finish(m_strDevServer, ".vkl");
    finish(m_strSimServer, ".vkl");
    finish(m_strEddiFile, ".bin");
    finish(m_strDescFile, ".vkm");

    if (!m_strHelpFile.empty()) {
        m_strHelpFile += g_language.GetIndex() == 0 ? "G.hlp" : "E.hlp";
        const fs::path p(m_strHelpFile);
        if (const auto onDisk = platform::FindFileNoCase(p.parent_path(), p.filename().string()))
            m_strHelpFile = onDisk->string();
    }
}

std::string CDeviceType::GetDeviceHelpTopic(const char* topic) const
{
    if (!topic || !*topic)
        return "_Contents";
    std::string text(topic);
    if (m_bIsMultiChannel) {
        // A channel suffix: "." followed by a number above 0.
        const size_t dot = text.rfind('.');
        if (dot != std::string::npos && dot + 1 < text.size()) {
            bool digits = true;
            bool aboveZero = false;
            for (size_t i = dot + 1; i < text.size(); ++i) {
                const char c = text[i];
                if (c < '0' || c > '9') {
                    digits = false;
                    break;
                }
                aboveZero = aboveZero || c != '0';
            }
            if (digits && aboveZero)
                text.erase(dot);
        }
    }
    return text;
}

std::string CDeviceType::GetDeviceHelpMacro(const char* topic) const
{
    std::string macro = "JumpID (\"" + m_strHelpFile + "\", \"" + GetDeviceHelpTopic(topic) + "\")";
    for (char& c : macro)
        if (c == '\\')
            c = '/';
    return macro;
}

bool CDeviceType::ShowDeviceHelp(const char* topic) const
{
    if (m_bIsQv800 || m_bIsQv98 || m_bIsHlm || m_bIsQv108 || m_strHelpFile.empty())
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(m_strHelpFile, ec))
        return false;
    std::string viewer;
    bool takesTopic = false;
    if (!FindHelpViewer(viewer, takesTopic))
        return false;
    std::vector<std::string> args{m_strHelpFile};
    if (takesTopic)
        args.push_back(GetDeviceHelpTopic(topic));
    platform::CChildProcess child;
    if (!child.Start(viewer, args))
        return false;
    child.Detach();
    return true;
}

bool InitDeviceSupport()
{
    if (CDeviceType::DetectDeviceSupport())
        return true;
    // The program's own copy, so that the text is there whatever library is loaded.
    g_appState.m_messageLog.push_back(FindOwnString(IDS_NO_DEVICE_SUPPORT).value_or(std::string()));
    return false;
}
