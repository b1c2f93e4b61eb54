// CRegistry: loading, the locked key and value calls, batches and saving of the settings
// store.
#include "platform/registry.h"

#include "platform/registrynode.h"

using namespace registry_detail;

namespace {

// Answers key and value calls from a tree of nodes in memory and notes what each change did, so
// that a save can repeat it on a file another writer replaced. A call takes the recursive mutex
// and finds or creates the node, which loads the file on first use. A write then calls
// NoteChangeLocked and after it ChangedLocked, which saves at once, asks the hook or leaves the
// save to the outermost batch. The note must come first, because the save may run inside
// ChangedLocked and a merge carries over noted changes only. The profile calls build a path below
// the current user and go through the same value calls.
bool ValidKeyPath(std::string_view path)
{
    return KeyPathProblem(path).empty();
}

} // namespace

CRegistry::CRegistry() = default;

CRegistry::~CRegistry()
{
    // The program ends: what a save hook still held back goes to the file now.
    std::lock_guard lock(m_mutex);
    if (m_loaded && m_dirty)
        SaveLocked();
}

CRegistry& CRegistry::Instance()
{
    // A function-local static is built once even when threads race here, and its destructor, with
    // the last save, runs at normal program exit.
    static CRegistry instance;
    return instance;
}

std::filesystem::path CRegistry::GetFilePath() const
{
    std::lock_guard lock(m_mutex);
    // m_file is set by the load, so it would be empty before the first use.
    EnsureLoadedLocked();
    return m_file;
}

bool CRegistry::LastSaveFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_saveFailed;
}

std::string CRegistry::GetLastSaveError() const
{
    std::lock_guard lock(m_mutex);
    return m_saveError;
}

void CRegistry::EnsureLoadedLocked() const
{
    // LoadLocked sets m_loaded even when the file cannot be read, so a failed load is not repeated
    // by every call; Reload tries again.
    if (!m_loaded)
        LoadLocked();
}

void CRegistry::Reload()
{
    std::lock_guard lock(m_mutex);
    if (m_loaded && m_dirty)
        SaveLocked(); // changes held back for a save are not dropped
    LoadLocked();
}

bool CRegistry::Save()
{
    std::lock_guard lock(m_mutex);
    // SaveLocked needs m_file and the three root nodes, which a load fills in.
    EnsureLoadedLocked();
    return SaveLocked();
}

bool CRegistry::Flush()
{
    std::lock_guard lock(m_mutex);
    // A failed save has already cleared m_dirty, so m_saveFailed must be tested too for the retry
    // to happen.
    if (!m_loaded || (!m_dirty && !m_saveFailed))
        return true;
    return SaveLocked();
}

bool CRegistry::HasUnsavedChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_dirty;
}

void CRegistry::SetSaveRequestHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_saveHook = std::move(hook);
    // The new hook has not been called yet: with the flag left up, the next change would not reach
    // it.
    m_saveRequested = false;
    // Without a hook, changes are saved at once: those the hook held back as well.
    if (!m_saveHook && m_loaded && m_dirty && m_batchDepth == 0)
        SaveLocked();
}

void CRegistry::NoteChangeLocked(EChange kind, HKey root, std::string_view path, std::string_view name)
{
    if (kind == EChange::SetValue || kind == EChange::CreateKey) {
        // Once between two deletions is enough: the save takes the content from memory.
        std::string id(1, static_cast<char>('0' + static_cast<int>(kind)));
        // Setting "Size" in "Software\App" under CurrentUser gives "00\software\app", a line feed
        // and "size", so another spelling of the same names is the same change.
        id += static_cast<char>('0' + static_cast<int>(root));
        ForEachPart(path, [&](std::string_view part) {
            id += '\\';
            id += platform::ToLowerAscii(part);
        });
        // The callers that get here have refused paths with a line break, so the path cannot run
        // into the value name.
        id += '\n';
        id += platform::ToLowerAscii(name);
        if (!m_notedSinceDelete.insert(std::move(id)).second)
            return;
    } else {
        // Changes are repeated in order, so a set after a deletion needs its own entry. For set,
        // delete, set of one value, all three are noted; without the clearing the last set would
        // be missing and the deletion would win.
        m_notedSinceDelete.clear();
    }
    m_changes.push_back(SChange{kind, root, std::string(path), std::string(name)});
}

