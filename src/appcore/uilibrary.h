// A loaded user-interface language library (Hullan2<letter>.so): resource strings,
// menu and toolbar templates by id. The library chosen at start-up becomes the
// application's resource module and stays loaded until the process ends.
//
// Any thread reads: the resource module is a shared_ptr swapped under a lock, so a
// library stays loaded while anyone holds it. A CUiLibrary owns its library handle
// (dlclose when the last holder lets go); the function pointers point into it.
#pragma once

#include "platform/resmodule.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class CUiLibrary : public CResModule
{
public:
    // Loads the library file; null when it cannot be loaded or lacks the lookup functions.
    static std::shared_ptr<CUiLibrary> Load(const std::filesystem::path& file);
    ~CUiLibrary();
    CUiLibrary(const CUiLibrary&) = delete;
    CUiLibrary& operator=(const CUiLibrary&) = delete;

    std::optional<std::string> GetString(unsigned id) const;
    // The text of a control of a dialog template (control 0: the caption), exactly as the
    // library holds it; nullopt when it has none.
    std::optional<std::string> GetDialogText(unsigned dialog, unsigned control) const;
    // Template texts (format in support/hullan/hullan.h); empty when there is none.
    std::string GetMenu(unsigned id) const;
    std::string GetToolbar(unsigned id) const;
    char GetLanguage() const;
    const std::filesystem::path& GetFile() const { return m_file; }
    // The library's bitmap resource (by number only); empty when it has none.
    std::span<const uint8_t> FindBitmap(const CResName& name) const override;

private:
    CUiLibrary() = default;
    void* m_handle = nullptr;
    std::filesystem::path m_file;
    int (*m_getString)(unsigned, char*, int) = nullptr;
    int (*m_getDialogText)(unsigned, unsigned, char*, int) = nullptr;
    const char* (*m_getMenu)(unsigned) = nullptr;
    const char* (*m_getToolbar)(unsigned) = nullptr;
    char (*m_getLanguage)() = nullptr;
    const unsigned char* (*m_getBitmap)(unsigned, unsigned*) = nullptr; // optional
};

// The application's resource module: every resource lookup goes through it.
void SetResourceModule(std::shared_ptr<CUiLibrary> library);
std::shared_ptr<CUiLibrary> GetResourceModule();
// Counts the SetResourceModule calls: a text taken from the module stays valid while the
// count is the same (any thread).
uint64_t GetResourceModuleGeneration();

// The resource string with the id from the resource module; nullopt when there is
// no module or no such string.
std::optional<std::string> FindResString(unsigned id);
// The same, empty when missing.
std::string LoadResString(unsigned id);

// The text of control `control` of dialog template `dialog` from the resource module
// (control 0: the caption); for a control the template does not name, the shared text of
// template 0 (the standard buttons). nullopt when neither has one.
std::optional<std::string> FindDlgText(unsigned dialog, unsigned control);
