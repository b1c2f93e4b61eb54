// The help window: a text browser that reads the pages straight from the help file, the
// file's contents beside it read from the same file, and a help engine over the file's
// collection in the help cache for the index and search, set up when they are first used.
#include "ui/helpwindow.h"

#include "ui/dialogplace.h"

#include "ui/helpcontentsview.h"
#include "ui/helpmodules.h"
#include "ui/programmodule.h"
#include "ui/surfacepicture.h"

#include "appcore/resformat.h"
#include "appcore/uilibrary.h"

#include "platform/paths.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

CHelpWindow* g_pHelpWindow = nullptr;

QString Text(unsigned id)
{
    return QString::fromStdString(LoadResString(id));
}

// Qt's search pane and its result list speak our texts in the language the program shows:
// the program ships no Qt translations, and the pane would say "Search" and "Hits" in
// English whatever the language. Asked for nothing else.
class CHelpSearchTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int n) const override
    {
        struct SText
        {
            const char* context;
            const char* source;
            unsigned id;
        };
        static constexpr SText kTexts[] = {
            {"QHelpSearchQueryWidget", "Search", IDS_HELP_SEARCH},
            {"QHelpSearchQueryWidget", "Search for:", IDS_HELP_SEARCH_FOR},
            {"QHelpSearchQueryWidget", "Previous search", IDS_HELP_SEARCH_PREVIOUS},
            {"QHelpSearchQueryWidget", "Next search", IDS_HELP_SEARCH_NEXT},
            {"QHelpSearchResultWidget", "%1 - %2 of %n Hits", IDS_HELP_SEARCH_HITS},
            {"QHelpSearchResultWidget", "0 - 0 of 0 Hits", IDS_HELP_SEARCH_NO_HITS},
            {"QResultWidget", "Search Results", IDS_HELP_SEARCH_RESULTS},
            {"QResultWidget", "Your search did not match any documents.", IDS_HELP_SEARCH_NOTHING},
        };
        if (!context || !source)
            return {};
        for (const SText& text : kTexts)
            if (std::strcmp(context, text.context) == 0 && std::strcmp(source, text.source) == 0)
                return Text(text.id == IDS_HELP_SEARCH_HITS && n == 1 ? IDS_HELP_SEARCH_HIT : text.id);
        return {};
    }
};

void InstallSearchTexts()
{
    static QPointer<CHelpSearchTexts> s_pTexts;
    if (s_pTexts || !qApp)
        return;
    s_pTexts = new CHelpSearchTexts(qApp);
    QCoreApplication::installTranslator(s_pTexts);
}

// A text browser that reads its pages, style sheets and pictures from the help file.
class CHelpBrowser : public QTextBrowser
{
public:
    using Reader = std::function<QByteArray(const QUrl&)>;
    CHelpBrowser(Reader reader, QWidget* pParent) : QTextBrowser(pParent), m_reader(std::move(reader))
    {
        setOpenExternalLinks(false);
        setOpenLinks(true);
    }

    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("qthelp")) {
            const QByteArray data = m_reader(name);
            if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
                return QString::fromUtf8(data);
            return data;
        }
        // Nothing outside the help file is read.
        return {};
    }

private:
    Reader m_reader;
};

// What identifies a file's contents on disk: a file replaced or rewritten differs in one.
struct SIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long mtime = 0;
    // Changed with the file's owner or permissions too.
    long long ctime = 0;
    bool regular = false;
    bool operator==(const SIdentity&) const = default;
};

bool Identify(const std::string& file, SIdentity& id)
{
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0)
        return false;
    id = {st.st_dev,
          st.st_ino,
          st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec,
          S_ISREG(st.st_mode)};
    return true;
}

} // namespace

// A help file shown: its open reader, and what was read of it (topics looked up, pages,
// style sheets and pictures, the contents). A help file does not change while it is
// shown, and the last one shown is kept for the next window while its identity on disk
// stays the same, so that F1 after F1 reads nothing again.
struct CHelpWindow::SFile
{
    std::string path;
    SIdentity identity;
    CHelpFileReader reader;
    QHash<QString, QUrl> topics;
    QHash<QUrl, QByteArray> data;
    // The contents as a tree (read when first shown), and the entry of each page (its
    // first; a page without its anchor too).
    std::shared_ptr<SHelpContentsTree> contents;
    QHash<QUrl, int> entries;
};

