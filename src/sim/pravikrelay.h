// CPravikRelay: the port-request relay library libpravik.so, loaded by name from the
// program folder. It carries requests that other programs send to a simulated device's
// serial port to the simulation and its answers back. Without the library every call
// reports failure.
//
// Used by the simulation: created and given ports on the GUI thread, polled by the
// worker under the simulation's lock. It owns the relay (m_hRelay) and the library
// (m_hLibrary), released in that order; the function pointers point into the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CPravikRelay
{
public:
    static constexpr const char* kLibraryFile = "libpravik.so";
    static constexpr size_t kBinarySize = 256;
    static constexpr size_t kTextSize = 1024;

    // Loads the library and creates a relay on the window; null when either fails.
    static std::unique_ptr<CPravikRelay> Create(intptr_t window);
    ~CPravikRelay();
    CPravikRelay(const CPravikRelay&) = delete;
    CPravikRelay& operator=(const CPravikRelay&) = delete;

    // 0 when the relay took the port (the device address); negative when another relay
    // holds it or it cannot be made.
    int AddPort(int port);
    // True when a request waits: binary (at most 256 bytes) or text (zero-terminated, at
    // most 1024 bytes with the zero); `port` tells the address it came to. A request longer
    // than the buffer of its kind is dropped. Never waits.
    bool GetRequest(uint8_t (&binary)[kBinarySize], uint16_t& length, bool& bBinary, int32_t& port,
                    char (&text)[kTextSize]);
    // The answer to the request handed out last, written back where it came from; an
    // answer longer than the binary buffer is never passed.
    void SetResponse(const uint8_t (&answer)[kBinarySize], uint16_t length, bool bBinary, char (&text)[kTextSize]);

private:
    CPravikRelay() = default;

    using CreateFn = void* (*)(intptr_t);
    using AddPortFn = int32_t (*)(void*, int32_t);
    using GetRequestFn = int32_t (*)(void*, uint8_t*, uint16_t*, int32_t*, int32_t*, char*);
    using SetResponseFn = int32_t (*)(void*, const uint8_t*, uint16_t, int32_t, char*);
    using DestroyFn = void (*)(void*);

    void* m_hLibrary = nullptr;
    void* m_hRelay = nullptr;
    AddPortFn m_addPort = nullptr;
    GetRequestFn m_getRequest = nullptr;
    SetResponseFn m_setResponse = nullptr;
    DestroyFn m_destroy = nullptr;
};
