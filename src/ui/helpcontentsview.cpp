#include "ui/helpcontentsview.h"

#include "ui/surfacepicture.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

int SHelpContentsTree::Add(const QString& title, const QUrl& url, int parent)
{
    const int entry = static_cast<int>(titles.size());
    titles.push_back(title);
    urls.push_back(url);
    parents.push_back(parent);
    children.emplace_back();
    (parent < 0 ? top : children[static_cast<size_t>(parent)]).push_back(entry);
    return entry;
}

namespace {

const std::vector<int> kNone;

} // namespace

// What assistive tools (screen readers) see of the contents: a tree whose children are
// the shown entries, top to bottom, as they see an item view's rows. Made only when a tool
// asks for it; each entry's object is made when first asked for and kept by the entry's
// number until another tree is shown.
class CHelpContentsEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CHelpContentsEntryAccessible(CHelpContentsView* pView, int entry)
        : m_pView(pView), m_entry(entry), m_generation(pView->Generation())
    {
    }

    int Entry() const { return m_entry; }

    bool isValid() const override
    {
        return m_pView && m_pView->Generation() == m_generation && m_pView->Tree() &&
               static_cast<size_t>(m_entry) < m_pView->Tree()->Count();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_pView ? m_pView->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_pView ? QAccessible::queryAccessibleInterface(m_pView.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_pView->Title(m_entry) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_pView->EntryRect(m_entry);
        return r.isEmpty() ? QRect() : QRect(m_pView->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        const bool bCurrent = m_pView->Current() == m_entry;
        st.selected = bCurrent;
        st.focused = bCurrent && m_pView->hasFocus();
        if (m_pView->HasChildren(m_entry)) {
            st.expandable = true;
            st.expanded = m_pView->IsOpen(m_entry);
            st.collapsed = !st.expanded;
        }
        if (m_pView->RowOf(m_entry) < 0 || !m_pView->isVisible())
            st.invisible = true;
        else if (m_pView->EntryRect(m_entry).isEmpty())
            st.offscreen = true;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        QStringList names{pressAction(), setFocusAction()};
        if (m_pView->HasChildren(m_entry))
            names << toggleAction();
        return names;
    }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        if (name == pressAction()) {
            m_pView->Choose(m_entry);
        } else if (name == setFocusAction()) {
            m_pView->SetCurrent(m_entry);
            m_pView->setFocus(Qt::OtherFocusReason);
        } else if (name == toggleAction()) {
            m_pView->SetOpen(m_entry, !m_pView->IsOpen(m_entry));
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction())
            return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        if (name == toggleAction())
            return {QKeySequence(Qt::Key_Plus).toString(QKeySequence::NativeText),
                    QKeySequence(Qt::Key_Minus).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QPointer<CHelpContentsView> m_pView;
    int m_entry;
    unsigned m_generation;
};

class CHelpContentsAccessible : public QAccessibleWidget
{
public:
    explicit CHelpContentsAccessible(CHelpContentsView* pView) : QAccessibleWidget(pView, QAccessible::Tree) {}
    ~CHelpContentsAccessible() override { Forget(); }

    int childCount() const override { return View() ? View()->RowCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        CHelpContentsView* pView = View();
        const int entry = pView ? pView->EntryOfRow(index) : -1;
        if (entry < 0)
            return nullptr;
        if (m_generation != pView->Generation()) {
            Forget();
            m_generation = pView->Generation();
        }
        if (const auto it = m_ids.find(entry); it != m_ids.end())
            if (QAccessibleInterface* pChild = QAccessible::accessibleInterface(it->second))
                return pChild;
        auto* pChild = new CHelpContentsEntryAccessible(pView, entry);
        m_ids[entry] = QAccessible::registerAccessibleInterface(pChild);
        return pChild;
    }
    int indexOfChild(const QAccessibleInterface* pChild) const override
    {
        const auto* pEntry = dynamic_cast<const CHelpContentsEntryAccessible*>(pChild);
        if (!pEntry || !pEntry->isValid() || pChild->parent() != this)
            return -1;
        return View()->RowOf(pEntry->Entry());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        CHelpContentsView* pView = View();
        if (!pView)
            return nullptr;
        const QPoint at = pView->viewport()->mapFromGlobal(QPoint(x, y));
        // Only the entries are children (as a tree view's rows; not its scroll bar).
        if (!pView->viewport()->rect().contains(at))
            return nullptr;
        const int entry = pView->EntryAt(at);
        return entry >= 0 ? child(pView->RowOf(entry)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        CHelpContentsView* pView = View();
        if (pView && pView->hasFocus() && pView->RowOf(pView->Current()) >= 0)
            return child(pView->RowOf(pView->Current()));
        return QAccessibleWidget::focusChild();
    }

    static QAccessibleInterface* Factory(const QString&, QObject* pObject)
    {
        auto* pView = dynamic_cast<CHelpContentsView*>(pObject);
        return pView ? new CHelpContentsAccessible(pView) : nullptr;
    }

private:
    CHelpContentsView* View() const { return static_cast<CHelpContentsView*>(object()); }
    void Forget() const
    {
        for (const auto& [entry, id] : m_ids)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        m_ids.clear();
    }

    mutable std::unordered_map<int, QAccessible::Id> m_ids;
    mutable unsigned m_generation = 0;
};

CHelpContentsView::CHelpContentsView(QWidget* pParent) : QAbstractScrollArea(pParent)
{
    // As an item view: the base colour behind the rows, the focus taken by click and
    // wheel, titles elided rather than scrolled sideways.
    viewport()->setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::WheelFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Nothing is made for assistive tools until one asks.
    static const bool bFactory = (QAccessible::installFactory(&CHelpContentsAccessible::Factory), true);
    (void)bFactory;
}

void CHelpContentsView::SetTree(std::shared_ptr<SHelpContentsTree> pTree, bool bTopOpen)
{
    m_pTree = std::move(pTree);
    m_open.assign(m_pTree ? m_pTree->Count() : 0, 0);
    if (m_pTree && bTopOpen)
        for (int entry : m_pTree->top)
            m_open[static_cast<size_t>(entry)] = HasChildren(entry) ? 1 : 0;
    m_current = -1;
    m_pressed = -1;
    m_pendingScroll = -1;
    ++m_generation;
    const int rowsBefore = RowCount();
    Rebuild();
    Reshown(-1, rowsBefore);
}

const std::vector<int>& CHelpContentsView::Children(int entry) const
{
    if (!m_pTree)
        return kNone;
    if (entry < 0)
        return m_pTree->top;
    return static_cast<size_t>(entry) < m_pTree->Count() ? m_pTree->children[static_cast<size_t>(entry)] : kNone;
}

QString CHelpContentsView::Title(int entry) const
{
    return m_pTree && entry >= 0 && static_cast<size_t>(entry) < m_pTree->Count()
               ? m_pTree->titles[static_cast<size_t>(entry)]
               : QString();
}

QUrl CHelpContentsView::Url(int entry) const
{
    return m_pTree && entry >= 0 && static_cast<size_t>(entry) < m_pTree->Count() ? m_pTree->urls[static_cast<size_t>(entry)]
                                                                                  : QUrl();
}

bool CHelpContentsView::HasChildren(int entry) const
{
    return !Children(entry).empty() && entry >= 0;
}

bool CHelpContentsView::IsOpen(int entry) const
{
    return entry >= 0 && static_cast<size_t>(entry) < m_open.size() && m_open[static_cast<size_t>(entry)];
}

void CHelpContentsView::SetOpen(int entry, bool bOpen)
{
    if (!HasChildren(entry) || IsOpen(entry) == bOpen)
        return;
    m_open[static_cast<size_t>(entry)] = bOpen ? 1 : 0;
    // Rows are redrawn only when shown: an entry below a closed one changes nothing on screen.
    const int rowsBefore = RowCount();
    Rebuild();
    Reshown(entry, rowsBefore);
}

void CHelpContentsView::Reshown(int entry, int rowsBefore)
{
    if (!ToolsListen())
        return;
    const int row = RowOf(entry);
    const int added = RowCount() - rowsBefore;
    if (row < 0 || added == 0) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        Tell(&event);
        return;
    }
    // The entries below the entry opened or closed come or go right after its row.
    QAccessibleTableModelChangeEvent event(this, added > 0 ? QAccessibleTableModelChangeEvent::RowsInserted
                                                           : QAccessibleTableModelChangeEvent::RowsRemoved);
    event.setFirstRow(row + 1);
    event.setLastRow(row + std::abs(added));
    event.setFirstColumn(0);
    event.setLastColumn(0);
    Tell(&event);
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent state(this, changed);
    state.setChild(row);
    Tell(&state);
}

CHelpContentsView::AccessibleSink CHelpContentsView::s_sink = nullptr;

void CHelpContentsView::SetAccessibleSink(AccessibleSink sink)
{
    s_sink = sink;
}

void CHelpContentsView::Tell(QAccessibleEvent* pEvent)
{
    if (s_sink)
        s_sink(pEvent);
    else
        QAccessible::updateAccessibility(pEvent);
}

bool CHelpContentsView::ToolsListen()
{
    return s_sink || QAccessible::isActive();
}

void CHelpContentsView::CurrentChanged()
{
    if (!ToolsListen())
        return;
    const int row = RowOf(m_current);
    if (row < 0)
        return;
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(row);
    Tell(&selection);
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(row);
        Tell(&focus);
    }
}

int CHelpContentsView::EntryOfRow(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[static_cast<size_t>(row)].entry : -1;
}

int CHelpContentsView::Depth(int entry) const
{
    const int row = RowOf(entry);
    return row >= 0 ? m_rows[static_cast<size_t>(row)].depth : -1;
}

void CHelpContentsView::Choose(int entry)
{
    if (!m_pTree || entry < 0 || static_cast<size_t>(entry) >= m_pTree->Count())
        return;
    SetCurrent(entry);
    if (onChosen)
        onChosen(entry);
}

void CHelpContentsView::Rebuild()
{
    m_rows.clear();
    m_rowOf.assign(m_pTree ? m_pTree->Count() : 0, -1);
    if (m_pTree)
        AddRows(m_pTree->top, 0);
    UpdateScrollBars();
    viewport()->update();
}

void CHelpContentsView::AddRows(const std::vector<int>& entries, int depth)
{
    for (int entry : entries) {
        m_rowOf[static_cast<size_t>(entry)] = static_cast<int>(m_rows.size());
        m_rows.push_back({entry, depth});
        if (m_open[static_cast<size_t>(entry)])
            AddRows(m_pTree->children[static_cast<size_t>(entry)], depth + 1);
    }
}

int CHelpContentsView::RowOf(int entry) const
{
    return entry >= 0 && static_cast<size_t>(entry) < m_rowOf.size() ? m_rowOf[static_cast<size_t>(entry)] : -1;
}

int CHelpContentsView::CurrentRow() const
{
    for (int entry = m_current; entry >= 0; entry = m_pTree->parents[static_cast<size_t>(entry)])
        if (const int row = RowOf(entry); row >= 0)
            return row;
    return -1;
}

void CHelpContentsView::SetCurrent(int entry)
{
    if (!m_pTree || entry < -1 || (entry >= 0 && static_cast<size_t>(entry) >= m_pTree->Count()))
        return;
    const int was = m_current;
    m_current = entry;
    ScrollTo(entry);
    viewport()->update();
    if (was != m_current)
        CurrentChanged();
}

void CHelpContentsView::ScrollTo(int entry)
{
    if (!m_pTree || entry < 0 || static_cast<size_t>(entry) >= m_pTree->Count())
        return;
    bool bOpened = false;
    for (int parent = m_pTree->parents[static_cast<size_t>(entry)]; parent >= 0;
         parent = m_pTree->parents[static_cast<size_t>(parent)])
        if (!m_open[static_cast<size_t>(parent)]) {
            m_open[static_cast<size_t>(parent)] = 1;
            bOpened = true;
        }
    if (bOpened) {
        const int rowsBefore = RowCount();
        Rebuild();
        Reshown(-1, rowsBefore);
    }
    // Before the viewport has its size the row is brought into view when it gets it.
    if (viewport()->height() <= 0 || !isVisible()) {
        m_pendingScroll = entry;
        return;
    }
    m_pendingScroll = -1;
    const int row = RowOf(entry);
    QScrollBar* pBar = verticalScrollBar();
    const int first = pBar->value();
    const int inView = std::max(RowsInView(), 1);
    if (row < first)
        pBar->setValue(row);
    else if (row >= first + inView)
        pBar->setValue(row - inView + 1);
}

int CHelpContentsView::RowHeight() const
{
    if (m_rowHeight <= 0) {
        // The height the style gives an item view's row of one line of text.
        QStyleOptionViewItem opt;
        InitOption(opt);
        opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.text = m_pTree && m_pTree->Count() > 0 ? m_pTree->titles.front() : QStringLiteral("X");
        m_rowHeight = std::max(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), this).height());
    }
    return m_rowHeight;
}

