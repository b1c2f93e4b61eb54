// The display-logo dialog: picture choice, reduction to one bit, preview and packing.
#include "app/displaylogodlg.h"

#include "appcore/resformat.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/regularfile.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {
constexpr int kPreviewX = 12;
constexpr int kPreviewY = 12;
constexpr int kZoom = 2;
const QColor kLit(153, 153, 0);
const QColor kDark(0, 0, 0);

} // namespace

CDisplayLogoDlg::CDisplayLogoDlg(QWidget* pParent) : CDialog(IDD_DISPLAY_LOGO, pParent)
{
    SetHelpTopic(1074);
}

void CDisplayLogoDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(kPreviewX, kPreviewY, kPreviewX, kPreviewY);
    // The preview is painted over the space left free at the top.
    pLayout->addSpacing(kHeight * kZoom + 10);
    QLabel* pNote = AddStatic(IDC_DISPLAY_LOGO_NOTE);
    pNote->setWordWrap(true);
    pLayout->addWidget(pNote);
    auto* pChoose = AddButton(IDC_DISPLAY_LOGO_CHOOSE);
    connect(pChoose, &QPushButton::clicked, this, [this] {
        if (LoadLogoImage())
            update();
    });
    auto* pRow = CreateButtonRow({IDOK, IDCANCEL, IDHELP});
    pRow->insertWidget(0, pChoose);
    pLayout->addLayout(pRow);
    setMinimumWidth(kWidth * kZoom + 2 * kPreviewX);
}

bool CDisplayLogoDlg::OnInitDialog()
{
    UpdateOk();
    return true;
}

void CDisplayLogoDlg::UpdateOk()
{
    // Nothing to pack without a picture.
    if (QWidget* pOk = GetDlgItem(IDOK))
        pOk->setEnabled(!m_image.isNull());
}

bool CDisplayLogoDlg::LoadLogoImage()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    std::string path;
    if (!pPrompts || !pPrompts->ChooseOpenFile(LoadResString(63042), "*.bmp;*.jpg;*.tif;*.tga", "", path))
        return false;
    QString error;
    const QString file = QString::fromStdString(path);
    if (!PrepareImage(file, &error)) {
        QString text =
            QString::fromStdString(FindDlgText(IDD_DISPLAY_LOGO, IDS_DISPLAY_LOGO_UNREADABLE).value_or("%1"));
        text = text.arg(file, error);
        pPrompts->AskText(text.toStdString(), CCorePrompts::kOk);
        return false;
    }
    return true;
}

bool CDisplayLogoDlg::PrepareImage(const QString& path, QString* pError)
{
    CWaitCursor wait;
    // The picture's bytes are read first, from a regular file only (platform/regularfile.h):
    // an image reader on a FIFO or a device would block or never end.
    std::string bytes;
    if (const int nError = platform::ReadRegularFile(path.toStdString(), platform::kImportFileLimit, bytes)) {
        if (pError)
            *pError = QString::fromStdString(FileErrorText(nError, platform::kImportFileLimit));
        return false;
    }
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    // The name's suffix is the first guess of the format, as a reader of the file has it.
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (pError)
            *pError = reader.errorString();
        return false;
    }
    QImage preview = picture.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB888);
    QImage image = preview.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
    if (preview.size() != QSize(kWidth, kHeight) || image.size() != QSize(kWidth, kHeight)) {
        if (pError)
            *pError = QStringLiteral("out of memory");
        return false;
    }
    // The preview in the display's colours: lit pixels olive, dark ones black.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            preview.setPixelColor(x, y, image.pixelColor(x, y).red() != 0 ? kLit : kDark);
    m_strPath = path;
    m_preview = preview;
    m_image = image;
    UpdateOk();
    return true;
}

void CDisplayLogoDlg::PackLogo(const QImage& image, uint8_t* pOut)
{
    // Ten bands of eight rows, each 160 bytes (one per column), then by column.
    uint8_t bands[kHeight / 8][kWidth];
    std::memset(bands, 0, sizeof bands);
    const bool bFits = image.width() >= kWidth && image.height() >= kHeight;
    for (int band = 0; bFits && band < kHeight / 8; ++band)
        for (int x = 0; x < kWidth; ++x)
            for (int bit = 0; bit < 8; ++bit)
                if (image.pixelColor(x, band * 8 + bit).red() == 0)
                    bands[band][x] |= static_cast<uint8_t>(0x80 >> bit);
    for (int x = 0; x < kWidth; ++x)
        for (int band = 0; band < kHeight / 8; ++band)
            pOut[x * (kHeight / 8) + band] = bands[band][x];
}

void CDisplayLogoDlg::OnOK()
{
    if (m_image.isNull())
        return;
    m_pLogo = std::make_unique<uint8_t[]>(kLogoBytes);
    PackLogo(m_image, m_pLogo.get());
    CDialog::OnOK();
}

void CDisplayLogoDlg::paintEvent(QPaintEvent* pEvent)
{
    CDialog::paintEvent(pEvent);
    QPainter painter(this);
    const QRect target(kPreviewX, kPreviewY, kWidth * kZoom, kHeight * kZoom);
    if (m_preview.isNull())
        painter.fillRect(target, kDark);
    else
        painter.drawImage(target, m_preview);
}
