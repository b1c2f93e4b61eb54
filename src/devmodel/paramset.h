// CParamSet: all parameter entries of one device with lookup by name and id, the link to
// its device-library server, the description tree, the packed value block, the program,
// channel and reference counts and the device's project information.
//
// GUI thread: the document, the views and the transfers use it. While the device is
// online the engine's worker reads the set's m_Device; nothing locks it, so the GUI must
// not change it while the engine runs. The set owns its entries (m_Entries); the name
// and id maps and every entry's server pointer point into the set (m_Server), so the set
// outlives them. m_pProgress borrows the progress sink of the current operation.
#pragma once

#include "devmodel/desctree.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramentry.h"
#include "devmodel/serverlink.h"
#include "devmodel/transferlist.h"
#include "devmodel/vyarchive.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class CProgressSink;
}

class CParamSet
{
public:
    // Start time-out of the device-library server.
    static constexpr int kServerStartTimeoutMs = 10000;
    static constexpr const char* kServerName = callproto::kDevLibName;
    // Enumerations longer than this are cut (a server that never ends its list).
    static constexpr size_t kMaxEntries = 200000;

    // Imports the function-block engineering of types 16 and 40 (".edg"/".pro" file, or
    // the engineering kept in the archive) into an open set; registered by the importers.
    using FunctionBlockImporter = bool (*)(CParamSet& set, CVyArchive* pArchive, const std::string& file);
    static void SetFunctionBlockImporter(FunctionBlockImporter importer);

    CParamSet();
    virtual ~CParamSet();
    CParamSet(const CParamSet&) = delete;
    CParamSet& operator=(const CParamSet&) = delete;

    // Opening and building.
    bool Open(CVyArchive* pArchive);
    bool LoadEntries();
    CParamEntry* AddEntry(const std::string& serverText, int32_t id);
    void SendDeviceIdentity(const CDeviceType& device, bool bReload);
    void CopyStructure(const CParamSet& other);
    void CopyValues(const CParamSet& other);
    // Goodbye to the server, entries and owned blocks freed: back to the empty set.
    void Close();
    // Long work (enumeration, refresh) reports its range and position here (null: none).
    void SetProgressSink(platform::CProgressSink* pSink) { m_pProgress = pSink; }

    // Lookup and values.
    CParamEntry* FindEntry(const std::string& name, int index = 0) const;
    // The entries name.1, name.2, ... of an indexed name, entry i at [i - 1], up to the
    // first index the set lacks. Found by name once and kept until the set's entries
    // change (Open, LoadEntries, AddEntry, CopyStructure, Close): loops over slots read
    // them by position. The reference holds until the entries change.
    const std::vector<CParamEntry*>& IndexedEntries(const std::string& name) const;
    // The value of an entry as GetValue gives it.
    static double EntryValue(const CParamEntry& e);
    CParamEntry* FindEntryById(int32_t id) const;
    int32_t GetEntryId(const std::string& name, int index = 0) const;
    double GetValue(const std::string& name, int index = 0) const;
    bool SetValue(const std::string& name, float value, int index = 0);
    bool SetValueById(int32_t id, float value);
    void GetStringValue(std::string& out, const std::string& name, int index = 0) const;
    void RefreshEntry(const std::string& name, int index = 0);
    bool SwapValues(const std::string& name, int indexA, int indexB);
    int GetEntryAddress(const std::string& name, int index = 0) const;
    bool IsEntryAvailable(const std::string& name, int index = 0) const;
    void UpdateAvailability();
    int GetUsedChannels() const;
    bool IsModuleRelativeId(int32_t id) const;
    int GetFunctionBlockNo(int32_t id) const;
    void GatherFieldbusValues();
    void ScatterFieldbusValues();
    // Two sets of the same structure hold the same values.
    bool IsEqual(const CParamSet& other) const;

    // Synchronisation with the server. Each stops at the first call that fails because
    // the server is gone, and then the set's values are what they were before: StoreValues
    // and Recalculate give false, RefreshFromServer -1.
    bool StoreValues();
    int RefreshFromServer(bool bAnnounce);
    int PackValues(bool bAnnounce) { return RefreshFromServer(bAnnounce); }
    bool Recalculate();

