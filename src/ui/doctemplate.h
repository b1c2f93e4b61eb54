// The document template: resource id (menu, title strings), document, frame and view
// classes by the named class factory, and the documents opened through it.
#pragma once

#include "ui/menutemplate.h"

#include <functional>
#include <string>
#include <vector>

struct CRuntimeClass;
class CDocument;
class CMDIChildWnd;

class CMultiDocTemplate
{
public:
    CMultiDocTemplate(unsigned nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                      const CRuntimeClass* pViewClass);
    ~CMultiDocTemplate();
    CMultiDocTemplate(const CMultiDocTemplate&) = delete;
    CMultiDocTemplate& operator=(const CMultiDocTemplate&) = delete;

    unsigned GetResourceId() const { return m_nIDResource; }
    const CRuntimeClass* GetDocClass() const { return m_pDocClass; }
    const CRuntimeClass* GetFrameClass() const { return m_pFrameClass; }
    const CRuntimeClass* GetViewClass() const { return m_pViewClass; }

    // The shared menu of the template's frames (menu resource = the resource id).
    const CMenuTemplate& GetSharedMenu();
    // Part n of the "\n"-separated string resource of the template (0 window title,
    // 1 document name, ...); empty when missing.
    std::string GetDocString(int n) const;

    // New document (path empty) or open a file; null when it fails.
    CDocument* OpenDocumentFile(const char* pszPath, bool bMakeVisible = true);
    // What a new document is given before it builds itself (OnNewDocument); called once
    // with the document just created.
    using NewDocumentSetup = std::function<void(CDocument& doc)>;
    // A new document that `setup` (when set) prepares first; null when it fails.
    CDocument* OpenNewDocument(const NewDocumentSetup& setup, bool bMakeVisible = true);
    CDocument* CreateNewDocument();
    CMDIChildWnd* CreateNewFrame(CDocument* pDoc, CMDIChildWnd* pOther);
    void InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDoc, bool bMakeVisible = true);
    void SetDefaultTitle(CDocument* pDoc);

    void AddDocument(CDocument* pDoc);
    void RemoveDocument(CDocument* pDoc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docs; }

private:
    // A new document (no path; prepared by `setup`) or the file's.
    CDocument* Open(const char* pszPath, const NewDocumentSetup& setup, bool bMakeVisible);

    unsigned m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    CMenuTemplate m_menu;
    bool m_bMenuLoaded = false;
    std::vector<CDocument*> m_docs;
    int m_nUntitledCount = 0;
};