namespace {

std::shared_ptr<CHelpWindow::SFile>* g_pLastFile = nullptr;

void ForgetLastFile()
{
    delete g_pLastFile;
    g_pLastFile = nullptr;
}

} // namespace

// The side tabs: drawn as the tabs of a tab widget are, over the frame of its pages. What
// they painted is kept: the tabs of the next window, in the same state over the same
// background, are copied.
class CHelpTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    void initStyleOption(QStyleOptionTab* pOption, int nTab) const override
    {
        QTabBar::initStyleOption(pOption, nTab);
        pOption->features |= QStyleOptionTab::HasFrame;
    }

    void paintEvent(QPaintEvent* pEvent) override
    {
        // Under the mouse (a tab lit or pressed) the tabs paint as usual.
        if (underMouse() || QApplication::mouseButtons() != Qt::NoButton) {
            QTabBar::paintEvent(pEvent);
            return;
        }
        CSurfacePictures::SPending pending;
        {
            QPainter p(this);
            if (Pictures().Begin(p, this, pEvent->region(), {rect()}, Key(), pending))
                return;
        }
        QTabBar::paintEvent(pEvent);
        Pictures().End(pending);
    }

    void changeEvent(QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::StyleChange || pEvent->type() == QEvent::ThemeChange ||
            pEvent->type() == QEvent::PaletteChange || pEvent->type() == QEvent::FontChange)
            Pictures().Clear();
        QTabBar::changeEvent(pEvent);
    }

private:
    static CSurfacePictures& Pictures()
    {
        static CSurfacePictures pictures;
        return pictures;
    }

    // What the tabs' look depends on, but the palette, font and style.
    QByteArray Key() const
    {
        QStyleOption opt;
        opt.initFrom(this);
        std::vector<int> values = {width(),
                                   height(),
                                   static_cast<int>(opt.state),
                                   static_cast<int>(opt.direction),
                                   currentIndex(),
                                   count(),
                                   static_cast<int>(shape()),
                                   documentMode() ? 1 : 0,
                                   drawBase() ? 1 : 0,
                                   expanding() ? 1 : 0,
                                   static_cast<int>(elideMode()),
                                   usesScrollButtons() ? 1 : 0,
                                   iconSize().width(),
                                   iconSize().height()};
        QByteArray key;
        for (int tab = 0; tab < count(); ++tab) {
            const QRect r = tabRect(tab);
            values.insert(values.end(), {r.x(), r.y(), r.width(), r.height(), isTabEnabled(tab) ? 1 : 0,
                                         isTabVisible(tab) ? 1 : 0, tabIcon(tab).isNull() ? 0 : 1});
            key += tabText(tab).toUtf8();
            key += '\0';
        }
        return key + CSurfacePictures::KeyOf(values);
    }
};

// The side of the help window: the tabs over the page of the tab chosen, laid out as the
// style lays out a tab widget's tabs and pages in document mode (which draws no frame of
// its own). A page is made when its tab is first chosen: a window mostly shows its
// contents only.
class CHelpSidePane : public QWidget
{
public:
    using Maker = std::function<QWidget*(QWidget* pParent)>;

    explicit CHelpSidePane(QWidget* pParent) : QWidget(pParent)
    {
        m_pBar = new CHelpTabBar(this);
        m_pBar->setDocumentMode(true);
        m_pBar->setExpanding(false);
        m_pBar->setDrawBase(true);
        setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, QSizePolicy::TabWidget));
        setFocusPolicy(Qt::TabFocus);
        setFocusProxy(m_pBar);
        connect(m_pBar, &QTabBar::currentChanged, this, [this](int nTab) { ShowPage(nTab); });
    }

    // The tabs go after the pane's own part: nothing they say reaches it any more.
    ~CHelpSidePane() override { disconnect(m_pBar, nullptr, this, nullptr); }

    QTabBar* Bar() const { return m_pBar; }
    // A tab whose page is made by make when the tab is first chosen.
    void AddTab(const QString& text, Maker make)
    {
        m_pages.push_back({nullptr, std::move(make)});
        m_pBar->addTab(text);
        ForgetHints();
    }
    // The page of a tab; null until it is made.
    QWidget* Page(int nTab) const
    {
        return nTab >= 0 && nTab < static_cast<int>(m_pages.size()) ? m_pages[size_t(nTab)].pWidget : nullptr;
    }

    // Asked for many times as the splitter lays out: worked out once, and again when the
    // tabs or pages change, or the look.
    QSize sizeHint() const override { return CachedHint(false); }
    QSize minimumSizeHint() const override { return CachedHint(true); }

