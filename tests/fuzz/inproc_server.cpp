// A device library served on a thread over the call channel (see inproc_server.h).
#include "inproc_server.h"

#include "devmodel/callprotocol.h"

#include <cstring>

// Makes the four named objects in the order of the suffix list, then starts the thread that
// answers calls. Only a pointer to the library is kept, so the library must outlive that thread.
// The names are stored before anything is created, so Stop has them to unlink even after a false
// return.
bool CInProcServer::Start(const std::string& serverName, CDevLibrary& library)
{
    m_pLibrary = &library;
    const std::string base = callproto::BaseName(serverName, 0);
    // The request event last: a client takes the server as ready once it is there.
    const char* const suffixes[] = {callproto::kMemorySuffix, callproto::kAccessSuffix, callproto::kAckSuffix,
                                    callproto::kRequestSuffix};
    for (int i = 0; i < 4; ++i)
        m_Names[i] = platform::IpcObjectName(base, suffixes[i]);
    if (!m_Memory.Create(m_Names[0], callproto::kBlockSize) || !m_Access.Create(m_Names[1], 1) ||
        !m_Ack.Create(m_Names[2], 0) || !m_Request.Create(m_Names[3], 0))
        return false;
    m_Thread = std::thread([this] { Serve(); });
    return true;
}

void CInProcServer::Serve()
{
    uint8_t* block = m_Memory.Data();
    while (!m_bStop) {
        // The bounded wait brings the loop back to m_bStop even when no request comes; otherwise
        // the join in Stop could block forever.
        if (!m_Request.Wait(100))
            continue;
        int32_t number = 0, argument = 0;
        std::memcpy(&number, block + callproto::kFunctionOffset, 4);
        std::memcpy(&argument, block + callproto::kArgumentOffset, 4);
        const int32_t result = m_pLibrary->Call(static_cast<ECallFn>(number), argument, block + callproto::kDataOffset);
        // The result is stored before the acknowledgement, which tells the client that the block
        // is ready.
        std::memcpy(block + callproto::kResultOffset, &result, 4);
        m_Ack.Set();
    }
}

void CInProcServer::Stop()
{
    m_bStop = true;
    // No thread exists if Start failed or was not called, and joining one then would throw.
    if (m_Thread.joinable())
        m_Thread.join();
    for (const std::string& name : m_Names)
        if (!name.empty())
            platform::IpcUnlink(name);
}
