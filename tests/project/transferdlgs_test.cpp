// The dialogs around transfers, offscreen as a user meets them: the access-code dialog's
// numeric filter and password confirmation, the wait dialog on a real worker thread, and
// the device compare dialog's two button sets.
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "ui/cyclecontrol.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"
#include "platform/paths.h"
#include "project/devicechooserdlg.h"
#include "project/devicecomparedlg.h"
#include "projecttest.h"
#include "ui/accesscodedlg.h"
#include "ui/vsflexgridx.h"
#include "ui/waitdlg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace projecttest;

namespace {

// Each test fills a dialog's public fields, opens it, types or clicks as a user would, and then
// reads back the result. Dialogs opened with Create() run without a modal loop, so the test calls
// accept() itself and asks GetResult(). DoModal() and LoadDevices() block while a dialog is up, so
// what happens inside must be queued with Soon() beforehand, and that action has to end by
// clicking a button that closes the dialog. Values needed later are copied into locals of the
// test, which outlive the queued lambda. Expected texts come from Res() in the English that the
// base fixture's SetUp loads.
class TransferDialogs : public ProjectTest
{
protected:
    // Runs `act` once the dialog's modal loop is running.
    static void Soon(std::function<void()> act) { QTimer::singleShot(50, std::move(act)); }
    static std::string Res(unsigned id)
    {
        CLocString s;
        s.LoadRes(id);
        return s;
    }
    // Saves a picture when VASKORA_SCREENSHOT_DIR is set and does nothing otherwise. The folder
    // must exist already, because QPixmap::save creates none; a failed save is ignored and does
    // not fail the test.
    static void Shot(QWidget& w, const char* name)
    {
        const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR");
        if (dir)
            w.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    }
};

TEST_F(TransferDialogs, NumericCodeDropsALetterAndAFifthDigit)
{
    CAccessCodeDlg dlg;
    dlg.m_nMode = CAccessCodeDlg::kModeNumeric;
    ASSERT_TRUE(dlg.Create());
    auto* code = dlg.findChild<QLineEdit*>(QString(), Qt::FindChildrenRecursively);
    ASSERT_NE(dlg.GetItem<QLineEdit>(IDC_ACCESS_CODE), nullptr);
    code = dlg.GetItem<QLineEdit>(IDC_ACCESS_CODE);
    EXPECT_EQ(dlg.GetItem<QLabel>(IDC_ACCESS_CODE_INFO)->text().toStdString(), Res(62741));
    EXPECT_EQ(dlg.windowTitle().toStdString(), Res(62739));
    // Sent as single key events, so the filter acts between keys: "12" stays, "x" is dropped, "3"
    // makes "123".
    QTest::keyClicks(code, "12x3");
    EXPECT_EQ(code->text(), "123") << "the letter is gone at once";
    // A filter that rewrites the text can move the cursor. It must stand behind the last digit, or
    // the "4" typed next would land inside the code.
    EXPECT_EQ(code->cursorPosition(), 3);
    // The "4" fills the fourth place and the "5" finds none left, so "123" becomes "1234".
    QTest::keyClicks(code, "45");
    EXPECT_EQ(code->text(), "1234") << "no fifth digit";
    EXPECT_EQ(code->echoMode(), QLineEdit::Normal);
    Shot(dlg, "accesscode_numeric");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    // A numeric code is returned as typed, without the blanks that a password is filled up with.
    EXPECT_EQ(dlg.m_strCode, "1234");
}

TEST_F(TransferDialogs, PasswordConfirmationComparesFilledUpEntries)
{
    // The confirmation template is what brings the second entry field; the mode is set separately
    // and decides whether the two entries are compared.
    CAccessCodeDlg dlg(nullptr, IDD_ACCESS_CODE_CONFIRM);
    dlg.m_nMode = CAccessCodeDlg::kModePassword;
    ASSERT_TRUE(dlg.Create());
    auto* code = dlg.GetItem<QLineEdit>(IDC_ACCESS_CODE);
    auto* confirm = dlg.GetItem<QLineEdit>(IDC_ACCESS_CODE_CONFIRM);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    EXPECT_EQ(confirm->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.m_strInfo, Res(62742));

    // Differing entries: both emptied, the info line says so, the dialog stays.
    QTest::keyClicks(code, "Ofen1");
    QTest::keyClicks(confirm, "Ofen2");
    dlg.accept();
    // IDCANCEL is what GetResult() gives while no accept has gone through, so here it shows that
    // accept() was refused, not that someone cancelled.
    EXPECT_EQ(dlg.GetResult(), IDCANCEL) << "still open";
    // Both fields must be empty for the second attempt below, since keyClicks adds to what a field
    // already holds.
    EXPECT_TRUE(code->text().isEmpty());
    EXPECT_TRUE(confirm->text().isEmpty());
    // Searched for rather than compared, so the info line may hold other text beside the message
    // about the mismatch.
    EXPECT_NE(dlg.m_strInfo.find(Res(62736)), std::string::npos);
    Shot(dlg, "accesscode_confirm");

    // The same code, once with blanks after it, is equal when filled up to 16.
    QTest::keyClicks(code, "Ofen1");
    // "Ofen1" has 5 characters and gets 11 blanks, "Ofen1   " has 8 and gets 8; both come to the
    // same 16 characters. The filled-up form is also what m_strCode returns.
    QTest::keyClicks(confirm, "Ofen1   ");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_strCode, "Ofen1           ");
    EXPECT_EQ(dlg.m_strCode.size(), 16u);
}

