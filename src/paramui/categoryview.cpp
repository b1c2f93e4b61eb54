// CCategoryView: the category tree, the channel and table-kind lists and the selection
// that drives the table view.
#include "paramui/categoryview.h"
#include "paramui/tabledataview.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/blocktitle.h"
#include "devmodel/desctree.h"
#include "devmodel/paramset.h"
#include "paramui/tableview.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"
#include "ui/dibimage.h"
#include "ui/mdichildwndx.h"

#include <QApplication>
#include <QBitmap>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

// Builds the category tree of the current table kind from the description archive and turns a
// selection in it into a ShowNode call on the frame's table view. The first OnUpdate takes the
// parameter set from the document, settles which channel list is used and calls SetTableKind,
// which has FillTree rebuild the items and m_arrNodes. Tree items carry a 1-based index into
// m_arrNodes, or 0 when they have no category. UpdateToolbarCombos fits both lists to the device.
// SetToolbarLists has to come before the first OnUpdate, which otherwise gives a multi-channel
// device the view's own list.
IMPLEMENT_DYNCREATE(CCategoryView)

namespace {

// Gives "b" for "a|b|c" and an empty text for "a|"; a title without a bar comes back whole.
std::string SecondField(const std::string& title)
{
    const size_t bar = title.find('|');
    if (bar == std::string::npos)
        return title;
    const std::string rest = title.substr(bar + 1);
    return rest.substr(0, rest.find('|'));
}

std::string FormatRes(unsigned id, int n)
{
    std::string text = LoadResString(id);
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(n));
    return text;
}

// Pictures of the tree: device roots, nodes, items per kind (the order of the indexes),
// from the language library's bitmap 204 (16 x 16 images side by side, white as the
// mask colour); the style's icons stand in where the library has none.
constexpr unsigned kTreeImagesBitmap = 204;

// The strip of the current language library, loaded again only when the library changed.
const QImage& TreeImageStrip()
{
    static std::weak_ptr<CUiLibrary> loadedFrom;
    static QImage strip;
    const std::shared_ptr<CUiLibrary> library = GetResourceModule();
    // The weak pointer recognises the loaded library without keeping it alive. Once that library
    // has gone and no other is set, both sides are null and compare equal, so the second test is
    // what drops the old strip. A failed load is not repeated while the library stays the same.
    if (library != loadedFrom.lock() || (!library && !strip.isNull())) {
        strip = library ? LoadPaletteBitmap(library.get(), CResName(kTreeImagesBitmap)) : QImage();
        loadedFrom = library;
    }
    return strip;
}

QIcon TreeImage(int index)
{
    constexpr int kSize = 16;
    const QImage& strip = TreeImageStrip();
    // The strip must reach the right edge of the wanted picture: index 3 needs a width of at least
    // 64 pixels.
    if (strip.height() >= kSize && strip.width() >= (index + 1) * kSize) {
        QPixmap picture = QPixmap::fromImage(strip.copy(index * kSize, 0, kSize, kSize));
        picture.setMask(picture.createMaskFromColor(Qt::white));
        return QIcon(picture);
    }
    QStyle* style = QApplication::style();
    switch (index) {
    case 0:
    case 1:
    case 2:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case 3:
    case 4:
        return style->standardIcon(QStyle::SP_DirIcon);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

} // namespace

// Fills no tree yet, since that needs the document and waits for the first OnUpdate. The own
// channel list is provisional: OnUpdate either shows it or deletes it.
CCategoryView::CCategoryView()
{
    ForwardPrinting();
    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    // The column is as wide as its widest item, so a long category name scrolls into view
    // instead of being cut at the pane's edge.
    m_pTree->header()->setStretchLastSection(false);
    m_pTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_pOwnChannel = new CDataComboBox(this);
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChanged(); });
    connect(m_pOwnChannel, QOverload<int>::of(&QComboBox::activated), this, [this] {
        if (m_pOwnChannel->GetSelData() > 0)
            SetChannel(m_pOwnChannel->GetSelData());
    });
    OnCommand(kCmdHelp, [this] { ShowHelp(HelpId()); });
    OnCommand(kCmdContextHelp, [this] {
        if (m_pTableView && m_pParamSet)
            m_pParamSet->m_Device.ShowDeviceHelp(ContextHelpTopic().c_str());
    });
    OnUpdateCommand(kCmdContextHelp, [this](CCmdUI& ui) {
        ui.Enable(IsDialogHelpAvailable() && m_pTableView && m_pParamSet && m_pParamSet->m_Device.HasDeviceHelp());
    });
    // Copy channel from the tree: the table of the selected category decides and copies.
    OnUpdateCommand(CTableDataView::kCmdCopyChannel, [this](CCmdUI& ui) {
        if (!m_pTableView || !m_pTableView->OnCmdMsg(CTableDataView::kCmdCopyChannel, ECmdCode::Update, &ui))
            ui.Enable(false);
    });
    OnCommand(CTableDataView::kCmdCopyChannel, [this] {
        if (m_pTableView)
            m_pTableView->OnCmdMsg(CTableDataView::kCmdCopyChannel, ECmdCode::Command, nullptr);
    });
}

