// CGridProfile: where a grid keeps its column widths and outline states in the
// application profile (section and key prefix chosen by the owner) and the width-list
// text those are kept in.
// GUI thread (the grids); the settings store locks itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CGridProfile
{
public:
    void SetKey(std::string_view section, std::string_view prefix);
    const std::string& GetSection() const { return m_strSection; }
    const std::string& GetPrefix() const { return m_strPrefix; }

    // <prefix>.ColWidth; a prefix that already ends with ".ColWidth" is used as it is.
    std::string GetColWidthKey() const;
    // <prefix>.Collapsed.<key>
    std::string GetCollapsedKey(std::string_view groupKey) const;

    // Writes the widths "%d" joined by ","; nothing while the section is empty.
    bool SaveColWidths(const std::vector<int>& widths) const;
    // The stored list; empty when there is none.
    std::string LoadColWidths() const;
    bool SaveOutlineState(std::string_view groupKey, int state) const;
    // The stored state; def when there is none.
    int LoadOutlineState(std::string_view groupKey, int def) const;

    // Widths of a list for the columns from 0 on, at most nCols of them: "..." repeats the
    // previous width for every further column; an element that is missing or reads as 0
    // ends the list.
    static std::vector<int> ParseColWidths(std::string_view list, int nCols);
    static std::string FormatColWidths(const std::vector<int>& widths);

private:
    std::string m_strSection;
    std::string m_strPrefix;
};
