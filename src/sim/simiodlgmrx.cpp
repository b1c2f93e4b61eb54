// The modular family's module grid.
#include "sim/simiodlgmrx.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "devmodel/simprotocol.h"
#include "sim/simulation.h"
#include "ui/vsflexgridx.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace sp = simproto;

namespace {

// Module m, counted from 1, has its input in column 2 * m - 1 and its output in column 2 * m;
// channel c is in row c + 1. Column 0 holds the channel numbers. With 21 modules and 16 channels
// the grid has 43 columns and 18 rows, and the cell arithmetic of the methods below depends on
// this layout.
constexpr int kHeaderRows = 2;
constexpr int kRows = kHeaderRows + CSimIoDlgMrx::kChannels;
constexpr int kCols = 1 + 2 * CSimIoDlgMrx::kModules;
constexpr int kHeaderTwips = 300;
constexpr int kModuleTwips = 600;
constexpr COLORREF kUsed = RGBColor(224, 224, 224);
constexpr COLORREF kUnused = RGBColor(192, 192, 192);
constexpr COLORREF kSignal = RGBColor(255, 255, 255);
constexpr COLORREF kUserInput = RGBColor(255, 255, 192);

// Reads a signed 16-bit value in the host's byte order. Copying the bytes works at any offset,
// where a cast pointer would need aligned data.
int Word(const uint8_t* p, size_t offset)
{
    int16_t w = 0;
    std::memcpy(&w, p + offset, 2);
    return w;
}

// Stores the low 16 bits of the value; the callers here pass only 0 or 1.
void PutWord(uint8_t* p, size_t offset, int value)
{
    const auto w = static_cast<uint16_t>(value);
    std::memcpy(p + offset, &w, 2);
}

std::string Format(float value)
{
    CLocString text;
    text.FormatDouble(value, 4, 3);
    return text;
}

// The leading number of the text in the C form ("7,5" gives 7); 0 without one.
float LeadingNumber(const std::string& text)
{
    float value = 0.0f;
    const char* first = text.data();
    // from_chars takes a minus sign but no plus, so "+5" is parsed from the 5 on.
    if (!text.empty() && text[0] == '+')
        ++first;
    // The result code is not needed: without a number, or with one outside the range of a float,
    // value keeps its 0.
    std::from_chars(first, text.data() + text.size(), value);
    return value;
}

} // namespace

CSimIoDlgMrx::CSimIoDlgMrx(CSimulation* pSimulation, QWidget* pParent)
    : CSimIoDlg(IDD_SIM_IO_MRX, pParent), m_pSimulation(pSimulation)
{
}

// Replaces the generic layout of the base class with the grid alone, which is why Bindings()
// returns an empty list. OnInitDialog uses m_pGrid unchecked and so needs this to have run.
void CSimIoDlgMrx::CreateControls()
{
    m_pGrid = AddControl(new CVSFlexGridX(this), IDC_SIM_MRX_GRID);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(1, 1, 1, 1);
    pLayout->addWidget(m_pGrid);
}

bool CSimIoDlgMrx::OnInitDialog()
{
    CVSFlexGridX& g = *m_pGrid;
    g.SetRows(kRows);
    g.SetCols(kCols);
    g.SetFixedRows(kHeaderRows);
    g.SetFixedCols(1);
    g.SetCellCallback([](int, int, unsigned, void*) {}, this);
    g.SetRightClickCallback([](int, int, void*) {}, this);
    g.SetToolTipCallback(
        [this](int nRow, int nCol, std::string* pText, void*) {
            if (pText)
                *pText = ToolTip(nRow, nCol);
        },
        this);
    // The grid reports no click on a cell it does not edit: the dialog takes the clicks.
    QObject::connect(&g, &QTableWidget::cellClicked, this, [this](int nRow, int nCol) { OnCellClick(nRow, nCol); });
    resize(600, 300);
    return true;
}

// A table entry is a pair of bytes, module then channel, both counted from 1. The limits keep c
// within the 16 channel rows and m within 21, so a caller can form cell positions without a check
// of its own. m and c are written even when the result is false and mean nothing then. Before the
// first ShowPanel the image is all zero, so no entry counts as used and the read and show methods
// change nothing.
bool CSimIoDlgMrx::Entry(size_t nTable, int e, int& m, int& c) const
{
    m = m_abyPanel[nTable + 2 * static_cast<size_t>(e)];
    c = m_abyPanel[nTable + 2 * static_cast<size_t>(e) + 1];
    return m != 0 && c >= 1 && c <= kChannels && 2 * m <= kCols - 1;
}

std::string CSimIoDlgMrx::Name(size_t nNames, int e) const
{
    const char* p = reinterpret_cast<const char*>(m_abyPanel.data() + nNames + kNameSize * static_cast<size_t>(e));
    // A name that fills all 32 bytes has no terminating zero, so the length is bounded.
    return std::string(p, strnlen(p, kNameSize));
}

