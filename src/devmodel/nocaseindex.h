// CNoCaseIndex: finds the position of a name in a list that its owner holds, ignoring
// the case of ASCII letters, without keeping a lower-cased copy of every name.
#pragma once

#include "platform/paths.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CNoCaseIndex
{
public:
    // Hash of a name that ignores the case of ASCII letters.
    static uint32_t Hash(std::string_view name);

    // The position of name (whose hash is given), or -1; nameAt(pos) is the name held
    // at a position of the owner's list.
    template <class NameAt>
    long Find(std::string_view name, uint32_t hash, const NameAt& nameAt) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const CSlot& s = m_slots[i];
            if (s.pos == kEmpty)
                return -1;
            if (s.hash == hash && platform::EqualsNoCase(nameAt(s.pos), name))
                return static_cast<long>(s.pos);
        }
    }
    // Records that the name with this hash sits at pos (the caller has made sure it is
    // not there yet).
    void Insert(uint32_t hash, size_t pos);
    void Clear();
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