CCategoryView::~CCategoryView() = default;

void CCategoryView::SetToolbarLists(CDataComboBox* pChannelList, CDataComboBox* pKindList)
{
    m_pChannelList = pChannelList;
    m_pKindList = pKindList;
    // The constructor has already connected the own list; a second connection would run SetChannel
    // twice for one choice. For the same reason a toolbar list should be handed over only once.
    if (m_pChannelList && m_pChannelList != m_pOwnChannel)
        connect(m_pChannelList, QOverload<int>::of(&QComboBox::activated), this, [this] {
            if (m_pChannelList->GetSelData() > 0)
                SetChannel(m_pChannelList->GetSelData());
        });
}

// Several kinds share a section and so the same tree: kinds 10 to 17 are all built from
// "Root.Pdodata". Kind 1 and unknown kinds use "Data".
std::string CCategoryView::RootSection(int nKind)
{
    switch (nKind) {
    case 2:
        return "Visible";
    case 3:
        return "Extopl";
    case 4:
    case 5:
        return "Busdata";
    case 6:
        return "System";
    case 7:
    case 8:
        return "BusdataGroup";
    case 9:
        return g_options.m_bEditionBrisa ? "System.Jornik" : "System";
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
        return "Pdodata";
    case 18:
    case 19:
        return "Extended";
    default:
        return "Data";
    }
}

CTableView* CCategoryView::FindTableView() const
{
    return dynamic_cast<CTableView*>(CMDIChildWndX::FindNamedView(const_cast<CCategoryView*>(this), "Table"));
}

// The first call does the set-up; later ones check that the document still holds the set and
// refresh the lists. The set is taken over on the first call alone, so a view that has dropped it
// stays without one.
void CCategoryView::OnUpdate(CView*, intptr_t)
{
    // A device re-created for another type has a new set; this view's frame is closing
    // then (the document opens new windows on the new set) and must not touch the old one.
    if (m_bInitialized && m_pParamSet)
        if (auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument()); pDoc && !pDoc->HoldsParamSet(m_pParamSet)) {
            m_pParamSet = nullptr;
            return;
        }
    if (!m_bInitialized) {
        // Set before the work below, so that an update arriving while the tree is being built does
        // not start the set-up again.
        m_bInitialized = true;
        if (auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument()))
            m_pParamSet = pDoc->m_pParamSet;
        bool bOwnList = false;
        if (m_pParamSet) {
            const CDeviceType& d = m_pParamSet->m_Device;
            bOwnList = d.m_bIsMultiChannel && !m_pChannelList && m_nTableKind != 9;
            if (d.m_bIsQv98 && !m_pParamSet->m_bIsVkdFile)
                m_nTableKind = 2;
        }
        if (bOwnList) {
            m_pChannelList = m_pOwnChannel;
            m_pOwnChannel->show();
        } else {
            delete m_pOwnChannel;
            m_pOwnChannel = nullptr;
        }
        Layout();
        SetTableKind(m_nTableKind);
    }
    UpdateToolbarCombos();
}

