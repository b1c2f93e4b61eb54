// CProjectPrinter: the printout of a device's project: the sections the user chose (device
// page, configuration trees, setpoint programs with their graphs, level and fieldbus lists,
// connector list), paginated in twips with a header and footer on every page. Every page
// is composed by laying out the whole printout again with the drawing suppressed on the
// other pages, after a pass that only counts them. Composition is Qt-free: it draws
// through a CPrintSurface; the GUI (projectprinter_print.cpp) sets the page up and runs
// the print steps of the views (g_projectPrinter).
//
// GUI thread (printing). It borrows the parameter set for the length of a print job.
#pragma once

#include "program/printpager.h"
#include "program/proggraph.h"
#include "program/progsegments.h"

#include <cstdint>
#include <array>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CParamEntry;
class CParamSet;

// The signals assigned to the positions of the modules of a slot system: per module
// (1 to kModules) and kind one array, sized by the module's count of that kind in the
// server's connection table; element p - 1 holds the number assigned to position p, 0 free.
// A negative count sizes nothing; a module or position outside the arrays is not stored.
class CModuleAssignment
{
public:
    static constexpr int kModules = 21;
    static constexpr int kSlots = 64; // words per table of the connection table
    enum EKind { AnalogIn, DigitalIn, AnalogOut, DigitalOut, Kinds };

    // Sizes the arrays from the four tables of kSlots signed 16-bit counts, table after
    // table (analog inputs, digital inputs, analog outputs, digital outputs), every
    // element 0. Fewer words than the tables take size 0 for what is missing.
    void SetCounts(const int16_t* pWords, size_t nWords);
    // Stores `number` at `position` (from 1) of `module` (from 1); false when the module or
    // the position has no place.
    bool Assign(int module, EKind kind, int position, int number);
    // Module index m (from 0); an empty array outside.
    const std::vector<int>& Array(int m, EKind kind) const;
    int Total(int m) const;

private:
    std::array<std::array<std::vector<int>, Kinds>, kModules> m_arrays;
};

class CProjectPrinter : public CPrintPager
{
public:
    CProjectPrinter();
    ~CProjectPrinter() override;

    // Takes the set to print and chooses the program keys by its device type.
    void SetParamSet(CParamSet* pSet);
    // Lays out the chosen sections: with target 0 only counts the pages (and returns the
    // count), else composes that page.
    int ComposePages(int nTarget);
    bool IsChosen(unsigned nStringId, int nIndex) const;

    // Composers (drawing through m_pRow; nothing reaches a page other than the target).
    void PrintDevicePage();
    void WalkTree(const std::string& section);
    // With bKeepName the node name set by the caller heads the node (the printed section
    // gives only its values).
    void PrintNode(const std::string& section, const char* pszHeading, bool bKeepName = false);
    bool PrintNodeHeading(bool bWithTable, const char* pszHeading);
    void PrintTreeHeader();
    void PrintProgramHeader();
    void PrintProgramTable(int nProgram);
    void PrintProgramGraph();
    void LevelListHeader(unsigned nTitle);
    void LevelList(unsigned nTitle, int nKind, int nFirst, int nCount);
    void PrintConnectorList();
    void PrintConnectorHeader(const std::string& name);
    void RefListHeader(unsigned nTitle, int nArgument);
    void RefList(unsigned nTitle, int nArgument, int nKind, int nFirst, int nCount);

    // Lists of a slot system's modules and their signals.
    void PrintAlarmAssignment();
    void PrintOutputAssignment();
    void PrintModuleOutputs(int nModule, const std::vector<int>& outputs, const std::string& heading);
    void PrintModuleList();
    void PrintCouplerModules();
    void PrintModuleIo();
    void PrintAnalogInputs(const std::vector<int>& inputs);
    void PrintDigitalInputs(const std::vector<int>& inputs);
    void PrintAnalogOutputs(const std::vector<int>& outputs);
    void PrintDigitalOutputs(const std::vector<int>& outputs);
    // Server function 215: the arrays sized by the counts (all empty without a server).
    bool ReadModuleCounts(CModuleAssignment& assignment);

