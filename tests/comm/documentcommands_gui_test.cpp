// The document's further commands in the program's main window (offscreen) against the
// emulator: a data file and the display logo sent to an Hlm unit as data blocks (what the
// unit received, read from its request log and its data blocks), the download list with
// the format dialog and the network kind, and the XML description.
#include "app/displaylogodlg.h"
#include "app/downloadlistformatdlg.h"
#include "app/ethernettypedlg.h"
#include "app/interfacedialogsetup.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "common/dialogtexts.h"
#include "common/optionsguard.h"
#include "common/scopedenv.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/textfile.h"
#include "mainframetest.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/plccoupling.h"
#include "platform/registry.h"
#include "project/projectids.h"
#include "ui/datacombobox.h"
#include "ui/menutemplate.h"
#include "ui/toolicons.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

using namespace mainframetest;
using namespace projecttest;

namespace {

// Runs each command through the real main window while test answers stand in for the dialogs:
// m_prompts supplies file paths and collects messages, the interface runner points the transfer at
// the emulator. The tests then judge a transfer by what the emulator logged and stored, and an
// export by the file on disk.
class DocumentCommandsGui : public MainFrameTest
{
protected:
    // The base fixture is set up first, because the runner installed here works on its window and
    // emulator.
    void SetUp() override
    {
        MainFrameTest::SetUp();
        InstallDocumentCommandDialogs();
        // Stands in for the interface dialog: it notes the mode the command asked for, selects the
        // emulator and returns true as an accepted dialog would. An empty m_modes therefore proves
        // that a command stopped before it asked for a connection.
        CVaskoraDoc::SetInterfaceDialogRunner([this](CVaskoraDoc&, CVaskoraDoc::EInterfaceMode mode) {
            m_modes.push_back(mode);
            UseEmulator();
            return true;
        });
    }
    void TearDown() override
    {
        CVaskoraDoc::SetCommandDialogs({});
        MainFrameTest::TearDown();
    }
    // Expected texts are read from the loaded resources and not spelled out, so the comparisons
    // follow whatever language the program runs in.
    static std::string Res(unsigned id)
    {
        CLocString s;
        s.LoadRes(id);
        return s;
    }
    // The data-block requests of the unit's log: "(data block <b> at <address>, <n> words)".
    std::vector<std::string> BlockRequests()
    {
        // Keeps the log's order, so comparing with Chunks() also checks the sequence of the
        // requests. The text before "(data block" is cut off, and lines without it are skipped.
        std::vector<std::string> out;
        for (const std::string& line : m_emulator.LogLines({"reg 8191 "})) {
            const size_t at = line.find("(data block");
            if (at != std::string::npos)
                out.push_back(line.substr(at));
        }
        return out;
    }
    static std::string Hex(const std::vector<uint8_t>& bytes)
    {
        // Two digits per byte without separators, the form in which the emulator's "datablock"
        // command answers.
        std::string hex;
        for (uint8_t b : bytes)
            hex += platform::FormatHex(b, 2, false);
        return hex;
    }
    // The chunk requests a block of `bytes` bytes at `address` is sent in.
    static std::vector<std::string> Chunks(int block, uint32_t address, int bytes, int chunk)
    {
        // The address advances in bytes while the length is given in words of two bytes. 302 bytes
        // in chunks of 128 give offsets 0, 128 and 256 with 64, 64 and 23 words. The byte count
        // must be even, as the division would drop an odd last byte.
        std::vector<std::string> out;
        for (int offset = 0; offset < bytes; offset += chunk)
            out.push_back("(data block " + std::to_string(block) + " at " + std::to_string(address + offset) + ", " +
                          std::to_string(std::min(chunk, bytes - offset) / 2) + " words)");
        return out;
    }
    // Whether the command is offered now (its action made first, then updated as the
    // menus update it).
    bool Offered(unsigned nId)
    {
        m_pFrame->GetCommandAction(nId);
        return IsEnabled(nId);
    }
    // Whether the menu bar of the main window holds the command (in any popup).
    bool InMenu(unsigned nId)
    {
        // A std::function, because the lambda has to call itself for submenus. An action that
        // opens a popup is only descended into; a leaf matches by the id in its data, and one
        // without data is passed over, since toUInt() would turn it into 0.
        std::function<bool(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
            for (QAction* pAction : actions) {
                if (pAction->menu() ? walk(pAction->menu()->actions())
                                    : pAction->data().isValid() && pAction->data().toUInt() == nId)
                    return true;
            }
            return false;
        };
        return m_pFrame->menuBar() && walk(m_pFrame->menuBar()->actions());
    }
    static std::string ReadText(const fs::path& path)
    {
        // Binary mode keeps "\r\n" as written, which the header comparisons rely on. A file that
        // cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Modes in the order they were asked for. It grows over a test, so a test that runs a second
    // transfer clears it in between.
    std::vector<CVaskoraDoc::EInterfaceMode> m_modes;
};

TEST_F(DocumentCommandsGui, ADataFileGoesToBlockSixInChunksAndATooLargeOneIsRefused)
{
    // The emulator has to be running before the command, as the interface runner only selects it.
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:HLM", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_HLM4));
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(InMenu(CVaskoraDoc::ID_SEND_DATA_FILE));
    EXPECT_TRUE(InMenu(CVaskoraDoc::ID_SEND_DISPLAY_LOGO));
    EXPECT_TRUE(Offered(CVaskoraDoc::ID_SEND_DATA_FILE));
    EXPECT_TRUE(Offered(CVaskoraDoc::ID_SEND_DISPLAY_LOGO));
    // The device itself supplies the address: argument 3 belongs to the data file in block 6,
    // argument 0 to the logo in block 5.
    const uint32_t address = static_cast<uint32_t>(pDoc->m_pParamSet->m_Server.Call(ECallFn::BlockAddress, 3));

    // 301 bytes: sent as 302, the last one zero.
    std::vector<uint8_t> data(301);
    // The values run 3, 10, 17 and so on modulo 256. Bytes 128 apart differ by 128, so a swapped
    // or repeated chunk shows up when the block is read back. The last byte is 55 (7 * 300 + 3 =
    // 2103), which keeps it distinct from the zero added after it.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(7 * i + 3);
    const fs::path file = m_dir / "table.bin";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 301);
    m_prompts.m_strOpenPath = file.string();
    // Drops earlier requests, so that BlockRequests() sees those of this command alone.
    m_emulator.Ok("log clear");
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SEND_DATA_FILE));
    EXPECT_EQ(m_modes, (std::vector<CVaskoraDoc::EInterfaceMode>{CVaskoraDoc::EInterfaceMode::Write}));
    EXPECT_EQ(BlockRequests(), Chunks(6, address, 302, 128)) << m_progress.GetLog();
    // The unit takes whole words, so the expected content gets the same zero byte that fills up
    // the last one.
    data.push_back(0);
    // Reads the emulator's memory for unit 1, block 6. The request log shows only addresses and
    // lengths; this check proves the bytes themselves.
    EXPECT_EQ(m_emulator.Ok("datablock 1 6 " + std::to_string(address) + " 302"), Hex(data));
    EXPECT_TRUE(m_prompts.m_ids.empty());
    EXPECT_NE(m_progress.GetLog().find(Res(IDS_TRANSFER_COMPLETE)), std::string::npos) << m_progress.GetLog();

    // 25001 bytes: the message names the kind of file, nothing is asked or sent.
    const fs::path large = m_dir / "large.bin";
    {
        // The inner scope closes the stream, so all bytes are on disk before the command looks at
        // the size.
        std::ofstream out(large, std::ios::binary);
        out << std::string(25001, 'x');
    }
    m_prompts.m_strOpenPath = large.string();
    m_modes.clear();
    m_emulator.Ok("log clear");
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SEND_DATA_FILE));
    CLocString tooLarge;
    ASSERT_TRUE(tooLarge.FormatRes(62501, std::string("Kelda")));
    EXPECT_EQ(m_prompts.m_texts, (std::vector<std::string>{tooLarge}));
    // No mode was noted, so the size is refused before the interface is asked for. The empty list
    // of function code 16 (write multiple registers) confirms that no write reached the unit.
    EXPECT_TRUE(m_modes.empty());
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty());

    // A file that cannot be read.
    m_prompts.m_strOpenPath = (m_dir / "missing.bin").string();
    m_emulator.Ok("log clear");
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SEND_DATA_FILE));
    // Messages shown by resource id are collected in m_ids and those with inserted text in
    // m_texts, so this one comes as a plain id.
    EXPECT_EQ(m_prompts.m_ids, (std::vector<unsigned>{62557}));
    EXPECT_TRUE(m_emulator.LogLines({"fc 16 "}).empty());
}

