// The shared part of the family faceplates and the factory.
#include "sim/familyfaceplate.h"

#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "sim/dotmatrixdisplay.h"
#include "sim/faceplatekey.h"
#include "sim/lcddisplay.h"
#include "sim/ledindicator.h"
#include "sim/segmentdisplay.h"

#include <QKeyEvent>

#include <algorithm>
#include <cstring>

namespace {

// Builds the displays, keys and LEDs of a family from its layout and carries data between them and
// the device's byte images. BeforeLayout reads the layout once; CreateControls makes the widgets
// on its first run and later only places them again, so widget i belongs to layout entry i
// throughout. ReadKeys writes the pressed states into an input image, and ShowStatus sets LEDs and
// displays from a status image; both test offsets against the image size. PC key events set the
// same pressed flags as the mouse does. CreateFamilyFaceplate picks the class for a device type.
enum : unsigned { IDS_KEY_DOWN = 63527, IDS_KEY_UP = 63528 };

// A key's text: the arrow keys are named in the interface's language, the others carry
// the letters printed on the device.
QString KeyText(const SKeyPlace& key)
{
    if (key.nId == IDK_DOWN || key.nId == IDK_UP) {
        const std::string text = LoadResString(key.nId == IDK_DOWN ? IDS_KEY_DOWN : IDS_KEY_UP);
        // With no text in the resources an arrow key falls back to the text of its layout entry.
        if (!text.empty())
            return QString::fromStdString(text);
    }
    return QString::fromUtf8(key.pszText);
}

} // namespace

CFamilyFaceplate::CFamilyFaceplate() = default;

CFamilyFaceplate::~CFamilyFaceplate() = default;

void CFamilyFaceplate::BeforeLayout()
{
    // Reading the layout again could break the pairing with widgets already made, and would
    // overwrite a zoom percentage set since the first layout.
    if (m_bLayoutRead)
        return;
    m_bLayoutRead = true;
    m_layout = FaceplateLayout(GetDeviceType());
    // Without a base size the zoom settings stay as they are; with one, the zoomed front is
    // square.
    if (m_layout.nBaseSize > 0) {
        m_bZoom = true;
        m_nBaseWidth = m_nBaseHeight = m_layout.nBaseSize;
        m_nZoomPercent = m_layout.nZoomPercent;
    }
}

void CFamilyFaceplate::CreateControls()
{
    // Displays first, so that LEDs placed inside a display lie above it.
    for (size_t i = 0; i < m_layout.displays.size(); ++i) {
        const SDisplayPlace& d = m_layout.displays[i];
        // True on the first layout only. Each case below must add exactly one widget, because
        // m_displays[i] is read right after the switch; a new kind needs a case here and in
        // ShowStatus.
        if (m_displays.size() <= i) {
            switch (d.kind) {
            case EDisplayKind::Seg7:
            case EDisplayKind::Seg14: {
                auto seg = std::make_unique<CSegmentDisplay>();
                seg->m_nKind = d.kind == EDisplayKind::Seg14 ? 14 : 7;
                seg->m_nDigits = d.nDigits;
                seg->m_nPointMask = d.nPointMask;
                // The six values are taken together or not at all: a first value of 0 keeps the
                // display's own geometry. The fields below likewise keep its defaults when they
                // are 0.
                if (d.aGeometry[0] > 0)
                    seg->SetGeometry(d.aGeometry[0], d.aGeometry[1], d.aGeometry[2], d.aGeometry[3], d.aGeometry[4],
                                     d.aGeometry[5]);
                if (d.nThickness)
                    seg->m_nThickness = d.nThickness;
                if (d.nPitch)
                    seg->m_nPitch = d.nPitch;
                if (d.nPointGap)
                    seg->m_nPointGap = d.nPointGap;
                m_displays.push_back(std::move(seg));
                break;
            }
            case EDisplayKind::Lcd: {
                auto lcd = std::make_unique<CLcdDisplay>();
                lcd->m_nChars = d.nCells;
                m_displays.push_back(std::move(lcd));
                break;
            }
            case EDisplayKind::Dots: {
                auto dots = std::make_unique<CDotMatrixDisplay>();
                // Set before Create, which computes the byte count from them and refuses a column
                // count that is not a multiple of 8.
                dots->m_nColumns = d.nColumns;
                dots->m_nRows = d.nRows;
                m_displays.push_back(std::move(dots));
                break;
            }
            }
        }
        QWidget* w = m_displays[i].get();
        // Runs in every layout and before Create, so the styling is in place when the display is
        // set up.
        StyleDisplay(i, *w);
        const QRect r = Scale(d.rect);
        if (auto* seg = dynamic_cast<CSegmentDisplay*>(w))
            seg->Create(r, this);
        else if (auto* lcd = dynamic_cast<CLcdDisplay*>(w))
            lcd->Create(r, this);
        else if (auto* dots = dynamic_cast<CDotMatrixDisplay*>(w))
            dots->Create(r, d.nMargin, d.nMargin, this);
    }
    for (size_t i = 0; i < m_layout.keys.size(); ++i) {
        const SKeyPlace& k = m_layout.keys[i];
        if (m_keys.size() <= i)
            m_keys.push_back(std::make_unique<CFaceplateKey>());
        // Only the left and top of the key's rectangle count; its size comes from the down
        // picture.
        CreateKey(*m_keys[i], k.pszUp, k.pszDown, k.rect.left, k.rect.top, k.nId, KeyText(k));
    }
    for (size_t i = 0; i < m_layout.leds.size(); ++i) {
        const SLedPlace& l = m_layout.leds[i];
        if (m_leds.size() <= i)
            m_leds.push_back(std::make_unique<CLedIndicator>());
        CLedIndicator& led = *m_leds[i];
        // An LED with an off picture takes its size from that picture. One without is styled by
        // StyleLed and fills its scaled layout rectangle.
        if (l.pszOff) {
            CreateLed(led, l.pszOff, l.pszOn, l.rect.left, l.rect.top);
        } else {
            StyleLed(i, led);
            led.Create(Scale(l.rect), this);
        }
    }
    // Position k in this list is input word k, so an id of 0 or an unknown key keeps its place as
    // a null entry. The raw pointers stay good across layouts, because the keys are owned by
    // m_keys and not made again.
    m_keyWords.clear();
    for (const int id : KeyWordOrder())
        m_keyWords.push_back(id ? GetKey(id) : nullptr);
    m_bKeyWordsResolved = true;
    AfterCreate();
}

