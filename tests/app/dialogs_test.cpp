// The small modal dialogs of the application, built from their templates: controls by
// id, texts from the language library in both languages, results through the members.
#include "app/textentrydlg.h"
#include "common/dialogtexts.h"
#include "ui/dlgitem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

class AppDialogs : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceModule(dialogtest::LoadLanguage('E')); }
    void TearDown() override
    {
        SetDialogHelpHandler(nullptr);
        SetResourceModule(nullptr);
    }
};

// Runs the dialog modally and calls act once it is up.
int RunModal(CDialog& dialog, const std::function<void()>& act)
{
    QTimer::singleShot(0, &dialog, act);
    return dialog.DoModal();
}

template <class T> T* Item(CDialog& dialog, int id)
{
    return dynamic_cast<T*>(GetDlgItem(&dialog, id));
}

// A dialog on the text-entry template with a label the template has no text for.
class CProbeDlg : public CDialog
{
public:
    CProbeDlg() : CDialog(IDD_TEXT_ENTRY) {}
    int m_nInits = 0;

protected:
    void CreateControls() override
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(AddStatic(4711));
        pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    }
    bool OnInitDialog() override { return ++m_nInits > 0; }
};

} // namespace

TEST_F(AppDialogs, TemplateTextsComeByTemplateAndControlIdInTheCurrentLanguage)
{
    struct Row
    {
        char letter;
        const char* caption;
        const char* cancel;
        const char* help;
    };
    const Row rows[] = {{'E', "Enter Text", "Cancel", "&Help"}, {'G', "Text eingeben", "Abbrechen", "&Hilfe"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.letter);
        SetResourceModule(dialogtest::LoadLanguage(r.letter));
        CProbeDlg dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.windowTitle(), r.caption);
        // The standard buttons share the texts of template 0.
        EXPECT_EQ(Item<QPushButton>(dlg, IDOK)->text(), "OK");
        EXPECT_EQ(Item<QPushButton>(dlg, IDCANCEL)->text(), r.cancel);
        EXPECT_EQ(Item<QPushButton>(dlg, IDHELP)->text(), r.help);
        // A control the template has no text for shows where the gap is.
        EXPECT_EQ(Item<QLabel>(dlg, 4711)->text(), "#260.4711");
        EXPECT_EQ(GetDlgTextControlIds(&dlg), (std::vector<int>{4711, IDOK, IDCANCEL, IDHELP}));
    }
    // Building happens once; every Create runs the initialisation again.
    CProbeDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.m_nInits, 2);
    EXPECT_EQ(dlg.findChildren<QLabel*>().size(), 1);
}

TEST_F(AppDialogs, HelpButtonShowsOnlyWithHelpAndOpensTheTopic)
{
    {
        CProbeDlg dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_TRUE(Item<QPushButton>(dlg, IDHELP)->isHidden());
    }
    unsigned opened = 0;
    SetDialogHelpHandler([&](unsigned topic) {
        opened = topic;
        return true;
    });
    CProbeDlg dlg;
    dlg.SetHelpTopic(1029);
    ASSERT_TRUE(dlg.Create());
    QPushButton* pHelp = Item<QPushButton>(dlg, IDHELP);
    EXPECT_FALSE(pHelp->isHidden());
    pHelp->click();
    EXPECT_EQ(opened, 1029u);
}

TEST_F(AppDialogs, TextEntryExchangesItsTextOnOkOnly)
{
    CTextEntryDlg dlg;
    dlg.m_strText = "Scheme 1";
    const int result = RunModal(dlg, [&] {
        auto* pEdit = Item<QLineEdit>(dlg, IDC_TEXT_ENTRY_EDIT);
        ASSERT_TRUE(pEdit);
        EXPECT_EQ(pEdit->text(), "Scheme 1");
        pEdit->setText("Oven zone 2");
        dialogtest::SaveScreenshot(dlg, "dialog_260_E");
        Item<QPushButton>(dlg, IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strText, "Oven zone 2");

    // Cancel (or Escape) leaves the member as it was.
    CTextEntryDlg cancelled;
    cancelled.m_strText = "kept";
    EXPECT_EQ(RunModal(cancelled,
                       [&] {
                           Item<QLineEdit>(cancelled, IDC_TEXT_ENTRY_EDIT)->setText("typed");
                           cancelled.reject();
                       }),
              IDCANCEL);
    EXPECT_EQ(cancelled.m_strText, "kept");

    // At most 80 characters, both typed and pre-filled.
    CTextEntryDlg longText;
    longText.m_strText = QString(100, 'x');
    EXPECT_EQ(RunModal(longText,
                       [&] {
                           auto* pEdit = Item<QLineEdit>(longText, IDC_TEXT_ENTRY_EDIT);
                           EXPECT_EQ(pEdit->text().size(), 80);
                           pEdit->clear();
                           pEdit->insert(QString(90, 'y'));
                           longText.accept();
                       }),
              IDOK);
    EXPECT_EQ(longText.m_strText, QString(80, 'y'));
}

TEST_F(AppDialogs, EveryDialogHasItsTextsInEveryLanguage)
{
    SetResourceModule(dialogtest::LoadLanguage('G'));
    CTextEntryDlg textEntry;
    ASSERT_TRUE(textEntry.Create());
    dialogtest::SaveScreenshot(textEntry, "dialog_260_G");
    dialogtest::ExpectTextsInEveryLanguage(textEntry);
}
