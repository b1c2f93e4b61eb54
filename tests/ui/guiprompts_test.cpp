// The warning box of core code: the warning icon, OK, and a Help button that opens the
// box's help topic and leaves the box open. Without help, no button.
#include "common/answermodal.h"
#include "ui/dialog.h"
#include "ui/guiprompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

TEST(GuiPrompts, AWarningShowsItsHelpTopicAndStaysOpen)
{
    std::vector<unsigned> topics;
    SetDialogHelpHandler([&topics](unsigned nTopic) {
        topics.push_back(nTopic);
        return true;
    });
    CGuiPrompts prompts;
    bool bStillOpen = false;
    testutil::AnswerModal<QMessageBox> answer([&](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.text(), QStringLiteral("The address must lie in 1 to 247."));
        QAbstractButton* pHelp = box.button(QMessageBox::Help);
        ASSERT_NE(pHelp, nullptr);
        pHelp->click();
        QApplication::processEvents();
        bStillOpen = box.isVisible();
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(prompts.AskWarning("The address must lie in 1 to 247.", 61714), CCorePrompts::kIdOk);
    EXPECT_TRUE(answer.Fired());
    EXPECT_TRUE(bStillOpen) << "Help leaves the box open";
    EXPECT_EQ(topics, (std::vector<unsigned>{61714}));

    // Without help there is no Help button.
    SetDialogHelpHandler(nullptr);
    testutil::AnswerModal<QMessageBox> plain([](QMessageBox& box) {
        EXPECT_EQ(box.button(QMessageBox::Help), nullptr);
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(prompts.AskWarning("x", 61714), CCorePrompts::kIdOk);
    EXPECT_TRUE(plain.Fired());
}