CFaceplateKey* CFamilyFaceplate::GetKey(int nId) const
{
    // Both sizes are tested because the layout is read before the keys are made; until then the
    // result is null. If an id occurs twice, the first entry wins.
    for (size_t i = 0; i < m_keys.size() && i < m_layout.keys.size(); ++i)
        if (m_layout.keys[i].nId == nId)
            return m_keys[i].get();
    return nullptr;
}

CSegmentDisplay* CFamilyFaceplate::GetSegmentDisplay(size_t i) const
{
    // Null when display i is of another kind, since the cast then fails; the two getters below
    // work the same way.
    return dynamic_cast<CSegmentDisplay*>(GetDisplay(i));
}

CLcdDisplay* CFamilyFaceplate::GetLcdDisplay(size_t i) const
{
    return dynamic_cast<CLcdDisplay*>(GetDisplay(i));
}

CDotMatrixDisplay* CFamilyFaceplate::GetDotDisplay(size_t i) const
{
    return dynamic_cast<CDotMatrixDisplay*>(GetDisplay(i));
}

// Returns the text of a field without copying it: it ends at the first zero byte, after kFieldSize
// bytes or at the end of the image, whichever comes first. The view points into pStatus, so it
// must not outlive the image.
std::string_view CFamilyFaceplate::FieldView(const uint8_t* pStatus, size_t nSize, size_t nOffset)
{
    if (!pStatus || nOffset >= nSize)
        return {};
    const size_t room = std::min(kFieldSize, nSize - nOffset);
    const auto* p = reinterpret_cast<const char*>(pStatus + nOffset);
    return std::string_view(p, strnlen(p, room));
}

