// The help engine module (helpmodules.h): Qt Help behind the help window's index and
// search panes, loaded by the window on first need.
#include "ui/helpmodules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHelpContentModel>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

class CHelpEngine final : public IHelpEngine
{
public:
    explicit CHelpEngine(const SHelpEngineHooks& hooks)
        : m_hooks(hooks), m_pEngine(std::make_unique<QHelpEngine>(QString()))
    {
    }

    bool SetUp(const QString& file, const QString& folder, QString& ns) override
    {
        const QString previous = m_pEngine->collectionFile();
        if (OpenCollection(file, folder, ns))
            return true;
        // The page stays; the panes keep what they showed.
        m_pEngine->setCollectionFile(previous);
        if (!previous.isEmpty())
            m_pEngine->setupData();
        return false;
    }

    void FillIndexPane(QWidget* pPane) override
    {
        auto* pLayout = new QVBoxLayout(pPane);
        pLayout->setContentsMargins(0, 0, 0, 0);
        QHelpIndexWidget* pIndex = m_pEngine->indexWidget();
        pLayout->addWidget(pIndex);
        QObject::connect(pIndex, &QHelpIndexWidget::documentActivated, pPane,
                         [this](const QHelpLink& link, const QString&) { m_hooks.show(link.url); });
        QObject::connect(pIndex, &QHelpIndexWidget::documentsActivated, pPane,
                         [this](const QList<QHelpLink>& links, const QString&) {
                             if (!links.isEmpty())
                                 m_hooks.show(links.first().url);
                         });
    }

    void FillSearchPane(QWidget* pPane) override
    {
        QHelpSearchEngine* pSearch = m_pEngine->searchEngine();
        auto* pLayout = new QVBoxLayout(pPane);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->addWidget(pSearch->queryWidget());
        pLayout->addWidget(pSearch->resultWidget(), 1);
        QObject::connect(pSearch->queryWidget(), &QHelpSearchQueryWidget::search, pPane,
                         [pSearch] { pSearch->search(pSearch->queryWidget()->searchInput()); });
        // The result list says "nothing found" from the start: it is shown once a search
        // has been asked for, not before.
        if (auto* pList = pSearch->resultWidget()->findChild<QTextBrowser*>()) {
            pList->hide();
            QObject::connect(pSearch, &QHelpSearchEngine::searchingStarted, pList, &QWidget::show);
        }
        QObject::connect(pSearch->resultWidget(), &QHelpSearchResultWidget::requestShowLink, pPane,
                         [this](const QUrl& url) { m_hooks.show(url); });
    }

    void Reindex() override { m_pEngine->searchEngine()->reindexDocumentation(); }

    QList<QUrl> Files(const QString& ns, const QString& extension) const override
    {
        return m_pEngine->files(ns, QString(), extension);
    }

    void WaitIdle(int ms) override
    {
        const auto busy = [this] {
            return m_pEngine->contentModel()->isCreatingContents() || m_pEngine->indexModel()->isCreatingIndex();
        };
        QElapsedTimer waited;
        waited.start();
        while (busy() && waited.elapsed() < ms) {
            QCoreApplication::sendPostedEvents(m_pEngine->contentModel(), QEvent::MetaCall);
            QCoreApplication::sendPostedEvents(m_pEngine->indexModel(), QEvent::MetaCall);
            if (busy())
                QThread::msleep(1);
        }
    }

    QHelpEngine* Engine() const override { return m_pEngine.get(); }

private:
    bool OpenCollection(const QString& path, const QString& folder, QString& ns)
    {
        const QFileInfo info(path);
        if (folder.isEmpty())
            return false;
        // One collection per help file, named after the file and what identifies its
        // contents (path, size, time), so that a rebuilt file gets a new one.
        const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
                               QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        const QString stem = info.completeBaseName() + QLatin1Char('-');
        const QString name =
            stem + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
        const QString collection = folder + QLatin1Char('/') + name + QStringLiteral(".qhc");

        // A collection from before: it holds the file alone, and nothing is written.
        if (QFileInfo::exists(collection)) {
            m_pEngine->setReadOnly(true);
            m_pEngine->setCollectionFile(collection);
            if (m_pEngine->setupData()) {
                const QStringList docs = m_pEngine->registeredDocumentations();
                if (docs.size() == 1 && QFileInfo(m_pEngine->documentationFileName(docs.first())) == info) {
                    ns = docs.first();
                    return true;
                }
            }
        }

        // A file that is no help file has no namespace.
        if (QHelpEngineCore::namespaceName(path).isEmpty())
            return false;
        // Made under a name of its own and put in place whole: another program's window
        // may be making the same one.
        const QString work = collection + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
        QFile::remove(work);
        bool bMade = false;
        {
            QHelpEngineCore core(work);
            core.setReadOnly(false);
            bMade = core.setupData() && core.registerDocumentation(path);
        }
        // Only a regular file (or nothing) is replaced: a link or a special file in its
        // place is left alone, and the collection is not kept.
        std::error_code error;
        const auto status = std::filesystem::symlink_status(collection.toStdString(), error);
        if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            bMade = false;
        error.clear();
        if (bMade)
            std::filesystem::rename(work.toStdString(), collection.toStdString(), error);
        if (!bMade || error) {
            QFile::remove(work);
            return false;
        }
        // The collections of earlier builds of the same file, and their search indexes, go.
        for (const QFileInfo& old : QDir(folder).entryInfoList({stem + QStringLiteral("*.qhc")}, QDir::Files))
            if (old.fileName() != name + QStringLiteral(".qhc") && !old.fileName().endsWith(QStringLiteral(".tmp"))) {
                QFile::remove(old.absoluteFilePath());
                QDir(folder + QStringLiteral("/.") + old.completeBaseName()).removeRecursively();
            }
        m_pEngine->setReadOnly(true);
        m_pEngine->setCollectionFile(collection);
        if (!m_pEngine->setupData())
            return false;
        const QStringList docs = m_pEngine->registeredDocumentations();
        if (docs.size() != 1)
            return false;
        ns = docs.first();
        return true;
    }

    SHelpEngineHooks m_hooks;
    std::unique_ptr<QHelpEngine> m_pEngine;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IHelpEngine* VaskoraMakeHelpEngine(const SHelpEngineHooks& hooks)
{
    return new CHelpEngine(hooks);
}
