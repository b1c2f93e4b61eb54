// CValueEdit: an edit control that shows a number (or any text) in its own colours; the
// numbers are formatted to a width with the user's decimal separator. A disabled value
// edit keeps its text colour instead of greying it.
// GUI thread only.
#pragma once

#include <QColor>
#include <QLineEdit>

#include <string>

class CValueEdit : public QLineEdit
{
public:
    explicit CValueEdit(QWidget* pParent = nullptr);

    // x formatted with the precision, lowered (never below 0) while the text is longer than
    // |nWidth| + 1; a negative width pads with zeros after the point; |x| < 1e-8 shows as 0.
    // The last argument has no effect.
    void SetValue(double x, int nWidth, int nPrecision, int nUnused = 0);
    // Sets the text only when it differs (an unchanged text causes no repaint).
    void SetText(const QString& text);
    QColor SetTextColor(const QColor& color);
    QColor SetBackColor(const QColor& color);
    QColor GetTextColor() const { return m_crText; }
    QColor GetBackColor() const { return m_crBack; }
    char GetSeparator() const { return m_cSeparator; }
    void SetSeparator(char separator) { m_cSeparator = separator; }

    // The text SetValue shows, with the separator given.
    static std::string FormatValue(double x, int nWidth, int nPrecision, char separator);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void ApplyColors();

    QColor m_crText;
    QColor m_crBack;
    char m_cSeparator = ',';
};