int CHelpContentsView::Indentation() const
{
    return style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
}

int CHelpContentsView::RowsInView() const
{
    return viewport()->height() / RowHeight();
}

void CHelpContentsView::UpdateScrollBars()
{
    // Set when the view is shown (each change of the range posts the scroll area work of
    // its own): a view made, filled and sized before it is shown sets it once.
    if (!isVisible())
        return;
    // Scrolled by rows: the bar's value is the first row in view.
    const int inView = RowsInView();
    QScrollBar* pBar = verticalScrollBar();
    pBar->setRange(0, std::max(0, static_cast<int>(m_rows.size()) - inView));
    pBar->setPageStep(std::max(inView, 1));
    pBar->setSingleStep(1);
}

QRect CHelpContentsView::EntryRect(int entry) const
{
    const int row = RowOf(entry);
    if (row < 0)
        return {};
    const int y = (row - verticalScrollBar()->value()) * RowHeight();
    if (y + RowHeight() <= 0 || y >= viewport()->height())
        return {};
    const int indent = Indentation() * (m_rows[static_cast<size_t>(row)].depth + 1);
    return QStyle::visualRect(layoutDirection(), viewport()->rect(),
                              QRect(indent, y, viewport()->width() - indent, RowHeight()));
}

QRect CHelpContentsView::ArrowRect(int entry) const
{
    const int row = RowOf(entry);
    if (!HasChildren(entry) || EntryRect(entry).isEmpty())
        return {};
    const int y = (row - verticalScrollBar()->value()) * RowHeight();
    const int indentation = Indentation();
    return QStyle::visualRect(layoutDirection(), viewport()->rect(),
                              QRect(indentation * m_rows[static_cast<size_t>(row)].depth, y, indentation, RowHeight()));
}

