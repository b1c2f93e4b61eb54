// CSettingsSaveTimer: gathers the settings store's saves on the GUI side. While it is
// alive, a change outside a batch only asks for a save, and a single-shot timer started
// by the first change of a burst writes the file once, kDelayMs later, with every change
// made until then. Its end (Stop, or the destructor) takes the request back from the
// store and writes what still waits, so that nothing set is lost when the program ends.
//
// GUI thread only: the save hook it installs may be called on any thread that changes
// the store, and only posts the timer's start to the GUI thread's loop. The program's
// main function owns the timer for the whole run.
#pragma once

#include <QTimer>

class CSettingsSaveTimer
{
public:
    static constexpr int kDelayMs = 100;

    // Installs the store's save hook; create it on the GUI thread, once.
    explicit CSettingsSaveTimer(int nDelayMs = kDelayMs);
    ~CSettingsSaveTimer();
    CSettingsSaveTimer(const CSettingsSaveTimer&) = delete;
    CSettingsSaveTimer& operator=(const CSettingsSaveTimer&) = delete;

    // Removes the hook and writes what waits (or retries a save that failed); false when
    // the settings could not be written (the store says why). Later changes are saved
    // at once.
    bool Stop();
    // True while a save waits for the timer.
    bool IsPending() const { return m_timer.isActive(); }

private:
    void Request();

    QTimer m_timer;
    bool m_bStopped = false;
};
