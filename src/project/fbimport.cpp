// CEdgImport and CProImport: loading through the server and the description tree.
#include "project/fbimport.h"

#include "appcore/locstring.h"
#include "appcore/versiontext.h"
#include "devmodel/callprotocol.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/vyarchive.h"
#include "platform/codepage.h"

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// Brings function blocks into the server and rebuilds the parameter set's description tree from
// them. The blocks come either from an engineering file that the server reads (Import) or from the
// list in a project archive (ReadFunctions); both end in BuildTree, which walks the server's
// entries. The m_bQv108 flag selects the server calls and the tree's form. ImportFunctionBlocks is
// the entry point: it picks the importer, must set its parameter set first, and after a success
// stores the tree as a working copy named in the device descriptor.
CEdgImport g_edgImport;
CProImport g_proImport;

namespace {

enum : unsigned {
    IDS_FB_IMPORT_FAILED = 62556,
    IDS_FB_IMPORT_EDG = 62499,
    IDS_FB_IMPORT_PRO = 62500,
};

// The identity record of function 103 (byte offsets in the data area).
enum : size_t {
    kIdOpVersion = 2,
    kIdConnector = 4,
    kIdPower = 6,
    kIdBus = 8,
    kIdOutput = 12,
    kIdOption = 16,
    kIdSerial = 18,
    kIdSerialSuffix = 22,
    kIdOrderCode = 28,
};

// The strings must match the kinds that BuildTree assigns, since closeBlock looks them up by text.
// A kind absent here would get no item in a Qv108 block.
const char* const kKinds[] = {"CONF", "PARA", "TEXT", "SIGN"}; // the order of a block's items

// The section "FB3" gives "Tree_FB3_0".
std::string TreeRef(const std::string& section)
{
    return "Tree_" + section + "_0";
}

std::string BlockSection(int n)
{
    return "FB" + std::to_string(n);
}

} // namespace

void CFunctionBlockImport::TellFailure(bool bWithFileKind) const
{
    CCorePrompts* pPrompts = GetCorePrompts();
    // Without a prompt object the failure stays silent; callers still see it in the return value
    // 0.
    if (!pPrompts)
        return;
    if (!bWithFileKind) {
        pPrompts->AskMessage(IDS_FB_IMPORT_FAILED, CCorePrompts::kOk);
        return;
    }
    CLocString text, kind;
    text.LoadRes(IDS_FB_IMPORT_FAILED);
    kind.LoadRes(m_bQv108 ? IDS_FB_IMPORT_PRO : IDS_FB_IMPORT_EDG);
    text += kind;
    pPrompts->AskText(text, CCorePrompts::kOk);
}

int CFunctionBlockImport::Import(const std::string& path)
{
    if (!m_pParamSet)
        return 0;
    CParamSet& set = *m_pParamSet;
    int32_t version = 0;
    {
        // The inner scope releases the server before TellFailure shows a message and before
        // BuildTree takes its own lock.
        auto ex = set.m_Server.Lock();
        if (!ex.PutText(0, platform::Utf8ToCp1252(path)))
            version = 0;
        else
            version = ex.Call(m_bQv108 ? ECallFn::ReadProFile : ECallFn::ReadEdgFile, 0);
        // No result and version 0 count as the same failure, so a single test below covers both.
        if (version == callproto::kNoResult)
            version = 0;
    }
    if (version == 0) {
        TellFailure(true);
        return 0;
    }
    m_nDescVersion = version;
    {
        auto ex = set.m_Server.Lock();
        // A failed identity call does not stop the import; the descriptor just keeps the values it
        // had.
        if (ex.Call(ECallFn::ImportedIdentity, 0) == 0) {
            CDeviceType& d = set.m_Device;
            // Holds only for the time being: ImportFunctionBlocks later puts m_nDescVersion here,
            // or 0 after a failure.
            d.m_nOpVersion = ex.GetU16(kIdOpVersion);
            d.m_nConnector = ex.GetU16(kIdConnector);
            d.m_nPower = ex.GetU16(kIdPower);
            d.m_nBus = ex.GetU16(kIdBus);
            d.m_nOutput = ex.GetU16(kIdOutput);
            d.m_nOption = ex.GetU16(kIdOption);
            char serial[32];
            // Number 12345 with suffix 7 becomes "000012345 0007".
            std::snprintf(serial, sizeof serial, "%09ld %04ld", static_cast<long>(ex.GetI32(kIdSerial)),
                          static_cast<long>(ex.GetU16(kIdSerialSuffix)));
            d.m_strSerial = serial;
            d.m_strHwCode =
                platform::Cp1252ToUtf8(ex.GetText(kIdOrderCode, callproto::kIdentitySize - kIdOrderCode));
            // For the Qv98 the seventh character of the order code is taken as a digit, so '3'
            // gives 3. A shorter code gives 0.
            d.m_nHwVersion = m_bQv108 ? 1 : (d.m_strHwCode.size() >= 7 ? d.m_strHwCode[6] - '0' : 0);
        }
    }
    if (!BuildTree()) {
        TellFailure(false);
        return 0;
    }
    return 1;
}

