// CParamSet storage: a device's section of a project archive (descriptor, project
// information, security values, function blocks, entries, attributes, diagnosis block
// and screens), written and read with the server brought into the read state.
#include "devmodel/deviceoptions.h"
#include "devmodel/paramrules.h"
#include "devmodel/paramset.h"
#include "devmodel/passwordprotect.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "platform/textutil.h"

#include <algorithm>

namespace {

// Saves one device's section of a project archive and loads it back. Write stores the set's values
// in the server and reads them back, then WriteAsStored emits the sections one after another, each
// opened relative to the current one. Read finds its sections by full path from the section it
// starts in, fills the entries, sends them to the server and ends with two stores and a refresh.
// Both talk to the server throughout and give false when it is lost, after which neither a
// half-written archive nor a half-read set is to be used.
constexpr const char* kDiagSection = ".\\DeviceDiag "; // the blank belongs to the name

// Between entries the progress window keeps itself alive; without a window shown nothing
// is dispatched.
void PumpProgressWindow(const platform::CProgressSink* pProgress)
{
    if (pProgress && pProgress->IsOpen())
        platform::PumpOnce();
}

} // namespace

bool CParamSet::CheckProjectPassword(const std::string& entered) const
{
    return CPasswordProtect::CheckProjectPassword(m_strProjectPassword, entered);
}

// The store runs first so that the refresh brings back what the server made of this set's values.
// A failed store skips the refresh, and in either failure the archive has not been touched yet.
bool CParamSet::Write(CVyArchive& ar)
{
    // The values are written as the server holds them after storing: without the server
    // nothing is written (the caller keeps the file it had).
    if (!StoreValues() || RefreshFromServer(false) < 0)
        return false;
    return WriteAsStored(ar);
}

