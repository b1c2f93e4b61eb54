// The help file module (helpmodules.h): a help file's topics, pages and contents read
// from its tables (a Qt compressed help file), over one read-only connection held while
// the file is open.
#include "ui/helpmodules.h"

#include <QDataStream>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace {

// Answers queries on one help file from its SQLite tables: an identifier gives a page URL, a URL
// gives the page's bytes, and the contents come as a flat list with depths. The exported function
// at the end hands out an object only after Open has succeeded, so the connection's name and the
// namespace are set before a query runs. Each query finds the connection again by that name. The
// counter makes the names differ, as Qt keeps connections in one registry per process.
int g_nConnections = 0;

class CHelpFileData final : public IHelpFileData
{
public:
    ~CHelpFileData() override
    {
        if (m_connection.isEmpty())
            return;
        // The false keeps database() from opening the connection again. Its temporary handle is
        // gone before removeDatabase, which needs the connection out of use.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    bool Open(const QString& path)
    {
        const QString name = QStringLiteral("vaskora_helpfile_%1").arg(++g_nConnections);
        bool bOpen = false;
        {
            // The handle and the query live in this block alone, so that both are destroyed before
            // removeDatabase below on failure.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                // A help file holds the pages of one namespace.
                if (query.exec(QStringLiteral("SELECT Name FROM NamespaceTable")) && query.next()) {
                    m_namespace = query.value(0).toString();
                    // The second next() must find nothing: a table with two names is refused, as
                    // is an empty name.
                    bOpen = !m_namespace.isEmpty() && !query.next();
                }
            }
            if (!bOpen)
                db.close();
        }
        if (!bOpen) {
            QSqlDatabase::removeDatabase(name);
            return false;
        }
        m_connection = name;
        return true;
    }

    const QString& Namespace() const override { return m_namespace; }

    QUrl TopicUrl(const QString& identifier) const override
    {
        if (m_connection.isEmpty())
            return {};
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(QStringLiteral("SELECT c.Name, b.Name, a.Anchor FROM IndexTable a, FileNameTable b, FolderTable c "
                                     "WHERE a.Identifier = ? AND a.FileId = b.FileId AND b.FolderId = c.Id "
                                     "ORDER BY a.Id LIMIT 1"));
        query.addBindValue(identifier);
        if (!query.exec() || !query.next())
            return {};
        QUrl url;
        url.setScheme(QStringLiteral("qthelp"));
        url.setHost(m_namespace);
        url.setPath(QLatin1Char('/') + query.value(0).toString() + QLatin1Char('/') + query.value(1).toString());
        if (const QString anchor = query.value(2).toString(); !anchor.isEmpty())
            url.setFragment(anchor);
        return url;
    }

    std::optional<QByteArray> FileData(const QUrl& url) const override
    {
        if (m_connection.isEmpty() || url.scheme() != QLatin1String("qthelp") || url.host() != m_namespace)
            return std::nullopt;
        // "/folder/path/in/folder"
        const QString path = url.path();
        // The search starts at 1 to skip the leading slash. "/doc/a/b.html" gives 4: folder "doc",
        // name "a/b.html". "/doc" gives -1 and has no page.
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
        if (!path.startsWith(QLatin1Char('/')) || slash < 0)
            return std::nullopt;
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(QStringLiteral("SELECT a.Data FROM FileDataTable a, FileNameTable b, FolderTable c "
                                     "WHERE c.Name = ? AND b.Name = ? AND a.Id = b.FileId AND b.FolderId = c.Id"));
        query.addBindValue(path.mid(1, slash - 1));
        query.addBindValue(path.mid(slash + 1));
        // No row means no such page; data that does not unpack still returns a value, an empty
        // array.
        if (!query.exec() || !query.next())
            return std::nullopt;
        // Stored compressed, as qCompress leaves it.
        return qUncompress(query.value(0).toByteArray());
    }

    std::vector<CHelpFileReader::SContentsEntry> Contents() const override
    {
        std::vector<CHelpFileReader::SContentsEntry> entries;
        if (m_connection.isEmpty())
            return entries;
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        // The pages' folder, and the contents as the generator writes them: per entry its
        // depth, its page relative to that folder and its title, the tree in order.
        if (!query.exec(QStringLiteral("SELECT Name FROM FolderTable ORDER BY Id LIMIT 1")) || !query.next())
            return entries;
        const QString folder = query.value(0).toString();
        if (!query.exec(QStringLiteral("SELECT Data FROM ContentsTable ORDER BY Id")))
            return entries;
        while (query.next()) {
            const QByteArray data = query.value(0).toByteArray();
            QDataStream in(data);
            int nLast = -1;
            while (!in.atEnd()) {
                qint32 nDepth = 0;
                QString ref, title;
                in >> nDepth >> ref >> title;
                // A broken record ends this row's data; the entries read before it stay, and the
                // next row is still read.
                if (in.status() != QDataStream::Ok || nDepth < 0)
                    break;
                CHelpFileReader::SContentsEntry entry;
                // An entry goes at most one level below the one before it, so each has a parent:
                // depths 0, 2, 1 become 0, 1, 1, and a row's first entry is always 0.
                entry.nDepth = std::min<int>(nDepth, nLast + 1);
                nLast = entry.nDepth;
                entry.title = title;
                // "page.html#anchor" inside the folder; nothing outside the file's namespace.
                const QUrl relative(ref);
                // Any other reference leaves the URL empty, but the entry is still added, so those
                // below it keep their place.
                if (relative.isValid() && relative.isRelative() && !ref.startsWith(QLatin1Char('/'))) {
                    entry.url.setScheme(QStringLiteral("qthelp"));
                    entry.url.setHost(m_namespace);
                    entry.url.setPath(QLatin1Char('/') + folder + QLatin1Char('/') + relative.path());
                    if (relative.hasFragment())
                        entry.url.setFragment(relative.fragment());
                }
                entries.push_back(std::move(entry));
            }
        }
        return entries;
    }

private:
    // Set last in Open; empty means not open, which the queries and the destructor test.
    QString m_connection;
    QString m_namespace;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IHelpFileData* VaskoraOpenHelpFile(const QString& path)
{
    auto pData = std::make_unique<CHelpFileData>();
    // The caller owns the object; on failure it is deleted here and null returned.
    return pData->Open(path) ? pData.release() : nullptr;
}
