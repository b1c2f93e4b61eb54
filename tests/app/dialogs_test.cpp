// The small modal dialogs of the application, built from their templates: controls by
// id, texts from the language library in both languages, results through the members.
#include "app/displaylogodlg.h"
#include "app/downloadlistformatdlg.h"
#include "app/ethernettypedlg.h"
#include "ui/textentrydlg.h"
#include "common/dialogtexts.h"
#include "devmodel/coreprompts.h"
#include "ui/datacombobox.h"
#include "ui/dlgitem.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

// Every test starts with the English text library and leaves neither a library nor a help handler
// set. Both are installed through free functions, so what one test sets would otherwise still be
// there for the next.
class AppDialogs : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceModule(dialogtest::LoadLanguage('E')); }
    void TearDown() override
    {
        // The handler a test installs may capture that test's local variables by reference, so it
        // must be gone before another test can call it.
        SetDialogHelpHandler(nullptr);
        SetResourceModule(nullptr);
    }
};

// Runs the dialog modally and calls act once it is up.
int RunModal(CDialog& dialog, const std::function<void()>& act)
{
    // The timer is queued before DoModal and fires from the modal loop. act therefore has to end
    // the dialog, or DoModal keeps waiting.
    QTimer::singleShot(0, &dialog, act);
    return dialog.DoModal();
}

// The cast gives null when the control with this id is not a T, so the lookup also checks the kind
// of control.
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
    int m_nEndAtInit = 0; // ends the dialog with this result during its initialisation
    // Makes OnInitDialog return false, which DoModal reports as -1.
    bool m_bRefuse = false;

protected:
    void CreateControls() override
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(AddStatic(4711));
        pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    }
    bool OnInitDialog() override
    {
        ++m_nInits;
        // Zero stands for "do not end", so the probe cannot end itself with the result 0.
        if (m_nEndAtInit)
            EndDialog(m_nEndAtInit);
        return !m_bRefuse;
    }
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
        // Set before the dialog is built, so that its caption and control texts come from the
        // language of this row.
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
        // The ids come in the order in which CreateControls added the controls: the label first,
        // then the button row from left to right.
        EXPECT_EQ(GetDlgTextControlIds(&dlg), (std::vector<int>{4711, IDOK, IDCANCEL, IDHELP}));
    }
    // Building happens once; every Create runs the initialisation again.
    CProbeDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.m_nInits, 2);
    // A second run of CreateControls would have added another label, so one label after two Create
    // calls shows that the controls were built once.
    EXPECT_EQ(dlg.findChildren<QLabel*>().size(), 1);
}

