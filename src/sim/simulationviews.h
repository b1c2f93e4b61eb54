// The family simulation views: each creates its family's front panel and I/O panel as
// children, lays them out on every resize, and moves the data between them and the
// simulation's images in the family operations (which the base view runs every 100 ms
// under the simulation's lock). CSimulationViewQvx1 serves the compact controllers,
// CSimulationViewSinta the Sinta modules.
//
// GUI thread only. The children belong to the view (Qt parent chain); the pointers to
// them are QPointers, null once a child is gone, and an operation skips a missing child.
#pragma once

#include "sim/familyfaceplate.h"
#include "sim/simiodlg.h"
#include "sim/simiodlgmrx.h"
#include "sim/simulationview.h"

#include <QPointer>

// The images as the views read them: 16-bit words and floats at byte offsets (0 outside
// the image).
int SimImageWord(const uint8_t* pImage, size_t nSize, size_t nOffset);
float SimImageFloat(const uint8_t* pImage, size_t nSize, size_t nOffset);

class CSimulationViewQvx1 : public CSimulationView
{
    DECLARE_DYNCREATE(CSimulationViewQvx1)
public:
    // Margins and gaps of the layout in pixels.
    static constexpr int kMargin = 5;
    static constexpr int kGap = 10;
    // Decimals of the output and plant readouts.
    static constexpr int kOutputDecimals = 2;
    static constexpr int kReadoutDecimals = 3;

    explicit CSimulationViewQvx1(QWidget* pParent = nullptr);
    ~CSimulationViewQvx1() override;

    bool CreatePanels(CSimulation* pSimulation) override;
    void ShowPanelElements() override;
    void ReadInputs() override;
    void UpdateIndicators() override;
    void UpdateReadouts() override;
    // Places the panels for the current size and sets the scroll sizes.
    void Layout();

    CFamilyFaceplate* GetFaceplate() const { return m_pFaceplate.data(); }
    CSimIoDlgQvx1* GetIoDlg() const { return m_pIoDlg.data(); }

    QPointer<CFamilyFaceplate> m_pFaceplate;
    QPointer<CSimIoDlgQvx1> m_pIoDlg;

protected:
    // Shows the value in the readout unless it shows it already (slot: outputs 0..3,
    // readouts 4 and 5), so that an unchanged image formats nothing.
    void ShowValueOnce(size_t nSlot, CValueEdit* pEdit, float fValue, int nDecimals);
    std::array<uint32_t, 6> m_aShownBits{};
    std::array<bool, 6> m_abShown{};
    // The same for the digital outputs 0..5: the state last given to the indicator.
    void ShowCheckOnce(size_t nSlot, CCheckButton* pCheck, int nState);
    std::array<int, 6> m_anShownCheck{-1, -1, -1, -1, -1, -1};
    // The Sinta modules share the view with their own dialog and mapping.
    virtual bool IsSinta() const { return false; }
    virtual CSimIoDlgQvx1* NewIoDlg();
    // The family's set-up of the dialog after it was created.
    virtual void SetUpDialog();
    void resizeEvent(QResizeEvent* pEvent) override;
};

class CSimulationViewSinta : public CSimulationViewQvx1
{
    DECLARE_DYNCREATE(CSimulationViewSinta)
public:
    using CSimulationViewQvx1::CSimulationViewQvx1;

protected:
    bool IsSinta() const override { return true; }
    CSimIoDlgQvx1* NewIoDlg() override;
    void SetUpDialog() override;
};

// The Sinta system (and the Qv108 family, which maximises its frame): the front panel
// alone, centred.
class CSimulationViewSintaSystem : public CSimulationView
{
    DECLARE_DYNCREATE(CSimulationViewSintaSystem)
public:
    explicit CSimulationViewSintaSystem(QWidget* pParent = nullptr);
    bool CreatePanels(CSimulation* pSimulation) override;
    void Layout();
    CFamilyFaceplate* GetFaceplate() const { return m_pFaceplate.data(); }
    QPointer<CFamilyFaceplate> m_pFaceplate;

protected:
    virtual int Margin() const { return 5; }
    void resizeEvent(QResizeEvent* pEvent) override;
};

class CSimulationViewQv108 : public CSimulationViewSintaSystem
{
    DECLARE_DYNCREATE(CSimulationViewQv108)
public:
    using CSimulationViewSintaSystem::CSimulationViewSintaSystem;
    bool CreatePanels(CSimulation* pSimulation) override;

protected:
    int Margin() const override { return 10; }
};

