// The tip of the day.
#include "app/tipdlg.h"

#include "appcore/ownstrings.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <fstream>

// Shows one line of a tip file at a time and keeps the byte offset of the next one in the
// settings, so the tips go on across sessions. The opening and the next button both run OnNextTip,
// which picks the file by language and lets ReadNextTip read the line and advance the offset.
// Closing through OnCancel stores the start-up check box. The object must be created with new,
// since closing its window deletes it.
CTipDlg::CTipDlg(QWidget* pParent) : CDialog(IDD_TIP, pParent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

std::filesystem::path CTipDlg::TipFile(char language)
{
    // The English tips where they are installed; the German file otherwise.
    if (language != 'G')
        if (const auto english = platform::FindFileNoCase(platform::ProgramDir(), "tipe.txt"))
            return *english;
    const auto found = platform::FindFileNoCase(platform::ProgramDir(), "tipg.txt");
    // With neither file found this names a missing one; ReadNextTip then fails to open it and the
    // shown text stays as it is.
    return found ? *found : platform::ProgramDir() / "tipg.txt";
}

const char* CTipDlg::PositionKey(const std::filesystem::path& file)
{
    // A byte position belongs to its file: the English file keeps its own.
    std::string name = file.filename().string();
    // The file is found regardless of case, so "TIPE.TXT" must give the same key as "tipe.txt".
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "tipe.txt" ? "FilePosE" : "FilePos";
}

bool CTipDlg::ReadNextTip(const std::filesystem::path& file, std::string& tip)
{
    // Binary mode keeps the stored offsets equal to bytes in the file; readLine strips the '\r'
    // that this leaves.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    CRegistry& reg = CRegistry::Instance();
    const char* key = PositionKey(file);
    const int nPos = reg.GetProfileInt("Tip", key, 0);
    const auto readLine = [&in](std::string& line) {
        if (!std::getline(in, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };
    std::string line;
    bool bRead = false;
    if (nPos > 0) {
        in.seekg(nPos);
        bRead = in && readLine(line);
    }
    if (!bRead) {
        // At the end (or a position the file no longer has): the first tip.
        in.clear();
        // Seeking works only after the clear above, because the failed read left the stream in an
        // error state.
        in.seekg(0);
        if (!readLine(line))
            return false;
    }
    std::streamoff next = in.tellg();
    // For "One\nTwo" the first read stores 4. The second meets the end of the file, tellg gives -1
    // and 7 is stored; the third finds nothing at 7 and wraps to "One".
    if (next < 0) { // the last line without a line break: behind the file
        in.clear();
        in.seekg(0, std::ios::end);
        next = in.tellg();
    }
    reg.WriteProfileInt("Tip", key, static_cast<int>(next));
    tip = line;
    return true;
}

void CTipDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    QLabel* pText = AddStatic(IDC_TIP_TEXT);
    pText->setWordWrap(true);
    pText->setMinimumSize(360, 110);
    pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pText->setMargin(12);
    // A label does not paint its own background by default, so the white set below would not show
    // without this.
    pText->setAutoFillBackground(true);
    QPalette palette = pText->palette();
    palette.setColor(QPalette::Window, Qt::white);
    pText->setPalette(palette);
    pText->setFrameShape(QFrame::StyledPanel);
    pLayout->addWidget(pText);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(AddCheck(IDC_TIP_SHOW_AT_START));
    pRow->addStretch(1);
    QPushButton* pNext = AddButton(IDC_TIP_NEXT);
    connect(pNext, &QPushButton::clicked, this, [this] { OnNextTip(); });
    pRow->addWidget(pNext);
    QBoxLayout* pButtons = CreateButtonRow({IDCANCEL});
    pRow->addLayout(pButtons);
    pLayout->addLayout(pRow);
}

bool CTipDlg::OnInitDialog()
{
    // The setting is inverted: 0 or a missing value means that tips are shown, so the box starts
    // ticked.
    GetItem<QCheckBox>(IDC_TIP_SHOW_AT_START)
        ->setChecked(CRegistry::Instance().GetProfileInt("Tip", "StartUp", 0) == 0);
    OnNextTip();
    return true;
}

void CTipDlg::OnNextTip()
{
    std::string tip;
    if (ReadNextTip(TipFile(OwnStringLanguage()), tip))
        GetItem<QLabel>(IDC_TIP_TEXT)->setText(QString::fromStdString(tip));
}

void CTipDlg::OnCancel()
{
    CRegistry::Instance().WriteProfileInt("Tip", "StartUp",
                                          GetItem<QCheckBox>(IDC_TIP_SHOW_AT_START)->isChecked() ? 0 : 1);
    EndDialog(IDCANCEL);
    close();
}
