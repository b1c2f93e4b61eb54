// Whole-file reads and writes for the build tools of the family data (famgen, helpgen).
// Plain functions on the caller's thread; the files are opened and closed in each call.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wholefile {

inline bool Read(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

inline bool Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace wholefile
