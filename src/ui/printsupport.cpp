// Loading the print support module from the program folder on first use.
#include "ui/printsupport.h"

#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "platform/paths.h"

#include <dlfcn.h>

namespace {

// "Printing is not possible: the program's print module cannot be loaded (%s). ..."
constexpr unsigned kIdpNoPrintSupport = 63275;

IPrintSupport* g_pSupport = nullptr;

} // namespace

IPrintSupport* LoadPrintSupport(std::string* pProblem)
{
    if (g_pSupport)
        return g_pSupport;
    // Loaded once and kept (the module is linked not to unload): the printers and dialogs
    // it makes run its code.
    const std::filesystem::path module = platform::ProgramDir() / kPrintSupportModule;
    ::dlerror();
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    PrintSupportFactory make = nullptr;
    if (handle)
        make = reinterpret_cast<PrintSupportFactory>(::dlsym(handle, kPrintSupportFactory));
    if (make)
        g_pSupport = make();
    if (!g_pSupport) {
        const char* why = ::dlerror();
        if (pProblem)
            *pProblem = why ? why : module.string();
        if (handle)
            ::dlclose(handle);
    }
    return g_pSupport;
}

IPrintSupport* PrintSupportOrSay()
{
    std::string problem;
    IPrintSupport* pSupport = LoadPrintSupport(&problem);
    if (!pSupport)
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskText(FormatResOrId(kIdpNoPrintSupport, {problem}, problem), CCorePrompts::kOk);
    return pSupport;
}

IPrintSupport* LoadedPrintSupport()
{
    return g_pSupport;
}
