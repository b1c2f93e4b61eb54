// CProjectFrameHook: what a window of the project is told by the document before it is
// created (the set it shows, the channel of a trend window). The window commands create
// their frames by class name; a frame class that implements this hook gets the call.
//
// GUI thread (implemented by frames). The document and the recorder are borrowed for the
// call; SetRecorder hands over a recorder that the project (an engine or a simulation)
// owns and keeps while the window shows it.
#pragma once

class CTrendRecorder;
class CVaskoraDoc;

class CProjectFrameHook
{
public:
    virtual ~CProjectFrameHook() = default;
    // Command: the window command that creates the frame; nChannel: the trend channel
    // (-1 the single trend of a one-channel device), -1 for the other kinds.
    virtual void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) = 0;
};

// A window on the online engine of the project (operation, diagnosis): attached to the
// document's engine and sets right after it was created.
class COnlineFrameHook
{
public:
    virtual ~COnlineFrameHook() = default;
    virtual void AttachToDocument(CVaskoraDoc& doc) = 0;
};

// A window that shows a live trend recorder of the project: told the recorder's identity
// and the device before it is created, and given the recorder once it is shown.
class CLiveTrendHook
{
public:
    virtual ~CLiveTrendHook() = default;
    // nIndex: the recorder's channel (-1: the single trend of a one-channel device); the
    // window takes the recorder's cycle list and section from it, nothing more.
    virtual void SetLiveRecorderInfo(int nIndex, const CTrendRecorder& recorder) = 0;
    virtual void SetLiveDevice(int nDeviceType, int nDeviceNumber) = 0;
    virtual void SetRecorder(CTrendRecorder* pRecorder) = 0;
};
