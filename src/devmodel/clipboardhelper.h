// CClipboardHelper: opens the process clipboard (platform/clipboard.h) with a nesting
// count and moves bytes in and out of it.
// Any thread: which helper holds the clipboard open is kept under a process-wide lock;
// an object's own count is its owner's (one thread).
#pragma once

#include <cstddef>
#include <string>

class CClipboardHelper
{
public:
    CClipboardHelper() = default;
    // Closes a clipboard opened through this object and unlocks held data.
    virtual ~CClipboardHelper();
    CClipboardHelper(const CClipboardHelper&) = delete;
    CClipboardHelper& operator=(const CClipboardHelper&) = delete;

    // Opens the clipboard (fails while another helper holds it open); counts up.
    bool Open(void* window = nullptr);
    // Closes the clipboard when the count is 1; counts down; unlocks held data.
    bool Close();
    // Opens, empties and closes the clipboard.
    bool Empty();
    // The data of a format, held until ReleaseData (the clipboard stays open), or null
    // (the clipboard is then closed again). The bytes are followed by a zero byte.
    const char* GetData(const std::string& format, size_t* pSize);
    void ReleaseData();
    // Adds the bytes under the format (the clipboard is not emptied first); length 0
    // takes the length of the zero-terminated text.
    bool SetData(const std::string& format, const void* bytes, size_t length);

    int GetOpenCount() const { return m_nOpen; }
    // True while any helper of the process holds the clipboard open.
    static bool IsClipboardOpen();

private:
    int m_nOpen = 0;
    bool m_bLocked = false;
    std::string m_locked;
};
