#include "platform/registry.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/textutil.h"

#include <cerrno>
#include <cstring>
#include <map>

struct CRegistry::Node
{
    struct Value
    {
        std::string name;
        ERegType type = ERegType::String;
        std::string text;          // String
        uint32_t dword = 0;        // Dword
        std::vector<uint8_t> data; // Binary
    };

    std::string name;
    std::map<std::string, std::unique_ptr<Node>> children; // by lower-case name
    std::vector<Value> values;                             // creation order

    Value* FindValue(std::string_view valueName)
    {
        for (Value& v : values)
            if (platform::EqualsNoCase(v.name, valueName))
                return &v;
        return nullptr;
    }
    Value& MakeValue(std::string_view valueName)
    {
        if (Value* v = FindValue(valueName))
            return *v;
        Value v;
        v.name = std::string(valueName);
        values.push_back(std::move(v));
        return values.back();
    }
};

namespace {

const char* const kRootNames[3] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};

std::vector<std::string_view> SplitKey(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Key names go into the file unquoted as "[path]" lines: a line break in one would end
// the header line and let the rest of the name read as lines of their own.
bool ValidKeyPath(std::string_view path)
{
    return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string QuoteText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted text starting at line[pos] (which holds the opening quote).
bool UnquoteText(std::string_view line, size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (++pos >= line.size())
                return false;
            c = line[pos];
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            default:
                out += c;
            }
        } else {
            out += c;
        }
    }
    return false;
}

void WriteNode(std::string& out, const std::string& path, const CRegistry::Node& node)
{
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& v : node.values) {
        out += QuoteText(v.name);
        out += '=';
        switch (v.type) {
        case ERegType::String:
            out += QuoteText(v.text);
            break;
        case ERegType::Dword:
            out += "dword:" + platform::FormatHex(v.dword, 8, false);
            break;
        case ERegType::Binary:
            out += "hex:";
            for (size_t i = 0; i < v.data.size(); ++i) {
                if (i)
                    out += ',';
                out += platform::FormatHex(v.data[i], 2, false);
            }
            break;
        }
        out += '\n';
    }
    out += '\n';
    for (const auto& [lower, child] : node.children)
        WriteNode(out, path + "\\" + child->name, *child);
}

} // namespace

CRegistry::CRegistry() = default;
CRegistry::~CRegistry() = default;

CRegistry& CRegistry::Instance()
{
    static CRegistry instance;
    return instance;
}

std::filesystem::path CRegistry::GetFilePath() const
{
    std::lock_guard lock(m_mutex);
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
    if (!m_loaded)
        LoadLocked();
}

void CRegistry::Reload()
{
    std::lock_guard lock(m_mutex);
    LoadLocked();
}

