// CConnectorList: the terminal list of a device as configured. The connector sections of
// the device's description file give per connector its name and per pin the pin label,
// the designation and the use; designation and use may depend on the configuration
// through a small condition language, resolved here against the parameter set. The check
// collects the problems of the descriptions (missing sections and entries, wrong pin
// counts, false ranges, logic signals no pin refers to).
//
// GUI thread. It borrows the parameter set it resolves against (m_pParamSet, the
// document's), and owns the description archive it reads (m_pDesc).
#pragma once

#include "devmodel/vyarchive.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CParamSet;

class CConnectorList
{
public:
    // The marker file that switches the service export on, and its check value.
    static constexpr const char* kMarkerFile = "VaskConnList.dat";
    static constexpr uint32_t kMarkerValue = 0x4C434B56; // "VKCL"
    static constexpr int kMaxProbedPins = 20;
    // The names of the export files (in the user's documents folder).
    static constexpr const char* kTextFile = "ConnectorList.txt";
    static constexpr const char* kCsvFile = "ConnectorList.csv";

    CParamSet* m_pParamSet = nullptr;
    std::vector<std::string> m_arrPin;
    std::vector<std::string> m_arrDesignation;
    std::vector<std::string> m_arrUse;
    std::string m_strName;
    std::vector<std::string> m_arrErrors;
    std::set<std::string> m_mapSignals;
    int m_nPins = 0;

    // The "Count" of section "Connectors" (0 when absent or unreadable).
    int GetConnectorCount();
    // Fills name, pins, designations and uses of connector index + 1.
    bool ReadConnector(int nIndex);
    int GetPinCount() const { return m_nPins; }
    // One pin field resolved through the condition language.
    std::string ResolveField(const std::string& field);
    // Collects the problems of the connector descriptions afresh into m_arrErrors.
    void Check();

    // The two export texts of every connector.
    std::string BuildText();
    std::string BuildCsv();
    // Writes a text to a file through a temporary file; false when it cannot.
    static bool WriteFile(const std::filesystem::path& path, const std::string& text);

private:
    bool ReadDescription();
    std::string ResolveItem(const std::string& item);
    void AddProblem(const std::string& text, const std::string& detail);
    // False when the field ends at this condition; unknown flags are reported.
    bool Condition(const std::string& condition, bool* pValue);

    std::unique_ptr<CVyArchive> m_pDesc;
};