// The largest data file the unit takes goes whole (196 chunks of at most 128 bytes).
TEST_F(DocumentCommandsGui, ADataFileOfTheLargestSizeIsSentWhole)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:HLM", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_HLM4));
    ASSERT_NE(pDoc, nullptr);
    const uint32_t address = static_cast<uint32_t>(pDoc->m_pParamSet->m_Server.Call(ECallFn::BlockAddress, 3));
    const fs::path large = m_dir / "large.bin";
    {
        std::ofstream out(large, std::ios::binary);
        // The limit itself must still be accepted: file size and expected chunks both come from
        // kMaxDataFileBytes, and the last chunk is the shorter remainder.
        out << std::string(CVaskoraDoc::kMaxDataFileBytes, 'y');
    }
    m_prompts.m_strOpenPath = large.string();
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SEND_DATA_FILE));
    EXPECT_EQ(BlockRequests(), Chunks(6, address, CVaskoraDoc::kMaxDataFileBytes, 128));
    // A refusal for size would have left its text here, as in the test above.
    EXPECT_TRUE(m_prompts.m_texts.empty());
}

TEST_F(DocumentCommandsGui, TheDisplayLogoGoesToBlockFiveInFiftyChunksOfThirtyTwo)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:HLM", "--tcp"})) << m_emulator.Error();
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_HLM4));
    ASSERT_NE(pDoc, nullptr);
    const uint32_t address = static_cast<uint32_t>(pDoc->m_pParamSet->m_Server.Call(ECallFn::BlockAddress, 0));
    // A picture: black left half, white right half.
    QImage picture(320, 160, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The painter must be gone before the image is saved, hence the block around it.
        QPainter p(&picture);
        p.fillRect(0, 0, 160, 160, Qt::black);
    }
    const fs::path file = m_dir / "logo.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
    m_prompts.m_strOpenPath = file.string();
    std::vector<uint8_t> packed;
    // Has to be in place before the command runs, because ExecuteCommand does not return while the
    // modal dialog is open. The packed logo is copied while the dialog still exists; if it holds
    // none, `packed` stays empty and the size check below ends the test.
    testutil::AnswerModal<CDisplayLogoDlg> ok([&](CDisplayLogoDlg& dlg) {
        dlg.GetItem<QPushButton>(IDOK)->click();
        if (dlg.m_pLogo)
            packed.assign(dlg.m_pLogo.get(), dlg.m_pLogo.get() + CDisplayLogoDlg::kLogoBytes);
    });
    m_emulator.Ok("log clear");
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_SEND_DISPLAY_LOGO));
    EXPECT_EQ(ok.Count(), 1);
    ASSERT_EQ(packed.size(), 1600u);
    // The logo asks for the mode WriteData, whereas the data file asks for Write.
    EXPECT_EQ(m_modes, (std::vector<CVaskoraDoc::EInterfaceMode>{CVaskoraDoc::EInterfaceMode::WriteData}));
    const std::vector<std::string> chunks = BlockRequests();
    EXPECT_EQ(chunks.size(), 50u);
    // 1600 bytes make 50 requests of 16 words, the last one at address + 1568.
    EXPECT_EQ(chunks, Chunks(5, address, 1600, 32));
    EXPECT_EQ(m_emulator.Ok("datablock 1 5 " + std::to_string(address) + " 1600"), Hex(packed));
    // The left columns are dark, the right ones light.
    EXPECT_EQ(packed.front(), 0xFF);
    // A dark pixel is a set bit: eight dark pixels give 0xFF, eight light ones 0x00. An inverted
    // or mirrored picture would fail one of the two checks.
    EXPECT_EQ(packed.back(), 0x00);

    // Online the commands are not offered.
    m_pFrame->UpdateCmdUI();
    // Only the flag is set, no connection is opened; that is enough for the update of the
    // commands. It is taken back below, so the document is closed as an offline one.
    pDoc->m_bOnline = true;
    EXPECT_FALSE(Offered(CVaskoraDoc::ID_SEND_DISPLAY_LOGO));
    EXPECT_FALSE(Offered(CVaskoraDoc::ID_SEND_DATA_FILE));
    pDoc->m_bOnline = false;
}

