// The settings store's file: loading it (damaged lines are skipped and listed) and
// writing it, one "[root\\path]" line per key followed by its values as
// "name"="text", "name"=dword:0000002a or "name"=hex:01,ff.
#include "platform/atomicfile.h"
#include "platform/privatefolder.h"
#include "platform/profile.h"
#include "platform/registrynode.h"
#include "platform/regularfile.h"
#include "platform/textutil.h"

#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

using namespace registry_detail;

namespace registry_detail {

// Key names go into the file unquoted as "[path]" lines: a line break in one would end
// the header line and let the rest of the name read as lines of their own.
std::string KeyPathProblem(std::string_view path)
{
    if (path.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return "a line break in the key path";
    size_t depth = 0, length = 0;
    ForEachPart(path, [&](std::string_view part) {
        length += part.size() + (depth ? 1 : 0);
        ++depth;
    });
    if (depth > CRegistry::kMaxKeyDepth)
        return "key path of " + std::to_string(depth) + " levels (at most " + std::to_string(CRegistry::kMaxKeyDepth) +
               ")";
    if (length > CRegistry::kMaxKeyPathLength)
        return "key path of " + std::to_string(length) + " characters (at most " +
               std::to_string(CRegistry::kMaxKeyPathLength) + ")";
    return {};
}

} // namespace registry_detail

namespace {

const char* const kRootNames[3] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};
const char kHexDigits[] = "0123456789abcdef";

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    size_t run = 0; // start of the characters not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const char* escape = nullptr;
        switch (text[i]) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\0':
            escape = "\\0";
            break;
        default:
            continue;
        }
        out.append(text.data() + run, i - run);
        out += escape;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

// Bytes readable behind the end of the loaded text (zero), so that a search through it
// may read whole words up to the end.
constexpr size_t kTextPadding = 8;

// Position of the first byte of p[0, n) that is `a`, `b` or `c` (n when there is none),
// eight bytes at a time. p lies in the loaded text: the word that holds p[n - 1] may be
// read whole.
size_t FindAny(const char* p, size_t n, char a, char b, char c)
{
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t wordA = static_cast<unsigned char>(a) * kOnes;
    const uint64_t wordB = static_cast<unsigned char>(b) * kOnes;
    const uint64_t wordC = static_cast<unsigned char>(c) * kOnes;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        const uint64_t isA = x ^ wordA;
        const uint64_t isB = x ^ wordB;
        const uint64_t isC = x ^ wordC;
        // The lowest marked byte is the first match (marks above it may be false, and
        // so may those of the bytes past the end, which the mask drops).
        uint64_t hit = (((isA - kOnes) & ~isA) | ((isB - kOnes) & ~isB) | ((isC - kOnes) & ~isC)) & kHigh;
        if (n - i < 8)
            hit &= (uint64_t{1} << (8 * (n - i))) - 1;
        if (hit)
            return i + static_cast<size_t>(std::countr_zero(hit) >> 3);
    }
    return n;
}

// Number of characters at p (of n) before the first quote or backslash.
size_t PlainRun(const char* p, size_t n)
{
    return FindAny(p, n, '"', '\\', '\\');
}

// The rest of UnquoteText for a text with escapes: line[start, pos) is plain, line[pos]
// a backslash.
bool UnquoteEscaped(std::string_view line, size_t start, size_t& pos, std::string_view& out, std::string& scratch)
{
    scratch.assign(line.data() + start, pos - start);
    while (pos < line.size()) {
        if (line[pos] == '"') {
            ++pos;
            out = scratch;
            return true;
        }
        // A backslash and the character it escapes.
        if (++pos >= line.size())
            return false;
        switch (const char c = line[pos++]) {
        case 'n':
            scratch += '\n';
            break;
        case 'r':
            scratch += '\r';
            break;
        case '0':
            scratch += '\0';
            break;
        default:
            scratch += c;
        }
        // The run up to the next quote or backslash goes over as it is.
        const size_t run = PlainRun(line.data() + pos, line.size() - pos);
        scratch.append(line.data() + pos, run);
        pos += run;
    }
    return false;
}

// Reads a quoted text starting at line[pos] (which holds the opening quote): `out`
// views it in `line` when it has no escapes (`inLine`), else in `scratch`, which
// receives it unescaped.
inline bool UnquoteText(std::string_view line, size_t& pos, std::string_view& out, std::string& scratch, bool& inLine)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    const size_t start = ++pos;
    pos += PlainRun(line.data() + pos, line.size() - pos);
    if (pos < line.size() && line[pos] == '"') {
        out = line.substr(start, pos++ - start);
        inLine = true;
        return true;
    }
    inLine = false;
    return pos < line.size() && UnquoteEscaped(line, start, pos, out, scratch);
}