TEST_F(TransferDialogs, NumericCodesWithTheConfirmationTemplateAreNotCompared)
{
    CAccessCodeDlg dlg(nullptr, IDD_ACCESS_CODE_CONFIRM);
    dlg.m_nMode = CAccessCodeDlg::kModeNumeric;
    ASSERT_TRUE(dlg.Create());
    QTest::keyClicks(dlg.GetItem<QLineEdit>(IDC_ACCESS_CODE), "12");
    // The digit filter works on the confirmation field too: "9b9" becomes "99". That differs from
    // "12" in the first field, yet accept() succeeds and the first field's code is taken.
    QTest::keyClicks(dlg.GetItem<QLineEdit>(IDC_ACCESS_CODE_CONFIRM), "9b9");
    EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_ACCESS_CODE_CONFIRM)->text(), "99");
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_strCode, "12");
}

// An engine stand-in with a real worker thread that runs until it is stopped and then
// takes a while to finish.
class CFakeCycle : public ICycleControl
{
public:
    // The thread is started in the constructor body, when the flags it uses are already
    // initialised. It looks at m_stop every 5 ms, then sleeps finishMs to play an engine that
    // needs time to wind down. With 300, the worker stays alive at least 300 ms after the stop.
    explicit CFakeCycle(int finishMs) : m_finishMs(finishMs)
    {
        m_worker = std::thread([this] {
            while (!m_stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(m_finishMs));
            // The time is stored before m_alive is cleared. Whoever has seen IsWorkerAlive()
            // return false can therefore read m_ended, which is no atomic, without a data race.
            m_ended = std::chrono::steady_clock::now();
            m_alive.store(false);
        });
    }
    // Sets the stop flag itself, as a test may end without StopCycle() having been called and
    // join() would then wait forever. Destroying a thread that is still joinable would end the
    // whole program. The stop made here is not counted in m_stops.
    ~CFakeCycle() override
    {
        m_stop.store(true);
        if (m_worker.joinable())
            m_worker.join();
    }
    // Signals and returns at once without waiting for the worker; noticing the end is left to the
    // dialog's polling. The count lets a test tell one stop from none or from several.
    void StopCycle() override
    {
        ++m_stops;
        m_stop.store(true);
    }
    bool IsWorkerAlive() const override { return m_alive.load(); }

    std::atomic<int> m_stops{0};
    // Meaningful once IsWorkerAlive() has returned false; until then the worker may still write
    // it.
    std::chrono::steady_clock::time_point m_ended;

private:
    int m_finishMs;
    std::atomic<bool> m_stop{false};
    // Starts as true, so a worker whose thread has not been scheduled yet is not taken for one
    // that has ended.
    std::atomic<bool> m_alive{true};
    std::thread m_worker;
};

