// Ostrel's side of the ISO 1745 framing (README.md): the scanner that picks one answer out
// of the bytes a line delivers, and the readers of the answer bodies. Kept apart from the
// line handling so that the fuzz target and the tests reach them without a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrelframe {

inline constexpr size_t kMaxBody = 4096;
inline constexpr int kMaxRecordValues = 10;
inline constexpr int kMaxBlockValues = 100;
inline constexpr int kIdentFloats = 7;
inline constexpr int kIdentBytes = 4 + 4 * kIdentFloats;
inline constexpr int kBlockBytes = 406 + 2 * kMaxBlockValues;
inline constexpr uint8_t kEot = 0x04, kStx = 0x02, kEtx = 0x03, kNak = 0x15;

// Feeds the bytes of one answer: STX body ETX BCC, or a lone NAK. Bytes before STX are
// skipped; a character with bit 7 set, a NAK, a bad BCC or a body above kMaxBody end the
// answer as garbled.
class CAnswerScanner
{
public:
    enum class EState { Need, Answer, Garbled };
    EState Feed(uint8_t c);
    const std::string& Body() const { return m_body; }
    bool SawBytes() const { return m_bSaw; }

private:
    std::string m_body;
    bool m_bInFrame = false;
    bool m_bSaw = false;
    EState m_state = EState::Need;
};

// Readers of answer bodies (after the leading "="). Each is false, and leaves its output
// unchanged, for a body that is not well formed or whose counts exceed the buffer.
bool ParseWord(std::string_view text, int16_t& w);
bool ParseFloat(std::string_view text, float& f);
bool ParseIdent(std::string_view body, uint8_t out[kIdentBytes]);
bool ParseFloatRecord(std::string_view body, float out[kMaxRecordValues]);
bool ParseWordRecord(std::string_view body, int16_t out[kMaxRecordValues]);
// A block answer "tt,ii,nf,f...,nw,w..." into the block record (request type byte 0 kept).
bool ParseBlock(std::string_view body, uint8_t record[kBlockBytes]);

} // namespace ostrelframe