TEST_F(AppDialogs, ModalRunEndsWithTheButtonsResultOrAtOnceWhenInitEndedIt)
{
    CProbeDlg yes;
    EXPECT_EQ(RunModal(yes,
                       [&] {
                           EXPECT_TRUE(yes.isVisible());
                           yes.EndDialog(IDYES);
                       }),
              IDYES);
    EXPECT_FALSE(yes.isVisible());
    // Ended by its own initialisation: never shown, no modal loop left waiting.
    CProbeDlg early;
    early.m_nEndAtInit = IDOK;
    bool shown = false;
    // A safety net queued before DoModal: if a modal loop did run, this notes that the dialog was
    // visible and ends it with IDCANCEL, so the test fails instead of hanging.
    QTimer::singleShot(0, &early, [&] {
        shown = early.isVisible();
        early.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(early.DoModal(), IDOK);
    // The timer is still pending because no loop has run. Letting it fire now, while early and
    // shown are alive, also catches a dialog that was left visible after DoModal returned.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    // A refused initialisation gives -1.
    CProbeDlg refused;
    refused.m_bRefuse = true;
    EXPECT_EQ(refused.DoModal(), -1);
    // Escape and the window's close go the Cancel way.
    CProbeDlg escape;
    EXPECT_EQ(RunModal(escape, [&] { escape.close(); }), IDCANCEL);
}

TEST_F(AppDialogs, HelpButtonShowsOnlyWithHelpAndOpensTheTopic)
{
    {
        CProbeDlg dlg;
        ASSERT_TRUE(dlg.Create());
        // isHidden, not isVisible: the dialog is created but not shown, so isVisible would be
        // false for every button and prove nothing.
        EXPECT_TRUE(Item<QPushButton>(dlg, IDHELP)->isHidden());
        EXPECT_FALSE(ShowHelp(1029));
    }
    unsigned opened = 0;
    // Notes each topic asked for and returns false for topic 1, which plays the topic that cannot
    // be opened. ShowHelp passes that answer on to its caller.
    SetDialogHelpHandler([&](unsigned topic) {
        opened = topic;
        return topic != 1;
    });
    EXPECT_FALSE(ShowHelp(1)); // the handler could not open it
    EXPECT_TRUE(ShowHelp(1082));
    EXPECT_EQ(opened, 1082u);
    CProbeDlg dlg;
    // Both the handler and the topic are in place before Create. The first dialog of this test had
    // neither, and its button stayed hidden.
    dlg.SetHelpTopic(1029);
    ASSERT_TRUE(dlg.Create());
    QPushButton* pHelp = Item<QPushButton>(dlg, IDHELP);
    EXPECT_FALSE(pHelp->isHidden());
    pHelp->click();
    EXPECT_EQ(opened, 1029u);

    // F1 in the dialog (here on a control that leaves the key to it) asks for the same
    // topic; with a modifier, or in a dialog without a topic, nothing is asked.
    struct Case
    {
        unsigned topic;
        Qt::KeyboardModifiers modifiers;
        unsigned expected;
    };
    for (const Case& c : {Case{1029, Qt::NoModifier, 1029}, Case{1029, Qt::ShiftModifier, 0},
                          Case{0, Qt::NoModifier, 0}}) {
        CProbeDlg f1;
        f1.SetHelpTopic(c.topic);
        ASSERT_TRUE(f1.Create());
        // Cleared in each round, because the click above and the first case leave 1029 behind; 0
        // then means that nothing was asked.
        opened = 0;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, c.modifiers);
        // sendEvent delivers the key at once and leaves its ownership here, so it can live on the
        // stack. The button ignores F1, and Qt then offers the key to the parent widgets up to the
        // dialog.
        QApplication::sendEvent(Item<QPushButton>(f1, IDOK), &key);
        EXPECT_EQ(opened, c.expected) << c.topic << " " << int(c.modifiers);
    }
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
                           // The edit already holds "typed" at this point, so an unchanged member
                           // shows that the exchange is skipped, not that there was nothing to
                           // exchange.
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
                           // The field is full with 80 characters of the preset, so it has to be
                           // emptied before an insertion can show the limit.
                           pEdit->clear();
                           // insert() adds at the cursor as typing does, so of the 90 characters
                           // the first 80 go in and the rest are dropped.
                           pEdit->insert(QString(90, 'y'));
                           longText.accept();
                       }),
              IDOK);
    EXPECT_EQ(longText.m_strText, QString(80, 'y'));
}

namespace {

// The data values of the entries in list order. toInt gives 0 for an entry without a number, so
// such an entry would look like value 0.
std::vector<int> ComboData(CDataComboBox* pCombo)
{
    std::vector<int> data;
    for (int i = 0; i < pCombo->count(); ++i)
        data.push_back(pCombo->itemData(i).toInt());
    return data;
}

} // namespace

