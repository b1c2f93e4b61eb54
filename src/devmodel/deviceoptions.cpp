// Edition flags and device switches as the device descriptor sees them.
#include "devmodel/deviceoptions.h"

#include "appcore/appstate.h"
#include "appcore/options.h"

namespace devopt {

// The accessors read the options object afresh at each call and keep no copy, so a changed option
// shows at the next call.
bool EditionBrisa()
{
    return g_options.m_bEditionBrisa;
}
bool EditionCoriel()
{
    return g_options.m_bEditionCoriel;
}
bool EditionPardell()
{
    return g_options.m_bEditionPardell;
}
bool EditionVkm400()
{
    return g_options.m_bEditionVkm400;
}
bool EditionTx38()
{
    return g_options.m_bEditionTx38;
}
bool CustomerVariant()
{
    return g_options.m_bCustomerVariant;
}

bool DeviceSwitch(int index)
{
    // The negative test has to come before the cast, which would turn -1 into a huge index;
    // DEV_SWITCH_COUNT itself is already outside.
    if (index < 0 || index >= DEV_SWITCH_COUNT)
        return false;
    return g_options.m_devSwitches[static_cast<size_t>(index)];
}

bool EditionHalvexEdit()
{
    return g_options.m_bEditionHalvexEdit;
}
bool ProgramWithParams()
{
    return g_options.m_bProgramWithParams;
}
bool ProgramOnly()
{
    return g_options.m_bProgramOnly;
}
bool OpenAsTemplate()
{
    return g_appState.m_bOpenAsTemplate;
}
// Returns the option string itself, not a copy: a reference held across SetImportFile shows the
// new path.
const std::string& ImportFile()
{
    return g_options.m_strImportFile;
}
void SetImportFile(const std::string& path)
{
    g_options.m_strImportFile = path;
}

const std::string& CoDeSysProject()
{
    return g_options.m_strCoDeSysProject;
}

void SetCoDeSysProject(const std::string& path)
{
    g_options.m_strCoDeSysProject = path;
}

} // namespace devopt
