// Posted window messages through the Qt event queue.
#include "ui/wndmessagetarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

class CPostedMessageEvent : public QEvent
{
public:
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    CPostedMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
        : QEvent(Type()), m_msg(msg), m_wParam(wParam), m_lParam(lParam)
    {
    }
    uint32_t m_msg;
    uintptr_t m_wParam;
    intptr_t m_lParam;
};

// Child of the window that receives the posted events; it goes with the window, and
// Qt drops the events still queued for it.
class CCourier : public QObject
{
public:
    CCourier(QObject* pParent, CWndMessageTarget* pTarget) : QObject(pParent), m_pTarget(pTarget) {}
    bool event(QEvent* e) override
    {
        if (e->type() == CPostedMessageEvent::Type()) {
            if (m_pTarget) {
                const auto* pMsg = static_cast<CPostedMessageEvent*>(e);
                m_pTarget->SendMessage(pMsg->m_msg, pMsg->m_wParam, pMsg->m_lParam);
            }
            return true;
        }
        return QObject::event(e);
    }
    CWndMessageTarget* m_pTarget;
};

} // namespace

CWndMessageTarget::CWndMessageTarget(QObject* pWindow) : m_pCourier(new CCourier(pWindow, this)) {}

CWndMessageTarget::~CWndMessageTarget()
{
    Unregister();
    // The courier may outlive this part of the window for a moment.
    static_cast<CCourier*>(m_pCourier)->m_pTarget = nullptr;
}

intptr_t CWndMessageTarget::SendMessage(uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

void CWndMessageTarget::OnPosted(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    QCoreApplication::postEvent(m_pCourier, new CPostedMessageEvent(msg, wParam, lParam));
}