int CFunctionBlockImport::ReadFunctions(CVyArchive& ar)
{
    if (!m_pParamSet)
        return 0;
    CParamSet& set = *m_pParamSet;
    auto fail = [this] {
        TellFailure(false);
        return 0;
    };
    // The device's section is current again afterwards (its path too: the caller reads
    // the device's other sections relative to it).
    const std::string device = ar.GetCurrentPath();
    // Called on success and on failure alike, so the caller finds its section again whatever
    // happened here.
    auto leave = [&ar, &device] { ar.EnterSection(device); };
    if (!ar.EnterSection(".\\Functions")) {
        leave();
        return fail();
    }
    std::string key, value;
    long count = 0;
    // The section must begin with the item "count", and its number must not be zero; otherwise
    // nothing is sent to the server.
    if (!ar.GetNextItem(key, value) || key != "count" || (count = std::strtol(value.c_str(), nullptr, 10)) == 0) {
        leave();
        return fail();
    }
    bool bOk = true;
    {
        auto ex = set.m_Server.Lock();
        // The description is loaded first, then the old blocks are cleared, then the new ones
        // added. The version comes from the device descriptor, through ImportFunctionBlocks.
        if (ex.Call(ECallFn::LoadDescription, m_nDescVersion) != 0)
            bOk = false;
        if (bOk)
            ex.Call(m_bQv108 ? ECallFn::ClearFunctionBlocksQv108 : ECallFn::ClearFunctionBlocksQv98, 0);
        for (long i = 0; bOk && i < count; ++i) {
            // A key is two characters followed by the block number, so "FB12" gives 12. A key
            // shorter than three characters has no number and ends the reading.
            if (!ar.GetNextItem(key, value) || key.size() < 3) {
                bOk = false;
                break;
            }
            const long number = std::strtol(key.c_str() + 2, nullptr, 10);
            const long blockValue = std::strtol(value.c_str(), nullptr, 10);
            std::string name;
            // A Qv108 block takes two items, its value and then its name, so the name must be read
            // here to keep the next pass in step.
            if (m_bQv108) {
                std::string nameKey;
                if (!ar.GetNextItem(nameKey, name)) {
                    bOk = false;
                    break;
                }
            }
            // Clears the whole request, so that a short name is not followed by the rest of a
            // longer one from the previous block.
            ex.Clear(0, 6 + callproto::kTextField);
            ex.PutI32(2, static_cast<int32_t>(blockValue));
            if (m_bQv108)
                ex.PutText(6, platform::Utf8ToCp1252(name), callproto::kTextField);
            if (ex.Call(m_bQv108 ? ECallFn::AddFunctionBlockQv108 : ECallFn::AddFunctionBlockQv98,
                        static_cast<int32_t>(number)) != 0)
                bOk = false;
        }
    }
    // The server lock is already released here, and the section is restored before a failure is
    // reported.
    leave();
    if (!bOk)
        return fail();
    set.SendDeviceIdentity(set.m_Device, false);
    if (!BuildTree())
        return fail();
    return 1;
}

