// COnlineFrame: the base of the two child windows on a device that is online or
// simulated: one view, a status bar with the state of the online engine, and the link
// that makes the engine's refresh broadcasts reach both. COperationFrame picks the
// operation view, frame name and menus of the device family from the device type;
// CDiagFrame always shows the diagnosis table.
//
// GUI thread only. The parameter sets and the engine are borrowed from the project's
// device slot, which outlives the frame; m_pParamSet is cleared when the frame closes.
// The view belongs to the frame (Qt parent chain); m_pView keeps its name but is a
// QPointer, null once the view is gone. The engine's view list holds the frame's link and
// the view without owning them and skips them once they are gone.
#pragma once

#include "project/projectframe.h"
#include "ui/mdichildwndx.h"

#include <QPointer>

#include <string>
#include <vector>

class CCommStatusBar;
class IOnlineEngine;
class COnlineView;
class CParamSet;

class COnlineFrame : public CMDIChildWndX, public CProjectFrameHook, public COnlineFrameHook
{
    DECLARE_DYNCREATE(COnlineFrame)
public:
    static constexpr unsigned kTitleDevice = 62884;

    COnlineFrame();
    ~COnlineFrame() override;

    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameClose() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    // Connects the view and the frame to the engine: the view's Attach, then the frame and
    // the view join the engine's view list.
    virtual void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet);

    // CProjectFrameHook / COnlineFrameHook: the document's set before creation, its
    // engine and sets after.
    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;
    void AttachToDocument(CVaskoraDoc& doc) override;

    // One menu merge: position, menu resource, submenu.
    struct SMerge
    {
        int nWhere;
        unsigned nMenu;
        int nSub;
        bool operator==(const SMerge&) const = default;
    };

    CParamSet* m_pParamSet = nullptr;
    QPointer<COnlineView> m_pView;
    CCommStatusBar* m_pStatusBar = nullptr;

protected:
    // The title: the string, the device index when above 0, " - %s".
    void UpdateTitle(unsigned nTitleId, bool bAddToTitle);
    void ApplyMerges(const std::vector<SMerge>& merges);
    // Whether this frame shows the project set instead of the device image.
    virtual bool ShowsProjectSet() const;
};

class COperationFrame : public COnlineFrame
{
    DECLARE_DYNCREATE(COperationFrame)
public:
    static constexpr const char* kClassName = "WndCls:Vaskora:OperationFrame";
    static constexpr unsigned kIcon = 335;
    static constexpr unsigned kTitle = 62886;

    // The frame name, view class and menu merges of a device type (with the options as
    // they are now).
    struct SKind
    {
        std::string strFrameName;
        std::string strViewClass;
        std::vector<SMerge> merges;
    };
    static SKind KindOf(int nDeviceType);

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;
};

class CDiagFrame : public COnlineFrame
{
    DECLARE_DYNCREATE(CDiagFrame)
public:
    static constexpr const char* kClassName = "WndCls:Vaskora:DiagFrame";
    static constexpr unsigned kIcon = 330;
    static constexpr unsigned kTitle = 62879;

    static std::vector<SMerge> MenuMerges(int nDeviceType);

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;

protected:
    bool ShowsProjectSet() const override { return true; }
};
