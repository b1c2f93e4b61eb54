// CNewProjectRequest: what a command hands to the new project it opens: the device the
// project starts with, the commands it carries out once its device exists, the set-up
// wizard's values and the path whose file name titles it. The application fills one and
// gives it to the new document before the document builds the project.
// A value type; the document that takes it owns its copy.
#pragma once

#include "devmodel/devicetype.h"

#include <cstdint>
#include <string>
#include <vector>

// Commands a new project carries out once its first device exists.
enum : uint16_t {
    CMD_PENDING_IMPORT_E80 = 32892,
    CMD_PENDING_IMPORT_EDW = 32893,
    CMD_PENDING_WIZARD = 32894,
    CMD_PENDING_BATCH = 33042,
};

struct CNewProjectRequest
{
    // The descriptor of the new project's device.
    CDeviceType m_device;
    // Carried out in this order after the device was created (CMD_PENDING_...).
    std::vector<uint16_t> m_pendingCommands;
    // The set-up wizard's values for CMD_PENDING_WIZARD: the text of an archive that
    // holds the wizard's set.
    std::string m_wizardArchive;
    // A path whose file name becomes the new project's title (empty: the default title).
    std::string m_strTitlePath;
};