    // The device-library server of an opened set has ended (crash, killed) or stopped
    // answering. Checked without a round trip; once lost, every exchange fails until
    // Reconnect. False for a set that never had a server.
    bool IsServerLost();
    // The guard above and the value snapshots it restores from, on by default. Only the
    // benchmarks switch it off, to measure what it costs on a healthy server.
    static void SetServerGuard(bool bOn);
    // Entries enumerated and values written in lists of many a call (EntryList,
    // WriteValueList), on by default. Only tests and benchmarks switch it off, to compare
    // with the exchange entry by entry.
    static void SetEntryLists(bool bOn);
    static bool EntryListsOn();
    // Starts the server again, loads the description and the device identity into it and
    // puts the set's own values back (never the other way round): the values stay as
    // they are. False when the server cannot be started or describes other entries.
    bool Reconnect();
    // The device support of the set as messages name it: the device type's text and the
    // server program's file name.
    std::string GetSupportName() const;
    bool QueryNameText(const std::string& name, std::string& text);
    int32_t SendOrderCode(const std::string& orderCode);
    bool GetOptionText(int optionCode, std::string& text);
    // The order code as ModuleHwType expects it.
    static std::string NormaliseOrderCode(const std::string& orderCode);

    // Entries and maps.
    std::vector<std::unique_ptr<CParamEntry>> m_Entries;
    std::unordered_map<std::string, CParamEntry*> m_mapByName;
    std::unordered_map<int32_t, CParamEntry*> m_mapById;
    CServerLink m_Server;
    CVyArchive m_DescTree;
    int m_nProgCount = 0;
    int m_nSegCount = 0;
    int m_nCurProgram = 1;
    int m_nScreenCount = 0;
    int m_nBusRefCount = 0;
    int m_nIndexRefCount = 0;
    int m_nExtRefCount = 0;
    int m_nTableSixRows = 0;
    // Values the last Read did not find in its archive (GetMissingValueCount).
    int m_nMissingValues = 0;
    int m_iChannel = 1;
    std::vector<uint8_t> m_HcModule;
    int32_t m_nMaxId = 0;
    int32_t m_nMinId = 0;
    int m_nValueBlockLen = 0;
    // The packed value block: named as a pointer, held as a vector the set owns.
    std::vector<uint8_t> m_pValueBlock;
    CDeviceType m_Device;
    int m_bSkipToolEntries = 0;
    int m_bHasDiag = 0;
    // The diagnosis block (m_nDiagLen bytes): named as a pointer, held as a vector.
    std::vector<uint8_t> m_pDiagBlock;
    int m_nDiagLen = 0;
    int m_nDeviceIndex = 0;
    int m_bIsVkdFile = 0;
    // The two screen lists: named as pointers, held as vectors.
    std::vector<int> m_pExtScreens;
    std::vector<int> m_pSupScreens;
    // Project information.
    std::string m_strName;
    std::string m_strVersion = "1.0";
    std::string m_strUser;
    time_t m_tCreated = 0;
    time_t m_tChanged = 0;
    std::string m_strDescription;
    std::string m_strDevicePassword;
    std::string m_strProjectPassword;
    int m_nFunctionCount = 0;

private:
    void Clear();
    void Fail();
    void ResetLink();
    void KeepSupportFiles(const CDeviceType& from);
    bool SetEntryValue(CParamEntry& e, float value);
    bool OpenFunctionBlockEngineering(CVyArchive* pArchive);
    void ReportProgress(int pos);
    bool CopyValueBlock();
    // The type word and name texts of an entry as a list of the server gave them.
    struct SKnownEntry
    {
        uint32_t nTypeWord = 0;
        std::string strName;
        std::string strDescription;
    };
    CParamEntry* AddEntryWith(const std::string& serverText, int32_t id, SKnownEntry* pKnown);
    // The entries from the walk's lists (EntryList), counted in n: -1 when the server went
    // away or answered a broken list (no half-filled set), else n (0: no lists served).
    int LoadEntryLists(int& n);
    // Writes the entries as Write does, in order, in lists of many a call where the server
    // takes them (WriteValueList). false: the server went away.
    bool WriteEntries(const std::vector<CParamEntry*>& entries);
    // The values and attribute flags of the active entries in lists (ReadValueList): an
    // entry marked in `listed` has them. false: the server went away.
    bool ReadValueLists(std::vector<char>& listed);
    // Asks a list function of the server (LimitsList, EnumValueList) about the entries at
    // `indices`, at most kValueListMax ids a call; `take` gets the data area of each answer
    // with the position in `indices` of its first id and the number of ids it answers.
    // -1: the server went away; 0: it stopped answering lists (the entries not taken yet
    // are to be asked one by one); 1: all answered.
    template <class Take> int AskLists(ECallFn function, const std::vector<size_t>& indices, Take take);
    // What the validation needs of the server in lists: the limits of the numbers and the
    // values of the enumerations, marked in `listed`. false: the server went away.
    struct SValidationLists
    {
        struct SLimits
        {
            float fMin = 0, fMax = 0;
            int16_t bOff = 0;
        };
        std::vector<char> listed;
        std::vector<SLimits> limits;
        std::vector<std::vector<int>> enumValues;
    };
    bool ReadValidationLists(SValidationLists& lists);
    bool WantsToolEntry(const CParamEntry& e) const;