TEST_F(AppDialogs, DownloadListFormatOffersTheFlaggedEntriesAndReturnsTheChoice)
{
    CDownloadListFormatDlg dlg;
    EXPECT_EQ(dlg.GetHelpTopic(), 1029u);
    dlg.m_nFormat = 0; // not offered by default
    const int result = RunModal(dlg, [&] {
        CDataComboBox* pCombo = Item<CDataComboBox>(dlg, IDC_DOWNLOAD_LIST_FORMAT_COMBO);
        ASSERT_EQ(pCombo, dlg.m_combo);
        // The values are what m_nFormat takes, not positions: -1 is the XML entry and stands last,
        // at index 3.
        EXPECT_EQ(ComboData(pCombo), (std::vector<int>{1, 2, 3, -1}));
        EXPECT_EQ(pCombo->itemText(0), "Download list, integer area 1");
        EXPECT_EQ(pCombo->itemText(3), "XML parameter description");
        EXPECT_EQ(pCombo->GetSelData(), 1) << "a preset that is not offered selects the first entry";
        // All four entries fit into the opened list without scrolling.
        EXPECT_GE(pCombo->maxVisibleItems(), 4);
        dialogtest::SaveScreenshot(dlg, "dialog_245_E");
        // Index 3 carries the value -1, so the result below tells the entry's value from its
        // position.
        pCombo->setCurrentIndex(3);
        Item<QPushButton>(dlg, IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_nFormat, -1);

    // All five entries, the preset selected; Cancel keeps the member.
    CDownloadListFormatDlg all;
    all.m_bEntry0 = true;
    all.m_nFormat = 2;
    ASSERT_TRUE(all.Create());
    EXPECT_EQ(ComboData(all.m_combo), (std::vector<int>{0, 1, 2, 3, -1}));
    EXPECT_EQ(all.m_combo->itemText(0), "Download list, all values");
    EXPECT_EQ(all.m_combo->GetSelData(), 2);
    // Moves the selection away from the preset first; otherwise a Cancel that wrote the member
    // would go unnoticed.
    all.m_combo->setCurrentIndex(0);
    all.reject();
    EXPECT_EQ(all.GetResult(), IDCANCEL);
    EXPECT_EQ(all.m_nFormat, 2);

    // Only entry 3 offered.
    CDownloadListFormatDlg one;
    // Entry 0 is off by default, so with these three off as well only value 3 is left.
    one.m_bEntry1 = one.m_bEntry2 = one.m_bEntryXml = false;
    // The preset is no longer among the entries, so the selection falls back to the only one, and
    // OK writes 3 over the -1.
    one.m_nFormat = -1;
    ASSERT_TRUE(one.Create());
    EXPECT_EQ(ComboData(one.m_combo), (std::vector<int>{3}));
    one.accept();
    EXPECT_EQ(one.m_nFormat, 3);
}

TEST_F(AppDialogs, EthernetTypeSelectsThePresetVariant)
{
    struct Case
    {
        int preset;
        int selected;
    };
    // The preset 7 matches no entry: the first one is selected, and accepting replaces the 7 by 0.
    for (const Case c : {Case{1, 1}, Case{0, 0}, Case{7, 0}}) {
        CEthernetTypeDlg dlg;
        dlg.m_nType = c.preset;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(ComboData(dlg.m_combo), (std::vector<int>{0, 1}));
        EXPECT_EQ(dlg.m_combo->itemText(0), "Standard Ethernet");
        EXPECT_EQ(dlg.m_combo->itemText(1), "Modbus TCP");
        EXPECT_EQ(dlg.m_combo->GetSelData(), c.selected) << c.preset;
        dlg.accept();
        EXPECT_EQ(dlg.m_nType, c.selected);
    }
    CEthernetTypeDlg dlg;
    dlg.m_nType = 0;
    EXPECT_EQ(RunModal(dlg,
                       [&] {
                           dialogtest::SaveScreenshot(dlg, "dialog_303_E");
                           dlg.m_combo->setCurrentIndex(1);
                           Item<QPushButton>(dlg, IDOK)->click();
                       }),
              IDOK);
    EXPECT_EQ(dlg.m_nType, 1);
}

namespace {

// The file choice answers with a path set by the test and records the messages.
class CFakePrompts : public CCorePrompts
{
public:
    // An empty path makes ChooseOpenFile return false, which is how a test plays a cancelled file
    // choice.
    std::string m_strPath;
    std::string m_strFilter;
    // Collects the texts passed to AskText only; AskMessage answers OK without a record.
    std::vector<std::string> m_texts;
    int AskMessage(unsigned, unsigned) override { return kIdOk; }
    bool ChooseOpenFile(const std::string& filter, const std::string&, const std::string&, std::string& path) override
    {
        m_strFilter = filter;
        path = m_strPath;
        return !m_strPath.empty();
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return kIdOk;
    }
};

// An uncompressed 24-bit TGA 2.0, top row first (Qt reads the format but cannot write it).
bool WriteTga(const QString& path, const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    // The 18 header bytes start as zero, which means no image id, no colour map and an origin at
    // 0,0; only the fields that differ are set below.
    QByteArray data(18, '\0');
    data[2] = 2; // true colour, uncompressed
    // Sizes are stored low byte first: a width of 300 (0x012C) would become 0x2C, 0x01.
    data[12] = static_cast<char>(image.width() & 0xFF);
    data[13] = static_cast<char>(image.width() >> 8);
    data[14] = static_cast<char>(image.height() & 0xFF);
    data[15] = static_cast<char>(image.height() >> 8);
    data[16] = 24;
    data[17] = 0x20; // top-left origin
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // TGA stores the channels of a pixel as blue, green, red.
            data.append(static_cast<char>(c.blue()));
            data.append(static_cast<char>(c.green()));
            data.append(static_cast<char>(c.red()));
        }
    // The TGA 2.0 footer, without which Qt's reader refuses the file.
    data.append(QByteArray(8, '\0'));
    // The 17 characters and the closing zero follow eight zero bytes, two offsets saying that
    // there is no extension or developer area. Together they make the 26 bytes of the footer.
    data.append("TRUEVISION-XFILE.", 17);
    data.append('\0');
    QFile file(path);
    // False when the file cannot be opened or is written short. The file closes on return, so the
    // caller can read the whole picture at once.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QImage Filled(int w, int h, const QColor& color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Adds a scripted file choice and a temporary folder to the dialog fixture. The prompts are
// registered by address, so TearDown withdraws them before the fixture and its m_prompts are
// destroyed.
class DisplayLogo : public AppDialogs
{
protected:
    void SetUp() override
    {
        AppDialogs::SetUp();
        SetCorePrompts(&m_prompts);
        // A failed assertion in SetUp makes googletest skip the test body, so no test writes
        // pictures without a folder.
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        SetCorePrompts(nullptr);
        AppDialogs::TearDown();
    }
    // Chooses the file and packs the logo through OK.
    std::vector<uint8_t> Pack(CDisplayLogoDlg& dlg, const QString& path)
    {
        m_prompts.m_strPath = path.toStdString();
        EXPECT_TRUE(dlg.LoadLogoImage()) << path.toStdString();
        EXPECT_TRUE(dlg.Create());
        dlg.accept();
        EXPECT_EQ(dlg.GetResult(), IDOK);
        // Without a packed logo the result is empty, and the callers' check for 1600 bytes reports
        // it.
        if (!dlg.m_pLogo)
            return {};
        // Copied out, so the bytes do not depend on the dialog's own buffer.
        return std::vector<uint8_t>(dlg.m_pLogo.get(), dlg.m_pLogo.get() + CDisplayLogoDlg::kLogoBytes);
    }
    QString File(const QString& name) const { return m_dir.filePath(name); }

    CFakePrompts m_prompts;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DisplayLogo, PicturesOfAnySizeAndFormatBecome160By80)
{
    struct Case
    {
        const char* name;
        QSize size;
        bool white;
    };
    // Larger than the display, smaller than it and exactly its size, with sides in other
    // proportions than 2:1 among them.
    const Case cases[] = {
        {"white.bmp", {300, 200}, true}, {"black.jpg", {64, 40}, false},  {"white.tif", {401, 97}, true},
        {"black.tga", {50, 30}, false},  {"black.bmp", {160, 80}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(c.name);
        const QImage picture = Filled(c.size.width(), c.size.height(), c.white ? Qt::white : Qt::black);
        ASSERT_TRUE(QString(c.name).endsWith(".tga") ? WriteTga(path, picture) : picture.save(path));
        CDisplayLogoDlg dlg;
        const auto logo = Pack(dlg, path);
        EXPECT_EQ(dlg.m_strPath, path);
        EXPECT_EQ(dlg.m_preview.size(), QSize(160, 80));
        EXPECT_EQ(dlg.m_image.size(), QSize(160, 80));
        EXPECT_EQ(dlg.m_image.depth(), 1);
        ASSERT_EQ(logo.size(), 1600u);
        // A set bit is a dark dot, so black packs to 0xFF and white to 0x00.
        const uint8_t expected = c.white ? 0x00 : 0xFF;
        // All 1600 bytes must match: the black 64 x 40 picture is not 2:1, so fitting it in with a
        // light border would leave bytes other than 0xFF.
        EXPECT_EQ(std::count(logo.begin(), logo.end(), expected), 1600);
        // The preview in the display's colours.
        const QColor shown = c.white ? QColor(153, 153, 0) : QColor(0, 0, 0);
        EXPECT_EQ(dlg.m_preview.pixelColor(0, 0), shown);
        EXPECT_EQ(dlg.m_preview.pixelColor(159, 79), shown);
    }
    EXPECT_EQ(m_prompts.m_strFilter,
              "Pictures (*.bmp;*.jpg;*.tif;*.tga)|*.bmp;*.jpg;*.tif;*.tga|All files (*.*)|*.*||");
}

TEST_F(DisplayLogo, PackingRunsByColumnWithTheTopRowInBit7)
{
    // Already 160 x 80, so no scaling blurs or moves the single dots.
    QImage picture = Filled(160, 80, Qt::white);
    picture.setPixelColor(0, 0, Qt::black);    // top-left: byte 0, bit 7
    picture.setPixelColor(0, 79, Qt::black);   // bottom-left: byte 9, bit 0
    picture.setPixelColor(159, 40, Qt::black); // last column, rows 40-47: byte 1595, bit 7
    // The byte is x * 10 + y / 8 and the bit 7 - y % 8: here 2 * 10 + 1 = 21 and 7 - 5 = 2, which
    // gives the 0x04 expected below.
    picture.setPixelColor(2, 13, Qt::black);   // column 2, rows 8-15: byte 21, bit 2
    const QString path = File("dots.bmp");
    ASSERT_TRUE(picture.save(path));
    CDisplayLogoDlg dlg;
    const auto logo = Pack(dlg, path);
    ASSERT_EQ(logo.size(), 1600u);
    std::vector<uint8_t> expected(1600, 0);
    expected[0] = 0x80;
    expected[9] = 0x01;
    expected[1595] = 0x80;
    expected[21] = 0x04;
    EXPECT_EQ(logo, expected);
}

TEST_F(DisplayLogo, GreyIsDitheredByErrorDiffusion)
{
    const QString path = File("grey.bmp");
    // Twice the display's size in both directions; an even grey stays even when scaled, so the
    // pattern can only come from the dithering.
    ASSERT_TRUE(Filled(320, 160, QColor(128, 128, 128)).save(path));
    CDisplayLogoDlg dlg;
    const auto logo = Pack(dlg, path);
    ASSERT_EQ(logo.size(), 1600u);
    int dark = 0;
    for (const uint8_t byte : logo)
        dark += __builtin_popcount(byte);
    // Half the dots dark, spread over the picture (a threshold would give all or none).
    EXPECT_GT(dark, 12800 * 4 / 10);
    // 12800 is 160 * 80, the number of dots, so the dark ones must lie between 5120 and 7680.
    EXPECT_LT(dark, 12800 * 6 / 10);
    for (int x = 0; x < 160; ++x) {
        int column = 0;
        // Ten bytes hold the 80 dots of a column, starting at byte x * 10. More than 20 and fewer
        // than 60 of them must be dark, so the dots cannot gather in one part of the width.
        for (int k = 0; k < 10; ++k)
            column += __builtin_popcount(logo[static_cast<size_t>(x * 10 + k)]);
        EXPECT_GT(column, 20) << "column " << x;
        EXPECT_LT(column, 60) << "column " << x;
    }
}

TEST_F(DisplayLogo, PreviewIsDrawnDoubledAndOkNeedsAPicture)
{
    CDisplayLogoDlg empty;
    ASSERT_TRUE(empty.Create());
    EXPECT_FALSE(Item<QPushButton>(empty, IDOK)->isEnabled());
    // Called directly, because the disabled button would not pass a click on; accept itself has to
    // cope with the lack of a picture.
    empty.accept();
    EXPECT_FALSE(empty.m_pLogo) << "OK without a picture packs nothing";

    QImage picture = Filled(160, 80, Qt::black);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            picture.setPixelColor(x, y, Qt::white); // the top-left quarter lit
    const QString path = File("quarter.bmp");
    ASSERT_TRUE(picture.save(path));
    m_prompts.m_strPath = path.toStdString();
    CDisplayLogoDlg dlg;
    ASSERT_TRUE(dlg.LoadLogoImage());
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(Item<QPushButton>(dlg, IDOK)->isEnabled());
    dlg.show();
    const QImage shot = dlg.grab().toImage();
    dialogtest::SaveScreenshot(dlg, "dialog_418_E");
    const QColor lit(153, 153, 0);
    // The preview starts at 12,12 and draws each dot as 2 x 2 pixels. The lit 80 x 40 dots thus
    // cover the offsets 0 to 159 and 0 to 79.
    EXPECT_EQ(shot.pixelColor(12, 12), lit);
    EXPECT_EQ(shot.pixelColor(12 + 159, 12 + 79), lit);
    // Offset 161,81 falls into dot 80,40, the first one beyond the lit quarter both ways. Offset
    // 319,159 below is the last pixel of dot 159,79.
    EXPECT_EQ(shot.pixelColor(12 + 161, 12 + 81), QColor(0, 0, 0));
    EXPECT_EQ(shot.pixelColor(12 + 319, 12 + 159), QColor(0, 0, 0));
    EXPECT_NE(shot.pixelColor(12 + 321, 12 + 10), QColor(0, 0, 0)) << "the preview is 320 pixels wide";
    dlg.hide();
}

TEST_F(DisplayLogo, UnreadableOrCancelledChoiceKeepsThePicture)
{
    const QString good = File("good.bmp");
    ASSERT_TRUE(Filled(20, 20, Qt::black).save(good));
    CDisplayLogoDlg dlg;
    m_prompts.m_strPath = good.toStdString();
    // A good picture has to be loaded first, so that the failed choices below have something to
    // keep.
    ASSERT_TRUE(dlg.LoadLogoImage());

    const QString bad = File("broken.jpg");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain text under a picture's name: the choice itself succeeds and only the reading fails,
    // which is what brings up the message.
    file.write("this is no picture");
    file.close();
    m_prompts.m_strPath = bad.toStdString();
    EXPECT_FALSE(dlg.LoadLogoImage());
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("The picture " + bad.toStdString() + " cannot be read"), std::string::npos)
        << m_prompts.m_texts[0];
    m_prompts.m_strPath.clear(); // the file choice cancelled
    EXPECT_FALSE(dlg.LoadLogoImage());
    EXPECT_EQ(dlg.m_strPath, good);
    // Still the black of good.bmp: neither the path nor the picture was touched by the failed
    // choices.
    EXPECT_EQ(dlg.m_image.pixelColor(5, 5).red(), 0);
    SetCorePrompts(nullptr);
    EXPECT_FALSE(dlg.LoadLogoImage()) << "no file choice without prompts";
}

TEST_F(AppDialogs, EveryDialogHasItsTextsInEveryLanguage)
{
    CTextEntryDlg textEntry;
    CDownloadListFormatDlg format;
    CEthernetTypeDlg ethernet;
    CDisplayLogoDlg logo;
    CDialog* const dialogs[] = {&textEntry, &format, &ethernet, &logo};
    for (CDialog* pDlg : dialogs) {
        SCOPED_TRACE(pDlg->GetTemplateId());
        // Set anew for each dialog, so that it is built with the German texts whatever library the
        // check of the previous one left current.
        SetResourceModule(dialogtest::LoadLanguage('G'));
        ASSERT_TRUE(pDlg->Create());
        // The template id keeps the names apart: id 260 gives dialog_260_G.
        dialogtest::SaveScreenshot(*pDlg, QString("dialog_%1_G").arg(pDlg->GetTemplateId()));
        dialogtest::ExpectTextsInEveryLanguage(*pDlg);
    }
    for (const char letter : {'G', 'E'}) {
        SetResourceModule(dialogtest::LoadLanguage(letter));
        // This text belongs to a message, not to a control, so it is looked up by its own id in
        // both languages.
        const auto message = FindDlgText(IDD_DISPLAY_LOGO, IDS_DISPLAY_LOGO_UNREADABLE);
        ASSERT_TRUE(message) << letter;
        // A translation that lost a placeholder would silently drop the value meant for it from
        // the message.
        EXPECT_NE(message->find("%1"), std::string::npos);
        EXPECT_NE(message->find("%2"), std::string::npos);
    }
}
