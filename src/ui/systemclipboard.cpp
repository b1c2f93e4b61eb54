// The desktop's clipboard behind the process clipboard: formats are MIME types; an image
// format also carries the picture itself, which other programs take as an image.
#include "ui/systemclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>

#include <memory>

namespace {

// Carries the process clipboard's calls to Qt's clipboard. Each CSystemClipboard method first asks
// GuiClipboard, which gives null when there is no application object or the caller is on another
// thread; the method then reports failure or no data, or does nothing. Both writers build a new
// QMimeData through Put and hand it over only when Put succeeds, so a refused format or picture
// leaves the clipboard as it was.
QClipboard* GuiClipboard()
{
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return nullptr;
    return QGuiApplication::clipboard();
}

QByteArray Bytes(const std::string& data)
{
    // The length is passed along, so zero bytes inside binary data are kept.
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

// Puts one format into the MIME data; an image format is also set as the picture.
bool Put(QMimeData& mime, const std::string& format, const std::string& data)
{
    if (format.empty())
        return false;
    const QString name = QString::fromStdString(format);
    mime.setData(name, Bytes(data));
    if (name.startsWith(QLatin1String("image/"))) {
        QImage image;
        // The raw bytes are already in mime here; a picture Qt cannot decode still fails the call,
        // and the caller drops the half-filled object.
        if (!image.loadFromData(Bytes(data)))
            return false;
        mime.setImageData(image);
    }
    return true;
}

} // namespace

bool CSystemClipboard::SetData(const std::string& format, const std::string& data)
{
    QClipboard* pClipboard = GuiClipboard();
    if (!pClipboard)
        return false;
    auto mime = std::make_unique<QMimeData>();
    if (!Put(*mime, format, data))
        return false;
    // The clipboard takes ownership of the object, hence release().
    pClipboard->setMimeData(mime.release());
    return true;
}

bool CSystemClipboard::AddData(const std::string& format, const std::string& data)
{
    QClipboard* pClipboard = GuiClipboard();
    if (!pClipboard)
        return false;
    // The formats already there stay beside the new one.
    auto mime = std::make_unique<QMimeData>();
    // setMimeData replaces the whole content, so the old formats are copied over first. Put runs
    // after them: a format present in both ends up with the new data.
    if (const QMimeData* pCurrent = pClipboard->mimeData())
        for (const QString& name : pCurrent->formats())
            mime->setData(name, pCurrent->data(name));
    if (!Put(*mime, format, data))
        return false;
    pClipboard->setMimeData(mime.release());
    return true;
}

std::optional<std::string> CSystemClipboard::GetData(const std::string& format) const
{
    QClipboard* pClipboard = GuiClipboard();
    const QMimeData* pMime = pClipboard ? pClipboard->mimeData() : nullptr;
    const QString name = QString::fromStdString(format);
    // A format that is there but holds no bytes gives an empty string, not nullopt.
    if (!pMime || !pMime->hasFormat(name))
        return std::nullopt;
    const QByteArray bytes = pMime->data(name);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool CSystemClipboard::HasFormat(const std::string& format) const
{
    QClipboard* pClipboard = GuiClipboard();
    const QMimeData* pMime = pClipboard ? pClipboard->mimeData() : nullptr;
    return pMime && pMime->hasFormat(QString::fromStdString(format));
}

void CSystemClipboard::Clear()
{
    if (QClipboard* pClipboard = GuiClipboard())
        pClipboard->clear();
}

CSystemClipboard::SInstallation::SInstallation()
{
    platform::SetClipboard(std::make_shared<CSystemClipboard>());
}

CSystemClipboard::SInstallation::~SInstallation()
{
    platform::SetClipboard(nullptr);
}
