// CLogoLayout and CLogoWindow: the start-up splash screen. A layout is the list of texts
// of one edition's splash (text, place, colours, size, angle, weight, pause after it);
// the window shows the start picture and writes the texts onto it one after another,
// each character over its shadow, and stays while the Control key is held.
//
// GUI thread only (the splash window); the layouts are plain values.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class COptions;

// A colour as red, green and blue (the third component).
constexpr uint32_t LogoRgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

struct CLogoText
{
    std::string m_strText;
    uint32_t m_crText = 0;
    uint32_t m_crShadow = 0;
    int m_nX = 0;
    int m_nY = 0;
    int m_nSize = 1;       // points
    int m_nEscapement = 0; // tenths of a degree, counter-clockwise
    uint16_t m_nWeight = 400;
    int m_nPauseMs = 0; // after the item
};

class CLogoLayout
{
public:
    static constexpr unsigned kPictureId = 200;

    void AddText(const std::string& text, int x, int y, uint32_t crText, uint32_t crShadow, int nSize, int nEscapement,
                 uint16_t nWeight, int nPauseMs);
    // The text of string nId: the program's own table, else the language library.
    void AddTextRes(unsigned nId, int x, int y, uint32_t crText, uint32_t crShadow, int nSize, int nEscapement,
                    uint16_t nWeight, int nPauseMs);

    // The layout of the edition set in `options`, with the version line "Version <text>".
    // In the standard edition the title gets the registered sign appended first.
    static CLogoLayout ForEdition(COptions& options, const std::string& versionText);

    // Shows the splash screen with picture nPictureId; returns when it is gone.
    void Show(unsigned nPictureId, const std::string& title) const;

    std::vector<CLogoText>& Items() { return m_items; }
    const std::vector<CLogoText>& Items() const { return m_items; }

private:
    std::vector<CLogoText> m_items;
};

class CLogoWindow : public QWidget
{
public:
    CLogoWindow(std::vector<CLogoText> items, unsigned nPictureId, const std::string& title);

    // The start picture of the program, else the language library's; null when neither.
    static QImage LoadPicture(unsigned nPictureId);
    // Writes one item onto the picture (character by character, shadow first).
    static void DrawItem(QImage& canvas, const CLogoText& item);

    // Shows the window, writes the items with their pauses, waits while Control is held.
    void Run();
    // The picture with every item written, without pauses.
    QImage Render() const;
    const QImage& Canvas() const { return m_canvas; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<CLogoText> m_items;
    QImage m_canvas;
};

// Start-up: the splash of the edition in g_options with the program's version.
void ShowStartSplash();
