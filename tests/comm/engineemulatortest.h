// The fixture the family engine tests share: a parameter set, the device emulator, the
// Modbus connection, a clock the test steps and the engine under test, made on them.
#pragma once

#include "common/optionsguard.h"
#include "emulatorprocess.h"
#include "onlinecycletest.h"

#include "appcore/options.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace enginetest {

class CEmulatorEngineTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    }
    void TearDown() override
    {
        if (m_engine)
            m_engine->Run(false, false);
        g_InterfaceSettings = CInterfaceSettings();
    }
    // The engine of class E on the set and the connection, stepped by the clock.
    template <class E> CProbe<E>* Make()
    {
        auto* e = new CProbe<E>();
        m_engine.reset(e);
        e->SetConnection(&m_conn);
        e->SetParamSet(&m_set);
        e->SetRefParamSet(&m_set);
        e->SetMargin(0); // every round-robin block in every pass
        e->SetTickSource(&m_clock);
        e->CreateWnd(nullptr);
        return e;
    }
    // Starts the worker and lets it read one whole pass; the handler has run after it.
    template <class E> void OnePass(CProbe<E>* e)
    {
        m_engine->Run(true, true);
        ASSERT_TRUE(m_clock.AwaitEntered(1));
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(2));
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(3));
        ASSERT_TRUE(e->AwaitPasses(1));
    }
    // A value of unit 1 in the emulator.
    void Set(const std::string& entry, const std::string& value) { m_emulator.Ok("set 1 " + entry + " " + value); }

    CParamSet m_set;
    CEmulatorProcess m_emulator;
    CDeviceConnectionModbus m_conn;
    CStepClock m_clock;
    std::unique_ptr<COnlineCycle> m_engine;
};

} // namespace enginetest
