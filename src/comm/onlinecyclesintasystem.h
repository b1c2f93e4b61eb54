// COnlineCycleSintaSystem: the online engine of the Sinta couplers. Its passes read one
// status word per module and, round-robin, the input values of each module as the
// device-library server describes the module; the pass handler only refreshes the views.
//
// COnlineCycleModule: the online engine of the Sinta modules with inputs. Its passes read
// the result, failure and physical value of each enabled input; the handler shows a failed
// input as the sensor-failure value and scales the physical value by the input's
// correction. Neither engine records a trend or writes a CSV line.
//
// Threads as for COnlineCycle: lists built while stopped (GUI thread), the pass handler
// on the GUI thread.
#pragma once

#include "comm/onlinecycle.h"
#include "online/onlineimage.h"

#include <string>

class COnlineCycleSintaSystem : public COnlineCycle
{
public:
    // Value kind of a module record that delivers floats (any other: 16-bit words).
    static constexpr int32_t kFloatModule = 1280;
    // Register of the first module status word.
    static constexpr uint32_t kStatusRegister = 1;

    COnlineCycleSintaSystem();
    ~COnlineCycleSintaSystem() override;

    void BuildReadLists() override;
    CImageSintaSystem* GetImage() { return Image<CImageSintaSystem>(); }
    CImageSintaSystem* GetImageSintaSystem() override { return GetImage(); }
};

class COnlineCycleModule : public COnlineCycle
{
public:
    COnlineCycleModule();
    ~COnlineCycleModule() override;

    void BuildReadLists() override;
    CImageModule* GetImage() { return Image<CImageModule>(); }
    CImageModule* GetImageModule() override { return GetImage(); }

    // The inputs a type reads, in reading order; returns how many.
    static int InputOrder(int type, int opVersion, int order[onlineimage::kMaxInputs]);
    // The correction of an input: mode 1 maps 0..10 to offset..offset + 10, mode 2 the
    // field range onto the physical range (an empty field range gives the physical start),
    // any other mode keeps 0..10.
    static float ScaleInput(int mode, float x, float offset, float fieldLo, float fieldHi, float physLo, float physHi);

protected:
    void OnCycleDone(uintptr_t wParam) override;

private:
    double Ref(const std::string& key) const;

    struct CScaling
    {
        int mode = 0;
        float offset = 0, fieldLo = 0, fieldHi = 10, physLo = 0, physHi = 10;
    };
    CScaling m_scaling[onlineimage::kMaxInputs];
};