void CRegistry::LoadLocked() const
{
    for (auto& root : m_roots) {
        root = std::make_unique<Node>();
    }
    m_loaded = true;
    m_saveFailed = false;
    m_saveError.clear();
    m_file = platform::ConfigDir() / "registry.txt";
    std::string data;
    if (!platform::ReadWholeFile(m_file, data))
        return;

    Node* current = nullptr;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos)
            end = data.size();
        std::string_view line(data.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            current = nullptr;
            if (line.back() != ']')
                continue;
            const std::string_view full = line.substr(1, line.size() - 2);
            const size_t slash = full.find('\\');
            const std::string_view rootName = full.substr(0, slash);
            for (int r = 0; r < 3; ++r) {
                if (rootName == kRootNames[r]) {
                    const std::string_view rest =
                        slash == std::string_view::npos ? std::string_view() : full.substr(slash + 1);
                    current = const_cast<CRegistry*>(this)->CreateLocked(static_cast<HKey>(r), rest);
                }
            }
            continue;
        }
        if (!current)
            continue;
        size_t p = 0;
        std::string name;
        if (!UnquoteText(line, p, name) || p >= line.size() || line[p] != '=')
            continue; // a damaged line is skipped, the rest of the file still counts
        ++p;
        const std::string_view rest = line.substr(p);
        if (!rest.empty() && rest.front() == '"') {
            std::string text;
            size_t q = 0;
            if (UnquoteText(rest, q, text)) {
                auto& v = current->MakeValue(name);
                v.type = ERegType::String;
                v.text = std::move(text);
            }
        } else if (rest.rfind("dword:", 0) == 0) {
            const std::string_view hex = rest.substr(6);
            uint32_t value = 0;
            bool ok = !hex.empty() && hex.size() <= 8;
            for (char c : hex) {
                const int d = platform::HexDigitValue(c);
                if (d < 0)
                    ok = false;
                value = (value << 4) | static_cast<uint32_t>(d < 0 ? 0 : d);
            }
            if (ok) {
                auto& v = current->MakeValue(name);
                v.type = ERegType::Dword;
                v.dword = value;
            }
        } else if (rest.rfind("hex:", 0) == 0) {
            std::vector<uint8_t> bytes;
            bool ok = true;
            const std::string_view hex = rest.substr(4);
            for (size_t i = 0; i < hex.size(); i += 3) {
                if (i + 1 >= hex.size() || platform::HexDigitValue(hex[i]) < 0 ||
                    platform::HexDigitValue(hex[i + 1]) < 0 || (i + 2 < hex.size() && hex[i + 2] != ',')) {
                    ok = false;
                    break;
                }
                bytes.push_back(
                    static_cast<uint8_t>(platform::HexDigitValue(hex[i]) * 16 + platform::HexDigitValue(hex[i + 1])));
            }
            if (ok) {
                auto& v = current->MakeValue(name);
                v.type = ERegType::Binary;
                v.data = std::move(bytes);
            }
        }
    }
}

bool CRegistry::SaveLocked() const
{
    std::string out = "; Vaskora settings. Written by the program; edit only while it is not running.\n\n";
    for (int r = 0; r < 3; ++r) {
        const Node& root = *m_roots[r];
        if (!root.values.empty())
            WriteNode(out, kRootNames[r], root);
        else
            for (const auto& [lower, child] : root.children)
                WriteNode(out, std::string(kRootNames[r]) + "\\" + child->name, *child);
    }
    errno = 0;
    m_saveFailed = !platform::WriteFileAtomic(m_file, out);
    const int error = errno;
    m_saveError.clear();
    if (m_saveFailed) {
        // The folder, not the file, is what usually stands in the way (not writable,
        // or a file in its place); name both the file and the reason.
        m_saveError = "cannot write " + m_file.string();
        if (error != 0)
            m_saveError += std::string(": ") + std::strerror(error);
    }
    return !m_saveFailed;
}

bool CRegistry::Save()
{
    std::lock_guard lock(m_mutex);
    EnsureLoadedLocked();
    return SaveLocked();
}

void CRegistry::ChangedLocked()
{
    if (m_batchDepth > 0)
        m_pendingSave = true;
    else
        SaveLocked();
}

CRegistry::CBatch::CBatch(CRegistry& reg) : m_reg(reg)
{
    std::lock_guard lock(m_reg.m_mutex);
    ++m_reg.m_batchDepth;
}

CRegistry::CBatch::~CBatch()
{
    std::lock_guard lock(m_reg.m_mutex);
    if (--m_reg.m_batchDepth == 0 && m_reg.m_pendingSave) {
        m_reg.m_pendingSave = false;
        m_reg.SaveLocked();
    }
}

