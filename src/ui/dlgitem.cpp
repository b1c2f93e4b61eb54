// Control ids and control tool tips.
#include "ui/dlgitem.h"

#include "appcore/uilibrary.h"

#include <QEvent>
#include <QHelpEvent>
#include <QObject>
#include <QToolTip>
#include <QWidget>

namespace {
// Gives widgets numeric control ids through a dynamic property, finds them by that id, and shows
// the string resource of the same number as their tool tip. Enabling tool tips puts one shared
// filter on the descendants that have an id at that moment, so ids are set first. The text itself
// is looked up again at each tool tip event.
const char* const kCtrlIdProperty = "vaskoraCtrlId";

class CToolTipFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::ToolTip) {
            auto* pWidget = qobject_cast<QWidget*>(pObject);
            QString text;
            if (pWidget && OnControlToolTipText(pWidget, text)) {
                QToolTip::showText(static_cast<QHelpEvent*>(pEvent)->globalPos(), text, pWidget);
                // Consumes the event, so the widget's own tool tip handling does not run.
                return true;
            }
        }
        return QObject::eventFilter(pObject, pEvent);
    }
};
} // namespace

void SetDlgCtrlID(QWidget* pControl, int nId)
{
    if (pControl)
        pControl->setProperty(kCtrlIdProperty, nId);
}

int GetDlgCtrlID(const QWidget* pControl)
{
    return pControl ? pControl->property(kCtrlIdProperty).toInt() : 0;
}

QWidget* GetDlgItem(QWidget* pParent, int nId)
{
    // Id 0 is refused because a widget without the property also reads as 0 and would match.
    if (!pParent || nId == 0)
        return nullptr;
    const auto children = pParent->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (GetDlgCtrlID(w) == nId)
            return w;
    return nullptr;
}

bool OnControlToolTipText(const QWidget* pControl, QString& text)
{
    const int nId = GetDlgCtrlID(pControl);
    // Negative ids are refused before the cast, which would turn -1 into 4294967295.
    if (nId <= 0)
        return false;
    const auto found = FindResString(static_cast<unsigned>(nId));
    if (!found)
        return false;
    text = QString::fromStdString(*found);
    return true;
}

void EnableControlToolTips(QWidget* pDialog)
{
    if (!pDialog)
        return;
    // The dialog owns the filter, so it lives as long as the controls it watches.
    auto* pFilter = new CToolTipFilter(pDialog);
    const auto children = pDialog->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (GetDlgCtrlID(w) != 0)
            w->installEventFilter(pFilter);
}
