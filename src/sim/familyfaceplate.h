// CFamilyFaceplate: what the family faceplates share. The controls come from the
// faceplate layout of the device type (devmodel/faceplatelayout.h): keys from the
// library's pictures, drawn LEDs and picture LEDs, segment, LCD and dot-matrix displays;
// each family sets their colours. The family view moves the key states into the input
// image (ReadKeys) and the status image into the LEDs and displays (ShowStatus) every
// tick; PC keys press front keys while the faceplate has the focus.
//
// GUI thread only. The controls are owned by the faceplate (children of its widget);
// their states survive every re-layout.
#pragma once

#include "sim/faceplatewnd.h"

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CDotMatrixDisplay;
class CFaceplateKey;
class CLcdDisplay;
class CLedIndicator;
class CSegmentDisplay;

class CFamilyFaceplate : public CFaceplateWnd
{
public:
    // Bytes of a display field of the status image (text or the start of a picture).
    static constexpr size_t kFieldSize = 32;
    // Input-image offsets of the front keys and the HLM keypad keys.
    static constexpr size_t kFrontKeys = 1024;
    static constexpr size_t kKeypadKeys = 1044;

    ~CFamilyFaceplate() override;

    void BeforeLayout() override;
    void CreateControls() override;
    // Writes the front keys (and keypad keys) into the input image of nSize bytes.
    virtual void ReadKeys(uint8_t* pInput, size_t nSize) const;
    // Shows LEDs and displays from the status image of nSize bytes.
    virtual void ShowStatus(const uint8_t* pStatus, size_t nSize);

    const SFaceplateLayout& GetLayout() const { return m_layout; }
    CFaceplateKey* GetKey(int nId) const;
    size_t GetLedCount() const { return m_leds.size(); }
    CLedIndicator* GetLed(size_t i) const { return i < m_leds.size() ? m_leds[i].get() : nullptr; }
    size_t GetDisplayCount() const { return m_displays.size(); }
    QWidget* GetDisplay(size_t i) const { return i < m_displays.size() ? m_displays[i].get() : nullptr; }
    CSegmentDisplay* GetSegmentDisplay(size_t i) const;
    CLcdDisplay* GetLcdDisplay(size_t i) const;
    CDotMatrixDisplay* GetDotDisplay(size_t i) const;
    bool IsKeypadPressed(int k) const { return k >= 0 && k < 16 && m_abKeypad[k]; }

    // A display field: the text up to its terminator, at most the field's 32 bytes.
    static QByteArray FieldText(const uint8_t* pStatus, size_t nSize, size_t nOffset);
    static std::string_view FieldView(const uint8_t* pStatus, size_t nSize, size_t nOffset);
    static int Word(const uint8_t* pImage, size_t nSize, size_t nOffset);

protected:
    CFamilyFaceplate();
    // The family's colours and set-up of LED i (drawn LEDs) and display i, before Create.
    virtual void StyleLed(size_t i, CLedIndicator& led) = 0;
    virtual void StyleDisplay(size_t i, QWidget& display) = 0;
    // The front key a PC key presses (0: none); the keypad key (-1: none).
    virtual int KeyOfPcKey(int nQtKey) const = 0;
    virtual int KeypadOfPcKey(int /*nQtKey*/) const { return -1; }
    // The keys in input-image order (0: a word that stays 0).
    virtual std::vector<int> KeyWordOrder() const = 0;
    // After all controls were created.
    virtual void AfterCreate() {}

    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;

    SFaceplateLayout m_layout;
    bool m_bLayoutRead = false;
    std::vector<std::unique_ptr<CFaceplateKey>> m_keys;
    std::vector<std::unique_ptr<CLedIndicator>> m_leds;
    std::vector<std::unique_ptr<QWidget>> m_displays;
    bool m_abKeypad[16] = {};
    // The key of each input word (null: a word that stays 0), once the controls exist.
    std::vector<const CFaceplateKey*> m_keyWords;
    bool m_bKeyWordsResolved = false;
};

// The families.
class CFaceplateSintaSystem : public CFamilyFaceplate
{
protected:
    void StyleLed(size_t, CLedIndicator&) override {}
    void StyleDisplay(size_t, QWidget&) override {}
    int KeyOfPcKey(int) const override { return 0; }
    std::vector<int> KeyWordOrder() const override { return {}; }
};

class CFaceplateQv108 : public CFaceplateSintaSystem
{
};

class CFaceplateSinta : public CFamilyFaceplate
{
protected:
    void StyleLed(size_t i, CLedIndicator& led) override;
    void StyleDisplay(size_t i, QWidget& display) override;
    int KeyOfPcKey(int nQtKey) const override;
    std::vector<int> KeyWordOrder() const override;
};

class CFaceplateQvx1 : public CFamilyFaceplate
{
public:
    // Lit, background and unlit colours of the displays (LCD: background, text, cell).
    QColor LitColour() const;
    QColor BackColour() const;
    QColor UnlitColour() const;

protected:
    void StyleLed(size_t i, CLedIndicator& led) override;
    void StyleDisplay(size_t i, QWidget& display) override;
    int KeyOfPcKey(int nQtKey) const override;
    std::vector<int> KeyWordOrder() const override;
};

class CFaceplateHlm : public CFamilyFaceplate
{
public:
    CFaceplateHlm();
    void ShowStatus(const uint8_t* pStatus, size_t nSize) override;

protected:
    void StyleLed(size_t i, CLedIndicator& led) override;
    void StyleDisplay(size_t i, QWidget& display) override;
    int KeyOfPcKey(int nQtKey) const override;
    int KeypadOfPcKey(int nQtKey) const override;
    std::vector<int> KeyWordOrder() const override;
    void AfterCreate() override;

private:
    bool m_bStarted = false;
};

class CFaceplateIrv : public CFamilyFaceplate
{
protected:
    void StyleLed(size_t i, CLedIndicator& led) override;
    void StyleDisplay(size_t i, QWidget& display) override;
    int KeyOfPcKey(int nQtKey) const override;
    std::vector<int> KeyWordOrder() const override;
};

class CFaceplateMrx : public CFamilyFaceplate
{
protected:
    void StyleLed(size_t i, CLedIndicator& led) override;
    void StyleDisplay(size_t, QWidget&) override {}
    int KeyOfPcKey(int) const override { return 0; }
    std::vector<int> KeyWordOrder() const override { return {}; }
};

class CFaceplateQv800 : public CFamilyFaceplate
{
protected:
    void StyleLed(size_t i, CLedIndicator& led) override;
    void StyleDisplay(size_t, QWidget&) override {}
    int KeyOfPcKey(int) const override { return 0; }
    std::vector<int> KeyWordOrder() const override { return {}; }
};

// The faceplate object of a device type's family (null for types without one).
std::unique_ptr<CFamilyFaceplate> CreateFamilyFaceplate(int nType);
