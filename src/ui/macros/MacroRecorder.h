#pragma once

#include "protocol/Macro.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QPoint;
class QWidget;

namespace kv20 {

// Records keyboard and mouse-button input anywhere in one window into a macro's action list while
// it runs. Every press and release is taken from the window before any widget sees it: no typing,
// no focus change, no shortcut, no context menu. Key auto-repeat is ignored, and so are mouse
// events on buttons and icon drawings, so that the click on the recorder's own button is not
// recorded, nor is the release of a key pressed before recording began. Between two events a
// pause item is appended: the standard delay when it is on, otherwise the whole milliseconds
// measured between them (the first one from start()).
//
// Esc held for kHoldToStopMs stops recording from the keyboard: the held Esc press (and the pause
// before it) is taken back out of the list, and the key's repeats and release that follow are
// swallowed (until kEscapeSettleMs after its release), so that neither the list nor the window
// sees them. A shorter Esc press is recorded like any other key. An Esc press coming within kEscapeSettleMs of an Esc
// release counts as the same press still held (some platforms tell a repeat as a release and a new press), so the
// release of a short Esc is recorded that much later, with the time it happened.
class MacroRecorder : public QObject {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock; tests inject their own.
    using Clock = std::function<qint64()>;
    static constexpr int kHoldToStopMs = 1000;
    // After the held Esc is let go, an Esc pressed this soon is taken for one more repeat of it:
    // some platforms report a repeat as a release and a new press.
    static constexpr int kEscapeSettleMs = 150;

    explicit MacroRecorder(QWidget *window, QObject *parent = nullptr, Clock clock = {});
    ~MacroRecorder() override;

    // Starts listening; `actions` is the list recorded events are appended to. The last event
    // time becomes now.
    void start(const QList<MacroAction> &actions, bool standardDelay, int standardDelayMs);
    void stop();
    bool isRecording() const { return m_recording; }
    // Stopped by a held Esc, and still keeping that Esc's repeats and release from the window.
    bool isSwallowingEscape() const { return m_swallowingEscape; }
    const QList<MacroAction> &actions() const { return m_actions; }

    // A widget that draws an icon and is no button (a QLabel with a picture, an SVG widget) marks
    // itself with this so that clicks on it are not recorded.
    static void markAsIcon(QWidget *widget);

signals:
    // The whole list after each recorded event, so the tiles follow while recording.
    void actionsChanged(const QList<MacroAction> &actions);
    // Esc was held long enough: recording has stopped (the list no longer holds that Esc).
    void stoppedByHeldEscape();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToWindow(QObject *watched) const;
    bool isOnButtonOrIcon(const QPoint &globalPos) const;
    void recordKey(const QKeyEvent &event);
    void recordMouse(const QMouseEvent &event);
    // `at`: when the event happened, when that was before now.
    void record(MacroAction item, std::optional<qint64> at = std::nullopt);
    void flushEscapeRelease();
    bool takeEscape(const QKeyEvent &event);
    bool swallowHeldEscape(QEvent *event);
    void checkEscapeHeld();
    void forgetEscape();
    void listen(bool on);

    QPointer<QWidget> m_window;
    Clock m_clock;
    bool m_recording = false;
    bool m_standardDelay = true;
    int m_standardDelayMs = 50;
    qint64 m_lastEventMs = 0;
    QList<MacroAction> m_actions;
    Qt::MouseButtons m_buttonsDown;
    QSet<QString> m_keysDown; // by code name, pressed since recording (re)started
    bool m_listening = false;
    // The Esc press being held: when it came, how long the list was and the last event time before it.
    qint64 m_escapeDownMs = -1;
    qsizetype m_beforeEscape = 0;
    qint64 m_lastBeforeEscape = 0;
    QTimer *m_escapeTimer = nullptr;
    QTimer *m_escapeSettle = nullptr;
    // The held Esc's release, not recorded yet: when it came (-1: none), and the key's code name.
    qint64 m_escapeReleasedMs = -1;
    QTimer *m_escapeRelease = nullptr;
    QString m_escapeCode;
    // Stopped by a held Esc whose release has not come yet.
    bool m_swallowingEscape = false;
};

} // namespace kv20