    CParamSet* m_pParamSet = nullptr;
    CProgGraph m_graph;
    std::string m_strDocTitle;
    std::string m_strAppTitle;
    // The program's version text (the device page).
    std::string m_strProgramVersion;
    std::string m_strTime;
    std::string m_strNodeTitle;
    std::string m_strNodeName;
    std::string m_strTreeEntry;
    std::vector<std::string> m_aPath;
    int m_nChannel = 0;
    bool m_bWasPreview = false;
    std::vector<uint32_t> m_aChosen;
    CProgramKeys m_keys;
    // Whether a graph can be drawn (the GUI has its hidden graph view).
    bool m_bGraphs = true;
    // Whether a job keeps the server's facts of the entries (HoldServerFacts); without,
    // every printed entry asks the server itself, as a server without the list makes it.
    bool m_bServerFacts = true;

    // The parameter tables' name column (twips): the width the layout gives it, widened to
    // the widest name, node title or header the last pass put into it.
    int NameColumn() const { return std::max(kNameColumn, m_nNameNeed[1]); }
    // The column widths of a node's title row (bNodeRow) or of its entry table: the
    // description column too widened to the widest text the last pass put into it, both
    // taking what they need beyond their own width from the value column.
    std::string TreeWidths(bool bNodeRow) const;
    static constexpr int kNameColumn = 800;

protected:
    void PageHeader(int nPage) override;

private:
    // Notes the need of a text put into the name column (current font).
    void NoteName(const std::string& text);
    // The need of the pass under way [0] and of the last finished one [1].
    int m_nNameNeed[2] = {0, 0};
    // The same of the parameter tables' description column.
    void NoteDescription(const std::string& text);
    int m_nDescNeed[2] = {0, 0};
    // The connector list's designation column (twips), set for each list.
    int m_nConnectorColumn = 1850;

    // What a print job asks the server and the description tree once: every page is laid
    // out from the start, so each pass would ask again. Filled afresh by the counting pass.
    bool Available(CParamEntry* pEntry);
    bool HasFirstEnum(CParamEntry* pEntry);
    // Reads the entry's type word once a job (its flags stay in the entry).
    void ReadTypeOnce(CParamEntry* pEntry);
    bool NodeVisible(const std::string& node);
    const std::string& NodeTitle(const std::string& node);
    const std::vector<std::pair<std::string, std::string>>& SectionItems(const std::string& section,
                                                                         const char* filter);
    const std::string& SectionAttribute(const std::string& section, const char* key);
    void ClearCaches();
    // Fills the availability answers of a job from one list request where the server
    // gives them.
    void PrefetchAvailability();
    // The server's facts of every entry kept on the link for the job (one list request
    // for thousands of entries); released at the end of the job.
    void HoldServerFacts();

public:
    void ReleaseServerFacts();

private:
    std::unordered_map<const CParamEntry*, bool> m_available;
    std::unordered_map<const CParamEntry*, bool> m_firstEnum;
    std::unordered_set<const CParamEntry*> m_typeRead;
    // The connectors with pins: name, and per pin its label, designation and use.
    struct SConnector
    {
        std::string name;
        std::vector<std::array<std::string, 3>> rows;
    };
    std::vector<SConnector> m_connectors;
    bool m_bConnectorsRead = false;
    std::unordered_map<std::string, bool> m_visible;
    std::unordered_map<std::string, std::string> m_titles;
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> m_items;
    std::unordered_map<std::string, std::string> m_attributes;

    void TitleFont();
    void RowFont();
    void Framed();
    // Label and value row of the device page.
    void LabelRow(unsigned nLabel, const std::string& value);
    // The look of the device page's label and value rows.
    void DeviceRowLook();
    // A new page, its rows in that look, unless a row of nHeight twips still fits.
    void DeviceRowNewPage(int nHeight);
    std::string OptionText(int k) const;
    // The "value" items of the slot section (entry names), in order.
    const std::vector<std::pair<std::string, std::string>>& SlotItems();
    // The display text of a slot's module (edition form of its order code), and the
    // description text of the slot's entry.
    std::string ModuleText(CParamEntry* pEntry, const std::string& itemValue);
    // Display text of an entry from after its first `sep` ("" when none); the whole when
    // it has none.
    static std::string After(const std::string& text, const char* sep);
    // One row of a module sub-list with its header repeated on a new page.
    void ModuleSubList(const std::vector<int>& numbers, unsigned nHead0, unsigned nHead1,
                       void (CProjectPrinter::*pCells)(int o));
    void AnalogInputCells(int o);
    void DigitalInputCells(int o);
    void AnalogOutputCells(int o);
    void DigitalOutputCells(int o);
    void OutputSourceCell(int o);
    int ProgramGraphHeight() const;
};
