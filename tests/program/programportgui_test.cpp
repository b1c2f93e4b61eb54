// The program-port dialogs and the profile editor's program transfers as a user meets them
// (offscreen): the port dialog's rows per port and its checks, the directory dialog's
// selection and deletes, and download, upload and directory against the device emulator's
// program memory of an Hlm unit.
#include "comm/emulatorprocess.h"
#include "common/answermodal.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "program/profile.h"
#include "program/loggerupload.h"
#include "program/loggeruploadsetup.h"
#include "program/profileframe.h"
#include "program/programport.h"
#include "program/programportdlg.h"
#include "ui/document.h"
#include "ui/mdiframewndx.h"
#include "ui/dlgitem.h"
#include "ui/gridcellinfo.h"
#include "ui/progressdlg.h"
#include "ui/vsflexgridx.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Answers the program's questions from a queue and records what was asked, so a test can drive a
// command that would otherwise wait for a user. SetUp installs it and TearDown takes it out.
// Answers are queued before the command that asks, because the question arrives while the command
// is still running.
class CPrompts : public CCorePrompts
{
public:
    // Records the resource id, not the text, so tests compare message ids here and formatted
    // strings in m_texts. Without a queued answer the message is simply acknowledged with OK.
    int AskMessage(unsigned nId, unsigned) override
    {
        m_messages.push_back(nId);
        return Next(kIdOk);
    }
    // An unscripted question is answered with Cancel, so a test that forgets to queue a Yes does
    // not set off a delete or an overwrite.
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return Next(kIdCancel);
    }
    // Leaves the answer queue alone: a warning can appear between two questions without using up
    // an answer. Its text goes into the same list as the questions of AskText, so a count of
    // m_texts covers both.
    int AskWarning(const std::string& text, unsigned nHelpContext) override
    {
        m_texts.push_back(text);
        m_helpContexts.push_back(nHelpContext);
        return kIdOk;
    }
    // Acts as a cancelled choice and leaves the path argument untouched.
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    // The dialog is counted even when the empty m_strSavePath makes it a cancelled one, so a test
    // can tell "asked and cancelled" from "never asked".
    bool ChooseSaveFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        ++m_nSaveDialogs;
        path = m_strSavePath;
        return !path.empty();
    }
    // Hands out the queued answers in order, shared by AskMessage and AskText: with a single Yes
    // queued, whichever of the two asks first gets it, and the next question gets its own
    // fallback.
    int Next(int fallback)
    {
        if (m_answers.empty())
            return fallback;
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    std::deque<int> m_answers;
    std::vector<unsigned> m_messages;
    std::vector<std::string> m_texts;
    // Filled by AskWarning only, so its indexes match those of m_texts only as long as AskText has
    // asked nothing.
    std::vector<unsigned> m_helpContexts;
    int m_nSaveDialogs = 0;
    std::string m_strSavePath; // empty: the file choice is cancelled
};

// The registry section the port dialog loads its record from and saves it to. Tests that need a
// certain record save it here before they create the dialog, since a dialog already open would not
// see it.
constexpr const char* kFrontSection = "Settings\\ModbusRTU\\Front";

