// The readme viewer's window.
#include "readme/readmewindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

CReadmeWindow::CReadmeWindow(ELanguage language, const std::filesystem::path& file, QWidget* pParent)
    : QWidget(pParent)
{
    const bool bGerman = language == ELanguage::German;
    setWindowTitle(Name(language));
    m_pView = new QTextBrowser(this);
    m_pView->setOpenExternalLinks(true);
    m_pClose = new QPushButton(bGerman ? QStringLiteral("Schließen") : QStringLiteral("Close"), this);
    connect(m_pClose, &QPushButton::clicked, this, &QWidget::close);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(m_pClose);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pView, 1);
    pLayout->addLayout(pButtons);

    QFile notes(QString::fromStdString(file.string()));
    if (notes.open(QIODevice::ReadOnly)) {
        m_pView->setMarkdown(QString::fromUtf8(notes.readAll()));
        m_bHasNotes = true;
    } else {
        const QString path = QString::fromStdString(file.string());
        m_pView->setPlainText(bGerman ? QStringLiteral("Die Versionshinweise (%1) können nicht gelesen werden.").arg(path)
                                      : QStringLiteral("The release notes (%1) cannot be read.").arg(path));
    }
    resize(640, 480);
}

std::filesystem::path CReadmeWindow::NotesFile(const std::filesystem::path& programDir, ELanguage language)
{
    return programDir / (Name(language).toStdString() + ".md");
}

QString CReadmeWindow::Name(ELanguage language)
{
    return language == ELanguage::German ? QStringLiteral("Liesmich") : QStringLiteral("Readme");
}

QString CReadmeWindow::Text() const
{
    return m_pView->toPlainText();
}
