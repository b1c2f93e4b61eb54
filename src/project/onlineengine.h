// IOnlineEngine: what a device slot and its project document do with the slot's online
// engine: rebuild its read lists, start and stop its polling, queue a word write, stop
// its CSV loggers, switch one of them, take its trend recorders and attach or drop the windows it refreshes.
// As a cycle control it is what the disconnect wait dialog stops. The communication
// subsystem implements it (COnlineCycle and its families); tests replace it with a fake.
//
// Threads: the GUI thread calls every operation; the engine's worker thread only runs
// the polling that Run starts and reports to the GUI thread by posting.
// Ownership: the slot owns the object through a std::unique_ptr<IOnlineEngine>;
// destroying it stops the worker and the engine's hidden window. The engine does not own
// the connection, the simulation or the parameter sets it was created with (the slot
// destroys it before them), nor the windows attached to it; the trend recorders it
// returns are its own.
#pragma once

#include "ui/cyclecontrol.h"
#include "ui/refreshwindow.h"

#include <cstdint>
#include <mutex>

class CTrendRecorder;
class IDeviceLink;
struct CImageMulti;
struct CImageQvx1;
struct CImageQv800;
struct CImageHlm;
struct CImageFb;
struct CImageSintaSystem;
struct CImageModule;

class IOnlineEngine : public ICycleControl
{
public:
    ~IOnlineEngine() override = default;

    // The device's read blocks from its parameter set.
    virtual void BuildReadLists() = 0;
    // Starts (with rebuilt lists when asked) or stops polling; a stop waits for the worker.
    virtual void Run(bool bStart, bool bRebuild) = 0;
    // Queues a word write for the worker; false for address 0.
    virtual bool QueueWriteInt(uint32_t address, int16_t value) = 0;
    // Stops the CSV loggers of channels 0 .. nChannels - 1.
    virtual void StopLoggers(int nChannels) = 0;
    // The trend recorder of a channel (null: none).
    virtual CTrendRecorder* GetTrendRecorder(int nChannel) = 0;
    // The CSV logger of a channel: an open log is closed; otherwise the user chooses a
    // file that gets the header and then a line per pass with the counts of analog and
    // digital values. Engines without loggers keep these.
    virtual void ToggleCsvLogger(int, const char*, int, int) {}
    virtual bool IsCsvLoggerActive(int) const { return false; }
    // Adds a window to those refreshed after every pass (null or listed: nothing).
    virtual void AttachView(IRefreshWindow* pWnd) = 0;
    // Drops the window (null: only the windows that are gone).
    virtual void DetachView(const IRefreshWindow* pWnd) = 0;

    // What the operation and diagnosis windows use. Engines without them keep these.
    // Queues a float write for the worker; false for address 0.
    virtual bool QueueWriteFloat(uint32_t, float) { return false; }
    // The data lock over the engine's image (recursive); an engine without an image
    // gives a guard that holds nothing.
    [[nodiscard]] virtual std::unique_lock<std::recursive_mutex> LockData() { return {}; }
    // The image of the compact controllers' and Sinta line's engines (null for others).
    virtual CImageQvx1* GetImageQvx1() { return nullptr; }
    // The image of the multi-channel controllers' engines (null for others).
    virtual CImageMulti* GetImageMulti() { return nullptr; }
    // The images of the other families' engines (null for the engines of other families).
    virtual CImageQv800* GetImageQv800() { return nullptr; }
    virtual CImageHlm* GetImageHlm() { return nullptr; }
    virtual CImageFb* GetImageFb() { return nullptr; }
    virtual CImageSintaSystem* GetImageSintaSystem() { return nullptr; }
    virtual CImageModule* GetImageModule() { return nullptr; }
    // Between a start and a stop.
    virtual bool IsPolling() const { return false; }
    // The function-block engine: the image slot its lists read an entry into (false: the
    // engine does not read it).
    virtual bool FindValueSlot(int32_t, bool*, int*) const { return false; }
    // The connection the worker polls through; the GUI thread uses it only while the
    // worker is stopped (null: none).
    virtual IDeviceLink* GetDeviceLink() { return nullptr; }
};
