// Binding of the Modbus access library by name.
#include "comm/tolvane.h"

#include "platform/paths.h"

#include <dlfcn.h>
#include <mutex>

namespace tolvane {

namespace {

// Loads the library and looks up its functions by name into a table that callers reach by pointer
// once the whole set is found. The first Bind makes the one automatic attempt, and its outcome,
// failure included, stands until BindFrom binds again. g_lock guards the table, the outcome and
// the error text.
std::mutex g_lock;
bool g_bTried = false;
Api g_api;
const Api* g_pApi = nullptr;
std::string g_strError;

template <class F> bool Sym(void* lib, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (!out)
        g_strError = std::string("the Modbus access library has no function ") + name;
    return out != nullptr;
}

bool BindLocked(const std::string& file)
{
    g_bTried = true;
    g_pApi = nullptr;
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        g_strError = "the Modbus access library cannot be loaded: " + std::string(e ? e : file);
        return false;
    }
    // Filled as a local first, so a missing function never leaves g_api with half a set. The ||
    // chain stops at the first failure, so g_strError names that function.
    Api api;
    if (!Sym(lib, "TlvOpenPort", api.OpenPort) || !Sym(lib, "TlvOpenEthernet", api.OpenEthernet) ||
        !Sym(lib, "TlvClosePort", api.ClosePort) || !Sym(lib, "TlvRead", api.Read) ||
        !Sym(lib, "TlvWrite", api.Write) || !Sym(lib, "TlvBlockReadWrite", api.BlockReadWrite) ||
        !Sym(lib, "TlvEepromRead", api.EepromRead) || !Sym(lib, "TlvEepromWrite", api.EepromWrite) ||
        !Sym(lib, "TlvSetFuOffset", api.SetFuOffset)) {
        dlclose(lib);
        return false;
    }
    // The library stays loaded for the life of the program.
    g_api = api;
    g_pApi = &g_api;
    g_strError.clear();
    return true;
}

} // namespace

const Api* Bind()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_bTried)
        BindLocked((platform::ProgramDir() / kLibraryFile).string());
    return g_pApi;
}

std::string BindError()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Returned by value, since a later BindFrom may change the string once the lock is released.
    return g_strError;
}

bool BindFrom(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return BindLocked(file);
}

} // namespace tolvane
