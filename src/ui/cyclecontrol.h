// ICycleControl: what the disconnect wait dialog needs of a cycle engine: a way to stop it
// and to see whether its worker thread has ended. The online cycle engine implements it;
// the dialog (and tests) know only this.
//
// The GUI thread calls it (the wait dialog); the engine behind it stops and joins its
// own worker. The dialog borrows the engine, which the project slot owns and keeps until
// the dialog is done.
#pragma once

class ICycleControl
{
public:
    virtual ~ICycleControl() = default;
    // Stops the cycle (the engine's Run with start off). The dialog polls
    // IsWorkerAlive afterwards, so an engine may return before its worker has ended.
    virtual void StopCycle() = 0;
    // True while the worker thread runs.
    virtual bool IsWorkerAlive() const = 0;
};
