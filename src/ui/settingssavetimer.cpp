// The GUI's save hook of the settings store: a single-shot timer per burst of changes.
#include "ui/settingssavetimer.h"

#include "platform/registry.h"

#include <QThread>

CSettingsSaveTimer::CSettingsSaveTimer(int nDelayMs)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(nDelayMs);
    QObject::connect(&m_timer, &QTimer::timeout, [] { CRegistry::Instance().Flush(); });
    CRegistry::Instance().SetSaveRequestHook([this] { Request(); });
}

CSettingsSaveTimer::~CSettingsSaveTimer()
{
    Stop();
}

void CSettingsSaveTimer::Request()
{
    // Called with the store locked, from whichever thread changed a setting: a worker
    // only posts the start to the GUI thread and never waits for it.
    if (QThread::currentThread() == m_timer.thread()) {
        if (!m_timer.isActive())
            m_timer.start();
        return;
    }
    QMetaObject::invokeMethod(
        &m_timer,
        [this] {
            if (!m_bStopped && !m_timer.isActive())
                m_timer.start();
        },
        Qt::QueuedConnection);
}

bool CSettingsSaveTimer::Stop()
{
    CRegistry& reg = CRegistry::Instance();
    if (!m_bStopped) {
        m_bStopped = true;
        reg.SetSaveRequestHook({}); // writes what the hook held back
        m_timer.stop();
    }
    return reg.Flush();
}
