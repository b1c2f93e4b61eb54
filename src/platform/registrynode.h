// The tree of the settings store (CRegistry::Node): a key with its values in creation
// order and its subkeys, both found by name ignoring case through a hash index, so that
// a key of many values or subkeys loads and changes in time proportional to its size.
// Shared by the store's calls (registry.cpp) and its file format (registryfile.cpp).
//
// Used only under the store's lock (CRegistry::m_mutex); nothing here locks. A node owns
// its values and subkeys; names and values may view the text of the last load, which the
// store keeps alive (m_fileText) while they do.
#pragma once

#include "platform/paths.h"
#include "platform/registry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// AddressSanitizer builds (GCC names them by a macro, clang by a feature).
#if defined(__SANITIZE_ADDRESS__)
#define VASKORA_REGISTRY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VASKORA_REGISTRY_ASAN 1
#endif
#endif

namespace registry_detail {

// A hash of the lower-case form of a name, eight bytes at a time.
inline size_t HashNoCase(std::string_view s)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    // Sets bit 5 in every byte that holds 'A'..'Z' (bytes of 0x80 and above stay).
    const auto fold = [](uint64_t x) {
        const uint64_t low = x & ~kHigh;
        const uint64_t upper = (low + (0x80 - 'A') * kOnes) & ~(low + (0x80 - 'Z' - 1) * kOnes) & ~x & kHigh;
        return x | (upper >> 2);
    };
    uint64_t h = s.size() * kMul;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        h = (h ^ fold(word)) * kMul;
        h ^= h >> 29;
    }
    if (const size_t rest = s.size() - i) {
        // The last bytes, zero above them: from the last eight bytes of a longer name
        // (no copy of a variable length), byte by byte from a shorter one.
        uint64_t word = 0;
        if (s.size() >= 8) {
            std::memcpy(&word, s.data() + s.size() - 8, 8);
            word >>= 8 * (8 - rest);
        } else {
            for (size_t k = 0; k < rest; ++k)
                word |= static_cast<uint64_t>(static_cast<unsigned char>(s[i + k])) << (8 * k);
        }
        h = (h ^ fold(word)) * kMul;
        h ^= h >> 29;
    }
    // The final mix of MurmurHash3: every bit of the name reaches the low bits.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<size_t>(h ^ (h >> 33));
}

// Names in the order of their lower-case form (the order subkeys are listed and written in).
inline bool LessNoCase(std::string_view a, std::string_view b)
{
    return platform::CompareNoCase(a, b) < 0;
}

// Calls f(part) for every non-empty part of a backslash path, in order.
template <typename F> void ForEachPart(std::string_view path, F&& f)
{
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            f(path.substr(start, end - start));
        start = end + 1;
    }
}

// Why a key path below its root cannot be stored ("" when it can): a line break, or a
// path beyond CRegistry::kMaxKeyDepth or kMaxKeyPathLength (counted as the file writes
// it, empty parts dropped).
std::string KeyPathProblem(std::string_view path);

// Memory for the store's keys and values: blocks of one size, taken from chunks and
// kept for reuse, so that loading a large file costs no heap allocation per key or
// value. Used only under the store's lock (there is one store). Chunks are never given
// back: the pool keeps at most as many blocks as were in use at once, and its chunk
// list stays reachable. Builds with AddressSanitizer use the heap directly, so that it
// still sees every block.
template <size_t kBlockSize> class CBlockPool
{
public:
    void* Allocate()
    {
#ifdef VASKORA_REGISTRY_ASAN
        return ::operator new(kBlockSize);
#else
        if (!m_free)
            Grow();
        FreeBlock* block = m_free;
        m_free = block->next;
        return block;
#endif
    }
    void Release(void* p)
    {
#ifdef VASKORA_REGISTRY_ASAN
        ::operator delete(p);
#else
        auto* block = static_cast<FreeBlock*>(p);
        block->next = m_free;
        m_free = block;
#endif
    }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kStride = (kBlockSize + kAlign - 1) / kAlign * kAlign;
    static constexpr size_t kBlocksPerChunk = 64;

    void Grow()
    {
        // A chunk: the link to the previous chunk, then its blocks.
        auto* chunk = static_cast<char*>(::operator new(kAlign + kStride * kBlocksPerChunk));
        *reinterpret_cast<void**>(chunk) = m_chunks;
        m_chunks = chunk;
        for (size_t i = kBlocksPerChunk; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(chunk + kAlign + i * kStride);
            block->next = m_free;
            m_free = block;
        }
    }

    FreeBlock* m_free = nullptr;
    void* m_chunks = nullptr;
};