protected:
    bool event(QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::LayoutRequest:
            ForgetHints();
            LayOut();
            updateGeometry();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
            ForgetHints();
            break;
        default:
            break;
        }
        return QWidget::event(pEvent);
    }
    void showEvent(QShowEvent*) override { LayOut(); }
    void resizeEvent(QResizeEvent* pEvent) override
    {
        QWidget::resizeEvent(pEvent);
        LayOut();
    }
    void changeEvent(QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::StyleChange) {
            ForgetHints();
            LayOut();
            updateGeometry();
        }
        QWidget::changeEvent(pEvent);
    }
    // Ctrl+Tab and Ctrl+Shift+Tab turn the tabs from anywhere in the pane.
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        const int count = m_pBar->count();
        if ((pEvent->key() != Qt::Key_Tab && pEvent->key() != Qt::Key_Backtab) ||
            !(pEvent->modifiers() & Qt::ControlModifier) || count < 2) {
            pEvent->ignore();
            return;
        }
        const int step = pEvent->key() == Qt::Key_Backtab || (pEvent->modifiers() & Qt::ShiftModifier) ? -1 : 1;
        int nTab = m_pBar->currentIndex();
        for (int pass = 0; pass < count; ++pass) {
            nTab = (nTab + step + count) % count;
            if (m_pBar->isTabEnabled(nTab)) {
                m_pBar->setCurrentIndex(nTab);
                break;
            }
        }
        if (!QApplication::focusWidget())
            m_pBar->setFocus();
    }

private:
    struct SPage
    {
        QWidget* pWidget;
        Maker make;
    };

    void InitOption(QStyleOptionTabWidgetFrame& opt) const
    {
        opt.initFrom(this);
        opt.lineWidth = 0;
        opt.shape = m_pBar->shape();
        QSize bar(0, 0);
        if (m_pBar->isVisibleTo(this)) {
            bar = m_pBar->sizeHint();
            bar.setWidth(width());
        }
        opt.tabBarSize = bar;
        opt.leftCornerWidgetSize = QSize(0, 0);
        opt.rightCornerWidgetSize = QSize(0, 0);
        opt.tabBarRect = m_pBar->geometry();
        QRect selected = m_pBar->tabRect(m_pBar->currentIndex());
        selected.moveTopLeft(selected.topLeft() + opt.tabBarRect.topLeft());
        opt.selectedTabRect = selected;
    }

    QSize CachedHint(bool bMinimum) const
    {
        QSize& hint = m_hints[bMinimum ? 1 : 0];
        if (!hint.isValid() || m_hintWidth != width()) {
            if (m_hintWidth != width())
                ForgetHints();
            m_hintWidth = width();
            hint = Hint(bMinimum);
        }
        return hint;
    }
    void ForgetHints() const
    {
        m_hints[0] = m_hints[1] = QSize();
    }
    QSize Hint(bool bMinimum) const
    {
        // The largest of the pages made, and the tabs above them.
        QSize pages(0, 0);
        for (const SPage& page : m_pages)
            if (page.pWidget)
                pages = pages.expandedTo(bMinimum ? page.pWidget->minimumSizeHint().expandedTo(page.pWidget->minimumSize())
                                                  : page.pWidget->sizeHint());
        const QSize bar = bMinimum ? m_pBar->minimumSizeHint() : m_pBar->sizeHint().boundedTo(QSize(200, 200));
        QStyleOptionTabWidgetFrame opt;
        InitOption(opt);
        opt.state = QStyle::State_None;
        const QSize both(std::max(pages.width(), bar.width()), pages.height() + bar.height());
        return style()->sizeFromContents(QStyle::CT_TabWidget, &opt, both, this);
    }

    // Laid out at every size, shown or not: the pages get their size before they are
    // first shown.
    void LayOut()
    {
        QStyleOptionTabWidgetFrame opt;
        InitOption(opt);
        m_pBar->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabBar, &opt, this));
        m_pageRect = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &opt, this);
        if (QWidget* pPage = Page(m_pBar->currentIndex()))
            pPage->setGeometry(m_pageRect);
    }

    void ShowPage(int nTab)
    {
        if (nTab < 0 || nTab >= static_cast<int>(m_pages.size()))
            return;
        SPage& page = m_pages[size_t(nTab)];
        QWidget* pFocus = window()->focusWidget();
        bool bFocusOnOld = false;
        for (const SPage& other : m_pages)
            if (other.pWidget && other.pWidget != page.pWidget && other.pWidget->isVisibleTo(this)) {
                bFocusOnOld = bFocusOnOld || (pFocus && other.pWidget->isAncestorOf(pFocus));
                if (bFocusOnOld)
                    other.pWidget->clearFocus();
                other.pWidget->hide();
            }
        if (!page.pWidget) {
            page.pWidget = page.make(this);
            page.make = nullptr;
            ForgetHints();
        }
        page.pWidget->setGeometry(m_pageRect);
        page.pWidget->show();
        m_pBar->raise();
        // The focus, when it was on the page left, goes to the page shown.
        if (bFocusOnOld) {
            if (QWidget* pNext = page.pWidget->focusWidget()) {
                pNext->setFocus();
            } else {
                QWidget* pFirst = page.pWidget;
                for (QWidget* p = page.pWidget->nextInFocusChain(); p != page.pWidget; p = p->nextInFocusChain())
                    if ((p->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !p->focusProxy() &&
                        p->isVisibleTo(page.pWidget) && p->isEnabled() && page.pWidget->isAncestorOf(p)) {
                        pFirst = p;
                        break;
                    }
                pFirst->setFocus();
            }
        }
    }

    QTabBar* m_pBar = nullptr;
    std::vector<SPage> m_pages;
    QRect m_pageRect;
    mutable QSize m_hints[2];
    mutable int m_hintWidth = -1;
};