// Number of leading bytes a and b share, eight at a time.
size_t CommonPrefix(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return i + static_cast<size_t>(std::countr_zero(x ^ y) >> 3);
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The levels of a key line: where each starts and ends in the line (between the
// brackets), and the length of the key path (below the root) up to its end.
struct SKeyLevels
{
    size_t depth = 0;
    size_t starts[CRegistry::kMaxKeyDepth];
    size_t ends[CRegistry::kMaxKeyDepth];
    size_t lengths[CRegistry::kMaxKeyDepth];
};

// Splits line[from, end) (from: a backslash or the end) into levels after the first
// `levels.depth` ones; false when the key path cannot be stored (KeyPathProblem says
// why).
bool SplitKeyLevels(std::string_view line, size_t from, SKeyLevels& levels)
{
    size_t length = levels.depth ? levels.lengths[levels.depth - 1] : 0;
    size_t start = from + 1;
    while (start < line.size()) {
        // A line holds no line feed; a carriage return or a zero byte is refused as well.
        const size_t end = start + FindAny(line.data() + start, line.size() - start, '\\', '\r', '\0');
        if (end < line.size() && line[end] != '\\')
            return false;
        if (end > start) {
            if (levels.depth == CRegistry::kMaxKeyDepth)
                return false;
            length += end - start + (levels.depth ? 1 : 0);
            levels.starts[levels.depth] = start;
            levels.ends[levels.depth] = end;
            levels.lengths[levels.depth++] = length;
        }
        start = end + 1;
    }
    return length <= CRegistry::kMaxKeyPathLength;
}

// Reads a whole file into a new buffer (left as read, not cleared first) followed by
// kTextPadding zero bytes; false when it cannot be read.
// `info` (when given) receives the file's status as it was opened (errno tells why a
// read failed).
bool ReadFileText(const std::filesystem::path& file, std::unique_ptr<char[]>& text, size_t& size,
                  struct stat* info = nullptr)
{
    // A regular file only, of a size settings may have: a FIFO or a device in its place
    // would wait for ever or never end, and the settings start from their defaults.
    const int err = platform::ReadRegularFile(file, platform::kSettingsFileLimit, text, size, kTextPadding, info);
    errno = err;
    return err == 0;
}

void AppendValue(std::string& out, const CRegistry::Node::Value& v)
{
    AppendQuoted(out, v.Name());
    out += '=';
    switch (v.Type()) {
    case ERegType::String:
        AppendQuoted(out, v.Content());
        break;
    case ERegType::Dword:
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4)
            out += kHexDigits[(v.Dword() >> shift) & 0xF];
        break;
    case ERegType::Binary: {
        out += "hex:";
        const std::string_view bytes = v.Content();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i)
                out += ',';
            out += kHexDigits[static_cast<unsigned char>(bytes[i]) >> 4];
            out += kHexDigits[static_cast<unsigned char>(bytes[i]) & 0xF];
        }
        break;
    }
    }
    out += '\n';
}

// Writes `top` (when `withTop`) and every key below it, each as "[path]" and its values,
// subkeys after their key in name order. Iterative: the depth of the tree never
// reaches the stack.
void WriteTree(std::string& out, const std::string& topPath, const CRegistry::Node& top, bool withTop)
{
    using Node = CRegistry::Node;
    struct Level
    {
        std::vector<const Node*> children;
        size_t next = 0;
        size_t pathLength = 0; // of this level's key in `path`
    };
    std::string path = topPath;
    const auto writeKey = [&](const Node& node) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& v : node.values.Items())
            AppendValue(out, *v);
        out += '\n';
    };
    if (withTop)
        writeKey(top);
    std::vector<Level> stack;
    stack.push_back(Level{top.SortedChildren(), 0, path.size()});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.children.size()) {
            stack.pop_back();
            continue;
        }
        const Node& child = *level.children[level.next++];
        path.resize(level.pathLength);
        path += '\\';
        path += child.name;
        writeKey(child);
        const size_t length = path.size();
        stack.push_back(Level{child.SortedChildren(), 0, length});
    }
}

// The status of a file as CRegistry::SFileStamp.
template <typename Stamp> Stamp MakeStamp(const struct stat& st)
{
    Stamp stamp;
    stamp.valid = true;
    stamp.dev = static_cast<uint64_t>(st.st_dev);
    stamp.ino = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.sec = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
    stamp.csec = static_cast<int64_t>(st.st_ctim.tv_sec);
    stamp.cnsec = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return stamp;
}

} // namespace

