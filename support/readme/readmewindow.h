// The readme viewer's window: the release notes of one language, read from a Markdown
// file, in a read-only text view with a close button.
#pragma once

#include <QString>
#include <QWidget>

#include <filesystem>

class QTextBrowser;
class QPushButton;

class CReadmeWindow : public QWidget
{
public:
    enum class ELanguage { English, German };

    // Shows the notes of `file`; when it cannot be read, a line saying so in the language.
    CReadmeWindow(ELanguage language, const std::filesystem::path& file, QWidget* pParent = nullptr);

    // The file the program of that name reads: "<name>.md" in its own folder.
    static std::filesystem::path NotesFile(const std::filesystem::path& programDir, ELanguage language);
    // The program's (and the window's) name: "Readme" or "Liesmich".
    static QString Name(ELanguage language);

    bool HasNotes() const { return m_bHasNotes; }
    // The text shown, without its markup.
    QString Text() const;
    QTextBrowser* GetView() const { return m_pView; }
    QPushButton* GetCloseButton() const { return m_pClose; }

    // Centres the window in the available part of its screen, wholly inside it (shrunk
    // where it is larger); the constructor does it once.
    void PlaceOnScreen();

private:
    void FitHeightToNotes();

    QTextBrowser* m_pView = nullptr;
    QPushButton* m_pClose = nullptr;
    bool m_bHasNotes = false;
};
