// CLoggerUpload: the data-logger upload, its raw image and the record decoder.
#include "program/loggerupload.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/coreprompts.h"
#include "devmodel/deviceerror.h"
#include "platform/progresssink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

enum : unsigned {
    IDS_DEVICE_ERROR = 62489,
    IDS_CANNOT_OPEN = 62496,
    IDS_PLEASE_WAIT = 62559,
};
constexpr unsigned kProgressTemplate = 265;
constexpr const char* kOkCaption = "OK";

// The holder is a local static, built on first use, so SetPortAsker works at any point of program
// start. Both the setter and AskPortSettings go through this reference and so share one object,
// which is empty until the setter has run.
CLoggerUpload::PortAsker& Asker()
{
    static CLoggerUpload::PortAsker asker;
    return asker;
}

platform::CProgressSink& Progress()
{
    return platform::GetProgressSink(1);
}

struct SChannelDef
{
    const char* name;
    const char* format; // null: "1" / "0"
};
// A row's index is the channel id found in the records and also the column order of the CSV files,
// so rows cannot be moved. WriteCsvLine takes the precision from the third character of the
// format, and FixedDecimals knows only 3 and 1 decimals; another format needs changes in both.
constexpr SChannelDef kChannelDefs[CLoggerUpload::kChannels] = {
    {"PV1", "%.3f"},
    {"PV1 Maximum", "%.3f"},
    {"PV1 Minimum", "%.3f"},
    {"SP1", "%.3f"},
    {"Primary Power", "%.1f"},
    {"Secondary Power", "%.1f"},
    {"PV2", "%.3f"},
    {"PV2 Maximum 2", "%.3f"},
    {"PV2 Minimum 2", "%.3f"},
    {"SP2", "%.3f"},
    {"Primary Power 2", "%.1f"},
    {"Secondary Power 2", "%.1f"},
    {"AUX A Input", "%.3f"},
    {"Alarm 1 Status", nullptr},
    {"Alarm 2 Status", nullptr},
    {"Alarm 3 Status", nullptr},
    {"Alarm 4 Status", nullptr},
    {"Alarm 5 Status", nullptr},
    {"Alarm 6 Status", nullptr},
    {"Alarm 7 Status", nullptr},
    {"Power ON/OFF", nullptr},
    {"Event 1", nullptr},
    {"Event 2", nullptr},
    {"Event 3", nullptr},
    {"Event 4", nullptr},
    {"Event 5", nullptr},
};
constexpr int kFirstFixed = 13;   // alarms and power: always in the layout
constexpr int kFirstEvent = 21;   // events: with m_bEvents
constexpr int kLastNoEvents = 20; // the last column without events
// Headers from 240 up mark the rest of a page as unused. This leaves 0 to 14 for the upper four
// bits of a record's header, so a record has at most 15 items and 81 bytes.
constexpr uint8_t kUnusedHeader = 240;
constexpr uint8_t kRecordEnd = 0xAA;
// One byte of channel id, then a four-byte float with its most significant byte first.
constexpr int kItemBytes = 5;

// Builds the bits from the first byte down, whatever the byte order of the host: 3F 80 00 00 gives
// 1.0. The copy through memcpy avoids reading an integer through a float pointer.
float BigFloat(const uint8_t* p)
{
    const uint32_t raw = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                         static_cast<uint32_t>(p[2]) << 8 | p[3];
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
}

// A ring position: a whole number in 0..kMemory.
bool Position(float f, uint32_t& out)
{
    // NaN and infinity are refused first, because the conversion to an integer below is undefined
    // for them. The upper limit itself is accepted, so callers must expect a position one past the
    // last byte of the image.
    if (!std::isfinite(f) || f < 0.0f || f > static_cast<float>(CLoggerUpload::kMemory) || std::floor(f) != f)
        return false;
    out = static_cast<uint32_t>(f);
    return true;
}

