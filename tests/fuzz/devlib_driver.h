// The device library in the fuzz targets: the shipped text lists and families, and a
// run over every function of the library the way the program uses it.
#pragma once

#include "devlibrary.h"
#include "famdata.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzzdev {

// The text lists of support/devices/texts, loaded once.
const famdata::CTextTable& Texts();

// Every stem of the shipped family sources, parsed and checked once.
struct SFamily
{
    famdata::Family family;
    int version = 0;
};
const std::vector<std::unique_ptr<SFamily>>& ShippedFamilies();

// A data area of exactly the library's size on the heap, so that a write past either
// end is caught.
class CDataArea
{
public:
    CDataArea() : m_data(new uint8_t[CDevLibrary::kDataSize]()) {}
    uint8_t* Data() { return m_data.get(); }
    void Clear();

private:
    std::unique_ptr<uint8_t[]> m_data;
};

// The program's use of a library: version, identity, enumeration, every per-entry
// function on each entry (value read and written back), blocks, memory image and
// recalculation. At most maxEntries entries are visited.
void ServeEverything(CDevLibrary& lib, int version, CDataArea& area, size_t maxEntries);

} // namespace fuzzdev