TEST_F(DocumentCommandsGui, TheDownloadListOffersTheIntegerAreasOfTheDeviceAndKeepsTheChoice)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(InMenu(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
    EXPECT_TRUE(InMenu(CVaskoraDoc::ID_EXPORT_XML));
    EXPECT_TRUE(InMenu(CVaskoraDoc::ID_FILE_SEND_MAIL));
    EXPECT_TRUE(Offered(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
    EXPECT_TRUE(Offered(CVaskoraDoc::ID_EXPORT_XML));
    EXPECT_FALSE(Offered(CVaskoraDoc::ID_SEND_DATA_FILE)) << "an Hlm command";
    EXPECT_FALSE(Offered(CVaskoraDoc::ID_EXPORT_PLC_PROJECT)) << "a QV108 command";
    // Without a stored value the dialog must fall back to its own default, which is checked below
    // as format 1.
    CRegistry::Instance().DeleteProfileValue("Settings", "ExportDownloadListFormat");
    const CDeviceType& d = pDoc->m_pParamSet->m_Device;
    // The list starts with 0, takes k + 1 for each of the three integer areas whose base is not
    // zero, and ends with -1. With areas 1 and 3 in use it is {0, 1, 3, -1}.
    std::vector<int> expected{0};
    for (int k = 0; k < 3; ++k)
        if (d.m_wLayout[LW_INT_AREA_BASE1 + k] != 0)
            expected.push_back(k + 1);
    expected.push_back(-1);
    // Three entries mean at least one integer area between the fixed 0 and -1, so that `choice`,
    // the last entry but one, really is an area.
    ASSERT_GE(expected.size(), 3u) << "the fixture needs an integer area";
    const int choice = expected[expected.size() - 2];

    std::vector<int> offered;
    // -2 is no format of the list, so a dialog that never appeared cannot pass for a preset.
    int preset = -2;
    // Builds the answer for one format. `pick` is captured by value because the returned lambda
    // outlives this call; `offered` and `preset` are captured by reference to carry the dialog's
    // state out.
    auto answer = [&](int pick) {
        return [&, pick](CDownloadListFormatDlg& dlg) {
            offered.clear();
            for (int i = 0; i < dlg.m_combo->count(); ++i)
                offered.push_back(dlg.m_combo->itemData(i).toInt());
            // Must be read before setCurrentIndex, which replaces the preset.
            preset = dlg.m_combo->GetSelData();
            dlg.m_combo->setCurrentIndex(dlg.m_combo->findData(pick));
            EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "download_list_format_qv90"));
            dlg.GetItem<QPushButton>(IDOK)->click();
        };
    };
    const fs::path file = m_dir / "list.csv";
    m_prompts.m_strSavePath = file.string();
    {
        testutil::AnswerModal<CDownloadListFormatDlg> format(answer(choice));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
        EXPECT_EQ(format.Count(), 1);
    }
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(preset, 1) << "format 1 without a stored choice";
    // The fallback -9 is no valid choice, so a value that was never stored is told apart from a
    // stored one.
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Settings", "ExportDownloadListFormat", -9), choice);
    EXPECT_EQ(m_prompts.m_strProposed, pDoc->ProposedFileName(".csv"));
    // The header line, then the set's list in that format for the network kind 0.
    CTextFile list;
    // Opened without a path, the list is kept in memory, and MemoryData() returns what the same
    // export call produced for comparison with the file.
    ASSERT_TRUE(list.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    ASSERT_TRUE(pDoc->m_pParamSet->ExportTransferList(list, choice, 0));
    const std::string body = list.MemoryData();
    // Guards the comparison below: with an empty list it would hold for a file that has nothing
    // but the header.
    ASSERT_GT(body.size(), 20u);
    EXPECT_EQ(ReadText(file), Res(62511) + "\r\n" + body);

    // The next export starts from that choice; Cancel writes nothing.
    fs::remove(file);
    {
        testutil::AnswerModal<CDownloadListFormatDlg> cancel([&](CDownloadListFormatDlg& dlg) {
            preset = dlg.m_combo->GetSelData();
            dlg.GetItem<QPushButton>(IDCANCEL)->click();
        });
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
        EXPECT_EQ(cancel.Count(), 1);
    }
    EXPECT_EQ(preset, choice);
    EXPECT_FALSE(fs::exists(file));

    // A file that cannot be created.
    m_prompts.m_strSavePath = (m_dir / "no such folder" / "list.csv").string();
    {
        // The format dialog still comes before the failing write, so it needs an answer here too.
        testutil::AnswerModal<CDownloadListFormatDlg> format(answer(choice));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
    }
    // The box names the file and the system's cause.
    EXPECT_TRUE(m_prompts.m_ids.empty());
    CLocString said;
    // Built with the same strerror text the system gives for a missing folder, so the check does
    // not depend on the wording of the cause.
    said.FormatRes(63470, m_prompts.m_strSavePath, std::strerror(ENOENT));
    EXPECT_EQ(m_prompts.m_texts, (std::vector<std::string>{said}));
}

TEST_F(DocumentCommandsGui, AnEthernetModularControllerTakesFormatOneWithoutTheDialog)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_MRX_E));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, TYPE_MRX_E);
    // Stored as 0 beforehand, so the 1 found afterwards can only have been written by the command.
    CRegistry::Instance().WriteProfileInt("Settings", "ExportDownloadListFormat", 0);
    const fs::path file = m_dir / "mrx.csv";
    m_prompts.m_strSavePath = file.string();
    // Expected to stay unused. Should the dialog appear after all, it is rejected and counted, so
    // the test fails and does not hang in a modal loop.
    testutil::AnswerModal<CDownloadListFormatDlg> format([](CDownloadListFormatDlg& dlg) { dlg.reject(); });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
    EXPECT_EQ(format.Count(), 0);
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Settings", "ExportDownloadListFormat", -9), 1);
    const std::string text = ReadText(file);
    // Only the header line is compared, everything up to the first carriage return. 62513 is the
    // header for the Ethernet controllers, 62511 the one for network kind 0.
    EXPECT_EQ(text.substr(0, text.find('\r')), Res(62513)) << text.substr(0, 200);
}

