// A device library served on a thread over the call channel (see inproc_server.h).
#include "inproc_server.h"

#include "devmodel/serverlink.h"

#include <cstring>

bool CInProcServer::Start(const std::string& serverName, CDevLibrary& library)
{
    m_pLibrary = &library;
    const std::string base = CServerLink::BaseName(serverName, 0);
    const char* const suffixes[] = {".Memory", ".Access", ".Ack", ".Request"}; // request last
    for (int i = 0; i < 4; ++i)
        m_Names[i] = platform::IpcObjectName(base, suffixes[i]);
    if (!m_Memory.Create(m_Names[0], CServerLink::kBlockSize) || !m_Access.Create(m_Names[1], 1) ||
        !m_Ack.Create(m_Names[2], 0) || !m_Request.Create(m_Names[3], 0))
        return false;
    m_Thread = std::thread([this] { Serve(); });
    return true;
}

void CInProcServer::Serve()
{
    uint8_t* block = m_Memory.Data();
    while (!m_bStop) {
        if (!m_Request.Wait(100))
            continue;
        int32_t function = 0, argument = 0;
        std::memcpy(&function, block + 0, 4);
        std::memcpy(&argument, block + 4, 4);
        const int32_t result = m_pLibrary->Call(function, argument, block + CServerLink::kDataOffset);
        std::memcpy(block + 8, &result, 4);
        m_Ack.Set();
    }
}

void CInProcServer::Stop()
{
    m_bStop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    for (const std::string& name : m_Names)
        if (!name.empty())
            platform::IpcUnlink(name);
}