void CSimIoDlgMrx::ShowPanel(const uint8_t* pPanel)
{
    if (!m_pGrid || !pPanel)
        return;
    CVSFlexGridX& g = *m_pGrid;
    g.SetRedraw(false);
    // Copies 9216 bytes, so pPanel must hold at least that many. The copy is kept because the
    // later calls and the tooltips look up their entries in it.
    std::memcpy(m_abyPanel.data(), pPanel, kPanelSize);
    const uint8_t* p = m_abyPanel.data();
    g.SetColWidth(0, kHeaderTwips);
    const std::string base = LoadResString(IDS_BASE_MODULE);
    for (int r = 0; r < kChannels; ++r)
        g.SetTextMatrix(kHeaderRows + r, 0, std::to_string(r + 1));
    for (int a = 0; a < kModules; ++a) {
        // a counts from 0 and the signal tables from 1: a = 2 has columns 5 and 6 and the heading
        // "2", but is module 3 in the tables.
        const int in = 2 * a + 1, out = 2 * a + 2;
        const size_t w = 2 * static_cast<size_t>(a);
        const int analogIn = Word(p, sp::kPanelAnalogIn + w), digitalIn = Word(p, sp::kPanelDigitalIn + w);
        const int analogOut = Word(p, sp::kPanelAnalogOut + w), digitalOut = Word(p, sp::kPanelDigitalOut + w);
        // Analog and digital signals of a module share the channel rows, so the larger count
        // decides: 4 analog and 8 digital inputs mark rows 1 to 8 as used. A count of 0 for both
        // hides the column.
        const int inputs = std::max(analogIn, digitalIn), outputs = std::max(analogOut, digitalOut);
        const std::string head = a == 0 ? base : std::to_string(a);
        for (int col : {in, out}) {
            g.SetColWidth(col, kModuleTwips);
            g.SetTextMatrix(0, col, head);
            g.SetCellAlignment(0, col, CVSFlexGridX::flexAlignCenterCenter);
            g.SetTextMatrix(1, col, col == in ? "Inp" : "Out");
            g.SetCellAlignment(1, col, CVSFlexGridX::flexAlignCenterCenter);
        }
        g.SetColHidden(in, inputs == 0);
        g.SetColHidden(out, outputs == 0);
        for (int ch = 1; ch <= kChannels; ++ch) {
            const int row = ch + 1;
            g.SetCellBackColor(row, in, ch <= inputs ? kUsed : kUnused);
            g.SetCellBackColor(row, out, ch <= outputs ? kUsed : kUnused);
            g.SetCellEditable(row, in, false);
            g.SetCellEditable(row, out, false);
            g.SetCellType(row, in, ch <= inputs && digitalIn > 0 ? GCT_CHECK : GCT_TEXT);
            g.SetCellType(row, out, ch <= outputs && digitalOut > 0 ? GCT_CHECK : GCT_TEXT);
            // Clears the mark of an earlier panel. An input the user had taken over therefore
            // starts with the plant's value again.
            g.SetCellData(row, in, 0);
        }
    }
    int m = 0, c = 0;
    // Runs after the module loop, which would otherwise overwrite the colours, edit rights and
    // cell data set here for the assigned channels.
    for (int e = 0; e < kTableEntries; ++e) {
        if (Entry(kAnalogInTable, e, m, c)) {
            g.SetCellBackColor(c + 1, 2 * m - 1, kSignal);
            g.SetCellEditable(c + 1, 2 * m - 1, false);
            g.SetCellData(c + 1, 2 * m - 1, kPlantValue);
        }
        if (Entry(kDigitalInTable, e, m, c)) {
            g.SetCellBackColor(c + 1, 2 * m - 1, kUserInput);
            g.SetCellEditable(c + 1, 2 * m - 1, true);
        }
        if (Entry(kAnalogOutTable, e, m, c))
            g.SetCellBackColor(c + 1, 2 * m, kSignal);
        if (Entry(kDigitalOutTable, e, m, c))
            g.SetCellBackColor(c + 1, 2 * m, kSignal);
    }
    g.SetRedraw(true);
}

// Cell data decides what a click does: ShowPanel marks only analog inputs, so clicks on other
// cells have no effect. The text stays when the user takes a cell over, and the plant's number is
// there to edit. After switching back, the next ShowReadouts replaces it.
void CSimIoDlgMrx::OnCellClick(int nRow, int nCol)
{
    if (!m_pGrid || nRow < kHeaderRows || nCol < 1)
        return;
    CVSFlexGridX& g = *m_pGrid;
    const uintptr_t data = g.GetCellData(nRow, nCol);
    if (data == kPlantValue) {
        g.SetCellBackColor(nRow, nCol, kUserInput);
        g.SetCellEditable(nRow, nCol, true);
        g.SetCellData(nRow, nCol, kUserValue);
    } else if (data == kUserValue) {
        g.SetCellBackColor(nRow, nCol, kSignal);
        g.SetCellEditable(nRow, nCol, false);
        g.SetCellData(nRow, nCol, kPlantValue);
    }
}

