// The help window: one window of the program showing a help file (a Qt compressed help
// file, the program's or a device's) with its contents, index and search beside the page.
// Topics are addressed by identifier: the program's help topics by their number ("1030"),
// a device's by the parameter or node name ("PArA_Cntr_Pb", "item_CONF_INP", "_Contents").
#pragma once

#include <QHash>
#include "ui/helpfilereader.h"

#include <QWidget>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

class IHelpEngine;
class QHelpEngine;
class CHelpContentsView;
class CHelpSidePane;
class QLabel;
class QTabBar;
class QTextBrowser;
class QTemporaryDir;
class QVBoxLayout;

enum : unsigned {
    IDS_HELP_WINDOW_TITLE = 63260,
    IDS_HELP_CONTENTS = 63261,
    IDS_HELP_INDEX = 63262,
    IDS_HELP_SEARCH = 63263,
    IDS_HELP_NO_TOPIC = 63264, // no page for the topic "%s"; the contents are shown
    // The texts of the search pane's parts (Qt's own, which speak English otherwise).
    IDS_HELP_SEARCH_FOR = 63265,
    IDS_HELP_SEARCH_PREVIOUS = 63266,
    IDS_HELP_SEARCH_NEXT = 63267,
    IDS_HELP_SEARCH_HITS = 63268, // "%1 - %2 of %n hits"
    IDS_HELP_SEARCH_HIT = 63269,  // the same for one hit
    IDS_HELP_SEARCH_NO_HITS = 63270,
    IDS_HELP_SEARCH_RESULTS = 63271,
    IDS_HELP_SEARCH_NOTHING = 63272,
    IDS_HELP_NO_ENGINE = 63273, // the help engine module cannot be loaded: "%s" the reason
    IDS_HELP_NO_MODULE = 63274, // the help file module cannot be loaded: "%s" the reason
};

class CHelpWindow : public QWidget
{
public:
    // Which side tab opens with the window.
    enum class Pane { Contents, Index, Search };

    ~CHelpWindow() override;

    // A help file shown (kept for the next window while it is unchanged on disk).
    struct SFile;

    // The open help window, or null.
    static CHelpWindow* Instance();
    // Opens the help window (creating it, or raising the open one) with the help file at
    // a topic; an empty topic opens the contents, and pane selects the side tab. An
    // unknown topic shows the file's first page, the contents, and says so in the status
    // line. False, with no window opened, when the file is missing or is no readable help
    // file, or when the module that reads help files cannot be loaded (ModuleProblem).
    static bool Open(const std::string& file, const std::string& topic, Pane pane = Pane::Contents);
    // Why the module that reads help files could not be loaded at the last Open, or empty.
    static const std::string& ModuleProblem();
    // Closes and deletes the open help window (tests, program end).
    static void CloseInstance();

    // The file shown, the page's title and address.
    const std::string& File() const { return m_file; }
    QString PageTitle() const;
    QUrl PageUrl() const;
    QTextBrowser* Browser() const { return m_pBrowser; }
    // The side tabs (contents, index, search).
    QTabBar* Tabs() const { return m_pTabs; }
    QString StatusText() const;
    // The contents beside the page (filled from the file when it is shown).
    CHelpContentsView* Contents() const { return m_pContents; }
    // The help engine behind the index and search panes; null until one of them is first
    // shown.
    QHelpEngine* Engine() const;
    // The engine is set up for the file shown (its index and search can fill).
    bool PanesReady() const { return !m_file.empty() && m_engineFile == m_file; }

    // Shows the page of a topic; false (the contents shown, the status line saying so)
    // when the file has no page for it.
    bool ShowTopic(const std::string& topic);
    // Shows the file's first page.
    void ShowFirstPage();
    // The modal window the help window stays usable above, or null.
    QWidget* ModalAbove() const { return m_pModal; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CHelpWindow();
    bool Load(const std::string& file);
    // The folder of the collections: the user's help cache, else a temporary folder.
    QString CollectionFolder();
    // The help engine, made on first need from its module; false, the status line saying
    // why, when the module cannot be loaded.
    bool MakeEngine();
    // The search pane's widgets and index, made when the pane is first shown; the same
    // for the index pane.
    void EnsureSearch();
    void EnsureIndex();
    // The help engine on the collection of the file shown (index and search): set up when
    // one of their panes is first shown, and again for each file shown after that.
    void SetUpEngine();
    // The contents of the file shown, its top entries open.
    void FillContents();
    // The status line, made with its first note.
    void MakeStatusLine();
    void ShowUrl(const QUrl& url);
    void SetStatus(const QString& text);
    // The page of a topic in the file shown (looked up once); invalid when none.
    QUrl TopicUrl(const QString& topic);
    // A modal window (a dialog's own loop) blocks every other window but those that
    // belong to it: the help window asked from it is made one of them (transient for it),
    // so that it comes up above it and takes clicks and keys while the modal runs. When
    // that modal closes the help window passes to the modal below it, if any.
    void StayAboveModal(QWidget* pModal);

    std::unique_ptr<QTemporaryDir> m_pCollectionDir;
    std::unique_ptr<IHelpEngine> m_pEngine;
    QWidget* m_pSearchPane = nullptr;
    QWidget* m_pIndexPane = nullptr;
    bool m_bSearchReady = false;
    bool m_bIndexReady = false;
    // The file whose pages are shown, read directly (shared with the next window while
    // the file is unchanged); the file the engine is set up for.
    std::shared_ptr<SFile> m_pFile;
    std::string m_engineFile;
    QTextBrowser* m_pBrowser = nullptr;
    QTabBar* m_pTabs = nullptr;
    // The side pane: the tabs over the page of the tab chosen.
    CHelpSidePane* m_pSide = nullptr;
    CHelpContentsView* m_pContents = nullptr;
    QLabel* m_pStatus = nullptr;
    QVBoxLayout* m_pColumn = nullptr;
    QWidget* m_pSplitter = nullptr;
    std::string m_file;
    QString m_namespace;
    QPointer<QWidget> m_pModal;
};
