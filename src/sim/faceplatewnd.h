// CFaceplateWnd: the front panel of a simulated device, the base of the family
// faceplates. It opens the device's front-panel library (high colour or 16 colours by
// the display's depth), shows the front picture at its own size or zoomed, and hands
// the families keys and LEDs scaled like the front. Pictures are loaded once per
// library and their scaled copies kept per size, so a re-layout at the same scale
// costs no scaling.
//
// GUI thread only. The family view creates the object, sets the simulation (or, in
// tests, the device) and calls Create; the widget is then a child of the view and is
// deleted with it. m_pSimulation and m_pDevice are borrowed; the view clears them
// (DropSimulation) before the simulation goes.
#pragma once

#include "devmodel/faceplatelayout.h"
#include "devmodel/panellibrary.h"
#include "sim/palettebitmap.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <tuple>

class CDeviceType;
class CFaceplateKey;
class CLedIndicator;
class CSimulation;

class CFaceplateWnd : public QWidget
{
public:
    CFaceplateWnd();
    ~CFaceplateWnd() override;

    // The display depth in bits per pixel that faceplates see; 0 (the default) takes the
    // screen's. A seam for tests of the 16-colour path.
    static void SetDisplayDepthOverride(int nBits);
    static int GetDisplayDepth();

    // Sets the simulation and its device (before Create).
    void SetSimulation(CSimulation* pSimulation);
    // The device alone, for a faceplate without simulation (before Create).
    void SetDevice(const CDeviceType* pDevice);
    const CDeviceType* GetDevice() const { return m_pDevice; }
    // The device type number (kept after DropSimulation).
    int GetDeviceType() const { return m_nDeviceType; }
    // Lets go of the simulation and the device; the faceplate then only paints.
    void DropSimulation();

    // Creates the window as a visible child of pParent with the control id: measures the
    // display, opens the library, loads the front and builds the controls. False, with
    // no window, when no library opens; the caller then deletes the object.
    bool Create(QWidget* pParent, int nId = 0xE9FF);
    // Loads the front again and rebuilds the controls at the current scale.
    void Layout();

    // The family creates or re-creates its keys, LEDs and displays; the base has none.
    virtual void CreateControls() {}
    // Runs first in every layout, before the front is loaded (families set the zoom).
    virtual void BeforeLayout() {}
    // The palette hand-over: a no-op on a true-colour display (0).
    intptr_t OnPaletteNotify() { return 0; }

    // Keys and LEDs from the library's pictures, scaled like the front; x and y in
    // front-picture pixels. False without a front (its size is 0) or without pictures.
    bool CreateKey(CFaceplateKey& key, const char* pszUp, const char* pszDown, int x, int y, int nId,
                   const QString& text = QString());
    bool CreateLed(CLedIndicator& led, const char* pszOff, const char* pszOn, int x, int y);
    // A rectangle in front-picture pixels scaled to the shown front.
    QRect Scale(const SPanelRect& r) const;
    QRect Scale(int left, int top, int right, int bottom) const { return Scale(SPanelRect{left, top, right, bottom}); }

    // The library's picture, unscaled (loaded once); an empty picture when missing.
    const CPaletteBitmap& Picture(const char* pszName);
    // The picture stretched to the size with the stretch mode (kept per size).
    const CPaletteBitmap& Scaled(const char* pszName, int nWidth, int nHeight);
    const CPanelLibrary* GetLibrary() const { return m_pLibrary.get(); }
    const std::string& GetLibraryPath() const { return m_strLibraryPath; }

    CSimulation* m_pSimulation = nullptr;
    CPaletteBitmap m_front;
    int m_nBaseWidth = 316;
    int m_nBaseHeight = 316;
    int m_nStretchMode = STRETCH_SMOOTH;
    bool m_bHighColour = true;
    bool m_bZoom = false;
    int m_nFrontWidth = 0;
    int m_nFrontHeight = 0;
    int m_nShownWidth = 0;
    int m_nShownHeight = 0;
    int m_nZoomPercent = 100;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

    const CDeviceType* m_pDevice = nullptr;
    int m_nDeviceType = -1;

private:
    bool OpenLibrary();

    std::unique_ptr<CPanelLibrary> m_pLibrary;
    std::string m_strLibraryPath;
    bool m_bInLayout = false;
    std::map<std::string, CPaletteBitmap> m_pictures;
    std::map<std::tuple<std::string, int, int, int>, CPaletteBitmap> m_scaled;
};
