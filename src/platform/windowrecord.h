// Window records: how a program's top-level window is found by other programs of the
// same user. A program publishes one record per window in a private per-user folder
// (numeric handle, class, title, process id and the path of a datagram socket on which
// the window takes posted messages); others look a window up by its handle and post to
// it without waiting. A record whose process is gone is ignored and removed.
//
// This is the least the batch run's notification needs; the record file is a list of
// "key=value" lines, so further keys can join without breaking older readers.
// Functions over the file system; any thread. A CWindowEndpoint belongs to one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
};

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
    bool Publish(int64_t nHandle, const std::string& strClass, const std::string& strTitle,
                 std::string* error = nullptr);
    void Withdraw();
    // Waits up to nMs for one message; none when nothing came.
    std::optional<SWindowMessage> Receive(int nMs);
    // The socket, for callers that watch it with their own loop (-1 when not published).
    int Socket() const { return m_nSocket; }

private:
    int m_nSocket = -1;
    std::string m_strRecord;
    std::string m_strEndpoint;
};

} // namespace platform
