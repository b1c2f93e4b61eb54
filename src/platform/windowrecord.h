// Window records: how a program's top-level window is found by other programs of the
// same user. A program publishes one record per window in a private per-user folder
// (numeric handle, class, title, menu bar, process id and the path of a datagram socket
// on which the window takes posted messages); others look a window up by its handle or
// its class and post to it without waiting. A record whose process is gone is ignored;
// the next publisher removes it (a lookup by handle removes it too).
//
// The record file is a list of "key=value" lines, so further keys can join without
// breaking older readers. Its name carries the handle and the class (hex of the class in
// lower case), so that a lookup by class reads only the records of that class.
// Functions over the file system; any thread. A CWindowEndpoint belongs to one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Environment variable that names the folder in place of the default (tests).
inline constexpr const char* kWindowFolderEnv = "VASKORA_WINDOW_DIR";

struct SWindowRecord
{
    int64_t m_nHandle = 0;
    std::string m_strClass;
    std::string m_strTitle;
    int m_nPid = 0;
    // Path of the window's datagram socket (a Unix socket in the folder).
    std::string m_strEndpoint;
    // The menu bar: its popups in order, each the command ids of its items in order, with
    // kMenuSeparator for a separator.
    std::vector<std::vector<int>> m_menu;
};

inline constexpr int kMenuSeparator = 0;
// The longest class a record carries (longer ones are refused by Publish).
inline constexpr size_t kMaxWindowClass = 64;
// The most popups and items per popup a record keeps.
inline constexpr size_t kMaxMenuPopups = 32;
inline constexpr size_t kMaxMenuItems = 256;

// A window message that carries a menu command (the id in wParam) and one that asks the
// window to close.
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmClose = 0x0010;

// One posted message as it travels to a window.
struct SWindowMessage
{
    uint32_t m_nMsg = 0;
    int64_t m_wParam = 0;
    int64_t m_lParam = 0;
};

// The folder: $VASKORA_WINDOW_DIR, else $XDG_RUNTIME_DIR/vaskora-windows, else
// /tmp/vaskora-windows-<uid>. With `create` a missing folder is made with mode 0700.
// Empty when it is missing, no folder of the user's own, or open to the group or others.
std::string WindowRecordFolder(bool create, std::string* error = nullptr);

// The record of a live process with this handle; none when there is no such record, its
// file is not the user's own regular file, or its process has ended (then it is removed).
std::optional<SWindowRecord> FindWindowRecord(int64_t nHandle);

// The records of live processes whose class equals `strClass` ignoring case, in no
// particular order; records of ended processes are passed over.
std::vector<SWindowRecord> FindWindowRecordsByClass(const std::string& strClass);

// A handle for a new window of this process, unique among the windows of the user's
// live processes (the process id in the high part, a count in the low one).
int64_t NewWindowHandle();

// Posts a message to the window with this handle without waiting: true when it was
// handed to the window's socket; false (nothing sent) when no live record exists or
// the socket does not take it now.
bool PostToWindowRecord(int64_t nHandle, const SWindowMessage& message);

// A window's side: publishes the record (with this process's id and an endpoint in the
// folder) and receives the messages posted to it. The record and the socket go with the
// object.
class CWindowEndpoint
{
public:
    CWindowEndpoint() = default;
    ~CWindowEndpoint();
    CWindowEndpoint(const CWindowEndpoint&) = delete;
    CWindowEndpoint& operator=(const CWindowEndpoint&) = delete;

    // False (with the reason in `error`) when the folder, socket or record cannot be made.
    // Before writing, it removes the records (and sockets) of processes that have ended.
    bool Publish(int64_t nHandle, const std::string& strClass, const std::string& strTitle,
                 std::string* error = nullptr);
    bool Publish(int64_t nHandle, const std::string& strClass, const std::string& strTitle,
                 const std::vector<std::vector<int>>& menu, std::string* error = nullptr);
    // Writes the record again with a new title (false when not published or not written).
    bool SetTitle(const std::string& strTitle);
    void Withdraw();
    int64_t Handle() const { return m_nHandle; }
    // Waits up to nMs for one message; none when nothing came.
    std::optional<SWindowMessage> Receive(int nMs);
    // The socket, for callers that watch it with their own loop (-1 when not published).
    int Socket() const { return m_nSocket; }

private:
    bool WriteRecord(std::string* error);

    int m_nSocket = -1;
    int64_t m_nHandle = 0;
    std::string m_strClass, m_strTitle;
    std::vector<std::vector<int>> m_menu;
    std::string m_strRecord;
    std::string m_strEndpoint;
};

} // namespace platform
