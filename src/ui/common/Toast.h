#pragma once

#include "common/Result.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>

class QHBoxLayout;

namespace kv20 {

// A short message at the top centre of a window, in a status colour, gone after 2 or 3 s.
class Toast : public QFrame {
    Q_OBJECT
public:
    enum class Status { Success, Error, Warning, Info };

    // How long a toast stays: a short confirmation, the usual message, and one that offers to undo
    // the change it tells of.
    static constexpr int kShortMs = 2000;
    static constexpr int kLongMs = 3000;
    static constexpr int kUndoDurationMs = 10000;
    // The usual distance from the window's top edge; the profile panel's own toasts sit lower.
    static constexpr int kTop = 20;

    struct Options {
        Status status = Status::Info;
        QString title;
        QString description;
        int durationMs = kLongMs;
        int top = kTop; // distance from the window's top edge
        bool closable = true;
    };
    // The usual toasts: closable, at kTop, for kLongMs unless told otherwise.
    static Options success(const QString &title, const QString &description = {}, int durationMs = kLongMs) {
        return {Status::Success, title, description, durationMs, kTop, true};
    }
    static Options error(const QString &title, const QString &description = {}, int durationMs = kLongMs) {
        return {Status::Error, title, description, durationMs, kTop, true};
    }
    static Options info(const QString &title, int durationMs = kLongMs) {
        return {Status::Info, title, {}, durationMs, kTop, true};
    }

    static Toast *show(QWidget *window, const Options &options);
    // Waits for a change sent to the mouse, then tells the user on the window of `page`: `taken`
    // once the mouse holds the change (nothing when its title is empty), otherwise an error toast
    // with the failure's message. A page that went away meanwhile says nothing.
    static QCoro::Task<> afterChange(QPointer<QWidget> page, QCoro::Task<kv20::Status> change, Options taken);
    static QCoro::Task<> afterChange(QPointer<QWidget> page, QCoro::Task<kv20::Status> change);

    // A button before the close button; clicking it closes the toast, then runs `action`.
    void addAction(const QString &text, std::function<void()> action);
    // The toasts on a window, newest last; lets tests read what the user was told.
    static QList<Toast *> visibleToasts(QWidget *window);

    QString title() const { return m_options.title; }
    QString description() const { return m_options.description; }
    Status status() const { return m_options.status; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Toast(QWidget *window, const Options &options);
    void place();
    Options m_options;
    QHBoxLayout *m_row = nullptr;
};

} // namespace kv20
