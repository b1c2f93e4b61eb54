// IDeviceLink: what a device slot and its project document do with the slot's connection
// to the real device: bind it to the parameter set, identify the device, read and write
// the whole set, and handle the device's lock and access code. The communication
// subsystem implements it (CDeviceConnection and its drivers); tests replace it with a
// fake. Results are the drivers' codes: 0 success, -1 a failure the driver found,
// anything else the access library's code.
//
// Threads: the GUI thread (transfer commands and the slot); the online engine's worker
// uses the connection only through the driver class while the GUI thread leaves it alone.
// Ownership: the slot owns the object through a std::unique_ptr<IDeviceLink>; destroying
// it clears the program's current connection when it was that one. The parameter sets
// passed in are the caller's; the link keeps the bound set's pointer until it is bound
// again.
#pragma once

#include "appcore/resformat.h"

#include <cstdint>
#include <string>

class CDeviceType;
class CParamSet;

// What the last whole-set transfer of a link moved: its values and the memory blocks that
// follow them, each counted once it reached the device (a write) or came from it (a read);
// and whether a stop request ended it early. A driver that keeps no count gives zeros.
struct STransferTally
{
    int nValues = 0;
    int nValuesDone = 0;
    int nBlocks = 0;
    int nBlocksDone = 0;
    bool bStopped = false;

    bool Nothing() const { return nValuesDone == 0 && nBlocksDone == 0; }
    bool All() const { return nValuesDone >= nValues && nBlocksDone >= nBlocks; }

    enum : unsigned {
        IDS_SENT_VALUES = 63463,        // %d of %d values were sent
        IDS_SENT_VALUES_BLOCKS = 63464, // ... and %d of %d memory blocks
    };
    // What a write sent, as a person reads it.
    std::string SentText() const
    {
        if (nBlocks > 0)
            return FormatResOrId(IDS_SENT_VALUES_BLOCKS, {nValuesDone, nValues, nBlocksDone, nBlocks});
        return FormatResOrId(IDS_SENT_VALUES, {nValuesDone, nValues});
    }
};

class IDeviceLink
{
public:
    virtual ~IDeviceLink() = default;

    // The parameter set the transfers use (null: none).
    virtual void SetParamSet(CParamSet* pSet) = 0;
    // Finds the device on the line; its descriptor into pDevice.
    virtual int32_t IdentifyDevice(CDeviceType* pDevice, bool bAnyAddress) = 0;
    virtual int32_t ReadAll(CParamSet* pSet) = 0;
    // pReference: the values the device holds already (null: write every value).
    virtual int32_t WriteAll(CParamSet* pSet, CParamSet* pReference) = 0;
    // The count of the last ReadAll or WriteAll.
    virtual STransferTally LastTransfer() const { return {}; }
    virtual int32_t ReadLockState(int16_t* pState) = 0;
    virtual int32_t SendAccessCode(std::string code) = 0;
    // Locks the device again when a transfer unlocked it.
    virtual int32_t RestoreLock() = 0;
    // The line itself, for a caller that drives the device directly while no worker
    // polls it (the factory default of the diagnosis window): -1 where the link has none.
    virtual int32_t Open() { return -1; }
    virtual int32_t Close() { return -1; }
    virtual int32_t EnterConfigMode() { return -1; }
    virtual int32_t WriteInt(uint32_t, int16_t) { return -1; }
    virtual int32_t ReadInts(uint32_t, int16_t*, int) { return -1; }
    // Writes a data block (block id, device address, bytes, bytes per request): opens and
    // closes the line itself and reports into the progress window.
    virtual int32_t WriteDataBlock(int, uint32_t, const void*, int, int) { return -1; }
};
