#include "ui/macros/MacroRecorder.h"

#include "protocol/MouseRules.h"
#include "ui/macros/KeyCodeNames.h"
#include "ui/macros/MacroItems.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <memory>

namespace kv20 {

namespace {

constexpr const char *kIconProperty = "kv20MacroIcon";

// The number a macro stores for a mouse button: 0 left, 1 middle, 2 right, 3 back, 4 forward, and
// on from there for further buttons. Empty when the event names no single button.
QString buttonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return QStringLiteral("0");
    case Qt::MiddleButton:
        return QStringLiteral("1");
    case Qt::RightButton:
        return QStringLiteral("2");
    case Qt::NoButton:
        return QString();
    default:
        // Back is Qt's fourth button bit, forward its fifth, and the extra buttons follow them.
        return QString::number(qCountTrailingZeroBits(quint32(button)));
    }
}

bool isButtonOrIcon(const QWidget *widget, const QWidget *top) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton *>(w) || w->property(kIconProperty).toBool())
            return true;
        if (w == top)
            break;
    }
    return false;
}

} // namespace

MacroRecorder::MacroRecorder(QWidget *window, QObject *parent, Clock clock)
    : QObject(parent), m_window(window), m_clock(std::move(clock)) {
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
    m_escapeTimer = new QTimer(this);
    m_escapeTimer->setSingleShot(true);
    connect(m_escapeTimer, &QTimer::timeout, this, &MacroRecorder::checkEscapeHeld);
    m_escapeRelease = new QTimer(this);
    m_escapeRelease->setSingleShot(true);
    connect(m_escapeRelease, &QTimer::timeout, this, &MacroRecorder::flushEscapeRelease);
    m_escapeSettle = new QTimer(this);
    m_escapeSettle->setSingleShot(true);
    connect(m_escapeSettle, &QTimer::timeout, this, [this] {
        m_swallowingEscape = false;
        if (!m_recording)
            listen(false);
    });
}

MacroRecorder::~MacroRecorder() {
    stop();
}

void MacroRecorder::start(const QList<MacroAction> &actions, bool standardDelay, int standardDelayMs) {
    m_actions = actions;
    m_standardDelay = standardDelay;
    m_standardDelayMs = standardDelayMs;
    m_lastEventMs = m_clock();
    m_buttonsDown = Qt::NoButton;
    m_keysDown.clear();
    m_escapeReleasedMs = -1;
    m_escapeRelease->stop();
    forgetEscape();
    m_swallowingEscape = false;
    m_escapeSettle->stop();
    m_recording = true;
    listen(true);
}

void MacroRecorder::stop() {
    if (m_recording)
        flushEscapeRelease();
    forgetEscape();
    m_swallowingEscape = false;
    if (m_escapeSettle)
        m_escapeSettle->stop();
    m_recording = false;
    listen(false);
}

void MacroRecorder::listen(bool on) {
    if (on == m_listening || !qApp)
        return;
    m_listening = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void MacroRecorder::markAsIcon(QWidget *widget) {
    widget->setProperty(kIconProperty, true);
}

bool MacroRecorder::belongsToWindow(QObject *watched) const {
    const QWidget *top = m_window ? m_window->window() : nullptr;
    if (!top)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == top;
    // Input reaches the window's native window (QWidgetWindow) before any widget; taking it there
    // keeps QApplication from moving the focus to a clicked widget first.
    return watched->isWindowType() && watched == top->windowHandle();
}

bool MacroRecorder::eventFilter(QObject *watched, QEvent *event) {
    if (!m_listening || !belongsToWindow(watched))
        return false;
    if (!m_recording)
        return swallowHeldEscape(event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (takeEscape(*key))
            break;
        if (!key->isAutoRepeat())
            recordKey(*key);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (isOnButtonOrIcon(mouse->globalPosition().toPoint()))
            return false; // delivered as usual, so the recorder's own button still works
        flushEscapeRelease();
        forgetEscape();
        recordMouse(*mouse);
        break;
    }
    case QEvent::ShortcutOverride:
        // Accepting it tells the shortcut map that the focused widget takes the key, so no
        // shortcut fires; the key press that follows is taken here too.
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        break;
    default:
        return false;
    }
    // Accepted, so that QApplication does not hand the event on to the parent widgets.
    event->accept();
    return true;
}

bool MacroRecorder::isOnButtonOrIcon(const QPoint &globalPos) const {
    QWidget *top = m_window ? m_window->window() : nullptr;
    if (!top)
        return false;
    QWidget *target = top->childAt(top->mapFromGlobal(globalPos));
    return target && isButtonOrIcon(target, top);
}

