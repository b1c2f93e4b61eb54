// Answers the modal windows a GUI test brings up: while an AnswerModal<T> lives, each
// window of type T that is shown modally (a dialog's exec, a message box) is handed to the
// answer as soon as its own event loop runs; the answer presses its buttons. It answers
// the next such window only (Once) or each one (Each), tells how often it answered, and
// stops listening when it goes out of scope, so a test that returns early leaves nothing
// behind that would answer the windows of the next test.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

enum class EAnswer { Once, Each };

template <class T> class AnswerModal : public QObject
{
public:
    explicit AnswerModal(std::function<void(T&)> answer, EAnswer mode = EAnswer::Once)
        : m_answer(std::move(answer)), m_mode(mode)
    {
        qApp->installEventFilter(this);
        // A window that is up already (the test started waiting inside its loop).
        if (auto* pUp = dynamic_cast<T*>(QApplication::activeModalWidget()))
            Schedule(pUp);
    }
    ~AnswerModal() override { qApp->removeEventFilter(this); }
    AnswerModal(const AnswerModal&) = delete;
    AnswerModal& operator=(const AnswerModal&) = delete;

    bool Fired() const { return m_nAnswered > 0; }
    int Count() const { return m_nAnswered; }

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show && pWatched->isWidgetType()) {
            auto* pWidget = static_cast<QWidget*>(pWatched);
            if (pWidget->isWindow() && pWidget->isModal())
                if (auto* pWindow = dynamic_cast<T*>(pWidget))
                    Schedule(pWindow);
        }
        return false;
    }

private:
    // Answers once the window's own loop dispatches (it is shown before its loop starts).
    void Schedule(T* pWindow)
    {
        if (m_mode == EAnswer::Once && m_bScheduled)
            return;
        m_bScheduled = true;
        QPointer<QWidget> pShown(pWindow);
        QTimer::singleShot(0, this, [this, pShown] {
            if (!pShown || !pShown->isVisible())
                return;
            ++m_nAnswered;
            m_answer(*dynamic_cast<T*>(pShown.data()));
        });
        if (m_mode == EAnswer::Once)
            qApp->removeEventFilter(this);
    }

    std::function<void(T&)> m_answer;
    EAnswer m_mode;
    bool m_bScheduled = false;
    int m_nAnswered = 0;
};

// The modal windows that come up answered in order, one step each, whatever their type;
// Handled() tells how many steps ran and Seen() the class names of the windows.
class CModalSteps
{
public:
    explicit CModalSteps(std::vector<std::function<void(QWidget*)>> steps)
        : m_steps(std::move(steps)), m_answer(
                                         [this](QWidget& modal) {
                                             if (m_nNext >= m_steps.size())
                                                 return;
                                             m_seen.push_back(modal.metaObject()->className());
                                             m_steps[m_nNext++](&modal);
                                         },
                                         EAnswer::Each)
    {
    }
    size_t Handled() const { return m_nNext; }
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    std::vector<std::function<void(QWidget*)>> m_steps;
    size_t m_nNext = 0;
    std::vector<std::string> m_seen;
    AnswerModal<QWidget> m_answer;
};

} // namespace testutil