bool CParamSet::WriteAsStored(CVyArchive& ar)
{
    // Besides the Security and Functions sections, this flag also forces the Visible section
    // further down.
    const bool fb = m_Device.m_bIsQv98 || m_Device.m_bIsQv108;
    m_Device.WriteToArchive(ar);

    ar.OpenSection(".\\ProjectInfo");
    ar.PutString("Name", m_strName);
    ar.PutString("User", m_strUser);
    ar.PutString("Version", m_strVersion);
    ar.PutDate("CreationDate", m_tCreated);
    ar.PutDate("ChangeDate", m_tChanged);
    ar.PutString("Description", m_strDescription);
    ar.OpenSection("..");

    if (fb) {
        ar.OpenSection(".\\Security");
        // Written as 0 or 1 because Read takes only the value 1 as set.
        ar.PutLong("IsVkdFile", m_bIsVkdFile ? 1 : 0);
        ar.PutString("PasswordDevice", CPasswordProtect::ProtectDevicePassword(m_strDevicePassword));
        ar.PutString("PasswordProject", CPasswordProtect::ProjectPasswordForArchive(m_strProjectPassword));
        ar.OpenSection("..");

        ar.OpenSection(".\\Functions");
        ar.PutLong("count", m_nFunctionCount);
        for (const auto& e : m_Entries) {
            PumpProgressWindow(m_pProgress);
            // An entry with an empty key has no line in this section.
            const std::string key = CParamRules::FunctionBlockKey(e->m_strEntryName);
            if (key.empty())
                continue;
            long value = 0;
            {
                // The call passes only 0, so the entry it asks about is the one Select has just
                // chosen; one exchange spans both so that no other call comes between them. The
                // inner block ends it before the archive is written and before the next entry
                // pumps messages.
                auto ex = m_Server.Lock();
                e->Select();
                value =
                    ex.Call(m_Device.m_bIsQv98 ? ECallFn::FunctionBlockTypeQv98 : ECallFn::FunctionBlockTypeQv108, 0);
            }
            ar.PutLong(key, value);
            if (m_Device.m_bIsQv108) {
                std::string hierarchy;
                // EnterSection moves the tree's current section, from which NextTreeItem may begin
                // a walk, so the position is saved and put back. A key the tree lacks gives an
                // empty hierarchy text, which is still written.
                m_DescTree.PushSection();
                if (m_DescTree.EnterSection(key))
                    m_DescTree.GetString("hierarchie", hierarchy);
                m_DescTree.PopSection();
                ar.PutString(key + "_hierarchie", hierarchy);
            }
        }
        ar.OpenSection("..");
        // The calls in the loop are not checked one by one; a link lost during any of them shows
        // here.
        if (m_Server.IsBroken())
            return false;
    }

    // Read derives this flag in the same way. Save and Load have to agree on it, or the stored
    // values are not found again.
    const bool byRegister = m_Device.m_bIsHlm != 0;
    ar.OpenSection(".\\Entries");
    // One put per entry at most, into lists sized once.
    ar.GetCurrentSection()->Reserve(m_Entries.size(), 0);
    for (const auto& e : m_Entries) {
        PumpProgressWindow(m_pProgress);
        e->Save(ar, byRegister);
    }
    if ((m_Device.m_bIsStandard && !devopt::EditionHalvexEdit()) || fb) {
        // This section lies inside Entries, which is why Read looks for it as Entries\Visible.
        ar.OpenSection(".\\Visible");
        ar.GetCurrentSection()->Reserve(m_Entries.size(), 0);
        for (const auto& e : m_Entries)
            e->SaveAttributes(ar);
        ar.OpenSection("..");
    }
    // From here to the end exactly one section below the device's own is open: Entries at first,
    // then whichever optional one was written last. Each optional part therefore closes its
    // predecessor before opening its own, and the last line closes the remaining one. The size
    // test keeps PutBinary within the block.
    if (m_nDiagLen > 0 && m_pDiagBlock.size() >= static_cast<size_t>(m_nDiagLen)) {
        ar.OpenSection("..");
        ar.OpenSection(kDiagSection);
        ar.PutBinary("Diag", m_pDiagBlock.data(), static_cast<size_t>(m_nDiagLen));
    }
    if (m_Device.m_bIsHlm) {
        ar.OpenSection("..");
        ar.OpenSection(".\\Screens");
        ar.PutLong("Count", m_nScreenCount);
        for (int list = 0; list < 2; ++list) {
            const std::vector<int>& ids = list == 0 ? m_pSupScreens : m_pExtScreens;
            ar.OpenSection(list == 0 ? ".\\Supervisor" : ".\\Extended");
            for (int i = 0; i < m_nScreenCount; ++i) {
                const int id = static_cast<size_t>(i) < ids.size() ? ids[static_cast<size_t>(i)] : 0;
                // Both lists get m_nScreenCount slots even if the vector is shorter. An empty slot
                // is stored as -1 without asking the server, and Read turns it back into 0.
                ar.PutLong(platform::TwoDigits(i), id < 1 ? -1 : m_Server.Call(ECallFn::ScreenToStored, id));
            }
            ar.OpenSection("..");
        }
    }
    ar.OpenSection("..");
    return !m_Server.IsBroken();
}

