// The compact controllers' and Sinta modules' simulation views.
#include "sim/simulationviews.h"

#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/simprotocol.h"
#include "sim/checkbutton.h"
#include "sim/familyfaceplate.h"
#include "sim/numericedit.h"
#include "sim/simiodlg.h"
#include "sim/simiodlgmrx.h"
#include "sim/simulation.h"
#include "ui/valueedit.h"

#include "platform/beep.h"
#include "platform/clipboard.h"
#include "platform/dib.h"
#include "sim/familyfaceplate.h"
#include "ui/dibimage.h"
#include "ui/mdichildwnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <cstring>

// Builds and operates the simulation windows of the device families. CreatePanels makes the
// faceplate and, except in the SintaSystem and Qv108 views, one or two input/output dialogs as
// children, then places them. After that the base class's tick calls the hooks: ShowPanelElements
// shows or hides controls from the panel image, ReadInputs copies keys and fields into the input
// image, and UpdateReadouts and UpdateIndicators bring the input and status images to the
// controls. The hooks take no lock, because OnTick already holds it. A panel pointer is null when
// its creation failed, so the hooks test it first.
IMPLEMENT_DYNCREATE(CSimulationViewQvx1)
IMPLEMENT_DYNCREATE(CSimulationViewSinta)
IMPLEMENT_DYNCREATE(CSimulationViewSintaSystem)
IMPLEMENT_DYNCREATE(CSimulationViewQv108)
IMPLEMENT_DYNCREATE(CSimulationViewHLM)
IMPLEMENT_DYNCREATE(CSimulationViewIrv)
IMPLEMENT_DYNCREATE(CSimulationViewNpx)
IMPLEMENT_DYNCREATE(CSimulationViewQv800)
IMPLEMENT_DYNCREATE(CSimulationViewMrx)

namespace sp = simproto;

int SimImageWord(const uint8_t* pImage, size_t nSize, size_t nOffset)
{
    // A null or short image reads as 0, which the callers treat as off. With nSize 10, offset 8 is
    // the last one read; offset 9 would need a byte beyond the end.
    if (!pImage || nOffset + 2 > nSize)
        return 0;
    int16_t w = 0;
    // Copied with memcpy because the offset need not be aligned. The word is signed: the bytes FF
    // FF give -1, which still counts as on where a caller compares with != 0.
    std::memcpy(&w, pImage + nOffset, 2);
    return w;
}

float SimImageFloat(const uint8_t* pImage, size_t nSize, size_t nOffset)
{
    // Four bytes must fit: with nSize 10, offset 6 is read and offset 7 gives 0.
    if (!pImage || nOffset + 4 > nSize)
        return 0.0f;
    float f = 0.0f;
    std::memcpy(&f, pImage + nOffset, 4);
    return f;
}

namespace {

constexpr int kPaneId = 0xE9FF;
// The text group labels take for a level controller's output.
constexpr const char* kLevelLabel = "LC";
constexpr const char* kFrequencyLabel = "Freq";
// The width the readouts give their numbers (the decimals drop only beyond it).
constexpr int kValueWidth = 10;

void PutWord(uint8_t* pImage, size_t nSize, size_t nOffset, int value)
{
    // A word that does not fit is dropped silently; the image is never written beyond nSize.
    if (nOffset + 2 > nSize)
        return;
    const auto w = static_cast<uint16_t>(value);
    std::memcpy(pImage + nOffset, &w, 2);
}

void Show(QWidget* w, bool bShow)
{
    // Acts only on a change, since this runs for whole rows of controls. isHidden() reads the
    // widget's own flag, while isVisible() would also depend on its parents. A null control is
    // skipped, so callers can pass array slots without a test.
    if (w && w->isHidden() == bShow)
        w->setVisible(bShow);
}

// The family's faceplate on the simulation as a visible child of the view (null when it
// has no front-panel library); bThin gives it a thin border.
CFamilyFaceplate* MakeFaceplate(QWidget* pView, CSimulation* pSimulation, int nType, bool bThin = false, int nBase = 0)
{
    // Held by the unique_ptr until Create succeeds; if Create fails, the faceplate is deleted on
    // return and the view keeps a null pointer. The simulation and the base size are set before
    // Create.
    std::unique_ptr<CFamilyFaceplate> p = CreateFamilyFaceplate(nType);
    if (!p)
        return nullptr;
    p->SetSimulation(pSimulation);
    // 0 leaves the faceplate's own base size as it is; only the HLM view passes another.
    if (nBase > 0) {
        p->m_nBaseWidth = nBase;
        p->m_nBaseHeight = nBase;
    }
    if (!p->Create(pView, kPaneId))
        return nullptr;
    if (bThin)
        p->setStyleSheet("CFaceplateWnd { border: 1px solid black; }");
    return p.release(); // the view owns it now
}

// Takes over a dialog just made with new. It is returned once it is a child of the view, and
// deleted otherwise, so the caller can store the result directly and test for null later.
template <class D> D* MakeDialog(D* pDlg, QWidget* pView)
{
    if (pDlg->CreateChild(pView))
        return pDlg;
    delete pDlg;
    return nullptr;
}

// Entry fields into input records 0 .. n-1.
void WriteEntries(const CSimIoDlg& d, size_t n, uint8_t* pInput)
{
    const size_t size = CSimulation::kInputImageSize;
    // n is limited to the dialog's slots. A slot without a field is skipped and its record in the
    // image stays as it was.
    for (size_t k = 0; k < n && k < CSimIoDlg::kSlots; ++k) {
        const CNumericEdit* e = d.m_aEntry[k];
        if (!e)
            continue;
        // Records have a fixed size, so field 2 puts its value at 2 * kInputRecordSize +
        // kRecordValue and its three flags at their own offsets in the same record. The four value
        // bytes are copied without a bounds test: pInput must be the whole input image.
        const size_t record = sp::kInputRecordSize * k;
        std::memcpy(pInput + record + sp::kRecordValue, &e->m_fValue, 4);
        PutWord(pInput, size, record + sp::kRecordPrefixF, e->m_bPrefixF ? 1 : 0);
        PutWord(pInput, size, record + sp::kRecordPrefixHash, e->m_bPrefixHash ? 1 : 0);
        PutWord(pInput, size, record + sp::kRecordEmpty, e->m_bEmpty ? 1 : 0);
    }
}

// Digital inputs 0 .. n-1 into the input words.
void WriteDigitalIns(const CSimIoDlg& d, size_t n, uint8_t* pInput)
{
    // One word per input: input 3 goes to kInputDigital + 6. A missing check box leaves its word
    // alone.
    for (size_t k = 0; k < n && k < CSimIoDlg::kSlots; ++k)
        if (d.m_aDigitalIn[k])
            PutWord(pInput, CSimulation::kInputImageSize, sp::kInputDigital + 2 * k,
                    d.m_aDigitalIn[k]->isChecked() ? 1 : 0);
}

void ShowCheck(CCheckButton* p, const uint8_t* pStatus, size_t nOffset)
{
    // Any word other than 0 becomes the checked state 1, so SetCheck gets only 0 or 1.
    if (p)
        p->SetCheck(SimImageWord(pStatus, CSimulation::kStatusImageSize, nOffset) != 0 ? 1 : 0);
}

void ShowValue(CValueEdit* p, const uint8_t* pImage, size_t nSize, size_t nOffset, int nDecimals)
{
    // Sets the field on each call, even with an unchanged value. The Qvx1 and Sinta views go
    // through ShowValueOnce instead.
    if (p)
        p->SetValue(SimImageFloat(pImage, nSize, nOffset), kValueWidth, nDecimals);
}

// Scroll position taken into account: content coordinates to the view's.
QPoint At(const CScrollView& view, int x, int y)
{
    // Child widgets are placed relative to the visible area. With the view scrolled down by 40,
    // content point (5, 5) becomes (5, -35); without this a resize while scrolled would shift the
    // panels.
    return QPoint(x, y) - view.GetScrollPosition();
}

} // namespace

