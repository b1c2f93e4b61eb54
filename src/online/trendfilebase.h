// CTrendFileBase: the base of an online engine's recording file: the recording's
// description as an archive tree, the file, the tables and columns the derived writer
// fills per read block and item, and the sample clock.
// One thread at a time; no lock. It owns its file, tables and word buffer.
#pragma once

#include "devmodel/textfile.h"
#include "devmodel/vyarchive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One column of a table: one read item of the block.
struct CTrendFileColumn
{
    std::string m_strKey;     // parameter key of the item
    std::string m_strCaption; // column caption in the file
    int m_nType = 0;          // item type of the read list (0 byte, 1 word, 2 long)
    int m_nIndex = 0;         // position of the item in its block
};

// One table per read block.
struct CTrendFileTable
{
    uint32_t m_nAddress = 0; // device address of the block
    int m_nCount = 0;        // items in the block
    std::vector<std::unique_ptr<CTrendFileColumn>> m_columns;
};

class CTrendFileBase : public CVyArchive
{
public:
    CTrendFileBase();
    ~CTrendFileBase() override;

    int m_nStep = 100;  // ms added to the sample index per simulated cycle
    int m_nDivisor = 1; // divisor of the sample index
    std::string m_strText;
    std::string m_strFileName;
    CTextFile m_file;
    uint64_t m_startTime = 0; // 100-ns units since 1601-01-01 UTC
    int m_nSampleIndex = 0;
    std::vector<std::unique_ptr<CTrendFileTable>> m_tables;
    std::vector<uint16_t> m_words;

    // The current time in the unit of m_startTime.
    static uint64_t CurrentFileTime();
    // Starts the sample clock now, at index 0.
    void StartClock();
    // The sample index of the current sample: in simulation it grows by
    // m_nStep / m_nDivisor per cycle, otherwise it is the time since the start in
    // milliseconds divided by m_nDivisor (a divisor below 1 counts as 1).
    int NextSampleIndex(bool simulated);
    // Releases the tables, their columns and the word buffer.
    void RemoveTables();
};
