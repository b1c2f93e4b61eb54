// The PLC tool's project: its identity lines, its function blocks (number, type and dotted
// place in the project) and the values of their entries, kept in the project file (".pro")
// in the text form of the Qv108's engineering export (support/devices/README.md).
//
// The tool exports a project in that same form (the device-library server's function 156
// reads it) and imports the file the server's function 157 writes ("plcimport 1": block
// statements, each followed by the values of its entries).
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CPlcProject
{
public:
    // The largest project or import file read, and the most blocks and values kept.
    static constexpr size_t kMaxFile = 4u << 20;
    static constexpr int kMaxBlockNumber = 2047;
    static constexpr size_t kMaxValues = 200000;

    struct SBlock
    {
        int nNumber = 0;
        int nType = 0;
        std::string strHierarchy;
    };

    // Reads a project (or export) text; false with the reason in `error`.
    bool Parse(const std::string& text, std::string& error);
    bool Load(const std::string& path, std::string& error);
    // The project's text (its file and its export are the same form).
    std::string Text() const;
    bool Save(const std::string& path) const;

    // Takes an import file's text: each block is matched to the project's block of the same
    // place; an unknown place is an error, another number or type a warning (its values are
    // left), the values of a matched block replace the project's. One line per problem
    // goes to `messages`. False when the text is no import file at all (one error).
    bool Import(const std::string& text, int& errors, int& warnings, std::vector<std::string>& messages);

    // Sets one entry's value (added when missing).
    void SetValue(const std::string& name, const std::string& value);
    const std::string* FindValue(const std::string& name) const;

    const std::vector<SBlock>& Blocks() const { return m_blocks; }
    const std::vector<std::pair<std::string, std::string>>& Values() const { return m_values; }

private:
    std::vector<std::string> m_ident; // the "ident" lines as read
    std::vector<SBlock> m_blocks;
    std::vector<std::pair<std::string, std::string>> m_values;
    std::unordered_map<std::string, size_t> m_valueIndex; // position in m_values by name
};

// Splits a text into its lines (without CR/LF).
std::vector<std::string> PlcLines(const std::string& text);
// The blank-separated words of a line.
std::vector<std::string> PlcWords(const std::string& line);