void CRegistry::ChangedLocked()
{
    // Marked before the batch test, because the end of the batch saves only when this is set.
    m_dirty = true;
    if (m_batchDepth > 0)
        return;
    if (!m_saveHook) {
        SaveLocked();
    } else if (!m_saveRequested) {
        // Raised before the call: if the hook saved right away, a flag set afterwards would stay
        // up and later changes would not call the hook.
        m_saveRequested = true;
        m_saveHook();
    }
}

CRegistry::CBatch::CBatch(CRegistry& reg) : m_reg(reg)
{
    std::lock_guard lock(m_reg.m_mutex);
    ++m_reg.m_batchDepth;
}

CRegistry::CBatch::~CBatch()
{
    std::lock_guard lock(m_reg.m_mutex);
    // Of two nested batches the inner one takes the depth from 2 to 1 and saves nothing. The outer
    // one saves directly, even with a hook installed.
    if (--m_reg.m_batchDepth == 0 && m_reg.m_dirty)
        m_reg.SaveLocked();
}

// Returns null once a level is missing, and the root itself for a path without parts. The pointer
// must not be used after ChangedLocked or a save: a merge there replaces all the nodes.
CRegistry::Node* CRegistry::FindLocked(HKey root, std::string_view path) const
{
    EnsureLoadedLocked();
    Node* node = m_roots[static_cast<int>(root)].get();
    ForEachPart(path, [&](std::string_view part) {
        if (node)
            node = node->FindChild(part);
    });
    return node;
}

// Makes each missing level on the way. It does not check the path, so callers run ValidKeyPath
// first.
CRegistry::Node* CRegistry::CreateLocked(HKey root, std::string_view path)
{
    EnsureLoadedLocked();
    Node* node = m_roots[static_cast<int>(root)].get();
    bool added = false;
    ForEachPart(path, [&](std::string_view part) { node = &node->MakeChild(part, added); });
    return node;
}

bool CRegistry::CreateKey(HKey root, std::string_view path)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    // Must be asked before CreateLocked, after which the key is there in any case. An existing key
    // causes no save.
    const bool existed = FindLocked(root, path) != nullptr;
    CreateLocked(root, path);
    if (!existed) {
        NoteChangeLocked(EChange::CreateKey, root, path);
        ChangedLocked();
    }
    return true;
}

bool CRegistry::KeyExists(HKey root, std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    return FindLocked(root, path) != nullptr;
}

bool CRegistry::DeleteKey(HKey root, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    // Values do not prevent the deletion, only subkeys do. DeleteTree locks the recursive mutex
    // again, and holding it here keeps another thread from adding a subkey in between.
    if (!node || !node->children.Empty())
        return false;
    return DeleteTree(root, path);
}

bool CRegistry::DeleteTree(HKey root, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    std::string_view parentPath, last;
    ForEachPart(path, [&](std::string_view part) {
        last = part;
        // The parts are views into path, so the pointer difference is an offset. For
        // "Software\App\Options" the last part starts at 13 and the parent path is
        // "Software\App\".
        parentPath = path.substr(0, static_cast<size_t>(part.data() - path.data()));
    });
    if (last.empty())
        return false; // a root cannot be deleted
    Node* parent = FindLocked(root, parentPath);
    if (!parent || !parent->children.Erase(last))
        return false;
    NoteChangeLocked(EChange::DeleteTree, root, path);
    ChangedLocked();
    return true;
}

std::vector<std::string> CRegistry::EnumKeys(HKey root, std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    // A missing key gives an empty list, just like a key without subkeys; KeyExists tells them
    // apart.
    if (const Node* node = FindLocked(root, path))
        for (const Node* child : node->SortedChildren())
            names.push_back(child->name);
    return names;
}

std::vector<std::string> CRegistry::EnumValues(HKey root, std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    if (const Node* node = FindLocked(root, path))
        for (const auto& v : node->values.Items())
            names.emplace_back(v->Name());
    return names;
}

bool CRegistry::GetValueType(HKey root, std::string_view path, std::string_view name, ERegType& type) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v)
        return false;
    type = v->Type();
    return true;
}

bool CRegistry::GetString(HKey root, std::string_view path, std::string_view name, std::string& out) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v || v->Type() != ERegType::String)
        return false;
    // Copied while the lock is held, since the content may be a view of the loaded file text,
    // which a reload frees. On failure `out` keeps what it had.
    out = v->Content();
    return true;
}

