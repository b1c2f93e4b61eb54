// CEdgImport and CProImport: the function-block engineering of the Qv98 (type 16, ".edg"
// files) and the Qv108 (type 40, the PLC tool's export of a ".pro" project). The device-
// library server loads the file (or, for a device read from a project, takes the list of
// blocks); the importer takes the device identity and builds the parameter set's
// description tree from the server's entry enumeration, one node per function block
// with its categories of configuration, parameter, signal and text entries.
//
// One global object each (g_edgImport, g_proImport) on the GUI thread; the parameter
// set's open step reaches them through the hook RegisterFunctionBlockImporters installs.
#pragma once

#include <string>

class CParamSet;
class CVyArchive;

class CFunctionBlockImport
{
public:
    explicit CFunctionBlockImport(bool bQv108) : m_bQv108(bQv108) {}
    virtual ~CFunctionBlockImport() = default;

    // 1 when the file was loaded and the tree built, else 0 (the person is told).
    int Import(const std::string& path);
    // 1 when the blocks kept in the project archive (its ".\Functions" section below the
    // archive's current section) were restored and the tree built, else 0.
    int ReadFunctions(CVyArchive& ar);
    // The tree from the server's enumeration; 1 on success.
    int BuildTree();

    // The set worked on, set by the caller before each call.
    CParamSet* m_pParamSet = nullptr;
    // The operating version under which the server describes the blocks.
    int m_nDescVersion = 0;

private:
    void TellFailure(bool bWithFileKind) const;
    const bool m_bQv108;
};

class CEdgImport : public CFunctionBlockImport
{
public:
    CEdgImport() : CFunctionBlockImport(false) {}
};

class CProImport : public CFunctionBlockImport
{
public:
    CProImport() : CFunctionBlockImport(true) {}
};

extern CEdgImport g_edgImport;
extern CProImport g_proImport;

// The parameter set's function-block hook: the archive's blocks when reading a project,
// else the file's import; the description version becomes the descriptor's operating
// version (0 after a failure).
bool ImportFunctionBlocks(CParamSet& set, CVyArchive* pArchive, const std::string& file);
// The built tree of a set written as its working copy, a new file in the user's private
// folder of working copies (created 0700; an existing one must be the user's own folder
// open to nobody else); the set's m_strDescFile then names it. False, and m_strDescFile
// unchanged, when it cannot be written.
bool WriteTreeWorkingCopy(CParamSet& set);
// Whether a path names such a working copy (only those are deleted with their device).
bool IsTreeWorkingCopy(const std::string& path);
// Installs ImportFunctionBlocks as the parameter set's hook (at the program's start).
void RegisterFunctionBlockImporters();