// "%.3f" or "%.1f" of a float, as printf writes it (without the locale): the float times
// 1000 or 10 is exact in a double (24 + 10 bits), so rounding that product to the nearest
// integer, ties to even, rounds the float's exact value as printf does. Values beyond the
// integers a double holds exactly, and non-finite ones, go through to_chars.
char* FixedDecimals(char* p, char* last, float f, int precision)
{
    // A precision other than 3 is treated as 1.
    const double scale = precision == 3 ? 1000.0 : 10.0;
    const double scaled = std::fabs(static_cast<double>(f) * scale);
    if (!std::isfinite(scaled) || scaled >= 9007199254740992.0)
        return std::to_chars(p, last, static_cast<double>(f), std::chars_format::fixed, precision).ptr;
    // In the default rounding mode ties go to the even integer: 0.25 with one decimal is scaled to
    // 2.5, rounds to 2 and is written as "0.2".
    const auto n = static_cast<uint64_t>(std::nearbyint(scaled));
    const uint64_t unit = precision == 3 ? 1000 : 10;
    // The sign bit is tested instead of f < 0, so that negative zero keeps its minus sign as in
    // printf.
    if (std::signbit(f))
        *p++ = '-';
    p = std::to_chars(p, last, n / unit).ptr;
    *p++ = '.';
    uint64_t fraction = n % unit;
    // The digits are filled from the right, which keeps leading zeros: 2.005 scales to 2005, the
    // whole part is 2 and the fraction 5 becomes "005".
    for (int i = precision - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return p + precision;
}

template <class T> void PutLe(std::vector<uint8_t>& out, T v)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

} // namespace

void CLoggerUpload::SetPortAsker(PortAsker asker)
{
    Asker() = std::move(asker);
}

CLoggerUpload::CLoggerUpload() = default;

// A part that is still open is written out and committed here. Close is repeated until the port
// reports itself closed, so one call is not relied on to be enough.
CLoggerUpload::~CLoggerUpload()
{
    CloseCsv();
    while (m_port.IsOpen())
        m_port.Close();
}

void CLoggerUpload::Log(const std::string& text)
{
    Progress().AppendLog(text + "\n");
}

// The device error message gets its text from DeviceErrorText, with the number as the error code;
// every other id is a resource string formatted with the number.
void CLoggerUpload::LogRes(unsigned id, long number)
{
    if (id == kDeviceErrorMessage) {
        Log(DeviceErrorText(id, static_cast<int32_t>(number)));
        return;
    }
    CLocString text;
    text.FormatRes(id, number);
    Log(text);
}

bool CLoggerUpload::AskPortSettings(int nMode, unsigned nTitleId)
{
    // Without an asker the call ends like a cancelled dialog, before the progress window is
    // touched.
    if (!Asker() || !Asker()(nMode))
        return false;
    platform::CProgressSink& progress = Progress();
    progress.SetCaption(LoadResString(nTitleId));
    progress.SetInfo(LoadResString(IDS_PLEASE_WAIT));
    progress.Show(kProgressTemplate);
    progress.SetBarActive(true);
    progress.SetRange(0, 100, 1);
    progress.SetPos(0);
    WaitPumping(500, true);
    return true;
}

void CLoggerUpload::ReadSeparators()
{
    CLocString point;
    point.ReadDecimalSeparator(0);
    m_strDecimal = std::string(1, point.GetSeparator());
    // With a decimal comma, a comma between columns would split a value such as 1,5 in two.
    m_strList = point.GetSeparator() == ',' ? ";" : ",";
}

// Sends the block number and the address as two 16-bit halves, high half first: 0x12345 goes out
// as 7, 0x0001, 0x2345. Returns 0 as soon as one try succeeds, otherwise the error of the last
// try.
int32_t CLoggerUpload::SetPointer(uint32_t address)
{
    const short request[3] = {kLoggerBlock, static_cast<short>(address >> 16), static_cast<short>(address & 0xFFFF)};
    int32_t result = -1;
    for (int t = 0; t < kTries && result != 0; ++t)
        result = m_port.WriteWords(kPointerRegister, request, 3);
    return result;
}