// ---- CSimulationViewQvx1 ------------------------------------------------------------------

CSimulationViewQvx1::CSimulationViewQvx1(QWidget* pParent) : CSimulationView(pParent) {}

CSimulationViewQvx1::~CSimulationViewQvx1() = default;

// The Sinta view overrides this to supply its own dialog class. CreatePanels calls it after the
// device type is settled, since the dialog is built from that type, and owns the result until
// CreateChild succeeds.
CSimIoDlgQvx1* CSimulationViewQvx1::NewIoDlg()
{
    return new CSimIoDlgQvx1(m_nDeviceType, this);
}

bool CSimulationViewQvx1::CreatePanels(CSimulation* pSimulation)
{
    AttachSimulation(pSimulation);
    // A simulation without a device is handled as type 0 by the dialog and the faceplate below.
    // Without any simulation the type stays -1.
    if (pSimulation && m_nDeviceType < 0)
        m_nDeviceType = 0;
    CSimIoDlgQvx1* pDlg = NewIoDlg();
    if (pDlg->CreateChild(this)) {
        m_pIoDlg = pDlg;
        // Only after CreateChild and the assignment to m_pIoDlg: SetUpDialog dereferences the
        // pointer and sets control texts without testing them.
        SetUpDialog();
    } else {
        delete pDlg;
    }
    std::unique_ptr<CFamilyFaceplate> pFaceplate = CreateFamilyFaceplate(m_nDeviceType);
    if (pFaceplate) {
        pFaceplate->SetSimulation(pSimulation);
        if (pFaceplate->Create(this, kPaneId))
            m_pFaceplate = pFaceplate.release(); // the view owns it now
    }
    Layout();
    // The answer is true even if the dialog or the faceplate could not be made; the view then
    // works with what it has.
    return true;
}

void CSimulationViewQvx1::SetUpDialog()
{
    CSimIoDlgQvx1& d = *m_pIoDlg;
    // Type 4 names its third output group as a level controller and has no first readout.
    // ShowPanelElements does not touch the readouts, so what is hidden here stays hidden.
    if (m_nDeviceType == 4) {
        d.m_aGroupLabel[2]->setText(kLevelLabel);
        Show(d.m_aReadout[0], false);
        Show(d.m_aReadoutLabel[0], false);
    }
    // Every compact controller starts with its fourth digital input set.
    d.m_aDigitalIn[3]->setChecked(true);
}

void CSimulationViewQvx1::resizeEvent(QResizeEvent* pEvent)
{
    CSimulationView::resizeEvent(pEvent);
    Layout();
}

void CSimulationViewQvx1::Layout()
{
    QWidget* pDlg = m_pIoDlg.data();
    QWidget* pFace = m_pFaceplate.data();
    const QRect client = GetClientRect();
    // A resize can arrive before CreatePanels has made both children. Nothing is placed until both
    // exist and the window has an area.
    if (client.isEmpty() || !pDlg || !pFace)
        return;
    const int w = client.width(), h = client.height();
    const int dw = pDlg->width(), dh = pDlg->height();
    const int fw = pFace->width(), fh = pFace->height();
    // Converts content coordinates to the view's, as At() does, so a relayout keeps the scroll
    // position.
    const QPoint origin = -GetScrollPosition();
    if (!IsSinta() && (m_nDeviceType == 6 || m_nDeviceType == 20)) {
        // The front on top, the panel centred below it.
        const int wider = std::max(dw, fw);
        const int faceLeft = std::max(kMargin, (w - wider) / 2 + (wider - fw) / 2);
        const int dlgLeft = faceLeft + (fw - dw) / 2;
        const int top = std::max(kMargin, (h - fh - dh - kGap) / 2);
        pFace->move(origin + QPoint(faceLeft, top));
        pDlg->move(origin + QPoint(dlgLeft, top + fh + kGap));
        SetScrollSizes(QSize(wider + 20, fh + dh + 30));
        return;
    }
    // The panel on the left, the front to its right, the pair centred.
    const int left = std::max(kMargin, (w - dw - fw - kGap) / 2);
    const int top = std::max(kMargin, (h - std::max(dh, fh)) / 2);
    pDlg->move(origin + QPoint(left, top));
    pFace->move(origin + QPoint(left + dw + kGap, top));
    SetScrollSizes(QSize(dw + fw + 30, std::max(dh, fh) + 10));
}

