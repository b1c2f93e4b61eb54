// CProjectFrameHook: what a window of the project is told by the document before it is
// created (the set it shows, the channel of a trend window). The window commands create
// their frames by class name; a frame class that implements this hook gets the call.
#pragma once

class CVaskoraDoc;

class CProjectFrameHook
{
public:
    virtual ~CProjectFrameHook() = default;
    // Command: the window command that creates the frame; nChannel: the trend channel
    // (-1 the single trend of a one-channel device), -1 for the other kinds.
    virtual void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) = 0;
};