// Installs the English texts, the prompts and the progress sink for each test, and builds the
// emulator and the profile window only on request through StartEmulator and OpenFrame. The
// resource module, the prompts, sink 1 and g_ModbusPortSettings are process-wide, so whatever a
// test changes there must be put back before the next one runs.
class ProgramPortGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        SetCorePrompts(&m_prompts);
        platform::SetProgressSink(1, &m_sink);
    }
    // Takes the windows down first, while prompts, texts and sink are still installed for anything
    // they use on the way out, and only then clears the process-wide pointers.
    void TearDown() override
    {
        // Set only by OpenFrame, which creates m_pApp before it, so a main window here means that
        // m_pApp is valid too. Tests of the dialogs alone skip the block.
        if (m_pMain) {
            // An edited profile would give the closing frame a reason to ask about saving, so the
            // flag is cleared before the window goes.
            if (m_pFrame && m_pFrame->GetProfile())
                m_pFrame->GetProfile()->m_bModified = false;
            m_pMain->DestroyWindow();
            // The application must not keep a pointer to the main window beyond the delete on the
            // next line.
            m_pApp->m_pMainWnd = nullptr;
            delete m_pMain;
            // The document has its auto-delete switched off in OpenFrame, so nobody else frees it.
            delete m_pDoc;
            m_pApp.reset();
            // Lets events still pending from the destroyed windows run now rather than in the
            // middle of the next test.
            QApplication::processEvents();
        }
        // Sink and prompts are members of the fixture and die right after this method, so the
        // process-wide pointers to them have to go first.
        platform::SetProgressSink(1, nullptr);
        SetCorePrompts(nullptr);
        SetResourceModule(nullptr);
        g_ModbusPortSettings = CModbusPortSettings();
    }

    // The emulator with an Hlm unit (reading files from `files` when given), and its
    // Ethernet port saved as the front record the port dialog loads.
    void StartEmulator(const std::string& files = {})
    {
        // Unit 1 matches the m_nAddress of 1 below. With a different number the port would ask for
        // a unit the emulator does not have.
        std::vector<std::string> args = {"--unit", "1:HLM", "--tcp"};
        if (!files.empty())
            args.insert(args.end(), {"--files", files});
        ASSERT_TRUE(m_emulator.Start(args)) << m_emulator.Error();
        CModbusPortSettings s;
        // This port puts the address on the line as the unit identifier, so address 1 reaches unit
        // 1. It also leaves the address row of the port dialog editable.
        s.m_nPort = PORT_ETHERNET_VARIANT;
        // The loopback address as a 32-bit number, first octet in the top byte.
        s.m_dwIpAddress = 0x7F000001u;
        // The emulator's port is known only once it has started, so the record cannot be prepared
        // before Start.
        s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        s.m_nAddress = 1;
        s.m_lTimeout = 1000;
        s.m_nRetries = 1;
        // The settings go to two places: the registry for commands that pass through the port
        // dialog, and the global for ports that Put and Get open without any dialog. A test that
        // changes the settings later must do both as well.
        s.Save(kFrontSection);
        g_ModbusPortSettings = s;
        CRegistry::Instance().WriteProfileInt("Settings\\ModbusRTU", "Front", 1);
    }

    // Builds the application, main window, document and profile frame in that order, each needing
    // the one before. The frame starts without a profile, so tests that need one send
    // ID_PROFILE_NEW next.
    void OpenFrame()
    {
        m_pApp = std::make_unique<CWinApp>();
        m_pMain = new CMDIFrameWndX;
        m_pMain->LoadFrame(137);
        m_pApp->m_pMainWnd = m_pMain;
        m_pMain->ShowWindow(SW_SHOW);
        m_pDoc = new CDocument;
        // Keeps the document alive when its frame is destroyed. The download and upload test
        // creates a second frame on the same document, and TearDown deletes it by hand.
        m_pDoc->m_bAutoDelete = false;
        // The frame class is looked up by its name at run time. A null result means the class is
        // not registered under that string.
        const CRuntimeClass* pClass = CRuntimeClass::FromName("CProfileFrame");
        ASSERT_NE(pClass, nullptr);
        m_pFrame = dynamic_cast<CProfileFrame*>(pClass->CreateObject());
        ASSERT_NE(m_pFrame, nullptr);
        m_pFrame->SetOwnerRef(reinterpret_cast<CMDIChildWndX**>(&m_pFrame));
        ASSERT_TRUE(m_pFrame->CreateFrame(m_pDoc, 349));
        m_pFrame->ShowWindow(SW_SHOWMAXIMIZED);
        // Works off the show and layout events, so a command sent next finds the windows in their
        // final state.
        QApplication::processEvents();
    }

    // Asks the frame for the state of a command the way a menu would, without a menu being opened.
    bool Enabled(unsigned nId)
    {
        CCmdUI ui(nId);
        DoCmdUpdate(*m_pFrame, ui);
        return ui.m_bEnabled;
    }
    // Returns only when the command has finished, including the modal dialogs it opens. A test
    // therefore sets up its CModalSteps before the call and checks Handled() after it.
    void Command(unsigned nId) { m_pFrame->OnCmdMsg(nId, ECmdCode::Command, nullptr); }

    // A profile of `segments` segments (the last an end segment).
    static std::unique_ptr<CProfile> MakeProfile(const char* name, int segments, int tracks)
    {
        auto p = std::make_unique<CProfile>();
        p->SetName(name);
        // Start mode 2 goes with m_nStartTime2, which is also where a header read puts the
        // device's start time. So the 75 can be compared directly after a round trip.
        p->m_nStart = 2;
        p->m_nStartTime2 = 75;
        p->m_nStartDay = 2;
        p->m_nRecovery = 1;
        p->m_nRecoveryTime = 30;
        p->m_nCycles = 3;
        p->m_nTracks = tracks;
        // Drops whatever segments a new profile begins with, so the profile ends up with exactly
        // the requested number.
        p->DeleteAllSegments();
        p->InsertSegments(0, segments);
        for (int i = 0; i < segments; ++i) {
            CProfileSegment& s = *p->GetSegment(i);
            // The last segment is always the end type 7, the others alternate between 0 and 3:
            // three segments give 0, 3, 7 and four give 0, 3, 0, 7. A single segment is just the
            // end.
            s.m_nSegmentType = i + 1 == segments ? 7 : (i % 2 == 0 ? 0 : 3);
            s.m_nDuration = 30 * (i + 1);
            s.m_fTarget = 50.0f + 25.0f * static_cast<float>(i);
            s.m_nAutoHold = 1;
            s.m_fAutoHoldBand = 2.0f + static_cast<float>(i);
            s.m_fInfoB2 = 80.0f + static_cast<float>(i);
            s.m_nAutoHold2 = 2;
            s.m_fAutoHoldBand2 = 0.5f * static_cast<float>(i + 1);
            // Sets one of the sixteen event flags, a different one for neighbouring segments. The
            // index wraps, so that segment 16 sets flag 0 again and long filler profiles stay
            // inside the array.
            s.m_abEvent[i % 16] = 1;
            // Has to come after the assignments above: it works on the segment as it stands, and a
            // field set later would be missing from the words that are transferred.
            PackProfileSegment(s, kProfileDeviceCode);
        }
        return p;
    }

    // Writes a program straight through a port of the test's own (the line held open).
    void Put(short slot, CProfile& profile)
    {
        // A new port assumes record variant 1 until it has read the device type, so the type is
        // read before anything is written. Without it a unit switched to variant 2 would get
        // records of the wrong length.
        CProgramPort port;
        short type = 0;
        ASSERT_EQ(port.ReadDeviceType(&type), 0);
        // Holds the line open over the header and the segments. Otherwise each request would open
        // and close it by itself.
        ASSERT_EQ(port.Open(), 0);
        ASSERT_EQ(port.WriteProgramHeader(slot, profile), 0) << m_sink.GetLog();
        // The segments go out in order without an index, since WriteSegment names only the slot. A
        // failed assertion here ends Put but not the calling test, which goes on with a failure
        // recorded.
        for (int i = 0; i < profile.GetSegmentTotal(); ++i)
            ASSERT_EQ(port.WriteSegment(slot, *profile.GetSegment(i)), 0) << m_sink.GetLog();
        port.Close();
    }
    // Reads a program back the same way.
    std::unique_ptr<CProfile> Get(short slot, int maxSegments = 20)
    {
        // As in Put, the device type comes first to settle the record variant. The three
        // conditions below run left to right, and the first failure gives a null result, so
        // callers check the pointer before using it.
        CProgramPort port;
        short type = 0;
        auto p = std::make_unique<CProfile>();
        // Emptied so that the total at the end counts only segments that came from the device.
        p->DeleteAllSegments();
        if (port.ReadDeviceType(&type) != 0 || port.Open() != 0 || port.ReadProgramHeader(slot, *p) != 0)
            return nullptr;
        // Device segments are numbered from 1, and the device refuses a read past the program's
        // end, which is what ends the loop. For a program of three segments reads 1 to 3 succeed,
        // read 4 fails and the total is 3. A program longer than maxSegments comes back cut.
        for (short k = 1; k <= maxSegments; ++k) {
            CProfileSegment s;
            if (port.ReadSegment(slot, k, s) != 0)
                break;
            // Room is made at the end first, then the last segment is filled. The order of the
            // profile is thus the order of the reads.
            p->InsertSegments(p->GetSegmentTotal(), 1);
            p->GetSegment(p->GetSegmentTotal() - 1)->CopyFileFields(s);
        }
        port.Close();
        return p;
    }

    // Answers the port dialog with OK and the directory dialog by choosing a slot.
    static void ChooseSlot(CProgramDirectoryDlg& dialog, int slot)
    {
        // Grid row 0 holds the headings, so slot 5 is row 6.
        dialog.m_grid->SelectRow(slot + 1, false);
        // The selection has to reach the dialog before the click: OK may still be disabled until
        // then, and a click on a disabled button does nothing.
        QApplication::processEvents();
        dialog.GetItem<QPushButton>(IDOK)->click();
    }

    CEmulatorProcess m_emulator;
    CPrompts m_prompts;
    platform::CConsoleProgressSink m_sink;
    std::unique_ptr<CWinApp> m_pApp;
    // These three stay null until OpenFrame runs. TearDown deletes the main window and the
    // document itself, and it uses the frame pointer only to reach the profile.
    CMDIFrameWndX* m_pMain = nullptr;
    CDocument* m_pDoc = nullptr;
    CProfileFrame* m_pFrame = nullptr;
};

// ---- the port dialog ------------------------------------------------------------------------

struct PortCase
{
    // Serves both as the suffix of the test's name and as the end of the screenshot's file name,
    // so it must be unique and made of letters, digits and underscores.
    const char* name;
    int port;
    // Complete list of hidden rows for the port: the test goes over the whole grid, so a row
    // missing here is required to be visible.
    std::vector<int> hidden;
    bool parityEditable, baudEditable, addressEditable;
};
class ModbusPortRows : public ProgramPortGui, public ::testing::WithParamInterface<PortCase>
{
};

