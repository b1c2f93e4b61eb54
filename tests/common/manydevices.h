// A project of many devices made from the file of a project of one: the large projects of
// the open tests and of the open benchmark. Header only; any thread.
#pragma once

#include "devmodel/vyarchive.h"
#include "project/projectcore.h"

#include <functional>
#include <string>

namespace testutil {

// The section of device i in a project file.
inline std::string DeviceSection(int i)
{
    return i == 0 ? "\\SingleEngineering" : "\\Device." + std::to_string(i);
}

// Whether a section path is the section or one below it.
inline bool IsBelow(const std::string& path, const std::string& section)
{
    return path.compare(0, section.size(), section) == 0 &&
           (path.size() == section.size() || path[section.size()] == '\\');
}

// Fills `arc` with a project of n devices, each a copy of the device of `one` (a
// one-device project file read with escapes); `each(arc, i, section)` may then change
// device i, whose section it is given. The device count is written from two devices up,
// as the program writes it.
inline void FillManyDevices(CVyArchive& arc, const CVyArchive& one, int n,
                            const std::function<void(CVyArchive&, int, const std::string&)>& each = {})
{
    arc.m_nFileVersion = CProjectCore::kFileVersion;
    arc.m_strFileType = CProjectCore::kFileType;
    arc.m_bEscape = 1;
    if (n > 1) {
        arc.OpenSection("\\Devices");
        arc.PutLong("Count", n - 1);
    }
    const std::string first = DeviceSection(0);
    for (int i = 0; i < n; ++i) {
        const std::string base = DeviceSection(i);
        for (size_t s = 0; s < one.GetSectionCount(); ++s) {
            const std::string& path = one.GetSectionPath(s);
            if (!IsBelow(path, first))
                continue;
            arc.OpenSection(base + path.substr(first.size()));
            one.GetSection(s)->CopyInto(*arc.GetCurrentSection());
        }
        if (each)
            each(arc, i, base);
    }
}

} // namespace testutil
