// CCategoryView: the left pane of the parameter frame: the tree of the categories of the
// device-description tree for the current table kind, and the channel and table-kind
// lists. Selecting an item makes the table view show that item's section.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current parameter set (set again at every update); m_pTableView
// borrows the frame's table view, which the frame replaces only through this view. The
// lists m_pChannelList and m_pKindList borrow the frame's toolbar lists (the channel
// list may be the view's own m_pOwnChannel).
#pragma once

#include "ui/datacombobox.h"
#include "ui/view.h"

#include <string>
#include <vector>

class CParamSet;
class CTableView;
class QTreeWidget;
class QTreeWidgetItem;

class CCategoryView : public CView
{
    DECLARE_DYNCREATE(CCategoryView)
public:
    static constexpr unsigned kCmdHelp = 32895;
    static constexpr unsigned kCmdContextHelp = 32896;
    static constexpr unsigned kCmdKindData = 32852;
    // The role of a tree item that holds its image index.
    static constexpr int kImageRole = 0x0101;

    CCategoryView();
    ~CCategoryView() override;

    void OnUpdate(CView* pSender, intptr_t lHint) override;

    void SetTableKind(int nKind);
    void SetChannel(int nChannel);
    int GetChannel() const { return m_nChannel; }
    int GetTableKind() const { return m_nTableKind; }
    void UpdateToolbarCombos();
    // The lists of the frame's toolbar (either may be null).
    void SetToolbarLists(CDataComboBox* pChannelList, CDataComboBox* pKindList);

    // The help id of the current kind and the context-help topic of the selected item.
    unsigned HelpId() const;
    std::string ContextHelpTopic() const;
    // Faults of the description tree met by the last rebuild.
    const std::vector<std::string>& GetTreeFaults() const { return m_faults; }

    QTreeWidget* GetTree() const { return m_pTree; }
    CDataComboBox* GetOwnChannelList() const { return m_pOwnChannel; }

    // The root section of a table kind ("Root." is put in front).
    static std::string RootSection(int nKind);

    CParamSet* m_pParamSet = nullptr;
    CDataComboBox* m_pChannelList = nullptr;
    CDataComboBox* m_pKindList = nullptr;
    bool m_bInitialized = false;
    std::vector<std::string> m_arrNodes;
    CTableView* m_pTableView = nullptr;
    int m_nChannel = 1;
    int m_nTableKind = 1;
    bool m_bInGeneral = false;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillTree(const std::string& section, QTreeWidgetItem* pParent, std::vector<std::string>& path);
    void OnSelChanged();
    void Layout();
    CTableView* FindTableView() const;

    QTreeWidget* m_pTree = nullptr;
    CDataComboBox* m_pOwnChannel = nullptr;
    std::vector<std::string> m_faults;
    size_t m_nVisited = 0;
};
