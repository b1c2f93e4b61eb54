// The contents of a help file beside its page: a tree of titles the user opens and closes,
// drawn as the style draws a tree view's rows, without a model, header or item objects
// behind it (a window of help is made on every F1, and the entries are plain data).
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QStaticText>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QAccessibleEvent;
class QStyleOptionViewItem;

// The entries of a help file's contents as a tree, worked out once per file and shared
// by every window that shows the file.
struct SHelpContentsTree
{
    std::vector<QString> titles;
    std::vector<QUrl> urls;
    // Each entry's parent (-1 at the top) and children; the top entries.
    std::vector<int> parents;
    std::vector<std::vector<int>> children;
    std::vector<int> top;
    // The titles shaped for drawing, in the font they were shaped in (made as drawn).
    QFont shapedFont;
    std::vector<QStaticText> shaped;
    std::vector<bool> isShaped;
    // The rows in view as a window of the file last drew them, each with what it shows
    // (the rows, their state, the view's size, font, palette and style), the latest
    // first: the next window that shows the same copies the picture.
    struct SPicture
    {
        QByteArray key;
        QFont font;
        QPalette palette;
        QPalette viewportPalette;
        const void* style = nullptr;
        QImage image;
    };
    std::vector<SPicture> pictures;

    size_t Count() const { return titles.size(); }
    // Adds an entry below parent (-1: at the top); its number.
    int Add(const QString& title, const QUrl& url, int parent);
};

class CHelpContentsView : public QAbstractScrollArea
{
public:
    explicit CHelpContentsView(QWidget* pParent = nullptr);

    // The entries shown, the top ones open or closed; null shows none.
    void SetTree(std::shared_ptr<SHelpContentsTree> pTree, bool bTopOpen);
    const SHelpContentsTree* Tree() const { return m_pTree.get(); }
    // The entries below an entry (-1: the top entries).
    const std::vector<int>& Children(int entry) const;
    QString Title(int entry) const;
    QUrl Url(int entry) const;

    bool IsOpen(int entry) const;
    // Opens or closes an entry that has entries below it.
    void SetOpen(int entry, bool bOpen);
    // The selected entry (-1: none); setting it opens the entries above it and scrolls it
    // into view.
    int Current() const { return m_current; }
    void SetCurrent(int entry);
    // Scrolls so that an entry is in view (the entries above it open).
    void ScrollTo(int entry);
    // Where an entry's row and its arrow are in the viewport (empty when it is hidden
    // below a closed entry or scrolled out of view, no arrow without entries below).
    QRect EntryRect(int entry) const;
    QRect ArrowRect(int entry) const;
    // The entry at a point of the viewport, or -1.
    int EntryAt(const QPoint& at) const;
    int RowHeight() const;

    // An entry chosen (clicked, double-clicked or Enter): its page is to be shown.
    std::function<void(int)> onChosen;
    // As the user chooses it: selected, and its page to be shown.
    void Choose(int entry);

    // The shown rows, top to bottom, each an entry; how deep a shown entry is.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int EntryOfRow(int row) const;
    int RowOf(int entry) const;
    int Depth(int entry) const;
    bool HasChildren(int entry) const;
    // Where the view's news for assistive tools go: to the platform's bridge, or to the
    // function set here (an in-process listener, a test; null: the bridge again).
    using AccessibleSink = void (*)(QAccessibleEvent*);
    static void SetAccessibleSink(AccessibleSink sink);

    // Counts the trees shown: an entry number means another entry after SetTree.
    unsigned Generation() const { return m_generation; }

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* pEvent) override;

private:
    struct SRow
    {
        int entry;
        int depth;
    };
    void Rebuild();
    void AddRows(const std::vector<int>& entries, int depth);
    void UpdateScrollBars();
    int RowsInView() const;
    int Indentation() const;
    // The row of the current entry, else of the nearest entry above it that is shown.
    int CurrentRow() const;
    // Rows shown again after entries opened or closed: assistive tools told what changed.
    void Reshown(int entry, int rowsBefore);
    // The current entry changed: assistive tools told of the selection and the focus.
    void CurrentChanged();
    // The current entry set by the user: selected and scrolled into view, no page shown.
    void MoveTo(int row);
    void InitOption(QStyleOptionViewItem& opt) const;
    void DrawRows(QPainter& p, const QRect& area) const;
    // What the rows in view look like for a picture of them in a device of that format;
    // empty when they are not to be kept as one.
    QByteArray PictureKey(QImage::Format format) const;
    SHelpContentsTree::SPicture* FindPicture(const QByteArray& key) const;
    void DrawRow(QPainter& p, const QStyleOptionViewItem& base, int row, int y) const;
    void DrawBranches(QPainter& p, const QStyleOptionViewItem& base, const QRect& rect, int row, bool bSelected) const;
    void DrawTitle(QPainter& p, QStyleOptionViewItem& opt, int entry) const;
    const QStaticText* Shaped(const QStyleOptionViewItem& opt, int entry) const;
    void KeyboardSearch(const QString& text);

    std::shared_ptr<SHelpContentsTree> m_pTree;
    std::vector<char> m_open;
    std::vector<SRow> m_rows;
    std::vector<int> m_rowOf; // each entry's row, -1 when hidden
    int m_current = -1;
    int m_pressed = -1;
    int m_pendingScroll = -1; // an entry to bring into view once the viewport has its size
    mutable int m_rowHeight = 0;
    QString m_search;
    qint64 m_searchTime = 0;
    unsigned m_generation = 0;
    // Whether an assistive tool listens: only then is it told of changes (the telling
    // makes an object for each entry it names).
    static bool ToolsListen();
    void Tell(QAccessibleEvent* pEvent);
    static AccessibleSink s_sink;
};
