// Ostrel's answer scanner and answer readers.
#include "ostrelframe.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace ostrelframe {

namespace {

// Recognises one framed answer byte by byte and turns its comma-separated body into numbers or
// fixed-layout records. The scanner holds the only state: it is fed until the state leaves Need,
// and on Answer Body() is the bare text. The readers split that text into views of it, parse into
// locals and write the caller's output as the last step, so a bad field leaves it untouched.
std::vector<std::string_view> Fields(std::string_view text)
{
    std::vector<std::string_view> out;
    if (text.empty())
        return out;
    size_t start = 0;
    for (;;) {
        // Empty fields are kept, so "1,,2" gives three and "1," gives two; the number readers then
        // refuse the empty one.
        const size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

bool ParseInt(std::string_view text, long& v)
{
    if (text.empty())
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

} // namespace

CAnswerScanner::EState CAnswerScanner::Feed(uint8_t c)
{
    // An ended answer is final; the next one needs a fresh scanner.
    if (m_state != EState::Need)
        return m_state;
    m_bSaw = true;
    if (c & 0x80)
        return m_state = EState::Garbled;
    if (!m_bInFrame) {
        if (c == kNak)
            return m_state = EState::Garbled;
        if (c == kStx) {
            m_bInFrame = true;
            m_body.clear();
        }
        return m_state;
    }
    // Inside the frame STX and NAK are stored like other characters, because the BCC may take any
    // 7-bit value.
    m_body.push_back(static_cast<char>(c));
    const size_t size = m_body.size();
    if (size >= 2 && static_cast<uint8_t>(m_body[size - 2]) == kEtx) {
        uint8_t bcc = 0;
        // The sum covers the body and ETX but not STX: for the body "1" it is 0x31 ^ 0x03 = 0x32.
        for (size_t k = 0; k + 1 < size; ++k)
            bcc ^= static_cast<uint8_t>(m_body[k]);
        if (bcc != c)
            return m_state = EState::Garbled;
        m_body.resize(size - 2);
        return m_state = EState::Answer;
    }
    if (size > kMaxBody + 2)
        return m_state = EState::Garbled;
    return m_state;
}

bool ParseWord(std::string_view text, int16_t& w)
{
    long v = 0;
    if (!ParseInt(text, v) || v < -32768 || v > 65535)
        return false;
    // Signed and unsigned spellings are both taken: 65535 ends as -1 and 40000 as -25536.
    w = static_cast<int16_t>(static_cast<uint16_t>(v));
    return true;
}

bool ParseFloat(std::string_view text, float& f)
{
    if (text.empty())
        return false;
    float v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return false;
    f = v;
    return true;
}

bool ParseIdent(std::string_view body, uint8_t out[kIdentBytes])
{
    const auto fields = Fields(body);
    if (fields.size() != static_cast<size_t>(3 + kIdentFloats))
        return false;
    uint8_t tmp[kIdentBytes] = {};
    for (int i = 0; i < 3; ++i) {
        long v = 0;
        if (!ParseInt(fields[static_cast<size_t>(i)], v) || v < 0 || v > 255)
            return false;
        tmp[i] = static_cast<uint8_t>(v);
    }
    for (int i = 0; i < kIdentFloats; ++i) {
        float f = 0;
        if (!ParseFloat(fields[static_cast<size_t>(3 + i)], f))
            return false;
        std::memcpy(tmp + 4 + 4 * i, &f, 4);
    }
    std::memcpy(out, tmp, sizeof tmp);
    return true;
}

template <class T, class P> bool ParseRecord(std::string_view body, T* out, P parse)
{
    const auto fields = Fields(body);
    if (fields.empty() || fields.size() > static_cast<size_t>(kMaxRecordValues))
        return false;
    T values[kMaxRecordValues] = {};
    for (size_t i = 0; i < fields.size(); ++i)
        if (!parse(fields[i], values[i]))
            return false;
    // All ten values are written: "1.5,2" sets two and zeroes the other eight.
    std::copy(values, values + kMaxRecordValues, out);
    return true;
}

bool ParseFloatRecord(std::string_view body, float out[kMaxRecordValues])
{
    return ParseRecord(body, out, [](std::string_view t, float& f) { return ParseFloat(t, f); });
}

bool ParseWordRecord(std::string_view body, int16_t out[kMaxRecordValues])
{
    return ParseRecord(body, out, [](std::string_view t, int16_t& w) { return ParseWord(t, w); });
}

bool ParseBlock(std::string_view body, uint8_t record[kBlockBytes])
{
    const auto fields = Fields(body);
    // The float count shifts what follows: in "5,1,2,1.5,2.5,1,7" nf is 2, so nw is field 5 and
    // its word field 6, seven in all. The tests run left to right, so nf is bounded before it
    // serves as an index.
    long type = 0, instance = 0, nf = 0, nw = 0;
    // Counts beyond the record are refused before anything is read.
    if (fields.size() < 4 || !ParseInt(fields[0], type) || type < 0 || type > 255 || !ParseInt(fields[1], instance) ||
        instance < 0 || instance > 255 || !ParseInt(fields[2], nf) || nf < 0 || nf > kMaxBlockValues ||
        fields.size() < static_cast<size_t>(4 + nf) || !ParseInt(fields[static_cast<size_t>(3 + nf)], nw) || nw < 0 ||
        nw > kMaxBlockValues || fields.size() != static_cast<size_t>(4 + nf + nw))
        return false;
    uint8_t out[kBlockBytes] = {};
    // The final copy covers the whole record, so the caller's byte 0 is carried over here.
    out[0] = record[0];
    out[1] = static_cast<uint8_t>(type);
    out[2] = static_cast<uint8_t>(instance);
    out[3] = static_cast<uint8_t>(nf);
    for (long i = 0; i < nf; ++i) {
        float f = 0;
        if (!ParseFloat(fields[static_cast<size_t>(3 + i)], f))
            return false;
        std::memcpy(out + 4 + 4 * i, &f, 4);
    }
    // Room for 100 floats ends at 4 + 400 = 404, so the words keep their offsets however few
    // floats came; byte 405 stays 0.
    out[404] = static_cast<uint8_t>(nw);
    for (long i = 0; i < nw; ++i) {
        int16_t w = 0;
        if (!ParseWord(fields[static_cast<size_t>(4 + nf + i)], w))
            return false;
        std::memcpy(out + 406 + 2 * i, &w, 2);
    }
    std::memcpy(record, out, sizeof out);
    return true;
}

} // namespace ostrelframe
