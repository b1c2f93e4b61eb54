// The view of the doc/view layer: a widget that shows (part of) a document inside a
// child frame. First stop of command routing (view -> frame -> document -> main frame
// -> application).
#pragma once

#include "ui/cmdtarget.h"
#include "ui/wndmessagetarget.h"

#include <QWidget>

#include <cstdint>

class CDocument;
class CMDIChildWnd;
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

    // Creates a view of the class as a child of pParent and adds it to the context's
    // document; null when the class is not a view.
    static CView* CreateFromContext(const CRuntimeClass* pClass, CCreateContext* pContext, QWidget* pParent);

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};

// Sends the initial update to every view at or below pWidget.
void SendInitialUpdate(QWidget* pWidget);