    platform::CProgressSink* m_pProgress = nullptr;
    // The indexed entries found so far (IndexedEntries), by lower-case name, for the
    // entries of generation m_nIndexedGeneration; m_nEntryGeneration counts the changes
    // of the entries and the name map.
    mutable std::unordered_map<std::string, std::vector<CParamEntry*>> m_indexedEntries;
    mutable uint64_t m_nIndexedGeneration = 0;
    uint64_t m_nEntryGeneration = 1;
    // Set once Open connected the server, cleared by Close: a set whose link went away
    // afterwards has lost its server.
    bool m_bServerOpened = false;

    // The values of every entry and the packed block, kept while an exchange with the
    // server may change them and put back when the server goes away in the middle.
    struct SEntryValues
    {
        int32_t nValue;
        float fValue;
        int16_t bUndefined;
        int nAttributes;
        std::string strValue;
    };
    struct SValueState
    {
        std::vector<SEntryValues> entries;
        std::vector<uint8_t> block;
        int nBlockLen = 0;
        bool bTaken = false;
    };
    void TakeValues(SValueState& state) const;
    void PutValues(SValueState& state);
    void SendIdentityBlock(CServerLink::CExchange& ex) const;

    // Storage, validation and exports
public:
    // Project archive: the device in the current section (see paramset_store.cpp).
    // Write stores the values and reads them back first; WriteAsStored writes them as they
    // stand, right after ValidateValues (which ends with the same store and read-back).
    bool Write(CVyArchive& ar);
    bool WriteAsStored(CVyArchive& ar);
    bool Read(CVyArchive& ar);
    // After Read: how many values that Write stores were not in the archive (an older
    // file), so that they kept the values they had (the server's defaults).
    int GetMissingValueCount() const { return m_nMissingValues; }
    // Compares a person's entry with the project password (kept hashed once stored).
    bool CheckProjectPassword(const std::string& entered) const;

    // Validation and references. ValidateValues is false, with every value as it was,
    // when the server is lost.
    bool ValidateValues();
    bool ClearReferenceKind(int kind, int first, int last);
    int GetReferenceTexts(int kind, int slot, std::string& nameText, std::string& description, std::string& channelText,
                          std::string& listText);
    void SetReference(int kind, int slot, int32_t id);
    int CountReferences(int kind) const;
    int GetMaxReferences(int kind) const;
    int GetActiveChannels() const;
    void ConvertModuleReferences();
    void ClearInvalidReferences() { ConvertModuleReferences(); }
    std::string BuildReferenceName(int kind, int i) const;
    void CopyProgram(int from, int to);

    // Description tree. StartTreeWalk begins a walk in a section of the tree (false when
    // it is absent); NextTreeItem goes on from there. Faults of a bad tree are logged.
    bool StartTreeWalk(const std::string& section);
    bool NextTreeItem(std::string& key, std::string& value, const char* filter);
    bool GetNodeTitle(const std::string& node, std::string& title);
    bool IsNodeVisible(const std::string& node);
    bool EvalCondition(const std::string& text, bool* pUnknown);
    void GetOutputAssignment(int output, std::string& moduleText, std::string& sourceText, bool& bDigital);
    void GetSignalSourceInfo(int32_t id, int& number, int& kind);
    void GetSignalSourceTexts(const CParamEntry& entry, std::string& moduleText, std::string& sourceText);

    // Transfer list and exports.
    void BuildTransferList(bool bForDownload);
    void SelectProgramOnly();
    bool ExportTransferList(CTextFile& file, int format, int area);
    bool FormatAddress(int format, uint32_t address, int width, std::string& text);
    // False when the server is gone (reported, with the offer to start it again).
    bool ExportXml(const char* path);
    // The block list the drivers write (records of block, address and length).
    std::vector<CTransferBlock> m_TransferBlocks;

private:
    CDescTree::CContext TreeContext();
    // Puts the faults a walk met into the progress log.
    void LogTreeFaults(const CDescTree& walk);
    void ApplyDownloadExclusions();
    // What both exports do first: the download flags with the communication parameters
    // switched on for the run, then the descriptor's protocol layout.
    void PrepareExport();
    std::unique_ptr<CDescTree> m_pTreeWalk;
};