int CHelpContentsView::EntryAt(const QPoint& at) const
{
    if (at.y() < 0 || at.x() < 0 || at.x() >= viewport()->width())
        return -1;
    const size_t row = static_cast<size_t>(verticalScrollBar()->value() + at.y() / RowHeight());
    return row < m_rows.size() ? m_rows[row].entry : -1;
}

void CHelpContentsView::InitOption(QStyleOptionViewItem& opt) const
{
    // As an item view sets up the options of its rows.
    opt.initFrom(this);
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    opt.font = font();
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    opt.decorationSize = QSize(icon, icon);
    opt.decorationPosition = QStyleOptionViewItem::Left;
    opt.decorationAlignment = Qt::AlignCenter;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.textElideMode = Qt::ElideRight;
    opt.rect = QRect();
    opt.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
    opt.locale = locale();
    opt.locale.setNumberOptions(QLocale::OmitGroupSeparator);
    opt.widget = this;
    opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
}

namespace {

// The pictures of the views' frames (they go with a look that changed).
CSurfacePictures& FramePictures()
{
    static CSurfacePictures pictures;
    return pictures;
}

} // namespace

bool CHelpContentsView::event(QEvent* pEvent)
{
    // The view's frame is kept as the pictures of its four sides as painted (a frame of
    // the style is drawn with a path, which costs as much as the rows): the frame of the
    // next window, of the same size and state over the same background, is copied. The
    // corner between two scroll bars paints as usual.
    if (pEvent->type() != QEvent::Paint || (horizontalScrollBar()->isVisible() && verticalScrollBar()->isVisible()))
        return QAbstractScrollArea::event(pEvent);
    const int side = frameWidth();
    const int w = width();
    const int h = height();
    if (side <= 0 || w <= 2 * side || h <= 2 * side)
        return QAbstractScrollArea::event(pEvent);
    CSurfacePictures& pictures = FramePictures();
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const std::vector<int> values = {opt.rect.x(),
                                     opt.rect.y(),
                                     opt.rect.width(),
                                     opt.rect.height(),
                                     static_cast<int>(opt.state),
                                     static_cast<int>(opt.direction),
                                     opt.lineWidth,
                                     opt.midLineWidth,
                                     static_cast<int>(opt.features),
                                     static_cast<int>(opt.frameShape),
                                     static_cast<int>(frameShadow()),
                                     side};
    const QByteArray key = CSurfacePictures::KeyOf(values);
    CSurfacePictures::SPending pending;
    {
        QPainter p(this);
        if (pictures.Begin(p, this, static_cast<QPaintEvent*>(pEvent)->region(),
                           {QRect(0, 0, w, side), QRect(0, h - side, w, side), QRect(0, side, side, h - 2 * side),
                            QRect(w - side, side, side, h - 2 * side)},
                           key, pending))
            return true;
    }
    const bool bDone = QAbstractScrollArea::event(pEvent);
    pictures.End(pending);
    return bDone;
}

