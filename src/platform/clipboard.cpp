// The in-memory clipboard and the process clipboard's registration.
#include "platform/clipboard.h"

namespace platform {

bool CMemoryClipboard::SetData(const std::string& format, const std::string& data)
{
    std::lock_guard lock(m_mutex);
    m_formats.clear();
    // The map was emptied under the same lock, so no reader sees it between the two steps.
    m_formats[format] = data;
    return true;
}

bool CMemoryClipboard::AddData(const std::string& format, const std::string& data)
{
    std::lock_guard lock(m_mutex);
    m_formats[format] = data;
    return true;
}

std::optional<std::string> CMemoryClipboard::GetData(const std::string& format) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_formats.find(format);
    if (it == m_formats.end())
        return std::nullopt;
    // Returns a copy made under the lock, so a later SetData or Clear does not change what the
    // caller got.
    return it->second;
}

bool CMemoryClipboard::HasFormat(const std::string& format) const
{
    std::lock_guard lock(m_mutex);
    return m_formats.count(format) != 0;
}

void CMemoryClipboard::Clear()
{
    std::lock_guard lock(m_mutex);
    m_formats.clear();
}

namespace {
std::mutex g_clipboardMutex;
std::shared_ptr<IClipboard> g_clipboard;
} // namespace

std::shared_ptr<IClipboard> Clipboard()
{
    std::lock_guard lock(g_clipboardMutex);
    // Tested and created under the lock, so threads that race on the first call all get the same
    // object.
    if (!g_clipboard)
        g_clipboard = std::make_shared<CMemoryClipboard>();
    return g_clipboard;
}

void SetClipboard(std::shared_ptr<IClipboard> clipboard)
{
    std::lock_guard lock(g_clipboardMutex);
    // Null installs a new, empty clipboard; nothing is carried over from the replaced one.
    g_clipboard = clipboard ? std::move(clipboard) : std::make_shared<CMemoryClipboard>();
}

} // namespace platform