namespace {

// To assistive tools the help window is a window, named by its title.
QAccessibleInterface* HelpWindowAccessible(const QString&, QObject* pObject)
{
    auto* pWindow = dynamic_cast<CHelpWindow*>(pObject);
    return pWindow ? new QAccessibleWidget(pWindow, QAccessible::Window) : nullptr;
}

} // namespace

CHelpWindow::CHelpWindow() : QWidget(nullptr)
{
    static const bool bFactory = (QAccessible::installFactory(&HelpWindowAccessible), true);
    (void)bFactory;
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("helpWindow"));
    // Each widget is made in the parent it stays in (moving one costs as much as making
    // it): the panes beside the page and the page in the splitter, the panes' pages
    // without a parent until their tab takes them.
    // The window holds the panes and, below them once it has something to say, the status
    // line: a plain column, laid out in one go (a main window's layout places its parts
    // through an animation object each time, for docks and tool bars this window has not).
    setAttribute(Qt::WA_Hover);
    m_pColumn = new QVBoxLayout(this);
    m_pColumn->setContentsMargins(0, 0, 0, 0);
    m_pColumn->setSpacing(0);
    auto* pSplitter = new QSplitter(this);
    m_pSplitter = pSplitter;
    m_pSide = new CHelpSidePane(pSplitter);
    m_pTabs = m_pSide->Bar();
    m_pBrowser = new CHelpBrowser(
        [this](const QUrl& url) {
            if (!m_pFile)
                return QByteArray();
            auto it = m_pFile->data.constFind(url);
            if (it == m_pFile->data.constEnd())
                it = m_pFile->data.insert(url, m_pFile->reader.FileData(url).value_or(QByteArray()));
            return *it;
        },
        pSplitter);
    m_pContents = new CHelpContentsView(m_pSide);
    m_pContents->setObjectName(QStringLiteral("helpContents"));
    m_pContents->setAccessibleName(Text(IDS_HELP_CONTENTS));
    // Tab goes from the contents to the tabs, then to the page.
    QWidget::setTabOrder(m_pContents, m_pTabs);
    m_pSide->AddTab(Text(IDS_HELP_CONTENTS), [this](QWidget*) { return m_pContents; });
    // The index and search panes are made, with their widgets, when first shown.
    m_pSide->AddTab(Text(IDS_HELP_INDEX), [this](QWidget* pParent) {
        m_pIndexPane = new QWidget(pParent);
        EnsureIndex();
        return m_pIndexPane;
    });
    m_pSide->AddTab(Text(IDS_HELP_SEARCH), [this](QWidget* pParent) {
        m_pSearchPane = new QWidget(pParent);
        EnsureSearch();
        return m_pSearchPane;
    });

    pSplitter->addWidget(m_pSide);
    pSplitter->addWidget(m_pBrowser);
    pSplitter->setStretchFactor(1, 1);
    m_pColumn->addWidget(pSplitter);
    // The status line is made with its first note.
    resize(900, 600);
    // A floor of its own for the window's size: the size the panes could shrink to is not
    // worked out on every show, nor passed to the window system.
    m_pColumn->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(320, 240);
    pSplitter->setSizes({260, 640});

    // An entry clicked or chosen shows its page.
    m_pContents->onChosen = [this](int entry) {
        const QUrl url = m_pContents->Url(entry);
        if (url.isValid()) {
            SetStatus({});
            ShowUrl(url);
        }
    };
    connect(m_pBrowser, &QTextBrowser::sourceChanged, this, [this] {
        setWindowTitle(Text(IDS_HELP_WINDOW_TITLE) + QStringLiteral(" - ") + PageTitle());
    });
}