TEST_P(ModbusPortRows, PortDecidesRowsAndFixedValues)
{
    const PortCase c = GetParam();
    CModbusPortDlg dialog;
    dialog.SetMode(0);
    ASSERT_TRUE(dialog.Create());
    CVSFlexGridX& grid = *dialog.m_grid;
    // Parity and baud rate start from values other than those the simulation fixes (0 and 19200).
    // The checks further down then prove that choosing the port changed them.
    grid.SetListSelection(CModbusPortRows::ROW_PARITY, 1, 2, false);
    grid.SetListSelection(CModbusPortRows::ROW_BAUD, 1, 9600, false);
    // The test calls the change handler itself after setting a cell from code, as it would be
    // called after a user's edit. It is this call that makes the dialog adapt its rows.
    dialog.OnGridChanged(CModbusPortRows::ROW_BAUD);
    grid.SetListSelection(CModbusPortRows::ROW_PORT, 1, static_cast<uint32_t>(c.port), false);
    dialog.OnGridChanged(CModbusPortRows::ROW_PORT);
    for (int row = 0; row < CModbusPortRows::kRows; ++row) {
        const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), row) != c.hidden.end();
        EXPECT_EQ(grid.GetRowHidden(row), hidden) << "row " << row;
    }
    EXPECT_EQ(grid.IsCellEditable(CModbusPortRows::ROW_PARITY, 1), c.parityEditable);
    EXPECT_EQ(grid.IsCellEditable(CModbusPortRows::ROW_BAUD, 1), c.baudEditable);
    EXPECT_EQ(grid.IsCellEditable(CModbusPortRows::ROW_ADDRESS, 1), c.addressEditable);
    // Ties the background colour to the editing state in both directions: an editable address has
    // this colour, a fixed one must not.
    EXPECT_EQ(grid.GetCellBackColor(CModbusPortRows::ROW_ADDRESS, 1) == 0xC0FFFF, c.addressEditable);
    // Only the simulation forces values of its own, so the other ports are checked for visibility
    // and editing alone.
    if (c.port == PORT_SIMULATION) {
        EXPECT_EQ(grid.GetListSelection(CModbusPortRows::ROW_PARITY, 1), 0u);
        EXPECT_EQ(grid.GetListSelection(CModbusPortRows::ROW_BAUD, 1), 19200u);
        EXPECT_EQ(grid.GetTextMatrix(CModbusPortRows::ROW_PORT, 1), "Simulation");
    }
    dialogtest::SaveScreenshot(dialog, QString("modbusport_%1").arg(c.name));
}