void CSimulationViewQvx1::ShowPanelElements()
{
    if (!m_pSimulation || !m_pIoDlg)
        return;
    CSimIoDlgQvx1& d = *m_pIoDlg;
    const uint8_t* p = m_pSimulation->m_abyPanelImage;
    const size_t n = CSimulation::kPanelImageSize;
    // A word other than 0 means that the control is present. Only visibility changes here; a
    // hidden field keeps its contents, and ReadInputs goes on writing them.
    auto on = [&](size_t offset) { return SimImageWord(p, n, offset) != 0; };
    for (size_t k = 0; k < 3; ++k) {
        const bool bShow = on(sp::kPanelAnalogIn + 2 * k);
        Show(d.m_aEntry[k], bShow);
        Show(d.m_aEntryLabel[k], bShow);
    }
    // Only type 53 lets the panel image decide on the fourth check box. For the other types it
    // keeps the state SetUpDialog gave it.
    const size_t digitalIns = !IsSinta() && m_nDeviceType == 53 ? 4 : 3;
    for (size_t k = 0; k < digitalIns; ++k)
        Show(d.m_aDigitalIn[k], on(sp::kPanelDigitalIn + 2 * k));
    for (size_t k = 0; k < 4; ++k)
        Show(d.m_aOutput[k], on(sp::kPanelAnalogOut + 2 * k));
    for (size_t k = 0; k < 6; ++k)
        Show(d.m_aDigitalOut[k], on(sp::kPanelDigitalOut + 2 * k));
    // The first four group labels serve an analog and a digital output each, so a label stays
    // while either is shown. Labels 4 and 5 have only a digital output: + 8 and + 10 are the words
    // of outputs 4 and 5.
    for (size_t k = 0; k < 4; ++k)
        Show(d.m_aGroupLabel[k], on(sp::kPanelAnalogOut + 2 * k) || on(sp::kPanelDigitalOut + 2 * k));
    Show(d.m_aGroupLabel[4], on(sp::kPanelDigitalOut + 8));
    Show(d.m_aGroupLabel[5], on(sp::kPanelDigitalOut + 10));
}

void CSimulationViewQvx1::ReadInputs()
{
    if (!m_pSimulation)
        return;
    uint8_t* i = m_pSimulation->m_abyInputImage;
    const size_t n = CSimulation::kInputImageSize;
    // Keys are read even when the dialog could not be made, so the front stays usable on its own.
    if (m_pFaceplate)
        m_pFaceplate->ReadKeys(i, n);
    if (!m_pIoDlg)
        return;
    CSimIoDlgQvx1& d = *m_pIoDlg;
    WriteEntries(d, 3, i);
    // The Sinta dialog feeds only the first digital input; the words of the others are left alone.
    WriteDigitalIns(d, IsSinta() ? 1 : 4, i);
}

void CSimulationViewQvx1::UpdateIndicators()
{
    if (!m_pSimulation)
        return;
    const uint8_t* s = m_pSimulation->m_abyStatusImage;
    const size_t n = CSimulation::kStatusImageSize;
    if (m_pFaceplate)
        m_pFaceplate->ShowStatus(s, n);
    if (!m_pIoDlg)
        return;
    CSimIoDlgQvx1& d = *m_pIoDlg;
    // Sinta shows three digital outputs and one analog value, the third: + 8 skips two floats of
    // four bytes. It uses slot 2, the slot the same field has in the general loop below.
    if (IsSinta()) {
        for (size_t k = 0; k < 3; ++k)
            ShowCheckOnce(k, d.m_aDigitalOut[k], SimImageWord(s, n, sp::kStatusDigitalOut + 2 * k) != 0 ? 1 : 0);
        ShowValueOnce(2, d.m_aOutput[2], SimImageFloat(s, n, sp::kStatusAnalogOut + 8), kOutputDecimals);
        return;
    }
    for (size_t k = 0; k < 6; ++k)
        ShowCheckOnce(k, d.m_aDigitalOut[k], SimImageWord(s, n, sp::kStatusDigitalOut + 2 * k) != 0 ? 1 : 0);
    for (size_t k = 0; k < 4; ++k)
        ShowValueOnce(k, d.m_aOutput[k], SimImageFloat(s, n, sp::kStatusAnalogOut + 4 * k), kOutputDecimals);
}

void CSimulationViewQvx1::UpdateReadouts()
{
    if (!m_pSimulation || !m_pIoDlg)
        return;
    const uint8_t* i = m_pSimulation->m_abyInputImage;
    const size_t n = CSimulation::kInputImageSize;
    CSimIoDlgQvx1& d = *m_pIoDlg;
    // Readouts come from the input image, which also carries the plant's values. They use slots 4
    // and 5 because slots 0 to 3 of the same cache belong to the analog outputs in
    // UpdateIndicators.
    ShowValueOnce(4, d.m_aReadout[0], SimImageFloat(i, n, sp::kInputPlantValue), kReadoutDecimals);
    ShowValueOnce(5, d.m_aReadout[1], SimImageFloat(i, n, sp::kInputPlantOutput2), kReadoutDecimals);
}

void CSimulationViewQvx1::ShowValueOnce(size_t nSlot, CValueEdit* pEdit, float fValue, int nDecimals)
{
    // Compares bit patterns, not floats: a NaN then equals itself and is not written again on each
    // tick, while 0.0 and -0.0 count as different. m_abShown is needed because, before the first
    // call, no stored pattern can stand for nothing shown.
    uint32_t bits = 0;
    std::memcpy(&bits, &fValue, 4);
    if (!pEdit || (m_abShown[nSlot] && m_aShownBits[nSlot] == bits))
        return;
    m_abShown[nSlot] = true;
    m_aShownBits[nSlot] = bits;
    pEdit->SetValue(fValue, kValueWidth, nDecimals);
}

void CSimulationViewQvx1::ShowCheckOnce(size_t nSlot, CCheckButton* pCheck, int nState)
{
    // A missing control returns before the cache is updated, so the cache holds only states that
    // were really set. Code that calls SetCheck on these boxes directly would leave it out of
    // step.
    if (!pCheck || m_anShownCheck[nSlot] == nState)
        return;
    m_anShownCheck[nSlot] = nState;
    pCheck->SetCheck(nState);
}

// ---- CSimulationViewSinta -----------------------------------------------------------------

CSimIoDlgQvx1* CSimulationViewSinta::NewIoDlg()
{
    return new CSimIoDlgSinta(m_nDeviceType, this);
}

