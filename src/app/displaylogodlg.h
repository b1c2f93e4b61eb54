// CDisplayLogoDlg: turns a picture file into the 160 x 80 one-bit logo that a device with
// a graphic display shows. The caller calls LoadLogoImage once before DoModal; after OK it
// takes the packed logo (1600 bytes) over from m_pLogo.
// GUI thread only. Its child widgets belong to it through Qt's parent chain. The dialog
// owns the packed logo (m_pLogo) until the caller takes it.
#pragma once

#include "ui/dialog.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

enum : unsigned { IDD_DISPLAY_LOGO = 418 };
enum : int {
    IDC_DISPLAY_LOGO_CHOOSE = 1651,
    IDC_DISPLAY_LOGO_NOTE = 4001,
    IDS_DISPLAY_LOGO_UNREADABLE = 4090, // message text of the template, "%1" the file
};

class CDisplayLogoDlg : public CDialog
{
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 80;
    static constexpr int kLogoBytes = kWidth * kHeight / 8;

    explicit CDisplayLogoDlg(QWidget* pParent = nullptr);

    // Asks for a picture file and prepares it: true when one was chosen and read.
    bool LoadLogoImage();
    // Prepares the picture of a file (LoadLogoImage after the choice): false, with the
    // reader's reason, when it cannot be read.
    bool PrepareImage(const QString& path, QString* pError = nullptr);
    // Packs a one-bit 160 x 80 image: the columns left to right, 10 bytes each; byte k
    // holds the rows 8k (bit 7) to 8k + 7 (bit 0); a bit is 1 where the pixel is dark
    // (red component 0).
    static void PackLogo(const QImage& image, uint8_t* pOut);

    QImage m_preview;                   // the picture as shown, 24 bits per pixel, 160 x 80
    QImage m_image;                     // the same reduced to one bit per pixel
    QString m_strPath;                  // the picture file
    std::unique_ptr<uint8_t[]> m_pLogo; // the packed logo after OK

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void UpdateOk();
};
