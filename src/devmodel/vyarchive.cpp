// CVyArchive: sections and paths, typed puts and gets, packing and the profile export.
#include "devmodel/vyarchive.h"

#include "devmodel/valueparse.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <cstdio>
#include <new>
#include <cstring>

CVyArchive::CVyArchive()
{
    ResetHeader();
}

CVyArchive::~CVyArchive()
{
    DestroySections();
}

// The sections were built by placement new in m_SectionPool, so their destructors are called by
// hand and must run before the pool gives up its memory. m_pCurSection and m_Stack are not touched
// here; a caller that goes on using the archive has to clear them, as RemoveAll does.
void CVyArchive::DestroySections()
{
    for (CVyArcSection* section : m_Sections)
        section->~CVyArcSection();
    m_Sections.clear();
    m_SectionPool.Release();
    m_Texts.Release();
}

// Resets what describes one file. The sections stay, and so do switches such as m_bEscape,
// m_bCheckSum and m_bTrackChanges.
void CVyArchive::ResetHeader()
{
    m_strFileType = "unknown";
    m_nFileVersion = 1;
    m_strToolVersion = "unknown";
    m_bDataCrypt = 0;
    m_strFileDate.clear();
    m_strFileName.clear();
    m_nCheckSum = 0;
}

void CVyArchive::RemoveAll()
{
    // The sections go first because they may view m_ReadTexts. Header values and switches are
    // kept; ResetHeader is the call for the header.
    DestroySections();
    m_ReadTexts.clear();
    m_Paths.clear();
    m_mapPaths.Clear();
    m_Stack.clear();
    m_pCurSection = nullptr;
    m_strCurPath.clear();
}

// ---------------------------------------------------------------------------------------
// Sections and paths

std::string CVyArchive::ResolvePath(std::string_view path) const
{
    // Only the point is dropped and the backslash kept: with current path "A", ".\B" becomes
    // "A\B". With an empty current path the result would begin with a backslash.
    if (path.size() >= 2 && path[0] == '.' && path[1] == '\\')
        return m_strCurPath + std::string(path.substr(1));
    if (path == "..") {
        // "A\B\C" gives "A\B". A path without a backslash has no parent to cut down to, and ".."
        // is handed back as it is.
        const size_t slash = m_strCurPath.rfind('\\');
        if (slash == std::string::npos)
            return "..";
        return m_strCurPath.substr(0, slash);
    }
    return std::string(path);
}

// The number found is valid for both m_Paths and m_Sections, which grow together in OpenSection. A
// negative result means that no section has this path.
long CVyArchive::FindSection(std::string_view resolved) const
{
    return m_mapPaths.Find(CNoCaseIndex::Hash(resolved),
                           [&](size_t i) { return CNoCaseIndex::Compare(m_Paths[i], resolved) != 0; });
}

// Makes the section current and creates it when the path is new, so it does not fail for an
// unknown path as EnterSection does. An existing section keeps its entries and is not rewound.
bool CVyArchive::OpenSection(std::string_view path)
{
    // Only a relative path needs a text of its own.
    std::string relative;
    std::string_view resolved = path;
    if (path.substr(0, 2) == ".\\" || path == "..") {
        relative = ResolvePath(path);
        resolved = relative;
    }
    // The hash is kept because a new path needs it a second time for the insert.
    const uint32_t hash = CNoCaseIndex::Hash(resolved);
    const long i = m_mapPaths.Find(hash, [&](size_t n) { return CNoCaseIndex::Compare(m_Paths[n], resolved) != 0; });
    if (i >= 0) {
        m_pCurSection = m_Sections[static_cast<size_t>(i)];
    } else {
        // m_bTrackChanges is handed to the section at its creation, so the switch has to be set
        // before the sections it is meant for are opened.
        void* place = m_SectionPool.Take(sizeof(CVyArcSection), alignof(CVyArcSection));
        m_Sections.push_back(new (place) CVyArcSection(m_bTrackChanges != 0, &m_Texts));
        m_Paths.emplace_back(resolved);
        // The index stores the position just filled in both lists, so this has to follow the two
        // appends.
        m_mapPaths.Insert(hash, m_Sections.size() - 1);
        m_pCurSection = m_Sections.back();
    }
    // The current path takes the caller's spelling, while EnterSection takes over the spelling
    // under which the section was created.
    m_strCurPath.assign(resolved);
    return true;
}