// Row 1 is hidden in all four cases, while row 8 is hidden in exactly the two where the address
// cannot be edited.
INSTANTIATE_TEST_SUITE_P(
    Ports, ModbusPortRows,
    ::testing::Values(PortCase{"com2", 2, {1, 9, 10}, true, true, true},
                      PortCase{"simulation", PORT_SIMULATION, {1, 8, 9, 10}, false, false, false},
                      PortCase{"ethernet", PORT_ETHERNET, {1, 3, 4, 5, 6, 7, 8}, true, true, false},
                      PortCase{"ethernet_tcp", PORT_ETHERNET_VARIANT, {1, 3, 4, 5, 6, 7}, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// "Simulation" is the project's own simulation, port code 0, whose port goes to the relay
// address 98 and takes no address; a record saved with the relay's code 19 for that entry
// shows it, and OK gives port code 0 with the record's own address kept.
TEST_F(ProgramPortGui, SimulationIsTheProjectsOwnSimulation)
{
    CModbusPortSettings saved;
    // Saved with the relay's code on purpose: the dialog has to show this record as the simulation
    // and give it back under the other code.
    saved.m_nPort = PORT_RELAY;
    saved.m_nAddress = 12;
    saved.Save(kFrontSection);
    CRegistry::Instance().WriteProfileInt("Settings\\ModbusRTU", "Front", 1);
    CModbusPortDlg dialog;
    dialog.SetMode(0);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.m_grid->GetTextMatrix(CModbusPortRows::ROW_PORT, 1), "Simulation");
    EXPECT_TRUE(dialog.m_grid->GetRowHidden(CModbusPortRows::ROW_ADDRESS));
    dialog.GetItem<QPushButton>(IDOK)->click();
    EXPECT_EQ(dialog.m_pCurrent->m_nPort, PORT_SIMULATION);
    EXPECT_EQ(dialog.m_pCurrent->m_nAddress, 12);
    // A port takes its settings from the global when it opens, so the dialog's record is copied
    // there by hand.
    g_ModbusPortSettings = *dialog.m_pCurrent;
    CProgramPort port;
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.GetPortIndex(), 18);
    // Here the port code decides: with PORT_RELAY the port would use the record's own address, 12,
    // while the simulation uses 98 whatever the record holds.
    EXPECT_EQ(port.GetDevAddress(), 98);
    port.Close();
}

TEST_F(ProgramPortGui, PortDialogCaptionAndPurposeFollowTheMode)
{
    // Mode 0 is fixed to programs and mode 1 to the logger. Mode 2 leaves both purposes open, and
    // neither button is chosen at first.
    for (int mode : {0, 1, 2}) {
        CModbusPortDlg dialog;
        dialog.SetMode(mode);
        ASSERT_TRUE(dialog.Create());
        const unsigned caption = mode == 0 ? 62856 : mode == 1 ? 62857 : 62855;
        EXPECT_EQ(dialog.windowTitle().toStdString(), LoadResString(caption));
        auto* program = dialog.GetItem<QRadioButton>(IDC_MODBUSPORT_PROGRAM);
        auto* logger = dialog.GetItem<QRadioButton>(IDC_MODBUSPORT_LOGGER);
        EXPECT_EQ(program->isEnabled(), mode != 1);
        EXPECT_EQ(logger->isEnabled(), mode != 0);
        EXPECT_EQ(program->isChecked(), mode == 0);
        EXPECT_EQ(logger->isChecked(), mode == 1);
        // Done for one mode only.
        if (mode == 0)
            dialogtest::ExpectTextsInEveryLanguage(dialog);
    }
}

class ModbusPortAddress : public ProgramPortGui, public ::testing::WithParamInterface<int>
{
};

TEST_P(ModbusPortAddress, AddressOutsideTheRangeIsRefused)
{
    const int address = GetParam();
    // Written out here rather than asked from the dialog, so the test fixes the range
    // independently of the code it checks.
    const bool good = address >= 1 && address <= 247;
    CModbusPortDlg dialog;
    dialog.SetMode(0);
    ASSERT_TRUE(dialog.Create());
    // A serial port code, for which the address row can be edited. The simulation would take no
    // address at all.
    dialog.m_grid->SetListSelection(CModbusPortRows::ROW_PORT, 1, 3, false);
    dialog.OnGridChanged(CModbusPortRows::ROW_PORT);
    dialog.m_grid->SetCellText(CModbusPortRows::ROW_ADDRESS, 1, std::to_string(address));
    dialog.OnGridChanged(CModbusPortRows::ROW_ADDRESS);
    // Called directly instead of through the button. On a refusal it returns with the dialog still
    // there, so the grid can be examined afterwards.
    dialog.accept();
    CLocString refusal;
    refusal.FormatRes(61715, 1, 247);
    if (good) {
        EXPECT_TRUE(m_prompts.m_texts.empty());
        CModbusPortSettings saved;
        // Loaded into a fresh record from the registry, which shows that OK stored the address and
        // did not just keep it in the dialog.
        saved.Load(kFrontSection);
        EXPECT_EQ(saved.m_nAddress, address);
        EXPECT_EQ(saved.m_nPort, 3);
    } else {
        ASSERT_EQ(m_prompts.m_texts.size(), 1u);
        EXPECT_EQ(m_prompts.m_texts[0], refusal);
        EXPECT_NE(refusal.find("247"), std::string::npos);
        // A warning whose help is the address topic.
        EXPECT_EQ(m_prompts.m_helpContexts, (std::vector<unsigned>{61714}));
        // After the refusal the cursor stands on the row that has to be corrected.
        EXPECT_EQ(dialog.m_grid->currentRow(), CModbusPortRows::ROW_ADDRESS);
    }
}

// Both ends of the range and their neighbours just outside it.
INSTANTIATE_TEST_SUITE_P(Addresses, ModbusPortAddress, ::testing::Values(0, 248, 1, 247));

// Mended: the dialog offered address 0 (stored there by the interface dialog, which keeps
// 0 for the front interface) and then refused it. An address the port cannot take is
// replaced by the project's interface address, else 1, and OK takes it.
TEST_F(ProgramPortGui, AnAddressThePortCannotTakeIsReplacedByTheProjects)
{
    // The fixture does not reset the interface settings, so the test keeps the address and
    // restores it at the end.
    const int16_t nKept = g_InterfaceSettings.m_nAddress;
    // Each case gives the stored address, the project's address and the one the dialog must offer.
    // 0 with 7 gives 7; 0 with 0 and 300 with 248 give 1, as neither number lies within 1 to 247;
    // 12 with 7 stays 12, because a usable stored address wins over the project's.
    struct SCase
    {
        int nStored, nProject;
        const char* pszOffered;
    } const cases[] = {{0, 7, "7"}, {0, 0, "1"}, {300, 248, "1"}, {12, 7, "12"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.nStored) + " stored, " + std::to_string(c.nProject) + " in the project");
        CModbusPortSettings stored;
        stored.m_nAddress = static_cast<int16_t>(c.nStored);
        stored.m_nPort = 3;
        stored.Save(kFrontSection);
        CRegistry::Instance().WriteProfileInt("Settings\\ModbusRTU", "Front", 1);
        g_InterfaceSettings.m_nAddress = static_cast<int16_t>(c.nProject);
        // Cleared in each round, so a warning from an earlier case cannot fail a later one.
        m_prompts.m_texts.clear();
        CModbusPortDlg dialog;
        dialog.SetMode(0);
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(dialog.m_grid->GetTextMatrix(CModbusPortRows::ROW_ADDRESS, 1), c.pszOffered);
        dialog.accept();
        EXPECT_TRUE(m_prompts.m_texts.empty()) << "the address offered is refused";
        // A refused address would leave the dialog open without this result, so it confirms that
        // the offered address went through.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    g_InterfaceSettings.m_nAddress = nKept;
}

TEST(ModbusPortList, FriendlyNamesGiveTextAndNumber)
{
    using E = std::pair<int, std::string>;
    // The number comes from the digits after COM, and the words before it only decide whether
    // "(USB)" is added. For ttyS0 the number is one more than the digit, so that it counts from 1
    // as well.
    EXPECT_EQ(CModbusPortRows::PortEntry("Communications Port (COM1)"), E(1, "COM1"));
    EXPECT_EQ(CModbusPortRows::PortEntry("USB Serial Port (COM12)"), E(12, "COM12 (USB)"));
    EXPECT_EQ(CModbusPortRows::PortEntry("COM7"), E(7, "COM7"));
    EXPECT_EQ(CModbusPortRows::PortEntry("ttyS0"), E(1, "ttyS0"));
    const auto list = CModbusPortRows::PortList(nullptr);
    // Eight entries ending with COM8, then the simulation and the two Ethernet ports, make eleven.
    // The indexes below depend on that order.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[7], E(8, "COM8"));
    EXPECT_EQ(list[8], E(PORT_SIMULATION, "Simulation"));
    EXPECT_EQ(list[9].first, PORT_ETHERNET);
    EXPECT_EQ(list[10].first, PORT_ETHERNET_VARIANT);
}

// ---- the directory dialog ---------------------------------------------------------------------

// The port dialog with every port and every choice of its lists, and the directory with
// names of the full sixteen characters: no caption or value is cut, in English and German.
TEST_F(ProgramPortGui, NoPortOrDirectoryTextIsCutInEitherLanguage)
{
    for (const char letter : {'E', 'G'}) {
        SCOPED_TRACE(letter);
        // Changed before the dialogs are created, because they take their texts from the module
        // installed at that moment.
        SetResourceModule(dialogtest::LoadLanguage(letter));
        for (int mode : {0, 1, 2}) {
            CModbusPortDlg dialog;
            dialog.SetMode(mode);
            ASSERT_TRUE(dialog.Create());
            // The grid has to be shown and laid out before its cells can be measured for cut text.
            dialog.show();
            CVSFlexGridX& grid = *dialog.m_grid;
            // One serial port and the three special ones, since each of them shows a different set
            // of rows.
            for (const int port : {2, static_cast<int>(PORT_SIMULATION), static_cast<int>(PORT_ETHERNET),
                                   static_cast<int>(PORT_ETHERNET_VARIANT)}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + " port " + std::to_string(port));
                grid.SetListSelection(CModbusPortRows::ROW_PORT, 1, static_cast<uint32_t>(port), false);
                dialog.OnGridChanged(CModbusPortRows::ROW_PORT);
                for (const int row :
                     {CModbusPortRows::ROW_INTERFACE, CModbusPortRows::ROW_PARITY, CModbusPortRows::ROW_BAUD}) {
                    const CGridCellInfo* cell = grid.GetCellRecord(row, 1);
                    ASSERT_NE(cell, nullptr) << row;
                    for (const auto& [id, text] : cell->GetListItems()) {
                        grid.SetListSelection(row, 1, id, false);
                        // Gives the grid a chance to lay out the new value before it is measured.
                        QApplication::processEvents();
                        // Compared with an empty list rather than by its size, so a failure prints
                        // the cells that are cut.
                        EXPECT_EQ(testutil::CutCells(grid), std::vector<std::string>()) << text;
                    }
                }
            }
        }
        CProgramSlot dir[CProgramPort::kSlots];
        for (int i = 0; i < CProgramPort::kSlots; ++i) {
            // Odd slots carry a name of sixteen wide letters and even slots are empty, so both
            // kinds of row are measured.
            dir[i].m_nFlag = i % 2;
            dir[i].m_strName = i % 2 ? "WWWWWWWWWWWWWWWW" : "---";
        }
        for (int mode : {0, 1}) {
            CProgramDirectoryDlg dialog;
            dialog.m_pDirectory = dir;
            dialog.m_nMode = mode;
            ASSERT_TRUE(dialog.Create());
            dialog.show();
            QApplication::processEvents();
            EXPECT_EQ(testutil::CutCells(*dialog.m_grid), std::vector<std::string>()) << "directory";
        }
    }
}

TEST_F(ProgramPortGui, ReadModeAcceptsOnlySlotsWithAProgram)
{
    CProgramSlot dir[CProgramPort::kSlots];
    for (int i = 0; i < CProgramPort::kSlots; ++i) {
        // Slot 4 is the only one with a program; it appears in grid row 5 because of the heading
        // row.
        dir[i].m_nFlag = i == 4 ? 1 : 0;
        dir[i].m_strName = i == 4 ? "Anneal" : "---";
    }
    CProgramDirectoryDlg dialog;
    dialog.m_pDirectory = dir;
    dialog.m_nMode = 1;
    dialog.m_nStatus = 321;
    ASSERT_TRUE(dialog.Create());
    auto* ok = dialog.GetItem<QPushButton>(IDOK);
    // Reading needs a program to be chosen, so OK stays disabled until a row with one is selected.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.GetItem<QLineEdit>(IDC_PROGDIR_STATUS)->text(), "321");
    EXPECT_EQ(dialog.m_grid->GetTextMatrix(5, 1), "Anneal");
    // Row 3 is slot 2, which is empty: the dialog takes the selection back, and 0, the heading
    // row, stands for no choice.
    dialog.m_grid->SelectRow(3, false);
    QApplication::processEvents();
    EXPECT_EQ(dialog.m_nSelected, 0);
    EXPECT_FALSE(dialog.m_grid->IsRowSelected(3));
    EXPECT_FALSE(ok->isEnabled());
    dialog.m_grid->SelectRow(5, false);
    QApplication::processEvents();
    // m_nSelected is a grid row, whereas m_nResult further down is the slot: row 5 gives result 4.
    EXPECT_EQ(dialog.m_nSelected, 5);
    EXPECT_TRUE(ok->isEnabled());
    dialogtest::SaveScreenshot(dialog, "programdirectory_read");
    ok->click();
    EXPECT_EQ(dialog.m_nResult, 4);
}

