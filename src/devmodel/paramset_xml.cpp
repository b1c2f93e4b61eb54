// CParamSet XML export: the device's parameter description (functions, categories,
// entries with type, access, limits, default and register addresses).
#include "appcore/language.h"
#include "devmodel/lostserver.h"
#include "devmodel/paramset.h"
#include "devmodel/xmlwriter.h"
#include "platform/numtext.h"
#include "platform/paths.h"

#include <algorithm>

namespace {

// Namespace base of the export's schema; the root element's name and ".xsd" follow.
constexpr const char* kXmlNamespaceBase = "http://schemas.vaskora.org/parameters/";

// Indexed by the language number, so the order matters; the export uses "xxx" for a number outside
// the table too.
const char* const kLanguageCodes[] = {"deu", "eng", "fra", "dut", "ita", "spa", "cze", "por", "xxx", "chi"};

struct CCategory
{
    const char* key;
    const char* element;
};
// The position in this table is also the index into CGroup::entries, and the key is compared with
// the first three letters of an entry name.
const CCategory kCategories[] = {{"CON", "Configuration"}, {"PAR", "Parameter"}, {"SIG", "Signal"}};

// Entries of one group, per category key, in set order.
struct CGroup
{
    std::string name;
    std::vector<CParamEntry*> entries[3];
};

// Functions per channel suffix ("" for the device itself).
struct CChannel
{
    std::string suffix;
    std::vector<CGroup> groups;
};

// Shortens the writer calls and does not own the writer: ExportXml has to close or discard it.
// Each Begin needs its End, while Leaf does both.
class CXmlOut
{
public:
    explicit CXmlOut(CXmlWriter* w) : m_w(w) {}
    void Begin(const std::string& name, const std::string& text = {})
    {
        CXmlWriter::BeginElement(m_w, name.c_str(), text.c_str());
    }
    void Attr(const char* name, const std::string& value) { CXmlWriter::AddAttribute(m_w, name, value.c_str()); }
    void End() { CXmlWriter::EndElement(m_w); }
    void Leaf(const char* name, const std::string& text)
    {
        Begin(name, text);
        End();
    }

private:
    CXmlWriter* m_w;
};

} // namespace

