// CLoggerUpload: the data-logger upload of an Hlm device: reads the used part of the
// device's 1 MiB logger ring over the program-transfer port, keeps a raw image file of it
// and decodes its records into CSV files (one per channel layout, split into parts of
// 65,532 lines).
//
// GUI thread only (the upload runs modally behind the second progress window). The
// device's bytes are checked before use: channel ids, record lengths against their page
// and the ring positions.
#pragma once

#include "platform/atomicfile.h"
#include "program/programport.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLoggerUpload
{
public:
    static constexpr uint32_t kMemory = 0x100000;
    static constexpr uint32_t kPage = 256;
    static constexpr int kBlock = 240;
    static constexpr int kChannels = 26; // ids 0..25; 26 marks a channel not in the layout
    static constexpr int kAbsent = 26;
    static constexpr int kLinesPerPart = 65532;
    static constexpr int kUnlockRegister = 98;
    static constexpr short kUnlockWord = 0x5A3C;
    static constexpr int kPointerRegister = 8191;
    static constexpr short kLoggerBlock = 7;
    static constexpr int kIdentWords = 17;
    static constexpr int kTries = 3;

    // The port dialog of the GUI: shows it in the mode, copies its settings into
    // g_ModbusPortSettings on OK; false on Cancel. Without one: cancelled.
    using PortAsker = std::function<bool(int nMode)>;
    static void SetPortAsker(PortAsker asker);

    CLoggerUpload();
    ~CLoggerUpload();
    CLoggerUpload(const CLoggerUpload&) = delete;
    CLoggerUpload& operator=(const CLoggerUpload&) = delete;

    // The port dialog, then the progress window; false when cancelled.
    bool AskPortSettings(int nMode, unsigned nTitleId);
    // 0 when the files were written, -1 otherwise.
    int Upload();

    // The decoder over an image (0x100000 bytes) between the positions: writes the CSV
    // files; false (nothing written) for positions that are no whole numbers in
    // 0..0x100000, false too when a file could not be written whole (a file of that
    // name from before then stays as it was; the progress log names it with "ERROR").
    bool WriteCsvFiles(const uint8_t* image, float start, float end);
    // The separators from the user's locale: ";" as list separator where the decimal
    // point is ",".
    void ReadSeparators();

    std::string m_strCsvPath = "c:\\test.csv";
    std::vector<uint8_t> m_image;
    CProgramPort m_port;
    short m_ident[kIdentWords] = {};
    float m_config1[7] = {};
    float m_config2[10] = {};
    short m_bMonthFirst = 0;
    short m_bEvents = 0;
    short m_wMode3 = 0;
    std::string m_strDecimal = ".";
    std::string m_strList = ",";
    std::string m_strCsvBase, m_strCsvExt;
    std::string m_strRawPath;
    int m_nFileNo = 0;
    int m_nFileSeq = 0;

private:
    struct SChannel
    {
        int nId = kAbsent;
        float fValue = 0.0f;
    };
    // The memory read between the positions into m_image; false on failure or cancel.
    bool ReadMemory(uint32_t start, uint32_t end);
    int32_t SetPointer(uint32_t address);
    // The raw image in a private folder, created exclusively; false when it cannot be.
    bool WriteRawFile();
    void RemoveRawFile();
    void OpenCsv();
    // Writes the rest of the open part and puts it in place; false when that fails.
    bool CloseCsv();
    void WriteCsvHeader();
    void WriteCsvLine(int day, int month, int year, int hour, int minute, int second);
    void WriteLocalised(std::string& line); // rewrites the line
    // Localises the text in place (or into the owner when a separator has several
    // characters) and writes it.
    void WriteLocalised(char* text, size_t length, std::string* pOwner);
    void Log(const std::string& text);
    void LogRes(unsigned id, long number);

    SChannel m_channels[kChannels];
    // The open CSV part: written beside its name and renamed over it once complete, so
    // that a failed write keeps a file of an earlier upload as it was.
    std::unique_ptr<platform::CAtomicFile> m_csvFile;
    std::string m_strCsvOpen; // its name
    int m_nLines = 0;
    static constexpr size_t kCsvBuffer = 256 * 1024;
    std::string m_csvBuffer; // lines not yet written: they go out in large writes
    bool m_bCsvFailed = false; // a part could not be written
    void PutCsv(const char* text, size_t length);
    std::string m_strRawFolder;
};

enum : unsigned {
    IDS_LOGGER_TITLE = 62857,
    IDS_LOGGER_BUTTON_CANCEL = 63215,
};