// The dot-matrix families: the display copied to the clipboard as a packed DIB
// (command 33062).
class CSimulationViewDots : public CSimulationView
{
public:
    enum : unsigned { ID_SIM_COPY_DISPLAY = 33062 };
    static constexpr int kDotsWide = 160;
    static constexpr int kDotsHigh = 80;
    // The 160 x 80 picture of the dots at nOffset of the status image: set dots black, the
    // others in the clear colour. The device's picture is `source` dots (rows of
    // source.width() / 8 bytes) from the top left; what lies outside it is clear.
    static QImage DotPicture(const uint8_t* pStatus, size_t nSize, size_t nOffset, QRgb clear,
                             QSize source = QSize(kDotsWide, kDotsHigh));
    // Puts the picture of the current status image on the clipboard; false without a
    // simulation or when the clipboard refused it.
    bool CopyDisplay();

protected:
    explicit CSimulationViewDots(QWidget* pParent);
    virtual size_t DotOffset() const = 0;
    virtual QRgb ClearColour() const = 0;
    // The size of the device's dot picture in the status image.
    virtual QSize DotSource() const { return QSize(kDotsWide, kDotsHigh); }
    // Panel on the left, front to its right, the pair centred.
    void LayoutSideBySide(QWidget* pDlg, QWidget* pFace);
};

class CSimulationViewHLM : public CSimulationViewDots
{
    DECLARE_DYNCREATE(CSimulationViewHLM)
public:
    explicit CSimulationViewHLM(QWidget* pParent = nullptr);
    bool CreatePanels(CSimulation* pSimulation) override;
    void ShowPanelElements() override;
    void ReadInputs() override;
    void UpdateIndicators() override;
    void UpdateReadouts() override;
    CFamilyFaceplate* GetFaceplate() const { return m_pFaceplate.data(); }
    CSimIoDlgHlm* GetIoDlg() const { return m_pIoDlg.data(); }
    QPointer<CFamilyFaceplate> m_pFaceplate;
    QPointer<CSimIoDlgHlm> m_pIoDlg;

protected:
    size_t DotOffset() const override { return 544; }
    QRgb ClearColour() const override { return qRgb(153, 153, 0); }
    void resizeEvent(QResizeEvent* pEvent) override;
};

class CSimulationViewIrv : public CSimulationViewDots
{
    DECLARE_DYNCREATE(CSimulationViewIrv)
public:
    explicit CSimulationViewIrv(QWidget* pParent = nullptr);
    bool CreatePanels(CSimulation* pSimulation) override;
    void ShowPanelElements() override;
    void ReadInputs() override;
    void UpdateIndicators() override;
    CFamilyFaceplate* GetFaceplate() const { return m_pFaceplate.data(); }
    CSimIoDlgIrv* GetIoDlg() const { return m_pIoDlg.data(); }
    QPointer<CFamilyFaceplate> m_pFaceplate;
    QPointer<CSimIoDlgIrv> m_pIoDlg;

protected:
    size_t DotOffset() const override { return 512; }
    QRgb ClearColour() const override { return qRgb(240, 250, 250); }
    // The type 17 keeps a picture of 128 x 64 dots (rows of 16 bytes): read as rows of 20
    // bytes it would be torn apart, so it is copied as it is, at the top left.
    QSize DotSource() const override;
    void resizeEvent(QResizeEvent* pEvent) override;
};

// The Npx family: analog panel, front and digital-output panel side by side; the LEDs go
// dark at once while the device is stopped.
class CSimulationViewNpx : public CSimulationView
{
    DECLARE_DYNCREATE(CSimulationViewNpx)
public:
    explicit CSimulationViewNpx(QWidget* pParent = nullptr);
    bool CreatePanels(CSimulation* pSimulation) override;
    void ShowPanelElements() override;
    void ReadInputs() override;
    void UpdateIndicators() override;
    void UpdateReadouts() override;
    void Layout();
    QPointer<CFamilyFaceplate> m_pFaceplate;
    QPointer<CSimIoDlgNpx2> m_pIoDlg;
    QPointer<CSimIoDlgNpx1> m_pIoDlg2;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
};

// The 800 family: type 13 with an input panel, the front and an output panel, types 14
// and 19 with the sixteen-channel panel and the front; stopped, LEDs, digital and analog
// outputs go dark at once.
class CSimulationViewQv800 : public CSimulationView
{
    DECLARE_DYNCREATE(CSimulationViewQv800)
public:
    explicit CSimulationViewQv800(QWidget* pParent = nullptr);
    bool CreatePanels(CSimulation* pSimulation) override;
    void ShowPanelElements() override;
    void ReadInputs() override;
    void UpdateIndicators() override;
    void UpdateReadouts() override;
    void Layout();
    QPointer<CFamilyFaceplate> m_pFaceplate;
    QPointer<CSimIoDlgQv800C> m_pIoDlg;
    QPointer<CSimIoDlgQv800B> m_pIoDlg16;
    QPointer<CSimIoDlgQv800A> m_pIoDlgOut;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
};

// The modular family: the front at the left, the module grid filling the rest; the plant's
// values in the grid are refreshed every 500 ms.
class CSimulationViewMrx : public CSimulationView
{
    DECLARE_DYNCREATE(CSimulationViewMrx)
public:
    static constexpr uint32_t kReadoutMs = 500;
    explicit CSimulationViewMrx(QWidget* pParent = nullptr);
    bool CreatePanels(CSimulation* pSimulation) override;
    void ShowPanelElements() override;
    void ReadInputs() override;
    void UpdateIndicators() override;
    void UpdateReadouts() override;
    void Layout();
    QPointer<CFamilyFaceplate> m_pFaceplate;
    QPointer<CSimIoDlgMrx> m_pIoDlg;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
};
