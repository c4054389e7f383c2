/*
 * Shows short status messages as child frames of a window, centred and stacked downwards, and
 * reports the outcome of asynchronous changes with them. show() builds a toast, whose constructor
 * lays it out, places it and starts its timer, then makes it visible and raises it. Placement
 * reads the window's visible toasts instead of a separate list. The timer, the close button and an
 * action's click all end in close(), which also deletes the toast.
 */
#include "ui/common/Toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv20 {

namespace {
// The toast's colour is the global sheet's rule for its status.
QString statusName(Toast::Status status) {
    switch (status) {
    case Toast::Status::Success:
        return QStringLiteral("success");
    case Toast::Status::Error:
        return QStringLiteral("error");
    case Toast::Status::Warning:
        return QStringLiteral("warning");
    case Toast::Status::Info:
        break;
    }
    return QStringLiteral("info");
}
} // namespace

Toast *Toast::show(QWidget *window, const Options &options) {
    auto *toast = new Toast(window, options);
    // Qualified because the static show() hides the inherited one.
    toast->QFrame::show();
    toast->raise();
    return toast;
}

// The arguments are taken by value because the coroutine keeps them across its wait, when the
// caller's own may be gone. The page can be destroyed meanwhile, so it is checked after the wait.
QCoro::Task<> Toast::afterChange(QPointer<QWidget> page, QCoro::Task<kv20::Status> change, Options taken) {
    const kv20::Status done = co_await std::move(change);
    if (!page)
        co_return;
    if (done.ok()) {
        if (!taken.title.isEmpty())
            show(page->window(), taken);
        co_return;
    }
    Options failed = error(done.error());
    failed.top = taken.top;
    show(page->window(), failed);
}

void Toast::addAction(const QString &text, std::function<void()> action) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("toastAction"));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("toastAction"));
    // close() only schedules the deletion, so the captured `action` still exists when it runs.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        close();
        action();
    });
    // Before the close button, when there is one.
    const int closeAt = m_options.closable ? m_row->count() - 1 : m_row->count();
    // With the texts and a close button the count is 2, so the first action goes in at 1; a second
    // one goes in at 2, after the first.
    m_row->insertWidget(closeAt, button, 0, Qt::AlignVCenter);
    // Shown now, not on the layout's next turn, so that the toast is sized with it and keeps its
    // title whole.
    button->show();
    place();
}

QCoro::Task<> Toast::afterChange(QPointer<QWidget> page, QCoro::Task<kv20::Status> change) {
    return afterChange(std::move(page), std::move(change), info({}));
}

QList<Toast *> Toast::visibleToasts(QWidget *window) {
    QList<Toast *> list;
    for (Toast *t : window->findChildren<Toast *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->isVisible())
            list.append(t);
    return list;
}

Toast::Toast(QWidget *window, const Options &options) : QFrame(window), m_options(options) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("role", QStringLiteral("toast"));
    setProperty("status", statusName(options.status));
    auto *row = m_row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(options.title, this);
    title->setProperty("role", QStringLiteral("toastTitle"));
    texts->addWidget(title);
    if (!options.description.isEmpty()) {
        auto *description = new QLabel(options.description, this);
        description->setProperty("role", QStringLiteral("toastDescription"));
        texts->addWidget(description);
    }
    row->addLayout(texts);
    if (options.closable) {
        auto *close = new QPushButton(QStringLiteral("✕"), this);
        close->setObjectName(QStringLiteral("toastClose"));
        close->setCursor(Qt::PointingHandCursor);
        close->setFixedSize(22, 22);
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        row->addWidget(close, 0, Qt::AlignTop);
    }
    window->installEventFilter(this);
    adjustSize();
    place();
    QTimer::singleShot(options.durationMs, this, &QWidget::close);
}

void Toast::place() {
    QWidget *window = parentWidget();
    adjustSize();
    // Several toasts stack downwards.
    int y = m_options.top;
    // A toast that is still hidden is not in the list, so it goes below every visible one; once
    // shown, it stops at itself and heeds only those before it. A toast at y 20 that is 40 high
    // has its bottom at 59, so the next starts at 67.
    for (Toast *other : visibleToasts(window)) {
        if (other == this)
            break;
        y = std::max(y, other->geometry().bottom() + 8);
    }
    move((window->width() - width()) / 2, y);
}

bool Toast::eventFilter(QObject *watched, QEvent *event) {
    // Only x changes, so the toast keeps its place in the stack.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        move((parentWidget()->width() - width()) / 2, y());
    return QFrame::eventFilter(watched, event);
}

} // namespace kv20
