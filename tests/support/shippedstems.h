// The shipped family descriptions of the program folder, one entry per stem: the tests
// that walk every shipped family read them here.
#pragma once

#include "famdata.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct SShippedStem
{
    std::filesystem::path file; // the family's .fam file
    std::string source;         // its text
    famdata::StemDef stem;
};

// Every stem of every .fam file in `folder`; false with `error` set when a file's stems
// cannot be read.
inline bool ReadShippedStems(const std::filesystem::path& folder, std::vector<SShippedStem>& out, std::string& error)
{
    out.clear();
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".fam")
            continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<famdata::StemDef> stems;
        if (!famdata::ReadStems(source, stems, error)) {
            error = file.path().filename().string() + ": " + error;
            return false;
        }
        for (famdata::StemDef& stem : stems)
            out.push_back({file.path(), source, std::move(stem)});
    }
    return true;
}
