// A project core that takes the device's options when told to, and a batch run whose write
// lines go through that core: the fakes of the transfer tests that run a batch line without
// the program's windows.
#pragma once

#include "comm/interfacesettings.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "platform/progresssink.h"
#include "project/batchrun.h"
#include "project/projectcore.h"

#include <string>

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
