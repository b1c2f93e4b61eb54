// A device library served on a thread of the fuzz target over the real call channel,
// under a name of this process and process id 0, so that a CServerLink attaches to it
// (VASKORA_DEVSERVER_ATTACH=1) without starting a server program.
#pragma once

#include "devlibrary.h"

#include "platform/ipc.h"

#include <atomic>
#include <string>
#include <thread>

class CInProcServer
{
public:
    CInProcServer() = default;
    ~CInProcServer() { Stop(); }
    CInProcServer(const CInProcServer&) = delete;
    CInProcServer& operator=(const CInProcServer&) = delete;

    // Creates the channel objects of serverName and starts answering calls.
    bool Start(const std::string& serverName, CDevLibrary& library);
    void Stop();

private:
    void Serve();

    CDevLibrary* m_pLibrary = nullptr;
    platform::CSharedMemory m_Memory;
    platform::CNamedEvent m_Access, m_Ack, m_Request;
    std::string m_Names[4];
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};