std::vector<std::string> CRegistry::GetLoadProblems() const
{
    std::lock_guard lock(m_mutex);
    EnsureLoadedLocked();
    std::vector<std::string> problems = m_loadProblems;
    if (m_loadProblemCount > m_loadProblems.size())
        problems.push_back("and " + std::to_string(m_loadProblemCount - m_loadProblems.size()) + " more damaged lines");
    return problems;
}

void CRegistry::AddLoadProblemLocked(size_t line, const std::string& what) const
{
    if (m_loadProblemCount++ < kMaxLoadProblems)
        m_loadProblems.push_back("line " + std::to_string(line) + ": " + what);
}

void CRegistry::LoadLocked() const
{
    for (auto& root : m_roots) {
        root = std::make_unique<Node>(std::string_view());
    }
    m_loaded = true;
    m_dirty = false;
    m_saveRequested = false;
    m_saveFailed = false;
    m_saveError.clear();
    m_loadProblems.clear();
    m_loadProblemCount = 0;
    // Values view this text where they can: it is kept until the next load.
    m_fileText.reset();
    std::string refused;
    const std::filesystem::path dir = platform::ConfigDir(&refused);
    if (dir.empty()) {
        // No folder to trust: the settings start from their defaults and nothing is
        // read or written (SaveLocked says why).
        m_file.clear();
        m_folderProblem =
            "the settings folder is refused: " + refused + "; the settings start from their defaults and are not saved";
        m_loadProblems.push_back(m_folderProblem);
        ++m_loadProblemCount;
        return;
    }
    m_folderProblem.clear();
    m_file = dir / "registry.txt";
    m_changes.clear();
    m_notedSinceDelete.clear();
    size_t size = 0;
    struct stat st
    {
    };
    m_stamp = {};
    if (!ReadFileText(m_file, m_fileText, size, &st)) {
        if (errno != ENOENT) {
            m_loadProblems.push_back("the settings file could not be read (" +
                                     platform::FileErrorCause(errno, platform::kSettingsFileLimit) +
                                     "); the settings start from their defaults");
            ++m_loadProblemCount;
        }
        return;
    }
    m_stamp = MakeStamp<SFileStamp>(st);
    ParseLocked(std::string_view(m_fileText.get(), size));
}