TEST_F(ProgramPortGui, DeletingTheLastProgramDisablesBothDeletes)
{
    StartEmulator();
    auto profile = MakeProfile("Temper", 3, 1);
    Put(3, *profile);
    CProgramPort port;
    short status = 0;
    ASSERT_TRUE(port.ReadDirectory(&status)) << m_sink.GetLog();
    CProgramSlot dir[CProgramPort::kSlots];
    // The dialog marks deleted slots in the table it is given. The copy keeps those changes apart
    // from the port's own table, which GetDirectory gives out read-only, and lets the test look at
    // them.
    std::copy(port.GetDirectory(), port.GetDirectory() + CProgramPort::kSlots, dir);
    CProgramDirectoryDlg dialog;
    dialog.m_pDirectory = dir;
    dialog.m_nMode = 0;
    dialog.m_nStatus = status;
    ASSERT_TRUE(dialog.Create());
    auto* del = dialog.GetItem<QPushButton>(IDC_PROGDIR_DELETE);
    auto* delAll = dialog.GetItem<QPushButton>(IDC_PROGDIR_DELETE_ALL);
    // Deleting all needs only some used slot, deleting one also needs a selected row.
    EXPECT_TRUE(delAll->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    EXPECT_TRUE(dialog.GetItem<QPushButton>(IDCANCEL)->isHidden());
    dialog.m_grid->SelectRow(4, false);
    QApplication::processEvents();
    EXPECT_TRUE(del->isEnabled());
    dialogtest::SaveScreenshot(dialog, "programdirectory_manage");
    // Queued before the click, because the question is asked during it and would otherwise be
    // answered with Cancel.
    m_prompts.m_answers = {CCorePrompts::kIdYes};
    del->click();
    CLocString question;
    question.FormatRes(63147, 3);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], question);
    // The dialog updates the table and the grid row once the device has accepted the delete, and
    // with no used slot left both delete buttons go off.
    EXPECT_EQ(dir[3].m_nFlag, 0);
    EXPECT_EQ(dialog.m_grid->GetTextMatrix(4, 1), "---");
    EXPECT_FALSE(del->isEnabled());
    EXPECT_FALSE(delAll->isEnabled());
    // The status is the number of free segments: the three-segment program left 497 of 500, and
    // its delete gives the three back.
    EXPECT_EQ(dialog.GetItem<QLineEdit>(IDC_PROGDIR_STATUS)->text(), "500");
    EXPECT_EQ(m_emulator.LogLines({"program request DP program 3"}).size(), 1u);
}

// ---- the frame's transfers ------------------------------------------------------------------------

TEST_F(ProgramPortGui, TransferCommandsWithoutAProfile)
{
    // No emulator is started, as only the state of the commands is checked. Upload and directory
    // work without a profile, while a download needs one to send.
    OpenFrame();
    EXPECT_FALSE(Enabled(CProfileFrame::ID_PROFILE_DOWNLOAD));
    EXPECT_TRUE(Enabled(CProfileFrame::ID_PROFILE_UPLOAD));
    EXPECT_TRUE(Enabled(CProfileFrame::ID_PROFILE_DIRECTORY));
    Command(CProfileFrame::ID_PROFILE_NEW);
    EXPECT_TRUE(Enabled(CProfileFrame::ID_PROFILE_DOWNLOAD));
}

// Mended: Device > Program Directory and Read from Device of the profile editor opened the
// port dialog for the data logger ("Purpose: Data logger" chosen, "Program transfer"
// greyed), and all three were titled for parameters. Each is titled for its command, and
// its purpose is the program transfer; no empty row sits between the interface and the
// port. Cancel ends the command without a transfer.
TEST_F(ProgramPortGui, EachProfileCommandTitlesThePortDialogAndTransfersPrograms)
{
    OpenFrame();
    // Gives the download something to send. Without a profile that command is disabled.
    Command(CProfileFrame::ID_PROFILE_NEW);
    const struct
    {
        unsigned command;
        unsigned title;
        const char* shot;
    } rows[] = {{CProfileFrame::ID_PROFILE_DOWNLOAD, 63525, "modbusport_profile_download"},
                {CProfileFrame::ID_PROFILE_UPLOAD, 63526, "modbusport_profile_upload"},
                {CProfileFrame::ID_PROFILE_DIRECTORY, 63109, "modbusport_profile_directory"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shot);
        // Without this check a missing text would be compared as an empty string with a possibly
        // empty title.
        ASSERT_FALSE(LoadResString(row.title).empty());
        testutil::CModalSteps steps({[&](QWidget* w) {
            auto* d = dynamic_cast<CModbusPortDlg*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle().toStdString(), LoadResString(row.title));
            auto* program = d->GetItem<QRadioButton>(IDC_MODBUSPORT_PROGRAM);
            auto* logger = d->GetItem<QRadioButton>(IDC_MODBUSPORT_LOGGER);
            EXPECT_TRUE(program->isChecked());
            EXPECT_TRUE(program->isEnabled());
            EXPECT_FALSE(logger->isChecked());
            EXPECT_FALSE(logger->isEnabled());
            EXPECT_EQ(d->m_grid->GetTextMatrix(CModbusPortRows::ROW_INTERFACE, 0), LoadResString(62230));
            EXPECT_TRUE(d->m_grid->GetRowHidden(CModbusPortRows::ROW_EMPTY));
            EXPECT_FALSE(d->m_grid->GetRowHidden(CModbusPortRows::ROW_PORT));
            dialogtest::SaveScreenshot(*d, row.shot);
            // Comes last in the step, since the click closes the dialog the checks above look at.
            d->GetItem<QPushButton>(IDCANCEL)->click();
        }});
        Command(row.command);
        // Exactly one dialog: after Cancel the directory dialog must not follow.
        EXPECT_EQ(steps.Handled(), 1u);
    }
    EXPECT_FALSE(m_sink.IsOpen()) << "a cancelled port dialog transfers nothing";
}

