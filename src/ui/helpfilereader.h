// CHelpFileReader: the pages of one help file read straight from it: the page of a topic
// identifier and the bytes of a page, style sheet or picture, over one read-only
// connection held while the file is shown. A help file of ours is a Qt compressed help
// file (an SQLite database as the Qt Help generator writes it); the help engine reads
// the same tables, but opens the file anew for every page it is asked for.
// The reading is done by the help file module (helpmodules.h), loaded with the first file.
// GUI thread only (the connection belongs to the thread that opened it).
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class IHelpFileData;

class CHelpFileReader
{
public:
    CHelpFileReader();
    ~CHelpFileReader();
    CHelpFileReader(const CHelpFileReader&) = delete;
    CHelpFileReader& operator=(const CHelpFileReader&) = delete;

    // Opens a help file; false (nothing open) when it cannot be read or holds no
    // namespace of pages, as a file that is no help file, or when the module that reads
    // help files cannot be loaded (HelpFileModuleProblem says why).
    bool Open(const QString& path);
    void Close();
    // Exchanges the files of two readers.
    void Swap(CHelpFileReader& other) { m_pData.swap(other.m_pData); }
    bool IsOpen() const { return m_pData != nullptr; }
    // The namespace of the file's pages (the host of their "qthelp" addresses).
    const QString& Namespace() const;
    // The page of a topic identifier (with its anchor); invalid when the file has none.
    QUrl TopicUrl(const QString& identifier) const;
    // The bytes of a file of the help file by its address; nullopt when the address is
    // not one of this file's or the file has no such page.
    std::optional<QByteArray> FileData(const QUrl& url) const;

    // One entry of the file's table of contents, in the order of the tree: its depth
    // (0 for the top level), title and page.
    struct SContentsEntry
    {
        int nDepth = 0;
        QString title;
        QUrl url;
    };
    // The table of contents, read in one query; empty when the file has none or it cannot
    // be read (an entry deeper than the one before it by more than one level is taken one
    // level below it).
    std::vector<SContentsEntry> Contents() const;

private:
    std::unique_ptr<IHelpFileData> m_pData;
};