void CHelpContentsView::paintEvent(QPaintEvent* pEvent)
{
    if (m_rows.empty())
        return;
    QPainter p(viewport());
    // The rows in view are kept as a picture per file, copied from the window's surface
    // as drawn: a window of the file that shows the same rows in the same state (F1 again
    // on the same topic) copies it in place of drawing them again. Only a surface that is
    // an image at one pixel a point, with the view painted whole and in place, is copied.
    QPaintEngine* pEngine = p.paintEngine();
    QPaintDevice* pDevice = pEngine ? pEngine->paintDevice() : nullptr;
    const QTransform& transform = p.deviceTransform();
    QImage* pSurface =
        pDevice && pDevice->devType() == QInternal::Image ? static_cast<QImage*>(pDevice) : nullptr;
    const QRect whole = viewport()->rect();
    const QPoint at(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    const bool bPlain = pSurface && pSurface->devicePixelRatio() == 1.0 && viewport()->devicePixelRatio() == 1.0 &&
                        transform.type() <= QTransform::TxTranslate && transform.dx() == at.x() &&
                        transform.dy() == at.y() && QRect(QPoint(0, 0), pSurface->size()).contains(whole.translated(at));
    const QByteArray key = bPlain ? PictureKey(pSurface->format()) : QByteArray();
    if (key.isEmpty()) {
        DrawRows(p, pEvent->rect());
        return;
    }
    if (const SHelpContentsTree::SPicture* pPicture = FindPicture(key)) {
        // The whole view: copied straight onto the surface; a part: through the painter,
        // clipped to it.
        if (pEvent->region() == QRegion(whole)) {
            p.end();
            if (CSurfacePictures::CopyOnto(*pSurface, pPicture->image, at))
                return;
            p.begin(viewport());
        }
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), pPicture->image);
        return;
    }
    DrawRows(p, pEvent->rect());
    if (pEvent->region() != QRegion(whole))
        return;
    p.end();
    // A few pictures per file, the latest first.
    std::vector<SHelpContentsTree::SPicture>& pictures = m_pTree->pictures;
    constexpr size_t kKept = 4;
    if (pictures.size() >= kKept)
        pictures.pop_back();
    SHelpContentsTree::SPicture picture;
    picture.key = key;
    picture.font = font();
    picture.palette = palette();
    picture.viewportPalette = viewport()->palette();
    picture.style = style();
    picture.image = pSurface->copy(whole.translated(at));
    pictures.insert(pictures.begin(), std::move(picture));
}