int CFunctionBlockImport::BuildTree()
{
    if (!m_pParamSet)
        return 0;
    CParamSet& set = *m_pParamSet;
    CVyArchive& t = set.m_DescTree;
    t.m_bTrackChanges = m_bQv108 ? 1 : 0;
    t.RemoveAll();
    // Set on both sides of RemoveAll, so the flag holds during the clearing and for the writes
    // that follow.
    t.m_bTrackChanges = m_bQv108 ? 1 : 0;
    const std::string title = m_bQv108 ? "IDS_DEV_DEVICE_40" : "IDS_DEV_DEVICE_16";
    t.OpenSection("ROOT.DATA");
    t.PutString("title", title);
    t.OpenSection("ROOT.VISIBLE");
    t.PutString("title", title);
    t.PutString("item", "FUNC");
    if (!m_bQv108) {
        t.OpenSection("ROOT.EXTOPL");
        t.PutString("title", title);
    }
    t.OpenSection("FUNC");
    t.PutString("title", "IDS_CATEGORY_BLOCK");
    t.PutString("text", "");
    t.PutString("header", "conf");

    // Held until the tree is finished, because the enumeration and the calls on the selected entry
    // build on one another.
    auto ex = set.m_Server.Lock();
    ex.Call(ECallFn::StartEnumeration, 0);
    int nBlock = -1;
    int nBlocks = 0;
    std::set<std::string> kindsOfBlock; // the categories of the current block
    int nTextEntries = 0;               // Qv98: text entries of the current block so far
    // Qv108 only: a block's items are written once its entries have all been seen, in the order of
    // kKinds rather than the order of arrival. The Qv98 writes each item when its kind first
    // appears.
    auto closeBlock = [&]() {
        if (!m_bQv108 || nBlock < 0)
            return;
        t.OpenSection(BlockSection(nBlock));
        for (const char* kind : kKinds)
            if (kindsOfBlock.count(kind))
                t.PutString("item", std::string(kind) + "_FB" + std::to_string(nBlock));
    };
    while (ex.Call(ECallFn::NextEntry, 0) == 0) {
        // The id and text are copied out before further calls, which answer in the same data area:
        // the block type's name later arrives at offset 0, where the id was.
        const int32_t id = ex.GetI32(0);
        const std::string text = platform::Cp1252ToUtf8(ex.GetText(4, callproto::kTextField));
        const size_t bar = text.find('|');
        const std::string name = text.substr(0, bar);
        // "Speed|Area.Drive.PID" gives the name "Speed" and the hierarchy "Area.Drive.PID".
        // Without a bar the whole text is the name and the hierarchy is empty.
        const std::string hierarchy = bar == std::string::npos ? std::string() : text.substr(bar + 1);
        if (ex.Call(ECallFn::SelectEntry, id) != 0)
            return 0;
        const uint32_t type = static_cast<uint32_t>(ex.Call(ECallFn::TypeWord, 0));
        // On the Qv98 the block number is the top ten bits of the id: 0x00C00005 gives 3. The
        // unsigned cast keeps a set top bit from making the number negative.
        const int n = m_bQv108 ? set.GetFunctionBlockNo(id) : static_cast<int>(static_cast<uint32_t>(id) >> 22);
        std::string kind;
        // Tested before the other byte, so it takes precedence: 0x00020600 is TEXT, although its
        // third byte alone would say PARA.
        if (((type >> 8) & 0xFF) == 6) {
            kind = "TEXT";
        } else {
            switch ((type >> 16) & 0xFF) {
            case 1:
                kind = "CONF";
                break;
            case 2:
                kind = "PARA";
                break;
            case 3:
                kind = "SIGN";
                break;
            case 4:
                kind = "Tree";
                break;
            default:
                return 0;
            }
        }
        // A change of number starts a new block, so a block's entries must arrive together. A
        // number that came back later would be counted and headed again.
        if (n != nBlock) {
            // Has to run before nBlock and kindsOfBlock change, as it writes the items of the
            // block just left.
            closeBlock();
            nBlock = n;
            ++nBlocks;
            kindsOfBlock.clear();
            nTextEntries = 0;
            const std::string section = BlockSection(n);
            const std::string ref = TreeRef(section);
            if (m_bQv108) {
                // The hierarchy's elements before its final part: a section each, the
                // last naming the block.
                std::vector<std::string> parts;
                for (size_t from = 0;;) {
                    const size_t dot = hierarchy.find('.', from);
                    parts.push_back(hierarchy.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
                    if (dot == std::string::npos)
                        break;
                    from = dot + 1;
                }
                // An empty hierarchy still yields one empty part, so blocks without a hierarchy
                // also come here and hang directly under the roots.
                if (parts.size() < 2) {
                    t.OpenSection("ROOT.DATA");
                    t.PutString("node", section);
                    t.OpenSection("ROOT.VISIBLE");
                    t.PutString("node", section);
                } else {
                    t.OpenSection("ROOT.DATA");
                    t.PutString("node", parts[0]);
                    t.OpenSection("ROOT.VISIBLE");
                    t.PutString("node", parts[0]);
                    std::string path;
                    std::string parent;
                    // With "Area.Drive.PID" the loop opens "Area" and then "Area.Drive", and the
                    // latter names the block's section. The final part "PID" gets no section of
                    // its own.
                    for (size_t i = 0; i + 1 < parts.size(); ++i) {
                        path = i == 0 ? parts[0] : path + "." + parts[i];
                        if (!parent.empty()) {
                            t.OpenSection(parent);
                            t.PutString("node", path);
                        }
                        t.OpenSection(path);
                        t.PutString("title", "x|" + parts[i]);
                        const bool bLast = i + 2 == parts.size();
                        t.PutString("node", bLast ? section : path + "." + parts[i + 1]);
                        parent = path;
                    }
                }
                t.OpenSection("FUNC");
                t.PutString("value", ref);
                if (ex.Call(ECallFn::FunctionBlockTypeQv108, 0) == -1)
                    return 0;
                const std::string blockName = platform::Cp1252ToUtf8(ex.GetText(0, callproto::kTextField));
                // Kept unsigned so that the text is never negative: a result of -1 is written as
                // 4294967295.
                const uint32_t crc = static_cast<uint32_t>(ex.Call(ECallFn::NodeValue, 0));
                t.OpenSection(section);
                t.PutString("visible", ref);
                t.PutString("hierarchie", hierarchy);
                char buf[512];
                // Block 3 gets "3|TEXT_FB3_0 (" followed by the type name and ")". The buffer cuts
                // a longer title at 511 bytes.
                std::snprintf(buf, sizeof buf, "%d|TEXT_%s_0 (%s)", n, section.c_str(), blockName.c_str());
                t.PutString("title", buf);
                t.PutString("identcrc", std::to_string(crc));
            } else {
                for (const char* root : {"ROOT.DATA", "ROOT.VISIBLE", "ROOT.EXTOPL"}) {
                    t.OpenSection(root);
                    t.PutString("node", section);
                }
                t.OpenSection("FUNC");
                t.PutString("value", ref);
                if (ex.Call(ECallFn::FunctionBlockTypeQv98, 0) == -1)
                    return 0;
                const std::string blockName = platform::Cp1252ToUtf8(ex.GetText(0, callproto::kTextField));
                t.OpenSection(section);
                t.PutString("visible", ref);
                char buf[512];
                std::snprintf(buf, sizeof buf, "%d|Block %d: %s", n, n, blockName.c_str());
                t.PutString("title", buf);
            }
        }
        // Comes after the block's set-up on purpose: a Tree entry can open a new block but adds no
        // category or value.
        if (kind == "Tree")
            continue;
        // The Qv98 lists a block's text entries from its second on.
        if (!m_bQv108 && kind == "TEXT" && ++nTextEntries == 1)
            continue;
        const std::string category = kind + "_FB" + std::to_string(n);
        // insert reports true only the first time a kind appears in the block, so the category's
        // head is written once.
        if (kindsOfBlock.insert(kind).second) {
            t.OpenSection(category);
            t.PutString("visible", TreeRef(category));
            t.PutString("tree", TreeRef(category));
            t.PutString("title", "IDS_CATEGORY_" + kind);
            t.PutString("text", "");
            t.PutString("header", kind);
            if (!m_bQv108) {
                t.OpenSection(BlockSection(n));
                t.PutString("item", category);
            }
        }
        // Opened again because the Qv98 branch above leaves the block's section current, and the
        // previous entry may have been of another kind.
        t.OpenSection(category);
        t.PutString("value", name);
    }
    // The loop closes a block only when the next one starts, so the last one is closed here.
    // Without entries nBlock is still -1 and nothing is written.
    closeBlock();
    set.m_nFunctionCount = nBlocks;
    t.m_strFileType = "Vaskora TreeConfigurationFile";
    t.m_nFileVersion = 1;
    std::string version;
    GetModuleVersionText(nullptr, &version, false);
    t.m_strToolVersion = version;
    t.m_bDataCrypt = 0;
    t.m_bCheckSum = 0;
    t.m_nCheckSum = 0;
    return 1;
}

namespace {

// The user id in the name gives each user a separate folder. Writing and recognising a copy both
// use this path, so they must agree on it.
std::filesystem::path WorkingCopyFolder()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    return base / ("vaskora-trees-" + std::to_string(::getuid()));
}

// The folder of working copies, made when missing; false when it is not the user's own
// private folder.
bool PrivateFolder(const std::filesystem::path& folder)
{
    // An existing entry of that name is accepted for now; the test below decides whether it can be
    // used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    // lstat does not follow a symbolic link, so a link of this name is refused. So is a folder
    // with any group or other permission: 0755 fails, 0700 passes.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return false;
    return true;
}

} // namespace

