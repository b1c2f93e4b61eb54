// The faceplate base window.
#include "sim/faceplatewnd.h"

#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "platform/paths.h"
#include "sim/faceplatekey.h"
#include "sim/ledindicator.h"
#include "sim/simulation.h"
#include "ui/dlgitem.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <filesystem>

namespace {

// Opens the panel library of a device and lays out its front picture and controls at one common
// scale. Create settles the colour depth, opens the library and runs Layout, which calls
// BeforeLayout, works out the front and shown sizes and then calls CreateControls. There
// CreateKey, CreateLed and Scale convert front-picture pixels to shown pixels by the ratio of
// those sizes, so they give nothing before a front is loaded. The device must be set before
// Create, because the library's name comes from it.
int g_nDepthOverride = 0;

} // namespace

CFaceplateWnd::CFaceplateWnd() : QWidget(nullptr)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CFaceplateWnd::~CFaceplateWnd() = default;

void CFaceplateWnd::SetDisplayDepthOverride(int nBits)
{
    // Shared by all faceplates and read in Create, so a change does not reach a faceplate that
    // already exists.
    g_nDepthOverride = nBits;
}

int CFaceplateWnd::GetDisplayDepth()
{
    if (g_nDepthOverride > 0)
        return g_nDepthOverride;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the depth counts as 24, which selects the high-colour path.
    return screen ? screen->depth() : 24;
}

void CFaceplateWnd::SetSimulation(CSimulation* pSimulation)
{
    m_pSimulation = pSimulation;
    SetDevice(pSimulation ? pSimulation->GetDevice() : nullptr);
}

void CFaceplateWnd::SetDevice(const CDeviceType* pDevice)
{
    m_pDevice = pDevice;
    m_nDeviceType = pDevice ? pDevice->m_nType : -1;
}

void CFaceplateWnd::DropSimulation()
{
    // m_nDeviceType stays, because Layout and paintEvent still ask for it.
    m_pSimulation = nullptr;
    m_pDevice = nullptr;
}

bool CFaceplateWnd::OpenLibrary()
{
    if (!m_pDevice)
        return false;
    // Models without a text stem still have a front: the Irv models and the Sinta
    // couplers and modules share the libraries the build ships for them.
    std::string stem = m_pDevice->m_strPanelLib;
    if (stem.empty()) {
        if (IsIrvType(m_pDevice->m_nType))
            stem = (platform::ProgramDir() / "RSIRV").string();
        else if (IsSintaModuleType(m_pDevice->m_nType))
            stem = (platform::ProgramDir() / "RSSNK").string();
        else
            return false;
    }
    auto library = std::make_unique<CPanelLibrary>();
    // A display below 8 bits tries its own library first and then falls back to the high-colour
    // one. On a high-colour display both entries are the same name, so a failed open is simply
    // repeated.
    for (const char* suffix : {PanelLibrarySuffix(m_bHighColour), PanelLibrarySuffix(true)}) {
        if (library->Open(stem + suffix)) {
            m_strLibraryPath = stem + suffix;
            m_pLibrary = std::move(library);
            return true;
        }
    }
    return false;
}

bool CFaceplateWnd::Create(QWidget* pParent, int nId)
{
    const int depth = GetDisplayDepth();
    m_bHighColour = depth >= 8;
    // Must be settled before Layout, since the mode is part of the key under which Scaled keeps
    // its copies.
    if (!m_bHighColour)
        m_nStretchMode = STRETCH_PLAIN;
    // Tested before the parent is set and the widget shown, so a failure leaves no visible window.
    if (!OpenLibrary())
        return false;
    setParent(pParent);
    SetDlgCtrlID(this, nId);
    show();
    Layout();
    return true;
}

const CPaletteBitmap& CFaceplateWnd::Picture(const char* pszName)
{
    auto it = m_pictures.find(pszName);
    if (it == m_pictures.end()) {
        CPaletteBitmap bmp;
        // A picture that fails to load is stored as well, so it is not looked up again on the next
        // call.
        bmp.Load(m_pLibrary.get(), CResName(pszName));
        it = m_pictures.emplace(pszName, std::move(bmp)).first;
    }
    return it->second;
}

const CPaletteBitmap& CFaceplateWnd::Scaled(const char* pszName, int nWidth, int nHeight)
{
    // The key holds everything the copy depends on, so another size or mode makes a new entry and
    // never returns a stale one.
    const auto key = std::make_tuple(std::string(pszName), nWidth, nHeight, m_nStretchMode);
    auto it = m_scaled.find(key);
    if (it == m_scaled.end()) {
        CPaletteBitmap bmp;
        bmp.Stretch(Picture(pszName), nWidth, nHeight, m_nStretchMode);
        it = m_scaled.emplace(key, std::move(bmp)).first;
    }
    return it->second;
}