QByteArray CHelpContentsView::PictureKey(QImage::Format format) const
{
    // A background of one opaque colour of the view's own, so that the picture is the
    // view's alone.
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    if (!viewport()->autoFillBackground() || background.style() != Qt::SolidPattern || !background.isOpaque())
        return {};
    std::vector<int> values = {static_cast<int>(format),
                               viewport()->width(),
                               viewport()->height(),
                               verticalScrollBar()->value(),
                               horizontalScrollBar()->value(),
                               RowHeight(),
                               Indentation(),
                               m_current,
                               hasFocus() ? 1 : 0,
                               isEnabled() ? 1 : 0,
                               window()->isActiveWindow() ? 1 : 0,
                               static_cast<int>(layoutDirection()),
                               static_cast<int>(viewport()->layoutDirection())};
    // The rows in view: each entry and whether it is open.
    const int first = std::max(verticalScrollBar()->value(), 0);
    const int last = std::min(static_cast<int>(m_rows.size()), first + viewport()->height() / std::max(RowHeight(), 1) + 2);
    for (int row = first; row < last; ++row) {
        const int entry = m_rows[static_cast<size_t>(row)].entry;
        values.push_back(entry);
        values.push_back(IsOpen(entry) ? 1 : 0);
    }
    return CSurfacePictures::KeyOf(values);
}

