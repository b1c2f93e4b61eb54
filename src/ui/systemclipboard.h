// CSystemClipboard: the process clipboard of core code (platform/clipboard.h) on the
// desktop's clipboard, so that what the program copies reaches other programs and what
// they copy reaches the program. Used on the GUI thread only; elsewhere every call fails.
// An SInstallation (held by the program's main function) installs it as the process
// clipboard for its lifetime; the clipboard itself is shared (shared_ptr).
#pragma once

#include "platform/clipboard.h"

class CSystemClipboard : public platform::IClipboard
{
public:
    bool SetData(const std::string& format, const std::string& data) override;
    bool AddData(const std::string& format, const std::string& data) override;
    std::optional<std::string> GetData(const std::string& format) const override;
    bool HasFormat(const std::string& format) const override;
    void Clear() override;

    // Installs a system clipboard as the process clipboard until the returned guard ends
    // (which restores the in-memory one).
    struct SInstallation
    {
        SInstallation();
        ~SInstallation();
        SInstallation(const SInstallation&) = delete;
        SInstallation& operator=(const SInstallation&) = delete;
    };
};
