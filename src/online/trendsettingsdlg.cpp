// The trend settings dialog.
#include "online/trendsettingsdlg.h"

#include "appcore/uilibrary.h"
#include "ui/dlgitem.h"
#include "ui/gridcellinfo.h"
#include "ui/propertygrid.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Edits a copy of a trend's channel configuration in a cell grid and a property grid and completes
// it on OK. OnInitDialog fills the cells from m_config and binds the property rows to members. A
// colour goes into m_config as soon as it is chosen, while names, ranges and visibility are read
// back in OnOK. The channel counts, the sample number and the cycle list have to be set before
// OnInitDialog runs, since rows and choices are built from them.
const unsigned kHeaders[6] = {62881, 62896, 62885, 62877, 62883, 62882};
constexpr unsigned kPropHeader = 62866;
constexpr unsigned kCycleLabel = 62613, kRingLabel = 62614, kLeftLabel = 62597, kRightLabel = 62598, kTimeLabel = 62599;
constexpr unsigned kRingOn = 62612, kRingOff = 62615, kAbsolute = 62200, kRelative = 62850;

// Stops at the first null or after n bytes, so a field filled to its last byte without a
// terminator is still read within its bounds.
std::string Field(const char* s, size_t n)
{
    return std::string(s, strnlen(s, n));
}

// Clears the whole field first, so that a shorter text leaves nothing of the old one behind. A
// text longer than max bytes is cut; max must not exceed size.
void Store(char* field, size_t size, const std::string& text, size_t max)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), max));
}

// Cuts the three-decimal text to six characters without rounding again: 1234.5 becomes "1234.500"
// and then "1234.5", -12.3456 becomes "-12.346" and then "-12.34".
std::string Number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s(buf);
    if (s.size() > 6)
        s.resize(6);
    return s;
}

// Keeps the order of the list and skips entries that are empty or do not start with a number:
// "100;;x;500" gives 100 and 500.
std::vector<int> Cycles(const std::string& list)
{
    std::vector<int> cycles;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(';', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(pos, end - pos);
        char* stop = nullptr;
        const long v = std::strtol(item.c_str(), &stop, 10);
        // An unmoved stop means that no digits were read; the upper bound makes the cast to int
        // lossless.
        if (stop != item.c_str() && v > 0 && v < 100000000)
            cycles.push_back(static_cast<int>(v));
        pos = end + 1;
    }
    return cycles;
}

} // namespace

CTrendSettingsDlg::CTrendSettingsDlg(QWidget* pParent) : CDialog(kTemplate, pParent)
{
    SetHelpTopic(kHelpTopic);
    m_config.size = VYTREND_CHANNEL_CONFIG_SIZE;
    // The colour holds red in its lowest byte, then green, then blue: 0x00FF8000 is red 0, green
    // 128, blue 255. A cancelled dialog yields an invalid QColor, and the caller's value stays as
    // it was.
    m_chooseColour = [this](uint32_t& colour) {
        const QColor start(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>((colour >> 16) & 0xFF));
        const QColor c = QColorDialog::getColor(start, this);
        if (!c.isValid())
            return false;
        colour = static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
                 static_cast<uint32_t>(c.blue()) << 16;
        return true;
    };
}

CTrendSettingsDlg::~CTrendSettingsDlg() = default;

// Takes d in milliseconds and widens it before the product, which could overflow an int. With d =
// 1500 and 7200 samples the buffer spans 10800000 ms, giving "2 s   (180 min)": seconds are
// rounded, minutes cut.
std::string CTrendSettingsDlg::CycleText(int d, int samples)
{
    const long long minutes = static_cast<long long>(d) * samples / 60000;
    char buf[64];
    if (d > 999)
        std::snprintf(buf, sizeof buf, "%d s   (%lld min)", (d + 500) / 1000, minutes);
    else
        std::snprintf(buf, sizeof buf, "%d ms   (%lld min)", d, minutes);
    return buf;
}

void CTrendSettingsDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_pGrid = AddControl(new CVSFlexGridX, kGrid);
    m_pGrid->setMinimumSize(560, 220);
    pLayout->addWidget(m_pGrid, 2);
    // The property grid takes the place of its control when it is attached.
    auto* pPlaceholder = new QWidget(this);
    pPlaceholder->setObjectName(QString::number(kPropGrid));
    pPlaceholder->setMinimumSize(420, 130);
    pLayout->addWidget(pPlaceholder, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
}