SHelpContentsTree::SPicture* CHelpContentsView::FindPicture(const QByteArray& key) const
{
    std::vector<SHelpContentsTree::SPicture>& pictures = m_pTree->pictures;
    for (size_t i = 0; i < pictures.size(); ++i) {
        SHelpContentsTree::SPicture& picture = pictures[i];
        if (picture.key != key || picture.style != style() || picture.font != font() ||
            picture.font.resolveMask() != font().resolveMask() || picture.palette != palette() ||
            picture.viewportPalette != viewport()->palette())
            continue;
        if (i > 0)
            std::rotate(pictures.begin(), pictures.begin() + static_cast<std::ptrdiff_t>(i),
                        pictures.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return &pictures.front();
    }
    return nullptr;
}

void CHelpContentsView::DrawRows(QPainter& p, const QRect& area) const
{
    QStyleOptionViewItem base;
    InitOption(base);
    const int height = RowHeight();
    const int first = verticalScrollBar()->value();
    for (int row = std::max(first + area.top() / height, 0); row < static_cast<int>(m_rows.size()); ++row) {
        const int y = (row - first) * height;
        if (y > area.bottom())
            break;
        DrawRow(p, base, row, y);
    }
}

void CHelpContentsView::DrawRow(QPainter& p, const QStyleOptionViewItem& base, int row, int y) const
{
    const SRow& r = m_rows[static_cast<size_t>(row)];
    const bool bSelected = r.entry == m_current;
    QStyleOptionViewItem opt = base;
    if (bSelected)
        opt.state |= QStyle::State_Selected;
    if (bSelected && hasFocus())
        opt.state |= QStyle::State_HasFocus;
    if (isEnabled())
        opt.palette.setCurrentColorGroup(QPalette::Normal);
    const bool bReverse = layoutDirection() == Qt::RightToLeft;
    const int width = viewport()->width();
    const int indent = Indentation() * (r.depth + 1);
    const int height = RowHeight();

    // The background of the arrows' part of the row (selected as the style has it), the
    // row's own behind the title left to the title's drawing.
    const QRect branches(bReverse ? width - indent : 0, y, indent, height);
    const bool bClip = branches.width() > width;
    if (bClip) {
        p.save();
        p.setClipRect(QRect(0, y, width, height));
    }
    QStyleOptionViewItem o = opt;
    o.rect = branches;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &o, &p, this);
    o = opt;
    o.state &= ~QStyle::State_Selected;
    o.rect = QRect(bReverse ? 0 : indent, y, width - indent, height);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &o, &p, this);
    if (indent > 0)
        DrawBranches(p, base, branches, row, bSelected);
    if (bClip)
        p.restore();

    opt.rect = QRect(bReverse ? 0 : indent, y, width - indent, height);
    DrawTitle(p, opt, r.entry);
}

void CHelpContentsView::DrawBranches(QPainter& p, const QStyleOptionViewItem& base, const QRect& rect, int row,
                                     bool bSelected) const
{
    const bool bReverse = layoutDirection() == Qt::RightToLeft;
    const int indentation = Indentation();
    const SRow& r = m_rows[static_cast<size_t>(row)];
    QStyle::State extra = QStyle::State_None;
    if (isEnabled())
        extra |= QStyle::State_Enabled;
    if (window()->isActiveWindow())
        extra |= QStyle::State_Active;
    if (bSelected)
        extra |= QStyle::State_Selected;
    const auto moreSiblings = [this](int entry) {
        const int parent = m_pTree->parents[static_cast<size_t>(entry)];
        const std::vector<int>& siblings = parent < 0 ? m_pTree->top : m_pTree->children[static_cast<size_t>(parent)];
        return !siblings.empty() && siblings.back() != entry;
    };
    QStyleOptionViewItem opt = base;
    // The entry's own branch first, then one for each level out.
    QRect primitive(bReverse ? rect.left() : rect.right() + 1, rect.top(), indentation, rect.height());
    primitive.moveLeft(bReverse ? primitive.left() : primitive.left() - indentation);
    opt.rect = primitive;
    opt.state = QStyle::State_Item | extra | (moreSiblings(r.entry) ? QStyle::State_Sibling : QStyle::State_None) |
                (HasChildren(r.entry) ? QStyle::State_Children : QStyle::State_None) |
                (IsOpen(r.entry) ? QStyle::State_Open : QStyle::State_None);
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, &p, this);
    int entry = r.entry;
    for (int level = r.depth - 1; level >= 0; --level) {
        entry = m_pTree->parents[static_cast<size_t>(entry)];
        primitive.moveLeft(bReverse ? primitive.left() + indentation : primitive.left() - indentation);
        opt.rect = primitive;
        opt.state = extra | (moreSiblings(entry) ? QStyle::State_Sibling : QStyle::State_None);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, &p, this);
    }
}

const QStaticText* CHelpContentsView::Shaped(const QStyleOptionViewItem& opt, int entry) const
{
    SHelpContentsTree& tree = *m_pTree;
    if (tree.shapedFont != opt.font || tree.shapedFont.resolveMask() != opt.font.resolveMask() ||
        tree.shaped.size() != tree.Count()) {
        tree.shaped.assign(tree.Count(), QStaticText());
        tree.isShaped.assign(tree.Count(), false);
        tree.shapedFont = opt.font;
    }
    const size_t i = static_cast<size_t>(entry);
    if (!tree.isShaped[i]) {
        QStaticText& text = tree.shaped[i];
        text.setText(opt.text);
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), opt.font);
        tree.isShaped[i] = true;
    }
    return &tree.shaped[i];
}