bool CLoggerUpload::ReadMemory(uint32_t start, uint32_t end)
{
    // Equal positions mean there is nothing to read. The result is false, so Upload ends with -1
    // and writes no files.
    if (start == end)
        return false;
    uint32_t total, blocks;
    if (start < end) {
        total = end - start;
        // Rounds up to whole blocks: 500 bytes need (500 + 239) / 240 = 3 reads.
        blocks = (total + kBlock - 1) / kBlock;
    } else {
        // The used part wraps over the end of the ring. The two stretches are rounded up
        // separately because no read crosses that end: from 0xFFF00 to 100 there are 256 + 100
        // bytes, read as 240, 16 and 100, which makes 2 + 1 blocks.
        total = (kMemory - start) + end;
        blocks = (kMemory - start + kBlock - 1) / kBlock + (end + kBlock - 1) / kBlock;
    }
    platform::CProgressSink& progress = Progress();
    int32_t result = SetPointer(start);
    if (result != 0) {
        LogRes(IDS_DEVICE_ERROR, result);
        return false;
    }
    progress.SetRange(0, static_cast<int>(blocks) - 1, 1);
    // Bytes that are not read stay 0xFF, which the decoder takes as an unused page header, so
    // nothing of an earlier upload in the same image can be decoded again.
    std::fill(m_image.begin(), m_image.end(), 0xFF);
    uint32_t pointer = start, left = total;
    for (uint32_t j = 0; j < blocks && left > 0; ++j) {
        // A read is limited by the block size, by the end of the ring and by what is left to
        // fetch.
        const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(kBlock), kMemory - pointer, left});
        result = -1;
        for (int t = 0; t < kTries && result != 0; ++t) {
            result = m_port.ReadBytes(kPointerRegister, m_image.data() + pointer, static_cast<int>(n));
            // The read carries no address: the device continues from its own pointer. After a
            // failed try that pointer may no longer match the local one, so it is set back to the
            // start of this block before the next try.
            if (result != 0)
                SetPointer(pointer);
        }
        if (result != 0) {
            LogRes(IDS_DEVICE_ERROR, result);
            return false;
        }
        progress.SetPos(static_cast<int>(j));
        pointer += n;
        left -= n;
        // The local pointer wraps to 0 and the device is told so explicitly, but only when there
        // is more to read.
        if (pointer == kMemory) {
            pointer = 0;
            if (left > 0 && (result = SetPointer(0)) != 0) {
                LogRes(IDS_DEVICE_ERROR, result);
                return false;
            }
        }
        // Closing the progress window is the cancel signal. It is checked after each block, so a
        // read in progress is finished first.
        if (!progress.IsOpen())
            return false;
    }
    return true;
}

// Reads the settings, then the memory between unlocking and locking the device, closes the port
// and only then writes files. Once the port is open, each early return has to close it and go
// through ended(), which gives the user back a working button.
int CLoggerUpload::Upload()
{
    platform::CProgressSink& progress = Progress();
    // The button cancels the memory read; until then it is disabled. Every end leaves it
    // enabled as "OK", so that the user can close the window after a failure too.
    progress.SetOkCaption(LoadResString(IDS_LOGGER_BUTTON_CANCEL));
    progress.EnableOk(false);
    auto ended = [&progress](int result) {
        progress.SetOkCaption(kOkCaption);
        progress.EnableOk(true);
        return result;
    };
    m_port.SetRetries(2);
    if (m_port.Open() != 0) {
        LogRes(IDS_CANNOT_OPEN, 0);
        return ended(-1);
    }
    if (m_image.size() != kMemory)
        m_image.assign(kMemory, 0xFF);
    ReadSeparators();
    const std::filesystem::path csv(m_strCsvPath);
    m_strCsvExt = csv.extension().string();
    // The path without its extension, to which OpenCsv adds the file and part numbers.
    m_strCsvBase = m_strCsvPath.substr(0, m_strCsvPath.size() - m_strCsvExt.size());

    auto fail = [&](int32_t code) {
        LogRes(IDS_DEVICE_ERROR, code);
        m_port.Close();
        return ended(-1);
    };
    int32_t result = m_port.ReadWords(200, m_ident, kIdentWords);
    if (result != 0)
        return fail(result);
    // The two arrays run in parallel: each register fills the field at the same index.
    short* const words[3] = {&m_bMonthFirst, &m_bEvents, &m_wMode3};
    const int registers[3] = {7868, 8199, 7553};
    for (int i = 0; i < 3; ++i)
        if ((result = m_port.ReadWords(registers[i], words[i], 1)) != 0)
            return fail(result);
    if ((result = m_port.ReadFloats(7550, m_config1, 7)) != 0)
        return fail(result);
    if ((result = m_port.ReadFloats(7589, m_config2, 10)) != 0)
        return fail(result);
    // The ring positions come out of the second float block: element 4 is the start and element 3
    // the end. They are checked before the device is unlocked.
    uint32_t start = 0, end = 0;
    if (!Position(m_config2[4], start) || !Position(m_config2[3], end)) {
        // The device's positions are no ring positions: nothing is read or written.
        LogRes(IDS_DEVICE_ERROR, 0);
        m_port.Close();
        return ended(-1);
    }
    const short unlock = kUnlockWord;
    if (m_port.WriteWords(kUnlockRegister, &unlock, 1) != 0) {
        m_port.Close();
        return ended(-1);
    }
    // ReadMemory does its own tries and puts the device's pointer back between them. A repeat
    // inside the port would skip that step, so the port's retries are off during the read.
    m_port.SetRetries(0);
    progress.EnableOk(true);
    const bool read = ReadMemory(start, end);
    m_port.SetRetries(2);
    // The lock is written back whether the read succeeded, failed or was cancelled, and its result
    // is ignored, so that a complete image is still decoded.
    const short lock = 0;
    m_port.WriteWords(kUnlockRegister, &lock, 1);
    m_port.Close();
    if (!read)
        return ended(-1);
    // A raw file that cannot be written does not affect the result; only the CSV files decide
    // between 0 and -1.
    const bool raw = WriteRawFile();
    const bool csvWritten = WriteCsvFiles(m_image.data(), m_config2[4], m_config2[3]);
    progress.SetPos(0);
    ended(0);
    // The window's close ends the wait at once, so that the Ctrl key is asked as the user
    // closes it.
    while (progress.IsOpen())
        WaitPumpingUntil(100, [&progress] { return !progress.IsOpen(); });
    // The raw file is kept, and its path logged, only if Ctrl is held as the window closes;
    // otherwise it is deleted with its folder.
    if (raw) {
        CCorePrompts* prompts = GetCorePrompts();
        if (prompts && prompts->IsCtrlKeyDown())
            Log(m_strRawPath);
        else
            RemoveRawFile();
    }
    return csvWritten ? 0 : -1;
}