// Replaces the Qvx1 set-up and does not call it, so the fourth digital input is not preset here;
// it is hidden instead, and ReadInputs does not send it.
void CSimulationViewSinta::SetUpDialog()
{
    CSimIoDlgQvx1& d = *m_pIoDlg;
    if (m_nDeviceType == 23)
        d.m_aGroupLabel[0]->setText(kLevelLabel);
    // Only type 24 keeps the first readout. As the readouts are not part of ShowPanelElements,
    // this choice holds for the life of the view.
    if (m_nDeviceType != 24) {
        Show(d.m_aReadout[0], false);
        Show(d.m_aReadoutLabel[0], false);
    }
    d.m_aEntryLabel[2]->setText(kFrequencyLabel);
    Show(d.m_aDigitalIn[3], false);
}

// ---- CSimulationViewSintaSystem and CSimulationViewQv108 ------------------------------------

CSimulationViewSintaSystem::CSimulationViewSintaSystem(QWidget* pParent) : CSimulationView(pParent) {}

bool CSimulationViewSintaSystem::CreatePanels(CSimulation* pSimulation)
{
    AttachSimulation(pSimulation);
    // The faceplate is the whole content of this view; there is no dialog. The pointer is null for
    // a type without a front, and Layout then does nothing.
    m_pFaceplate = MakeFaceplate(this, pSimulation, m_nDeviceType);
    Layout();
    return true;
}

void CSimulationViewSintaSystem::resizeEvent(QResizeEvent* pEvent)
{
    CSimulationView::resizeEvent(pEvent);
    Layout();
}

void CSimulationViewSintaSystem::Layout()
{
    QWidget* pFace = m_pFaceplate.data();
    const QRect client = GetClientRect();
    if (client.isEmpty() || !pFace)
        return;
    // Centred, but never closer to the edge than Margin(): a front 500 wide in a window of 800
    // goes to 150, and in a window of 400 to Margin(), with scrolling for the rest.
    const int x = std::max(Margin(), (client.width() - pFace->width()) / 2);
    const int y = std::max(Margin(), (client.height() - pFace->height()) / 2);
    pFace->move(At(*this, x, y));
    SetScrollSizes(pFace->size() + QSize(10, 10));
}

bool CSimulationViewQv108::CreatePanels(CSimulation* pSimulation)
{
    CSimulationViewSintaSystem::CreatePanels(pSimulation);
    // The front picture alone fills the program's window.
    if (CMDIChildWnd* pFrame = GetParentFrame())
        QMetaObject::invokeMethod(pFrame, "showMaximized", Qt::QueuedConnection);
    return true;
}

// ---- the dot-matrix families ----------------------------------------------------------------

CSimulationViewDots::CSimulationViewDots(QWidget* pParent) : CSimulationView(pParent)
{
    OnCommand(ID_SIM_COPY_DISPLAY, [this] { CopyDisplay(); });
}

QImage CSimulationViewDots::DotPicture(const uint8_t* pStatus, size_t nSize, size_t nOffset, QRgb clear, QSize source)
{
    QImage picture(kDotsWide, kDotsHigh, QImage::Format_RGB32);
    // Rows are packed eight dots to a byte, so a source width is rounded down to whole bytes: 128
    // gives 16 bytes a row, 100 gives 12 and only 96 usable columns. A negative width counts as 0
    // and leaves the picture clear.
    const int rowBytes = std::max(0, source.width()) / 8;
    for (int r = 0; r < kDotsHigh; ++r)
        for (int c = 0; c < kDotsWide; ++c) {
            // With 16 bytes a row, the dot at column 10, row 2 lies in byte 16 * 2 + 1 = 33 after
            // nOffset. The leftmost dot is the highest bit, so column 10 is bit 7 - 2 = 5 there.
            const size_t byte = nOffset + static_cast<size_t>(rowBytes * r + c / 8);
            // The picture has a fixed size, while the source may be smaller. Dots outside the
            // source, or beyond the end of the image, take the clear colour instead of being read.
            const bool bInside = r < source.height() && c < 8 * rowBytes;
            const bool bSet = bInside && byte < nSize && (pStatus[byte] >> (7 - c % 8) & 1) != 0;
            picture.setPixel(c, r, bSet ? qRgb(0, 0, 0) : clear);
        }
    return picture;
}

bool CSimulationViewDots::CopyDisplay()
{
    if (!m_pSimulation)
        return false;
    QImage picture;
    {
        // This runs from a command and not from OnTick, so it takes the lock itself. The lock
        // covers only the reading of the dots; the conversion and the clipboard work on the copy.
        std::lock_guard<std::recursive_mutex> lock(m_pSimulation->GetLock());
        picture = DotPicture(m_pSimulation->m_abyStatusImage, CSimulation::kStatusImageSize, DotOffset(), ClearColour(),
                             DotSource());
    }
    const HDIB hDib = BitmapToDib(picture, nullptr, 24, 0);
    if (!hDib)
        return false;
    // The bytes are copied while the DIB is locked, because the handle is freed before the
    // clipboard gets the data.
    std::string bytes(reinterpret_cast<const char*>(DibLock(hDib)), DibSize(hDib));
    DibUnlock(hDib);
    DibFree(hDib);
    return platform::Clipboard()->SetData("CF_DIB", bytes);
}

// Shared by the HLM and Irv views. In a window of 800 x 600 with a dialog 300 x 200 and a front
// 200 x 250, left is (800 - 500 - 10) / 2 = 145 and top is 175; the front goes to 145 + 300 + 10 =
// 455, and the scroll size is 530 x 260. Below that size the 5 pixel margin holds. Either pointer
// may be null, and then nothing moves.
void CSimulationViewDots::LayoutSideBySide(QWidget* pDlg, QWidget* pFace)
{
    const QRect client = GetClientRect();
    if (client.isEmpty() || !pDlg || !pFace)
        return;
    const int dw = pDlg->width(), fw = pFace->width();
    const int tall = std::max(pDlg->height(), pFace->height());
    const int left = std::max(5, (client.width() - dw - fw - 10) / 2);
    const int top = std::max(5, (client.height() - tall) / 2);
    pDlg->move(At(*this, left, top));
    pFace->move(At(*this, left + dw + 10, top));
    SetScrollSizes(QSize(dw + fw + 30, tall + 10));
}