CHelpWindow::~CHelpWindow()
{
    if (g_pHelpWindow == this)
        g_pHelpWindow = nullptr;
    if (m_pModal)
        m_pModal->removeEventFilter(this);
    // The engine reads the contents and index of its collection in threads of its own
    // once set up, and on their end turns its index widget's busy cursor off: their end is
    // waited for before the engine or its widgets go.
    if (m_pEngine)
        m_pEngine->WaitIdle(10000);
    // The panes first, then the engine, whose search indexer is waited for: only then may
    // a temporary collection folder go (an indexer still running would write into it
    // again after its removal).
    delete m_pSplitter;
    m_pEngine.reset();
}

const std::string& CHelpWindow::ModuleProblem()
{
    return HelpFileModuleProblem();
}

QHelpEngine* CHelpWindow::Engine() const
{
    return m_pEngine ? m_pEngine->Engine() : nullptr;
}

CHelpWindow* CHelpWindow::Instance()
{
    return g_pHelpWindow;
}

void CHelpWindow::CloseInstance()
{
    delete g_pHelpWindow;
    g_pHelpWindow = nullptr;
}

bool CHelpWindow::MakeEngine()
{
    if (m_pEngine)
        return true;
    std::string problem;
    if (const auto make = reinterpret_cast<HelpEngineFactory>(
            ProgramModuleFunction(kHelpEngineModule, kHelpEngineFactory, problem))) {
        SHelpEngineHooks hooks;
        hooks.show = [this](const QUrl& url) {
            SetStatus({});
            ShowUrl(url);
        };
        m_pEngine.reset(make(hooks));
    }
    if (!m_pEngine) {
        SetStatus(QString::fromStdString(FormatResOrId(IDS_HELP_NO_ENGINE, {problem}, problem)));
        return false;
    }
    return true;
}

void CHelpWindow::EnsureIndex()
{
    if (m_bIndexReady || !MakeEngine())
        return;
    m_bIndexReady = true;
    SetUpEngine();
    m_pEngine->FillIndexPane(m_pIndexPane);
}

void CHelpWindow::SetUpEngine()
{
    if (m_engineFile == m_file || m_file.empty() || !MakeEngine())
        return;
    // The collection is made in the user's help cache, else in a temporary folder.
    QString ns;
    if (!m_pEngine->SetUp(QString::fromStdString(m_file), CollectionFolder(), ns))
        return;
    m_engineFile = m_file;
    if (m_bSearchReady)
        m_pEngine->Reindex();
}

void CHelpWindow::EnsureSearch()
{
    if (m_bSearchReady || !MakeEngine())
        return;
    m_bSearchReady = true;
    InstallSearchTexts();
    m_pEngine->FillSearchPane(m_pSearchPane);
    // The index lives beside the collection and is brought up to date here (a collection
    // kept from an earlier run has its index already).
    if (m_engineFile == m_file && !m_file.empty())
        m_pEngine->Reindex();
    else
        SetUpEngine();
}

QString CHelpWindow::CollectionFolder()
{
    std::error_code error;
    const fs::path config = platform::ConfigDir();
    if (!config.empty()) {
        const fs::path folder = config / "helpcache";
        fs::create_directories(folder, error);
        if (!error && ::access(folder.c_str(), W_OK) == 0)
            return QString::fromStdString(folder.string());
    }
    if (!m_pCollectionDir)
        m_pCollectionDir = std::make_unique<QTemporaryDir>();
    return m_pCollectionDir->isValid() ? m_pCollectionDir->path() : QString();
}