TEST_F(ProgramPortGui, DownloadThenUploadKeepsEveryTransferField)
{
    StartEmulator();
    // Switches the unit to record variant 2, the one that carries the second track. It is done
    // before the first transfer, so the port finds it when it reads the device type.
    m_emulator.Ok("ident 1 2 3");
    OpenFrame();
    Command(CProfileFrame::ID_PROFILE_NEW);
    auto original = MakeProfile("Two tracks", 3, 2);
    *m_pFrame->GetProfile() = *original;
    {
        // One function per modal dialog, called in the order in which they open: first the port,
        // then the directory.
        testutil::CModalSteps steps({[](QWidget* w) {
                                         auto* d = dynamic_cast<CModbusPortDlg*>(w);
                                         ASSERT_NE(d, nullptr);
                                         dialogtest::SaveScreenshot(*d, "modbusport_download");
                                         d->GetItem<QPushButton>(IDOK)->click();
                                     },
                                     [](QWidget* w) {
                                         auto* d = dynamic_cast<CProgramDirectoryDlg*>(w);
                                         ASSERT_NE(d, nullptr);
                                         // Mode 2 is the choice of a slot to write to, where an
                                         // empty slot can be chosen as well.
                                         EXPECT_EQ(d->m_nMode, 2);
                                         ChooseSlot(*d, 5);
                                     }});
        Command(CProfileFrame::ID_PROFILE_DOWNLOAD);
        EXPECT_EQ(steps.Handled(), 2u);
    }
    EXPECT_EQ(m_sink.GetPos(), 200) << m_sink.GetLog();
    // The window named the command and ended saying the transfer was complete (it said
    // nothing of the kind, and its title line was left from before).
    const auto prompt = [](unsigned nCommand) {
        // The command's resource text can hold several lines, of which the window's title line
        // shows the first. Without a line break, find gives npos and the whole text is kept.
        const std::string text = LoadResString(nCommand);
        return text.substr(0, text.find('\n'));
    };
    EXPECT_EQ(m_sink.GetCaption(), LoadResString(63525));
    EXPECT_EQ(m_sink.GetTitle(), prompt(CProfileFrame::ID_PROFILE_DOWNLOAD));
    EXPECT_EQ(m_sink.GetInfo(), LoadResString(62240));
    EXPECT_EQ(m_sink.GetLastMessage(), LoadResString(62240) + "\n");
    // Three segments of 16 words each: the record length of variant 2 shows that the second track
    // really went out.
    EXPECT_EQ(m_emulator.LogLines({"program request WS program 5", "count 16 "}).size(), 3u);
    // A new frame uploads the program.
    m_pFrame->GetProfile()->m_bModified = false;
    m_pFrame->DestroyWindow();
    // Lets the old frame finish going away before m_pFrame is used for the new one.
    QApplication::processEvents();
    m_pFrame = nullptr;
    const CRuntimeClass* pClass = CRuntimeClass::FromName("CProfileFrame");
    m_pFrame = dynamic_cast<CProfileFrame*>(pClass->CreateObject());
    m_pFrame->SetOwnerRef(reinterpret_cast<CMDIChildWndX**>(&m_pFrame));
    // The same document serves the second frame, which is possible only because it is not deleted
    // with the first. The new frame has no profile, so whatever it shows later came from the
    // device.
    ASSERT_TRUE(m_pFrame->CreateFrame(m_pDoc, 349));
    m_pFrame->ShowWindow(SW_SHOWMAXIMIZED);
    {
        testutil::CModalSteps steps({[](QWidget* w) { dynamic_cast<CDialog*>(w)->GetItem<QPushButton>(IDOK)->click(); },
                                     [](QWidget* w) {
                                         auto* d = dynamic_cast<CProgramDirectoryDlg*>(w);
                                         ASSERT_NE(d, nullptr);
                                         EXPECT_EQ(d->m_nMode, 1);
                                         // Slot 5 in row 6, with the name written by the download.
                                         EXPECT_EQ(d->m_grid->GetTextMatrix(6, 1), "Two tracks");
                                         ChooseSlot(*d, 5);
                                     }});
        Command(CProfileFrame::ID_PROFILE_UPLOAD);
        EXPECT_EQ(steps.Handled(), 2u);
    }
    EXPECT_EQ(m_sink.GetCaption(), LoadResString(63526));
    EXPECT_EQ(m_sink.GetTitle(), prompt(CProfileFrame::ID_PROFILE_UPLOAD));
    EXPECT_EQ(m_sink.GetInfo(), LoadResString(62240));
    CProfile* up = m_pFrame->GetProfile();
    ASSERT_NE(up, nullptr);
    EXPECT_STREQ(up->m_szName, "Two tracks");
    EXPECT_EQ(up->m_nStart, 2);
    EXPECT_EQ(up->m_nStartTime2, 75);
    EXPECT_EQ(up->m_nStartDay, 2);
    EXPECT_EQ(up->m_nRecovery, 1);
    EXPECT_EQ(up->m_nRecoveryTime, 30);
    EXPECT_EQ(up->m_nCycles, 3);
    EXPECT_EQ(up->m_nTracks, 2);
    ASSERT_EQ(up->GetSegmentCount(), 3);
    ASSERT_EQ(up->GetSegmentTotal(), 3);
    for (int i = 0; i < 3; ++i) {
        // Compared with the test's own copy; the first frame and its profile no longer exist.
        const CProfileSegment& a = *original->GetSegment(i);
        const CProfileSegment& b = *up->GetSegment(i);
        EXPECT_EQ(b.m_nSegmentType, a.m_nSegmentType) << i;
        EXPECT_EQ(b.m_fInfoA, a.m_fInfoA) << i;
        EXPECT_EQ(b.m_fInfoB, a.m_fInfoB) << i;
        EXPECT_EQ(b.m_nAutoHold, a.m_nAutoHold) << i;
        EXPECT_EQ(b.m_fAutoHoldBand, a.m_fAutoHoldBand) << i;
        EXPECT_EQ(b.m_nEvents, a.m_nEvents) << i;
        EXPECT_EQ(b.m_fInfoB2, a.m_fInfoB2) << i;
        EXPECT_EQ(b.m_nAutoHold2, a.m_nAutoHold2) << i;
        EXPECT_EQ(b.m_fAutoHoldBand2, a.m_fAutoHoldBand2) << i;
        // The editor's own fields of the ramps and holds come back from the transfer words.
        if (a.m_nSegmentType == 0 || a.m_nSegmentType == 3) {
            EXPECT_EQ(b.m_nDuration, a.m_nDuration) << i;
        }
        // A target is compared for type 0 only. Of the three segments the first is checked for
        // duration and target, the second (type 3) for duration, and the end segment for neither.
        if (a.m_nSegmentType == 0) {
            EXPECT_EQ(b.m_fTarget, a.m_fTarget) << i;
        }
    }
    // A profile read from the device is not in any file yet, so it counts as unsaved.
    EXPECT_TRUE(up->m_bModified);
    EXPECT_NE(m_pFrame->windowTitle().toStdString().find("[Two tracks]"), std::string::npos);
}

