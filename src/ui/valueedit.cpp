// The coloured value edit.
#include "ui/valueedit.h"

#include "appcore/locstring.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

CValueEdit::CValueEdit(QWidget* pParent) : QLineEdit(pParent)
{
    const QPalette pal = palette();
    m_crText = pal.color(QPalette::Active, QPalette::Text);
    m_crBack = pal.color(QPalette::Active, QPalette::Base);
    CLocString locale;
    locale.ReadDecimalSeparator(0); // the user's locale; "," when it gives none
    m_cSeparator = locale.GetSeparator();
    ApplyColors();
}

std::string CValueEdit::FormatValue(double x, int nWidth, int nPrecision, char separator)
{
    if (std::fabs(x) < 1e-8)
        x = 0;
    CLocString text;
    text.SetSeparator(separator);
    // A negative precision would let "%.*f" print six decimals: 0 is the least.
    text.FormatDouble(x, nWidth, std::max(nPrecision, 0));
    return text;
}

void CValueEdit::SetValue(double x, int nWidth, int nPrecision, int)
{
    SetText(QString::fromStdString(FormatValue(x, nWidth, nPrecision, m_cSeparator)));
}

void CValueEdit::SetText(const QString& text)
{
    if (text == this->text())
        return;
    update();
    setText(text);
}

QColor CValueEdit::SetTextColor(const QColor& color)
{
    const QColor old = m_crText;
    m_crText = color;
    ApplyColors();
    update();
    return old;
}

QColor CValueEdit::SetBackColor(const QColor& color)
{
    const QColor old = m_crBack;
    m_crBack = color;
    ApplyColors();
    update();
    return old;
}

void CValueEdit::ApplyColors()
{
    QPalette pal = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, m_crText);
        pal.setColor(group, QPalette::Base, m_crBack);
    }
    setPalette(pal);
    setAutoFillBackground(true);
}

void CValueEdit::paintEvent(QPaintEvent* pEvent)
{
    if (isEnabled()) {
        QLineEdit::paintEvent(pEvent);
        return;
    }
    // Disabled: the frame, the back colour, and the text in the text colour (not greyed),
    // inside the client area less one pixel each side and one more at the bottom.
    QPainter painter(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    frame.palette.setColor(QPalette::Disabled, QPalette::Base, m_crBack);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this);
    r.adjust(1, 1, -1, -2);
    painter.setPen(m_crText);
    painter.setFont(font());
    Qt::Alignment align = Qt::AlignVCenter;
    if (alignment() & Qt::AlignHCenter)
        align |= Qt::AlignHCenter;
    else if (alignment() & Qt::AlignRight)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    const QString shown = echoMode() == QLineEdit::Normal ? text() : displayText();
    painter.drawText(r, static_cast<int>(align), shown);
}