void CHelpContentsView::DrawTitle(QPainter& p, QStyleOptionViewItem& opt, int entry) const
{
    opt.text = m_pTree->titles[static_cast<size_t>(entry)];
    opt.features |= QStyleOptionViewItem::HasDisplay;
    // The titles are drawn from text shaped once per file and font: shaping a title costs
    // several times what drawing its glyphs does, and every window of a file shows the
    // same titles. The row is drawn as the Fusion style draws an item's row (its
    // background, its text in the text colour of its state); anything else (another
    // style, a title elided, the row with the focus, wrapped or right-to-left text) is
    // left to the style.
    const bool bPlain = !opt.text.isEmpty() && opt.direction == Qt::LeftToRight &&
                        !(opt.state & (QStyle::State_Editing | QStyle::State_HasFocus)) &&
                        !opt.text.contains(QLatin1Char('\n')) && !opt.text.contains(QChar::LineSeparator) &&
                        style()->name() == QLatin1String("fusion");
    const int nMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QRect inner = opt.rect.adjusted(nMargin, 0, -nMargin, 0);
    const QStaticText* pText = bPlain ? Shaped(opt, entry) : nullptr;
    if (!pText || pText->size().width() > inner.width()) {
        style()->drawControl(QStyle::CE_ItemViewItem, &opt, &p, this);
        return;
    }
    p.save();
    p.setClipRect(opt.rect);
    style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, &p, this);
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    p.setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // One line, centred in the row as the style places it: the line's height without the
    // font's leading, which the shaped text puts above its line.
    const QFontMetricsF metrics(opt.font);
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    const qreal top = inner.top() + (inner.height() - lineHeight) / 2.0;
    p.drawStaticText(QPointF(inner.left(), std::floor(top) - metrics.leading()), *pText);
    p.restore();
}

void CHelpContentsView::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    UpdateScrollBars();
    if (m_pendingScroll >= 0)
        ScrollTo(m_pendingScroll);
}

void CHelpContentsView::showEvent(QShowEvent* pEvent)
{
    QAbstractScrollArea::showEvent(pEvent);
    UpdateScrollBars();
    // A page shown while the contents tab was behind another one: its entry is brought
    // into view now (the size came before the view was visible, or did not change).
    if (m_pendingScroll >= 0)
        ScrollTo(m_pendingScroll);
}

void CHelpContentsView::changeEvent(QEvent* pEvent)
{
    // The pictures of the rows go with a look that changed (the fonts' rendering, the
    // theme), whatever the font, palette and style are called now.
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange ||
        pEvent->type() == QEvent::PaletteChange || pEvent->type() == QEvent::ThemeChange ||
        pEvent->type() == QEvent::ApplicationFontChange) {
        FramePictures().Clear();
        if (m_pTree)
            m_pTree->pictures.clear();
    }
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange) {
        m_rowHeight = 0;
        UpdateScrollBars();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(pEvent);
}

bool CHelpContentsView::viewportEvent(QEvent* pEvent)
{
    // The row's highlight follows the window's activation.
    if (pEvent->type() == QEvent::WindowActivate || pEvent->type() == QEvent::WindowDeactivate)
        viewport()->update();
    return QAbstractScrollArea::viewportEvent(pEvent);
}

void CHelpContentsView::focusInEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusInEvent(pEvent);
    viewport()->update();
    // The tool hears of the entry the keys will move from, not only of the pane.
    if (ToolsListen() && RowOf(m_current) >= 0) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(RowOf(m_current));
        Tell(&focus);
    }
}

void CHelpContentsView::focusOutEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusOutEvent(pEvent);
    viewport()->update();
}

void CHelpContentsView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CHelpContentsView::mousePressEvent(QMouseEvent* pEvent)
{
    m_pressed = -1;
    const QPoint at = pEvent->position().toPoint();
    const int entry = EntryAt(at);
    if (entry < 0 || pEvent->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(pEvent);
        return;
    }
    // A press on an entry's arrow opens or closes it; elsewhere on its row selects it.
    if (ArrowRect(entry).contains(at)) {
        SetOpen(entry, !IsOpen(entry));
        return;
    }
    m_pressed = entry;
    const int was = m_current;
    m_current = entry;
    viewport()->update();
    if (was != m_current)
        CurrentChanged();
}

void CHelpContentsView::mouseMoveEvent(QMouseEvent* pEvent)
{
    // Dragged with the button down, the selection follows the pointer.
    if (m_pressed >= 0 && (pEvent->buttons() & Qt::LeftButton)) {
        const int entry = EntryAt(pEvent->position().toPoint());
        if (entry >= 0 && entry != m_current) {
            m_current = entry;
            ScrollTo(entry);
            viewport()->update();
            CurrentChanged();
        }
    }
    QAbstractScrollArea::mouseMoveEvent(pEvent);
}