// ---- CSimulationViewHLM ---------------------------------------------------------------------

CSimulationViewHLM::CSimulationViewHLM(QWidget* pParent) : CSimulationViewDots(pParent) {}

bool CSimulationViewHLM::CreatePanels(CSimulation* pSimulation)
{
    AttachSimulation(pSimulation);
    m_pIoDlg = MakeDialog(new CSimIoDlgHlm(m_nDeviceType, this), this);
    // These four types get a front with twice the base size of the others.
    const bool bLarge = m_nDeviceType == 36 || m_nDeviceType == 45 || m_nDeviceType == 46 || m_nDeviceType == 51;
    m_pFaceplate = MakeFaceplate(this, pSimulation, m_nDeviceType, false, bLarge ? 316 : 158);
    LayoutSideBySide(m_pIoDlg, m_pFaceplate);
    return true;
}

void CSimulationViewHLM::resizeEvent(QResizeEvent* pEvent)
{
    CSimulationView::resizeEvent(pEvent);
    LayoutSideBySide(m_pIoDlg, m_pFaceplate);
}

void CSimulationViewHLM::ShowPanelElements()
{
    if (!m_pSimulation || !m_pIoDlg)
        return;
    CSimIoDlgHlm& d = *m_pIoDlg;
    const uint8_t* p = m_pSimulation->m_abyPanelImage;
    auto on = [&](size_t offset) { return SimImageWord(p, CSimulation::kPanelImageSize, offset) != 0; };
    for (size_t k = 0; k < 4; ++k) {
        // The entry words start at offset 0 of the panel image, two bytes each; a field and its
        // label share one word.
        Show(d.m_aEntry[k], on(2 * k));
        Show(d.m_aEntryLabel[k], on(2 * k));
    }
    // The second readout has no word of its own: it appears with the second entry field, whose
    // word is at offset 2. The first readout is not changed here.
    Show(d.m_aReadout[1], on(2));
    Show(d.m_aReadoutLabel[1], on(2));
    for (size_t k = 0; k < 10; ++k)
        Show(d.m_aDigitalIn[k], on(sp::kPanelDigitalIn + 2 * k));
    for (size_t k = 0; k < 4; ++k)
        Show(d.m_aOutput[k], on(sp::kPanelAnalogOut + 2 * k));
    for (size_t k = 0; k < 9; ++k) {
        Show(d.m_aDigitalOut[k], on(sp::kPanelDigitalOut + 2 * k));
        Show(d.m_aGroupLabel[k], on(sp::kPanelAnalogOut + 2 * k) || on(sp::kPanelDigitalOut + 2 * k));
    }
}

void CSimulationViewHLM::ReadInputs()
{
    if (!m_pSimulation)
        return;
    uint8_t* i = m_pSimulation->m_abyInputImage;
    if (m_pFaceplate)
        m_pFaceplate->ReadKeys(i, CSimulation::kInputImageSize);
    if (!m_pIoDlg)
        return;
    // The counts match ShowPanelElements: four entries and ten digital inputs. Hidden fields are
    // written as well, so their records hold whatever the controls contain.
    WriteEntries(*m_pIoDlg, 4, i);
    WriteDigitalIns(*m_pIoDlg, 10, i);
}

void CSimulationViewHLM::UpdateIndicators()
{
    if (!m_pSimulation)
        return;
    const uint8_t* s = m_pSimulation->m_abyStatusImage;
    if (m_pFaceplate)
        m_pFaceplate->ShowStatus(s, CSimulation::kStatusImageSize);
    if (!m_pIoDlg)
        return;
    for (size_t k = 0; k < 9; ++k)
        ShowCheck(m_pIoDlg->m_aDigitalOut[k], s, sp::kStatusDigitalOut + 2 * k);
    // The analog outputs are floats from offset 0 of the status image, so output 3 is read at
    // offset 12.
    for (size_t k = 0; k < 4; ++k)
        ShowValue(m_pIoDlg->m_aOutput[k], s, CSimulation::kStatusImageSize, 4 * k, 2);
}

void CSimulationViewHLM::UpdateReadouts()
{
    if (!m_pSimulation || !m_pIoDlg)
        return;
    const uint8_t* i = m_pSimulation->m_abyInputImage;
    ShowValue(m_pIoDlg->m_aReadout[0], i, CSimulation::kInputImageSize, sp::kInputPlantValue, 3);
    ShowValue(m_pIoDlg->m_aReadout[1], i, CSimulation::kInputImageSize, sp::kInputPlantOutput2, 3);
}

// ---- CSimulationViewIrv ---------------------------------------------------------------------

CSimulationViewIrv::CSimulationViewIrv(QWidget* pParent) : CSimulationViewDots(pParent) {}

bool CSimulationViewIrv::CreatePanels(CSimulation* pSimulation)
{
    AttachSimulation(pSimulation);
    m_pIoDlg = MakeDialog(new CSimIoDlgIrv(m_nDeviceType, this), this);
    // The dialog may be null here if its creation failed. Only the texts of these two labels go;
    // this view's ShowPanelElements does not show or hide them.
    if (m_pIoDlg) {
        m_pIoDlg->m_aGroupLabel[2]->clear();
        m_pIoDlg->m_aGroupLabel[3]->clear();
    }
    m_pFaceplate = MakeFaceplate(this, pSimulation, m_nDeviceType);
    LayoutSideBySide(m_pIoDlg, m_pFaceplate);
    return true;
}

QSize CSimulationViewIrv::DotSource() const
{
    // Tells DotPicture how the dots are stored: 16 bytes a row and 64 rows for TYPE_IRV2, the full
    // picture size for the others. A wrong width here would skew each row against the one above.
    return m_nDeviceType == TYPE_IRV2 ? QSize(128, 64) : QSize(kDotsWide, kDotsHigh);
}

void CSimulationViewIrv::resizeEvent(QResizeEvent* pEvent)
{
    CSimulationView::resizeEvent(pEvent);
    LayoutSideBySide(m_pIoDlg, m_pFaceplate);
}