void CRegistry::ParseLocked(std::string_view data) const
{
    Node* current = nullptr;
    bool skipping = false; // below a key that was skipped: its values go with it
    // The last key line that was taken, with its levels and their keys: the file lists
    // subkeys after their key, so a key line mostly shares all but its last level with
    // the one before, and those are neither split nor looked up again.
    struct
    {
        std::string_view line; // between the brackets
        int root = -1;
        size_t rootEnd = 0;
        SKeyLevels levels;
        Node* nodes[kMaxKeyDepth] = {};
    } chain;
    std::string nameScratch, textScratch; // names and texts with escapes, unescaped
    // Values are added as they come and indexed per key at the end (a name given twice
    // in a key: the later value counts, in the place of the first).
    std::vector<Node*> loadedKeys;
    // Subkeys come in name order in a file the store wrote: each is added without a
    // lookup while it sorts after the one before, and its key indexed at the end.
    std::vector<Node*> parentsToIndex;
    const auto addValue = [&](std::string_view name, bool inFile) -> Node::Value& {
        Node::Value* value = nullptr;
        if (current->AddLoadedValue(name, inFile, value))
            loadedKeys.push_back(current);
        return *value;
    };
    size_t pos = 0, lineNumber = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line(data.data() + pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            current = nullptr;
            skipping = true;
            if (line.back() != ']') {
                AddLoadProblemLocked(lineNumber, "key line without a closing bracket; the key is skipped");
                continue;
            }
            const std::string_view full = line.substr(1, line.size() - 2);
            // The levels this line shares with the last one stay, the rest is split anew.
            SKeyLevels& levels = chain.levels;
            const size_t common = chain.root >= 0 ? CommonPrefix(full, chain.line) : 0;
            if (chain.root >= 0 && common >= chain.rootEnd &&
                (full.size() == chain.rootEnd || full[chain.rootEnd] == '\\')) {
                size_t same = 0;
                while (same < levels.depth && levels.ends[same] <= common &&
                       (full.size() == levels.ends[same] || full[levels.ends[same]] == '\\'))
                    ++same;
                levels.depth = same;
            } else {
                chain.rootEnd = std::min(full.find('\\'), full.size());
                chain.root = -1;
                levels.depth = 0;
                for (int r = 0; r < 3; ++r)
                    if (full.substr(0, chain.rootEnd) == kRootNames[r])
                        chain.root = r;
                if (chain.root < 0) {
                    AddLoadProblemLocked(lineNumber, "key outside the three roots; the key is skipped");
                    continue;
                }
            }
            chain.line = full;
            const size_t same = levels.depth;
            if (!SplitKeyLevels(full, same ? levels.ends[same - 1] : chain.rootEnd, levels)) {
                const std::string_view path = full.substr(std::min(chain.rootEnd + 1, full.size()));
                AddLoadProblemLocked(lineNumber, KeyPathProblem(path) + "; the key and its values are skipped");
                chain.root = -1; // the next key line is split whole
                continue;
            }
            current = same ? chain.nodes[same - 1] : m_roots[chain.root].get();
            for (size_t i = same; i < levels.depth; ++i) {
                bool toIndex = false;
                Node& child =
                    current->MakeLoadedChild(full.substr(levels.starts[i], levels.ends[i] - levels.starts[i]), toIndex);
                if (toIndex)
                    parentsToIndex.push_back(current);
                current = &child;
                chain.nodes[i] = current;
            }
            skipping = false;
            continue;
        }
        if (!current) {
            if (!skipping)
                AddLoadProblemLocked(lineNumber, "value line before the first key; skipped");
            continue;
        }
        size_t p = 0;
        std::string_view name;
        bool nameInFile = false;
        if (!UnquoteText(line, p, name, nameScratch, nameInFile) || p >= line.size() || line[p] != '=') {
            // A damaged line is skipped, the rest of the file still counts.
            AddLoadProblemLocked(lineNumber, "value line without a quoted name and '='; skipped");
            continue;
        }
        ++p;
        const std::string_view rest = line.substr(p);
        if (!rest.empty() && rest.front() == '"') {
            size_t q = 0;
            std::string_view text;
            bool textInFile = false;
            if (UnquoteText(rest, q, text, textScratch, textInFile)) {
                addValue(name, nameInFile).Set(ERegType::String, text, textInFile);
                continue;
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
                addValue(name, nameInFile).SetDword(value);
                continue;
            }
        } else if (rest.rfind("hex:", 0) == 0) {
            bool ok = true;
            const std::string_view hex = rest.substr(4);
            textScratch.clear();
            for (size_t i = 0; i < hex.size(); i += 3) {
                if (i + 1 >= hex.size() || platform::HexDigitValue(hex[i]) < 0 ||
                    platform::HexDigitValue(hex[i + 1]) < 0 || (i + 2 < hex.size() && hex[i + 2] != ',')) {
                    ok = false;
                    break;
                }
                textScratch +=
                    static_cast<char>(platform::HexDigitValue(hex[i]) * 16 + platform::HexDigitValue(hex[i + 1]));
            }
            if (ok) {
                addValue(name, nameInFile).Set(ERegType::Binary, textScratch, false);
                continue;
            }
        }
        AddLoadProblemLocked(lineNumber, "value that does not read as text, dword or hex; skipped");
    }
    for (Node* key : loadedKeys)
        key->IndexLoadedValues();
    for (Node* key : parentsToIndex)
        key->children.IndexAddedInOrder();
}

