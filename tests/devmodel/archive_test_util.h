// Helpers shared by the archive tests: temporary files and whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace archivetest {

inline std::filesystem::path TempDir()
{
    // Inside the test process's own configuration folder, which is removed at its end.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* base = std::getenv("VASKORA_CONFIG_DIR");
    std::filesystem::path dir = std::filesystem::path(base ? base : ::testing::TempDir().c_str()) / "archive" /
                                (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The header of an archive as the writer produces it; the body follows.
inline std::string Header(const std::string& name, int crypt = 0, const std::string& type = "unknown", int version = 1)
{
    return "[VyArcHdr]\r\nFileType=" + type + "\r\nFileVersion=" + std::to_string(version) +
           "\r\nToolVersion=unknown\r\nFileName=" + name +
           "\r\nFileDate=01.02.2024 10:11:12\r\nCheckSum=0\r\nDataCrypt=" + std::to_string(crypt) + "\r\n\r\n";
}

} // namespace archivetest