// The pool of T's size (one for the whole program, never destroyed).
template <typename T> CBlockPool<sizeof(T)>& PoolOf()
{
    static constinit CBlockPool<sizeof(T)> pool;
    return pool;
}

template <typename T> struct PoolDelete
{
    void operator()(T* p) const
    {
        p->~T();
        PoolOf<T>().Release(p);
    }
};

template <typename T> using PoolPtr = std::unique_ptr<T, PoolDelete<T>>;

template <typename T, typename... Args> PoolPtr<T> MakePooled(Args&&... args)
{
    void* p = PoolOf<T>().Allocate();
    try {
        return PoolPtr<T>(new (p) T(std::forward<Args>(args)...));
    } catch (...) {
        PoolOf<T>().Release(p);
        throw;
    }
}

// An allocator for the item lists: lists of up to four items (most keys have a few
// values and subkeys) take their block from a pool, longer ones from the heap.
template <typename T> struct CSmallListAllocator
{
    using value_type = T;
    static constexpr size_t kPooledItems = 4;

    CSmallListAllocator() = default;
    template <typename U> CSmallListAllocator(const CSmallListAllocator<U>&) {}

    T* allocate(size_t n)
    {
        if (n <= kPooledItems)
            return static_cast<T*>(SmallPool().Allocate());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n <= kPooledItems)
            SmallPool().Release(p);
        else
            ::operator delete(p);
    }
    template <typename U> bool operator==(const CSmallListAllocator<U>&) const { return true; }

private:
    static CBlockPool<kPooledItems * sizeof(T)>& SmallPool()
    {
        static constinit CBlockPool<kPooledItems * sizeof(T)> pool;
        return pool;
    }
};