// The program window as the user sees it at the end of a write: a write that went through
// leaves the full bar, the complete text in the info line and the log, and OK to close the
// window (it closed on its own, with part of the bar and no final word); a write whose
// directory read found no device says the failure there, not "Please wait.".
TEST_F(ProgramPortGui, AWriteEndsWithItsOutcomeInTheProgramWindow)
{
    StartEmulator();
    OpenFrame();
    // Replaces the fixture's sink with a real window. It is a local of the test, so the sink has
    // to be switched back before the test ends.
    CProgressDlg window;
    platform::SetProgressSink(1, &window);
    struct SShown
    {
        bool open = false, barFull = false, okEnabled = false;
        std::string info, log;
    };
    // Takes a snapshot of the window's controls. With the window closed it returns the defaults,
    // and the caller fails on "open" instead of touching missing controls.
    auto shown = [&window] {
        SShown s;
        QDialog* w = window.GetWindow();
        s.open = w != nullptr;
        if (!w)
            return s;
        // A bar with an empty range also has equal ends, so it does not count as full.
        if (auto* bar = dynamic_cast<QProgressBar*>(GetDlgItem(w, IDC_PROGRESS_BAR)))
            s.barFull = bar->maximum() > bar->minimum() && bar->value() == bar->maximum();
        if (auto* info = dynamic_cast<QLabel*>(GetDlgItem(w, IDC_PROGRESS_INFO)))
            s.info = info->text().toStdString();
        if (auto* ok = dynamic_cast<QPushButton*>(GetDlgItem(w, IDC_PROGRESS_OK)))
            s.okEnabled = ok->isEnabled();
        s.log = window.GetLogText();
        return s;
    };
    // Runs one download into slot 4 and returns how many dialogs were answered, 2 for a transfer
    // that got as far as the directory.
    auto write = [this] {
        testutil::CModalSteps steps({[](QWidget* w) { dynamic_cast<CDialog*>(w)->GetItem<QPushButton>(IDOK)->click(); },
                                     [](QWidget* w) { ChooseSlot(*dynamic_cast<CProgramDirectoryDlg*>(w), 4); }});
        Command(CProfileFrame::ID_PROFILE_DOWNLOAD);
        return steps.Handled();
    };
    Command(CProfileFrame::ID_PROFILE_NEW);
    *m_pFrame->GetProfile() = *MakeProfile("Whole", 4, 1);
    ASSERT_EQ(write(), 2u);
    const std::string complete = LoadResString(62240);
    SShown s = shown();
    ASSERT_TRUE(s.open) << "the window stays for the user to close";
    EXPECT_TRUE(s.barFull);
    EXPECT_EQ(s.info, complete);
    std::string log = s.log;
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    // Takes the end of the log in the length of the expected text. The smaller of the two lengths
    // keeps the start from going below zero: a log that is too short is compared whole and fails
    // normally.
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), complete.size())), complete) << s.log;
    EXPECT_TRUE(s.okEnabled);
    EXPECT_EQ(m_emulator.LogLines({"program request WS program 4"}).size(), 4u);
    // The first run's window is closed so that the next snapshot can only show the second run.
    window.Close();

    // No device behind the port: the failure, not "Please wait.", is the window's last word.
    m_emulator.Stop();
    // A short timeout without retries, so the attempt to reach the stopped emulator ends quickly.
    g_ModbusPortSettings.m_lTimeout = 200;
    g_ModbusPortSettings.m_nRetries = 0;
    // The port dialog loads its record from the registry, so changing the global alone would have
    // no effect on the command.
    g_ModbusPortSettings.Save(kFrontSection);
    // Only the port dialog is expected: without an answer from the device there is no directory to
    // choose from.
    testutil::CModalSteps steps({[](QWidget* w) { dynamic_cast<CDialog*>(w)->GetItem<QPushButton>(IDOK)->click(); }});
    Command(CProfileFrame::ID_PROFILE_DOWNLOAD);
    EXPECT_EQ(steps.Handled(), 1u);
    s = shown();
    ASSERT_TRUE(s.open);
    EXPECT_NE(s.info, LoadResString(62559));
    EXPECT_FALSE(s.info.empty());
    // The info line and the log must agree, so the reason can still be read when the user looks
    // through the log.
    EXPECT_NE(s.log.find(s.info), std::string::npos) << s.info << " | " << s.log;
    EXPECT_TRUE(s.okEnabled);
    window.Close();
    platform::SetProgressSink(1, &m_sink);
}

TEST_F(ProgramPortGui, DownloadWithoutRoomWritesTheOldProgramBack)
{
    StartEmulator();
    auto old = MakeProfile("Old", 3, 1);
    Put(0, *old);
    auto filler = MakeProfile("Filler", 250, 1);
    Put(1, *filler);
    // Chosen so that the new program misses by one segment: 3 + 250 + 241 = 494 leaves 6 of 500
    // free, and deleting the old program in slot 0 makes 9, too few for ten.
    auto filler2 = MakeProfile("Filler", 241, 1);
    Put(2, *filler2);
    OpenFrame();
    Command(CProfileFrame::ID_PROFILE_NEW);
    *m_pFrame->GetProfile() = *MakeProfile("Ten", 10, 1);
    // Meant for the question about overwriting slot 0. The later message about the missing room
    // finds the queue empty and gets OK.
    m_prompts.m_answers = {CCorePrompts::kIdYes};
    testutil::CModalSteps steps(
        {[](QWidget* w) { dynamic_cast<CDialog*>(w)->GetItem<QPushButton>(IDOK)->click(); },
         [](QWidget* w) { ChooseSlot(*dynamic_cast<CProgramDirectoryDlg*>(w), 0); }});
    Command(CProfileFrame::ID_PROFILE_DOWNLOAD);
    ASSERT_EQ(steps.Handled(), 2u);
    CLocString question;
    question.FormatRes(63153, 0);
    ASSERT_FALSE(m_prompts.m_texts.empty());
    EXPECT_EQ(m_prompts.m_texts[0], question);
    EXPECT_EQ(m_prompts.m_messages, std::vector<unsigned>{63148});
    // The profile was not sent: the window says why, not that the transfer is complete.
    EXPECT_EQ(m_sink.GetInfo(), LoadResString(63148));
    EXPECT_EQ(m_sink.GetLog().find(LoadResString(62240)), std::string::npos) << m_sink.GetLog();
    auto back = Get(0);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_szName, "Old");
    EXPECT_EQ(back->GetSegmentTotal(), 3);
    // Three writes from Put and three from writing the old program back. No segment of the new
    // profile was sent.
    EXPECT_EQ(m_emulator.LogLines({"program request WS program 0"}).size(), 6u);
}

TEST_F(ProgramPortGui, FailedDownloadWritesTheDeletedProgramBack)
{
    StartEmulator();
    auto old = MakeProfile("Old", 3, 1);
    // The program that must survive. The download deletes it first to make way for the new one.
    Put(7, *old);
    OpenFrame();
    Command(CProfileFrame::ID_PROFILE_NEW);
    *m_pFrame->GetProfile() = *MakeProfile("Broken", 4, 1);
    // A segment no device takes: the new program fails after its first segment.
    m_pFrame->GetProfile()->GetSegment(1)->m_nSegmentType = 9;
    m_pFrame->GetProfile()->GetSegment(2)->m_nSegmentType = 0;
    m_prompts.m_answers = {CCorePrompts::kIdYes};
    testutil::CModalSteps steps(
        {[](QWidget* w) { dynamic_cast<CDialog*>(w)->GetItem<QPushButton>(IDOK)->click(); },
         [](QWidget* w) { ChooseSlot(*dynamic_cast<CProgramDirectoryDlg*>(w), 7); }});
    Command(CProfileFrame::ID_PROFILE_DOWNLOAD);
    ASSERT_EQ(steps.Handled(), 2u);
    // The log keeps both texts, while the info line checked below holds only the later one.
    EXPECT_NE(m_sink.GetLog().find(LoadResString(63118)), std::string::npos);
    EXPECT_NE(m_sink.GetLog().find(LoadResString(63117)), std::string::npos) << m_sink.GetLog();
    EXPECT_EQ(m_sink.GetInfo(), LoadResString(63117)) << "the last word of the window";
    auto back = Get(7);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_szName, "Old");
    // Three segments under the old name show that nothing of the broken program, not even its
    // accepted first segment, remained in the slot.
    EXPECT_EQ(back->GetSegmentTotal(), 3);
}

TEST_F(ProgramPortGui, UploadStopsWhenTheSaveWasCancelled)
{
    StartEmulator();
    auto stored = MakeProfile("Device", 2, 1);
    Put(1, *stored);
    OpenFrame();
    Command(CProfileFrame::ID_PROFILE_NEW);
    CProfile& current = *m_pFrame->GetProfile();
    current.SetName("Mine");
    // The modified flag is what makes the upload ask about saving before it replaces the profile.
    current.m_bModified = true;
    // Yes to saving, then the file choice is cancelled.
    m_prompts.m_answers = {CCorePrompts::kIdYes};
    testutil::CModalSteps steps(
        {[](QWidget* w) { dynamic_cast<CDialog*>(w)->GetItem<QPushButton>(IDOK)->click(); },
         [](QWidget* w) { ChooseSlot(*dynamic_cast<CProgramDirectoryDlg*>(w), 1); }});
    Command(CProfileFrame::ID_PROFILE_UPLOAD);
    ASSERT_EQ(steps.Handled(), 2u);
    EXPECT_EQ(m_prompts.m_nSaveDialogs, 1);
    EXPECT_STREQ(m_pFrame->GetProfile()->m_szName, "Mine");
    EXPECT_TRUE(m_pFrame->GetProfile()->m_bModified);
    // The upload stopped before the first request for the program's header, so the device was
    // asked for nothing but its directory.
    EXPECT_TRUE(m_emulator.LogLines({"program request RP"}).empty());
}

