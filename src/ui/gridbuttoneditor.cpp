// CGridButtonEditor: line edit with an ellipsis button for button cells.
#include "ui/gridbuttoneditor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

// Sets a frameless line edit and a "..." button edge to edge. The button takes no focus, so a
// click leaves the line edit focused; the handler is tested at click time and may be set later.
CGridButtonEditor::CGridButtonEditor(QWidget* parent)
    : QWidget(parent), m_pEdit(new QLineEdit(this)), m_pButton(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pEdit->setFrame(false);
    m_pButton->setText("...");
    m_pButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_pEdit, 1);
    layout->addWidget(m_pButton);
    setFocusProxy(m_pEdit);
    QObject::connect(m_pButton, &QToolButton::clicked, this, [this] {
        if (m_fnClick)
            m_fnClick();
    });
}
