// A project core that takes the device's options when told to, and a batch run whose write
// lines go through that core: the fakes of the transfer tests that run a batch line without
// the program's windows.
#pragma once

#include "comm/interfacesettings.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/batchrun.h"
#include "project/projectcore.h"
#include "projecttest.h"

#include <string>
#include <vector>

// A project core whose device-difference question takes the device's options (m_bAdapt)
// where type and operating version agree, and says no otherwise.
class CAdaptingProject : public CProjectCore
{
public:
    bool m_bAdapt = false;

protected:
    int AskDeviceDifference(const CDeviceType& project, const CDeviceType& device, unsigned, bool bQuestion) override
    {
        const bool options = project.m_nType == device.m_nType && project.m_nOpVersion == device.m_nOpVersion;
        return m_bAdapt && bQuestion && options ? CCorePrompts::kIdYes : CCorePrompts::kIdNo;
    }
};

// Fills the table of the Sinta coupler that is the project's current device for `modules`,
// adds a slot for each, opens each slot once and selects the coupler again.
inline void AddSintaModules(CProjectCore& project, const std::vector<int>& modules)
{
    CParamSet& coupler = *project.m_pParamSet;
    for (size_t k = 0; k < modules.size(); ++k) {
        const CDeviceType module = projecttest::Device(modules[k]);
        const int i = static_cast<int>(k) + 1;
        ASSERT_TRUE(
            coupler.SetValue("ConF_Modl_HWTp", static_cast<float>(coupler.SendOrderCode(module.m_strHwCode)), i));
        ASSERT_TRUE(coupler.SetValue("ConF_Modl_MAdr", static_cast<float>(i), i));
        ASSERT_TRUE(coupler.SetValue("ConF_Modl_Aend", static_cast<float>(module.m_nOpVersion), i));
        project.AddDevice(module);
    }
    ASSERT_TRUE(coupler.SetValue("ConF_Cplr_MCnt", static_cast<float>(modules.size())));
    for (int i = 1; i <= static_cast<int>(modules.size()); ++i) {
        project.SelectDevice(i, false);
        ASSERT_EQ(project.m_nDevice, i);
    }
    project.SelectDevice(0, false);
}

// A batch run of one project whose write lines go through its core; it keeps the log,
// the reports, the last status and the count of writes.
class CCoreBatchHost : public CBatchHost
{
public:
    CCoreBatchHost(CProjectCore& project, platform::CConsoleProgressSink& progress, CInterfaceSettings settings)
        : m_project(project), m_progress(progress), m_settings(settings)
    {
    }
    bool OpenProject(const std::string&) override { return true; }
    bool NewProject() override { return false; }
    void ApplyInterface(const CBatchLine&) override { g_InterfaceSettings = m_settings; }
    int Write() override
    {
        ++m_nWrites;
        return m_project.WriteToDevice(false);
    }
    int Read() override { return -1; }
    void ClearProgressLog() override { m_progress.SetLogText(""); }
    std::string ProgressLogText() override { return m_progress.GetLog(); }
    std::string ProgressLastMessage() override { return m_progress.GetLastMessage(); }
    void CloseProgress() override {}
    bool SaveProject(const std::string&) override { return false; }
    void Wait(unsigned) override {}
    void AddRow(int, const CBatchLine&) override {}
    void SetStatus(int, const std::string& status, bool bFailed, const std::string&) override
    {
        m_status = status;
        m_bFailed = bFailed;
    }
    void Log(const std::string& text) override { m_log += text + "\n"; }
    void Report(const std::string& text) override { m_report += text + "\n"; }
    void EndLine() override {}

    std::string m_log, m_report, m_status;
    bool m_bFailed = false;
    int m_nWrites = 0;

private:
    CProjectCore& m_project;
    platform::CConsoleProgressSink& m_progress;
    CInterfaceSettings m_settings;
};
