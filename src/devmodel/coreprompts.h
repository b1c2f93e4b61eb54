// CCorePrompts: the questions and file choices that core code asks through the GUI
// (message boxes by message id or formatted text, the open- and save-file dialogs).
// The GUI registers its implementation; without one every question is answered with
// Cancel.
//
// GUI thread: core code asks only from the GUI thread (the implementation shows
// dialogs). The registered prompts are borrowed: the GUI keeps them alive until it
// registers null.
#pragma once

#include <string>

class CCorePrompts
{
public:
    // Answers of AskMessage (the message-box button ids).
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdYes = 6;
    static constexpr int kIdNo = 7;
    // Button sets of AskMessage.
    static constexpr unsigned kOk = 0x0;
    static constexpr unsigned kOkCancel = 0x1;
    static constexpr unsigned kYesNoCancel = 0x3;
    static constexpr unsigned kYesNo = 0x4;
    // Added to a button set: the second button is the default one.
    static constexpr unsigned kDefButton2 = 0x100;
    // Added to a button set: the box shows the warning icon (a failure the user must act on).
    static constexpr unsigned kIconWarning = 0x30;

    virtual ~CCorePrompts() = default;
    // Shows the message of that resource id with the button set; returns the button.
    virtual int AskMessage(unsigned nMessageId, unsigned nButtons) = 0;
    // Open-file choice: filter text ("text|*.ext|...|"), default extension and the
    // folder to start in; false when the user cancelled.
    virtual bool ChooseOpenFile(const std::string& filter, const std::string& defaultExt, const std::string& folder,
                                std::string& path) = 0;
    // Shows a text already formatted from a resource string (a message with arguments);
    // returns the button. Without an override: Cancel.
    virtual int AskText(const std::string& text, unsigned nButtons);
    // Shows a warning (an OK box with the warning icon) whose Help button and F1 open the
    // help context; returns the button. Without an override: AskText with OK.
    virtual int AskWarning(const std::string& text, unsigned nHelpContext);
    // Save-file choice: filter and default extension as above, the proposed path (folder
    // and name); false when the user cancelled. Without an override: cancelled.
    virtual bool ChooseSaveFile(const std::string& filter, const std::string& defaultExt, const std::string& proposed,
                                std::string& path);
    // Whether the Ctrl key is held at this moment. Without an override: no.
    virtual bool IsCtrlKeyDown() { return false; }
};

// The registered prompts (null: none).
CCorePrompts* GetCorePrompts();
// Registers the prompts (null removes them); the caller keeps ownership.
void SetCorePrompts(CCorePrompts* pPrompts);