void CSimulationViewIrv::ShowPanelElements()
{
    if (!m_pSimulation || !m_pIoDlg)
        return;
    CSimIoDlgIrv& d = *m_pIoDlg;
    const uint8_t* p = m_pSimulation->m_abyPanelImage;
    auto on = [&](size_t offset) { return SimImageWord(p, CSimulation::kPanelImageSize, offset) != 0; };
    for (size_t k = 0; k < 6; ++k) {
        Show(d.m_aEntry[k], on(2 * k));
        Show(d.m_aEntryLabel[k], on(2 * k));
    }
    for (size_t k = 0; k < 13; ++k)
        Show(d.m_aDigitalIn[k], on(sp::kPanelDigitalIn + 2 * k));
    // Outputs 0, 1, 4 and 5 follow the panel image; 2 and 3 are not switched here. The offsets go
    // by output number, two bytes each: output 4 is at 256 + 8 = 264. Only 4 and 5 have a group
    // label to switch along with them.
    Show(d.m_aOutput[0], on(256));
    Show(d.m_aOutput[1], on(258));
    Show(d.m_aOutput[4], on(264));
    Show(d.m_aGroupLabel[4], on(264));
    Show(d.m_aOutput[5], on(266));
    Show(d.m_aGroupLabel[5], on(266));
    for (size_t k = 0; k < 12; ++k) {
        // Output 7 gets no check box, whatever the panel image says, because UpdateIndicators
        // turns it into sound.
        const bool bShow = k != 7 && on(sp::kPanelDigitalOut + 2 * k);
        Show(d.m_aDigitalOut[k], bShow);
        // Only outputs from 4 on have a label of their own to switch; those of the first four are
        // left alone.
        if (k >= 4)
            Show(d.m_aOutputLabel[k], bShow);
    }
}

void CSimulationViewIrv::ReadInputs()
{
    if (!m_pSimulation)
        return;
    uint8_t* i = m_pSimulation->m_abyInputImage;
    if (m_pFaceplate)
        m_pFaceplate->ReadKeys(i, CSimulation::kInputImageSize);
    if (!m_pIoDlg)
        return;
    WriteEntries(*m_pIoDlg, 6, i);
    WriteDigitalIns(*m_pIoDlg, 13, i);
}

void CSimulationViewIrv::UpdateIndicators()
{
    if (!m_pSimulation)
        return;
    const uint8_t* s = m_pSimulation->m_abyStatusImage;
    if (m_pFaceplate)
        m_pFaceplate->ShowStatus(s, CSimulation::kStatusImageSize);
    if (!m_pIoDlg)
        return;
    for (size_t k = 0; k < 12; ++k)
        ShowCheck(m_pIoDlg->m_aDigitalOut[k], s, sp::kStatusDigitalOut + 2 * k);
    // Digital output 7 is the device's horn.
    if (SimImageWord(s, CSimulation::kStatusImageSize, sp::kStatusDigitalOut + 14) > 0 && !platform::MessageBeep())
        QApplication::beep();
    for (size_t k = 0; k < 6; ++k)
        ShowValue(m_pIoDlg->m_aOutput[k], s, CSimulation::kStatusImageSize, 4 * k, 2);
}

// ---- CSimulationViewNpx ---------------------------------------------------------------------

CSimulationViewNpx::CSimulationViewNpx(QWidget* pParent) : CSimulationView(pParent) {}

bool CSimulationViewNpx::CreatePanels(CSimulation* pSimulation)
{
    AttachSimulation(pSimulation);
    // Two dialogs: m_pIoDlg with the entries and readouts goes to the left of the front, m_pIoDlg2
    // with the digital outputs to its right. Layout waits for all three, but the hooks use each
    // one separately.
    m_pIoDlg = MakeDialog(new CSimIoDlgNpx2(this), this);
    m_pIoDlg2 = MakeDialog(new CSimIoDlgNpx1(this), this);
    m_pFaceplate = MakeFaceplate(this, pSimulation, m_nDeviceType, true);
    Layout();
    return true;
}

void CSimulationViewNpx::resizeEvent(QResizeEvent* pEvent)
{
    CSimulationView::resizeEvent(pEvent);
    Layout();
}

void CSimulationViewNpx::Layout()
{
    QWidget* a = m_pIoDlg.data();
    QWidget* f = m_pFaceplate.data();
    QWidget* o = m_pIoDlg2.data();
    const QRect client = GetClientRect();
    if (client.isEmpty() || !a || !f || !o)
        return;
    const int widths = a->width() + f->width() + o->width();
    const int tall = std::max({a->height(), f->height(), o->height()});
    // The 20 is two gaps of 10. With widths 200, 300 and 150 in a window 1000 wide, left is (1000
    // - 650 - 20) / 2 = 165, the front goes to 375 and the right dialog to 685, ending at 835 with
    // 165 free again.
    const int left = std::max(10, (client.width() - widths - 20) / 2);
    const int top = std::max(10, (client.height() - tall) / 2);
    a->move(At(*this, left, top));
    f->move(At(*this, left + a->width() + 10, top));
    o->move(At(*this, left + a->width() + f->width() + 20, top));
    SetScrollSizes(QSize(widths + 40, std::max(a->height(), f->height()) + 10));
}

void CSimulationViewNpx::ShowPanelElements()
{
    if (!m_pSimulation)
        return;
    const uint8_t* p = m_pSimulation->m_abyPanelImage;
    auto on = [&](size_t offset) { return SimImageWord(p, CSimulation::kPanelImageSize, offset) != 0; };
    // One word per channel switches its readout, entry field and label together, and one word per
    // digital output switches the lamp and its label. The dialogs are tested inside the loop
    // because either may be missing.
    for (size_t k = 0; k < 8; ++k) {
        if (m_pIoDlg) {
            Show(m_pIoDlg->m_aReadout[k], on(2 * k));
            Show(m_pIoDlg->m_aEntry[k], on(2 * k));
            Show(m_pIoDlg->m_aEntryLabel[k], on(2 * k));
        }
        if (m_pIoDlg2) {
            Show(m_pIoDlg2->m_aDigitalOut[k], on(sp::kPanelDigitalOut + 2 * k));
            Show(m_pIoDlg2->m_aGroupLabel[k], on(sp::kPanelDigitalOut + 2 * k));
        }
    }
}