bool CLoggerUpload::WriteRawFile()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // mkdtemp replaces the six X characters in place, so the string has to be writable and holds
    // the real folder name afterwards.
    std::string folder = (fs::temp_directory_path(ec) / "vaskora-logger-XXXXXX").string();
    if (ec || !mkdtemp(folder.data()))
        return false;
    m_strRawFolder = folder;
    // The file is the whole image followed by 20 bytes: the time in 4, four identification words
    // in 8, then the end and the start position as floats in 8. A reader of the file depends on
    // this order.
    std::vector<uint8_t> bytes(m_image.begin(), m_image.end());
    PutLe<uint32_t>(bytes, static_cast<uint32_t>(std::time(nullptr)));
    for (int w = 10; w <= 13; ++w)
        PutLe<uint16_t>(bytes, static_cast<uint16_t>(m_ident[w]));
    PutLe<float>(bytes, m_config2[3]);
    PutLe<float>(bytes, m_config2[4]);
    const std::string stem = fs::path(m_strCsvPath).stem().string();
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char part[16];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        const std::string path = folder + "/" + stem + "-" + part + ".raw";
        // O_EXCL makes the open fail if the name exists, so no file is overwritten, and mode 0600
        // limits access to the owner.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a name that is taken leads to another random name, up to 16 times; other errors
            // end the attempts.
            if (errno == EEXIST)
                continue;
            break;
        }
        size_t done = 0;
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        // The path is stored before the size check because RemoveRawFile needs it to delete an
        // incomplete file.
        m_strRawPath = path;
        if (done == bytes.size())
            return true;
        RemoveRawFile();
        return false;
    }
    fs::remove(folder, ec);
    m_strRawFolder.clear();
    return false;
}

// The file goes first, since a folder can be removed only when empty. Errors are ignored, and the
// cleared paths make a second call do nothing.
void CLoggerUpload::RemoveRawFile()
{
    std::error_code ec;
    if (!m_strRawPath.empty())
        std::filesystem::remove(m_strRawPath, ec);
    if (!m_strRawFolder.empty())
        std::filesystem::remove(m_strRawFolder, ec);
    m_strRawPath.clear();
    m_strRawFolder.clear();
}

// ---- the decoder ---------------------------------------------------------------------------

