// CAppState: the state of the running program that is never stored (g_appState): the
// main window closing, the restart after a language change, the batch run and quiet
// start, how the next project is opened, and the message log. Everything the profile
// stores and loads stays in COptions; what one command hands to the next new project
// travels in that project's request, not here.
// Used on the GUI thread only; it owns what it holds.
#pragma once

#include "appcore/locstring.h"

#include <string>
#include <vector>

class CAppState
{
public:
    // The main window is closing: documents and views skip the work of a live window.
    bool m_bClosing = false;
    // The program starts again when it ends (a language change asked for it).
    bool m_bRestart = false;
    // A batch file runs: questions are answered by the batch rules, results go to its log.
    bool m_bBatchMode = false;
    // Started with "/quiet": no window and no message box.
    bool m_bQuiet = false;
    // The "/id=" number of the batch run (-1: none).
    int m_nBatchJobId = -1;
    // The program ends when the batch run is done (a batch from the command line).
    bool m_bBatchAutoClose = false;
    std::string m_strBatchFile;
    // The file being opened is a template: the project opens untitled, named after it.
    bool m_bOpenAsTemplate = false;
    // The path the project opened next takes in place of its file's (empty: its file's).
    CLocString m_strPresetPath;
    // The messages of the run, written to the batch log at the end.
    std::vector<std::string> m_messageLog;
};

extern CAppState g_appState;