// Switches the table view to the kind and rebuilds the tree. The table is emptied before its kind
// changes, and m_pTableView is set again only when the tree is complete. Without a table view only
// the kind is stored.
void CCategoryView::SetTableKind(int nKind)
{
    m_nTableKind = nKind;
    CTableView* pTable = FindTableView();
    if (!pTable)
        return;
    pTable->ShowNode("");
    pTable->SetTableKind(nKind);
    // Clearing the tree can change its current item and so call OnSelChanged while m_arrNodes does
    // not match the items. With m_pTableView null that call returns before it uses an index.
    m_pTableView = nullptr;
    m_pTree->clear();
    m_arrNodes.clear();
    m_faults.clear();
    m_nVisited = 0;
    if (m_pParamSet) {
        CParamSet& set = *m_pParamSet;
        const CDeviceType& d = set.m_Device;
        std::string rootText;
        const bool brisa = g_options.m_bEditionBrisa;
        switch (d.m_nType) {
        case 30:
        case 31:
        case 44:
            rootText = LoadResString(62330);
            break;
        case 32:
            rootText = LoadResString(62342);
            break;
        case 1000:
            rootText = LoadResString(brisa ? 62292 : 62291);
            break;
        case 1001:
            rootText = LoadResString(brisa ? 62290 : 62289);
            break;
        case 1003:
            rootText = LoadResString(brisa ? 62294 : 62293);
            break;
        case 1004:
            rootText = LoadResString(brisa ? 62296 : 62295);
            break;
        default:
            rootText = d.m_strDisplayTexts[0];
            if (rootText.empty()) {
                // A descriptor whose texts were never formed: form them on a copy.
                CDeviceType named = d;
                named.UpdateTexts(false);
                rootText = named.m_strDisplayTexts[0];
            }
            break;
        }
        const int rootImage = d.m_bIsQv800 ? 1 : d.m_bIsOrsolanModular ? 2 : 0;
        auto* root = new QTreeWidgetItem(m_pTree);
        root->setText(0, QString::fromStdString(rootText));
        root->setData(0, Qt::UserRole, 0);
        root->setData(0, kImageRole, rootImage);
        root->setIcon(0, TreeImage(rootImage));
        std::vector<std::string> path;
        FillTree("Root." + RootSection(nKind), root, path);
        // FillTree can leave the root collapsed for some devices, so it is opened here after the
        // items are in.
        root->setExpanded(true);
        m_pTree->scrollToItem(root, QAbstractItemView::PositionAtTop);
    }
    m_pTableView = pTable;
    if (m_pOwnChannel)
        m_pOwnChannel->setVisible(nKind != 6);
    Layout();
}

// Adds the children of one section below pParent and calls itself for nodes; m_pParamSet must not
// be null. The path holds the sections from the root down to this one for the cycle and depth
// tests. It is popped at the end, so a section may still appear in two separate branches.
void CCategoryView::FillTree(const std::string& section, QTreeWidgetItem* pParent, std::vector<std::string>& path)
{
    CParamSet& set = *m_pParamSet;
    CVyArchive& tree = set.m_DescTree;
    // The archive has one current section, which the recursion moves. So the children are read
    // into a vector in one go and the previous section is restored before the first of them is
    // handled.
    tree.PushSection();
    const bool bEntered = tree.EnterSection(section);
    std::vector<std::pair<std::string, std::string>> children;
    if (bEntered) {
        std::string key, value;
        while (tree.GetNextItem(key, value, "node|item"))
            children.emplace_back(platform::ToLowerAscii(key), value);
    }
    tree.PopSection();
    if (!bEntered) {
        m_faults.push_back("missing section " + section);
        return;
    }
    path.push_back(section);
    const CDeviceType& d = set.m_Device;
    // Types 16 and 40 in kind 2 list invisible entries and those starting with SIGN_ as well;
    // otherwise either property is enough to leave an entry out.
    const bool bNoSkip = (d.m_nType == 16 || d.m_nType == 40) && m_nTableKind == 2;
    for (const auto& [key, child] : children) {
        // The counter runs over the whole rebuild, not per section. Once it is past the limit, the
        // sections still open further up stop at their next child too, so a widely branching tree
        // also comes to an end.
        if (++m_nVisited > CDescTree::kMaxItems) {
            m_faults.push_back("too many items below " + section);
            break;
        }
        if (!bNoSkip && (!set.IsNodeVisible(child) || platform::ToUpperAscii(child).rfind("SIGN_", 0) == 0))
            continue;
        std::string title;
        set.GetNodeTitle(child, title);
        std::string shown = SecondField(title);
        if (key == "node") {
            // This node gets no item of its own; its children hang directly below pParent.
            // Meanwhile m_bInGeneral makes the item branch leave out an entry whose full title
            // equals the category text.
            if (d.m_nType == 40 && shown == "JvkGeneral") {
                m_bInGeneral = true;
                FillTree(child, pParent, path);
                m_bInGeneral = false;
                continue;
            }
            if (d.m_nType == 40) {
                if (shown == "TEXT_FB1_0 (GENERAL)")
                    shown = LoadResString(62252);
                else if (shown == "VAR_GLOBAL")
                    shown = LoadResString(62937);
                else
                    shown = FunctionBlockTitle(set, shown);
            }
            // A bad tree (a section naming itself on the way down, a chain too deep, a
            // missing section) loses the branch, never the program.
            if (std::any_of(path.begin(), path.end(),
                            [&](const std::string& above) { return platform::EqualsNoCase(above, child); })) {
                m_faults.push_back("cycle at section " + child);
                continue;
            }
            if (path.size() >= CDescTree::kMaxDepth) {
                m_faults.push_back("too deep at section " + child);
                continue;
            }
            // Tried before the item is made, so that a missing section leaves no empty node
            // behind; the recursive call would notice it only afterwards.
            tree.PushSection();
            const bool bExists = tree.EnterSection(child);
            tree.PopSection();
            if (!bExists) {
                m_faults.push_back("missing section " + child);
                continue;
            }
            auto* node = new QTreeWidgetItem(pParent);
            node->setText(0, QString::fromStdString(shown));
            node->setData(0, Qt::UserRole, 0);
            node->setData(0, kImageRole, 3);
            node->setIcon(0, TreeImage(3));
            pParent->setExpanded(true);
            FillTree(child, node, path);
            continue;
        }
        if (m_bInGeneral) {
            std::string category;
            set.QueryNameText("IDS_CATEGORY_TEXT", category);
            if (!category.empty() && title == category)
                continue;
        }
        // The name goes in first, so the size stored in the item is its 1-based index: the first
        // category gets 1 and is found at m_arrNodes[0].
        m_arrNodes.push_back(child);
        const int image = m_nTableKind == 1                          ? 5
                          : m_nTableKind == 2                        ? 6
                          : (m_nTableKind == 6 || m_nTableKind == 9) ? 8
                                                                     : 7;
        auto* item = new QTreeWidgetItem(pParent);
        item->setText(0, QString::fromStdString(shown));
        item->setData(0, Qt::UserRole, static_cast<int>(m_arrNodes.size()));
        item->setData(0, kImageRole, image);
        item->setIcon(0, TreeImage(image));
        // The last child added decides whether the parent is open: for these two device flags an
        // item closes it, and a node that follows opens it again.
        pParent->setExpanded(!(d.m_bIsQv98 || d.m_bIsQv108));
    }
    path.pop_back();
}

