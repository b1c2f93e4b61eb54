// Where the elements of a simulated front panel sit: the faceplate kind of a device
// type, its keys, LEDs and displays in pixels of the family's front picture, and the
// maker's marks that neutral branding paints over. One table for the faceplates that
// place their controls and for the panel generator that draws the pictures under them,
// so that a key never lands beside its recess.
// Pure functions of the device type number; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class EFaceplateKind { None, SintaSystem, Sinta, Qvx1, Hlm, Irv, Qv108, Mrx, Qv800 };

// A rectangle in front-picture pixels (right and bottom exclusive).
struct SPanelRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Inside(int w, int h) const
    {
        return left >= 0 && top >= 0 && right <= w && bottom <= h && right > left && bottom > top;
    }
};

// Control ids of the front keys.
enum : int { IDK_BK = 101, IDK_DOWN = 102, IDK_UP = 103, IDK_OK = 104, IDK_AH = 106, IDK_FK = 107 };

// A front key: its id, its released and pressed pictures, its text and the rectangle of
// its picture (the key takes the picture's size; the generator draws it that size).
struct SKeyPlace
{
    int nId;
    const char* pszUp;
    const char* pszDown;
    const char* pszText;
    SPanelRect rect;
};

// An LED: its rectangle and, for a picture LED, its off and on pictures (null: drawn).
// nWord: its status word (byte offset in the status image).
struct SLedPlace
{
    SPanelRect rect;
    const char* pszOff = nullptr;
    const char* pszOn = nullptr;
    int nWord = 0;
};

enum class EDisplayKind { Seg7, Seg14, Lcd, Dots };

// A display. For segment displays nDigitWidth > 0 means the geometry is given in pixels
// (digit width, thickness, pitch, point width, point height, point gap) and the width
// follows from it; otherwise the rectangle is given and the per-mille values apply
// (0 = the widget's default). nField: the status-image offset of its text or picture.
struct SDisplayPlace
{
    EDisplayKind kind = EDisplayKind::Seg7;
    SPanelRect rect;
    int nDigits = 4;
    int nPointMask = -2;
    int aGeometry[6] = {}; // pixels, when aGeometry[0] > 0
    int nThickness = 0;    // per mille, 0 = default
    int nPitch = 0;        // per mille, 0 = default
    int nPointGap = 0;     // per mille, 0 = default
    int nCells = 0;        // LCD cells
    int nColumns = 0;      // dot matrix
    int nRows = 0;
    int nMargin = 0;
    int nField = 0;
};

struct SFaceplateLayout
{
    EFaceplateKind kind = EFaceplateKind::None;
    std::vector<SKeyPlace> keys;
    std::vector<SLedPlace> leds;
    std::vector<SDisplayPlace> displays;
    // Base size and zoom of a zoomed front (HLM); 0 = the front keeps its own size.
    int nBaseSize = 0;
    int nZoomPercent = 100;
};

// The faceplate of a device type (None for types without a front panel).
EFaceplateKind FaceplateKindOf(int type);
// The layout of a device type's faceplate.
SFaceplateLayout FaceplateLayout(int type);

// Where the front picture prints a key's text (its label): a strip a third of the key's
// height above the key, or below it where the strip above would run into another key, an
// LED or a display (the keys of two rows stand close); an empty rectangle where neither
// fits inside the front of w x h pixels, `margin` pixels clear of its edges (the bezel).
SPanelRect KeyLabelRect(const SFaceplateLayout& layout, size_t key, int w, int h, int margin);

// The width in pixels of a segment display given its geometry in pixels: (digit width +
// pitch) x digits - pitch, plus point width + point gap when digit 0 has a point place.
int SegmentDisplayWidth(int nDigits, int nPointMask, int nDigitWidth, int nPitch, int nPointWidth, int nPointGap);

// The maker's marks that neutral branding paints over (none for most types), and
// their colour (0xRRGGBB).
struct SBrandMarks
{
    std::vector<SPanelRect> rects;
    uint32_t rgb = 0;
};
SBrandMarks NeutralBrandMarks(int type);

// Every picture a faceplate of the type loads from its library ("FRONT" first).
std::vector<const char*> FaceplatePictures(int type, bool bNeutralBranding);