bool IsTreeWorkingCopy(const std::string& path)
{
    if (path.empty())
        return false;
    const std::filesystem::path p(path);
    const std::string name = p.filename().string();
    // WriteTreeWorkingCopy deletes the old description file only when this holds, so a file from
    // elsewhere is left alone. Folder, prefix and extension must all match the name pattern used
    // there.
    return p.parent_path() == WorkingCopyFolder() && name.rfind("tree-", 0) == 0 && p.extension() == ".vkm";
}

bool WriteTreeWorkingCopy(CParamSet& set)
{
    const std::filesystem::path folder = WorkingCopyFolder();
    if (!PrivateFolder(folder))
        return false;
    std::string name = (folder / "tree-XXXXXX.vkm").string();
    // Replaces the six X characters in name itself, so name is the real path afterwards. The 4 is
    // the length of ".vkm", which stays unchanged.
    const int fd = ::mkstemps(name.data(), 4); // created exclusively, mode 0600
    if (fd < 0)
        return false;
    std::string text;
    bool bOk = set.m_DescTree.WriteToText(text, std::filesystem::path(name).filename().string());
    // write may take only part of the text, so the loop goes on from the bytes already written.
    for (size_t done = 0; bOk && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            bOk = false;
        else
            done += static_cast<size_t>(n);
    }
    // close stands first in the condition, so the descriptor is closed after a failed write too.
    // An error reported by close also counts as a failure.
    bOk = ::close(fd) == 0 && bOk;
    if (!bOk) {
        ::unlink(name.c_str());
        return false;
    }
    // The previous copy goes only after the new one is complete; on an earlier failure the
    // descriptor still names the old file.
    if (IsTreeWorkingCopy(set.m_Device.m_strDescFile))
        ::unlink(set.m_Device.m_strDescFile.c_str());
    set.m_Device.m_strDescFile = name;
    return true;
}

bool ImportFunctionBlocks(CParamSet& set, CVyArchive* pArchive, const std::string& file)
{
    // Device types other than TYPE_QV98 use the Qv108 importer.
    CFunctionBlockImport& imp =
        set.m_Device.m_nType == TYPE_QV98 ? static_cast<CFunctionBlockImport&>(g_edgImport) : g_proImport;
    imp.m_pParamSet = &set;
    int ok = 0;
    if (pArchive) {
        // Only the archive path needs the version beforehand, for LoadDescription. Import receives
        // it from the server.
        imp.m_nDescVersion = set.m_Device.m_nOpVersion;
        ok = imp.ReadFunctions(*pArchive);
    } else {
        ok = imp.Import(file);
    }
    set.m_Device.m_nOpVersion = ok ? imp.m_nDescVersion : 0;
    // The result is not passed on: the import still counts as successful when the copy cannot be
    // written, and m_strDescFile then stays as it was.
    if (ok)
        WriteTreeWorkingCopy(set);
    return ok != 0;
}

void RegisterFunctionBlockImporters()
{
    // CParamSet receives the function as a callback, so the importers are reached through it.
    CParamSet::SetFunctionBlockImporter(&ImportFunctionBlocks);
}