bool CTrendSettingsDlg::OnInitDialog()
{
    HideHelpButton(this);
    CVSFlexGridX& g = *m_pGrid;
    // Row 0 is the header, so analog channel j sits in row j and digital channel k in row
    // m_nAnalog + k. OnColourCell and OnOK rely on the same numbering.
    const int rows = m_nAnalog + m_nDigital;
    g.SetCols(6);
    g.SetRows(rows + 1);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    const int align[6] = {CVSFlexGridX::flexAlignLeftCenter,  CVSFlexGridX::flexAlignCenterCenter,
                          CVSFlexGridX::flexAlignLeftCenter,  CVSFlexGridX::flexAlignLeftCenter,
                          CVSFlexGridX::flexAlignRightCenter, CVSFlexGridX::flexAlignRightCenter};
    for (int c = 0; c < 6; ++c) {
        g.SetCellAlignment(-1, c, align[c]);
        g.SetCellTextRes(0, c, kHeaders[c]);
    }
    g.SetColWidths("1800,700,1800,600,800,800");
    for (int j = 1; j <= m_nAnalog; ++j) {
        const VyTrendAnalogChannel& a = m_config.analog[j - 1];
        char head[80];
        std::snprintf(head, sizeof head, "a%d: %s", j, Field(a.longName, sizeof a.longName).c_str());
        g.SetCellText(j, 0, head);
        g.SetCellType(j, 1, GCT_CHECK);
        g.SetCellCheck(j, 1, a.visible != 0);
        g.SetCellText(j, 2, Field(a.name, sizeof a.name));
        g.SetCellType(j, 3, GCT_BUTTON);
        // The set lowest bit keeps the cell's colour from being 0, so black is passed as 1;
        // m_config keeps the exact colour.
        g.SetCellBackColor(j, 3, a.color | 1u);
        g.SetCellForeColor(j, 3, a.color | 1u);
        g.SetCellText(j, 4, Number(a.scaleMin));
        g.SetCellText(j, 5, Number(a.scaleMax));
        for (int c = 1; c <= 5; ++c)
            g.SetCellEditable(j, c, true);
    }
    for (int k = 1; k <= m_nDigital; ++k) {
        const int row = m_nAnalog + k;
        const VyTrendDigitalChannel& d = m_config.digital[k - 1];
        char head[80];
        std::snprintf(head, sizeof head, "d%d: %s", k, Field(d.longName, sizeof d.longName).c_str());
        g.SetCellText(row, 0, head);
        g.SetCellType(row, 1, GCT_CHECK);
        g.SetCellCheck(row, 1, d.visible != 0);
        g.SetCellText(row, 2, Field(d.name, sizeof d.name));
        g.SetCellType(row, 3, GCT_BUTTON);
        g.SetCellBackColor(row, 3, d.color | 1u);
        g.SetCellForeColor(row, 3, d.color | 1u);
        for (int c = 1; c <= 3; ++c)
            g.SetCellEditable(row, c, true);
        g.SetCellEditable(row, 4, false);
        g.SetCellEditable(row, 5, false);
    }
    g.SetCellCallback(
        [this](int nRow, int nCol, unsigned nType, void*) {
            if (nType == GCT_BUTTON && nCol == 3)
                OnColourCell(nRow);
        },
        nullptr);

    m_pPropGrid = new CPropertyGrid(this);
    m_pPropGrid->Attach(kPropGrid, this, true);
    SetDlgCtrlID(m_pPropGrid, kPropGrid);
    CPropertyGrid& p = *m_pPropGrid;
    p.SetRowTextsRes(0, 0, kPropHeader, false);
    p.SetColWidths("2500");
    m_nCycleRow = p.AddListRowRes(kCycleLabel, &m_nCycle, m_bLiveSettings);
    for (int d : Cycles(m_strCycleList))
        p.AddListItem(static_cast<uint32_t>(d), CycleText(d, m_nSamples));
    m_nRingRow = p.AddListRowRes(kRingLabel, &m_bInfinite, m_bLiveSettings);
    p.AddListItemRes(1, kRingOn);
    p.AddListItemRes(0, kRingOff);
    // Shifted by one so that scale -1 becomes choice 0, shown as "---", and scale 0 becomes the
    // first analog channel. OnOK takes the one off again.
    m_nLeftChoice = m_nScaleLeft + 1;
    m_nRightChoice = m_nScaleRight + 1;
    // The items carry no row number, so this runs right after the row they belong to is added. The
    // names come from the cell grid, which must be filled by then.
    auto scaleItems = [&] {
        p.AddListItem(0, "---");
        for (int j = 1; j <= m_nAnalog; ++j)
            p.AddListItem(static_cast<uint32_t>(j), g.GetTextMatrix(j, 2));
    };
    m_nLeftRow = p.AddListRowRes(kLeftLabel, &m_nLeftChoice, true);
    scaleItems();
    m_nRightRow = p.AddListRowRes(kRightLabel, &m_nRightChoice, true);
    scaleItems();
    m_nTimeRow = p.AddListRowRes(kTimeLabel, &m_nAbsTime, m_nChangeTime != 0 && m_bLiveSettings);
    p.AddListItemRes(1, kAbsolute);
    p.AddListItemRes(0, kRelative);
    p.Transfer(false, -1);
    resize(sizeHint().expandedTo(QSize(620, 480)));
    if (QScreen* pScreen = QGuiApplication::primaryScreen())
        move(pScreen->availableGeometry().center() - rect().center());
    return true;
}