// With m_bNoQuestion set, the dialog stops the engine and closes on its own, so no action is
// queued with Soon().
TEST_F(TransferDialogs, TheWaitDialogClosesAboutASecondAfterTheWorkerEnds)
{
    CFakeCycle cycle(300);
    CWaitDlg dlg;
    dlg.m_pOnline = &cycle;
    dlg.m_bNoQuestion = true;
    const int result = dlg.DoModal();
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(cycle.m_stops.load(), 1);
    EXPECT_FALSE(cycle.IsWorkerAlive()) << "the dialog never closes before the worker has ended";
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(closed - cycle.m_ended).count();
    // A negative difference would mean that the dialog closed before the worker was done. With a
    // poll each second the wait after the end is about a second at most, and the upper bound
    // leaves some 1.5 s for a slow machine.
    EXPECT_GE(after, 0);
    EXPECT_LE(after, 2500) << "the poll runs once a second";
    // The dialog is closed by now, so isVisible() would be false for any child. isVisibleTo()
    // tells whether the label itself had been hidden.
    EXPECT_FALSE(dlg.GetItem<QLabel>(IDC_WAIT_QUESTION)->isVisibleTo(&dlg)) << "no question shown";
}

TEST_F(TransferDialogs, TheWaitDialogAsksFirstAndCancelKeepsTheEngineRunning)
{
    // One engine serves both dialogs below, so its stop count runs on: 0 after the cancelled
    // dialog, 1 after the confirmed one.
    CFakeCycle cycle(0);
    {
        CWaitDlg dlg;
        dlg.m_pOnline = &cycle;
        Soon([&] {
            EXPECT_TRUE(dlg.GetItem<QLabel>(IDC_WAIT_QUESTION)->isVisible());
            EXPECT_FALSE(dlg.GetItem<QLabel>(IDC_WAIT_TEXT)->isVisible());
            Shot(dlg, "wait_question");
            dlg.GetItem<QPushButton>(IDCANCEL)->click();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(cycle.m_stops.load(), 0);
        EXPECT_TRUE(cycle.IsWorkerAlive());
    }
    CWaitDlg dlg;
    dlg.m_pOnline = &cycle;
    Soon([&] {
        // click() runs the button's handler before it returns, so the checks that follow see the
        // stopping state. With both buttons disabled, the person can neither ask for a second stop
        // nor cancel one under way.
        dlg.GetItem<QPushButton>(IDOK)->click();
        EXPECT_FALSE(dlg.GetItem<QPushButton>(IDOK)->isEnabled());
        EXPECT_FALSE(dlg.GetItem<QPushButton>(IDCANCEL)->isEnabled());
        EXPECT_TRUE(dlg.GetItem<QLabel>(IDC_WAIT_TEXT)->isVisible());
        Shot(dlg, "wait_stopping");
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(cycle.m_stops.load(), 1);
    EXPECT_FALSE(cycle.IsWorkerAlive());
}

TEST_F(TransferDialogs, TheCompareDialogAsksWithYesAndNoOrInformsWithCancel)
{
    for (bool question : {true, false}) {
        CDeviceCompareDlg dlg;
        dlg.m_project = Device(TYPE_QV90D);
        dlg.m_device = Device(TYPE_QV90);
        dlg.m_bQuestion = question;
        dlg.m_strMessage = Res(question ? 62387 : 62389);
        Soon([&] {
            EXPECT_EQ(dlg.GetItem<QLabel>(IDC_DEVICE_COMPARE_MESSAGE)->text().toStdString(), dlg.m_strMessage);
            EXPECT_EQ(dlg.GetItem<QPushButton>(IDYES)->isVisible(), question);
            EXPECT_EQ(dlg.GetItem<QPushButton>(IDNO)->isVisible(), question);
            EXPECT_EQ(dlg.GetItem<QPushButton>(IDCANCEL)->isVisible(), !question);
            // Addresses are compared: the grid must point at the dialog's own two descriptors, not
            // at copies, and so depends on the dialog staying alive.
            EXPECT_EQ(dlg.m_grid->m_pDevice, &dlg.m_project);
            EXPECT_EQ(dlg.m_grid->m_pCompareDevice, &dlg.m_device);
            EXPECT_GE(dlg.m_grid->GetCols(), 3) << "a column per device";
            Shot(dlg, question ? "compare_question" : "compare_info");
            dlg.GetItem<QPushButton>(question ? IDNO : IDCANCEL)->click();
        });
        EXPECT_EQ(dlg.DoModal(), question ? IDNO : IDCANCEL);
    }
}

// The device column shows the connected device as it identified itself: for an identity
// that differs from the project's in each field of its order code, the column holds the
// device's own order code and options, never the project's or one rebuilt from the rows,
// and the dialog leaves the descriptors as they were given.
TEST_F(TransferDialogs, TheDeviceColumnShowsTheIdentityAsRead)
{
    CDeviceType project = Device(TYPE_QV90P);
    // Counted from 0 with the hyphens included, positions 5 to 7 are the first group of digits and
    // 9 to 13 the second. The cases below change one of these characters.
    project.m_strHwCode = "QV9P-000-00110-000";
    project.SetFromOrderCode(true);
    project.UpdateFamilyFlags();
    project.UpdateTexts(false);
    // Deriving the fields and texts must give the same code back; otherwise a difference seen
    // later might not come from the changed digit.
    ASSERT_EQ(project.m_strHwCode, "QV9P-000-00110-000");
    struct
    {
        const char* field;
        size_t position;
        char digit;
    } const cases[] = {
        {"software option", 11, '2'}, {"connector", 6, '1'}, {"output and power", 7, '1'},
        {"interface", 9, '1'},        {"input", 10, '1'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CDeviceType device = project;
        // For example, '2' at position 11 turns QV9P-000-00110-000 into QV9P-000-00210-000.
        device.m_strHwCode[c.position] = c.digit;
        device.SetFromOrderCode(true);
        device.UpdateFamilyFlags();
        device.UpdateTexts(false);
        // Copied after the last update and kept outside the dialog, so that a change the dialog
        // makes to its own descriptor shows up in the comparisons at the end.
        const CDeviceType given = device;
        // Guards the case itself: had the updates turned the code back into the project's, both
        // columns would agree and the checks would prove nothing.
        ASSERT_NE(device.m_strHwCode, project.m_strHwCode);
        CDeviceCompareDlg dlg;
        dlg.m_project = project;
        dlg.m_device = device;
        dlg.m_bQuestion = true;
        dlg.m_strMessage = Res(62387);
        std::string shownProject, shownDevice;
        bool anyOptionRowDiffers = false;
        Soon([&] {
            CDeviceSelectGrid& grid = *dlg.m_grid;
            const int row = grid.GetOrderCodeRow();
            ASSERT_GT(row, 0);
            shownProject = grid.GetTextMatrix(row, 1);
            shownDevice = grid.GetTextMatrix(row, 2);
            // Starts below the order code row, which differs in each case anyway; at least one
            // option row has to differ as well.
            for (int r = row + 1; r < grid.GetRows(); ++r)
                anyOptionRowDiffers = anyOptionRowDiffers || grid.GetTextMatrix(r, 1) != grid.GetTextMatrix(r, 2);
            dlg.GetItem<QPushButton>(IDNO)->click();
        });
        EXPECT_EQ(dlg.DoModal(), IDNO);
        EXPECT_EQ(shownProject, project.m_strHwCode);
        EXPECT_EQ(shownDevice, given.m_strHwCode);
        EXPECT_TRUE(anyOptionRowDiffers) << "the field's row shows the device's option";
        EXPECT_EQ(dlg.m_device.m_strHwCode, given.m_strHwCode);
        EXPECT_TRUE(dlg.m_device == given) << "the dialog changed the device's descriptor";
    }
}

// The headings name what stands below them: the project's device in the column headed
// "Project", the connected device in the one headed "Connected device". For identities
// that differ from the project's in each field, the field's row holds the project's
// value under the project's heading and the device's under the device's, in red.
TEST_F(TransferDialogs, EachHeadingStandsOverItsOwnDevice)
{
    CDeviceType project = Device(TYPE_QV90P);
    project.m_strHwCode = "QV9P-000-00110-000";
    project.SetFromOrderCode(true);
    project.UpdateFamilyFlags();
    project.UpdateTexts(false);
    struct
    {
        unsigned nLabel; // the row's label
        // A pointer to member lets the same checks read the field from either descriptor. It is
        // null for the order code row, which is compared as text instead.
        int CDeviceType::* pField;
        size_t position; // the order code's character that differs (0: none)
        char c;
        int type, version; // another type or version of the device (0: the project's)
    } const cases[] = {
        {62359, nullptr, 13, '1', 0, 0},                       // the order code alone
        {62456, &CDeviceType::m_nType, 0, 0, TYPE_QV90, 0},     // device type
        {62411, &CDeviceType::m_nOpVersion, 0, 0, 0, 2},        // operating version
        {62277, &CDeviceType::m_nConnector, 6, '1', 0, 0},      // connector
        {62435, &CDeviceType::m_nPower, 7, '1', 0, 0},          // power supply
        {62412, &CDeviceType::m_nOutput, 7, '2', 0, 0},         // output
        {62257, &CDeviceType::m_nBus, 9, '1', 0, 0},            // interface
        {62363, &CDeviceType::m_nInput, 10, '1', 0, 0},         // input
        {62451, &CDeviceType::m_nSwOption, 11, '2', 0, 0},      // software option
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Res(c.nLabel));
        CDeviceType device = project;
        if (c.type) {
            // Another type brings its own default order code, so none of the project's characters
            // are patched.
            device = Device(c.type);
        } else {
            // Position 7 serves two cases, because that character carries both power supply and
            // output: '1' there has to change m_nPower, '2' has to change m_nOutput.
            if (c.position)
                device.m_strHwCode[c.position] = c.c;
            device.SetFromOrderCode(true);
            if (c.version)
                device.m_nOpVersion = c.version;
            device.UpdateFamilyFlags();
            device.UpdateTexts(false);
        }
        if (c.pField) {
            // Makes sure that the changed character or version really reached the field under
            // test.
            ASSERT_NE(device.*c.pField, project.*c.pField);
        }
        CDeviceCompareDlg dlg;
        dlg.m_project = project;
        dlg.m_device = device;
        dlg.m_strMessage = Res(62387);
        std::vector<std::string> headings;
        std::string projectCell, deviceCell;
        // These start values remain if the row is not found; the check for an empty project cell
        // then reports it.
        int projectCode = -1, deviceCode = -1;
        unsigned colour[2] = {};
        Soon([&] {
            CDeviceSelectGrid& grid = *dlg.m_grid;
            for (int col = 0; col < 3; ++col)
                headings.push_back(grid.GetTextMatrix(0, col));
            // The row is looked up by its label, so the test does not depend on the row order, and
            // a hidden row does not count as shown.
            for (int r = 1; r < grid.GetRows(); ++r)
                if (grid.GetTextMatrix(r, 0) == Res(c.nLabel) && !grid.GetRowHidden(r)) {
                    projectCell = grid.GetTextMatrix(r, 1);
                    deviceCell = grid.GetTextMatrix(r, 2);
                    if (c.pField) {
                        // The list selection is the number behind the displayed text, which can be
                        // compared with the descriptor's field directly.
                        projectCode = static_cast<int>(grid.GetListSelection(r, 1));
                        deviceCode = static_cast<int>(grid.GetListSelection(r, 2));
                    }
                    colour[0] = grid.item(r, 1)->data(CVSFlexGridX::RoleForeColor).toUInt();
                    colour[1] = grid.item(r, 2)->data(CVSFlexGridX::RoleForeColor).toUInt();
                }
            dlg.GetItem<QPushButton>(IDNO)->click();
        });
        EXPECT_EQ(dlg.DoModal(), IDNO);
        EXPECT_EQ(headings, (std::vector<std::string>{"Property", "Project", "Connected device"}));
        ASSERT_FALSE(projectCell.empty()) << "the row is shown";
        EXPECT_NE(projectCell, deviceCell);
        if (c.pField) {
            EXPECT_EQ(projectCode, project.*c.pField) << "the project's value under the project's heading";
            EXPECT_EQ(deviceCode, device.*c.pField) << "the device's value under the device's heading";
        } else {
            EXPECT_EQ(projectCell, project.m_strHwCode);
            EXPECT_EQ(deviceCell, device.m_strHwCode);
        }
        EXPECT_EQ(colour[0], CDeviceSelectGrid::kDifferentColor);
        EXPECT_EQ(colour[1], CDeviceSelectGrid::kDifferentColor);
    }
}

} // namespace

namespace {

// A multi-device project file in memory: the count names devices 1 and 2, the file holds
// device 0 and device 2 only.
void MultiDeviceArchive(CVyArchive& ar, const std::string& first, const std::string& second)
{
    ar.OpenSection("\\Devices");
    // The count is the highest device number, not how many devices there are: device 0 lies in
    // \SingleEngineering and device n in \Device.n. With 2 here and no \Device.1, the chooser
    // meets a gap.
    ar.PutLong("Count", 2);
    ar.OpenSection("\\SingleEngineering");
    ar.PutString("DeviceCode", first);
    ar.OpenSection("\\Device.2");
    ar.PutString("DeviceCode", second);
}

TEST_F(TransferDialogs, TheChooserListsTheDevicesThereAreAndSkipsAMissingOne)
{
    CVyArchive ar;
    CDeviceType q90 = Device(TYPE_QV90), q90p = Device(TYPE_QV90P);
    // Brings the expected texts into the form of the running edition, since the type names are
    // compared with what the grid shows.
    q90.UpdateTexts(devopt::EditionBrisa());
    q90p.UpdateTexts(devopt::EditionBrisa());
    MultiDeviceArchive(ar, q90.m_strHwCode, q90p.m_strHwCode);
    CDeviceChooserDlg dlg;
    std::string path;
    Soon([&] {
        // One heading row plus devices 0 and 2. The first column holds the device number from the
        // file, so the gap stays visible: "0" is followed by "2".
        ASSERT_EQ(dlg.m_grid->GetRows(), 3);
        EXPECT_EQ(dlg.m_grid->GetTextMatrix(1, 0), "0");
        EXPECT_EQ(dlg.m_grid->GetTextMatrix(1, 1), q90.m_strDisplayTexts[DT_TYPE]);
        EXPECT_EQ(dlg.m_grid->GetTextMatrix(2, 0), "2");
        EXPECT_EQ(dlg.m_grid->GetTextMatrix(2, 1), q90p.m_strDisplayTexts[DT_TYPE]);
        // Takes the current cell away, which leaves the grid without a choice.
        dlg.m_grid->setCurrentCell(-1, -1);
        EXPECT_FALSE(dlg.GetDlgItem(IDOK)->isEnabled()) << "nothing chosen";
        // Qt ignores click() on a disabled button, so the dialog must still be open afterwards.
        dlg.GetItem<QPushButton>(IDOK)->click();
        EXPECT_TRUE(dlg.isVisible()) << "OK without a choice does not close";
        dlg.m_grid->setCurrentCell(2, 1);
        EXPECT_TRUE(dlg.GetDlgItem(IDOK)->isEnabled());
        Shot(dlg, "device_chooser");
        dlg.GetItem<QPushButton>(IDOK)->click();
    });
    // Blocks until the queued action has pressed OK, then returns the chosen device's number and
    // puts the path of its section into `path`.
    EXPECT_EQ(dlg.LoadDevices(ar, path, false), 2);
    EXPECT_EQ(path, "\\Device.2");

    // With the first skipped only device 2 is listed; Cancel gives -1.
    CDeviceChooserDlg skip;
    Soon([&] {
        EXPECT_EQ(skip.m_grid->GetRows(), 2);
        skip.GetItem<QPushButton>(IDCANCEL)->click();
    });
    // Cancel needs a value of its own, as 0 already stands for the first device.
    EXPECT_EQ(skip.LoadDevices(ar, path, true), -1);

    // A file without further devices: 0 at once.
    CVyArchive single;
    // There is no \Devices section and thus no count. No action is queued either, so this call
    // must return without opening the dialog, or the test would hang.
    single.OpenSection("\\SingleEngineering");
    single.PutString("DeviceCode", q90.m_strHwCode);
    CDeviceChooserDlg none;
    // Even with the first device to be skipped, the result is 0 and its section, because there is
    // nothing else to choose from.
    EXPECT_EQ(none.LoadDevices(single, path, true), 0);
    EXPECT_EQ(path, "\\SingleEngineering");
}

} // namespace
