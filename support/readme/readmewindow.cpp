// The readme viewer's window.
#include "readme/readmewindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
    FitHeightToNotes();
}

void CReadmeWindow::FitHeightToNotes()
{
    // As tall as the notes, so that a page that nearly fits shows whole rather than with a
    // scroll bar whose handle fills its groove; never taller than most of the screen.
    const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    const int cap = pScreen ? pScreen->availableGeometry().height() * 85 / 100 : 480;
    ensurePolished();
    QTextDocument* pDoc = m_pView->document();
    const int frame = 2 * m_pView->frameWidth();
    pDoc->setTextWidth(width() - layout()->contentsMargins().left() - layout()->contentsMargins().right() - frame);
    const int view = static_cast<int>(std::ceil(pDoc->size().height())) + frame;
    const int rest = layout()->sizeHint().height() - m_pView->sizeHint().height();
    resize(width(), std::clamp(view + rest, 200, std::max(200, cap)));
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
