// CClipboardHelper: nesting open count and byte transfer over the process clipboard.
#include "devmodel/clipboardhelper.h"

#include "platform/clipboard.h"

#include <cstring>
#include <mutex>

namespace {

// Lets one helper object at a time own the process clipboard, counting nested opens per object.
// Transfers open it, call the platform clipboard and close it again, but a successful read leaves
// it open until the data is released. The shared owner pointer is touched only under the mutex;
// the counts are not covered by it.
std::mutex g_ownerMutex;
const CClipboardHelper* g_owner = nullptr;

} // namespace

CClipboardHelper::~CClipboardHelper()
{
    // Nested opens collapse to one, so a single Close gives up ownership: a count of 3 becomes 1,
    // then 0.
    if (m_nOpen > 0) {
        m_nOpen = 1;
        Close();
    }
    m_bLocked = false;
}

bool CClipboardHelper::IsClipboardOpen()
{
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    return g_owner != nullptr;
}

bool CClipboardHelper::Open(void*)
{
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    if (g_owner && g_owner != this)
        return false;
    g_owner = this;
    ++m_nOpen;
    return true;
}

bool CClipboardHelper::Close()
{
    m_bLocked = false;
    m_locked.clear();
    if (m_nOpen <= 0)
        return false;
    bool result = true;
    // Ownership ends only with the outermost close; from a count of 2 the helper drops to 1 and
    // stays owner.
    if (m_nOpen == 1) {
        std::lock_guard<std::mutex> lock(g_ownerMutex);
        result = g_owner == this;
        if (result)
            g_owner = nullptr;
    }
    --m_nOpen;
    return result;
}

bool CClipboardHelper::Empty()
{
    if (!Open())
        return false;
    platform::Clipboard()->Clear();
    Close();
    return true;
}

const char* CClipboardHelper::GetData(const std::string& format, size_t* pSize)
{
    // Gives back an earlier read first, so repeated reads do not pile up opens; the pointer
    // returned before becomes invalid.
    ReleaseData();
    if (!Open())
        return nullptr;
    std::optional<std::string> data = platform::Clipboard()->GetData(format);
    if (!data) {
        Close();
        return nullptr;
    }
    m_locked = std::move(*data);
    m_bLocked = true;
    if (pSize)
        *pSize = m_locked.size();
    return m_locked.c_str();
}

void CClipboardHelper::ReleaseData()
{
    if (!m_bLocked)
        return;
    m_bLocked = false;
    m_locked.clear();
    Close();
}

bool CClipboardHelper::SetData(const std::string& format, const void* bytes, size_t length)
{
    if (!bytes)
        return false;
    if (!Open())
        return false;
    if (length == 0)
        length = std::strlen(static_cast<const char*>(bytes));
    const bool ok = platform::Clipboard()->AddData(format, std::string(static_cast<const char*>(bytes), length));
    Close();
    return ok;
}