namespace {

// The lock every writer of the settings file holds from reading the file to replacing it
// (flock on "registry.lock" beside it, made 0600; a writer that cannot make it goes on
// without, and its save reports what stands in the way).
class CSettingsFileLock
{
public:
    explicit CSettingsFileLock(const std::filesystem::path& file)
    {
        m_fd = ::open((file.parent_path() / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~CSettingsFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    CSettingsFileLock(const CSettingsFileLock&) = delete;
    CSettingsFileLock& operator=(const CSettingsFileLock&) = delete;

private:
    int m_fd = -1;
};

using Node = CRegistry::Node;

Node* FindIn(Node* node, std::string_view path)
{
    ForEachPart(path, [&](std::string_view part) {
        if (node)
            node = node->FindChild(part);
    });
    return node;
}

Node* CreateIn(Node* node, std::string_view path)
{
    bool added = false;
    ForEachPart(path, [&](std::string_view part) { node = &node->MakeChild(part, added); });
    return node;
}

void EraseIn(Node* root, std::string_view path)
{
    std::string_view parentPath, last;
    ForEachPart(path, [&](std::string_view part) {
        last = part;
        parentPath = path.substr(0, static_cast<size_t>(part.data() - path.data()));
    });
    if (Node* parent = last.empty() ? nullptr : FindIn(root, parentPath))
        parent->children.Erase(last);
}

} // namespace

bool CRegistry::MergeFileLocked() const
{
    struct stat st
    {
    };
    // Nobody replaced the file since this store read or wrote it: memory holds it all.
    if (m_stamp.valid && ::stat(m_file.c_str(), &st) == 0 && MakeStamp<SFileStamp>(st) == m_stamp)
        return true;
    std::unique_ptr<char[]> text;
    size_t size = 0;
    const bool present = ReadFileText(m_file, text, size, &st);
    if (!present && errno != ENOENT)
        return false; // errno says why
    // The file's content becomes the store's; the changes are taken from the old content,
    // which lives until they are copied.
    std::unique_ptr<Node> old[3];
    for (int r = 0; r < 3; ++r) {
        old[r] = std::move(m_roots[r]);
        m_roots[r] = std::make_unique<Node>(std::string_view());
    }
    const std::unique_ptr<char[]> oldText = std::move(m_fileText);
    m_fileText = std::move(text);
    // Damaged lines of another writer's file are skipped, as a load skips them; what the
    // last load reported stays.
    std::vector<std::string> problems = std::move(m_loadProblems);
    const size_t problemCount = m_loadProblemCount;
    m_loadProblems.clear();
    if (present)
        ParseLocked(std::string_view(m_fileText.get(), size));
    m_loadProblems = std::move(problems);
    m_loadProblemCount = problemCount;
    m_stamp = present ? MakeStamp<SFileStamp>(st) : SFileStamp{};

    for (const SChange& change : m_changes) {
        const int r = static_cast<int>(change.root);
        Node* into = m_roots[r].get();
        switch (change.kind) {
        case EChange::SetValue: {
            // Its content now (a value deleted since is dropped by the deletion noted after).
            const Node* from = FindIn(old[r].get(), change.path);
            const Node::Value* value = from ? from->FindValue(change.name) : nullptr;
            if (!value)
                break;
            Node::Value& copy = CreateIn(into, change.path)->MakeValue(value->Name());
            if (value->Type() == ERegType::Dword)
                copy.SetDword(value->Dword());
            else
                copy.Set(value->Type(), value->Content(), false);
            break;
        }
        case EChange::CreateKey:
            if (FindIn(old[r].get(), change.path))
                CreateIn(into, change.path);
            break;
        case EChange::DeleteValue:
            if (Node* key = FindIn(into, change.path))
                key->values.Erase(change.name);
            break;
        case EChange::DeleteTree:
            EraseIn(into, change.path);
            break;
        }
    }
    return true;
}

bool CRegistry::SaveLocked() const
{
    m_dirty = false;
    m_saveRequested = false;
    if (m_file.empty()) {
        // Nothing will ever be written from this folder: no changes are kept for it.
        m_changes.clear();
        m_notedSinceDelete.clear();
        m_saveFailed = true;
        m_saveError = m_folderProblem;
        return false;
    }
    platform::CreatePrivateFolders(m_file.parent_path());
    const CSettingsFileLock lock(m_file);
    errno = 0;
    if (!MergeFileLocked()) {
        // A file that is there but cannot be read is not written over: it may hold what
        // other programs wrote. The changes wait for the next save.
        const int error = errno;
        m_saveFailed = true;
        m_saveError = "cannot read " + m_file.string();
        if (error != 0)
            m_saveError += ": " + platform::FileErrorCause(error, platform::kSettingsFileLimit);
        return false;
    }
    std::string out = "; Vaskora settings. Written by the program; edit only while it is not running.\n\n";
    for (int r = 0; r < 3; ++r) {
        const Node& root = *m_roots[r];
        WriteTree(out, kRootNames[r], root, !root.values.Empty());
    }
    errno = 0;
    platform::CAtomicFile file;
    m_saveFailed = !(file.Open(m_file, platform::CAtomicFile::kCreateFolders | platform::CAtomicFile::kPrivate) &&
                     file.Write(out) && file.Commit());
    const int error = errno;
    m_saveError.clear();
    if (m_saveFailed) {
        // The folder, not the file, is what usually stands in the way (not writable,
        // or a file in its place); name both the file and the reason.
        m_saveError = "cannot write " + m_file.string();
        if (error != 0)
            m_saveError += ": " + platform::FileErrorCause(error, platform::kSettingsFileLimit);
        return false;
    }
    // Written: the file holds every change, and is this store's until another writer
    // replaces it.
    m_changes.clear();
    m_notedSinceDelete.clear();
    struct stat st
    {
    };
    m_stamp = ::stat(m_file.c_str(), &st) == 0 ? MakeStamp<SFileStamp>(st) : SFileStamp{};
    return true;
}