CRegistry::Node* CRegistry::FindLocked(HKey root, std::string_view path) const
{
    EnsureLoadedLocked();
    Node* node = m_roots[static_cast<int>(root)].get();
    for (const std::string_view part : SplitKey(path)) {
        const auto it = node->children.find(platform::ToLowerAscii(part));
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

CRegistry::Node* CRegistry::CreateLocked(HKey root, std::string_view path)
{
    EnsureLoadedLocked();
    Node* node = m_roots[static_cast<int>(root)].get();
    for (const std::string_view part : SplitKey(path)) {
        auto& slot = node->children[platform::ToLowerAscii(part)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = std::string(part);
        }
        node = slot.get();
    }
    return node;
}

bool CRegistry::CreateKey(HKey root, std::string_view path)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    const bool existed = FindLocked(root, path) != nullptr;
    CreateLocked(root, path);
    if (!existed)
        ChangedLocked();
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
    if (!node || !node->children.empty())
        return false;
    return DeleteTree(root, path);
}

bool CRegistry::DeleteTree(HKey root, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    auto parts = SplitKey(path);
    if (parts.empty())
        return false; // a root cannot be deleted
    const std::string_view last = parts.back();
    parts.pop_back();
    EnsureLoadedLocked();
    Node* parent = m_roots[static_cast<int>(root)].get();
    for (const std::string_view part : parts) {
        const auto it = parent->children.find(platform::ToLowerAscii(part));
        if (it == parent->children.end())
            return false;
        parent = it->second.get();
    }
    if (parent->children.erase(platform::ToLowerAscii(last)) == 0)
        return false;
    ChangedLocked();
    return true;
}

std::vector<std::string> CRegistry::EnumKeys(HKey root, std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    if (const Node* node = FindLocked(root, path))
        for (const auto& [lower, child] : node->children)
            names.push_back(child->name);
    return names;
}

std::vector<std::string> CRegistry::EnumValues(HKey root, std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    if (const Node* node = FindLocked(root, path))
        for (const auto& v : node->values)
            names.push_back(v.name);
    return names;
}

bool CRegistry::GetValueType(HKey root, std::string_view path, std::string_view name, ERegType& type) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v)
        return false;
    type = v->type;
    return true;
}

bool CRegistry::GetString(HKey root, std::string_view path, std::string_view name, std::string& out) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v || v->type != ERegType::String)
        return false;
    out = v->text;
    return true;
}

bool CRegistry::GetDword(HKey root, std::string_view path, std::string_view name, uint32_t& out) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v || v->type != ERegType::Dword)
        return false;
    out = v->dword;
    return true;
}

bool CRegistry::GetBinary(HKey root, std::string_view path, std::string_view name, std::vector<uint8_t>& out) const
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    const Node::Value* v = node ? node->FindValue(name) : nullptr;
    if (!v || v->type != ERegType::Binary)
        return false;
    out = v->data;
    return true;
}

bool CRegistry::SetString(HKey root, std::string_view path, std::string_view name, std::string_view value)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    auto& v = CreateLocked(root, path)->MakeValue(name);
    v.type = ERegType::String;
    v.text = std::string(value);
    v.data.clear();
    ChangedLocked();
    return true;
}

bool CRegistry::SetDword(HKey root, std::string_view path, std::string_view name, uint32_t value)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    auto& v = CreateLocked(root, path)->MakeValue(name);
    v.type = ERegType::Dword;
    v.dword = value;
    v.text.clear();
    v.data.clear();
    ChangedLocked();
    return true;
}

bool CRegistry::SetBinary(HKey root, std::string_view path, std::string_view name, const void* data, size_t size)
{
    if (!ValidKeyPath(path))
        return false;
    std::lock_guard lock(m_mutex);
    auto& v = CreateLocked(root, path)->MakeValue(name);
    v.type = ERegType::Binary;
    const auto* bytes = static_cast<const uint8_t*>(data);
    v.data.assign(bytes, bytes + (bytes ? size : 0));
    v.text.clear();
    ChangedLocked();
    return true;
}

bool CRegistry::DeleteValue(HKey root, std::string_view path, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    Node* node = FindLocked(root, path);
    if (!node)
        return false;
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
        if (platform::EqualsNoCase(it->name, name)) {
            node->values.erase(it);
            ChangedLocked();
            return true;
        }
    }
    return false;
}

void CRegistry::SetProfileRoot(std::string_view company, std::string_view application)
{
    std::lock_guard lock(m_mutex);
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
