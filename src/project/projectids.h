// Resource ids of the project document's messages and progress texts, and the one way
// they reach the person: a message box through the registered core prompts.
// Constants; any thread.
#pragma once

#include "devmodel/coreprompts.h"

#include <string>

enum : unsigned {
    IDD_PROJECT_PROGRESS = 264,        // progress window template of project work
    IDS_PROGRESS_CREATING = 62762,     // a new device is being built
    IDS_PROGRESS_LOADING = 62763,      // a device is being read
    IDS_PROGRESS_SAVING = 62764,       // a device is being written
    IDP_FILE_CANNOT_OPEN = 61858,      // %s: the file cannot be opened
    IDP_ASK_TO_SAVE = 61699,           // save the changes to %s?
    IDP_PROJECT_NOT_SAVED = 62851,     // the archive could not be written
    IDP_PROJECT_CUT_SHORT = 63473,     // %s: the project file ends inside a line, it was cut short
    IDS_VALUES_DEFAULTED = 63474,      // log of an open: %d values were not in the file, defaults taken
    IDP_PROJECT_INCOMPLETE = 63529,    // %s: the project file was opened, but it lacks values
    IDS_PROGRESS_IMPORTING = 63530,    // a file of an older tool is being imported
    IDS_PROJECT_FROM_TEMPLATE = 62875, // %s (from template)
    IDP_PROJECT_WRONG_FORMAT = 62936,  // neither a project nor a batch file
    IDP_NO_DEVICE_SUPPORT = 62938,     // no installed support for a device's type and version
    IDP_WRONG_PROJECT_PASSWORD = 62950,
    IDS_ACCESS_CODE_TITLE = 62739,
    // Transfer commands.
    IDS_WRITING_DEVICE = 62856,       // status text of a write
    IDS_READING_DEVICE = 62857,       // status text of a read
    IDS_PLEASE_WAIT = 62559,          // second status text of a transfer
    IDP_ADAPT_PROJECT = 62387,        // the device differs from the project: adapt the project?
    IDS_BATCH_WRONG_DEVICE = 62388,   // batch log: the device is a %s version %d
    IDS_DEVICE_NOT_READ = 62390,      // a read not adopted: the device is a %s version %d
    IDP_DEVICE_NOT_SUPPORTED = 62389, // the device differs and its type is not supported
    IDP_CHANGE_DEVICE_TYPE = 62940,   // the device type of the project is changed: go on?
    IDS_CONNECTED_DEVICE = 63300,     // log: the connected device is a %s (type %d, version %d)
    IDS_DEVICE_DIFFERENCES = 63371,   // log: what differs from the project's device: %s
    IDS_DIFFERENCE_ITEM = 63372,      // one difference: %s (what): %s on the device, %s in the project
    IDS_STORED_PASSWORD = 62740,      // a device password is stored with the project
    IDP_USE_STORED_PASSWORD = 62951,  // use it?
    IDD_TRANSFER_PROGRESS = 265,      // progress window template of transfers

    // Transfers with the device's own simulation.
    IDS_SIMULATION_TRANSFER_FAILED = 62459, // the simulation did not answer: the transfer failed
    IDS_TRANSFER_COMPLETE = 62240,          // the transfer is done
    IDS_SIMULATION_SERVER_LOST = 62447,     // the simulation server ended: the simulation stopped
    IDS_ONLINE_VALUES_WRITTEN = 63373,      // a write while online: %d changed values written
    IDS_ONLINE_NOTHING_WRITTEN = 63374,     // a write while online: no value differed, nothing written
};

// Shows message nId with the button set; Cancel without registered prompts.
inline int ShowProjectMessage(unsigned nId, unsigned nButtons = CCorePrompts::kOk)
{
    CCorePrompts* pPrompts = GetCorePrompts();
    return pPrompts ? pPrompts->AskMessage(nId, nButtons) : CCorePrompts::kIdCancel;
}

// Shows a formatted message text.
inline int ShowProjectText(const std::string& text, unsigned nButtons = CCorePrompts::kOk)
{
    CCorePrompts* pPrompts = GetCorePrompts();
    return pPrompts ? pPrompts->AskText(text, nButtons) : CCorePrompts::kIdCancel;
}