// Items in the order they were added, each with a name (NameOf(item)) that is unique
// ignoring case. A few items are searched in order; more are found through slots
// (open addressing on a 32-bit HashNoCase) that hold an item's position and its hash,
// so that a probe reads an item only when the hashes match and growing the index never
// reads the items. Adding n items
// costs O(n). Each item is allocated on its own: adding one never moves the others,
// and a key that grows large never asks for one large block after the other.
template <typename T, std::string_view (*NameOf)(const T&)> class CNamedList
{
public:
    const std::vector<PoolPtr<T>, CSmallListAllocator<PoolPtr<T>>>& Items() const { return m_items; }
    size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }

    T* Find(std::string_view name) const
    {
        const size_t pos = PositionOf(name);
        return pos == kNone ? nullptr : m_items[pos].get();
    }

    // The item named `name`; when there is none, `make()` (a PoolPtr<T> to an
    // item of that name) is added at the end. `added` tells which happened.
    template <typename Make> T& FindOrAdd(std::string_view name, Make&& make, bool& added)
    {
        added = false;
        m_bInOrder = false;
        if (m_slots.empty() && m_items.size() < kLinearItems) {
            if (T* item = Find(name))
                return *item;
            added = true;
            return *m_items.emplace_back(make());
        }
        if (m_slots.empty())
            Rehash(kFirstSlots);
        const uint32_t hash = Hash32(name);
        size_t slot = FindSlot(name, hash);
        if (m_slots[slot] != kEmpty)
            return *m_items[Position(m_slots[slot])];
        if ((m_items.size() + 1) * 2 > m_slots.size()) {
            Rehash(m_slots.size() * 2);
            slot = FindSlot(name, hash);
        }
        m_slots[slot] = Slot(m_items.size(), hash);
        added = true;
        return *m_items.emplace_back(make());
    }

    // Loading: when `name` sorts after the last item (LessNoCase) of a list that has
    // only grown in that order, adds make() at the end without a lookup and returns it;
    // nullptr otherwise (the caller looks the name up). `toIndex` tells when the list
    // was indexed until then: the loader calls IndexAddedInOrder once it is done.
    template <typename Make> T* AddLoadedInOrder(std::string_view name, Make&& make, bool& toIndex)
    {
        toIndex = false;
        if (!m_bInOrder || (!m_items.empty() && !LessNoCase(NameOf(*m_items.back()), name))) {
            m_bInOrder = false;
            return nullptr;
        }
        if (!m_bLoading) {
            m_bLoading = true;
            m_slots.clear();
            toIndex = true;
        }
        return m_items.emplace_back(make()).get();
    }

    // Indexes what AddLoadedInOrder added (its names differ: they came in order).
    void IndexAddedInOrder()
    {
        if (!m_bLoading)
            return;
        m_bLoading = false;
        m_slots.clear();
        if (m_items.size() >= kLinearItems)
            Rehash(kFirstSlots);
    }

    // Loading: adds an item at the end without looking for one of its name. True when
    // the list was indexed until then: the loader calls IndexLoaded once it is done.
    bool AddLoaded(PoolPtr<T> item)
    {
        m_bInOrder = false;
        m_items.push_back(std::move(item));
        if (m_bLoading)
            return false;
        m_bLoading = true;
        m_slots.clear();
        return true;
    }

    // Indexes what AddLoaded added, at once: an item whose name came before is given to
    // merge(earlier, later) and dropped, the earlier one keeping its place.
    template <typename Merge> void IndexLoaded(Merge&& merge)
    {
        if (!m_bLoading)
            return;
        m_bLoading = false;
        bool dropped = false;
        if (m_items.size() < kLinearItems) {
            for (size_t i = 1; i < m_items.size(); ++i)
                for (size_t j = 0; j < i; ++j)
                    if (m_items[j] && platform::EqualsNoCase(NameOf(*m_items[j]), NameOf(*m_items[i]))) {
                        merge(*m_items[j], *m_items[i]);
                        m_items[i].reset();
                        dropped = true;
                        break;
                    }
        } else {
            size_t size = kFirstSlots;
            while (size < m_items.size() * 2 + 2)
                size *= 2;
            m_slots.assign(size, kEmpty);
            // The hashes first, then the slots, each asked for a few items ahead: a large
            // index is mostly waiting for memory.
            std::vector<uint32_t> hashes(m_items.size());
            for (size_t i = 0; i < m_items.size(); ++i)
                hashes[i] = Hash32(NameOf(*m_items[i]));
            for (size_t i = 0; i < m_items.size(); ++i) {
                if (i + kAhead < m_items.size())
                    __builtin_prefetch(&m_slots[hashes[i + kAhead] & (size - 1)]);
                const std::string_view name = NameOf(*m_items[i]);
                const uint32_t hash = hashes[i];
                const size_t slot = FindSlot(name, hash);
                if (m_slots[slot] == kEmpty) {
                    m_slots[slot] = Slot(i, hash);
                } else {
                    merge(*m_items[Position(m_slots[slot])], *m_items[i]);
                    m_items[i].reset();
                    dropped = true;
                }
            }
        }
        if (dropped) {
            std::erase(m_items, nullptr);
            m_slots.clear();
            if (m_items.size() >= kLinearItems)
                Rehash(kFirstSlots);
        }
    }

    bool Erase(std::string_view name)
    {
        const size_t pos = PositionOf(name);
        if (pos == kNone)
            return false;
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(pos));
        // The positions behind it moved: index them anew (deleting is rare).
        m_slots.clear();
        if (m_items.size() >= kLinearItems)
            Rehash(kFirstSlots);
        return true;
    }

