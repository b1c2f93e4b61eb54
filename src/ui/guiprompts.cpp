// CGuiPrompts: message boxes and file dialogs for core code.
#include "ui/guiprompts.h"

#include <QGuiApplication>

#include "appcore/appstate.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "ui/dialog.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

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
    if (g_appState.m_bQuiet)
        return DefaultAnswer(nButtons);
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Information;
    const bool bSecondDefault = (nButtons & CCorePrompts::kDefButton2) != 0;
    switch (nButtons & ~CCorePrompts::kDefButton2) {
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

} // namespace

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
    if (g_appState.m_bQuiet)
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

bool CGuiPrompts::ChooseOpenFile(const std::string& filter, const std::string&, const std::string& folder,
                                 std::string& path)
{
    if (g_appState.m_bQuiet)
        return false;
    const QString chosen = QFileDialog::getOpenFileName(Parent(), QString(), QString::fromStdString(folder),
                                                        QString::fromStdString(ToDialogFilter(filter)));
    path = chosen.toStdString();
    return !chosen.isEmpty();
}

bool CGuiPrompts::ChooseSaveFile(const std::string& filter, const std::string& defaultExt, const std::string& proposed,
                                 std::string& path)
{
    if (g_appState.m_bQuiet)
        return false;
    QFileDialog dialog(Parent(), QString(), QString(), QString::fromStdString(ToDialogFilter(filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!defaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(defaultExt.front() == '.' ? defaultExt.substr(1) : defaultExt));
    if (!proposed.empty())
        dialog.selectFile(QString::fromStdString(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front().toStdString();
    return true;
}

bool CGuiPrompts::IsCtrlKeyDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
