// CGridButtonEditor: the in-place editor of a grid cell with an ellipsis button: a
// line edit and a "..." button beside it.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class CGridButtonEditor : public QWidget
{
public:
    explicit CGridButtonEditor(QWidget* parent);
    QLineEdit* GetLineEdit() const { return m_pEdit; }
    QToolButton* GetButton() const { return m_pButton; }
    void SetClickHandler(std::function<void()> fn) { m_fnClick = std::move(fn); }

private:
    QLineEdit* m_pEdit;
    QToolButton* m_pButton;
    std::function<void()> m_fnClick;
};
