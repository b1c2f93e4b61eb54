// CVyArchive: the in-memory form of an archive file: sections addressed by backslash
// paths (found ignoring case), typed values, the item log, and reading and writing of
// the archive text format.
//
// A plain value with no lock of its own: one thread at a time (in the program, the GUI
// thread). The archive owns its sections, which sit in m_SectionPool; m_pCurSection and
// m_Stack point to them. The sections store their texts in m_Texts and view the texts of
// files read (m_ReadTexts); both go with them. The m_b flags are int 0 or 1.
#pragma once

#include "devmodel/arcarena.h"
#include "devmodel/nocaseindex.h"
#include "devmodel/vyarcsection.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CVyArchive
{
public:
    // Limits of binary values: what a put accepts, what a get hands out and what the
    // reader accepts from a file.
    static constexpr size_t kMaxPutBinary = 0x40000;
    static constexpr size_t kMaxGetBinary = 0x3FFFF;
    static constexpr size_t kMaxReadBinary = 0x200000;
    static constexpr int kMaxLongTextChunks = 499;
    static constexpr size_t kChunkLength = 64;
    static constexpr const char* kClipboardName = "<CLIPBOARD>";
    static constexpr const char* kClipboardFormat = "text/plain";

    CVyArchive();
    virtual ~CVyArchive();
    CVyArchive(const CVyArchive&) = delete;
    CVyArchive& operator=(const CVyArchive&) = delete;

    // Header values and switches.
    std::string m_strFileType;
    int m_nFileVersion = 1;
    std::string m_strToolVersion;
    int m_bDataCrypt = 0;
    int m_bCheckSum = 0;
    int m_bEscape = 0;
    int m_bTrackChanges = 0;
    std::string m_strFileDate;
    std::string m_strFileName;
    uint32_t m_nCheckSum = 0;
    // Switches of ours for generated files (the description trees the build writes from
    // the family data); both start off and reading does not change them.
    // m_bWriteItemLog: each section is written from its item log (every logged put in
    // put order, repeated keys kept, texts as they were put) in place of its unique-key
    // list; binary values, which are not logged, are then not written.
    // m_bKeepFileDate: a file date already set is written as it stands in place of the
    // time of writing, so a generated file depends only on its source.
    // m_bLiteralKeys: the keys given to text puts outlive the archive (string literals),
    // so the sections view them in place of copying them.
    int m_bWriteItemLog = 0;
    int m_bKeepFileDate = 0;
    int m_bLiteralKeys = 0;

    // Reading and writing (archive file format). A null path means the clipboard.
    bool Write(const char* path);
    bool Read(const char* path);
    // Why the last Write to a file failed: the system's error number (or
    // platform::kErrNotRegularFile), EINVAL for a value that cannot be written; 0 after
    // a Write that went through.
    int GetWriteError() const { return m_nWriteError; }
    // Why the last Read of a file failed: the system's error number or one of
    // platform/regularfile.h (not a regular file, a foreign link, longer than
    // platform::kProjectFileLimit); 0 after a Read that found the file.
    int GetReadError() const { return m_nReadError; }
    // After a Read: whether the text ended without a line end. Every archive this
    // program writes ends with one, so such a file was cut short.
    bool IsCutShort() const { return m_bCutShort; }
    static bool PeekClipboard(const char* fileType, std::string* date);
    uint32_t CalcCheckSum() const;
    // The archive text as Write would produce it for a file of that name (used by
    // Write and by callers that keep archive text in memory). False when a value
    // cannot be written (a text needing more than 499 chunks, or a line feed in a path,
    // a key or a text that goes out unescaped).
    bool WriteToText(std::string& out, const std::string& fileName);
    bool ReadFromText(const std::string& text);

    // Sections and paths.
    bool OpenSection(std::string_view path);
    bool EnterSection(std::string_view path);
    bool PushSection();
    bool PopSection();
    void RemoveAll();
    void ResetHeader();
    size_t GetSectionCount() const { return m_Sections.size(); }
    const std::string& GetSectionPath(size_t i) const { return m_Paths[i]; }
    CVyArcSection* GetSection(size_t i) const { return m_Sections[i]; }
    CVyArcSection* GetCurrentSection() const { return m_pCurSection; }
    const std::string& GetCurrentPath() const { return m_strCurPath; }

    // Putting into the current section (false without one).
    bool PutString(std::string_view key, std::string_view text);
    bool PutLong(std::string_view key, long value);
    bool PutFloat(std::string_view key, float value);
    bool PutDouble(std::string_view key, double value);
    bool PutLongPair(std::string_view key, long a, long b);
    bool PutFloatLong(std::string_view key, float x, long b);
    bool PutDate(std::string_view key, time_t time);
    bool PutBinary(std::string_view key, const void* data, size_t len);
    bool PutRawString(std::string_view key, std::string_view text);

    // Getting from the current section (false without one or when the key is absent).
    bool GetString(std::string_view key, std::string& text) const;
    bool GetLong(std::string_view key, long& value) const;
    bool GetShort(std::string_view key, int16_t& value) const;
    bool GetDouble(std::string_view key, double& value) const;
    bool GetFloat(std::string_view key, float& value) const;
    bool GetLongPair(std::string_view key, long& a, long& b) const;
    bool GetFloatLong(std::string_view key, float& x, long& b) const;
    bool GetDate(std::string_view key, time_t& time) const;
    // buffer may be null to ask for the length. False (len set to the block's length)
    // when the block does not fit into capacity bytes; nothing is copied then.
    bool GetBinary(std::string_view key, void* buffer, size_t capacity, size_t& len) const;

    bool GetNextEntry(std::string& key, std::string& value);
    bool GetNextItem(std::string& key, std::string& value, const char* alternatives = nullptr);

    // Whole archive.
    void PackSections();
    void UnpackSections();
    void ExportToProfile(std::string_view root) const;
    bool ImportFromProfile(std::string_view root);

private:
    // The keep flags of a text put.
    unsigned PutFlags() const
    {
        return (m_bEscape ? CVyArcSection::kPlain : 0) | (m_bLiteralKeys ? CVyArcSection::kKeepKey : 0);
    }
    std::string ResolvePath(std::string_view path) const;
    long FindSection(std::string_view resolved) const;
    // The held text of the key, valid until the current section changes.
    bool GetHeld(std::string_view key, std::string_view& text) const;
    size_t EstimateTextSize() const;
    // The archive text for a file of that name (as WriteToText): the header, and the
    // sections in one buffer of size bytes. Sets the file name, date and checksum.
    bool BuildText(const std::string& fileName, std::string& header, std::unique_ptr<char[]>& body, size_t& size);
    bool WriteHeader(std::string& out) const;
    bool WriteSections(std::unique_ptr<char[]>& text, size_t& size);
    // Reads archive text of size bytes (scrambled lines are unscrambled in place); the
    // sections may view the text, which the archive keeps.
    bool ReadFrom(std::unique_ptr<char[]> text, size_t size, bool bClipboard);
    bool ReadFromText(std::string_view text, bool bClipboard);
    struct CLineReader;
    bool ReadBody(CLineReader& lines);
    void ImportLevel(const std::string& registryKey, int depth);
    // Ends every section and gives their memory and texts back.
    void DestroySections();

    std::vector<std::string> m_Paths;
    std::vector<CVyArcSection*> m_Sections;
    // The sections themselves, and the texts they store (keys and values put): one
    // allocation per many sections and values instead of one each.
    CArcArena m_SectionPool;
    CArcArena m_Texts;
    CNoCaseIndex m_mapPaths; // path -> index, ignoring case
    CVyArcSection* m_pCurSection = nullptr;
    std::string m_strCurPath;
    std::vector<CVyArcSection*> m_Stack;
    // Texts of files read, which the sections view instead of holding copies; they go
    // with the sections.
    std::vector<std::unique_ptr<char[]>> m_ReadTexts;
    int m_nWriteError = 0;
    int m_nReadError = 0;
    bool m_bCutShort = false;
};
