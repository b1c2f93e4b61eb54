// CTextFile: a disk file or a growing in-memory file with CR LF text-mode writing and a
// buffered line reader that drops the line end.
// One thread at a time; it owns its FILE (m_pFile) and closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class CTextFile
{
public:
    // Open modes, combined with "|".
    enum : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CTextFile() = default;
    virtual ~CTextFile();
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    // A null path selects memory mode (a create mode empties the memory file); the
    // typeText bit selects text mode. Disk files are always opened without translation,
    // and only regular ones (platform/regularfile.h: a file read is refused beyond
    // platform::kImportFileLimit); GetError says why an open failed.
    virtual bool Open(const char* path, unsigned mode);
    virtual int64_t Seek(int64_t offset, SeekPosition origin);
    virtual bool SetLength(uint64_t length);
    // Raw bytes, no translation; returns the number of bytes read.
    virtual size_t Read(void* buffer, size_t count);
    // In text mode every line feed is written as CR LF. False when the disk write fails.
    virtual bool Write(const void* data, size_t count);
    // Closes a disk file; in memory mode the content stays.
    virtual void Close();

    // Pushes buffered disk writes to the file; false when that fails.
    bool Flush();
    uint64_t GetLength() const;
    // Time of the disk file's last change (seconds since 1970); 0 for a memory file or
    // when it is not known.
    std::time_t GetModifiedTime() const;
    bool WriteText(const char* text);
    bool WriteText(const std::string& text) { return Write(text.data(), text.size()); }
    // Reads the next line without its line end (a CR before the line feed is dropped, a
    // zero byte ends the text); false only when nothing at all could be read.
    bool ReadString(std::string& line);
    // The memory file's bytes (memory mode only, null otherwise); *pLength receives their
    // count. The pointer stays valid until the object is destroyed.
    const char* DetachBuffer(size_t* pLength = nullptr);

    bool IsOpen() const { return m_bOpen; }
    // Why the last Open of a disk file failed: the system's error number or one of
    // platform/regularfile.h; 0 after an Open that succeeded.
    int GetError() const { return m_nError; }
    // True once a disk write has failed since the file was opened.
    bool WriteFailed() const { return m_bWriteFailed; }
    bool IsMemory() const { return m_bMemory; }
    // Direct view of the memory file (memory mode).
    const std::string& MemoryData() const { return m_mem; }
    // Replaces the memory file's content and rewinds it (memory mode).
    void SetMemoryData(std::string data);

private:
    size_t RawRead(void* buffer, size_t count);
    bool RawWrite(const void* data, size_t count);
    bool FillBuffer();
    void DropReadBuffer();

    static constexpr size_t kReadBufferSize = 4096;
    static constexpr size_t kWriteBlockSize = 4096;
    static constexpr size_t kMemoryGrowBy = 1024;

    bool m_bOpen = false;
    bool m_bText = false;
    bool m_bMemory = false;
    bool m_bWriteFailed = false;
    int m_nError = 0;
    enum class EOp { None, Read, Write };
    EOp m_lastOp = EOp::None; // the last disk transfer, for the seek a direction change needs
    std::FILE* m_pFile = nullptr;
    std::string m_mem;    // the in-memory file
    size_t m_nMemPos = 0; // its position
    std::unique_ptr<char[]> m_pReadBuf;
    size_t m_nReadPos = 0;
    size_t m_nReadFill = 0;
    std::vector<std::unique_ptr<char[]>> m_detached;
};
