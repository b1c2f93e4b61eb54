// CArcArena: memory for an archive's sections and texts, handed out in pieces from a few
// large chunks and given back all at once, so that filling an archive does not allocate
// per section or per value.
//
// A piece never moves and stays valid until Release (or the arena's end). One thread at a
// time, with the archive that owns the arena.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CArcArena
{
public:
    CArcArena() = default;
    CArcArena(const CArcArena&) = delete;
    CArcArena& operator=(const CArcArena&) = delete;

    // size bytes aligned to align (a power of two, at most alignof(max_align_t)).
    void* Take(size_t size, size_t align)
    {
        const size_t pad = (align - reinterpret_cast<uintptr_t>(m_pFree) % align) % align;
        if (m_pFree && pad + size <= m_nFree) {
            char* p = m_pFree + pad;
            m_pFree = p + size;
            m_nFree -= pad + size;
            return p;
        }
        return NewChunk(size);
    }
    // size bytes for text (no alignment).
    char* TakeText(size_t size)
    {
        if (size <= m_nFree) {
            char* p = m_pFree;
            m_pFree += size;
            m_nFree -= size;
            return p;
        }
        return NewChunk(size);
    }
    // Frees every piece.
    void Release()
    {
        std::vector<std::unique_ptr<char[]>>().swap(m_Chunks);
        m_pFree = nullptr;
        m_nFree = 0;
        m_nNextChunk = 0;
    }
    bool IsEmpty() const { return m_Chunks.empty(); }

private:
    // A fresh chunk that holds at least size bytes (chunks start aligned for any fundamental type),
    // the first size of them handed out.
    char* NewChunk(size_t size)
    {
        // Chunks grow with the archive, so a small archive stays small and a big one
        // needs few chunks; a piece larger than the next chunk gets one of its own.
        constexpr size_t kFirstChunk = 2048, kMaxChunk = 64 * 1024;
        m_nNextChunk = m_nNextChunk == 0 ? kFirstChunk : std::min(m_nNextChunk * 2, kMaxChunk);
        if (size > m_nNextChunk / 2) {
            // The current chunk keeps serving smaller pieces.
            m_Chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
            return m_Chunks.back().get();
        }
        m_Chunks.push_back(std::make_unique_for_overwrite<char[]>(m_nNextChunk));
        char* p = m_Chunks.back().get();
        m_pFree = p + size;
        m_nFree = m_nNextChunk - size;
        return p;
    }

    std::vector<std::unique_ptr<char[]>> m_Chunks;
    char* m_pFree = nullptr;
    size_t m_nFree = 0;
    size_t m_nNextChunk = 0;
};
