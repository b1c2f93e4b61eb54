// CGuiPrompts: message boxes and file dialogs for core code.
#include "ui/guiprompts.h"

#include <QGuiApplication>

#include "appcore/appstate.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "platform/registry.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/dialog.h"
#include "ui/mdiframewnd.h"
#include "ui/quietgate.h"
#include "ui/winapp.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QPushButton>
#include <QShortcut>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

QWidget* Parent()
{
    return AfxGetMainWnd();
}

QString Caption()
{
    return QString::fromStdString(AppTitle());
}

// The answer of a box that is not shown: its default button.
int DefaultAnswer(unsigned nButtons)
{
    nButtons &= ~CCorePrompts::kIconWarning;
    if ((nButtons & CCorePrompts::kDefButton2) && (nButtons & ~CCorePrompts::kDefButton2) == CCorePrompts::kYesNo)
        return CCorePrompts::kIdNo;
    switch (nButtons & ~CCorePrompts::kDefButton2) {
    case CCorePrompts::kYesNo:
    case CCorePrompts::kYesNoCancel:
        return CCorePrompts::kIdYes;
    default:
        return CCorePrompts::kIdOk;
    }
}

int Show(const QString& text, unsigned nButtons)
{
    // Quiet: the text is logged and the default button answers.
    if (quietgate::Refuse(quietgate::EKind::Message, text.toStdString()))
        return DefaultAnswer(nButtons);
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Information;
    const bool bSecondDefault = (nButtons & CCorePrompts::kDefButton2) != 0;
    const bool bWarning = (nButtons & CCorePrompts::kIconWarning) != 0;
    switch (nButtons & ~(CCorePrompts::kDefButton2 | CCorePrompts::kIconWarning)) {
    case CCorePrompts::kOkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case CCorePrompts::kYesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        icon = QMessageBox::Question;
        break;
    case CCorePrompts::kYesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        icon = QMessageBox::Question;
        break;
    default:
        break;
    }
    if (bWarning)
        icon = QMessageBox::Warning;
    QMessageBox box(icon, Caption(), text, buttons, Parent());
    if (bSecondDefault)
        box.setDefaultButton(buttons & QMessageBox::No ? QMessageBox::No : QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return CCorePrompts::kIdYes;
    case QMessageBox::No:
        return CCorePrompts::kIdNo;
    case QMessageBox::Ok:
        return CCorePrompts::kIdOk;
    default:
        return CCorePrompts::kIdCancel;
    }
}

// The key of a kind of file: its first extension in lower case, without dot or star.
std::string KindKey(const std::string& defaultExt)
{
    std::string key;
    for (char c : defaultExt) {
        if (c == ';' || c == ' ' || c == '|')
            break;
        if (c != '.' && c != '*')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key.empty() ? std::string("file") : key;
}

bool IsFolder(const std::filesystem::path& p)
{
    std::error_code ec;
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

// The folder of the open project's file (a document of the first template, the
// project's; a recorded trend or a profile is no project); empty while it has none.
std::string ProjectFolder()
{
    CWinApp* pApp = AfxGetApp();
    const std::vector<CMultiDocTemplate*> templates =
        pApp ? pApp->GetDocTemplates() : std::vector<CMultiDocTemplate*>();
    if (templates.empty() || !templates.front())
        return std::string();
    for (CDocument* pDoc : templates.front()->GetDocuments()) {
        const std::filesystem::path folder = std::filesystem::path(pDoc->GetPathName()).parent_path();
        if (!pDoc->GetPathName().empty() && IsFolder(folder))
            return folder.string();
    }
    return std::string();
}

} // namespace

std::string CGuiPrompts::StartFolder(const std::string& defaultExt, const std::string& fallback)
{
    std::string folder = ProjectFolder();
    if (!folder.empty())
        return folder;
    folder = CRegistry::Instance().GetProfileString(kFolderSection, KindKey(defaultExt), "");
    if (IsFolder(folder))
        return folder;
    if (IsFolder(fallback))
        return fallback;
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (IsFolder(folder))
        return folder;
    return QDir::homePath().toStdString();
}

void CGuiPrompts::RememberFolder(const std::string& defaultExt, const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (IsFolder(folder))
        CRegistry::Instance().WriteProfileString(kFolderSection, KindKey(defaultExt), folder.string());
}

int CGuiPrompts::AskMessage(unsigned nMessageId, unsigned nButtons)
{
    return Show(QString::fromStdString(LoadResString(nMessageId)), nButtons);
}

int CGuiPrompts::AskText(const std::string& text, unsigned nButtons)
{
    return Show(QString::fromStdString(text), nButtons);
}

int CGuiPrompts::AskWarning(const std::string& text, unsigned nHelpContext)
{
    // Quiet: the text is logged and OK answers.
    if (quietgate::Refuse(quietgate::EKind::Message, text))
        return kIdOk;
    QMessageBox box(QMessageBox::Warning, Caption(), QString::fromStdString(text), QMessageBox::Ok, Parent());
    box.setObjectName(QStringLiteral("WarningBox"));
    box.setProperty("helpContext", nHelpContext);
    // Help and F1 open the topic and leave the box open, as a help button in a message box does.
    if (IsDialogHelpAvailable()) {
        QPushButton* pHelp = box.addButton(QMessageBox::Help);
        pHelp->disconnect();
        QObject::connect(pHelp, &QPushButton::clicked, &box, [nHelpContext] { ShowHelp(nHelpContext); });
        auto* pF1 = new QShortcut(QKeySequence(Qt::Key_F1), &box);
        QObject::connect(pF1, &QShortcut::activated, &box, [nHelpContext] { ShowHelp(nHelpContext); });
    }
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return kIdOk;
}

std::string CGuiPrompts::ToDialogFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    if (start < filter.size())
        parts.push_back(filter.substr(start));
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        if (!out.empty())
            out += ";;";
        out += parts[i].find('(') == std::string::npos ? parts[i] + " (" + patterns + ")" : parts[i];
    }
    return out;
}