void CSimulationViewNpx::ReadInputs()
{
    if (!m_pSimulation)
        return;
    uint8_t* i = m_pSimulation->m_abyInputImage;
    if (m_pFaceplate)
        m_pFaceplate->ReadKeys(i, CSimulation::kInputImageSize);
    if (m_pIoDlg)
        WriteEntries(*m_pIoDlg, 8, i);
}

void CSimulationViewNpx::UpdateIndicators()
{
    if (!m_pSimulation)
        return;
    uint8_t* s = m_pSimulation->m_abyStatusImage;
    // A stopped device shows no LEDs, at once.
    if (!m_pSimulation->IsCounting())
        std::memset(s + sp::kStatusLed, 0, sp::kStatusDisplay1 - sp::kStatusLed);
    if (m_pFaceplate)
        m_pFaceplate->ShowStatus(s, CSimulation::kStatusImageSize);
    if (m_pIoDlg2)
        for (size_t k = 0; k < 8; ++k)
            ShowCheck(m_pIoDlg2->m_aDigitalOut[k], s, sp::kStatusDigitalOut + 2 * k);
}

void CSimulationViewNpx::UpdateReadouts()
{
    if (!m_pSimulation || !m_pIoDlg)
        return;
    for (size_t k = 0; k < 8; ++k)
        ShowValue(m_pIoDlg->m_aReadout[k], m_pSimulation->m_abyInputImage, CSimulation::kInputImageSize,
                  sp::kInputPlantValue + 4 * k, 3);
}

// ---- CSimulationViewQv800 -------------------------------------------------------------------

CSimulationViewQv800::CSimulationViewQv800(QWidget* pParent) : CSimulationView(pParent) {}

bool CSimulationViewQv800::CreatePanels(CSimulation* pSimulation)
{
    AttachSimulation(pSimulation);
    // Type 13 gets an input dialog and an output dialog; the other types get one dialog with 16
    // channels. The pointers of the branch not taken stay null, and the hooks below choose by the
    // same type test.
    if (m_nDeviceType == 13) {
        m_pIoDlg = MakeDialog(new CSimIoDlgQv800C(this), this);
        m_pIoDlgOut = MakeDialog(new CSimIoDlgQv800A(this), this);
    } else {
        m_pIoDlg16 = MakeDialog(new CSimIoDlgQv800B(this), this);
    }
    m_pFaceplate = MakeFaceplate(this, pSimulation, m_nDeviceType, true);
    Layout();
    return true;
}

void CSimulationViewQv800::resizeEvent(QResizeEvent* pEvent)
{
    CSimulationView::resizeEvent(pEvent);
    Layout();
}

void CSimulationViewQv800::Layout()
{
    QWidget* f = m_pFaceplate.data();
    const QRect client = GetClientRect();
    if (client.isEmpty() || !f)
        return;
    // The children from left to right; the front is the second in both cases. Nothing is placed
    // until the dialogs of this type exist, since a null pointer in the row would be dereferenced
    // below.
    std::vector<QWidget*> row;
    if (m_nDeviceType == 13) {
        if (!m_pIoDlg || !m_pIoDlgOut)
            return;
        row = {m_pIoDlg.data(), f, m_pIoDlgOut.data()};
    } else {
        if (!m_pIoDlg16)
            return;
        row = {m_pIoDlg16.data(), f};
    }
    int widths = 0, tall = 0;
    for (QWidget* w : row) {
        widths += w->width();
        tall = std::max(tall, w->height());
    }
    const int gaps = row.size() == 3 ? 15 : 10;
    int x = std::max(10, (client.width() - widths - gaps) / 2);
    const int top = std::max(10, (client.height() - tall) / 2);
    for (QWidget* w : row) {
        // Each child starts 10 after the end of the one before it. For two children 250 and 350
        // wide in a window of 900, x starts at (900 - 600 - 10) / 2 = 145 and the front goes to
        // 405.
        w->move(At(*this, x, top));
        x += w->width() + 10;
    }
    SetScrollSizes(QSize(widths + 30, std::max(row.front()->height(), f->height()) + 10));
}

void CSimulationViewQv800::ShowPanelElements()
{
    if (!m_pSimulation)
        return;
    const uint8_t* p = m_pSimulation->m_abyPanelImage;
    auto on = [&](size_t offset) { return SimImageWord(p, CSimulation::kPanelImageSize, offset) != 0; };
    // Both dialog classes share the control arrays of CSimIoDlg, so one loop serves both. The cast
    // gives the two branches a common type, and the result is null if the dialog was not made.
    CSimIoDlg* pIn = m_nDeviceType == 13 ? static_cast<CSimIoDlg*>(m_pIoDlg.data()) : m_pIoDlg16.data();
    const size_t channels = m_nDeviceType == 13 ? 8 : 16;
    if (pIn)
        for (size_t k = 0; k < channels; ++k) {
            Show(pIn->m_aReadout[k], on(2 * k));
            Show(pIn->m_aEntry[k], on(2 * k));
            Show(pIn->m_aEntryLabel[k], on(2 * k));
        }
    // The rest concerns controls that only the two dialogs of type 13 have.
    if (m_nDeviceType != 13)
        return;
    if (m_pIoDlg)
        for (size_t k = 0; k < 4; ++k)
            Show(m_pIoDlg->m_aDigitalIn[k], on(sp::kPanelDigitalIn + 2 * k));
    if (CSimIoDlgQv800A* o = m_pIoDlgOut.data()) {
        for (size_t k = 0; k < 8; ++k) {
            Show(o->m_aDigitalOut[k], on(sp::kPanelDigitalOut + 2 * k));
            Show(o->m_aGroupLabel[k], on(sp::kPanelDigitalOut + 2 * k));
            Show(o->m_aOutput[k], on(sp::kPanelAnalogOut + 2 * k));
        }
        // The second eight outputs have their words in a separate block: output 8 is at 400 and
        // output 15 at 414. The two words after it, 416 and 418, switch the status boxes 3 and 4.
        for (size_t k = 8; k < 16; ++k)
            Show(o->m_aDigitalOut[k], on(400 + 2 * (k - 8)));
        Show(o->m_aStatic[1], on(256));
        Show(o->m_aStatic[0], on(416));
        Show(o->m_aStatus[3], on(416));
        Show(o->m_aStatus[4], on(418));
    }
}