void MacroRecorder::recordKey(const QKeyEvent &event) {
    // A Shift key whose scan code names no key is taken for the right one; other keys the scan
    // code cannot name are named from the Qt key.
    QString code = KeyCodeNames::fromNativeScanCode(QGuiApplication::platformName(), event.nativeScanCode());
    if (code.isEmpty())
        code = event.key() == Qt::Key_Shift ? QStringLiteral("ShiftRight")
                                            : KeyCodeNames::fromQtKey(event.key(), event.modifiers());
    const bool press = event.type() == QEvent::KeyPress;
    // A key let go that was pressed before recording began (the Enter or Space that started it)
    // has no press in the list: its release is not recorded either.
    if (press)
        m_keysDown.insert(code);
    else if (!m_keysDown.remove(code))
        return;
    record(MacroItems::key(code, press ? MouseRules::pressAction(MouseRules::kKeyEvent)
                                       : MouseRules::releaseAction(MouseRules::kKeyEvent)));
}

void MacroRecorder::recordMouse(const QMouseEvent &event) {
    const Qt::MouseButton button = event.button();
    if (event.type() == QEvent::MouseButtonRelease) {
        m_buttonsDown &= ~Qt::MouseButtons(button);
        record(MacroItems::mouseText(buttonNumber(button), MouseRules::releaseAction(MouseRules::kButtonEvent)));
        return;
    }
    // The second press of a double click may come as a press followed by a double-click event
    // for the same press; that press is recorded once.
    if (event.type() == QEvent::MouseButtonDblClick && m_buttonsDown.testFlag(button))
        return;
    m_buttonsDown |= button;
    record(MacroItems::mouseText(buttonNumber(button), MouseRules::pressAction(MouseRules::kButtonEvent)));
}

bool MacroRecorder::takeEscape(const QKeyEvent &event) {
    if (event.key() != Qt::Key_Escape) {
        if (!event.isAutoRepeat()) {
            flushEscapeRelease();
            forgetEscape(); // Esc held with another key is a chord to record, not a way out
        }
        return false;
    }
    if (event.isAutoRepeat()) {
        checkEscapeHeld();
        return true;
    }
    if (event.type() == QEvent::KeyRelease) {
        if (m_escapeDownMs < 0)
            return false;
        // Recorded once it is clear that no press follows at once (a repeat some platforms tell as
        // a release and a new press).
        m_escapeReleasedMs = m_clock();
        m_escapeRelease->start(kEscapeSettleMs);
        return true;
    }
    if (m_escapeReleasedMs >= 0) {
        // Right after its release: the same Esc, still held.
        m_escapeReleasedMs = -1;
        m_escapeRelease->stop();
        checkEscapeHeld();
        return true;
    }
    m_beforeEscape = m_actions.size();
    m_lastBeforeEscape = m_lastEventMs;
    recordKey(event);
    m_escapeCode = m_actions.isEmpty() ? QString() : m_actions.constLast().webCode->toString();
    m_escapeDownMs = m_clock();
    m_escapeTimer->start(kHoldToStopMs);
    return true;
}

void MacroRecorder::flushEscapeRelease() {
    if (m_escapeReleasedMs < 0)
        return;
    const qint64 at = m_escapeReleasedMs;
    m_escapeReleasedMs = -1;
    m_escapeRelease->stop();
    forgetEscape();
    if (m_keysDown.remove(m_escapeCode))
        record(MacroItems::key(m_escapeCode, MouseRules::releaseAction(MouseRules::kKeyEvent)), at);
}

void MacroRecorder::checkEscapeHeld() {
    // A release waiting to be recorded: the key is up unless a press follows.
    if (!m_recording || m_escapeDownMs < 0 || m_escapeReleasedMs >= 0)
        return;
    const qint64 held = m_clock() - m_escapeDownMs;
    if (held < kHoldToStopMs) {
        m_escapeTimer->start(int(std::max<qint64>(kHoldToStopMs - held, 10)));
        return;
    }
    m_actions.resize(m_beforeEscape);
    m_lastEventMs = m_lastBeforeEscape;
    forgetEscape();
    m_recording = false;
    // Still listening, until the Esc's release: its repeats must not reach the window.
    m_swallowingEscape = true;
    emit actionsChanged(m_actions);
    emit stoppedByHeldEscape();
}

void MacroRecorder::forgetEscape() {
    m_escapeDownMs = -1;
    if (m_escapeTimer)
        m_escapeTimer->stop();
}

bool MacroRecorder::swallowHeldEscape(QEvent *event) {
    if (!m_swallowingEscape)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    if (type == QEvent::KeyRelease && !key->isAutoRepeat())
        m_escapeSettle->start(kEscapeSettleMs);
    else if (type == QEvent::KeyPress)
        m_escapeSettle->stop(); // still held after all
    event->accept();
    return true;
}

void MacroRecorder::record(MacroAction item, std::optional<qint64> at) {
    const qint64 now = at.value_or(m_clock());
    const qint64 measured = std::clamp<qint64>(now - m_lastEventMs, 0, std::numeric_limits<int>::max());
    m_lastEventMs = now;
    if (!m_actions.isEmpty())
        m_actions.append(MacroItems::pause(m_standardDelay ? m_standardDelayMs : int(measured), QString()));
    m_actions.append(std::move(item));
    emit actionsChanged(m_actions);
}

} // namespace kv20