private:
    static constexpr size_t kLinearItems = 16;
    static constexpr size_t kFirstSlots = 64;
    static constexpr uint64_t kEmpty = 0;
    static constexpr size_t kNone = SIZE_MAX;
    static constexpr size_t kAhead = 16; // items a slot is fetched ahead when indexing

    static uint32_t Hash32(std::string_view name) { return static_cast<uint32_t>(HashNoCase(name)); }
    // A slot: the hash in the high half, the position plus one in the low half.
    static uint64_t Slot(size_t pos, uint32_t hash)
    {
        return (static_cast<uint64_t>(hash) << 32) | (static_cast<uint64_t>(pos) + 1);
    }
    static size_t Position(uint64_t slot) { return static_cast<size_t>((slot & 0xFFFFFFFFull) - 1); }
    static uint32_t HashOf(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }

    size_t PositionOf(std::string_view name) const
    {
        if (m_slots.empty()) {
            for (size_t pos = 0; pos < m_items.size(); ++pos)
                if (platform::EqualsNoCase(NameOf(*m_items[pos]), name))
                    return pos;
            return kNone;
        }
        const uint64_t slot = m_slots[FindSlot(name, Hash32(name))];
        return slot == kEmpty ? kNone : Position(slot);
    }

    size_t FindSlot(std::string_view name, uint32_t hash) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint64_t s = m_slots[slot];
            if (s == kEmpty || (HashOf(s) == hash && platform::EqualsNoCase(NameOf(*m_items[Position(s)]), name)))
                return slot;
        }
    }

    void Rehash(size_t size)
    {
        while (size < m_items.size() * 2 + 2)
            size *= 2;
        std::vector<uint64_t> old(size, kEmpty);
        old.swap(m_slots);
        const size_t mask = size - 1;
        const auto place = [&](uint64_t s) {
            size_t slot = HashOf(s) & mask;
            while (m_slots[slot] != kEmpty)
                slot = (slot + 1) & mask;
            m_slots[slot] = s;
        };
        if (!old.empty()) {
            for (const uint64_t s : old)
                if (s != kEmpty)
                    place(s);
        } else {
            // The hashes first, then the slots, each asked for a few items ahead: a large
            // index is mostly waiting for memory.
            std::vector<uint32_t> hashes(m_items.size());
            for (size_t i = 0; i < m_items.size(); ++i)
                hashes[i] = Hash32(NameOf(*m_items[i]));
            for (size_t i = 0; i < m_items.size(); ++i) {
                if (i + kAhead < m_items.size())
                    __builtin_prefetch(&m_slots[hashes[i + kAhead] & mask]);
                place(Slot(i, hashes[i]));
            }
        }
    }

    std::vector<PoolPtr<T>, CSmallListAllocator<PoolPtr<T>>> m_items;
    std::vector<uint64_t> m_slots; // empty while the items are searched in order
    bool m_bLoading = false;       // items were added that the index does not hold yet
    bool m_bInOrder = true;        // only AddLoadedInOrder has added items
};

} // namespace registry_detail

struct CRegistry::Node
{
    // A value: its name, its type and its content (the text of a string, the bytes of a
    // binary value, the number of a dword). Name and content either view the text of the
    // file the store loaded (which the store keeps while anything may view it), so
    // that loading a value costs no copy, or lie in a buffer of the value's own.
    class Value
    {
    public:
        // `inFile`: the name views the store's file text; otherwise it is copied.
        Value(std::string_view name, bool inFile)
        {
            if (inFile) {
                m_name = name;
            } else {
                m_own.assign(name);
                m_name = m_own;
                m_ownName = true;
            }
        }
        Value(const Value&) = delete;
        Value& operator=(const Value&) = delete;

        std::string_view Name() const { return m_name; }
        ERegType Type() const { return m_type; }
        std::string_view Content() const { return m_content; } // String and Binary
        uint32_t Dword() const { return m_dword; }