// The modular system with an Ethernet fieldbus asks for the Ethernet variant first: the
// stored choice is preset, Cancel writes nothing, the choice is kept, and Modbus TCP gives
// the network kind of the Ethernet controllers (its header). Another fieldbus is not asked.
TEST_F(DocumentCommandsGui, TheModularSystemOnEthernetAsksForTheVariant)
{
    testutil::COptionsGuard options;
    for (int type : {TYPE_MRX, TYPE_RWBX}) {
        SCOPED_TRACE(type);
        // The type 32 system is the Coriel edition's.
        g_options.m_bEditionCoriel = type == TYPE_RWBX;
        // The edition flag is set before the project is created, and on each pass, so that the
        // second type does not inherit the first one's value.
        CVaskoraDoc* pDoc = NewProject(Device(type));
        ASSERT_NE(pDoc, nullptr);
        ASSERT_EQ(pDoc->m_pParamSet->m_Device.m_nType, type);
        // 2 is the fieldbus value that brings up the Ethernet question; the loop at the end shows
        // that 0, 1 and 3 do not.
        ASSERT_TRUE(pDoc->m_pParamSet->SetValue("ConF_othr_FeldbusTyp", 2));
        ASSERT_TRUE(Offered(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
        CRegistry::Instance().DeleteProfileValue("Settings", "EthernetTyp");
        CRegistry::Instance().WriteProfileInt("Settings", "ExportDownloadListFormat", 0);
        const fs::path file = m_dir / ("ethernet" + std::to_string(type) + ".csv");
        m_prompts.m_strSavePath = file.string();
        // Reads the file anew at each call, so it reflects the latest export.
        auto header = [&] {
            const std::string text = ReadText(file);
            return text.substr(0, text.find('\r'));
        };
        std::vector<int> variants;
        int preset = -2;
        // A negative variant stands for Cancel. The offered variants and the preset are noted
        // first in either case, so a cancelled dialog can be checked too.
        auto pick = [&](int variant) {
            return [&, variant](CEthernetTypeDlg& dlg) {
                variants.clear();
                for (int i = 0; i < dlg.m_combo->count(); ++i)
                    variants.push_back(dlg.m_combo->itemData(i).toInt());
                preset = dlg.m_combo->GetSelData();
                if (variant < 0) {
                    dlg.GetItem<QPushButton>(IDCANCEL)->click();
                    return;
                }
                dlg.m_combo->setCurrentIndex(dlg.m_combo->findData(variant));
                dlg.GetItem<QPushButton>(IDOK)->click();
            };
        };
        auto formatOk = [](CDownloadListFormatDlg& dlg) { dlg.GetItem<QPushButton>(IDOK)->click(); };

        // No stored choice: standard Ethernet is preset; Modbus TCP chosen.
        {
            // Both answers are installed up front, as the two dialogs open one after the other
            // within a single ExecuteCommand call.
            testutil::AnswerModal<CEthernetTypeDlg> ethernet(pick(1));
            testutil::AnswerModal<CDownloadListFormatDlg> format(formatOk);
            ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
            EXPECT_EQ(ethernet.Count(), 1);
            EXPECT_EQ(format.Count(), 1);
        }
        EXPECT_EQ(variants, (std::vector<int>{0, 1}));
        EXPECT_EQ(preset, 0);
        EXPECT_EQ(CRegistry::Instance().GetProfileInt("Settings", "EthernetTyp", -9), 1);
        EXPECT_EQ(header(), Res(62513));

        // The stored choice is preset; Cancel ends before the format and the file.
        fs::remove(file);
        {
            // The format answer is installed although it must not be used: its count of 0 proves
            // that Cancel ended the command before the second dialog.
            testutil::AnswerModal<CEthernetTypeDlg> ethernet(pick(-1));
            testutil::AnswerModal<CDownloadListFormatDlg> format(formatOk);
            ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
            EXPECT_EQ(ethernet.Count(), 1);
            EXPECT_EQ(format.Count(), 0);
        }
        EXPECT_EQ(preset, 1);
        EXPECT_FALSE(fs::exists(file));
        // Cancel leaves the stored variant as it was.
        EXPECT_EQ(CRegistry::Instance().GetProfileInt("Settings", "EthernetTyp", -9), 1);

        // Standard Ethernet: the header of the network kind 0.
        {
            testutil::AnswerModal<CEthernetTypeDlg> ethernet(pick(0));
            testutil::AnswerModal<CDownloadListFormatDlg> format(formatOk);
            ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
            EXPECT_EQ(ethernet.Count(), 1);
        }
        EXPECT_EQ(CRegistry::Instance().GetProfileInt("Settings", "EthernetTyp", -9), 0);
        EXPECT_EQ(header(), Res(62511));

        // Another fieldbus: no question, the network kind 0.
        for (int bus : {0, 1, 3}) {
            ASSERT_TRUE(pDoc->m_pParamSet->SetValue("ConF_othr_FeldbusTyp", bus));
            // Modbus TCP is stored on purpose: if the command used it for another fieldbus, the
            // header would be 62513 and not 62511.
            CRegistry::Instance().WriteProfileInt("Settings", "EthernetTyp", 1);
            // Removed on each pass, so a header left from the previous export cannot satisfy the
            // check.
            fs::remove(file);
            testutil::AnswerModal<CEthernetTypeDlg> ethernet(pick(1));
            testutil::AnswerModal<CDownloadListFormatDlg> format(formatOk);
            ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_DOWNLOAD_LIST));
            EXPECT_EQ(ethernet.Count(), 0) << bus;
            EXPECT_EQ(format.Count(), 1) << bus;
            EXPECT_EQ(header(), Res(62511)) << bus;
        }
        // The parameters were changed above, so the modified flag is cleared before the project is
        // closed for the next type.
        pDoc->SetModifiedFlag(false);
        m_pFrame->ExecuteCommand(ID_FILE_CLOSE);
    }
}

