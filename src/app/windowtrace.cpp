// CWindowTrace: window events written to the file named by VASKORA_WINDOW_TRACE.
#include "app/windowtrace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <ctime>

namespace {

double MonotonicMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The kind of a traced widget, or null for one that is not traced.
const char* KindOf(const QWidget* w)
{
    if (qobject_cast<const QMdiSubWindow*>(w))
        return "child";
    if (!w->isWindow())
        return nullptr;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup)
        return "popup";
    if (type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return nullptr;
    return "window";
}

constexpr const char* kTracedProperty = "vaskoraTraced";

} // namespace

void CWindowTrace::InstallFromEnvironment()
{
    const QByteArray path = qgetenv("VASKORA_WINDOW_TRACE");
    if (path.isEmpty() || m_pFile)
        return;
    m_pFile = std::fopen(path.constData(), "a");
    if (!m_pFile)
        return;
    QCoreApplication::instance()->installEventFilter(this);
}

CWindowTrace::~CWindowTrace()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CWindowTrace::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Input is not written, but the idle line after it tells that the program has
    // done what the key or click started.
    if (type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) {
        ScheduleIdle();
        return false;
    }
    // A project window that becomes the active one inside the main window.
    if (type == QEvent::WindowStateChange) {
        if (auto* pChild = qobject_cast<const QMdiSubWindow*>(watched)) {
            const auto* change = static_cast<const QWindowStateChangeEvent*>(event);
            if ((pChild->windowState() & Qt::WindowActive) && !(change->oldState() & Qt::WindowActive))
                Write("activate", "child", pChild->windowTitle());
        }
        return false;
    }
    // A status bar shown for the first time: each message it shows is traced from then on.
    if (type == QEvent::Show) {
        if (auto* pBar = qobject_cast<QStatusBar*>(watched); pBar && !pBar->property(kTracedProperty).toBool()) {
            pBar->setProperty(kTracedProperty, true);
            connect(pBar, &QStatusBar::messageChanged, this, [this](const QString& text) { Write("status", "bar", text); });
        }
    }
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowTitleChange &&
        type != QEvent::WindowActivate)
        return false;
    if (!watched->isWidgetType())
        return false;
    const auto* w = static_cast<const QWidget*>(watched);
    const char* kind = KindOf(w);
    if (!kind)
        return false;
    const char* name = type == QEvent::Show                ? "show"
                       : type == QEvent::Hide              ? "hide"
                       : type == QEvent::WindowTitleChange ? "title"
                                                           : "activate";
    Write(name, kind, w->windowTitle());
    return false;
}

void CWindowTrace::Write(const char* event, const char* kind, const QString& title)
{
    // One line per event: line breaks inside a title become blanks.
    QByteArray text = title.toUtf8();
    text.replace('\n', ' ');
    std::fprintf(m_pFile, "%.3f %s %s %s\n", MonotonicMs(), event, kind, text.isEmpty() ? "-" : text.constData());
    std::fflush(m_pFile);
    ScheduleIdle();
}

void CWindowTrace::ScheduleIdle()
{
    if (m_bIdlePending)
        return;
    m_bIdlePending = true;
    // A zero timer runs once the events waiting now have been handled.
    QTimer::singleShot(0, this, [this] {
        m_bIdlePending = false;
        if (m_pFile) {
            std::fprintf(m_pFile, "%.3f idle - -\n", MonotonicMs());
            std::fflush(m_pFile);
        }
    });
}
