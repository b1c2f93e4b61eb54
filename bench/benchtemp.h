// The temporary folder of a bench run: made once under the temporary folder (TMPDIR when
// set, as scripts/bench sets it for every run), and removed with everything in it when the
// program exits normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace benchtemp {

// Made at the first call as "<prefix>XXXXXX"; empty when it cannot be made. The removal
// at exit is registered when it is made, so it runs after the static objects made later
// (servers, emulators, settings) have ended.
inline const std::filesystem::path& Folder(const char* prefix = "vaskora-bench-")
{
    // Never destroyed: the removal at exit still reads it.
    static const std::filesystem::path* dir = [prefix] {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(tmpl.data()))
            return new std::filesystem::path();
        auto* made = new std::filesystem::path(tmpl);
        std::atexit([] {
            std::error_code ec;
            if (!Folder().empty())
                std::filesystem::remove_all(Folder(), ec);
        });
        return made;
    }();
    return *dir;
}

// For a bench with a QApplication: without a runtime folder Qt makes "runtime-<user>" in
// the temporary folder and leaves it; a folder inside the run's own is given instead
// (unless the environment names one).
inline void UseRuntimeFolder()
{
    if (std::getenv("XDG_RUNTIME_DIR") || Folder().empty())
        return;
    const std::filesystem::path runtime = Folder() / "runtime";
    std::error_code ec;
    std::filesystem::create_directories(runtime, ec);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

} // namespace benchtemp
