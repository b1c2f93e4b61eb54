// CWindowTrace: a developer setting for the journey test on an X server and the
// command-line open benchmark (tests/journey, bench/cmdline_open.py). With
// VASKORA_WINDOW_TRACE=<file> the program appends one line per window event to the file:
//
//   <ms> <event> <kind> <title>
//
// <ms> is CLOCK_MONOTONIC in milliseconds (three decimals), the clock a driving script
// reads as well; <event> is show, hide, title or activate; <kind> is window (a top-level
// window or dialog), child (a project window inside the main window) or popup (a menu).
// A status bar's messages come as "<ms> status bar <message>" ("-" when it goes back to
// its own text, "Ready").
// A line "<ms> idle - -" follows each burst of these events, and each key or mouse button
// released, once the event loop has nothing left to do. Project windows are not windows of the X server, so a script cannot find
// them by title there; this is how it sees them.
//
// GUI thread only (it watches window events). It owns its log file (m_pFile).
#pragma once

#include <QObject>

#include <cstdio>

class CWindowTrace : public QObject
{
public:
    // Installs the trace on the application when the variable names a file; otherwise
    // (or when the file cannot be opened) nothing is traced.
    void InstallFromEnvironment();
    ~CWindowTrace() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Write(const char* event, const char* kind, const QString& title);
    void ScheduleIdle();

    std::FILE* m_pFile = nullptr;
    bool m_bIdlePending = false;
};
