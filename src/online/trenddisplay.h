// The notification endpoint of a trend display: a datagram socket in the user's
// runtime folder named from a token that the display writes into a trend block's
// display-window field. Senders never block; a socket that is gone means no display.
// Send and Exists: any thread (each call opens its own socket). A CEndpoint belongs to
// the display that opened it (one thread) and owns its socket.
#pragma once

#include <cstdint>
#include <string>

namespace trenddisplay {

// Folder of the endpoints: $XDG_RUNTIME_DIR, else /tmp/vytrend-<uid>. Empty when the
// folder is missing, not the user's own or open to others (nothing is sent there then).
std::string EndpointFolder(bool create);
// Path of the endpoint of a token; empty without a usable folder or for token 0.
std::string EndpointPath(uint32_t token);

// True when a display listens on the token's endpoint.
bool Exists(uint32_t token);
// Sends one notification without blocking; false when no display listens.
bool Send(uint32_t token, uint32_t msg, uint32_t wParam, uint32_t lParam);

struct SNotification
{
    uint32_t msg = 0;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
};

// The receiving end, for a display in this process.
class CEndpoint
{
public:
    CEndpoint() = default;
    ~CEndpoint();
    CEndpoint(const CEndpoint&) = delete;
    CEndpoint& operator=(const CEndpoint&) = delete;

    // Binds a fresh endpoint; its token is what goes into the display-window field.
    bool Open();
    void Close();
    uint32_t Token() const { return m_nToken; }
    int Fd() const { return m_fd; }
    // Takes one waiting notification; waits up to timeoutMs (0: does not wait).
    bool Receive(SNotification& out, int timeoutMs);

private:
    int m_fd = -1;
    uint32_t m_nToken = 0;
    std::string m_strPath;
};

} // namespace trenddisplay