bool CHelpWindow::Load(const std::string& file)
{
    // One look at the file: a regular file (else no window); readable by the user unless
    // it is the file read before and unchanged since, permissions included.
    SIdentity identity;
    if (!Identify(file, identity) || !identity.regular)
        return false;
    if (file == m_file)
        return (m_pFile && m_pFile->identity == identity) || ::access(file.c_str(), R_OK) == 0;
    std::shared_ptr<SFile> pFile;
    if (g_pLastFile && (*g_pLastFile)->path == file && (*g_pLastFile)->identity == identity) {
        pFile = *g_pLastFile;
    } else {
        if (::access(file.c_str(), R_OK) != 0)
            return false;
        // The file's pages are read straight from it; a file that is no help file, or
        // whose first page cannot be read, is refused here and the window keeps what it
        // shows.
        pFile = std::make_shared<SFile>();
        pFile->path = file;
        pFile->identity = identity;
        if (!pFile->reader.Open(QString::fromStdString(file)))
            return false;
        const QUrl first = pFile->reader.TopicUrl(QStringLiteral("_Contents"));
        pFile->topics.insert(QStringLiteral("_Contents"), first);
        if (first.isValid()) {
            std::optional<QByteArray> page = pFile->reader.FileData(first);
            if (!page)
                return false;
            pFile->data.insert(first, *page);
        }
        if (!g_pLastFile) {
            g_pLastFile = new std::shared_ptr<SFile>;
            // The reader's connection goes before the application does.
            qAddPostRoutine(ForgetLastFile);
        }
        *g_pLastFile = pFile;
    }
    m_pFile = std::move(pFile);
    m_namespace = m_pFile->reader.Namespace();
    m_file = file;
    FillContents();
    // An index or search pane in use follows the file once the page is up.
    if (m_pEngine)
        QTimer::singleShot(0, this, [this] { SetUpEngine(); });
    return true;
}

void CHelpWindow::FillContents()
{
    SFile& file = *m_pFile;
    if (!file.contents) {
        // The tree of the entries, once per file: an entry is below the last entry one
        // level up (an entry deeper than any before it is at the top).
        auto pTree = std::make_shared<SHelpContentsTree>();
        std::vector<int> last; // the last entry of each depth
        for (const CHelpFileReader::SContentsEntry& entry : file.reader.Contents()) {
            const size_t depth = static_cast<size_t>(std::max(entry.nDepth, 0));
            const int parent = depth > 0 && depth <= last.size() ? last[depth - 1] : -1;
            const int n = pTree->Add(entry.title, entry.url, parent);
            last.resize(std::min(depth, last.size()));
            last.push_back(n);
            if (entry.url.isValid()) {
                file.entries.insert(entry.url, n); // the first entry of a page is kept
                QUrl page = entry.url;
                page.setFragment(QString());
                if (!file.entries.contains(page))
                    file.entries.insert(page, n);
            }
        }
        file.contents = std::move(pTree);
    }
    // One level open.
    m_pContents->SetTree(file.contents, true);
}

bool CHelpWindow::Open(const std::string& file, const std::string& topic, Pane pane)
{
    if (file.empty())
        return false;
    const bool bNew = g_pHelpWindow == nullptr;
    CHelpWindow* pWindow = bNew ? new CHelpWindow() : g_pHelpWindow;
    if (!pWindow->Load(file)) {
        if (bNew)
            delete pWindow;
        return false;
    }
    g_pHelpWindow = pWindow;
    pWindow->SetStatus({});
    // A new window that will say it has no page for the topic gets its status line
    // before it is laid out.
    if (bNew && !topic.empty() && !pWindow->TopicUrl(QString::fromStdString(topic)).isValid())
        pWindow->MakeStatusLine();
    pWindow->m_pTabs->setCurrentIndex(pane == Pane::Index ? 1 : pane == Pane::Search ? 2 : 0);
    // A new window is given its size before its page, so that the page is laid out once,
    // at the browser's width (it is painted when the events are next processed).
    if (bNew) {
        // Over the program's window, wholly inside the screen.
        PlaceWindowOnScreen(pWindow);
        pWindow->show();
    }
    if (topic.empty())
        pWindow->ShowFirstPage();
    else
        pWindow->ShowTopic(topic); // an unknown topic turns to the contents
    pWindow->show();
    pWindow->StayAboveModal(QApplication::activeModalWidget());
    // A window just shown is on top already, unless it was made to stay above a modal.
    if (!bNew || pWindow->m_pModal)
        pWindow->raise();
    pWindow->activateWindow();
    return true;
}