TEST_F(DocumentCommandsGui, TheXmlDescriptionIsWrittenWhereTheUserChose)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    const fs::path file = m_dir / "device.xml";
    m_prompts.m_strSavePath = file.string();
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_XML));
    EXPECT_EQ(m_prompts.m_strProposed, pDoc->ProposedFileName(".xml"));
    // The filter offered in the save dialog comes from the resources as well.
    EXPECT_EQ(m_prompts.m_strSaveFilter, Res(62952));
    const std::string text = ReadText(file);
    EXPECT_NE(text.find("<XMLSchemaJVKModbus"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("<Device"), std::string::npos);
    EXPECT_TRUE(m_prompts.m_ids.empty());

    // A folder that is not there: the message names the file and the cause.
    const std::string missing = (m_dir / "missing" / "device.xml").string();
    m_prompts.m_strSavePath = missing;
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_EXPORT_XML));
    EXPECT_TRUE(m_prompts.m_ids.empty());
    CLocString said;
    said.FormatRes(63390, missing, std::strerror(ENOENT));
    // An assertion, not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(m_prompts.m_texts.empty());
    EXPECT_EQ(m_prompts.m_texts.back(), said);
}

// File > Send of a project never saved: a copy written for the mail is attached (the
// project keeps no path and stays modified) and removed once the client has the message;
// a client that fails is reported.
TEST_F(DocumentCommandsGui, MailOfAnUnsavedProjectAttachesACopyAndAFailingClientIsReported)
{
    const fs::path bin = m_dir / "mailbin";
    fs::create_directories(bin);
    const fs::path log = m_dir / "mail.log";
    // Writes a shell script in place of the desktop's mail client. It logs one argument per line
    // and ends with the given status: 0 for success, anything else for a failing client.
    auto client = [&](int status) {
        std::ofstream script(bin / "xdg-email", std::ios::trunc);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\nexit "
               << status << "\n";
        script.close();
        // Without the execute permission the script could not be started as a command.
        fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    };
    client(0);
    // The test's folder comes first, so its xdg-email is found before an installed one; the system
    // folders stay in the path for the other programs.
    CScopedEnv path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_NE(pDoc, nullptr);
    // Marked as modified, so the check after sending can show that writing the copy does not clear
    // the flag.
    pDoc->SetModifiedFlag(true);
    const std::string title = pDoc->GetTitle();
    EXPECT_TRUE(Offered(CVaskoraDoc::ID_FILE_SEND_MAIL));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_FILE_SEND_MAIL));
    EXPECT_TRUE(m_prompts.m_ids.empty());
    std::vector<std::string> args;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
    }
    const auto attach = std::find(args.begin(), args.end(), "--attach");
    ASSERT_NE(attach, args.end()) << ReadText(log);
    // --attach could be the last argument, so its value is checked to exist before it is read. It
    // is the path of the message file handed to the client.
    ASSERT_NE(attach + 1, args.end());
    const std::string message = ReadText(*(attach + 1));
    EXPECT_NE(message.find("Subject: " + title), std::string::npos) << message.substr(0, 400);
    EXPECT_NE(message.find("W1Z5QXJjSGRyXQ0K"), std::string::npos) << "the project file, \"[VyArcHdr]\" first";
    EXPECT_EQ(pDoc->GetPathName(), "");
    EXPECT_EQ(pDoc->GetTitle(), title);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_TRUE(g_options.m_strLastFile.empty());
    // rfind(title, 0) looks only at position 0, so it returns 0 exactly when a file name starts
    // with the project's title, as a leftover copy would.
    for (const auto& e : fs::directory_iterator(plc::TempFolder()))
        EXPECT_NE(e.path().filename().string().rfind(title, 0), 0u) << "the copy is gone: " << e.path();
    EXPECT_NE(message.find(".vkt"), std::string::npos) << "the attachment is named as a project file";
    std::error_code ec;
    // The message file is still there after the command, so the test removes its folder. The error
    // code keeps a failed removal from throwing.
    fs::remove_all(fs::path(*(attach + 1)).parent_path(), ec);

    // Replaces the script under the same name, so the next call finds a client that ends with
    // status 1.
    client(1);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_FILE_SEND_MAIL));
    EXPECT_EQ(m_prompts.m_ids, (std::vector<unsigned>{61706}));
    EXPECT_TRUE(pDoc->IsModified());
    pDoc->SetModifiedFlag(false);
}

} // namespace