bool CLoggerUpload::CloseCsv()
{
    if (!m_csvFile)
        return true;
    // If the last write fails, Commit is not called, and the reset drops the part without putting
    // it in place.
    const bool ok = m_csvFile->Write(m_csvBuffer) && m_csvFile->Commit();
    m_csvFile.reset();
    m_csvBuffer.clear();
    if (!ok) {
        m_bCsvFailed = true;
        Progress().AppendLog(m_strCsvOpen + " ERROR\n");
    }
    return ok;
}

// Finishes the previous part before starting the next. If the new file cannot be opened, decoding
// goes on with a null file: its lines are dropped, the failure flag stays set and later parts are
// still tried.
void CLoggerUpload::OpenCsv()
{
    CloseCsv();
    char name[64];
    // File 1, part 2 of "test.csv" becomes "test.000001-2.csv".
    std::snprintf(name, sizeof name, ".%06d-%d", m_nFileNo, m_nFileSeq);
    m_strCsvOpen = m_strCsvBase + name + m_strCsvExt;
    m_csvFile = std::make_unique<platform::CAtomicFile>();
    if (m_csvFile->Open(m_strCsvOpen)) {
        // Lines go out in large writes: a part of 65,532 lines is some megabytes.
        m_csvBuffer.reserve(kCsvBuffer);
    } else {
        m_csvFile.reset();
        m_bCsvFailed = true;
    }
    Progress().AppendLog(m_strCsvOpen + (m_csvFile ? "\n" : " ERROR\n"));
    WriteCsvHeader();
}

// Collects text until the buffer reaches 256 KiB and then writes it in one go; CloseCsv writes the
// remainder.
void CLoggerUpload::PutCsv(const char* text, size_t length)
{
    if (!m_csvFile)
        return;
    m_csvBuffer.append(text, length);
    if (m_csvBuffer.size() >= kCsvBuffer) {
        // A failed write fails the part: the file keeps failing until it is abandoned.
        m_csvFile->Write(m_csvBuffer);
        m_csvBuffer.clear();
    }
}

void CLoggerUpload::WriteLocalised(std::string& line)
{
    WriteLocalised(line.data(), line.size(), &line);
}

void CLoggerUpload::WriteLocalised(char* text, size_t length, std::string* pOwner)
{
    // Each "." and "," becomes its separator in one pass, so that the two do not interfere.
    if (m_strDecimal.size() == 1 && m_strList.size() == 1) {
        const char point = m_strDecimal[0], list = m_strList[0];
        if (point != '.' || list != ',')
            for (char* c = text; c != text + length; ++c)
                *c = *c == '.' ? point : *c == ',' ? list : *c;
    } else {
        // Separators of another length do not fit in place, so the text is rebuilt in a second
        // string, which is then swapped into the owner if there is one.
        std::string out;
        out.reserve(length);
        for (const char* c = text; c != text + length; ++c)
            if (*c == '.')
                out += m_strDecimal;
            else if (*c == ',')
                out += m_strList;
            else
                out += *c;
        PutCsv(out.data(), out.size());
        if (pOwner)
            pOwner->swap(out);
        return;
    }
    PutCsv(text, length);
}