bool CRegistry::GetDword(HKey root, std::string_view path, std::string_view name, uint32_t& out) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v || v->Type() != ERegType::Dword)
        return false;
    out = v->Dword();
    return true;
}

bool CRegistry::GetBinary(HKey root, std::string_view path, std::string_view name, std::vector<uint8_t>& out) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v || v->Type() != ERegType::Binary)
        return false;
    const std::string_view bytes = v->Content();
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool CRegistry::SetString(HKey root, std::string_view path, std::string_view name, std::string_view value)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    // The false says that the text does not lie in m_fileText; the loader passes true for text
    // that does. The one SetValue note also covers a key made here, as the merge creates the path
    // again.
    CreateLocked(root, path)->MakeValue(name).Set(ERegType::String, value, false);
    NoteChangeLocked(EChange::SetValue, root, path, name);
    ChangedLocked();
    return true;
}

bool CRegistry::SetDword(HKey root, std::string_view path, std::string_view name, uint32_t value)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    CreateLocked(root, path)->MakeValue(name).SetDword(value);
    NoteChangeLocked(EChange::SetValue, root, path, name);
    ChangedLocked();
    return true;
}

bool CRegistry::SetBinary(HKey root, std::string_view path, std::string_view name, const void* data, size_t size)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    // Null data counts as empty whatever the size says, and an empty binary value is stored.
    const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
    CreateLocked(root, path)->MakeValue(name).Set(ERegType::Binary, bytes, false);
    NoteChangeLocked(EChange::SetValue, root, path, name);
    ChangedLocked();
    return true;
}

bool CRegistry::DeleteValue(HKey root, std::string_view path, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    if (!node)
        return false;
    // The key stays, even when this was its last value.
    if (!node->values.Erase(name))
        return false;
    NoteChangeLocked(EChange::DeleteValue, root, path, name);
    ChangedLocked();
    return true;
}

void CRegistry::SetProfileRoot(std::string_view company, std::string_view application)
{
    std::lock_guard lock(m_mutex);
    // Stored settings are not moved: only profile calls made from now on use the new names.
    m_company = std::string(company);
    m_application = std::string(application);
}

std::string CRegistry::GetProfileKey(std::string_view section) const
{
    std::lock_guard lock(m_mutex);
    std::string key = "Software\\";
    if (!m_company.empty())
        key += m_company + "\\";
    key += m_application;
    if (!section.empty()) {
        key += '\\';
        key += section;
    }
    return key;
}

std::string CRegistry::GetProfileString(std::string_view section, std::string_view entry, std::string_view def) const
{
    std::string value;
    // The default also stands in for a value of another type. GetProfileKey has released the lock
    // before GetString takes it.
    if (GetString(HKey::CurrentUser, GetProfileKey(section), entry, value))
        return value;
    return std::string(def);
}

int CRegistry::GetProfileInt(std::string_view section, std::string_view entry, int def) const
{
    uint32_t value = 0;
    if (GetDword(HKey::CurrentUser, GetProfileKey(section), entry, value))
        return static_cast<int>(value);
    return def;
}

bool CRegistry::GetProfileBinary(std::string_view section, std::string_view entry, std::vector<uint8_t>& out) const
{
    return GetBinary(HKey::CurrentUser, GetProfileKey(section), entry, out);
}

bool CRegistry::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value)
{
    return SetString(HKey::CurrentUser, GetProfileKey(section), entry, value);
}

bool CRegistry::WriteProfileInt(std::string_view section, std::string_view entry, int value)
{
    // A negative number keeps its bits: -1 is stored as 0xffffffff, and GetProfileInt casts it
    // back to -1.
    return SetDword(HKey::CurrentUser, GetProfileKey(section), entry, static_cast<uint32_t>(value));
}

bool CRegistry::WriteProfileBinary(std::string_view section, std::string_view entry, const void* data, size_t size)
{
    return SetBinary(HKey::CurrentUser, GetProfileKey(section), entry, data, size);
}

bool CRegistry::DeleteProfileValue(std::string_view section, std::string_view entry)
{
    return DeleteValue(HKey::CurrentUser, GetProfileKey(section), entry);
}