// Also runs during a rebuild, when m_pTableView is null and nothing may be shown. A root, a node
// or an empty selection has index 0 and empties the table.
void CCategoryView::OnSelChanged()
{
    // Closing a frame moves the focus, and with it the tree's current item, after the
    // views left their document: a view without its document's set shows nothing more.
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    if (!pDoc || !pDoc->HoldsParamSet(m_pParamSet)) {
        m_pParamSet = nullptr;
        return;
    }
    if (!m_pTableView)
        return;
    QTreeWidgetItem* item = m_pTree->currentItem();
    const int n = item ? item->data(0, Qt::UserRole).toInt() : 0;
    if (n <= 0 || n > static_cast<int>(m_arrNodes.size()))
        m_pTableView->ShowNode("");
    else {
        m_pTableView->OnInitialUpdate();
        m_pTableView->ShowNode(m_arrNodes[static_cast<size_t>(n - 1)]);
    }
    UpdateToolbarCombos();
}

// The number is handed on unchecked and corrected by UpdateToolbarCombos. With two channels
// listed, SetChannel(5) first gives the table 5, then finds no entry for it and sets view and
// table to 1. Without a parameter set or channel list there is no correction.
void CCategoryView::SetChannel(int nChannel)
{
    m_nChannel = nChannel;
    if (CTableView* pTable = FindTableView())
        pTable->SetChannel(nChannel);
    UpdateToolbarCombos();
}