bool CParamSet::Read(CVyArchive& ar)
{
    // Full paths make each lookup independent of the section the previous one ended in, so nothing
    // has to be closed in between.
    const std::string base = ar.GetCurrentPath();
    auto sub = [&](const char* name) { return ar.EnterSection(base + "\\" + name); };

    if (sub("ProjectInfo")) {
        ar.GetString("Name", m_strName);
        ar.GetString("User", m_strUser);
        ar.GetString("Version", m_strVersion);
        ar.GetDate("CreationDate", m_tCreated);
        ar.GetDate("ChangeDate", m_tChanged);
        ar.GetString("Description", m_strDescription);
    }

    // Gives the entries the server's values first, so that those the archive lacks keep them. The
    // result is not tested here: once the server is lost, the stores at the end fail too.
    RefreshFromServer(false);

    long vkd = 0;
    m_bIsVkdFile = 0;
    if (sub("Security")) {
        m_bIsVkdFile = ar.GetLong("IsVkdFile", vkd) && vkd == 1;
        std::string text;
        // A missing or empty password leaves the one the set already has.
        if (ar.GetString("PasswordDevice", text) && !text.empty())
            m_strDevicePassword = CPasswordProtect::RevealDevicePassword(text);
        if (ar.GetString("PasswordProject", text) && !text.empty())
            m_strProjectPassword = CPasswordProtect::ProjectPasswordFromArchive(text);
    }
    if (devopt::OpenAsTemplate())
        m_bIsVkdFile = 0;

    m_HcModule.clear();
    const bool byRegister = m_Device.m_bIsHlm != 0;
    m_nMissingValues = 0;
    if (sub("Entries")) {
        if (m_pProgress)
            m_pProgress->SetRange(0, static_cast<int>(m_Entries.size()), 1);
        const bool bModular = IsOrsolanModularType(m_Device.m_nType);
        int n = 0;
        for (const auto& e : m_Entries) {
            ReportProgress(++n);
            if (!e->Load(ar, byRegister))
                ++m_nMissingValues;
            // Without lists each entry goes to the server as soon as it is loaded.
            if (!EntryListsOn()) {
                e->Write();
                if (!bModular)
                    Recalculate();
            }
            // Rebuilds m_HcModule from the values just loaded; the tree context and the signal
            // source texts use it. The range test is needed because a number is kept as one byte.
            if (bModular) {
                int module = 0;
                if (CParamRules::MasterModuleNumber(e->m_strEntryName, e->m_nValue, module) && module >= 0 &&
                    module <= 255)
                    m_HcModule.push_back(static_cast<uint8_t>(module));
            }
        }
        if (EntryListsOn()) {
            // The values go to the server in lists. The server's recalculation derives
            // limits and availability from the values it holds and changes no value, and
            // nothing is read between the writes: one recalculation after the last write
            // leaves the server as one after each write does.
            std::vector<CParamEntry*> all;
            all.reserve(m_Entries.size());
            for (const auto& e : m_Entries)
                all.push_back(e.get());
            WriteEntries(all);
            if (!bModular)
                Recalculate();
        }
    } else {
        // With no Entries section, each entry that both save flags mark for storing counts as
        // missing.
        for (const auto& e : m_Entries)
            if (e->m_bSave && e->m_bSaveEnabled)
                ++m_nMissingValues;
    }
    if (sub("Entries\\Visible"))
        for (const auto& e : m_Entries)
            e->LoadAttributes(ar);

    if (m_Device.m_bIsHlm && sub("Screens")) {
        int16_t count = 0;
        ar.GetShort("Count", count);
        // A file may hold more screens than this device has: with 12 stored and room for 8, slots
        // 0 to 7 are read. A negative count reads none.
        count = static_cast<int16_t>(std::clamp<int>(count, 0, m_nScreenCount));
        for (int list = 0; list < 2; ++list) {
            std::vector<int>& ids = list == 0 ? m_pSupScreens : m_pExtScreens;
            if (!sub(list == 0 ? "Screens\\Supervisor" : "Screens\\Extended"))
                continue;
            ids.assign(static_cast<size_t>(std::max(0, m_nScreenCount)), 0);
            for (int i = 0; i < count; ++i) {
                long stored = 0;
                if (!ar.GetLong(platform::TwoDigits(i), stored) || stored <= 0)
                    continue;
                const int32_t id = m_Server.Call(ECallFn::ScreenFromStored, static_cast<int32_t>(stored));
                // The server answers -1 for a stored screen it cannot map, and the slot then stays
                // empty.
                ids[static_cast<size_t>(i)] = id == -1 ? 0 : id;
            }
            CParamRules::CompactScreens(ids.data(), static_cast<int>(ids.size()));
        }
    }
    ar.EnterSection(base);

    // Older type-13 devices kept one set of curve values for all inputs.
    long storedType = m_Device.m_nType, storedVersion = m_Device.m_nOpVersion;
    // The preset values are the device's own, so an archive without these keys converts nothing:
    // the same version cannot be both below 5 and above 4.
    ar.GetLong("DeviceType", storedType);
    ar.GetLong("DeviceOpVersion", storedVersion);
    if (storedType == 13 && storedVersion < 5 && m_Device.m_nOpVersion > 4) {
        for (int i = 1; i <= 8; ++i)
            for (const char* suffix : {"_43", "_2", "_1"})
                for (int to = 602; to <= 605; ++to) {
                    // With stored version 4 and device version 5, input 1 has C600_43.1 copied to
                    // C602_43.1 through C605_43.1, then the same for _2 and _1. Pairs with an
                    // absent entry are skipped.
                    const std::string from = std::string("C600") + suffix;
                    const std::string target = "C" + std::to_string(to) + suffix;
                    CParamEntry* src = FindEntry(from, i);
                    CParamEntry* dst = FindEntry(target, i);
                    if (src && dst) {
                        dst->CopyFrom(*src);
                        dst->Write();
                    }
                }
    }

    // False when the server went away: the caller cannot use the set as read.
    return StoreValues() && StoreValues() && RefreshFromServer(false) >= 0;
}
