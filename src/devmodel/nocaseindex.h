// CNoCaseIndex: finds the position of a name in a list that its owner holds, ignoring
// the case of ASCII letters, without keeping a lower-cased copy of every name.
// One thread at a time, with the owner that holds the names (an archive, a section); it
// stores positions into the owner's list, never pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class CNoCaseIndex
{
public:
    // Hash of a name that ignores the case of ASCII letters.
    static uint32_t Hash(std::string_view name);

    // The position of the name with this hash for which match(pos) holds, or -1.
    template <class Match> long Find(uint32_t hash, const Match& match) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const CSlot& s = m_slots[i];
            if (s.pos == kEmpty)
                return -1;
            if (s.hash == hash && match(s.pos))
                return static_cast<long>(s.pos);
        }
    }
    // As Find; when no name matches, records that the name sits at pos (the caller puts
    // it there) and gives -1.
    template <class Match> long FindOrInsert(uint32_t hash, size_t pos, const Match& match)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        size_t i = hash & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const CSlot& s = m_slots[i];
            if (s.pos == kEmpty)
                break;
            if (s.hash == hash && match(s.pos))
                return static_cast<long>(s.pos);
        }
        m_slots[i] = {hash, static_cast<uint32_t>(pos)};
        ++m_count;
        return -1;
    }
    // Compares two names: 0 when they differ, 1 when they differ only in the case of
    // ASCII letters, 2 when they are the same.
    static int Compare(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return 0;
        // Mostly the same spelling: one block compare settles it.
        if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)
            return 2;
        int result = 2;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x == y)
                continue;
            if (x >= 'A' && x <= 'Z')
                x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<char>(y - 'A' + 'a');
            if (x != y)
                return 0;
            result = 1;
        }
        return result;
    }
    // Records that the name with this hash sits at pos (the caller has made sure it is
    // not there yet).
    void Insert(uint32_t hash, size_t pos);
    void Clear();
    // Clears and gives the slots' memory back.
    void Release();
    // Makes room for n more names without growing on the way.
    void Reserve(size_t n);
    size_t Size() const { return m_count; }

private:
    struct CSlot
    {
        uint32_t hash;
        uint32_t pos;
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    void Rehash(size_t slots);

    std::vector<CSlot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};