void CCategoryView::UpdateToolbarCombos()
{
    if (!m_pParamSet)
        return;
    CParamSet& set = *m_pParamSet;
    const CDeviceType& d = set.m_Device;
    if (m_pKindList) {
        m_pKindList->SetDeferred(true);
        m_pKindList->AddItemRes(1, 62565);
        const bool bQuick = set.GetValue("ConF_qUIC_QuicConf") == 1.0;
        if (d.m_bIsStandard && !bQuick) {
            m_pKindList->AddItemRes(2, 62578);
            m_pKindList->AddItemRes(3, 62564);
        }
        if (d.m_bIsHlm) {
            m_pKindList->AddItemRes(18, 63045);
            m_pKindList->AddItemRes(19, 63046);
        }
        if ((d.m_bIsQv98 || d.m_bIsQv108) && !set.m_bIsVkdFile)
            m_pKindList->AddItemRes(2, 62578);
        if (d.m_bIsOrsolanModular) {
            if (d.m_bIsWko) {
                // Parallel arrays: kinds[i] is shown with text ids[i], for example kind 10 with
                // 62572. The loop runs over kinds, so ids needs at least as many elements.
                const int kinds[] = {4, 5, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17};
                const unsigned ids[] = {62576, 62570, 62577, 62571, 62572, 62573,
                                        62574, 62575, 62566, 62567, 62568, 62569};
                for (size_t i = 0; i < std::size(kinds); ++i)
                    m_pKindList->AddItemRes(kinds[i], ids[i]);
            } else if (!d.m_bIsDov) {
                m_pKindList->AddItemRes(4, 62560);
                m_pKindList->AddItemRes(5, 62562);
                m_pKindList->AddItemRes(7, 62561);
                m_pKindList->AddItemRes(8, 62563);
            }
        } else if ((d.m_bHasFieldbusData && !d.m_bIsSintaModule) || (d.m_bIsSintaLine && d.m_nBus == 2)) {
            m_pKindList->AddItemRes(4, 62560);
            m_pKindList->AddItemRes(5, 62562);
        }
        if (m_pKindList->SetDeferred(false))
            m_pKindList->FitDropHeight();
        // Kinds 6 and 9 get no entry above, so a view of those kinds must be left without a kind
        // list, or it would be sent back as well.
        if (m_pKindList->SelectByData(m_nTableKind, false) < 0) {
            // The kind is gone (quick configuration, say): the frame goes back to kind 1.
            QPointer<CMDIChildWnd> frame = GetParentFrame();
            // The command waits for the event loop, so it does not act on the lists while they are
            // being updated. The frame may be gone by then, which the QPointer shows as null.
            QTimer::singleShot(0, [frame] {
                if (frame)
                    frame->OnCmdMsg(kCmdKindData, ECmdCode::Command, nullptr);
            });
        }
    }
    if (m_pChannelList) {
        const int n = d.m_bIsSintaModule ? 62 : set.GetUsedChannels();
        m_pChannelList->SetDeferred(true);
        for (int c = 1; c <= n; ++c)
            m_pChannelList->AddItem(c, QString::fromStdString(FormatRes(62210, c)));
        if (m_pChannelList->SetDeferred(false))
            m_pChannelList->setMaxVisibleItems(30);
        if (m_pChannelList->SelectByData(m_nChannel, false) < 0) {
            m_nChannel = 1;
            m_pChannelList->SelectByData(1, true);
            if (CTableView* pTable = FindTableView())
                pTable->SetChannel(1);
        }
        // The list stays disabled until SetTableKind has set m_pTableView, then follows the
        // table's m_bChannelNode, except that kinds 7 and 8 keep it disabled.
        m_pChannelList->setEnabled(m_pTableView && m_pTableView->m_bChannelNode && m_nTableKind != 7 &&
                                   m_nTableKind != 8);
    }
}

// Device type 31 differs only for kinds 4, 5, 7 and 8: kind 7 gives 1037 there and 1035 otherwise.
// Kinds 1, 6 and 9 reach the default with 1031.
unsigned CCategoryView::HelpId() const
{
    const bool t31 = m_pParamSet && m_pParamSet->m_Device.m_nType == 31;
    switch (m_nTableKind) {
    case 2:
        return 1032;
    case 3:
        return 1033;
    case 4:
    case 5:
        return t31 ? 1036 : 1035;
    case 7:
    case 8:
        return t31 ? 1037 : 1035;
    case 18:
    case 19:
        return 1034;
    default:
        return m_nTableKind >= 10 && m_nTableKind <= 17 ? 1038 : 1031;
    }
}

// Reads the same 1-based index as OnSelChanged; a root, a node or no selection leads to
// "_Contents".
std::string CCategoryView::ContextHelpTopic() const
{
    const QTreeWidgetItem* item = m_pTree->currentItem();
    const int n = item ? item->data(0, Qt::UserRole).toInt() : 0;
    if (n > 0 && n <= static_cast<int>(m_arrNodes.size()))
        return "item_" + m_arrNodes[static_cast<size_t>(n - 1)];
    return "_Contents";
}

void CCategoryView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    Layout();
}

// With an own list 24 high in a view of 200 by 300, the list gets 192 by 24 at (4, 4) and the tree
// starts at 36 with height 264. OnUpdate and SetTableKind call this too, since showing or hiding
// the list causes no resize of the view.
void CCategoryView::Layout()
{
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    if (m_nTableKind == 6 || !m_pOwnChannel) {
        m_pTree->setGeometry(0, 0, size.width(), size.height());
        return;
    }
    const int h = m_pOwnChannel->sizeHint().height();
    m_pOwnChannel->setGeometry(4, 4, size.width() - 8, h);
    const int top = 4 + h + 8;
    m_pTree->setGeometry(0, top, size.width(), std::max(0, size.height() - top));
}