void CTrendSettingsDlg::OnColourCell(int nRow)
{
    if (nRow < 1 || nRow > m_nAnalog + m_nDigital || !m_chooseColour)
        return;
    // With three analog channels, row 5 is digital[1]: 5 - 3 - 1. The range check above keeps the
    // header row from giving index -1.
    uint32_t* pColour =
        nRow <= m_nAnalog ? &m_config.analog[nRow - 1].color : &m_config.digital[nRow - m_nAnalog - 1].color;
    // The chooser works on a local copy, so a cancelled choice changes neither m_config nor the
    // cell.
    uint32_t colour = *pColour;
    if (!m_chooseColour(colour))
        return;
    *pColour = colour;
    m_pGrid->SetCellBackColor(nRow, 3, colour | 1u);
    m_pGrid->SetCellForeColor(nRow, 3, colour | 1u);
}

void CTrendSettingsDlg::OnOK()
{
    CVSFlexGridX& g = *m_pGrid;
    // Finishes a cell edit still open, so that the reads below get its text.
    g.CommitEdit();
    for (int j = 1; j <= m_nAnalog; ++j) {
        VyTrendAnalogChannel& a = m_config.analog[j - 1];
        a.visible = g.GetCellCheck(j, 1) ? 1 : 0;
        std::string name = g.GetTextMatrix(j, 2);
        // A name the user has emptied falls back to the long name, of which Store keeps at most 16
        // bytes.
        if (name.empty())
            name = Field(a.longName, sizeof a.longName);
        Store(a.name, sizeof a.name, name, 16);
        const float min = g.GetCellFloat(j, 4);
        const float max = g.GetCellFloat(j, 5);
        a.scaleMin = min;
        // A maximum that is not more than 0.01 above the minimum is replaced: minimum 5 with
        // maximum 3 stores 5.01.
        a.scaleMax = max > min + 0.01f ? max : min + 0.01f;
    }
    for (int k = 1; k <= m_nDigital; ++k) {
        const int row = m_nAnalog + k;
        VyTrendDigitalChannel& d = m_config.digital[k - 1];
        d.visible = g.GetCellCheck(row, 1) ? 1 : 0;
        std::string name = g.GetTextMatrix(row, 2);
        if (name.empty())
            name = Field(d.longName, sizeof d.longName);
        Store(d.name, sizeof d.name, name, 16);
    }
    // Has to come before the scales are worked out, because it brings the choices from the rows
    // into the bound members.
    m_pPropGrid->Transfer(true, -1);
    m_nScaleLeft = m_nLeftChoice - 1;
    m_nScaleRight = m_nRightChoice - 1;
    // Scales and time mode end up both in the members and in m_config; cycle and ring mode stay in
    // the members alone.
    m_config.ScaleLeft = static_cast<int16_t>(m_nScaleLeft);
    m_config.ScaleRight = static_cast<int16_t>(m_nScaleRight);
    m_config.AbsTime = static_cast<int16_t>(m_nAbsTime);
    CDialog::OnOK();
}