void CHelpWindow::StayAboveModal(QWidget* pModal)
{
    if (pModal)
        pModal = pModal->window();
    if (pModal == this)
        pModal = nullptr;
    if (m_pModal && m_pModal != pModal)
        m_pModal->removeEventFilter(this);
    m_pModal = pModal;
    if (pModal)
        pModal->installEventFilter(this);
    if (QWindow* pWindow = windowHandle())
        pWindow->setTransientParent(pModal ? pModal->windowHandle() : nullptr);
}

bool CHelpWindow::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pModal && pEvent->type() == QEvent::Hide) {
        // The modal has left the list of modals by now: the one below it (or none).
        QWidget* pNext = QApplication::activeModalWidget();
        StayAboveModal(pNext == m_pModal ? nullptr : pNext);
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

QUrl CHelpWindow::TopicUrl(const QString& topic)
{
    if (!m_pFile)
        return {};
    auto it = m_pFile->topics.constFind(topic);
    if (it == m_pFile->topics.constEnd())
        it = m_pFile->topics.insert(topic, m_pFile->reader.TopicUrl(topic));
    return *it;
}

bool CHelpWindow::ShowTopic(const std::string& topic)
{
    if (const QUrl url = TopicUrl(QString::fromStdString(topic)); url.isValid()) {
        ShowUrl(url);
        return true;
    }
    ShowFirstPage();
    SetStatus(Text(IDS_HELP_NO_TOPIC).replace(QStringLiteral("%s"), QString::fromStdString(topic)));
    m_pTabs->setCurrentIndex(0);
    return false;
}

void CHelpWindow::ShowFirstPage()
{
    // Every help file of ours gives its first page the identifier "_Contents".
    if (const QUrl url = TopicUrl(QStringLiteral("_Contents")); url.isValid()) {
        ShowUrl(url);
        return;
    }
    // Else the first page of the contents, or of the file.
    if (m_pFile && m_pFile->contents)
        for (const QUrl& url : m_pFile->contents->urls)
            if (url.isValid()) {
                ShowUrl(url);
                return;
            }
    SetUpEngine();
    if (!m_pEngine || !PanesReady())
        return;
    const QList<QUrl> files = m_pEngine->Files(m_namespace, QStringLiteral("html"));
    if (!files.isEmpty())
        ShowUrl(files.first());
}

void CHelpWindow::ShowUrl(const QUrl& url)
{
    m_pBrowser->setSource(url);
    if (!m_pFile)
        return;
    // The page's entry in the contents (else the entry of the page the anchor is on).
    auto it = m_pFile->entries.constFind(url);
    if (it == m_pFile->entries.constEnd()) {
        QUrl page = url;
        page.setFragment(QString());
        it = m_pFile->entries.constFind(page);
    }
    if (it != m_pFile->entries.constEnd())
        m_pContents->SetCurrent(*it);
}

void CHelpWindow::MakeStatusLine()
{
    if (m_pStatus)
        return;
    m_pStatus = new QLabel(this);
    auto* pBar = new QStatusBar(this);
    pBar->setObjectName(QStringLiteral("helpStatus"));
    pBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pBar->addWidget(m_pStatus, 1);
    m_pColumn->addWidget(pBar);
    // Made in a window on screen, it is shown as it is made.
    if (isVisible())
        pBar->show();
}

void CHelpWindow::SetStatus(const QString& text)
{
    // No status line is made to say nothing.
    if (!m_pStatus && text.isEmpty())
        return;
    MakeStatusLine();
    m_pStatus->setText(text);
}

QString CHelpWindow::StatusText() const
{
    return m_pStatus ? m_pStatus->text() : QString();
}

QString CHelpWindow::PageTitle() const
{
    return m_pBrowser->documentTitle();
}

QUrl CHelpWindow::PageUrl() const
{
    return m_pBrowser->source();
}