// What a refused file choice asked for, for the quiet run's log: the kind of file (the
// filter's first description, else its extension) and the folder or name proposed.
static std::string FileChoiceText(const std::string& filter, const std::string& defaultExt, const std::string& where)
{
    std::string kind = filter.substr(0, filter.find('|'));
    if (kind.empty())
        kind = defaultExt;
    if (where.empty())
        return kind;
    return kind.empty() ? where : kind + ", " + where;
}

bool CGuiPrompts::ChooseOpenFile(const std::string& filter, const std::string& defaultExt, const std::string& folder,
                                 std::string& path)
{
    if (quietgate::Refuse(quietgate::EKind::FileChoice, FileChoiceText(filter, defaultExt, folder)))
        return false;
    // A folder the caller names (the last file of the kind that was used) counts only
    // where no folder was chosen for the kind yet: a file chosen there last, even one
    // that then could not be used, says where the user keeps such files. A name pattern
    // only selects the kind.
    const std::string start = StartFolder(defaultExt, folder);
    QFileDialog dialog(Parent(), QString(), QString::fromStdString(start),
                       QString::fromStdString(ToDialogFilter(filter)));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front().toStdString();
    RememberFolder(defaultExt, path);
    return !path.empty();
}

bool CGuiPrompts::ChooseSaveFile(const std::string& filter, const std::string& defaultExt, const std::string& proposed,
                                 std::string& path)
{
    if (quietgate::Refuse(quietgate::EKind::FileChoice, FileChoiceText(filter, defaultExt, proposed)))
        return false;
    // A proposal with a folder of its own (the file saved before) starts there; a bare
    // name starts in the folder of its kind.
    const std::filesystem::path name(proposed);
    const bool bOwnFolder = name.is_absolute() && IsFolder(name.parent_path());
    const std::filesystem::path folder =
        bOwnFolder ? name.parent_path() : std::filesystem::path(StartFolder(defaultExt));
    QFileDialog dialog(Parent(), QString(), QString::fromStdString(folder.string()),
                       QString::fromStdString(ToDialogFilter(filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!defaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(defaultExt.front() == '.' ? defaultExt.substr(1) : defaultExt));
    const std::string file = name.filename().string();
    if (!file.empty() && file.find('*') == std::string::npos)
        dialog.selectFile(QString::fromStdString((folder / file).string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front().toStdString();
    RememberFolder(defaultExt, path);
    return true;
}

bool CGuiPrompts::IsCtrlKeyDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
