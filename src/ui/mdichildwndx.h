// CMDIChildWndX: the base of every child frame of the program. It adds a frame name
// (also the key of its window settings), a title pattern with a running number when a
// document shows several frames of one name, remembered placement and visibility, an
// optional persistent splitter with named views, menu merges, a close path that asks
// the main frame (WM_QUERY_CLOSE_PROJECT) before the last frame of a document closes,
// and four virtual steps that derived frames override instead of handling window
// events: OnFrameCreate, OnFrameClose, OnFrameDestroy and OnFrameShow.
//
// GUI thread only. The frame owns the template it made for itself (m_pOwnTemplate).
// m_ppOwnerRef points at the document's member that holds this frame (a pointer to a
// pointer): the frame clears it when it goes, so the document never keeps a dead frame.
#pragma once

#include "ui/mdichildwnd.h"
#include "ui/windowsettings.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CMultiDocTemplate;

class CComboToolBar;

class CMDIChildWndX : public CMDIChildWnd, public CSettingsFrame
{
    DECLARE_DYNCREATE(CMDIChildWndX)
public:
    CMDIChildWndX();
    ~CMDIChildWndX() override;

    void SetFrameName(const char* pszName);
    const std::string& GetFrameName() const { return m_strFrameName; }
    void SetTitleFormat(const char* pszFormat);
    void SetTitleFormatRes(unsigned nId);
    const std::string& GetTitleFormat() const { return m_strTitleFormat; }
    // The owner keeps a pointer to this frame at pRef; it is set to null once the
    // frame's window is gone (unless the owner holds another frame there by then).
    void SetOwnerRef(CMDIChildWndX** pRef) { m_ppOwnerRef = pRef; }
    // Whether an owner (the document) still refers to the frame.
    bool HasOwnerRef() const { return m_ppOwnerRef != nullptr; }
    // Derived frames use "WndCls:Vaskora:<short class name>".
    void SetWindowClassName(const char* pszName) { m_strClassName = pszName ? pszName : ""; }
    const std::string& GetWindowClassName() const { return m_strClassName; }
    CWindowSettings& GetWindowSettings() override { return m_settings; }
    bool IsShown() const { return m_bShown; }

    // Synchronises the settings name and the default title format and applies the
    // window class name (as the widget's object name).
    virtual bool PreCreateWindow();
    bool LoadFrame(unsigned nIDResource, unsigned dwStyle, CMDIFrameWnd* pParent, CCreateContext* pContext) override;
    // Creates the frame for a document with a template of its own (no view class).
    bool CreateFrame(CDocument* pDoc, unsigned nIDResource);

    void OnUpdateFrameTitle(bool bAddToTitle) override;
    int CountSiblingFrames(int* pIndex, bool bShownOnly);
    void UpdateAllTitles();

    void CreateSplitter(int nRows, int nCols);
    bool CreatePaneView(const CRuntimeClass* pViewClass, CCreateContext* pContext, int nRow, int nCol, int cx = 0,
                        int cy = 0);
    CView* GetPaneView(int nRow, int nCol);
    void SetViewName(CView* pView, const char* pszName);
    static CView* FindNamedView(QWidget* pWnd, const char* pszName);

    // Shows or hides; returns the previous visibility.
    bool ShowFrame(int nCmdShow);
    void ShowFrameNow(bool bShow);
    void ActivateFrame(int nCmdShow = -1) override;

    virtual void OnFrameClose();
    virtual int OnFrameCreate(CCreateContext* pContext);
    virtual void OnFrameDestroy();
    virtual void OnFrameShow(bool bShow, unsigned nStatus);

    void CloseFrame();

    void AddMenuMerge(int nWhere, unsigned nMenuId, int nSubMenu);
    void MergeMenus();

    unsigned m_nIconId = 0;
    unsigned m_nMenuId = 0;

protected:
    // Puts a toolbar above the frame's client (its views) and gives it back; the frame
    // loads its buttons. For OnFrameCreate, once the client exists.
    CComboToolBar* PutToolBarAboveClient();
    void LoadFrameMenu(CCreateContext* pContext) override;
    int OnCreate(CCreateContext* pContext) final { return OnFrameCreate(pContext); }
    void OnClose() final { OnFrameClose(); }
    // The owner lets go of the frame before its views leave their document: the document
    // that loses its last view closes, and the owner's pointer goes with it.
    void OnDestroy() final
    {
        OnFrameDestroy();
        ReleaseOwnerRef();
    }
    void OnShowWindow(bool bShow, unsigned nStatus) final { OnFrameShow(bShow, nStatus); }
    void PostNcDestroy() override;

private:
    void ReleaseOwnerRef();

    struct MenuMerge
    {
        int nWhere;
        unsigned nMenuId;
        int nSubMenu;
    };

    std::string m_strFrameName;
    std::string m_strTitleFormat;
    std::string m_strClassName;
    CWindowSettings m_settings;
    std::unique_ptr<CMultiDocTemplate> m_pOwnTemplate;
    bool m_bShown = false;
    CMDIChildWndX** m_ppOwnerRef = nullptr;
    std::map<std::string, CView*> m_views;
    std::vector<MenuMerge> m_merges;
};

// The child frames of one document, or of every document of the application.
class CFrameList
{
public:
    using POSITION = size_t;
    // Empties the list and collects: with pszName null every MDI child frame, with ""
    // every CMDIChildWndX, else the CMDIChildWndX frames of that name. Returns the
    // first position (0), or npos when the list is empty.
    POSITION Collect(CDocument* pDoc, const char* pszName);
    // The frame at pos; pos moves on (npos after the last).
    CMDIChildWnd* GetNext(POSITION& pos) const;
    size_t GetCount() const { return m_frames.size(); }
    const std::vector<CMDIChildWnd*>& GetFrames() const { return m_frames; }
    static constexpr POSITION npos = static_cast<POSITION>(-1);

private:
    void AddFrames(CDocument* pDoc, const char* pszName);
    std::vector<CMDIChildWnd*> m_frames;
};

CMDIChildWnd* GetFirstFrameOfDoc(CDocument* pDoc);
CMDIChildWnd* GetActiveChildFrame();