TEST_F(ProgramPortGui, DeviceReadStopsAtTheSegmentLimit)
{
    StartEmulator();
    // A program of 256 ramps and no end segment.
    auto endless = MakeProfile("Endless", 2, 1);
    // Written by hand instead of with Put, because Put sends a profile's own segments and this
    // program must lack the end segment.
    CProgramPort writer;
    short type = 0;
    ASSERT_EQ(writer.ReadDeviceType(&type), 0);
    ASSERT_EQ(writer.Open(), 0);
    ASSERT_EQ(writer.WriteProgramHeader(0, *endless), 0);
    // Only the first segment is used, sent 256 times. The device appends each one, as the request
    // carries no segment number.
    CProfileSegment ramp = *endless->GetSegment(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(writer.WriteSegment(0, ramp), 0);
    writer.Close();
    OpenFrame();
    testutil::CModalSteps steps({[](QWidget* w) { dynamic_cast<CDialog*>(w)->GetItem<QPushButton>(IDOK)->click(); },
                                 [](QWidget* w) {
                                     auto* d = dynamic_cast<CProgramDirectoryDlg*>(w);
                                     ASSERT_NE(d, nullptr);
                                     EXPECT_EQ(d->m_nMode, 0);
                                     EXPECT_EQ(d->m_grid->GetTextMatrix(1, 1), "Endless");
                                     d->GetItem<QPushButton>(IDOK)->click();
                                 }});
    Command(CProfileFrame::ID_PROFILE_DIRECTORY);
    ASSERT_EQ(steps.Handled(), 2u);
    // The frame has its port from the directory command just run, and DeviceRead below works on
    // that port.
    ASSERT_NE(m_pFrame->GetPort(), nullptr);
    CProgramPort& port = *m_pFrame->GetPort();
    ASSERT_EQ(port.Open(), 0);
    CProfile read;
    // Emptied so that the comparison below sees only what DeviceRead itself reports.
    m_sink.SetLogText("");
    EXPECT_FALSE(m_pFrame->DeviceRead(0, read));
    port.Close();
    EXPECT_EQ(m_sink.GetLog(), LoadResString(63119) + "\n");
    // The read gives up after segment 255 although the device holds one more. Without the limit, a
    // program with no end segment would be read on until the device refused.
    EXPECT_EQ(m_emulator.LogLines({"program request RS program 0"}).size(), 255u);
}

// ---- the data-logger upload in its windows ------------------------------------------------------

// The port dialog in its data-logger mode, then the second progress window: its button
// says "Cancel" while the memory is read and "OK" when the files are written; the log names
// the CSV file; the user's OK ends the upload.
TEST_F(ProgramPortGui, LoggerUploadRunsBehindTheProgressWindow)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's files. The environment
    // variable must be set, as the path is built from it directly.
    const fs::path dir = fs::path(getenv("VASKORA_CONFIG_DIR")) / ("loggergui-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    StartEmulator(dir.string());
    {
        // One record at the ring's start: 21.5 on PV1 (04 29 45 37 98 00 41 AC 00 00 AA).
        std::vector<uint8_t> ring(CLoggerUpload::kMemory, 0xFF);
        const uint8_t record[] = {0x04, 0x29, 0x45, 0x37, 0x98, 0x00, 0x41, 0xAC, 0x00, 0x00, 0xAA};
        std::copy(std::begin(record), std::end(record), ring.begin());
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // on disk before the emulator is told to load it.
        std::ofstream(dir / "ring.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(ring.data()), static_cast<std::streamsize>(ring.size()));
    }
    m_emulator.Ok("logger 1 " + (dir / "ring.bin").string() + " 0 11");
    InstallLoggerUpload();
    // The logger upload reports to its own window, a global that outlives the test, so the
    // fixture's sink is put back at the end.
    platform::SetProgressSink(1, &g_progressDlg2);
    // The timer below belongs to this thread and can fire during Upload only while events are
    // being processed.
    CProgressDlg::InstallPumpHook();

    std::vector<std::string> captions; // the button while the read runs, then at the end
    bool shot = false;
    QTimer watch;
    // The function works on the locals above by reference. They are declared before the timer and
    // thus outlive it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* pWnd = g_progressDlg2.GetWindow();
        auto* pOk = pWnd ? dynamic_cast<QPushButton*>(GetDlgItem(pWnd, IDC_PROGRESS_OK)) : nullptr;
        if (!pOk)
            return;
        const std::string text = pOk->text().toStdString();
        // Keeps changes only: ticks that find the same text add nothing, so the list shows the
        // order of the captions.
        if (captions.empty() || captions.back() != text)
            captions.push_back(text);
        // The caption alone is not enough: the click waits until the button is enabled and the log
        // names the CSV file, so the picture shows the finished state.
        if (text == "OK" && pOk->isEnabled() && g_progressDlg2.GetLogText().find(".csv") != std::string::npos) {
            shot = dialogtest::SaveScreenshot(*pWnd, "loggerupload_done");
            pOk->click();
        }
    });
    watch.start(10);
    CLoggerUpload upload;
    // The base for the file names. The upload puts a number before the extension, as the check for
    // Logger.000001-1.csv shows.
    upload.m_strCsvPath = (dir / "Logger.csv").string();
    testutil::CModalSteps steps({[](QWidget* w) {
        auto* d = dynamic_cast<CModbusPortDlg*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle().toStdString(), LoadResString(IDS_LOGGER_TITLE));
        EXPECT_TRUE(d->GetItem<QRadioButton>(IDC_MODBUSPORT_LOGGER)->isChecked());
        dialogtest::SaveScreenshot(*d, "modbusport_logger");
        d->GetItem<QPushButton>(IDOK)->click();
    }});
    // Asks for the port separately from the upload; its dialog is answered by the step above, and
    // only then does Upload use the settings.
    ASSERT_TRUE(upload.AskPortSettings(1, IDS_LOGGER_TITLE));
    EXPECT_EQ(steps.Handled(), 1u);
    EXPECT_EQ(g_ModbusPortSettings.m_nPortAddress, m_emulator.TcpPort());
    // Slow enough for the watch to see the button during the read.
    m_emulator.Ok("fault 1 3 8191 once delay 60");
    EXPECT_EQ(upload.Upload(), 0) << g_progressDlg2.GetLogText();
    // The watch has no more to do, and without the stop it could still change captions while they
    // are checked.
    watch.stop();
    EXPECT_TRUE(shot);
    EXPECT_FALSE(g_progressDlg2.IsOpen());
    EXPECT_TRUE(fs::exists(dir / "Logger.000001-1.csv"));
    EXPECT_NE(std::find(captions.begin(), captions.end(), LoadResString(IDS_LOGGER_BUTTON_CANCEL)), captions.end());
    // Must hold before back() is called, which has no defined result on an empty list.
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "OK");

    // Hook and sink are process-wide and would otherwise still point to the logger's window in the
    // tests that follow.
    platform::ClearPumpHook();
    platform::SetProgressSink(1, &m_sink);
    fs::remove_all(dir);
}

} // namespace
