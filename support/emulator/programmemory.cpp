// CProgramMemory: the program memory of a programmer device.
#include "programmemory.h"

// Keeps programs in a fixed table of slots and answers requests made of 16-bit words, whose first
// word holds two letters. All slots draw their segments from one common pool. Init empties the
// table and sets the pool's size, and has to run before the first request. A program is written as
// a header, which clears its slot, followed by its segments one at a time, each appended to the
// last.
void CProgramMemory::Init(int slots, int segments)
{
    m_slots.assign(static_cast<size_t>(slots), Slot{});
    m_nSegments = segments;
}

// Counted afresh from the slots on each call, so clearing a slot gives its segments back with no
// counter to keep in step. With a pool of 20 and programs of 3 and 5 segments, 12 are free.
int CProgramMemory::FreeSegments() const
{
    int used = 0;
    for (const Slot& s : m_slots)
        used += static_cast<int>(s.segments.size());
    return m_nSegments - used;
}

// A refusal is an answer of a single word, the error code, and changes nothing in the memory. what
// is overwritten with a description of the request, to which the program, the segment and the
// reason for a refusal are added.
std::vector<uint16_t> CProgramMemory::Request(const std::vector<uint16_t>& request, int variant, std::string& what)
{
    auto error = [&](uint16_t code, const char* why) {
        what += std::string(" refused (") + why + ")";
        return std::vector<uint16_t>{code};
    };
    if (request.empty())
        return error(kErrBadLength, "empty request");
    const uint16_t code = request[0];
    what = "program request ";
    what += static_cast<char>(code >> 8);
    what += static_cast<char>(code & 0xFF);
    const size_t n = request.size();
    // The program number of requests that name one.
    Slot* slot = nullptr;
    int program = -1;
    // False means only a wrong length. A number outside the table still returns true but leaves
    // slot null, so callers test the length, then slot, then used. The word is read as signed:
    // 0xFFFF is noted as -1 and finds no slot.
    auto needProgram = [&](size_t words) -> bool {
        if (n != words)
            return false;
        program = static_cast<int16_t>(request[1]);
        if (program >= 0 && program < Slots())
            slot = &m_slots[static_cast<size_t>(program)];
        what += " program " + std::to_string(program);
        return true;
    };
    const int headerWords = HeaderWords(variant), segmentWords = SegmentWords(variant);
    switch (code) {
    case RequestWord('P', 'S'): {
        if (n != 1)
            return error(kErrBadLength, "length");
        // Two slots share a word, the even one in the high byte: slot 4 sets 0x100 in word 2 and
        // slot 5 sets 1 there. The 32 words hold 64 slots, which is why the loop stops at 64.
        std::vector<uint16_t> answer(32, 0);
        for (int i = 0; i < Slots() && i < 64; ++i)
            if (m_slots[static_cast<size_t>(i)].used)
                answer[static_cast<size_t>(i / 2)] |= static_cast<uint16_t>(i % 2 == 0 ? 0x100 : 1);
        return answer;
    }
    case RequestWord('S', 'R'):
        if (n != 1)
            return error(kErrBadLength, "length");
        return {static_cast<uint16_t>(FreeSegments())};
    case RequestWord('D', 'A'):
        if (n != 1)
            return error(kErrBadLength, "length");
        for (Slot& s : m_slots)
            s = Slot{};
        return {0};
    case RequestWord('P', 'N'):
    case RequestWord('R', 'P'):
    case RequestWord('D', 'P'): {
        if (!needProgram(2))
            return error(kErrBadLength, "length");
        if (!slot)
            return error(kErrBadProgram, "no such program");
        if (!slot->used)
            return error(kErrEmptySlot, "empty slot");
        if (code == RequestWord('D', 'P')) {
            *slot = Slot{};
            return {0};
        }
        // Works on a copy, so cutting it to 8 words for PN or to the variant's header length for
        // RP leaves the stored header whole.
        std::vector<uint16_t> answer = slot->header;
        answer.resize(code == RequestWord('P', 'N') ? 8 : static_cast<size_t>(headerWords), 0);
        return answer;
    }
    case RequestWord('R', 'S'): {
        if (!needProgram(3))
            return error(kErrBadLength, "length");
        if (!slot)
            return error(kErrBadProgram, "no such program");
        if (!slot->used)
            return error(kErrEmptySlot, "empty slot");
        const int segment = static_cast<int16_t>(request[2]);
        what += " segment " + std::to_string(segment);
        // Segments are numbered from 1 in requests and from 0 in the vector.
        if (segment < 1 || segment > static_cast<int>(slot->segments.size()))
            return error(kErrBadSegment, "no such segment");
        std::vector<uint16_t> answer = {code, static_cast<uint16_t>(program), static_cast<uint16_t>(segment)};
        const std::vector<uint16_t>& record = slot->segments[static_cast<size_t>(segment - 1)];
        // Stored records are padded to 14 words, so this copy stays inside a record written under
        // a variant with fewer words, as long as segmentWords is at most 14.
        answer.insert(answer.end(), record.begin(), record.begin() + segmentWords);
        answer.resize(variant == 2 ? 19 : 12, 0);
        return answer;
    }
    case RequestWord('W', 'P'): {
        if (!needProgram(static_cast<size_t>(2 + headerWords)))
            return error(kErrBadLength, "length");
        if (!slot)
            return error(kErrBadProgram, "no such program");
        // A new program replaces what the slot held.
        *slot = Slot{};
        slot->used = true;
        slot->header.assign(request.begin() + 2, request.end());
        // One stored length for all variants; words the request did not have read back as 0.
        slot->header.resize(19, 0);
        return {static_cast<uint16_t>(program)};
    }
    case RequestWord('W', 'S'): {
        if (!needProgram(static_cast<size_t>(2 + segmentWords)))
            return error(kErrBadLength, "length");
        if (!slot)
            return error(kErrBadProgram, "no such program");
        if (!slot->used)
            return error(kErrEmptySlot, "empty slot");
        // The first word of the record is its type. It is checked, like the free memory, before
        // anything is stored.
        if (request[2] > kLastSegmentType)
            return error(kErrBadSegment, "bad segment type");
        if (FreeSegments() <= 0)
            return error(kErrMemoryFull, "memory full");
        std::vector<uint16_t> record(request.begin() + 2, request.end());
        record.resize(14, 0);
        // The order of the WS requests alone decides the segment's number, which is the new count.
        slot->segments.push_back(record);
        what += " segment " + std::to_string(slot->segments.size());
        return {static_cast<uint16_t>(program)};
    }
    default:
        return error(kErrUnknownRequest, "unknown request");
    }
}
