// Loading the print support module from the program folder on first use.
#include "ui/printsupport.h"

#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "ui/programmodule.h"

namespace {

// "Printing is not possible: the program's print module cannot be loaded (%s). ..."
constexpr unsigned kIdpNoPrintSupport = 63275;

IPrintSupport* g_pSupport = nullptr;

} // namespace

IPrintSupport* LoadPrintSupport(std::string* pProblem)
{
    if (g_pSupport)
        return g_pSupport;
    // Loaded once and kept: the printers and dialogs it makes run its code.
    std::string problem;
    if (const auto make = reinterpret_cast<PrintSupportFactory>(
            ProgramModuleFunction(kPrintSupportModule, kPrintSupportFactory, problem)))
        g_pSupport = make();
    if (!g_pSupport && pProblem)
        *pProblem = problem;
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
