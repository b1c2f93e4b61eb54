// The help window's two modules in the program folder, loaded on first need so that the
// program's start maps neither Qt's database nor its help library:
// - "libVaskoraHelpFile.so" reads a help file's pages and contents straight from it (an
//   SQLite database, through Qt Sql), loaded when help is first shown;
// - "libVaskoraHelpEngine.so" is the help engine behind the index and search panes (Qt
//   Help), loaded when one of those panes is first shown.
// Each exports one function that makes its object; they link nothing of ours (whose
// globals they would copy) and stay loaded once loaded.
#pragma once

#include "ui/helpfilereader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One open help file (CHelpFileReader's work).
class IHelpFileData
{
public:
    virtual ~IHelpFileData() = default;
    virtual const QString& Namespace() const = 0;
    virtual QUrl TopicUrl(const QString& identifier) const = 0;
    virtual std::optional<QByteArray> FileData(const QUrl& url) const = 0;
    virtual std::vector<CHelpFileReader::SContentsEntry> Contents() const = 0;
};

// Opens a help file; null when it cannot be read or holds no namespace of pages.
inline constexpr char kHelpFileModule[] = "libVaskoraHelpFile.so";
inline constexpr char kHelpFileFactory[] = "VaskoraOpenHelpFile";
using HelpFileFactory = IHelpFileData* (*)(const QString& path);

class QHelpEngine;
class QWidget;

// What the engine asks of the window.
struct SHelpEngineHooks
{
    // Shows a page the index or the search chose.
    std::function<void(const QUrl&)> show;
};

class IHelpEngine
{
public:
    virtual ~IHelpEngine() = default;
    // Points the engine at the collection of a help file in `folder`, registering the
    // file in a new one when there is none for it yet; the namespace of its pages into
    // `ns`. False when the file is no help file or its collection cannot be made or read:
    // the engine is then back on the collection it had.
    virtual bool SetUp(const QString& file, const QString& folder, QString& ns) = 0;
    // Puts the index, or the search's query and result widgets, into an empty pane.
    virtual void FillIndexPane(QWidget* pPane) = 0;
    virtual void FillSearchPane(QWidget* pPane) = 0;
    // Brings the search index up to date with the collection.
    virtual void Reindex() = 0;
    // The files of a namespace with an extension ("html").
    virtual QList<QUrl> Files(const QString& ns, const QString& extension) const = 0;
    // Waits, at most `ms`, for the threads in which the engine reads its collection's
    // contents and index, and lets its models take what they read: neither the engine nor
    // its widgets may go while they run.
    virtual void WaitIdle(int ms) = 0;
    virtual QHelpEngine* Engine() const = 0;
};

// An engine on no collection yet, owned by the caller.
inline constexpr char kHelpEngineModule[] = "libVaskoraHelpEngine.so";
inline constexpr char kHelpEngineFactory[] = "VaskoraMakeHelpEngine";
using HelpEngineFactory = IHelpEngine* (*)(const SHelpEngineHooks&);

// The reason the help file module could not be loaded last, or empty.
const std::string& HelpFileModuleProblem();
