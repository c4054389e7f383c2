/*
 * Delays a callback until a window has been exposed. afterFirstFrame either calls it directly or
 * hands it to a helper object, which watches the window's events, queues the call and then deletes
 * itself.
 */
#include "shell/FirstFrame.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kv20 {

namespace {

class FirstFrame : public QObject {
public:
    // The window owns the helper, so destroying the window first drops the pending call without
    // running it.
    FirstFrame(QWindow *window, QObject *context, std::function<void()> fn)
        : QObject(window), m_context(context), m_fn(std::move(fn)) {
        if (window->isExposed())
            fireSoon();
        else
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            // Without this a further expose event could queue the callback a second time.
            watched->removeEventFilter(this);
            fireSoon();
        }
        // The window still has to handle the event itself.
        return false;
    }

private:
    void fireSoon() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_context)
                    m_fn();
                deleteLater();
            },
            Qt::QueuedConnection);
    }

    QPointer<QObject> m_context;
    std::function<void()> m_fn;
};

} // namespace

void afterFirstFrame(QWidget *window, QObject *context, std::function<void()> fn) {
    QWindow *handle = window->windowHandle();
    if (!window->isVisible() || !handle) {
        fn();
        return;
    }
    new FirstFrame(handle, context, std::move(fn));
}

} // namespace kv20
