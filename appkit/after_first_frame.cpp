#include "appkit/after_first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ov {
namespace {

// Watches the widget until it has a window, then the window until its first expose; the expose
// paints before the event loop comes round to the queued action.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, QObject* context, std::function<void()> action)
        : QObject(window), m_widget(window), m_context(context), m_action(std::move(action)) {
        if (!watchWindow())
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Show) {
            if (watchWindow())
                m_widget->removeEventFilter(this);
        } else if (watched == m_window && event->type() == QEvent::Expose &&
                   m_window->isExposed()) {
            finish();
        }
        return false;
    }

private:
    // True once the window is being watched (or was already on screen and the action is queued).
    bool watchWindow() {
        QWindow* window = m_widget->windowHandle();
        if (!window)
            return false;
        if (window->isExposed()) {
            finish();
            return true;
        }
        m_window = window;
        window->installEventFilter(this);
        return true;
    }

    void finish() {
        if (m_window)
            m_window->removeEventFilter(this);
        if (m_context)
            QTimer::singleShot(0, m_context, std::move(m_action));
        deleteLater();
    }

    QWidget* m_widget;
    QPointer<QObject> m_context;
    QPointer<QWindow> m_window;
    std::function<void()> m_action;
};

} // namespace

void afterFirstFrame(QWidget* window, QObject* context, std::function<void()> action) {
    new FirstFrameWatch(window, context, std::move(action));
}

} // namespace ov
