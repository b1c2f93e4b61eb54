// CDialog: the base of the program's dialogs built from a dialog template. The layout of
// a template is built in code (CreateControls), every control carrying its control id;
// the caption and the texts of the controls made with the text-bearing helpers come from
// the language library by template id and control id (see docs/dialogs.md).
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Standard dialog results, which are also the ids of the standard buttons.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8,
    IDHELP = 9,
};

// Marks a control whose text comes from its dialog template's texts.
void SetDlgTextControl(QWidget* pControl);
bool IsDlgTextControl(const QWidget* pControl);
// The ids of the marked controls of pDialog, in creation order.
std::vector<int> GetDlgTextControlIds(const QWidget* pDialog);
// Sets the caption of pDialog (control 0) and the text of every marked control from the
// texts of template nTemplateId (FindDlgText); a text the library lacks shows as
// "#<template>.<control>", so a gap is seen at once.
void ApplyDialogTexts(QWidget* pDialog, unsigned nTemplateId);

// Opens a help topic; false when no help can be shown. Without a handler the dialogs hide
// their Help buttons.
using DialogHelpHandler = std::function<bool(unsigned nTopic)>;
void SetDialogHelpHandler(DialogHelpHandler handler);
bool IsDialogHelpAvailable();
// Opens help topic nTopic through the installed handler; false when no help can be shown
// (no handler, or the handler could not open it). Frames and views call this for their
// Help commands and the F1 key.
bool ShowHelp(unsigned nTopic);
// Hides control IDHELP of pDialog when no help is available.
void HideHelpButton(QWidget* pDialog);

class CDialog : public QDialog
{
public:
    explicit CDialog(unsigned nTemplateId, QWidget* pParent = nullptr);
    ~CDialog() override;

    unsigned GetTemplateId() const { return m_nTemplateId; }

    // Builds the controls and their texts (once), then runs OnInitDialog; the window is
    // not shown. False when OnInitDialog refuses.
    bool Create();
    // Create, then runs the dialog modally over its parent (the main window when none)
    // and returns the result given to EndDialog (IDCANCEL when it was closed otherwise);
    // a dialog that its OnInitDialog ended already returns at once, never shown. -1 when
    // OnInitDialog refused.
    int DoModal();
    void EndDialog(int nResult);
    int GetResult() const { return m_nResult; }

    QWidget* GetDlgItem(int nId) const;
    template <class T> T* GetItem(int nId) const { return dynamic_cast<T*>(GetDlgItem(nId)); }

    // The help topic of the Help button (0: none).
    void SetHelpTopic(unsigned nTopic) { m_nHelpTopic = nTopic; }
    unsigned GetHelpTopic() const { return m_nHelpTopic; }

    // Enter and Escape (and QDialog's own callers) go the OK and Cancel ways.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    // Lays out the controls of the template.
    virtual void CreateControls() = 0;
    // After the controls have their texts; false ends Create with failure.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnHelp();
    // F1 anywhere in the dialog (a key its controls leave) asks for its help as the Help
    // button does.
    void keyPressEvent(QKeyEvent* pEvent) override;

    // Control helpers: each makes a child control with its id; statics, buttons, check
    // boxes, radio buttons and group boxes take their texts from the template.
    QLabel* AddStatic(int nId, QWidget* pBuddy = nullptr);
    QPushButton* AddButton(int nId);
    QCheckBox* AddCheck(int nId);
    QRadioButton* AddRadio(int nId);
    QGroupBox* AddGroup(int nId);
    QLineEdit* AddEdit(int nId, int nMaxChars = 0);
    // Any other control: gives it the id (and the text mark when bText).
    template <class T> T* AddControl(T* pControl, int nId, bool bText = false)
    {
        PlaceControl(pControl, nId, bText);
        return pControl;
    }
    // A right-aligned row of standard buttons (IDOK, IDCANCEL, IDHELP, ...), the first one
    // the default button; OK, Cancel and Help are wired to OnOK, OnCancel and OnHelp.
    QBoxLayout* CreateButtonRow(std::initializer_list<int> ids);
    // Another template for a dialog with two forms; only before the controls are built.
    void SetTemplateId(unsigned nTemplateId)
    {
        if (!m_bCreated)
            m_nTemplateId = nTemplateId;
    }

private:
    void PlaceControl(QWidget* pControl, int nId, bool bText);

    unsigned m_nTemplateId;
    unsigned m_nHelpTopic = 0;
    bool m_bCreated = false;
    bool m_bEnded = false; // EndDialog since the last Create
    int m_nResult = IDCANCEL;
};
