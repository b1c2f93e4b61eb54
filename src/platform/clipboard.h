// The clipboard as core code sees it: named formats holding bytes. The GUI installs
// a QClipboard-backed implementation; tests and command-line runs use the in-memory one.
//
// Any thread: CMemoryClipboard takes its own mutex per call, and the installed clipboard
// is swapped under a lock of its own. Callers hold it by shared_ptr, so a replaced one
// lives until its last user lets go.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class IClipboard
{
public:
    virtual ~IClipboard() = default;
    // Replaces the whole clipboard content with one format.
    virtual bool SetData(const std::string& format, const std::string& data) = 0;
    // Adds a further format to the current content.
    virtual bool AddData(const std::string& format, const std::string& data) = 0;
    virtual std::optional<std::string> GetData(const std::string& format) const = 0;
    virtual bool HasFormat(const std::string& format) const = 0;
    virtual void Clear() = 0;
};

class CMemoryClipboard : public IClipboard
{
public:
    bool SetData(const std::string& format, const std::string& data) override;
    bool AddData(const std::string& format, const std::string& data) override;
    std::optional<std::string> GetData(const std::string& format) const override;
    bool HasFormat(const std::string& format) const override;
    void Clear() override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_formats;
};

// The process-wide clipboard; an in-memory one until the GUI installs its own.
std::shared_ptr<IClipboard> Clipboard();
// Installs `clipboard` (null restores the in-memory one).
void SetClipboard(std::shared_ptr<IClipboard> clipboard);

} // namespace platform
