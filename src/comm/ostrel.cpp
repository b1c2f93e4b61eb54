// Binding of the ISO 1745 access library by ordinal.
#include "comm/ostrel.h"

#include "platform/paths.h"

#include <dlfcn.h>
#include <mutex>

namespace ostrel {

namespace {

// Loads the library once and hands out its functions as a table of typed pointers. Bind tries on
// first use, BindFrom on each call, and both go through BindLocked, which expects g_lock to be
// held. The lock guards all the state here: the attempt flag, the table, the published pointer and
// the error text.
std::mutex g_lock;
bool g_bTried = false;
Api g_api;
const Api* g_pApi = nullptr;
std::string g_strError;

template <class F> bool Slot(void* const* table, int ordinal, F& out)
{
    // The cast is unchecked: the signature in Api must match the function at that ordinal.
    out = reinterpret_cast<F>(table[ordinal]);
    if (!out)
        g_strError = "the ISO 1745 access library has no function at ordinal " + std::to_string(ordinal);
    return out != nullptr;
}

bool BindLocked(const std::string& file)
{
    // Set before the attempt, so a failure is remembered too and Bind does not try again.
    g_bTried = true;
    g_pApi = nullptr;
    if (file.empty()) {
        g_strError = "the ISO 1745 access library cannot be loaded";
        return false;
    }
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        g_strError = "the ISO 1745 access library cannot be loaded: " + std::string(e ? e : file);
        return false;
    }
    auto* const* table = reinterpret_cast<void* const*>(dlsym(lib, kTableSymbol));
    if (!table) {
        g_strError = "the ISO 1745 access library has no function table";
        dlclose(lib);
        return false;
    }
    // Filled locally first, so a missing ordinal never leaves g_api half replaced.
    Api api;
    if (!Slot(table, 1, api.Open) || !Slot(table, 3, api.Close) || !Slot(table, 5, api.ReadIdent) ||
        !Slot(table, 7, api.ReadFloatRecord) || !Slot(table, 8, api.ReadWordRecord) || !Slot(table, 13, api.Text) ||
        !Slot(table, 14, api.BlockRead) || !Slot(table, 15, api.BlockWrite) || !Slot(table, 20, api.ReadInt) ||
        !Slot(table, 21, api.WriteInt) || !Slot(table, 22, api.ReadFloat) || !Slot(table, 23, api.WriteFloat) ||
        !Slot(table, 28, api.SelectFront)) {
        dlclose(lib);
        return false;
    }
    // The library stays loaded for the life of the program.
    g_api = api;
    // Publishing comes last; until then Bind returns null.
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
    return g_strError;
}

bool BindFrom(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return BindLocked(file);
}

} // namespace ostrel