// Sorts the entries into channels, groups and categories first and opens the file only afterwards.
// Returns true if the file was closed without error; a lost server is reported and the started
// file discarded.
bool CParamSet::ExportXml(const char* path)
{
    // Limits and addresses come from the server: without it there is nothing to export,
    // and a file that stands at the path stays as it is.
    auto lost = [this]() {
        lostserver::ReportLostServer(*this);
        return false;
    };
    if (IsServerLost())
        return lost();
    // The preparation can lose the server as well, hence the second check before anything is
    // opened.
    PrepareExport();
    if (IsServerLost())
        return lost();
    const bool iso = m_Device.m_bIsQv800Or98 != 0;
    const bool multi = m_iChannel > 1;

    // Collect: channel suffix -> group -> category, each in order of first appearance.
    std::vector<CChannel> channels(1);
    for (const auto& p : m_Entries) {
        CParamEntry& e = *p;
        if (e.m_bString || e.m_bTreeNode || e.m_strDisplayName == "????")
            continue;
        // "ConF_Cntr_Zykluszeit.2" gives category CON, group "Cntr" and, on a device with several
        // channels, suffix ".2". Names with other first letters are left out.
        const std::string cls = platform::ToUpperAscii(e.m_strEntryName.substr(0, 3));
        int category = -1;
        for (int k = 0; k < 3; ++k)
            if (cls == kCategories[k].key)
                category = k;
        if (category < 0)
            continue;
        // The group is the part between the first two underscores. Without a second one it runs to
        // the end of the name, and without a first it is empty.
        const size_t u1 = e.m_strEntryName.find('_');
        const size_t u2 = u1 == std::string::npos ? u1 : e.m_strEntryName.find('_', u1 + 1);
        const std::string group =
            u1 == std::string::npos
                ? std::string()
                : e.m_strEntryName.substr(u1 + 1, u2 == std::string::npos ? std::string::npos : u2 - u1 - 1);
        std::string suffix;
        // With a single channel the suffix stays empty, so indexed entries are listed under the
        // device itself.
        if (multi) {
            const size_t dot = e.m_strEntryName.find('.');
            if (dot != std::string::npos)
                suffix = e.m_strEntryName.substr(dot);
        }
        auto ch = std::find_if(channels.begin(), channels.end(), [&](const CChannel& c) { return c.suffix == suffix; });
        if (ch == channels.end()) {
            channels.push_back({suffix, {}});
            // push_back may move the vector's contents, so the iterator has to be taken again; the
            // same holds for the groups below.
            ch = channels.end() - 1;
        }
        auto g = std::find_if(ch->groups.begin(), ch->groups.end(), [&](const CGroup& x) { return x.name == group; });
        if (g == ch->groups.end()) {
            ch->groups.push_back({group, {}});
            g = ch->groups.end() - 1;
        }
        // Plain pointers into m_Entries: the set must not be rebuilt before the entries are
        // written.
        g->entries[category].push_back(&e);
    }

    // A file that cannot be opened returns false without the lost-server report, as the server is
    // not the cause.
    CXmlWriter* writer = CXmlWriter::Open(path);
    if (!writer)
        return false;
    CXmlOut x(writer);
    const std::string root = iso ? "XMLSchemaJVKISO1745" : "XMLSchemaJVKModbus";
    x.Begin(root);
    x.Attr("xmlns", std::string(kXmlNamespaceBase) + root + ".xsd");
    if (!iso)
        x.Begin("DeviceList");
    x.Begin("Device");
    if (!iso)
        x.Attr("Index", "0");
    // The type text is derived data of the descriptor: computed afresh for the export.
    CDeviceType typeTexts = m_Device;
    // Done on a copy, so the texts of the set's own descriptor do not change.
    typeTexts.UpdateTexts(false);
    x.Leaf("Type", typeTexts.m_strDisplayTexts[DT_TYPE]);
    const int lang = g_language.GetIndex();
    x.Leaf("Language", lang >= 0 && lang < 10 ? kLanguageCodes[lang] : "xxx");
    x.Leaf("Protocol", iso ? "ISO1745" : "MODBUS");
    x.Leaf("Operating_vers", std::to_string(m_Device.m_nOpVersion));

    const auto& lw = m_Device.m_wLayout;
    auto writeEntry = [&](CParamEntry& e, const std::string& element) {
        x.Begin(element);
        x.Leaf("Name", e.m_strDisplayName);
        x.Leaf("Description", e.m_strDescription);
        // The order counts: an enumeration is "enum" whatever its storage, and the size is looked
        // at only for what is neither enum nor float.
        const char* type = e.m_bEnum ? "enum" : e.m_bFloat ? "float" : e.m_nSize == 4 ? "long" : "int";
        x.Leaf("Datatype", type);
        x.Leaf("Access", e.m_bReadOnly ? "r" : "r/w");
        float fMin = 0, fMax = 0;
        int16_t bOff = 0;
        e.GetLimits(fMin, fMax, bOff);
        // Enumerations get this fixed range in place of the limits asked for, while bOff is still
        // taken from GetLimits.
        if (e.m_bEnum)
            fMin = 0, fMax = 65535;
        x.Leaf("ValueMin", platform::FormatFixed(fMin, 3));
        x.Leaf("ValueMax", platform::FormatFixed(fMax, 3));
        x.Leaf("ValueOff", bOff ? "true" : "false");
        std::string value;
        e.FormatValue(value, '.');
        // Keeps the part before the colon, so "3: text" gives "3"; a value without a colon stays
        // whole.
        if (e.m_bEnum)
            value = value.substr(0, value.find(':'));
        x.Leaf("Default", value);
        if (iso) {
            int32_t number = 0, code = 0;
            {
                // The lock covers the call and the reading of both numbers, as they lie in the
                // shared data area at offsets 2 and 6. The inner block releases it before the file
                // is written.
                auto ex = m_Server.Lock();
                ex.Call(ECallFn::IsoAddress, e.m_nId);
                number = ex.GetI32(2);
                code = ex.GetI32(6);
            }
            x.Leaf("IsoBlock", std::to_string(e.m_wBlock));
            x.Leaf("IsoNumber", std::to_string(number));
            x.Leaf("IsoCode", std::to_string(code));
        } else {
            x.Leaf("ModbusInt", std::to_string(e.m_wRegister));
            if (e.m_bFloat) {
                // A base of 0 means the device has no such area and the element is left out.
                // Otherwise a base of 3000 and register 12 give 3012.
                for (int k = 0; k < 3; ++k)
                    if (lw[static_cast<size_t>(k)] != 0)
                        x.Leaf(k == 0   ? "ModbusFix1"
                               : k == 1 ? "ModbusFix2"
                                        : "ModbusFix3",
                               std::to_string(lw[static_cast<size_t>(k)] + e.m_wRegister));
                // A float takes two registers, so the number is doubled: base 10000 and register 5
                // give 10010, which FindEntryById turns back into 5.
                x.Leaf("ModbusFloat", std::to_string(lw[LW_FLOAT_BASE] + 2 * e.m_wRegister));
            }
        }
        x.End();
    };
    // Serves the device and its channels alike: inside a channel the element names end in "Ch",
    // such as "FunctionListCh" and "ParameterCh". Empty categories get no list element.
    auto writeFunctions = [&](const CChannel& ch, bool inChannel) {
        const std::string fn = iso ? "Functionblock" : "Function";
        const std::string sfx = inChannel ? "Ch" : "";
        x.Begin(fn + "List" + sfx);
        for (const CGroup& g : ch.groups) {
            x.Begin(fn + sfx);
            x.Attr("Name", g.name);
            for (int k = 0; k < 3; ++k) {
                if (g.entries[k].empty())
                    continue;
                x.Begin(std::string(kCategories[k].element) + "List" + sfx);
                for (CParamEntry* e : g.entries[k])
                    writeEntry(*e, kCategories[k].element + sfx);
                x.End();
            }
            x.End();
        }
        x.End();
    };

    writeFunctions(channels[0], false);
    // Without any suffixed entry there is no ChannelList at all. Channels from index 1 on have a
    // suffix that starts with the dot, so substr(1) leaves the bare number.
    if (multi && channels.size() > 1) {
        x.Begin("ChannelList");
        for (size_t i = 1; i < channels.size(); ++i) {
            x.Begin("Channel");
            x.Attr("Name", channels[i].suffix.substr(1));
            writeFunctions(channels[i], true);
            x.End();
        }
        x.End();
    }
    // writeEntry does not check its server calls, so a link lost on the way shows up here. The
    // file would then hold wrong limits or addresses and is discarded instead of closed.
    if (m_Server.IsBroken() || IsServerLost()) {
        CXmlWriter::Discard(writer);
        return lost();
    }
    // Closing can fail too, and that makes the export fail.
    return CXmlWriter::Close(writer) == 0;
}