namespace {

// Every command id in the menu's items and their popups.
void CollectIds(const std::vector<CMenuItem>& items, std::set<unsigned>& ids)
{
    // Adds to `ids` without clearing it, so several menus can be gathered in one set, where an id
    // found twice counts once. Each item's children are visited whatever its kind; an empty list
    // ends the recursion.
    for (const CMenuItem& item : items) {
        if (item.m_kind == CMenuItem::Command)
            ids.insert(item.m_nId);
        CollectIds(item.m_items, ids);
    }
}

} // namespace

// Mended: Extras > CSV Logging was greyed offline and on the simulation with no word why.
// It stays greyed there (it logs a device on a line), and every CSV logging command of
// every menu has a status-bar prompt that says when it is available, in both languages.
TEST(CsvLoggingCommands, EachSaysWhenItIsAvailable)
{
    // The two modules carry the same commands in two languages, and everything below is repeated
    // for each.
    for (const char* file : {"Hullan2E.so", "Hullan2G.so"}) {
        SCOPED_TRACE(file);
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / file));
        ASSERT_TRUE(GetResourceModule());
        std::set<unsigned> ids;
        for (unsigned menu : {137u, 349u, 367u, 334u, 380u, 381u, 382u, 383u, 384u, 385u, 386u, 387u}) {
            CMenuTemplate t;
            // A menu that does not load is skipped; the count at the end makes sure that enough
            // was found.
            if (t.Load(menu))
                CollectIds(t.m_items, ids);
        }
        int nLogging = 0;
        // Both ends of the id range are included. Ids that no menu carries are passed over, so
        // only commands a user can reach need a prompt.
        for (unsigned id = 32928; id <= 32958; ++id) {
            if (!ids.count(id))
                continue;
            ++nLogging;
            const std::string prompt = LoadPromptText(id).toStdString();
            EXPECT_FALSE(prompt.empty()) << id;
            // The condition is named: online, and not with the simulation.
            EXPECT_NE(prompt.find("online"), std::string::npos) << id << ": " << prompt;
            // find() is case-sensitive, and the German noun has a capital letter. The std::string
            // is needed because comparing two char pointers would compare addresses, not text.
            EXPECT_NE(prompt.find(std::string(file) == "Hullan2G.so" ? "Simulation" : "simulation"), std::string::npos)
                << id << ": " << prompt;
        }
        // Without this the loop could pass having checked nothing, for example if the ids had
        // moved out of the range.
        EXPECT_GT(nLogging, 1) << "the menus carry the logging commands";
    }
    // The resource module is global, so it is reset for the tests that follow.
    SetResourceModule(nullptr);
}
