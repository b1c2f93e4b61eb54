// The toolbars' pictures: every button of every toolbar template shows the picture the
// language library holds for its place, and no two buttons of one toolbar look alike.
#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "hullan/hullantables.h"
#include "platform/paths.h"
#include "ui/combotoolbar.h"
#include "ui/dlgtoolbarctrl.h"
#include "ui/mdiframewnd.h"
#include "ui/menutemplate.h"
#include "ui/toolicons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QPixmap>
#include <QToolBar>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every toolbar id of the shared toolbar templates, as the build reads them.
std::vector<unsigned> ToolbarIds()
{
    std::ifstream in(std::string(VASKORA_TEST_SOURCE_DIR) + "/support/hullan/toolbars.txt", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hullan::IdTable templates;
    std::string error;
    EXPECT_TRUE(hullan::ReadTemplates(data, "TOOLBAR", templates, error)) << error;
    std::vector<unsigned> ids;
    for (const auto& entry : templates)
        ids.push_back(entry.first);
    return ids;
}

QImage Shown(const QAction* pAction)
{
    return pAction->icon().pixmap(QSize(16, 16), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
}

int Covered(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// The buttons of a loaded toolbar: each shows the library's picture of its place, which
// covers part of the square, and differs from every other button of the bar (so from
// its neighbours).
void ExpectOwnPictures(unsigned nToolbar, const QList<QAction*>& actions, const char* how)
{
    std::vector<QImage> shown;
    for (const QAction* pAction : actions) {
        if (pAction->isSeparator())
            continue;
        const int nImage = static_cast<int>(shown.size());
        const QImage library = LoadToolbarPicture(nToolbar, nImage);
        ASSERT_FALSE(library.isNull()) << how << " toolbar " << nToolbar << " button " << nImage;
        const QImage image = Shown(pAction);
        EXPECT_EQ(image, QPixmap::fromImage(library).toImage().convertToFormat(QImage::Format_ARGB32))
            << how << " toolbar " << nToolbar << " button " << nImage << " shows another picture";
        const int covered = Covered(image);
        EXPECT_GT(covered, 30) << how << " toolbar " << nToolbar << " button " << nImage;
        EXPECT_LT(covered, 256) << how << " toolbar " << nToolbar << " button " << nImage;
        for (size_t k = 0; k < shown.size(); ++k)
            EXPECT_NE(shown[k], image) << how << " toolbar " << nToolbar << ": buttons " << k << " and " << nImage
                                       << " look the same";
        shown.push_back(image);
    }
    // Every button of the template is there (the smallest toolbar, the plant settings
    // dialog's, has three).
    std::vector<CToolbarButton> buttons;
    ASSERT_TRUE(LoadToolbarTemplate(nToolbar, buttons)) << nToolbar;
    const size_t listed = static_cast<size_t>(
        std::count_if(buttons.begin(), buttons.end(), [](const CToolbarButton& b) { return b.m_nId != 0; }));
    EXPECT_EQ(shown.size(), listed) << how << " toolbar " << nToolbar;
    EXPECT_GE(shown.size(), 3u) << how << " toolbar " << nToolbar;
}

class ToolbarPictures : public ::testing::TestWithParam<char>
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / (std::string("Hullan2") + GetParam() + ".so")));
        ASSERT_TRUE(GetResourceModule());
    }
    void TearDown() override { SetResourceModule(nullptr); }
};

TEST_P(ToolbarPictures, EveryButtonOfEveryToolbarHasItsOwnPicture)
{
    const std::vector<unsigned> ids = ToolbarIds();
    ASSERT_GE(ids.size(), 15u);
    CMDIFrameWnd frame;
    for (const unsigned id : ids) {
        // A frame's toolbar, and the same template as a toolbar with lists.
        QToolBar bar;
        ASSERT_TRUE(frame.LoadToolBar(&bar, id)) << id;
        ExpectOwnPictures(id, bar.actions(), "frame");
        CComboToolBar combo;
        ASSERT_TRUE(combo.LoadToolBar(id)) << id;
        ExpectOwnPictures(id, combo.actions(), "list");
    }
}

// A dialog's toolbar numbers its pictures over the commands, separators left out.
TEST_P(ToolbarPictures, DialogToolbarTakesThePicturesInCommandOrder)
{
    std::vector<CToolbarButton> buttons;
    ASSERT_TRUE(LoadToolbarTemplate(399, buttons));
    QDialog dialog;
    CDlgToolBarCtrl bar;
    ASSERT_TRUE(bar.Create(&dialog, 0, 0));
    for (size_t i = 0; i < buttons.size(); ++i) {
        bar.AddButton(buttons[i].m_nId);
        if (i == 2)
            bar.AddButton(0);
    }
    ASSERT_TRUE(bar.CreateButtons(399));
    ASSERT_EQ(bar.actions().size(), static_cast<qsizetype>(buttons.size() + 1));
    ExpectOwnPictures(399, bar.actions(), "dialog");
}

// A toolbar the library has no bitmap for keeps working with drawn stand-ins.
TEST_P(ToolbarPictures, WithoutTheLibrarysBitmapButtonsGetDrawnPictures)
{
    EXPECT_TRUE(LoadToolbarPicture(4242, 0).isNull());
    EXPECT_TRUE(LoadToolbarPicture(128, 500).isNull()) << "no picture past the strip";
    EXPECT_TRUE(LoadToolbarPicture(128, -1).isNull());
    const QIcon standIn = LoadToolbarIcon(4242, 0, "new");
    EXPECT_FALSE(standIn.isNull());
    EXPECT_EQ(standIn.pixmap(16, 16).toImage(), LoadToolIcon("new").pixmap(16, 16).toImage());
    SetResourceModule(nullptr);
    EXPECT_TRUE(LoadToolbarPicture(128, 0).isNull());
    EXPECT_FALSE(LoadToolbarIcon(128, 0, "new").isNull());
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolbarPictures, ::testing::Values('E', 'G'),
                         [](const ::testing::TestParamInfo<char>& info) { return std::string(1, info.param); });

} // namespace
