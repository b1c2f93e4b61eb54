// CXmlWriter: writes an XML file element by element with tab indentation (text mode,
// so every line ends in CR LF). The document is collected in memory and replaces the
// file only when it is complete and written (an atomic save), so a failed export never
// leaves a cut file in place of a good one.
//
// One thread at a time; it owns its memory file and the atomic target.
#pragma once

#include "devmodel/textfile.h"
#include "platform/atomicfile.h"

#include <string>
#include <string_view>

class CXmlWriter
{
public:
    static constexpr int kMaxDepth = 99;

    // Creates the writer (and the temporary file that replaces the target on Close) and
    // writes the XML declaration; null when the file cannot be created.
    static CXmlWriter* Open(const char* path);
    // Opens a child of the current element; the name's length, 0 on failure (no name,
    // or 99 elements already open; nothing is written then).
    static int BeginElement(CXmlWriter* writer, const char* name, const char* text);
    // Adds an attribute to the start tag still being written; the number of bytes
    // written, 0 when no start tag is open.
    static int AddAttribute(CXmlWriter* writer, const char* name, const char* value);
    // Closes the innermost element; the depth before closing, 0 when none is open.
    static int EndElement(CXmlWriter* writer);
    // Closes every open element, writes the file and frees the writer; 0 on success
    // (the target then holds the new document, otherwise it is unchanged).
    static int Close(CXmlWriter* writer);
    // The system's error number of this thread's last Open or Close that could not write
    // its file (0 after one that could, or when the system named no cause).
    static int LastError();
    // Frees the writer without writing: the target stays as it was, nothing is left beside it.
    static void Discard(CXmlWriter* writer);

private:
    struct Slot
    {
        std::string name;
        std::string text;
        bool bPending = false; // text not yet written (the start tag is still open)
        size_t nTextLength = 0;
    };

    CXmlWriter() = default;
    size_t Put(std::string_view raw);
    size_t PutEscaped(std::string_view text, bool bAttribute);

    CTextFile m_file; // the document, in memory
    platform::CAtomicFile m_target;
    int m_nDepth = 0;
    bool m_bFailed = false;
    Slot m_slots[kMaxDepth + 1];
};
