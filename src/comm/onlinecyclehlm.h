// COnlineCycleHlm: the online engine of the Hlm controllers. Its passes read what the Hlm
// operation view shows: the controller's status block, inputs 1 and 2, the remote words,
// the interface setpoint, the limit status words and the tuning status; recorder 0 shows
// one analog and one digital channel. Its pass handler, shared with the Qv98 and the
// function-block engines, copies the image's first value into recorder 0's first current
// value (not while simulating) and refreshes the views; for the Hlm image it first derives
// the display state.
//
// Threads as for COnlineCycle: the pass handler runs on the GUI thread.
#pragma once

#include "comm/onlinecycle.h"
#include "online/onlineimage.h"

class COnlineCycleHlm : public COnlineCycle
{
public:
    static constexpr unsigned IDS_TREND_TITLE = 62923;
    static constexpr unsigned IDS_ANALOG_CHANNEL = 62924;
    static constexpr unsigned IDS_DIGITAL_CHANNEL = 62900;

    COnlineCycleHlm();
    ~COnlineCycleHlm() override;

    void BuildReadLists() override;
    CImageHlm* GetImage() { return Image<CImageHlm>(); }
    CImageHlm* GetImageHlm() override { return GetImage(); }

protected:
    void OnCycleDone(uintptr_t wParam) override;
    // Recorder 0 with the one analog and the one digital channel, under `section`.
    void SetupRecorder(const char* section);

private:
    // The display state from the values read and the device image's settings (data lock held).
    void DeriveDisplay();

    // Set by this engine's own read lists: the image is an Hlm image with controller values
    // (the engines that share the handler keep images of their own).
    bool m_bController = false;
};