void CFaceplateWnd::Layout()
{
    // BeforeLayout and CreateControls are overridable and setGeometry can send a resize event; the
    // flag stops a nested call from any of them.
    if (m_bInLayout || !m_pLibrary)
        return;
    m_bInLayout = true;
    BeforeLayout();
    const int type = GetDeviceType();
    const char* front = g_options.m_bNeutralBranding && type == TYPE_N280 ? "FRONT_N" : "FRONT";
    const CPaletteBitmap& picture = Picture(front);
    m_nFrontWidth = picture.GetWidth();
    m_nFrontHeight = picture.GetHeight();
    if (picture.IsNull()) {
        m_front.Clear();
    } else if (m_bZoom) {
        // A base of 316 at 150 percent gives 316 * 150 / 100 = 474 pixels.
        m_front = Scaled(front, m_nBaseWidth * m_nZoomPercent / 100, m_nBaseHeight * m_nZoomPercent / 100);
    } else {
        m_front = picture;
    }
    // These come before CreateControls, which scales its controls by them.
    m_nShownWidth = m_front.GetWidth();
    m_nShownHeight = m_front.GetHeight();
    CreateControls();
    setGeometry(0, 0, m_nShownWidth, m_nShownHeight);
    update();
    m_bInLayout = false;
}

QRect CFaceplateWnd::Scale(const SPanelRect& r) const
{
    if (m_nFrontWidth <= 0 || m_nFrontHeight <= 0)
        return {};
    // Edges are scaled, not widths, so that neighbours still meet after rounding. With a front of
    // 200 shown at 150, left 5 becomes 3 and right 10 becomes 7, a width of 4; a neighbour
    // starting at 10 also starts at 7.
    const int l = r.left * m_nShownWidth / m_nFrontWidth, t = r.top * m_nShownHeight / m_nFrontHeight;
    const int rr = r.right * m_nShownWidth / m_nFrontWidth, b = r.bottom * m_nShownHeight / m_nFrontHeight;
    return QRect(l, t, rr - l, b - t);
}

bool CFaceplateWnd::CreateKey(CFaceplateKey& key, const char* pszUp, const char* pszDown, int x, int y, int nId,
                              const QString& text)
{
    // Without a front there is no scale: no keys then.
    if (m_nFrontWidth <= 0 || m_nFrontHeight <= 0)
        return false;
    const CPaletteBitmap& down = Picture(pszDown);
    const int w = down.GetWidth() * m_nShownWidth / m_nFrontWidth;
    const int h = down.GetHeight() * m_nShownHeight / m_nFrontHeight;
    // Both arguments are references into m_scaled. The second call may add an entry, which
    // std::map does without moving the first.
    const bool bPictures = key.SetBitmaps(Scaled(pszUp, w, h), Scaled(pszDown, w, h), w, h, m_nStretchMode);
    key.Create(text, QRect(x * m_nShownWidth / m_nFrontWidth, y * m_nShownHeight / m_nFrontHeight, w, h), this, nId);
    // Reports on the pictures alone: the key has been created either way.
    return bPictures;
}

bool CFaceplateWnd::CreateLed(CLedIndicator& led, const char* pszOff, const char* pszOn, int x, int y)
{
    if (m_nFrontWidth <= 0 || m_nFrontHeight <= 0)
        return false;
    const CPaletteBitmap& off = Picture(pszOff);
    const int w = off.GetWidth() * m_nShownWidth / m_nFrontWidth;
    const int h = off.GetHeight() * m_nShownHeight / m_nFrontHeight;
    const bool bPictures = led.SetBitmaps(Scaled(pszOff, w, h), Scaled(pszOn, w, h), w, h, m_nStretchMode);
    // At least one pixel each way, so that a strong reduction does not give the LED an empty
    // rectangle.
    led.Create(
        QRect(x * m_nShownWidth / m_nFrontWidth, y * m_nShownHeight / m_nFrontHeight, std::max(1, w), std::max(1, h)),
        this);
    return bPictures;
}

void CFaceplateWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_front.IsNull())
        p.drawImage(0, 0, m_front.GetImage());
    if (g_options.m_bNeutralBranding) {
        // The marks are kept in front-picture pixels and scaled here, so they cover the same spots
        // at every zoom.
        const SBrandMarks marks = NeutralBrandMarks(GetDeviceType());
        for (const SPanelRect& r : marks.rects)
            p.fillRect(Scale(r), QColor::fromRgb(marks.rgb));
    }
}

void CFaceplateWnd::mousePressEvent(QMouseEvent* pEvent)
{
    // The focus brings the PC keyboard's events to this window.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(pEvent);
}

void CFaceplateWnd::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
}