bool CVyArchive::EnterSection(std::string_view path)
{
    // Only a relative path needs a text of its own.
    std::string relative;
    std::string_view resolved = path;
    if (path.substr(0, 2) == ".\\" || path == "..") {
        relative = ResolvePath(path);
        resolved = relative;
    }
    // The lookup comes before any change, so after a failed call the current section and path are
    // still the earlier ones.
    const long i = FindSection(resolved);
    if (i < 0)
        return false;
    m_pCurSection = m_Sections[static_cast<size_t>(i)];
    m_strCurPath = m_Paths[static_cast<size_t>(i)];
    m_pCurSection->Rewind();
    return true;
}

bool CVyArchive::PushSection()
{
    if (!m_pCurSection)
        return false;
    // The stored pointer stays good while further sections are opened: m_Sections may reallocate,
    // but it holds only pointers into the pool. RemoveAll empties the stack together with the
    // sections.
    m_Stack.push_back(m_pCurSection);
    return true;
}

bool CVyArchive::PopSection()
{
    if (m_Stack.empty())
        return false;
    // Only the section comes back. m_strCurPath is not part of the stack, so a relative path still
    // starts from the path last opened or entered.
    m_pCurSection = m_Stack.back();
    m_Stack.pop_back();
    return true;
}

// ---------------------------------------------------------------------------------------
// Puts

bool CVyArchive::PutString(std::string_view key, std::string_view text)
{
    if (!m_pCurSection)
        return false;
    m_pCurSection->PutValue(key, text, true, false, PutFlags());
    return true;
}

bool CVyArchive::PutRawString(std::string_view key, std::string_view text)
{
    if (!m_pCurSection)
        return false;
    // The same call as in PutString except for the third argument, which is false here.
    m_pCurSection->PutValue(key, text, false, false, PutFlags());
    return true;
}

// Number texts are formatted into a buffer on the stack and stored from there (they never
// begin with "#", so they are stored as they are).
bool CVyArchive::PutLong(std::string_view key, long value)
{
    char buf[platform::kNumberTextMax];
    return PutString(key, std::string_view(buf, platform::FormatLongTo(value, buf)));
}

bool CVyArchive::PutFloat(std::string_view key, float value)
{
    char buf[platform::kNumberTextMax];
    return PutString(key, std::string_view(buf, platform::FormatFloatG8To(value, buf)));
}

bool CVyArchive::PutDouble(std::string_view key, double value)
{
    return PutString(key, platform::FormatG16(value));
}

bool CVyArchive::PutLongPair(std::string_view key, long a, long b)
{
    // Room for two number texts and the semicolon between them. The length of the first text is
    // also the position of the semicolon: 3 and -7 are stored as "3;-7".
    char buf[2 * platform::kNumberTextMax + 1];
    size_t n = platform::FormatLongTo(a, buf);
    buf[n++] = ';';
    n += platform::FormatLongTo(b, buf + n);
    return PutString(key, std::string_view(buf, n));
}

bool CVyArchive::PutFloatLong(std::string_view key, float x, long b)
{
    char buf[2 * platform::kNumberTextMax + 1];
    size_t n = platform::FormatFloatG8To(x, buf);
    buf[n++] = ';';
    n += platform::FormatLongTo(b, buf + n);
    return PutString(key, std::string_view(buf, n));
}

