// Helpers shared by the libFuzzer targets: a scratch folder for the targets that go
// through files, whole-file reads and writes, and a check that stops the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzutil {

// A private folder for this process, on a memory file system when there is one (the
// settings store and the INI writer sync every file they write); removed at exit. Under
// VASKORA_FUZZ_SCRATCH the folder is made in that one, which the caller removes: the
// fuzzer's workers end without running exit handlers.
const std::filesystem::path& ScratchDir();

bool ReadFile(const std::filesystem::path& file, std::string& data);
bool WriteFile(const std::filesystem::path& file, std::string_view data);

// Source tree and build folders (compiled into fuzz_util.cpp alone, so that no other
// object depends on where the tree is checked out).
std::filesystem::path SourceDir();
std::filesystem::path BinDir();

[[noreturn]] void Fail(const char* file, int line, const char* what, const std::string& detail);

} // namespace fuzzutil

// A property the target checks: when it does not hold, the run stops as a crash.
#define FUZZ_CHECK(cond, detail)                                                                                       \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::fuzzutil::Fail(__FILE__, __LINE__, #cond, (detail));                                                     \
    } while (0)