        // `inFile`: the content views the store's file text; otherwise it is copied (it
        // may view this value's own buffer).
        void Set(ERegType type, std::string_view content, bool inFile)
        {
            m_type = type;
            m_dword = 0;
            if (inFile && !m_ownName) { // (what a load mostly does)
                m_own.clear();
                m_content = content;
                return;
            }
            std::string own;
            if (m_ownName)
                own.assign(m_name);
            const size_t at = own.size();
            if (!inFile)
                own.append(content);
            m_own.swap(own);
            if (m_ownName)
                m_name = std::string_view(m_own).substr(0, at);
            m_content = inFile ? content : std::string_view(m_own).substr(at);
        }
        void SetDword(uint32_t value)
        {
            Set(ERegType::Dword, {}, true);
            m_dword = value;
        }
        // Takes type and content of `other` (a later value of the same name in a file).
        void TakeFrom(const Value& other)
        {
            if (other.m_type == ERegType::Dword)
                SetDword(other.m_dword);
            else
                Set(other.m_type, other.m_content, other.ContentInFile());
        }

    private:
        bool ContentInFile() const
        {
            const char* own = m_own.data();
            return m_content.empty() || m_content.data() < own || m_content.data() >= own + m_own.size();
        }

        std::string_view m_name;
        std::string_view m_content;
        std::string m_own; // the name when m_ownName, then the content when it is not in the file
        ERegType m_type = ERegType::String;
        uint32_t m_dword = 0;
        bool m_ownName = false;
    };

    explicit Node(std::string_view keyName) : name(keyName) {}

    static std::string_view ValueName(const Value& v) { return v.Name(); }
    static std::string_view NodeName(const Node& node) { return node.name; }

    std::string name;
    registry_detail::CNamedList<Value, &Node::ValueName> values; // creation order (the file's)
    registry_detail::CNamedList<Node, &Node::NodeName> children; // creation order

    Value* FindValue(std::string_view valueName) const { return values.Find(valueName); }

    // The value named `valueName`, added when there is none (`inFile`: the name views the
    // store's file text).
    Value& MakeValue(std::string_view valueName, bool inFile = false)
    {
        bool added = false;
        return values.FindOrAdd(
            valueName, [&] { return registry_detail::MakePooled<Value>(valueName, inFile); }, added);
    }

    // Loading: a value added without a lookup (IndexLoaded merges repeated names). True
    // when this key is to be indexed at the end of the load.
    bool AddLoadedValue(std::string_view valueName, bool inFile, Value*& value)
    {
        auto v = registry_detail::MakePooled<Value>(valueName, inFile);
        value = v.get();
        return values.AddLoaded(std::move(v));
    }
    void IndexLoadedValues()
    {
        values.IndexLoaded([](Value& earlier, const Value& later) { earlier.TakeFrom(later); });
    }

    // Loading: the subkey named `childName`, added without a lookup when it sorts after
    // the subkeys added so far (`toIndex`: this key is to be indexed at the end).
    Node& MakeLoadedChild(std::string_view childName, bool& toIndex)
    {
        const auto make = [&] { return registry_detail::MakePooled<Node>(childName); };
        if (Node* child = children.AddLoadedInOrder(childName, make, toIndex))
            return *child;
        bool added = false;
        return children.FindOrAdd(childName, make, added);
    }

    Node* FindChild(std::string_view childName) const { return children.Find(childName); }

    Node& MakeChild(std::string_view childName, bool& added)
    {
        return children.FindOrAdd(
            childName, [&] { return registry_detail::MakePooled<Node>(childName); }, added);
    }

    // Subkeys in name order (LessNoCase), the order they are listed and written in.
    std::vector<const Node*> SortedChildren() const
    {
        std::vector<const Node*> sorted;
        sorted.reserve(children.Size());
        for (const auto& child : children.Items())
            sorted.push_back(child.get());
        std::sort(sorted.begin(), sorted.end(),
                  [](const Node* a, const Node* b) { return registry_detail::LessNoCase(a->name, b->name); });
        return sorted;
    }
};
