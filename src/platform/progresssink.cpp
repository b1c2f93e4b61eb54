// The console progress sink and the registry of the program's two sinks.
#include "platform/progresssink.h"

#include <iostream>
#include <mutex>

namespace platform {

// Keeps progress state and log text in memory, copies log text to an optional stream, and holds
// the table that maps 0 and 1 to a sink. The state has no lock of its own; the mutex covers only
// the table. GetProgressSink falls back to a console sink while no other is registered.
CConsoleProgressSink::CConsoleProgressSink(std::ostream* pOut, Resolver resolver)
    : m_pOut(pOut), m_resolver(std::move(resolver))
{
}

bool CConsoleProgressSink::Show(unsigned)
{
    m_strCounter.clear();
    if (m_bOpen)
        return false;
    m_bOpen = true;
    return true;
}

void CConsoleProgressSink::Close()
{
    m_bOpen = false;
}

void CConsoleProgressSink::SetRange(int nMin, int nMax, int nStep)
{
    m_nMin = nMin;
    m_nMax = nMax;
    m_nStep = nStep;
    // Only the bar returns to the minimum; m_nPos, from which StepIt counts, stays.
    m_nBarPos = nMin;
}

void CConsoleProgressSink::SetPos(int nPos)
{
    m_nPos = nPos;
    if (m_bBarActive)
        m_nBarPos = nPos;
}

int CConsoleProgressSink::StepIt()
{
    if (!m_bBarActive)
        return 0;
    const int previous = m_nPos;
    const int next = previous + m_nStep;
    // With maximum 100 and step 30, position 90 moves to 120; the next call returns 150 but leaves
    // the position at 120.
    if (previous < m_nMax)
        SetPos(next);
    return next;
}

bool CConsoleProgressSink::SetBarActive(bool bActive)
{
    const bool previous = m_bBarActive;
    m_bBarActive = bActive;
    return previous;
}

void CConsoleProgressSink::SetCounter(int n, int nTotal)
{
    m_strCounter = std::to_string(n) + " / " + std::to_string(nTotal);
}

void CConsoleProgressSink::AppendLog(const std::string& text)
{
    m_strLog += text;
    m_strLastMessage = text;
    if (m_pOut) {
        *m_pOut << text;
        m_pOut->flush();
    }
}

void CConsoleProgressSink::AppendLogRes(unsigned nId)
{
    std::optional<std::string> text;
    if (m_resolver)
        text = m_resolver(nId);
    AppendLog(text ? *text : "#" + std::to_string(nId));
}

void CConsoleProgressSink::SetLogText(const std::string& text)
{
    m_strLog = text;
}

namespace {
std::mutex g_sinkMutex;
CProgressSink* g_sinks[2] = {nullptr, nullptr};

// Built on the first call and kept until the program ends. The index must be 0 or 1, which
// GetProgressSink ensures.
CConsoleProgressSink& ConsoleSink(int nWhich)
{
    static CConsoleProgressSink sinks[2] = {CConsoleProgressSink(&std::cerr), CConsoleProgressSink(&std::cerr)};
    return sinks[nWhich];
}
} // namespace

CProgressSink& GetProgressSink(int nWhich)
{
    nWhich = nWhich == 1 ? 1 : 0;
    std::lock_guard lock(g_sinkMutex);
    // The lock ends with the return, so it does not protect the caller's use of the sink.
    return g_sinks[nWhich] ? *g_sinks[nWhich] : ConsoleSink(nWhich);
}

void SetProgressSink(int nWhich, CProgressSink* pSink)
{
    nWhich = nWhich == 1 ? 1 : 0;
    std::lock_guard lock(g_sinkMutex);
    g_sinks[nWhich] = pSink;
}

} // namespace platform
