// The readme viewer's window.
#include "readme/readmewindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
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
    PlaceOnScreen();
}

void CReadmeWindow::PlaceOnScreen()
{
    // Centred in the available part of the screen and wholly inside it, the window
    // manager's frame included (before the window is shown its size is estimated from
    // the style: a title bar and a thin border).
    const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect area = pScreen->availableGeometry();
    const int border = isVisible() ? (frameGeometry().width() - width()) / 2
                                   : style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    const int title = isVisible() ? frameGeometry().height() - height() - border
                                  : style()->pixelMetric(QStyle::PM_TitleBarHeight) + border;
    const QSize room(area.width() - 2 * border, area.height() - title - border);
    if (width() > room.width() || height() > room.height())
        resize(size().boundedTo(room));
    const QSize outer(width() + 2 * border, height() + title + border);
    QPoint corner = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    corner.setX(std::max(area.left(), corner.x()));
    corner.setY(std::max(area.top(), corner.y()));
    move(corner);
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
