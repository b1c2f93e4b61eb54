// Loading a language library and looking up the resource module's strings.
#include "appcore/uilibrary.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <vector>

// Opens a language library, resolves its exported functions once and lets the getters call through
// the stored pointers. Load is the one place that creates instances and it refuses a library
// lacking a required function, which is why the getters call those pointers untested. The library
// in use sits in g_module; the free lookup functions take their own shared_ptr to it, so the lock
// is held just for the copy and replacing the module cannot unload a library in the middle of a
// lookup.
std::shared_ptr<CUiLibrary> CUiLibrary::Load(const std::filesystem::path& file)
{
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    std::shared_ptr<CUiLibrary> lib(new CUiLibrary);
    lib->m_handle = handle;
    lib->m_file = file;
    lib->m_getString = reinterpret_cast<int (*)(unsigned, char*, int)>(::dlsym(handle, "HullanGetString"));
    lib->m_getDialogText =
        reinterpret_cast<int (*)(unsigned, unsigned, char*, int)>(::dlsym(handle, "HullanGetDialogText"));
    lib->m_getMenu = reinterpret_cast<const char* (*)(unsigned)>(::dlsym(handle, "HullanGetMenu"));
    lib->m_getToolbar = reinterpret_cast<const char* (*)(unsigned)>(::dlsym(handle, "HullanGetToolbar"));
    lib->m_getLanguage = reinterpret_cast<char (*)()>(::dlsym(handle, "HullanGetLanguage"));
    if (!lib->m_getString || !lib->m_getDialogText || !lib->m_getMenu || !lib->m_getToolbar || !lib->m_getLanguage)
        return nullptr; // the destructor closes the handle
    // Left out of the check above: a library without this function still loads, and FindBitmap
    // then returns an empty span.
    lib->m_getBitmap =
        reinterpret_cast<const unsigned char* (*)(unsigned, unsigned*)>(::dlsym(handle, "HullanGetBitmap"));
    return lib;
}

CUiLibrary::~CUiLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

std::optional<std::string> CUiLibrary::GetString(unsigned id) const
{
    char small[512];
    // A negative result means no such string; otherwise it is taken as the full text length
    // without the terminator, even when the buffer was too small.
    const int len = m_getString(id, small, sizeof small);
    if (len < 0)
        return std::nullopt;
    // Strictly less, to leave room for the terminator: 511 bytes fit, while 512 bytes need the
    // second call with a buffer of 513.
    if (len < static_cast<int>(sizeof small))
        return std::string(small, static_cast<size_t>(len));
    std::vector<char> big(static_cast<size_t>(len) + 1);
    m_getString(id, big.data(), len + 1);
    return std::string(big.data(), static_cast<size_t>(len));
}

std::optional<std::string> CUiLibrary::GetDialogText(unsigned dialog, unsigned control) const
{
    char small[256];
    const int len = m_getDialogText(dialog, control, small, sizeof small);
    if (len < 0)
        return std::nullopt;
    if (len < static_cast<int>(sizeof small))
        return std::string(small, static_cast<size_t>(len));
    std::vector<char> big(static_cast<size_t>(len) + 1);
    m_getDialogText(dialog, control, big.data(), len + 1);
    return std::string(big.data(), static_cast<size_t>(len));
}

std::string CUiLibrary::GetMenu(unsigned id) const
{
    const char* text = m_getMenu(id);
    return text ? text : "";
}

std::string CUiLibrary::GetToolbar(unsigned id) const
{
    const char* text = m_getToolbar(id);
    return text ? text : "";
}

std::span<const uint8_t> CUiLibrary::FindBitmap(const CResName& name) const
{
    if (!m_getBitmap || !name.IsId())
        return {};
    unsigned size = 0;
    const unsigned char* bytes = m_getBitmap(name.GetId(), &size);
    if (!bytes)
        return {};
    // The bytes are not copied, so the caller must keep the library alive while using the span.
    return {bytes, size};
}

char CUiLibrary::GetLanguage() const
{
    return m_getLanguage();
}

namespace {
std::mutex g_moduleMutex;
std::shared_ptr<CUiLibrary> g_module;
std::atomic<uint64_t> g_moduleGeneration{1};
} // namespace

void SetResourceModule(std::shared_ptr<CUiLibrary> library)
{
    std::lock_guard lock(g_moduleMutex);
    g_module = std::move(library);
    // Raised after the swap and still under the lock, so whoever sees the new count also gets the
    // new library, or a later one, from GetResourceModule.
    g_moduleGeneration.fetch_add(1);
}

uint64_t GetResourceModuleGeneration()
{
    return g_moduleGeneration.load();
}

std::shared_ptr<CUiLibrary> GetResourceModule()
{
    std::lock_guard lock(g_moduleMutex);
    return g_module;
}

std::optional<std::string> FindResString(unsigned id)
{
    const auto module = GetResourceModule();
    if (!module)
        return std::nullopt;
    return module->GetString(id);
}

std::string LoadResString(unsigned id)
{
    // A missing string and an empty one look the same here; FindResString tells them apart.
    return FindResString(id).value_or(std::string());
}

std::optional<std::string> FindDlgText(unsigned dialog, unsigned control)
{
    const auto module = GetResourceModule();
    if (!module)
        return std::nullopt;
    if (auto text = module->GetDialogText(dialog, control))
        return text;
    // A caption belongs to its own dialog and has no shared form, and for dialog 0 the shared
    // template has just been searched.
    if (control == 0 || dialog == 0)
        return std::nullopt;
    return module->GetDialogText(0, control);
}
