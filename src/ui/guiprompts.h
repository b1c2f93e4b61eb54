// CGuiPrompts: the program's answers to the questions and file choices of core code:
// message boxes over the main window with texts of the language library, and the open
// and save dialogs. In quiet mode nothing is shown and the default button answers.
// GUI thread only (core code asks only from there). The program's main function owns it,
// registers it with SetCorePrompts and registers null again before it goes.
#pragma once

#include "devmodel/coreprompts.h"

#include <string>

class CGuiPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nMessageId, unsigned nButtons) override;
    bool ChooseOpenFile(const std::string& filter, const std::string& defaultExt, const std::string& folder,
                        std::string& path) override;
    int AskText(const std::string& text, unsigned nButtons) override;
    int AskWarning(const std::string& text, unsigned nHelpContext) override;
    bool ChooseSaveFile(const std::string& filter, const std::string& defaultExt, const std::string& proposed,
                        std::string& path) override;
    bool IsCtrlKeyDown() override;

    // "Name (*.a)|*.a|Name 2|*.b;*.c|" as a Qt dialog filter ("Name (*.a);;Name 2 (*.b *.c)").
    static std::string ToDialogFilter(const std::string& filter);

    // The folder a file dialog for files of the kind (their default extension, ".csv",
    // "csv" or "*.bmp;*.jpg") starts in: the folder of the open project, else the folder
    // last chosen for that kind, else the fallback the caller gives, else the user's
    // documents folder. Only folders that exist count.
    static std::string StartFolder(const std::string& defaultExt, const std::string& fallback = std::string());
    // Notes the folder of a file chosen for the kind.
    static void RememberFolder(const std::string& defaultExt, const std::string& path);
    // The settings section of the folders last chosen (one key per kind).
    static constexpr const char* kFolderSection = "Settings\\Folders";
};
