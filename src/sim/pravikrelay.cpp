// CPravikRelay: binding the port-request relay library and its three calls.
#include "sim/pravikrelay.h"

#include "platform/paths.h"

#include <dlfcn.h>

// Wraps a relay library loaded at run time in an object that exists only once all its entry points
// and a relay handle were obtained. Create resolves the functions, the calls go through the stored
// pointers with that handle, and the destructor undoes both steps. Lengths crossing the library
// boundary are checked against the fixed buffers in either direction.
std::unique_ptr<CPravikRelay> CPravikRelay::Create(intptr_t window)
{
    const auto file = platform::FindFileNoCase(platform::ProgramDir(), kLibraryFile);
    if (!file)
        return nullptr;
    void* lib = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    // The object owns the library from here on, so each early return below closes it through the
    // destructor, which calls m_destroy only if a relay was made.
    std::unique_ptr<CPravikRelay> relay(new CPravikRelay());
    relay->m_hLibrary = lib;
    auto create = reinterpret_cast<CreateFn>(dlsym(lib, "PrvCreate"));
    relay->m_addPort = reinterpret_cast<AddPortFn>(dlsym(lib, "PrvAddPort"));
    relay->m_getRequest = reinterpret_cast<GetRequestFn>(dlsym(lib, "PrvGetRequest"));
    relay->m_setResponse = reinterpret_cast<SetResponseFn>(dlsym(lib, "PrvSetResponse"));
    relay->m_destroy = reinterpret_cast<DestroyFn>(dlsym(lib, "PrvDestroy"));
    if (!create || !relay->m_addPort || !relay->m_getRequest || !relay->m_setResponse || !relay->m_destroy)
        return nullptr;
    relay->m_hRelay = create(window);
    if (!relay->m_hRelay)
        return nullptr;
    return relay;
}

CPravikRelay::~CPravikRelay()
{
    // The relay goes first, because m_destroy points into the library that dlclose may unmap.
    if (m_hRelay && m_destroy)
        m_destroy(m_hRelay);
    if (m_hLibrary)
        dlclose(m_hLibrary);
}

int CPravikRelay::AddPort(int port)
{
    return m_hRelay ? m_addPort(m_hRelay, port) : -1;
}

bool CPravikRelay::GetRequest(uint8_t (&binary)[kBinarySize], uint16_t& length, bool& bBinary, int32_t& port,
                              char (&text)[kTextSize])
{
    if (!m_hRelay)
        return false;
    uint16_t len = 0;
    int32_t isBinary = 0;
    int32_t from = -1;
    text[0] = '\0';
    if (m_getRequest(m_hRelay, binary, &len, &isBinary, &from, text) != 0)
        return false;
    // Forces a terminator into the last byte, which is why a text may hold at most 1023
    // characters.
    text[kTextSize - 1] = '\0';
    // A request longer than the buffer of its kind is dropped, never cut or passed on.
    const size_t limit = isBinary ? kBinarySize : kTextSize - 1;
    if (len > limit)
        return false;
    bBinary = isBinary != 0;
    port = from;
    length = len;
    return true;
}

void CPravikRelay::SetResponse(const uint8_t (&answer)[kBinarySize], uint16_t length, bool bBinary,
                               char (&text)[kTextSize])
{
    // A text answer (ISO 1745) is the text's length in characters, at most the buffer.
    if (m_hRelay && length <= (bBinary ? kBinarySize : kTextSize - 1))
        m_setResponse(m_hRelay, answer, length, bBinary ? 1 : 0, text);
}
