// The trend text file of CTrendRecorder: writing, reading, and the imports of CSV
// recordings and control records. Numbers are written and read without the C locale.
#include "online/trendrecorder.h"

#include "devmodel/textfile.h"
#include "online/trendtime.h"
#include "platform/atomicfile.h"
#include "platform/numtext.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

// ReadTrendFile copies this list into m_strCycleList and then looks the file's cycle up by
// comparing text, so entries must stay plain decimal milliseconds without blanks or leading zeros.
const char* const CTrendRecorder::kFileCycleList =
    "20;50;60;100;120;200;240;480;500;960;1000;1920;2000;3840;4000;5000;7680;8000;10000;15360;16000;20000;32000;"
    "64000";

namespace {

constexpr const char* kMarker = "%Vaskora Trend%";

// Compares the raw bits, because the marker for a missing sample is a bit pattern and the result
// must not depend on how floats compare. memcpy reads those bits without breaking the aliasing
// rules.
bool ValueMissing(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits == VYTREND_MISSING_ANALOG_BITS;
}

// A line with n semicolons gives n + 1 fields, empty ones included: "a;;b" gives "a", "" and "b",
// and an empty line gives one empty field. The views point into the caller's text and are valid
// only until that string changes or is read into again.
void Split(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
    size_t pos = 0;
    for (;;) {
        const size_t end = line.find(';', pos);
        if (end == std::string_view::npos) {
            out.push_back(line.substr(pos));
            return;
        }
        out.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Lets a reader demand the exact field count before Split, so that the fixed indices it then uses
// on the field list are in range.
size_t CountSemicolons(std::string_view line)
{
    size_t n = 0;
    for (char c : line)
        n += c == ';';
    return n;
}

// Both limits are inclusive. `out` is written only on success, so a caller's value survives a bad
// or out-of-range text.
bool ReadInt(std::string_view text, long long lo, long long hi, long long& out)
{
    long long v = 0;
    if (!platform::ParseLong(text, v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// A number with a point or a comma as decimal separator; never inf or nan.
bool ReadNumber(std::string_view text, double& out)
{
    double v = 0;
    if (!platform::ParseDoubleText(text, v, true) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The same for the many values of the data lines: the comma replaced in a small copy,
// and a number required to begin with a digit or a point (no inf, nan or hex).
bool ReadSampleValue(std::string_view text, float& out)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    // std::from_chars accepts a leading minus but no plus, so the plus is dropped here.
    if (p < end && *p == '+')
        ++p;
    const size_t n = static_cast<size_t>(end - p);
    const size_t lead = n > 0 && *p == '-' ? 1 : 0;
    // The limit of 63 characters keeps the copy inside buf, and the check of the first character
    // after a minus keeps words such as "inf" and "nan" away from from_chars, which would accept
    // them.
    if (n <= lead || n > 63 || !((p[lead] >= '0' && p[lead] <= '9') || p[lead] == '.' || p[lead] == ','))
        return false;
    // One pass: copy, turn the one decimal separator into a point.
    char buf[64];
    bool separator = false;
    for (size_t k = 0; k < n; ++k) {
        char c = p[k];
        if (c == ',' || c == '.') {
            // A second separator fails the value, so a text with a thousands mark such as
            // "1.234,5" is refused instead of being read as some other number.
            if (separator)
                return false;
            separator = true;
            c = '.';
        }
        buf[k] = c;
    }
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    // The parse must end exactly at the end of the copy, otherwise "12abc" would pass as 12. The
    // limit of 3.4e38 lies just below the largest float, so the cast that follows cannot overflow.
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    out = static_cast<float>(v);
    return true;
}

// A digital state 0..255 in decimal.
bool ReadState(std::string_view text, uint8_t& out)
{
    // Short cut for the usual single digit. Everything else goes through from_chars, and what that
    // refuses or finds above 255 gets a second try in ReadInt, which applies the same range.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
        out = static_cast<uint8_t>(text[0] - '0');
        return true;
    }
    unsigned v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v > 255) {
        long long w = 0;
        if (!ReadInt(text, 0, 255, w)) // blanks around it
            return false;
        v = static_cast<unsigned>(w);
    }
    out = static_cast<uint8_t>(v);
    return true;
}

// The size is checked while the value is still a double, since narrowing one beyond the float
// range is undefined.
bool ReadFloat(std::string_view text, float& out)
{
    double v = 0;
    if (!ReadNumber(text, v) || std::fabs(v) > 3.4e38)
        return false;
    out = static_cast<float>(v);
    return true;
}

// Names in the file: ";" would split the field and a line break the line.
void AppendName(std::string& line, const char* name, size_t field)
{
    // The loop ends at a zero byte or at the field's size, so a name that fills its whole field
    // without a terminator is still read within bounds.
    for (size_t i = 0; i < field && name[i]; ++i) {
        char c = name[i];
        if (c == ';')
            c = ',';
        else if (c == '\r' || c == '\n')
            c = ' ';
        line += c;
    }
}

// Clears the whole field first, so no tail of a longer old name is left behind. Text is cut after
// maxChars bytes, which must not exceed N. A name that fills the field gets no terminator, which
// AppendName allows for by taking the field size.
template <size_t N> void StoreName(char (&field)[N], std::string_view text, size_t maxChars)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < maxChars ? text.size() : maxChars);
}

// The longest long long has 20 characters with its sign, so the buffer is large enough and the
// conversion result needs no check.
void AppendInt(std::string& line, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, r.ptr);
}

// Appends nothing if the text does not fit. The largest float needs 39 digits, a sign, the point
// and three decimals, 44 characters in all, so values that come from a float fit into 64.
void AppendFixed3(std::string& line, double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    line.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

// A sample value: "%.3f" with a comma, ",000" shortened to ",0".
void AppendSample(std::string& line, float v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 3);
    char* end = r.ec == std::errc() ? r.ptr : buf;
    for (char* p = buf; p < end; ++p)
        if (*p == '.')
            *p = ',';
    // 12.0 becomes "12,000" and is cut to "12,0", while 12.5 stays "12,500". ReadSampleValue
    // accepts the comma and turns it back into a point.
    if (end - buf >= 4 && std::memcmp(end - 4, ",000", 4) == 0)
        end -= 2;
    line.append(buf, end);
}

// Clears the line even when the write fails, so the caller can build the next one at once. Calling
// it twice in a row therefore writes an empty line, which WriteFile uses for the blank lines of
// the format.
bool WriteLine(CTextFile& file, std::string& line)
{
    line += '\n';
    const bool ok = file.Write(line.data(), line.size());
    line.clear();
    return ok;
}

// hh:mm:ss at `pos`; seconds of the day.
bool ReadTimeOfDay(std::string_view text, size_t pos, long& seconds)
{
    // Checked before substr, which would throw for a position beyond the end. Text after the eight
    // characters, such as a fraction, is ignored.
    if (text.size() < pos + 8)
        return false;
    const std::string_view t = text.substr(pos, 8);
    auto two = [&](size_t at, int max, int& out) {
        if (t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9')
            return false;
        out = (t[at] - '0') * 10 + (t[at + 1] - '0');
        return out <= max;
    };
    int h, m, s;
    if (t[2] != ':' || t[5] != ':' || !two(0, 23, h) || !two(3, 59, m) || !two(6, 59, s))
        return false;
    // For example 01:02:03 gives 3600 + 120 + 3 = 3723.
    seconds = h * 3600L + m * 60L + s;
    return true;
}

// Time of day of a CSV data line: at its start, or after a date and a blank.
bool CsvLineTime(std::string_view line, long& seconds)
{
    // A colon at index 2 means the line starts with hh:mm:ss. Otherwise a date of ten characters
    // (dd.mm.yyyy) and one blank are taken to come first, which puts the time at index 11.
    const size_t pos = line.size() > 2 && line[2] != ':' ? 11 : 0;
    // The search is limited to the first field, so a time is never picked up from a value column.
    const std::string_view first = line.substr(0, line.find(';'));
    return first.size() >= pos + 8 && ReadTimeOfDay(first, pos, seconds);
}

// Must hold before the buffer functions below are used, since they index by the header's counts
// without checks. A full ring (stored equal to samples) is valid, but ringIndex must stay below
// samples.
bool LayoutOk(const VyTrendBlock* b)
{
    if (!b || b->nAnalog > 8 || b->nDigital > 16 || b->samples == 0 || b->stored > b->samples ||
        b->ringIndex >= b->samples)
        return false;
    // Counted in 64 bits so that the product cannot wrap. Each sample takes four bytes per analog
    // channel, one per digital channel and one more: 7200 samples with 8 analog and 16 digital
    // channels need 7200 * 49 = 352800 bytes after the header.
    const uint64_t need =
        static_cast<uint64_t>(b->samples) * (b->nDigital + 4u * b->nAnalog + 1u) + VYTREND_HEADER_SIZE;
    return need <= b->size;
}

// Buffers are not aligned for floats in the block: samples are copied bytewise.
uint8_t* AnalogBuffer(VyTrendBlock* b, unsigned i)
{
    // The samples lie channel by channel, not row by row. With 7200 samples, analog channel 2
    // begins 4 * 7200 * 2 = 57600 bytes after the header.
    return reinterpret_cast<uint8_t*>(b) + VYTREND_HEADER_SIZE + 4u * b->samples * i;
}

uint8_t* DigitalBuffer(VyTrendBlock* b, unsigned j)
{
    // The digital channels follow the last analog one, one byte per sample. With 7200 samples and
    // 8 analog channels, digital channel 3 begins at 230400 + 21600 = 252000 bytes after the
    // header.
    return reinterpret_cast<uint8_t*>(b) + VYTREND_HEADER_SIZE + 4u * b->samples * b->nAnalog +
           static_cast<size_t>(b->samples) * j;
}

void PutAnalog(VyTrendBlock* b, unsigned i, unsigned slot, float v)
{
    std::memcpy(AnalogBuffer(b, i) + 4u * slot, &v, 4);
}

// Scale range as the channel configuration keeps it: the maximum above the minimum.
void SetRange(VyTrendAnalogChannel& a, float lo, float hi)
{
    // An empty or reversed range is opened by 0.01 above the minimum: 0 to 0 becomes 0 to 0.01,
    // and 100 to 0 becomes 100 to 100.01.
    const float least = lo + 0.01f;
    a.scaleMin = lo;
    a.scaleMax = hi > least ? hi : least;
}

} // namespace

// Holds the lock from the first line to the last, so Cycle cannot move the ring while the samples
// are read. The order of lines and fields is the contract with ReadTrendFile, which counts
// semicolons and compares the section marks; change both together.
bool CTrendRecorder::WriteFile(CTextFile& file)
{
    VyTrendBlock* b = Lock();
    // Lock leaves the recorder locked even when it returns null. The guard therefore exists before
    // the block is tested, and unlocks on every return.
    struct SUnlock
    {
        CTrendRecorder* r;
        ~SUnlock() { r->Unlock(); }
    } unlock{this};
    if (!b || !LayoutOk(b))
        return false;
    const unsigned nA = b->nAnalog, nD = b->nDigital;
    std::string line;
    line.reserve(512);
    bool ok = true;
    // The first call writes the marker and clears the line, so the second writes the blank line
    // that ReadTrendFile skips before %BeginConfig%.
    line = kMarker;
    ok &= WriteLine(file, line);
    ok &= WriteLine(file, line);
    line = "%BeginConfig%";
    ok &= WriteLine(file, line);
    // Eight numbers after the word, thus eight semicolons, which the reader requires exactly.
    line = "Config;";
    for (long long v : {static_cast<long long>(b->cycle), static_cast<long long>(b->samples),
                        static_cast<long long>(nA), static_cast<long long>(nD), static_cast<long long>(b->AbsTime),
                        static_cast<long long>(b->bChangeTime), static_cast<long long>(b->ScaleLeft)}) {
        AppendInt(line, v);
        line += ';';
    }
    AppendInt(line, b->ScaleRight);
    ok &= WriteLine(file, line);
    line = "Status;";
    AppendInt(line, b->stored);
    line += ';';
    AppendFixed3(line, b->span);
    line += ';';
    AppendInt(line, b->elapsed);
    line += ';';
    AppendInt(line, b->elapsedMs);
    line += ';';
    AppendInt(line, b->start);
    ok &= WriteLine(file, line);
    for (unsigned i = 0; i < nA; ++i) {
        const VyTrendAnalogChannel a = b->analog[i];
        line = "Analog.";
        // Channels are numbered from 1 in the file. The reader checks the word before the number
        // and assigns the channels by their order.
        AppendInt(line, i + 1);
        line += ';';
        AppendName(line, a.name, sizeof a.name);
        line += ';';
        AppendName(line, a.longName, sizeof a.longName);
        line += ';';
        AppendInt(line, a.visible);
        line += ';';
        // The colour is written as a signed number, so 0xFFFFFFFF appears as -1. The reader
        // accepts the signed and the unsigned form and gets the same 32 bits from either.
        AppendInt(line, static_cast<int32_t>(a.color));
        line += ';';
        AppendFixed3(line, a.scaleMin);
        line += ';';
        AppendFixed3(line, a.scaleMax);
        ok &= WriteLine(file, line);
    }
    for (unsigned j = 0; j < nD; ++j) {
        const VyTrendDigitalChannel d = b->digital[j];
        line = "Digital.";
        AppendInt(line, j + 1);
        line += ';';
        AppendName(line, d.name, sizeof d.name);
        line += ';';
        AppendName(line, d.longName, sizeof d.longName);
        line += ';';
        AppendInt(line, d.visible);
        line += ';';
        AppendInt(line, static_cast<int32_t>(d.color));
        ok &= WriteLine(file, line);
    }
    // Here too the second call writes a blank line, which the reader expects between %EndConfig%
    // and %BeginData%.
    line = "%EndConfig%";
    ok &= WriteLine(file, line);
    ok &= WriteLine(file, line);
    line = "%BeginData%";
    ok &= WriteLine(file, line);
    // Every title starts with a semicolon because the time column has none. The line is written
    // even without channels, as the reader skips one line here unread.
    for (unsigned i = 0; i < nA; ++i) {
        line += ";\"";
        AppendName(line, b->analog[i].name, sizeof b->analog[i].name);
        line += '"';
    }
    for (unsigned j = 0; j < nD; ++j) {
        line += ";\"";
        AppendName(line, b->digital[j].name, sizeof b->digital[j].name);
        line += '"';
    }
    ok &= WriteLine(file, line);

    const unsigned stored = b->stored;
    // Signed 64 bits, since the time of the oldest sample can come out negative. With 10 s and 500
    // ms elapsed, 5 samples and a cycle of 1000, it is 10500 - 5000 = 5500 ms, and the lines run
    // from 5.5 s to 9.5 s.
    const int64_t cycle = b->cycle;
    // Time of the oldest sample in milliseconds; each line one cycle later.
    const int64_t firstMs =
        static_cast<int64_t>(b->elapsed) * 1000 + b->elapsedMs - static_cast<int64_t>(stored) * cycle;
    const bool absTime = b->AbsTime != 0;
    const long long start = b->start;
    std::string date, time;
    float lo[8];
    for (unsigned i = 0; i < nA; ++i)
        lo[i] = b->analog[i].scaleMin;
    // The time text resolves the samples: a cycle of tenths of a second gives tenths, of
    // hundredths hundredths, else milliseconds; whole seconds need no fraction.
    const int decimals = cycle % 1000 == 0 ? 0 : cycle % 100 == 0 ? 1 : cycle % 10 == 0 ? 2 : 3;
    for (unsigned k = 0; k < stored && ok; ++k) {
        const int64_t ms = firstMs + static_cast<int64_t>(k) * cycle;
        // A sample that would lie before the start of the recording is shown at time zero.
        const long long s = ms < 0 ? 0 : ms / 1000;
        // A date needs a known start. With absolute time but start 0, the time since the beginning
        // is written behind a single blank instead.
        if (absTime && start != 0) {
            FormatTrendTime(&date, &time, s, start, m_nLanguage, true);
            line += date;
            line += ' ';
        } else {
            FormatTrendTime(nullptr, &time, s, 0, m_nLanguage, true);
            if (absTime)
                line += ' ';
        }
        line += time;
        if (decimals > 0) {
            char fraction[8];
            const int rest = ms < 0 ? 0 : static_cast<int>(ms % 1000);
            // The remainder is cut, not rounded, to the digits in use. A cycle of 240 ms needs
            // two: 240 / 10 gives ".24", and the zero padding makes a remainder of 40 ".04" rather
            // than ".4".
            static const int kDivisor[4] = {1000, 100, 10, 1};
            std::snprintf(fraction, sizeof fraction, ".%0*d", decimals, rest / kDivisor[decimals]);
            line += fraction;
        }
        // Positions count back from the newest sample, while the lines run from the oldest, so the
        // first line takes position stored - 1 and the last takes 0.
        const int position = static_cast<int>(stored - 1 - k);
        for (unsigned i = 0; i < nA; ++i) {
            float v = GetAnalogValue(static_cast<int>(i), position, false);
            // A gap is written as the channel's scale minimum, because ReadSampleValue accepts
            // nothing but finite numbers. After reading the file back, such a sample is an
            // ordinary value.
            if (ValueMissing(v) || !std::isfinite(v))
                v = lo[i];
            line += ';';
            AppendSample(line, v);
        }
        for (unsigned j = 0; j < nD; ++j) {
            line += ';';
            AppendInt(line, GetDigitalValue(static_cast<int>(j), position, false));
        }
        ok &= WriteLine(file, line);
    }
    line = "%EndData%";
    ok &= WriteLine(file, line);
    return ok;
}

bool CTrendRecorder::SaveFile(const std::string& path, int* pError)
{
    // The text with its CR LF line ends is made in memory first, so that the target is
    // touched only by the one rename that replaces it.
    CTextFile text;
    if (!text.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText) || !WriteFile(text)) {
        if (pError)
            *pError = ENOMEM;
        return false;
    }
    const std::string& bytes = text.MemoryData();
    platform::CAtomicFile file;
    // Commit is reached only after a complete write, so a partial text cannot replace the target.
    if (file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit())
        return true;
    // The caller never gets 0 as the error of a failed save: EIO stands in when the file object
    // has none to give. On success *pError is left as it was.
    if (pError)
        *pError = file.GetError() != 0 ? file.GetError() : EIO;
    return false;
}

// Chooses the reader by the first line alone. The marker leads to ReadTrendFile, which goes on
// from the second line. A header with a date or with the names Weff or Xeff means CSV. Anything
// else is tried as a control record, which has no mark of its own and is refused there if too few
// lines fit.
bool CTrendRecorder::ReadFile(CTextFile& file)
{
    std::string first;
    if (!file.ReadString(first))
        return false;
    if (first == kMarker)
        return ReadTrendFile(file);
    const bool startsWithDate = first.size() > 10 && first.find(';') != std::string::npos && first[2] == '.' &&
                                first[5] == '.' && first[10] == ';';
    // Both imports need the first line again: it is the CSV header, or possibly already data of a
    // control record.
    file.Seek(0, CTextFile::begin);
    if (first.find(";Weff") != std::string::npos || first.find(";Xeff") != std::string::npos || startsWithDate)
        return ImportCsv(file);
    return ImportControlRecord(file);
}

// Expects the file just behind the marker line. The set-up members are written before Create,
// which builds the block, and the rest is then filled into the block under the lock. The set-up
// read so far stays in the members when a later line fails.
bool CTrendRecorder::ReadTrendFile(CTextFile& file)
{
    m_strCycleList = kFileCycleList;
    std::string line;
    std::vector<std::string_view> f;
    // The first read skips the blank line after the marker.
    if (!file.ReadString(line) || !file.ReadString(line) || line != "%BeginConfig%")
        return false;
    if (!file.ReadString(line) || CountSemicolons(line) != 8)
        return false;
    Split(line, f);
    long long v[8];
    // Limits for the eight Config numbers, in their order in the line. The channel counts 8 and 16
    // are also the sizes of the arrays indexed by them further down.
    static const long long lo[8] = {1, 10, 0, 0, -32768, -32768, -32768, -32768};
    static const long long hi[8] = {0xFFFFFFFFLL, VYTREND_MAX_SAMPLES, 8, 16, 32767, 32767, 32767, 32767};
    if (f[0] != "Config")
        return false;
    // All eight are read before the first one is assigned, so a bad number does not leave a
    // half-changed set-up.
    for (int k = 0; k < 8; ++k)
        if (!ReadInt(f[k + 1], lo[k], hi[k], v[k]))
            return false;
    m_nCycle = static_cast<unsigned int>(v[0]);
    m_nLength = static_cast<int>(v[1]);
    m_nAnalog = static_cast<int>(v[2]);
    m_nDigital = static_cast<int>(v[3]);
    m_bAbsTime = static_cast<int>(v[4]);
    m_bChangeTime = static_cast<int>(v[5]);
    m_nScaleLeft = static_cast<int>(v[6]);
    m_nScaleRight = static_cast<int>(v[7]);
    // A cycle outside the list joins it, so the file keeps its time base.
    {
        bool listed = false;
        std::vector<std::string_view> entries;
        Split(m_strCycleList, entries);
        for (std::string_view e : entries)
            listed |= e == std::to_string(m_nCycle);
        // For example a cycle of 250 adds ";250"; against the bare list, CheckCycleAgainstList
        // would fall back to the first entry, 20. The append comes after the loop because the
        // entries are views into this very string.
        if (!listed)
            m_strCycleList += ";" + std::to_string(m_nCycle);
    }
    const std::string section = m_strSection;
    m_strSection.clear(); // the file's set-up, not the registry's
    const bool created = Create();
    // Put back before the result is tested, so the owner's section also survives a failed Create.
    m_strSection = section;
    if (!created)
        return false;

    VyTrendBlock* b = Lock();
    struct SUnlock
    {
        CTrendRecorder* r;
        ~SUnlock() { r->Unlock(); }
    } unlock{this};
    if (!b || !LayoutOk(b))
        return false;
    const unsigned samples = b->samples, nA = b->nAnalog, nD = b->nDigital;

    if (!file.ReadString(line) || CountSemicolons(line) != 5)
        return false;
    Split(line, f);
    long long stored, elapsed, elapsedMs, start;
    double span;
    // The stored count is bounded by the block's real sample count, which keeps the data loop
    // inside the ring. Writing !(span > 0) refuses zero and negative values.
    if (f[0] != "Status" || !ReadInt(f[1], 0, samples, stored) || !ReadNumber(f[2], span) || !(span > 0) ||
        span > 3.4e38 || !ReadInt(f[3], 0, 0xFFFFFFFFLL, elapsed) || !ReadInt(f[4], 0, 999, elapsedMs) ||
        !ReadInt(f[5], INT32_MIN, INT32_MAX, start))
        return false;
    b->stored = static_cast<uint16_t>(stored);
    b->span = static_cast<float>(span);
    b->elapsed = static_cast<uint32_t>(elapsed);
    b->elapsedMs = static_cast<uint32_t>(elapsedMs);
    b->start = static_cast<int32_t>(start);

    for (unsigned i = 0; i < nA; ++i) {
        if (!file.ReadString(line) || CountSemicolons(line) != 6 || line.compare(0, 7, "Analog.") != 0)
            return false;
        Split(line, f);
        VyTrendAnalogChannel a = b->analog[i];
        long long visible, color;
        float mn, mx;
        if (!ReadInt(f[3], INT32_MIN, INT32_MAX, visible) || !ReadInt(f[4], INT32_MIN, 0xFFFFFFFFLL, color) ||
            !ReadFloat(f[5], mn) || !ReadFloat(f[6], mx))
            return false;
        StoreName(a.name, f[1], 16);
        StoreName(a.longName, f[2], 32);
        a.visible = static_cast<uint16_t>(visible);
        a.color = static_cast<uint32_t>(color);
        SetRange(a, mn, mx);
        b->analog[i] = a;
    }
    for (unsigned j = 0; j < nD; ++j) {
        if (!file.ReadString(line) || CountSemicolons(line) != 4 || line.compare(0, 8, "Digital.") != 0)
            return false;
        Split(line, f);
        VyTrendDigitalChannel d = b->digital[j];
        long long visible, color;
        if (!ReadInt(f[3], INT32_MIN, INT32_MAX, visible) || !ReadInt(f[4], INT32_MIN, 0xFFFFFFFFLL, color))
            return false;
        StoreName(d.name, f[1], 16);
        StoreName(d.longName, f[2], 32);
        d.visible = static_cast<uint16_t>(visible);
        d.color = static_cast<uint32_t>(color);
        b->digital[j] = d;
    }
    // Reads four more lines after %EndConfig% is due: the mark itself, the blank line, %BeginData%
    // and the column titles, whose text is not used because the names came with the configuration.
    if (!file.ReadString(line) || line != "%EndConfig%" || !file.ReadString(line) || !file.ReadString(line) ||
        line != "%BeginData%" || !file.ReadString(line))
        return false;

    uint8_t* analog[8];
    uint8_t* digital[16];
    for (unsigned i = 0; i < nA; ++i)
        analog[i] = AnalogBuffer(b, i);
    for (unsigned j = 0; j < nD; ++j)
        digital[j] = DigitalBuffer(b, j);
    // The file holds the oldest sample first, so it goes to slot 0 and the slots rise with time.
    unsigned slot = 0;
    for (long long k = 0; k < stored; ++k) {
        if (!file.ReadString(line))
            return false;
        // Exactly nA + nD fields after the time text, which is not read.
        const char* p = static_cast<const char*>(std::memchr(line.data(), ';', line.size()));
        if (!p)
            return false;
        ++p;
        const char* end = line.data() + line.size();
        const unsigned fields = nA + nD;
        unsigned taken = 0;
        bool atEnd = false;
        // Hands out the next field and sets atEnd together with the last one. For "t;1,0;2" the
        // first call gives "1,0" with atEnd false, the second "2" with atEnd true. Callers must
        // test atEnd before calling, as a further call would return an empty field.
        auto next = [&] {
            const char* semi = p; // fields are short: a plain scan beats a call
            while (semi < end && *semi != ';')
                ++semi;
            if (semi == end)
                semi = nullptr;
            const char* stop = semi ? semi : end;
            const std::string_view field(p, static_cast<size_t>(stop - p));
            p = semi ? semi + 1 : end;
            atEnd = semi == nullptr;
            ++taken;
            return field;
        };
        for (unsigned i = 0; i < nA; ++i) {
            float value;
            if (atEnd || !ReadSampleValue(next(), value))
                return false;
            std::memcpy(analog[i] + 4u * slot, &value, 4);
        }
        for (unsigned j = 0; j < nD; ++j)
            if (atEnd || !ReadState(next(), digital[j][slot]))
                return false;
        // A line that is too short fails in the loops above; this catches one with more fields
        // than channels.
        if (taken != fields || !atEnd)
            return false;
        slot = (slot + 1) % samples;
    }
    // ringIndex takes the slot after the last one written. When the file fills the ring, 7200 of
    // 7200 samples, this wraps to 0, the slot of the oldest sample.
    b->ringIndex = static_cast<uint16_t>(slot);
    b->newSamples = static_cast<uint16_t>(slot);
    if (!file.ReadString(line) || line != "%EndData%")
        return false;
    // Set only once %EndData% has been seen, so a file that was cut short is not presented as a
    // complete recording.
    m_bComplete = 1;
    m_bLive = 0;
    return true;
}

// Reads the file twice. The first pass sorts the columns into analog and digital, counts the lines
// and adds up the time, from which the cycle and the length of the new block follow. The second
// pass fills the block with averages over one cycle.
bool CTrendRecorder::ImportCsv(CTextFile& file)
{
    file.Seek(0, CTextFile::begin);
    std::string header, line;
    if (!file.ReadString(header))
        return false;
    // The names are views into `header`, which therefore must not be reused for reading. The
    // fields in `f` point into `line` and are lost with each new line.
    std::vector<std::string_view> names, f;
    Split(header, names);
    const std::string dateText(names[0]);
    const size_t columns = names.size() - 1;
    if (columns == 0)
        return false;
    // First pass: classify the columns, count the lines and the total time.
    if (!file.ReadString(line))
        return false;
    Split(line, f);
    long firstTime = 0;
    if (f.size() < columns + 1 || !CsvLineTime(line, firstTime))
        return false;
    std::vector<bool> analog(columns);
    size_t nAnalog = 0;
    for (size_t c = 0; c < columns; ++c) {
        // The first data line alone decides: a value with a decimal comma, such as "12,0", makes
        // the column analog, and one without, such as "1", makes it digital.
        analog[c] = f[c + 1].find(',') != std::string_view::npos;
        nAnalog += analog[c];
    }
    const size_t nDigital = columns - nAnalog;
    long long lines = 1, total = 0;
    long prev = firstTime;
    while (file.ReadString(line)) {
        long t = 0;
        if (!CsvLineTime(line, t))
            return false;
        // A time below the previous one means midnight has passed: from 23:59:50 to 00:00:10 gives
        // 10 - 86390 + 86400 = 20 s. The second pass counts in the same way.
        total += t >= prev ? t - prev : t - prev + 86400;
        prev = t;
        ++lines;
    }
    // The mean distance of the lines in milliseconds: 101 lines over 10 s give 10000 / 100 = 100.
    // A single line, or lines that all carry the same time, give 0, which is refused before
    // Create.
    const long long cycle = lines < 2 ? 0 : total * 1000 / (lines - 1);
    if (cycle > 0xFFFFFFFFLL)
        return false;
    m_nCycle = static_cast<unsigned int>(cycle);
    m_nLength = static_cast<int>(lines - 1 > 0x7FFFFFFF ? 0x7FFFFFFF : lines - 1);
    m_nAnalog = static_cast<int>(nAnalog);
    m_nDigital = static_cast<int>(nDigital);
    m_bAbsTime = 1;
    m_bChangeTime = 0;
    m_nScaleLeft = -1;
    m_nScaleRight = 0;
    // The list holds just this cycle, so the computed value passes the check against it.
    m_strCycleList = std::to_string(m_nCycle);
    const std::string section = m_strSection;
    m_strSection.clear();
    const bool created = m_nCycle > 0 && Create();
    m_strSection = section;
    if (!created)
        return false;

    VyTrendBlock* b = Lock();
    struct SUnlock
    {
        CTrendRecorder* r;
        ~SUnlock() { r->Unlock(); }
    } unlock{this};
    if (!b || !LayoutOk(b))
        return false;
    b->stored = static_cast<uint16_t>(m_nLength);
    b->elapsed = static_cast<uint32_t>(total);
    b->span = static_cast<float>(total);
    b->elapsedMs = 0;

    // Start: the first line's time of day on the header's date, else on the date of the
    // file's last change less the recording's length.
    std::tm tm{};
    if (!dateText.empty()) {
        auto digits = [&](size_t at, size_t n, int& out) {
            if (dateText.size() < at + n)
                return false;
            out = 0;
            for (size_t k = 0; k < n; ++k) {
                const char c = dateText[at + k];
                if (c < '0' || c > '9')
                    return false;
                out = out * 10 + (c - '0');
            }
            return true;
        };
        int day, month, year;
        if (!digits(0, 2, day) || !digits(3, 2, month) || !digits(6, 4, year) || day < 1 || day > 31 || month < 1 ||
            month > 12)
            return false;
        tm.tm_mday = day;
        tm.tm_mon = month - 1;
        tm.tm_year = year - 1900;
    } else {
        std::time_t changed = file.GetModifiedTime();
        // A time of 0 counts as unknown, and the present moment is used instead.
        if (changed == 0)
            changed = std::time(nullptr);
        const std::time_t when = changed - static_cast<std::time_t>(total);
        if (!localtime_r(&when, &tm))
            return false;
    }
    tm.tm_hour = static_cast<int>(firstTime / 3600);
    tm.tm_min = static_cast<int>(firstTime / 60 % 60);
    tm.tm_sec = static_cast<int>(firstTime % 60);
    // Leaves it to mktime to find out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    const std::time_t startTime = std::mktime(&tm);
    // A date that cannot be converted gives start 0, which WriteFile treats as no known start.
    b->start = startTime == static_cast<std::time_t>(-1) ? 0 : static_cast<int32_t>(startTime);

    static const uint32_t kColors[3] = {0x8000, 0x80, 0x800000};
    static const float kMin[3] = {0, 0, -100}, kMax[3] = {1000, 1000, 100};
    // Separate counters, because the columns may mix both kinds in the file while the block
    // numbers analog and digital channels each from 0.
    unsigned ka = 0, kd = 0;
    for (size_t c = 0; c < columns; ++c) {
        if (analog[c]) {
            VyTrendAnalogChannel a = b->analog[ka];
            StoreName(a.name, names[c + 1], 16);
            StoreName(a.longName, names[c + 1], 32);
            a.visible = 1;
            a.color = ka < 3 ? kColors[ka] : 0;
            SetRange(a, ka < 3 ? kMin[ka] : 0.0f, ka < 3 ? kMax[ka] : 100.0f);
            b->analog[ka++] = a;
        } else {
            VyTrendDigitalChannel d = b->digital[kd];
            StoreName(d.name, names[c + 1], 16);
            StoreName(d.longName, names[c + 1], 32);
            d.visible = 1;
            d.color = 0;
            b->digital[kd++] = d;
        }
    }

    // Second pass: one sample per cycle, averaging the lines in between.
    file.Seek(0, CTextFile::begin);
    // Skips the header. The first data line is read again and adds no time, as prev is set to its
    // own time.
    file.ReadString(line);
    std::vector<double> sums(columns);
    long long count = 0, accumulated = 0;
    prev = firstTime;
    unsigned stored = 0;
    const unsigned samples = b->samples;
    while (stored < static_cast<unsigned>(m_nLength) && file.ReadString(line)) {
        long t = 0;
        Split(line, f);
        if (f.size() < columns + 1 || !CsvLineTime(line, t))
            return false;
        for (size_t c = 0; c < columns; ++c) {
            double v;
            if (!ReadNumber(f[c + 1], v))
                return false;
            sums[c] += v;
        }
        ++count;
        accumulated += (t >= prev ? t - prev : t - prev + 86400) * 1000LL;
        prev = t;
        // Until a full cycle of time has passed, the lines are only added to the sums.
        if (accumulated < m_nCycle)
            continue;
        ka = kd = 0;
        for (size_t c = 0; c < columns; ++c) {
            if (analog[c]) {
                const double mean = sums[c] / static_cast<double>(count);
                if (std::fabs(mean) > 3.4e38)
                    return false;
                PutAnalog(b, ka++, stored, static_cast<float>(mean));
            } else {
                // The majority wins for states of 0 and 1: with 5 lines the sum must exceed 2, so
                // three ones give 1 and two give 0. A single line keeps its state.
                DigitalBuffer(b, kd++)[stored] = sums[c] > static_cast<double>(count / 2) ? 1 : 0;
            }
            sums[c] = 0;
        }
        count = 0;
        // The rest is carried over, so the time base does not drift. With a cycle of 100 ms and
        // times in whole seconds, a step of 1 s adds 1000; the first sample leaves 900, and each
        // following line gives another sample until less than 100 remains.
        accumulated -= m_nCycle;
        ++stored;
    }
    // The count actually filled replaces the one expected from the first pass. Lines left over at
    // the end that do not complete a cycle are dropped.
    b->stored = static_cast<uint16_t>(stored);
    b->ringIndex = static_cast<uint16_t>(stored % samples);
    b->newSamples = static_cast<uint16_t>(stored);
    m_bComplete = 1;
    m_bLive = 0;
    return true;
}

namespace {

// A control-record line: at least five numbers; columns 6 and 7 optional.
bool ReadControlLine(std::string_view line, std::vector<std::string_view>& f, double (&v)[5], long long (&d)[2])
{
    Split(line, f);
    if (f.size() < 5)
        return false;
    for (int k = 0; k < 5; ++k)
        if (!ReadNumber(f[k], v[k]))
            return false;
    // The bound also keeps the conversion to milliseconds well inside the range of long long.
    if (std::fabs(v[0]) > 1e12) // a time no recording reaches
        return false;
    for (int k = 0; k < 2; ++k) {
        d[k] = 0;
        // A missing or unreadable state counts as 0 and does not cost the line, unlike the five
        // numbers before it.
        if (f.size() > static_cast<size_t>(5 + k) && !platform::ParseLong(f[5 + k], d[k]))
            d[k] = 0;
    }
    return true;
}

} // namespace

// Lines that do not read as a record, such as titles, are skipped rather than refused. Both passes
// use the same test, so the second meets the lines the first has counted. The first pass finds the
// cycle and the end time, the second stores one sample per line without averaging.
bool CTrendRecorder::ImportControlRecord(CTextFile& file)
{
    file.Seek(0, CTextFile::begin);
    std::string line;
    std::vector<std::string_view> f;
    std::vector<long long> times;
    long long lines = 0;
    double v[5];
    long long d[2];
    double lastTime = 0;
    while (file.ReadString(line)) {
        if (!ReadControlLine(line, f, v, d))
            continue;
        if (times.size() < 100)
            times.push_back(static_cast<long long>(v[0] * 1000));
        lastTime = v[0];
        ++lines;
    }
    if (lines < 100 || times.size() < 100)
        return false;
    long long cycle = 0;
    // Accepts a step as the cycle when three neighbouring steps are equal, so a single irregular
    // gap does not count: 0, 500, 1000, 1500 gives 500. The last such run wins. The bounds keep k
    // - 2 and k + 1 within the 100 collected times.
    for (size_t k = 2; k <= 98; ++k) {
        const long long step = times[k + 1] - times[k];
        if (step != 0 && step == times[k] - times[k - 1] && step == times[k - 1] - times[k - 2])
            cycle = step;
    }
    // A cycle of 0 means that no regular run was found. The end time must stay below 2^32 because
    // elapsed holds it as 32-bit seconds.
    if (cycle <= 0 || cycle > 0xFFFFFFFFLL || !(lastTime >= 0) || lastTime >= 4294967295.0)
        return false;
    m_nCycle = static_cast<unsigned int>(cycle);
    m_nLength = static_cast<int>(lines > 0x7FFFFFFF ? 0x7FFFFFFF : lines);
    m_nAnalog = 4;
    m_nDigital = 2;
    m_bAbsTime = 0;
    m_bChangeTime = 0;
    m_nScaleLeft = -1;
    m_nScaleRight = 0;
    m_strCycleList = std::to_string(m_nCycle);
    const std::string section = m_strSection;
    m_strSection.clear();
    const bool created = Create();
    m_strSection = section;
    if (!created)
        return false;

    VyTrendBlock* b = Lock();
    struct SUnlock
    {
        CTrendRecorder* r;
        ~SUnlock() { r->Unlock(); }
    } unlock{this};
    if (!b || !LayoutOk(b))
        return false;
    b->stored = static_cast<uint16_t>(lines);
    // The cycle is in milliseconds and the span in seconds: 1200 lines at 500 ms give 600.
    b->span = static_cast<float>(static_cast<double>(cycle) * static_cast<double>(lines) * 0.001);
    // The end time is split into whole seconds and milliseconds: 12.5 becomes 12 and 500.
    const long long lastMs = static_cast<long long>(lastTime * 1000);
    b->elapsed = static_cast<uint32_t>(lastMs / 1000);
    b->elapsedMs = static_cast<uint32_t>(lastMs % 1000);
    b->start = 0;
    static const char* const kNames[4] = {"Weff", "Xeff", "Ypid", "e"};
    static const uint32_t kColors[4] = {0x8000, 0x80, 0x800000, 0};
    static const float kMin[4] = {0, 0, -100, 0}, kMax[4] = {1000, 1000, 100, 1000};
    for (unsigned i = 0; i < 4; ++i) {
        VyTrendAnalogChannel a = b->analog[i];
        StoreName(a.name, kNames[i], 16);
        StoreName(a.longName, kNames[i], 32);
        a.visible = 1;
        a.color = kColors[i];
        SetRange(a, kMin[i], kMax[i]);
        b->analog[i] = a;
    }
    for (unsigned j = 0; j < 2; ++j) {
        VyTrendDigitalChannel dc = b->digital[j];
        StoreName(dc.name, j == 0 ? "Y1" : "Y2", 16);
        StoreName(dc.longName, j == 0 ? "Y1" : "Y2", 32);
        dc.visible = 1;
        dc.color = 0;
        b->digital[j] = dc;
    }

    file.Seek(0, CTextFile::begin);
    unsigned stored = 0;
    const unsigned samples = b->samples;
    while (stored < samples && file.ReadString(line)) {
        if (!ReadControlLine(line, f, v, d))
            continue;
        // The file's order is time, Ypid, Weff, Xeff, e. The channels follow kNames instead, so
        // the second number of a line goes to the third channel, whose scale runs from -100 to
        // 100.
        const double columns[4] = {v[2], v[3], v[1], v[4]}; // Weff, Xeff, Ypid, e
        for (unsigned i = 0; i < 4; ++i) {
            if (std::fabs(columns[i]) > 3.4e38)
                return false;
            PutAnalog(b, i, stored, static_cast<float>(columns[i]));
        }
        // Only the low byte is kept, as a digital sample is one byte wide: 257 is stored as 1.
        DigitalBuffer(b, 0)[stored] = static_cast<uint8_t>(d[0] & 0xFF);
        DigitalBuffer(b, 1)[stored] = static_cast<uint8_t>(d[1] & 0xFF);
        ++stored;
    }
    b->stored = static_cast<uint16_t>(stored);
    // The modulo turns a full ring into index 0, since ringIndex must stay below the sample count.
    b->ringIndex = static_cast<uint16_t>(stored % samples);
    b->newSamples = static_cast<uint16_t>(stored);
    m_bComplete = 1;
    m_bLive = 0;
    return true;
}
