// The help window: a help engine over a private collection in a temporary folder, the
// file's contents, index and search beside a text browser that reads the pages from the
// help file.
#include "ui/helpwindow.h"

#include "appcore/uilibrary.h"

#include <QFileInfo>
#include <QHash>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

CHelpWindow* g_pHelpWindow = nullptr;

QString Text(unsigned id)
{
    return QString::fromStdString(LoadResString(id));
}

// A text browser that reads its pages, style sheets and pictures from the help engine.
class CHelpBrowser : public QTextBrowser
{
public:
    CHelpBrowser(QHelpEngine* pEngine, QWidget* pParent) : QTextBrowser(pParent), m_pEngine(pEngine)
    {
        setOpenExternalLinks(false);
        setOpenLinks(true);
    }

    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("qthelp")) {
            // A help file does not change while it is shown: each file is read once.
            auto it = m_files.constFind(name);
            if (it == m_files.constEnd())
                it = m_files.insert(name, m_pEngine->fileData(name));
            const QByteArray& data = *it;
            if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
                return QString::fromUtf8(data);
            return data;
        }
        // Nothing outside the help file is read.
        return {};
    }

    void Forget() { m_files.clear(); }

private:
    QHelpEngine* m_pEngine;
    QHash<QUrl, QByteArray> m_files;
};

} // namespace

CHelpWindow::CHelpWindow() : QMainWindow(nullptr), m_pCollectionDir(std::make_unique<QTemporaryDir>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("helpWindow"));
    m_pEngine = new QHelpEngine(m_pCollectionDir->filePath(QStringLiteral("help0.qhc")), this);
    m_pEngine->setReadOnly(false);
    m_pEngine->setupData();

    m_pBrowser = new CHelpBrowser(m_pEngine, this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->addTab(m_pEngine->contentWidget(), Text(IDS_HELP_CONTENTS));
    m_pTabs->addTab(m_pEngine->indexWidget(), Text(IDS_HELP_INDEX));

    QHelpSearchEngine* pSearch = m_pEngine->searchEngine();
    auto* pSearchPane = new QWidget(this);
    auto* pSearchLayout = new QVBoxLayout(pSearchPane);
    pSearchLayout->setContentsMargins(0, 0, 0, 0);
    pSearchLayout->addWidget(pSearch->queryWidget());
    pSearchLayout->addWidget(pSearch->resultWidget(), 1);
    m_pTabs->addTab(pSearchPane, Text(IDS_HELP_SEARCH));

    auto* pSplitter = new QSplitter(this);
    pSplitter->addWidget(m_pTabs);
    pSplitter->addWidget(m_pBrowser);
    pSplitter->setStretchFactor(1, 1);
    setCentralWidget(pSplitter);
    m_pStatus = new QLabel(this);
    statusBar()->addWidget(m_pStatus, 1);
    resize(900, 600);
    pSplitter->setSizes({260, 640});

    connect(m_pEngine->contentWidget(), &QHelpContentWidget::linkActivated, this, [this](const QUrl& url) {
        SetStatus({});
        ShowUrl(url);
    });
    connect(m_pEngine->indexWidget(), &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) {
                SetStatus({});
                ShowUrl(link.url);
            });
    connect(m_pEngine->indexWidget(), &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty()) {
                    SetStatus({});
                    ShowUrl(links.first().url);
                }
            });
    connect(pSearch->queryWidget(), &QHelpSearchQueryWidget::search, this,
            [pSearch] { pSearch->search(pSearch->queryWidget()->searchInput()); });
    connect(pSearch->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this, [this](const QUrl& url) {
        SetStatus({});
        ShowUrl(url);
    });
    // The contents open one level deep once the engine has read them.
    connect(m_pEngine->contentModel(), &QHelpContentModel::contentsCreated, this,
            [this] { m_pEngine->contentWidget()->expandToDepth(0); });
    connect(m_pBrowser, &QTextBrowser::sourceChanged, this, [this] {
        setWindowTitle(Text(IDS_HELP_WINDOW_TITLE) + QStringLiteral(" - ") + PageTitle());
    });
}

CHelpWindow::~CHelpWindow()
{
    if (g_pHelpWindow == this)
        g_pHelpWindow = nullptr;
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

bool CHelpWindow::Load(const std::string& file)
{
    if (file == m_file)
        return true;
    const QString path = QString::fromStdString(file);
    // A file that is no help file has no namespace.
    const QString ns = QHelpEngineCore::namespaceName(path);
    if (ns.isEmpty())
        return false;
    // Each file gets a collection of its own: the previous file's stays untouched, and
    // its namespace (a copy under another edition's name has the same) is not in the way.
    const QString previous = m_pEngine->collectionFile();
    ++m_nCollections;
    m_pEngine->setCollectionFile(m_pCollectionDir->filePath(QStringLiteral("help%1.qhc").arg(m_nCollections)));
    if (!m_pEngine->setupData() || !m_pEngine->registerDocumentation(path)) {
        // The window keeps the file it shows.
        m_pEngine->setCollectionFile(previous);
        m_pEngine->setupData();
        return false;
    }
    m_namespace = ns;
    m_file = file;
    m_topics.clear();
    static_cast<CHelpBrowser*>(m_pBrowser)->Forget();
    m_pEngine->searchEngine()->reindexDocumentation();
    return true;
}

bool CHelpWindow::Open(const std::string& file, const std::string& topic, Pane pane)
{
    const QFileInfo info(QString::fromStdString(file));
    if (file.empty() || !info.isFile() || !info.isReadable())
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
    pWindow->m_pTabs->setCurrentIndex(pane == Pane::Index ? 1 : pane == Pane::Search ? 2 : 0);
    if (topic.empty())
        pWindow->ShowFirstPage();
    else
        pWindow->ShowTopic(topic); // an unknown topic turns to the contents
    pWindow->show();
    pWindow->raise();
    pWindow->activateWindow();
    return true;
}

QUrl CHelpWindow::TopicUrl(const QString& topic)
{
    auto it = m_topics.constFind(topic);
    if (it == m_topics.constEnd()) {
        QUrl url;
        for (const QHelpLink& link : m_pEngine->documentsForIdentifier(topic))
            if (link.url.host() == m_namespace) {
                url = link.url;
                break;
            }
        it = m_topics.insert(topic, url);
    }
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
    const QList<QUrl> files = m_pEngine->files(m_namespace, QString(), QStringLiteral("html"));
    if (!files.isEmpty())
        ShowUrl(files.first());
}

void CHelpWindow::ShowUrl(const QUrl& url)
{
    m_pBrowser->setSource(url);
    if (QHelpContentWidget* pContents = m_pEngine->contentWidget()) {
        const QModelIndex index = pContents->indexOf(url);
        if (index.isValid())
            pContents->setCurrentIndex(index);
    }
}

void CHelpWindow::SetStatus(const QString& text)
{
    m_pStatus->setText(text);
}

QString CHelpWindow::StatusText() const
{
    return m_pStatus->text();
}

QString CHelpWindow::PageTitle() const
{
    return m_pBrowser->documentTitle();
}

QUrl CHelpWindow::PageUrl() const
{
    return m_pBrowser->source();
}
