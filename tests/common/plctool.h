// Our PLC tool for tests that go through the PLC tool coupling: a copy of support/plctool
// in a folder of the test (its settings file then lies there), registered in the classes
// root of the test process's settings; unregistered when the object goes.
#pragma once

#include "common/testpaths.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <filesystem>
#include <string>

class CTestPlcTool
{
public:
    // Copies the tool into `folder` (created when missing) and registers the copy; Ok()
    // tells whether that worked.
    explicit CTestPlcTool(const std::filesystem::path& folder)
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        m_program = folder / "plctool";
        std::filesystem::copy_file(std::filesystem::path(VASKORA_TEST_BIN_DIR) / "plctool", m_program,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        platform::CChildProcess reg;
        m_bOk = !ec && reg.Start(m_program, {"--register"}) && reg.WaitExit(10000) && reg.ExitStatus() == 0;
        // The tool wrote the settings file; the store of this process reads it again.
        CRegistry::Instance().Reload();
    }
    ~CTestPlcTool()
    {
        CRegistry& reg = CRegistry::Instance();
        reg.DeleteTree(HKey::ClassesRoot, ".PRO");
        reg.DeleteTree(HKey::ClassesRoot, "CoDeSysProject");
    }
    CTestPlcTool(const CTestPlcTool&) = delete;
    CTestPlcTool& operator=(const CTestPlcTool&) = delete;

    bool Ok() const { return m_bOk; }
    const std::filesystem::path& Program() const { return m_program; }

private:
    std::filesystem::path m_program;
    bool m_bOk = false;
};
