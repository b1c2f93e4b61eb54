// CParameterFrame: the child window in which the user edits the parameters of the
// current device: the category tree on the left, one table view on the right, a toolbar
// with the table-kind or channel list, and a menu merged per device type. The frame
// chooses the table view of each table kind and replaces the right pane on a change.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set; the views are children of the frame's splitter,
// the toolbar and its list children of the frame.
#pragma once

#include "project/projectframe.h"
#include "ui/combotoolbar.h"
#include "ui/mdichildwndx.h"

#include <array>
#include <vector>

class CCategoryView;
class CDeviceType;
class CParamSet;
class CTableView;

class CParameterFrame : public CMDIChildWndX, public CProjectFrameHook
{
    DECLARE_DYNCREATE(CParameterFrame)
public:
    // Created by the document's window command: the frame edits the document's set.
    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;
    static constexpr unsigned kKindList = 32963;
    static constexpr unsigned kChannelList = 32785;
    static constexpr unsigned kTitleDeviceIndex = 62884;
    static constexpr unsigned kFrameIcon = 341;

    // One row of the table-kind table.
    struct SKind
    {
        int nKind;
        const char* pszRoot;
        unsigned nTitle, nTitleWko;
        std::array<unsigned, 2> commands;
    };
    static const SKind* FindKind(int nKind);
    // Title string id of a kind for a device.
    static unsigned KindTitle(int nKind, const CDeviceType& device);
    // The view class of a kind in this frame (kinds 6 and 9 get the data table).
    static const CRuntimeClass* KindViewClass(int nKind);
    // The menu merges of a device type: (position, menu resource, submenu), positions 0-6.
    struct SMerge
    {
        int nWhere;
        unsigned nMenu;
        int nSub;
    };
    static std::vector<SMerge> MenuMerges(int nType);
    // The toolbar resource, list id and list width of a device.
    static void ToolbarOf(const CDeviceType& device, unsigned& nToolbar, unsigned& nList, int& nWidth);

    CParameterFrame();

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameClose() override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;

    void OnTableKindSelected();
    // A kind chosen by its menu command.
    void SelectKind(int nKind);

    CParamSet* m_pParamSet = nullptr;
    CComboToolBar* m_pToolBar = nullptr;
    CDataComboBox* m_pCombo = nullptr;
    int m_nTableKind = 1;
    CCategoryView* m_pCategoryView = nullptr;
    CTableView* m_pTableView = nullptr;

private:
    void RegisterCommands();
    CCreateContext m_context;
};