void CSimIoDlgMrx::ReadInputs(uint8_t* pInput) const
{
    if (!m_pGrid || !pInput)
        return;
    CVSFlexGridX& g = *m_pGrid;
    int m = 0, c = 0;
    for (int e = 0; e < kTableEntries; ++e) {
        // Records are placed by table index e, not by module or channel, so the image keeps the
        // order of the signal table.
        const size_t record = sp::kInputRecordSize * static_cast<size_t>(e);
        if (Entry(kAnalogInTable, e, m, c)) {
            if (g.GetCellData(c + 1, 2 * m - 1) == kUserValue) {
                std::string text = g.GetTextMatrix(c + 1, 2 * m - 1);
                const auto first = text.find_first_not_of(" \t");
                const auto last = text.find_last_not_of(" \t");
                // After trimming and lowercasing, " #12 " gives the value 12 with the hash word
                // set, "F3" gives 0 with the F word set, and "7.5" gives 7.5 with neither.
                text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
                for (char& ch : text)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                float value = 0.0f;
                bool bF = false, bHash = false;
                if (!text.empty() && text[0] == 'f')
                    bF = true;
                else if (!text.empty() && text[0] == '#') {
                    bHash = true;
                    value = LeadingNumber(text.substr(1));
                } else {
                    value = LeadingNumber(text);
                }
                std::memcpy(pInput + record + sp::kRecordValue, &value, 4);
                PutWord(pInput, record + sp::kRecordPrefixF, bF ? 1 : 0);
                PutWord(pInput, record + sp::kRecordPrefixHash, bHash ? 1 : 0);
                PutWord(pInput, record + sp::kRecordEmpty, 0);
            } else {
                // A cell that shows the plant's value gets only this word; the other fields of its
                // record stay as they were.
                PutWord(pInput, record + sp::kRecordEmpty, 1);
            }
        }
        if (Entry(kDigitalInTable, e, m, c))
            PutWord(pInput, sp::kInputDigital + 2 * static_cast<size_t>(e), g.GetCellCheck(c + 1, 2 * m - 1) ? 1 : 0);
    }
}

void CSimIoDlgMrx::ShowOutputs(const uint8_t* pStatus)
{
    if (!m_pGrid || !pStatus)
        return;
    CVSFlexGridX& g = *m_pGrid;
    int m = 0, c = 0;
    for (int e = 0; e < kTableEntries; ++e) {
        if (Entry(kAnalogOutTable, e, m, c)) {
            float value = 0.0f;
            std::memcpy(&value, pStatus + sp::kStatusAnalogOut + 4 * static_cast<size_t>(e), 4);
            g.SetTextMatrix(c + 1, 2 * m, Format(value));
        }
        if (Entry(kDigitalOutTable, e, m, c))
            g.SetCellCheck(c + 1, 2 * m, Word(pStatus, sp::kStatusDigitalOut + 2 * static_cast<size_t>(e)) != 0);
    }
}

void CSimIoDlgMrx::ShowReadouts(const uint8_t* pInput)
{
    if (!m_pGrid || !pInput)
        return;
    CVSFlexGridX& g = *m_pGrid;
    int m = 0, c = 0;
    for (int e = 0; e < kTableEntries; ++e)
        if (Entry(kAnalogInTable, e, m, c) && g.GetCellData(c + 1, 2 * m - 1) == kPlantValue) {
            float value = 0.0f;
            std::memcpy(&value, pInput + sp::kInputPlantValue + 4 * static_cast<size_t>(e), 4);
            g.SetTextMatrix(c + 1, 2 * m - 1, Format(value));
        }
}

// Turns the cell back into module and channel: column 5 is the input and column 6 the output of
// module 3. The second header row gives channel 0, which Entry never accepts, so it has no
// tooltip.
std::string CSimIoDlgMrx::ToolTip(int nRow, int nCol) const
{
    if (nRow < 1 || nCol < 1)
        return {};
    const bool bInput = nCol % 2 == 1;
    const int module = bInput ? (nCol + 1) / 2 : nCol / 2;
    const int channel = nRow - 1;
    auto find = [&](size_t table, size_t names, bool all) {
        std::string text;
        int m = 0, c = 0;
        for (int e = 0; e < kTableEntries; ++e) {
            if (!Entry(table, e, m, c) || m != module || c != channel)
                continue;
            if (!all)
                return Name(names, e);
            if (!text.empty())
                text += "; ";
            text += Name(names, e);
        }
        return text;
    };
    std::string text =
        bInput ? find(kAnalogInTable, kAnalogInNames, false) : find(kAnalogOutTable, kAnalogOutNames, false);
    // An analog name takes precedence. Digital inputs on the same channel are all listed, joined
    // by "; ", while the other tables give the first match only.
    if (text.empty())
        text = bInput ? find(kDigitalInTable, kDigitalInNames, true) : find(kDigitalOutTable, kDigitalOutNames, false);
    return text;
}