// Writes local time in the form ParseDateTime reads. tm_mon counts from 0 and tm_year from 1900,
// so mday 5, mon 2 and year 124 start the text with "05.03.2024".
bool CVyArchive::PutDate(std::string_view key, time_t time)
{
    std::tm tm{};
    localtime_r(&time, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return PutString(key, buf);
}

bool CVyArchive::PutBinary(std::string_view key, const void* data, size_t len)
{
    // Empty blocks are refused like missing ones, and so are blocks above kMaxPutBinary, which is
    // 262144 bytes; nothing is stored then.
    if (!m_pCurSection || len == 0 || len > kMaxPutBinary || !data)
        return false;
    m_pCurSection->PutBinary(key, data, len);
    return true;
}

// ---------------------------------------------------------------------------------------
// Gets

bool CVyArchive::GetHeld(std::string_view key, std::string_view& text) const
{
    // Shared by the number and date gets, which parse the held text in place instead of copying it
    // into a string first.
    return m_pCurSection && m_pCurSection->GetHeldText(key, text);
}

bool CVyArchive::GetString(std::string_view key, std::string& text) const
{
    return m_pCurSection && m_pCurSection->GetValue(key, text, m_bEscape != 0, true);
}

bool CVyArchive::GetLong(std::string_view key, long& value) const
{
    std::string_view text;
    int v = 0;
    // Parsing goes into a local, so the caller's value survives a missing key or a bad text and
    // can be preset with a default. ParseInt works in int, so a number outside 32 bits fails even
    // where long is wider.
    if (!GetHeld(key, text) || !ParseInt(text, &v))
        return false;
    value = v;
    return true;
}

bool CVyArchive::GetShort(std::string_view key, int16_t& value) const
{
    long v = 0;
    // The range is checked before the cast: 40000 is refused and does not turn into -25536.
    if (!GetLong(key, v) || v < -32768 || v > 32767)
        return false;
    value = static_cast<int16_t>(v);
    return true;
}

bool CVyArchive::GetDouble(std::string_view key, double& value) const
{
    std::string_view text;
    double v = 0;
    if (!GetHeld(key, text) || !ParseDouble(text, &v))
        return false;
    value = v;
    return true;
}

bool CVyArchive::GetFloat(std::string_view key, float& value) const
{
    double v = 0;
    if (!GetDouble(key, v))
        return false;
    value = static_cast<float>(v);
    return true;
}

bool CVyArchive::GetLongPair(std::string_view key, long& a, long& b) const
{
    std::string_view text;
    if (!GetHeld(key, text))
        return false;
    const size_t semi = text.find(';');
    if (semi == std::string_view::npos)
        return false;
    int va = 0, vb = 0;
    // Both halves have to parse before either result is written, so a and b change together or not
    // at all. The split is at the first semicolon, so "1;2;3" fails on its second half "2;3".
    if (!ParseInt(text.substr(0, semi), &va) || !ParseInt(text.substr(semi + 1), &vb))
        return false;
    a = va;
    b = vb;
    return true;
}

bool CVyArchive::GetFloatLong(std::string_view key, float& x, long& b) const
{
    std::string_view text;
    if (!GetHeld(key, text))
        return false;
    const size_t semi = text.find(';');
    if (semi == std::string_view::npos)
        return false;
    double vx = 0;
    int vb = 0;
    // The counterpart of PutFloatLong, with the float in front of the semicolon; x and b are
    // written only when both halves are good.
    if (!ParseDouble(text.substr(0, semi), &vx) || !ParseInt(text.substr(semi + 1), &vb))
        return false;
    x = static_cast<float>(vx);
    b = vb;
    return true;
}

bool CVyArchive::GetDate(std::string_view key, time_t& time) const
{
    std::string_view held;
    if (!GetHeld(key, held))
        return false;
    // ParseDateTime reads up to a terminating null, which a view need not have, hence the copy.
    const std::string text(held);
    // The result tells only that the key exists: a text that is no valid date sets time to 0 and
    // still gives true.
    ParseDateTime(&time, text.c_str());
    return true;
}

bool CVyArchive::GetBinary(std::string_view key, void* buffer, size_t capacity, size_t& len) const
{
    // Without a section or key len is left alone. From here on it is set, so a false with len 0
    // means that the key holds no block that can be handed out.
    if (!m_pCurSection || !m_pCurSection->HasKey(key))
        return false;
    len = 0;
    const std::vector<uint8_t>* block = m_pCurSection->GetBinary(key);
    if (!block || block->empty() || block->size() > kMaxGetBinary)
        return false;
    if (buffer) {
        // A block of 100 bytes asked for with a capacity of 64 gives false and len 100, so the
        // caller can come back with a larger buffer.
        if (block->size() > capacity) {
            len = block->size();
            return false;
        }
        std::memcpy(buffer, block->data(), block->size());
    }
    len = block->size();
    return true;
}

bool CVyArchive::GetNextEntry(std::string& key, std::string& value)
{
    return m_pCurSection && m_pCurSection->GetNextEntry(key, value);
}

bool CVyArchive::GetNextItem(std::string& key, std::string& value, const char* alternatives)
{
    return m_pCurSection && m_pCurSection->GetNextItem(key, value, alternatives);
}

// ---------------------------------------------------------------------------------------
// Whole archive

void CVyArchive::PackSections()
{
    for (CVyArcSection* section : m_Sections)
        section->Pack();
    // No section views a stored text any more.
    m_Texts.Release();
}

void CVyArchive::UnpackSections()
{
    for (CVyArcSection* section : m_Sections)
        section->Unpack();
}

void CVyArchive::ExportToProfile(std::string_view root) const
{
    CRegistry& reg = CRegistry::Instance();
    // The batch object lives to the end of the function and so spans the writes of all sections.
    CRegistry::CBatch batch(reg);
    for (size_t s = 0; s < m_Sections.size(); ++s) {
        // With root "R" the section "A\B" goes to "R\A\B". Paths and sections share their index,
        // so s serves both.
        const std::string section = std::string(root) + "\\" + m_Paths[s];
        const CVyArcSection& sec = *m_Sections[s];
        for (size_t i = 0; i < sec.GetCount(); ++i) {
            const CVyArcSection::CValue& v = sec.GetEntry(i);
            // Binary entries are left out; only text values reach the profile.
            if (!v.IsBinary())
                reg.WriteProfileString(section, sec.GetName(i), v.text);
        }
    }
}

// The key is tested first, so the archive stays unchanged when it does not exist. Values directly
// under the root go into the section that is current at the call; without one PutString refuses
// them and they are passed over.
bool CVyArchive::ImportFromProfile(std::string_view root)
{
    CRegistry& reg = CRegistry::Instance();
    const std::string key = reg.GetProfileKey(root);
    if (!reg.KeyExists(HKey::CurrentUser, key))
        return false;
    ImportLevel(key, 0);
    return true;
}

// Works through one key: its values first, then its subkeys by recursion. The values have to come
// first because OpenSection changes the current section that PutString writes to.
void CVyArchive::ImportLevel(const std::string& registryKey, int depth)
{
    constexpr size_t kMaxName = 254;
    constexpr int kMaxDepth = 64; // the store cannot hold loops, but stay bounded
    CRegistry& reg = CRegistry::Instance();
    for (const std::string& name : reg.EnumValues(HKey::CurrentUser, registryKey)) {
        // A name that is too long ends the loop for this key, so the values listed after it are
        // not read either.
        if (name.size() > kMaxName)
            break;
        std::string value;
        // Empty texts are not put, so such a name does not appear in the archive.
        if (reg.GetString(HKey::CurrentUser, registryKey, name, value) && !value.empty())
            PutString(name, value);
    }
    // At depth 64 the values are still read, but no further subkeys are followed.
    if (depth < kMaxDepth) {
        for (const std::string& name : reg.EnumKeys(HKey::CurrentUser, registryKey)) {
            if (name.size() > kMaxName)
                break;
            // The first level uses the bare name, since ".\" on an empty current path would give a
            // path beginning with a backslash.
            OpenSection(m_strCurPath.empty() ? name : ".\\" + name);
            ImportLevel(registryKey + "\\" + name, depth + 1);
        }
    }
    EnterSection("..");
}
