// Loading a module of the program folder by name.
#include "ui/programmodule.h"

#include "platform/paths.h"

#include <dlfcn.h>

void* ProgramModuleFunction(const char* module, const char* function, std::string& problem)
{
    // Loading a loaded module again only counts a reference; the modules are linked not
    // to unload.
    const std::filesystem::path file = platform::ProgramDir() / module;
    ::dlerror();
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* pFunction = handle ? ::dlsym(handle, function) : nullptr;
    if (!pFunction) {
        const char* why = ::dlerror();
        problem = why ? why : file.string();
        if (handle)
            ::dlclose(handle);
    }
    return pFunction;
}