void CSimulationViewQv800::ReadInputs()
{
    if (!m_pSimulation)
        return;
    uint8_t* i = m_pSimulation->m_abyInputImage;
    if (m_pFaceplate)
        m_pFaceplate->ReadKeys(i, CSimulation::kInputImageSize);
    // For type 13 m_pIoDlg16 is never made, so a missing input dialog leads to no writing at all,
    // not to the other branch. The 16 channel dialog has no digital inputs to send.
    if (m_nDeviceType == 13 && m_pIoDlg) {
        WriteEntries(*m_pIoDlg, 8, i);
        WriteDigitalIns(*m_pIoDlg, 4, i);
    } else if (m_pIoDlg16) {
        WriteEntries(*m_pIoDlg16, 16, i);
    }
}

void CSimulationViewQv800::UpdateIndicators()
{
    if (!m_pSimulation)
        return;
    uint8_t* s = m_pSimulation->m_abyStatusImage;
    // A stopped device shows no LEDs and no outputs, at once.
    if (!m_pSimulation->IsCounting())
        std::memset(s, 0, sp::kStatusDisplay1);
    if (m_pFaceplate)
        m_pFaceplate->ShowStatus(s, CSimulation::kStatusImageSize);
    if (m_nDeviceType != 13 || !m_pIoDlgOut)
        return;
    CSimIoDlgQv800A& o = *m_pIoDlgOut;
    // Status boxes 0 to 2 read the words at 288, 290 and 292. Boxes 3 and 4 are only shown or
    // hidden, in ShowPanelElements.
    for (size_t k = 0; k < 3; ++k)
        ShowCheck(o.m_aStatus[k], s, 288 + 2 * k);
    for (size_t k = 0; k < 16; ++k)
        ShowCheck(o.m_aDigitalOut[k], s, sp::kStatusDigitalOut + 2 * k);
    for (size_t k = 0; k < 8; ++k)
        ShowValue(o.m_aOutput[k], s, CSimulation::kStatusImageSize, 4 * k, 2);
}

void CSimulationViewQv800::UpdateReadouts()
{
    if (!m_pSimulation)
        return;
    CSimIoDlg* pIn = m_nDeviceType == 13 ? static_cast<CSimIoDlg*>(m_pIoDlg.data()) : m_pIoDlg16.data();
    if (!pIn)
        return;
    // Must agree with the channel count in ShowPanelElements and ReadInputs: 8 for type 13, 16
    // otherwise.
    const size_t channels = m_nDeviceType == 13 ? 8 : 16;
    for (size_t k = 0; k < channels; ++k)
        ShowValue(pIn->m_aReadout[k], m_pSimulation->m_abyInputImage, CSimulation::kInputImageSize,
                  sp::kInputPlantValue + 4 * k, 3);
}

// ---- CSimulationViewMrx ---------------------------------------------------------------------

CSimulationViewMrx::CSimulationViewMrx(QWidget* pParent) : CSimulationView(pParent) {}

bool CSimulationViewMrx::CreatePanels(CSimulation* pSimulation)
{
    m_pSimulation = pSimulation;
    const CDeviceType* pDevice = pSimulation ? pSimulation->GetDevice() : nullptr;
    const int type = pDevice ? pDevice->m_nType : -1;
    // Unlike the other dialogs, this one gets the simulation itself and handles the images on its
    // own; the hooks below only pass them on.
    m_pIoDlg = MakeDialog(new CSimIoDlgMrx(pSimulation, this), this);
    m_pFaceplate = MakeFaceplate(this, pSimulation, type, true);
    Layout();
    return true;
}

void CSimulationViewMrx::resizeEvent(QResizeEvent* pEvent)
{
    CSimulationView::resizeEvent(pEvent);
    Layout();
}

void CSimulationViewMrx::Layout()
{
    QWidget* f = m_pFaceplate.data();
    QWidget* d = m_pIoDlg.data();
    const QRect client = GetClientRect();
    if (client.isEmpty() || !f || !d)
        return;
    // The front keeps its size at the left edge, and the dialog takes the remaining width. In a
    // window of 1000 x 600 with a front of 300 x 200, top is 200, the front goes to (5, 200), and
    // the dialog to (310, 195) with 685 x 210, ending 5 before the right edge.
    const int top = std::max(5, (client.height() - f->height()) / 2);
    f->move(At(*this, 5, top));
    d->setGeometry(QRect(At(*this, f->width() + 10, top - 5),
                         QSize(std::max(10, client.width() - f->width() - 15), f->height() + 10)));
    // Uses the width the dialog has just been given. In that example it is 300 + 685 + 15 = 1000,
    // exactly the window, so it needs no sideways scrolling. In a window of 250 the dialog stops
    // shrinking at 10 and the size is 325, wider than the window.
    SetScrollSizes(QSize(f->width() + d->width() + 15, std::max(f->height(), d->height()) + 10));
}

void CSimulationViewMrx::ShowPanelElements()
{
    // No locking or change test is needed here: OnTick calls this under the lock, on the first
    // tick and when the panel image differs from the one last shown.
    if (m_pSimulation && m_pIoDlg)
        m_pIoDlg->ShowPanel(m_pSimulation->m_abyPanelImage);
}

void CSimulationViewMrx::ReadInputs()
{
    if (!m_pSimulation)
        return;
    if (m_pFaceplate)
        m_pFaceplate->ReadKeys(m_pSimulation->m_abyInputImage, CSimulation::kInputImageSize);
    if (m_pIoDlg)
        m_pIoDlg->ReadInputs(m_pSimulation->m_abyInputImage);
}

void CSimulationViewMrx::UpdateIndicators()
{
    if (!m_pSimulation)
        return;
    if (m_pFaceplate)
        m_pFaceplate->ShowStatus(m_pSimulation->m_abyStatusImage, CSimulation::kStatusImageSize);
    if (m_pIoDlg)
        m_pIoDlg->ShowOutputs(m_pSimulation->m_abyStatusImage);
}

void CSimulationViewMrx::UpdateReadouts()
{
    // Limits the readouts to the pace of kReadoutMs instead of each tick. The watch is asked last,
    // so it is consulted only when there is a simulation and a dialog to show it in.
    if (!m_pSimulation || !m_pIoDlg || !m_readoutWatch.Elapsed(kReadoutMs, true))
        return;
    m_pIoDlg->ShowReadouts(m_pSimulation->m_abyInputImage);
}
