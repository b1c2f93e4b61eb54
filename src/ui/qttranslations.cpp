// Qt's own texts in the interface language.
#include "ui/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <iterator>

namespace {

QPointer<QTranslator> g_pQtTexts;

} // namespace

QString QtLanguageName(int nLanguageIndex)
{
    // The letters "GEFDISZPXC"; English is Qt's own language, X has no catalogue.
    static const char* const kNames[] = {"de", "", "fr", "nl", "it", "es", "cs", "pt", "", "zh_CN"};
    if (nLanguageIndex < 0 || nLanguageIndex >= static_cast<int>(std::size(kNames)))
        return {};
    return QString::fromLatin1(kNames[nLanguageIndex]);
}

bool InstallQtTranslations(int nLanguageIndex)
{
    if (!qApp)
        return false;
    if (g_pQtTexts) {
        QCoreApplication::removeTranslator(g_pQtTexts);
        delete g_pQtTexts;
    }
    const QString name = QtLanguageName(nLanguageIndex);
    if (name.isEmpty())
        return true;
    auto* pTexts = new QTranslator(qApp);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the widgets' and dialogs' texts; "qt" gathers every module's.
    if (!pTexts->load(QStringLiteral("qtbase_") + name, folder) && !pTexts->load(QStringLiteral("qt_") + name, folder)) {
        delete pTexts;
        return false;
    }
    // Installed first, it is asked last: the program's own translators of single Qt
    // texts (page set-up, help search) still win.
    QCoreApplication::installTranslator(pTexts);
    g_pQtTexts = pTexts;
    return true;
}
