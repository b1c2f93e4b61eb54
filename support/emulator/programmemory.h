// CProgramMemory: the program memory of a programmer device behind its mailbox register:
// numbered program slots with a name, a header and segments, sharing a number of segments
// in all. A request (two letters in the first word, then its arguments) gets an answer of
// words; a refused request gets one error word (kErr...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CProgramMemory
{
public:
    // Error words of the device (device error codes 0xF000 and up).
    enum : uint16_t {
        kErrUnknownRequest = 0xF000,
        kErrMemoryFull = 0xF001,
        kErrEmptySlot = 0xF002,
        kErrBadSegment = 0xF003,
        kErrBadProgram = 0xF004,
        kErrBadLength = 0xF005,
    };
    // Record lengths of the two variants: header words (name included) and segment words.
    static constexpr int HeaderWords(int variant) { return variant == 2 ? 19 : 18; }
    static constexpr int SegmentWords(int variant) { return variant == 2 ? 14 : 9; }
    // The longest segment type; 6, 7 and 8 end a program.
    static constexpr int kLastSegmentType = 8;

    void Init(int slots, int segments);
    // One request; `variant` is the record variant (1 or 2) the device reports.
    std::vector<uint16_t> Request(const std::vector<uint16_t>& request, int variant, std::string& what);

    int FreeSegments() const;
    int Slots() const { return static_cast<int>(m_slots.size()); }

private:
    struct Slot
    {
        bool used = false;
        std::vector<uint16_t> header;
        std::vector<std::vector<uint16_t>> segments;
    };
    std::vector<Slot> m_slots;
    int m_nSegments = 0;
};

// Two letters as a request word, the first in the high byte.
constexpr uint16_t RequestWord(char a, char b)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(a) << 8 | static_cast<uint8_t>(b));
}
