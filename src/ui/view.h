// The view of the doc/view layer: a widget that shows (part of) a document inside a
// child frame. First stop of command routing (view -> frame -> document -> main frame
// -> application).
//
// GUI thread only. A view belongs to its frame (a Qt child); m_pDocument borrows its
// document, which clears it when the view leaves. The view owns the printer of a running
// print job (m_pPrinter). CCreateContext only borrows what it names, for a frame's
// creation.
#pragma once

#include "ui/cmdtarget.h"
#include "ui/wndmessagetarget.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class CDocument;
class CMDIChildWnd;
class CPrintDC;
struct CPrintInfo;
class QPagedPaintDevice;
class CMultiDocTemplate;
class CView;

// What a frame needs to create its views.
struct CCreateContext
{
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CMultiDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CMDIChildWnd* m_pCurrentFrame = nullptr;
};

class CView : public QWidget, public CCmdTarget, public CWndMessageTarget
{
public:
    explicit CView(QWidget* pParent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The child frame that holds the view; null when none.
    CMDIChildWnd* GetParentFrame() const;

    // The initial update (sent to every view of a frame when it is first shown or
    // activated hidden); the base calls OnUpdate.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, intptr_t lHint);

    // Printing. A print command runs OnPreparePrinting (which sets what it knows of the
    // page range and calls DoPreparePrinting), then on the job's printer OnBeginPrinting
    // (which may set the page count), OnPrepareDC and OnPrint for every page with
    // m_nCurPage set, and OnEndPrinting. The base prepares nothing (false).
    virtual bool OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CPrintDC* pDC, CPrintInfo* pInfo);
    // Before every page: the base resets the mapping to device units.
    virtual void OnPrepareDC(CPrintDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CPrintDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CPrintDC* pDC, CPrintInfo* pInfo);
    // Makes the job's printer: in a preview a printer without asking; with an output file
    // in the info that PDF file; else the print dialog of the system's printer, or, where
    // no printer is set up, a PDF file chosen through the save-file choice. False when
    // the user cancelled.
    bool DoPreparePrinting(CPrintInfo* pInfo);
    // The print commands (57607 print, 57609 preview).
    void OnFilePrint();
    void OnFilePrintPreview();
    // Runs the job's pages on pPrinter (Begin, every page, End); false when the painter
    // cannot be opened on it.
    bool PrintPages(QPagedPaintDevice* pPrinter, CPrintInfo* pInfo);

    // Creates a view of the class as a child of pParent and adds it to the context's
    // document; null when the class is not a view.
    static CView* CreateFromContext(const CRuntimeClass* pClass, CCreateContext* pContext, QWidget* pParent);

    // The printer of the project printout, which the program installs: views that hand
    // their print steps to it call it with themselves (CPrintHook, below).
    static void SetProjectPrintHook(class CPrintHook* pHook);
    static CPrintHook* GetProjectPrintHook();

protected:
    // Hands this view's four print steps to the project printer and registers the print
    // commands; with bPrepareOnly only the prepare step goes there (begin, print and end
    // then do nothing), as for the project's anchor view.
    void ForwardPrinting(bool bPrepareOnly = false);

    // Registers the print and preview commands for this view.
    void EnablePrinting();

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    std::unique_ptr<QPagedPaintDevice> m_pPrinter;
    // 0: own print steps; 1: all four forwarded; 2: only the prepare step forwarded.
    int m_nPrintForward = 0;
};

// The four print steps of a view as the project printer takes them.
class CPrintHook
{
public:
    virtual ~CPrintHook() = default;
    virtual bool OnPreparePrinting(CView* pView, CPrintInfo* pInfo) = 0;
    virtual void OnBeginPrinting(CView* pView, CPrintDC* pDC, CPrintInfo* pInfo) = 0;
    virtual void OnPrint(CView* pView, CPrintDC* pDC, CPrintInfo* pInfo) = 0;
    virtual void OnEndPrinting(CView* pView, CPrintDC* pDC, CPrintInfo* pInfo) = 0;
};

// Sends the initial update to every view at or below pWidget.
void SendInitialUpdate(QWidget* pWidget);
