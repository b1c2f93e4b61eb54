// COnlineCycleHlm: the online engine of the Hlm indicators and limiters. Its passes read
// no blocks; recorder 0 shows one analog and one digital channel. Its pass handler, shared
// with the Qv98 and the function-block engines, copies the image's first value into
// recorder 0's first current value (not while simulating) and refreshes the views.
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
};
