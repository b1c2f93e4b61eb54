// The connection status bar: texts, colours and the running animation.
#include "ui/commstatusbar.h"

#include "appcore/uilibrary.h"

#include <QMainWindow>
#include <QPainter>
#include <QStyleOption>

#include <cstdio>

// Turns a connection state into one line of text and a background colour, and paints the text over
// the status bar. Create has to come first, because SetState does nothing until then. Each
// SetState call with state 2 shows one entry of kFrames and steps to the next, so the animation
// moves at the pace of the calls and not by a timer of its own.
const char* const CCommStatusBar::kFrames[8] = {
    " %s ...|||... %s  ", " %s ....|||.. %s  ", " %s .....|||. %s  ", " %s ....|||.. %s  ",
    " %s ...|||... %s  ", " %s ..|||.... %s  ", " %s .|||..... %s  ", " %s ..|||.... %s  ",
};

namespace {
// Fills the two "%s" of a frame format.
QString FormatTwo(const char* pszFormat, const std::string& a, const std::string& b)
{
    std::string out;
    // Counts the placeholders met: the first takes a, a later one takes b. A percent sign without
    // an s after it is copied as it stands.
    int n = 0;
    for (const char* p = pszFormat; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += n++ == 0 ? a : b;
            ++p;
        } else {
            out += *p;
        }
    }
    return QString::fromStdString(out);
}

QColor FromColorRef(unsigned rgb)
{
    // Red is in the lowest byte and blue in the third: 0x000080 gives red 128, and 0x808000 gives
    // green and blue 128, which is teal.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
} // namespace

CCommStatusBar::CCommStatusBar()
{
    setSizeGripEnabled(false);
    QFont f = font();
    f.setStyleHint(QFont::SansSerif);
    setFont(f);
}

bool CCommStatusBar::Create(QWidget* pParent, unsigned nId)
{
    if (m_bCreated)
        return false;
    if (auto* pMain = dynamic_cast<QMainWindow*>(pParent))
        pMain->setStatusBar(this);
    else
        setParent(pParent);
    setProperty("vaskoraCtrlId", nId);
    setAutoFillBackground(true);
    m_bCreated = true;
    return true;
}

void CCommStatusBar::SetState(int nState, const char* pszText)
{
    if (!m_bCreated)
        return;
    const std::string first = LoadResString(62859);
    // In states 1 and 2 pszText is tested for null but not shown; it picks the second word and, in
    // state 2, the colour.
    const std::string second = LoadResString(pszText ? 62860 : 62858);
    switch (nState) {
    case 1:
        m_strText = FormatTwo("  %s ......... %s  ", first, second);
        m_crBack = FromColorRef(0x000080);
        break;
    case 2:
        m_strText = FormatTwo(kFrames[m_nFrame], first, second);
        // The position survives other states, so the animation resumes where it stopped; frame 0
        // follows frame 7.
        m_nFrame = (m_nFrame + 1) % 8;
        m_crBack = FromColorRef(pszText ? 0x808000 : 0x008000);
        break;
    case 3:
        m_strText = QString::fromStdString(pszText ? pszText : "");
        m_crBack = FromColorRef(0x808000);
        break;
    default:
        m_strText.clear();
        m_crBack = QColor();
        break;
    }
    QPalette pal = palette();
    // The default comes from a fresh palette, since the bar's own may still hold the colour of the
    // previous state.
    pal.setColor(QPalette::Window, m_crBack.isValid() ? m_crBack : QPalette().color(QPalette::Window));
    setPalette(pal);
    update();
}

void CCommStatusBar::paintEvent(QPaintEvent* event)
{
    QStatusBar::paintEvent(event);
    QPainter p(this);
    p.setPen(Qt::white);
    p.setFont(font());
    const QRect r = rect().adjusted(5, 0, 0, 0);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strText);
}
