// CUnsavedWorkHook: implemented by a window of the project that holds work of its own
// outside the project file (the setpoint profile editor's profile). Before the project
// closes, the document asks such a window whether its unsaved work may go.
// GUI thread (implemented by frames; the document only borrows them for the call).
#pragma once

class CUnsavedWorkHook
{
public:
    virtual ~CUnsavedWorkHook() = default;
    // Asks the user about the window's unsaved work (save it, drop it, or cancel) and
    // saves when told to; false: the close is to stop and everything stays open.
    virtual bool SaveModified() = 0;
};