void CLoggerUpload::WriteCsvHeader()
{
    // The line count restarts even when the file did not open; otherwise the part limit in
    // WriteCsvFiles would be met again at every record.
    m_nLines = 0;
    if (!m_csvFile)
        return;
    // Identification words 10 to 13 form the serial number: 12, 34, 5 and 6 give
    // "00120034-005-006".
    char text[96];
    int n = std::snprintf(text, sizeof text, "SerialNumber=%04d%04d-%03d-%03d\n", m_ident[10], m_ident[11],
                          m_ident[12], m_ident[13]);
    // snprintf returns the length it would have needed, or a negative value on error, so the
    // result is clamped to what the buffer really holds.
    PutCsv(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &local);
    n = std::snprintf(text, sizeof text, "FileDate=%s\n", when);
    // This line and the serial number go straight to PutCsv, so the dots in the date are not
    // replaced by the decimal separator.
    PutCsv(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
    const int last = m_bEvents ? kChannels - 1 : kLastNoEvents;
    std::string header = "Date,Time,";
    // The newline comes with the last column. That works because the last column, channel 20 or
    // 25, belongs to the fixed part of the layout and is never absent.
    for (int id = 0; id <= last; ++id)
        if (m_channels[id].nId != kAbsent)
            header += std::string(kChannelDefs[id].name) + (id == last ? "\n" : ",");
    WriteLocalised(header);
}

void CLoggerUpload::WriteCsvLine(int day, int month, int year, int hour, int minute, int second)
{
    // "%d/%d/%d,%02d:%02d:%02d," (day first, or month first), then the columns. The widest
    // value ("%.3f" of the largest float) has 44 characters: the line fits the buffer.
    char line[64 + kChannels * 48];
    char* p = line;
    auto number = [&p](int v, bool two) {
        if (two && v >= 0 && v < 10)
            *p++ = '0';
        p = std::to_chars(p, p + 16, v).ptr;
    };
    // 5 March 2021 is written as 5/3/2021, or as 3/5/2021 with the month first; only the time is
    // padded to two digits.
    number(m_bMonthFirst ? month : day, false);
    *p++ = '/';
    number(m_bMonthFirst ? day : month, false);
    *p++ = '/';
    number(year, false);
    *p++ = ',';
    number(hour, true);
    *p++ = ':';
    number(minute, true);
    *p++ = ':';
    number(second, true);
    *p++ = ',';
    const int last = m_bEvents ? kChannels - 1 : kLastNoEvents;
    // Goes through the same columns with the same test as WriteCsvHeader, which keeps the values
    // under their names.
    for (int id = 0; id <= last; ++id) {
        if (m_channels[id].nId == kAbsent)
            continue;
        if (kChannelDefs[id].format) {
            // "%.3f" or "%.1f", without the locale.
            const int precision = kChannelDefs[id].format[2] - '0';
            p = FixedDecimals(p, p + 48, m_channels[id].fValue, precision);
        } else {
            *p++ = m_channels[id].fValue != 0.0f ? '1' : '0';
        }
        *p++ = id == last ? '\n' : ',';
    }
    // No owner is passed because the line is a stack buffer: it is changed in place or copied.
    WriteLocalised(line, static_cast<size_t>(p - line), nullptr);
    ++m_nLines;
}

// Walks the ring from start page by page, checks each record before using it and opens a new file
// when the channel layout changes. Each record overwrites the stored channel values, and a line is
// then written from all channels of the layout.
bool CLoggerUpload::WriteCsvFiles(const uint8_t* image, float fStart, float fEnd)
{
    uint32_t start = 0, end = 0;
    if (!Position(fStart, start) || !Position(fEnd, end)) {
        LogRes(IDS_DEVICE_ERROR, 0);
        return false;
    }
    // Only both positions at the upper limit mean an empty logger; it counts as success and
    // creates no file.
    if (start == kMemory && end == kMemory)
        return true; // an empty logger
    int64_t remaining;
    // The extra byte matters at the end of the loop: with start 0, end 21 and one record of 21
    // bytes, 22 - 21 leaves 1, so the record is still written, while one beginning at end would
    // use up the count and be left out.
    if (end >= start)
        remaining = static_cast<int64_t>(end) - start + 1;
    else if (start == 0xFFF00 && end <= 256)
        remaining = static_cast<int64_t>(kMemory) - end - 255;
    else
        remaining = static_cast<int64_t>(kMemory) - start + end + 1;
    // At most one turn of the ring: start 0 with end at the upper limit would otherwise give one
    // byte too many.
    remaining = std::min<int64_t>(remaining, kMemory);
    // A start at the upper limit is the same place as 0.
    uint32_t cursor = start % kMemory;
    // Alarms and power are in the layout from the start, events only when the device has them
    // switched on. The measured channels stay absent until a record names them.
    for (int id = 0; id < kChannels; ++id) {
        m_channels[id].nId = id >= kFirstFixed && (id < kFirstEvent || m_bEvents) ? id : kAbsent;
        m_channels[id].fValue = 0.0f;
    }
    int storedCount = -1;
    bool unknownLogged = false;
    m_nFileNo = 0;
    m_nFileSeq = 0;
    m_bCsvFailed = false;
    while (remaining > 0) {
        // The end of the current page: cursor 300 gives (1 + 1) * 256 = 512. The ring is a whole
        // number of pages, so a record kept within its page never wraps over the end of the image.
        const uint32_t pageEnd = (cursor / kPage + 1) * kPage;
        const uint8_t* rec = image + cursor;
        const uint8_t header = rec[0];
        uint32_t step;
        bool isRecord = false;
        if (header >= kUnusedHeader) {
            step = pageEnd - cursor;
        } else {
            // The upper four bits hold the number of items less one. The fixed 11 bytes are the
            // header, four bytes of time, the first item and the end mark; n = 2 gives 5 * 2 + 11
            // = 21 bytes.
            const int n = header >> 4;
            step = static_cast<uint32_t>(kItemBytes * n + 11);
            if (cursor + step > pageEnd) {
                // A record runs past its page: no record, the rest of the page is skipped.
                step = pageEnd - cursor;
            } else if (rec[step - 1] == kRecordEnd) {
                isRecord = true;
                // All ids are checked before any is used as an index into m_channels. One unknown
                // id drops the whole record, and only the first such record is logged.
                for (int i = 0; i <= n; ++i)
                    if (rec[5 + kItemBytes * i] >= kChannels) {
                        isRecord = false;
                        if (!unknownLogged)
                            Log("Logger record with channel " + std::to_string(rec[5 + kItemBytes * i]) +
                                " skipped");
                        unknownLogged = true;
                    }
            }
        }
        // Whatever was not accepted is stepped over, by the record's length or to the end of the
        // page. The step is at least 1, so the loop always advances.
        if (!isRecord) {
            cursor = (cursor + step) % kMemory;
            remaining -= step;
            continue;
        }
        const int n = header >> 4;
        // With this bit set the record keeps the current layout and the comparison is skipped.
        const bool sameLayout = (header & 0x08) != 0;
        if (!sameLayout) {
            bool changed = false;
            // A different number of items, or an item whose channel is absent, starts a new
            // layout. After a record with channels 0 and 3, one with 0 and 6 has the same count,
            // but 6 is absent. The initial -1 makes the first such record open a file.
            if (n + 1 != storedCount) {
                storedCount = n + 1;
                changed = true;
            }
            for (int i = 0; i <= n; ++i)
                if (m_channels[rec[5 + kItemBytes * i]].nId == kAbsent)
                    changed = true;
            if (changed) {
                // Only the measured channels are cleared; alarms, power and enabled events keep
                // their columns in every file.
                for (int id = 0; id < kFirstFixed; ++id)
                    m_channels[id].nId = kAbsent;
                for (int i = 0; i <= n; ++i)
                    m_channels[rec[5 + kItemBytes * i]].nId = rec[5 + kItemBytes * i];
                ++m_nFileNo;
                m_nFileSeq = 1;
                OpenCsv();
            }
        }
        // The record's bytes are counted before its line is written, and the check below leaves
        // out a record that uses up the range.
        cursor = (cursor + step) % kMemory;
        remaining -= step;
        if (remaining <= 0)
            break;
        // The limit is tested just before another line is due, so a full part is not followed by
        // an empty one. The file number stays and only the part number rises.
        if (m_nFileSeq > 0 && m_nLines >= kLinesPerPart) {
            ++m_nFileSeq;
            OpenCsv();
        }
        // Channels the record does not name keep their earlier value, so their columns repeat it,
        // or show 0 before the first one arrives.
        for (int i = 0; i <= n; ++i)
            m_channels[rec[5 + kItemBytes * i]].fValue = BigFloat(rec + 6 + kItemBytes * i);
        // The time is packed into two bytes, with a header bit adding 12 hours. Header bit set,
        // 0x37 and 0x9E: hour 3 + 12 = 15, minute 7 * 4 + 2 = 30, second 30.
        const int hour = (rec[1] >> 4) + ((header & 0x04) ? 12 : 0);
        const int minute = (rec[1] & 0x0F) * 4 + (rec[2] >> 6);
        const int second = rec[2] & 0x3F;
        // The date fills the next two bytes, with the day split across them: 0x37 and 0x95 give
        // month 3, day 7 * 2 + 1 = 15 and year 2000 + 21.
        const int month = rec[3] >> 4;
        const int day = ((rec[3] & 0x0F) << 1) | (rec[4] >> 7);
        const int year = 2000 + (rec[4] & 0x7F);
        // Until a record without the same-layout bit has opened a file, values are stored but no
        // line is written.
        if (m_nFileSeq > 0)
            WriteCsvLine(day, month, year, hour, minute, second);
    }
    CloseCsv();
    // One failed part makes the result false, although the other parts may have been written
    // completely.
    return !m_bCsvFailed;
}