void CHelpContentsView::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // A click: pressed and let go on the same entry.
    if (pressed >= 0 && pEvent->button() == Qt::LeftButton && EntryAt(pEvent->position().toPoint()) == pressed) {
        if (onChosen)
            onChosen(pressed);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(pEvent);
}

void CHelpContentsView::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    const QPoint at = pEvent->position().toPoint();
    const int entry = EntryAt(at);
    if (entry < 0 || pEvent->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(pEvent);
        return;
    }
    // On the arrow it is a second press there.
    if (ArrowRect(entry).contains(at)) {
        mousePressEvent(pEvent);
        return;
    }
    // The release that ends the double-click is no click of its own.
    m_pressed = -1;
    if (entry != m_current) {
        m_current = entry;
        CurrentChanged();
    }
    if (onChosen && !style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
        onChosen(entry);
    SetOpen(entry, !IsOpen(entry));
    viewport()->update();
}

void CHelpContentsView::MoveTo(int row)
{
    if (m_rows.empty())
        return;
    row = std::clamp(row, 0, static_cast<int>(m_rows.size()) - 1);
    const int was = m_current;
    m_current = m_rows[static_cast<size_t>(row)].entry;
    ScrollTo(m_current);
    viewport()->update();
    if (was != m_current)
        CurrentChanged();
}

void CHelpContentsView::keyPressEvent(QKeyEvent* pEvent)
{
    if (m_rows.empty()) {
        QAbstractScrollArea::keyPressEvent(pEvent);
        return;
    }
    const int row = CurrentRow();
    const int entry = row >= 0 ? m_rows[static_cast<size_t>(row)].entry : -1;
    const bool bReverse = layoutDirection() == Qt::RightToLeft;
    int key = pEvent->key();
    if (bReverse && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    if (pEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QAbstractScrollArea::keyPressEvent(pEvent);
        return;
    }
    switch (key) {
    case Qt::Key_Up:
        MoveTo(row < 0 ? 0 : row - 1);
        break;
    case Qt::Key_Down:
        MoveTo(row < 0 ? 0 : row + 1);
        break;
    case Qt::Key_PageUp:
        MoveTo(row < 0 ? 0 : row - std::max(RowsInView(), 1));
        break;
    case Qt::Key_PageDown:
        MoveTo(row < 0 ? 0 : row + std::max(RowsInView(), 1));
        break;
    case Qt::Key_Home:
        MoveTo(0);
        break;
    case Qt::Key_End:
        MoveTo(static_cast<int>(m_rows.size()) - 1);
        break;
    case Qt::Key_Left:
        // An open entry closes; else the selection goes to the entry above it.
        if (IsOpen(entry))
            SetOpen(entry, false);
        else if (entry >= 0 && m_pTree->parents[static_cast<size_t>(entry)] >= 0)
            MoveTo(RowOf(m_pTree->parents[static_cast<size_t>(entry)]));
        else if (row < 0)
            MoveTo(0);
        break;
    case Qt::Key_Right:
        if (HasChildren(entry) && !IsOpen(entry))
            SetOpen(entry, true);
        else if (row < 0)
            MoveTo(0);
        break;
    case Qt::Key_Plus:
        SetOpen(entry, true);
        break;
    case Qt::Key_Minus:
        SetOpen(entry, false);
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (entry >= 0 && onChosen)
            onChosen(entry);
        break;
    default:
        if (!pEvent->text().isEmpty() && pEvent->text().at(0).isPrint() &&
            !(pEvent->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
            KeyboardSearch(pEvent->text());
            break;
        }
        QAbstractScrollArea::keyPressEvent(pEvent);
        return;
    }
    pEvent->accept();
}

void CHelpContentsView::KeyboardSearch(const QString& text)
{
    // Letters typed in quick succession find the next shown entry whose title starts
    // with them; the same letter again goes on to the next such entry.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool bGoOn = now - m_searchTime <= QApplication::keyboardInputInterval();
    m_searchTime = now;
    const bool bRepeat = bGoOn && m_search.size() == 1 && text.size() == 1 && m_search.at(0) == text.at(0);
    m_search = bGoOn && !bRepeat ? m_search + text : text;
    const int count = static_cast<int>(m_rows.size());
    const int row = CurrentRow();
    // A longer search may stay on the current entry; a new letter starts after it.
    const int start = row < 0 ? 0 : (bGoOn && !bRepeat ? row : row + 1);
    for (int i = 0; i < count; ++i) {
        const int r = (start + i) % count;
        if (m_pTree->titles[static_cast<size_t>(m_rows[static_cast<size_t>(r)].entry)].startsWith(m_search,
                                                                                                 Qt::CaseInsensitive)) {
            MoveTo(r);
            return;
        }
    }
}