QByteArray CFamilyFaceplate::FieldText(const uint8_t* pStatus, size_t nSize, size_t nOffset)
{
    const std::string_view text = FieldView(pStatus, nSize, nOffset);
    // A copy, which may be kept after the image has changed or gone.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

int CFamilyFaceplate::Word(const uint8_t* pImage, size_t nSize, size_t nOffset)
{
    if (!pImage || nOffset + 2 > nSize)
        return 0;
    // Low byte first: the bytes 0x34 and 0x12 give 0x1234.
    return pImage[nOffset] | pImage[nOffset + 1] << 8;
}

void CFamilyFaceplate::ReadKeys(uint8_t* pInput, size_t nSize) const
{
    // Writes one key as a two-byte word, 1 or 0 in the low byte and 0 in the high byte. A word
    // that does not fit completely into the image is skipped.
    auto put = [pInput, nSize](size_t at, bool bDown) {
        if (pInput && at + 2 <= nSize) {
            pInput[at] = bDown ? 1 : 0;
            pInput[at + 1] = 0;
        }
    };
    if (m_bKeyWordsResolved) {
        // The keys of the input words, looked up once when the controls were created.
        for (size_t k = 0; k < m_keyWords.size(); ++k)
            put(kFrontKeys + 2 * k, m_keyWords[k] && m_keyWords[k]->m_bPressed);
    } else {
        // Before the controls exist GetKey finds no key, so the words are written as released
        // instead of being left with old content.
        const std::vector<int> order = KeyWordOrder();
        for (size_t k = 0; k < order.size(); ++k) {
            const CFaceplateKey* key = order[k] ? GetKey(order[k]) : nullptr;
            put(kFrontKeys + 2 * k, key && key->m_bPressed);
        }
    }
    // Sixteen more words follow for this kind, taken from the flags that the PC key handlers set.
    if (m_layout.kind == EFaceplateKind::Hlm)
        for (int k = 0; k < 16; ++k)
            put(kKeypadKeys + 2 * static_cast<size_t>(k), m_abKeypad[k]);
}

void CFamilyFaceplate::ShowStatus(const uint8_t* pStatus, size_t nSize)
{
    // Widgets may still be missing when the layout has already been read, so the shorter list sets
    // the limit.
    const size_t leds = std::min(m_leds.size(), m_layout.leds.size());
    for (size_t i = 0; i < leds; ++i) {
        const auto at = static_cast<size_t>(m_layout.leds[i].nWord);
        // The whole word is the state, not just its lowest bit: the bytes 2 and 0 give state 2. A
        // null or short image gives 0.
        const int state = pStatus && at + 2 <= nSize ? pStatus[at] | pStatus[at + 1] << 8 : 0;
        CLedIndicator& led = *m_leds[i];
        if (led.GetState() != state)
            led.SetState(state);
    }
    for (size_t i = 0; i < m_displays.size() && i < m_layout.displays.size(); ++i) {
        const SDisplayPlace& place = m_layout.displays[i];
        const size_t field = static_cast<size_t>(place.nField);
        // Display i was made of the kind its place names (the layout is read once).
        QWidget* w = m_displays[i].get();
        switch (place.kind) {
        case EDisplayKind::Seg7:
        case EDisplayKind::Seg14: {
            // A null image gives an empty view, which clears the text.
            const std::string_view text = FieldView(pStatus, nSize, field);
            auto* seg = static_cast<CSegmentDisplay*>(w);
            // Unchanged text costs a comparison, not a conversion.
            if (seg->m_strText != QLatin1String(text.data(), static_cast<qsizetype>(text.size())))
                seg->SetText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
            break;
        }
        case EDisplayKind::Lcd: {
            const std::string_view text = FieldView(pStatus, nSize, field);
            auto* lcd = static_cast<CLcdDisplay*>(w);
            // An unchanged line is not painted again.
            if (std::string_view(lcd->m_szText) != text) {
                // One byte longer than the longest view and filled with zeros, so the line is
                // terminated even when the field has no zero byte.
                char line[kFieldSize + 1] = {};
                // An empty view may hold a null pointer, which memcpy must not be given even for 0
                // bytes.
                if (!text.empty())
                    std::memcpy(line, text.data(), text.size());
                lcd->SetText(line);
            }
            break;
        }
        case EDisplayKind::Dots: {
            auto* dots = static_cast<CDotMatrixDisplay*>(w);
            // The picture must lie in the image completely, otherwise the display keeps its last
            // one. SetBits makes no comparison, so each call redraws.
            if (pStatus && field + static_cast<size_t>(dots->m_nBytes) <= nSize)
                dots->SetBits(pStatus + field);
            break;
        }
        }
    }
}

void CFamilyFaceplate::keyPressEvent(QKeyEvent* pEvent)
{
    // Front keys come first. If the PC key has no front key, or this device lacks that one, the
    // keypad is tried, and what is left goes to the base class.
    if (const int id = KeyOfPcKey(pEvent->key())) {
        if (CFaceplateKey* key = GetKey(id)) {
            key->SetPressed(true);
            return;
        }
    }
    const int k = KeypadOfPcKey(pEvent->key());
    if (k >= 0 && k < 16) {
        m_abKeypad[k] = true;
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void CFamilyFaceplate::keyReleaseEvent(QKeyEvent* pEvent)
{
    // A key held down repeats as release and press pairs: it stays pressed.
    if (pEvent->isAutoRepeat())
        return;
    // Takes the same path as keyPressEvent; if the two differed, a key could stay pressed after
    // its release.
    if (const int id = KeyOfPcKey(pEvent->key())) {
        if (CFaceplateKey* key = GetKey(id)) {
            key->SetPressed(false);
            return;
        }
    }
    const int k = KeypadOfPcKey(pEvent->key());
    if (k >= 0 && k < 16) {
        m_abKeypad[k] = false;
        return;
    }
    QWidget::keyReleaseEvent(pEvent);
}

// Returns null for a type whose kind has no class here, so the caller must test the result. The
// new object has no device yet: it needs SetSimulation or SetDevice and then Create.
std::unique_ptr<CFamilyFaceplate> CreateFamilyFaceplate(int nType)
{
    switch (FaceplateKindOf(nType)) {
    case EFaceplateKind::SintaSystem:
        return std::make_unique<CFaceplateSintaSystem>();
    case EFaceplateKind::Sinta:
        return std::make_unique<CFaceplateSinta>();
    case EFaceplateKind::Qvx1:
        return std::make_unique<CFaceplateQvx1>();
    case EFaceplateKind::Hlm:
        return std::make_unique<CFaceplateHlm>();
    case EFaceplateKind::Irv:
        return std::make_unique<CFaceplateIrv>();
    case EFaceplateKind::Qv108:
        return std::make_unique<CFaceplateQv108>();
    case EFaceplateKind::Mrx:
        return std::make_unique<CFaceplateMrx>();
    case EFaceplateKind::Qv800:
        return std::make_unique<CFaceplateQv800>();
    default:
        return nullptr;
    }
}
