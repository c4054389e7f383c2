#include "ui/macros/KeyCodeNames.h"
#include "ui/macros/MacroRecorder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace kv20;

namespace {

// A drawing that takes presses itself, as an icon of the editor does.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        ++presses;
        event->accept();
    }
};

// One line per item: "keydown KeyA", "pause 50", "mouseup 0".
QStringList describe(const QList<MacroAction> &actions) {
    QStringList lines;
    for (const MacroAction &a : actions) {
        switch (a.type) {
        case 1:
        case 3:
            lines << a.action.value_or(QStringLiteral("?")) + QLatin1Char(' ') +
                         (a.webCode ? a.webCode->toVariant().toString() : QStringLiteral("?"));
            break;
        case 2:
            lines << QStringLiteral("pause ") + (a.delay ? QString::number(*a.delay) : QStringLiteral("?")) +
                         (a.action == QString() ? QString()
                                                : QStringLiteral(" action ") + a.action.value_or(QStringLiteral("?")));
            break;
        default:
            lines << QStringLiteral("type %1").arg(a.type);
        }
    }
    return lines;
}

// Counts the Esc presses and releases a widget is given.
class EscapeCounter : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            ++seen;
        return false;
    }
};

// The recorder's window: a text field, the "Pause" button, a plain area that would take the focus
// on a click and asks for a context menu, and an icon drawing.
struct Rig {
    QWidget window;
    QLineEdit *edit = new QLineEdit;
    QPushButton *pause = new QPushButton(QStringLiteral("Pause"));
    QWidget *area = new QWidget;
    PressCounter *icon = new PressCounter;
    QAction *save = new QAction(&window);
    qint64 now = 1000;
    MacroRecorder recorder{&window, nullptr, [this] { return now; }};

    Rig() {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(pause);
        area->setMinimumSize(200, 120);
        area->setFocusPolicy(Qt::ClickFocus);
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        layout->addWidget(area);
        icon->setFixedSize(32, 32);
        MacroRecorder::markAsIcon(icon);
        layout->addWidget(icon);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        window.addAction(save);
        window.resize(320, 320);
        window.show();
        window.activateWindow();
    }

    bool ready() {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        edit->setFocus();
        return edit->hasFocus();
    }

    // A key as the platform delivers it: to the window, with the key's evdev code (offscreen).
    void key(QEvent::Type type, int qtKey, const QString &code, const QString &text = QString(), bool repeat = false,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(type, qtKey, modifiers, KeyCodeNames::evdevOf(code), 0, 0, text, repeat);
        QCoreApplication::sendEvent(window.windowHandle(), &event);
    }
    void tap(int qtKey, const QString &code, const QString &text = QString()) {
        key(QEvent::KeyPress, qtKey, code, text);
        key(QEvent::KeyRelease, qtKey, code, text);
    }

    QPoint at(QWidget *widget) const { return widget->mapTo(&window, widget->rect().center()); }
};

} // namespace

class TestMacroRecorder : public QObject {
    Q_OBJECT
private slots:
    void keyPressAndRelease_data() {
        QTest::addColumn<bool>("standardDelay");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("standard delay") << true << QStringList{"keydown KeyA", "pause 50", "keyup KeyA"};
        QTest::newRow("measured") << false << QStringList{"keydown KeyA", "pause 120", "keyup KeyA"};
    }
    void keyPressAndRelease() {
        QFETCH(bool, standardDelay);
        QFETCH(QStringList, expected);
        Rig rig;
        QVERIFY(rig.ready());
        QSignalSpy changed(&rig.recorder, &MacroRecorder::actionsChanged);
        rig.recorder.start({}, standardDelay, 50);
        QVERIFY(rig.recorder.isRecording());
        rig.now += 30;
        rig.key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("KeyA"), QStringLiteral("a"));
        rig.now += 120;
        rig.key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("KeyA"), QStringLiteral("a"));
        QCOMPARE(describe(rig.recorder.actions()), expected);
        // Pauses the recorder makes carry the empty action; every item has its own id.
        QCOMPARE(rig.recorder.actions().at(1).action, QString());
        QSet<QString> ids;
        for (const MacroAction &a : rig.recorder.actions())
            ids.insert(a.id);
        QCOMPARE(ids.size(), 3);
        QVERIFY(!ids.contains(QString()));
        // The tiles follow each event.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().at(0).value<QList<MacroAction>>(), rig.recorder.actions());
        // Nothing was typed.
        QCOMPARE(rig.edit->text(), QString());
    }

    // Codes tell keys apart that Qt names alike. Without a known code the Qt key names the key,
    // except Shift, which is recorded as the right one.
    void keysNamedByTheirCode_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<QString>("scanCodeOf");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("code");
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers control = Qt::ControlModifier;
        const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
        QTest::newRow("right shift") << int(Qt::Key_Shift) << "ShiftRight" << shift << "ShiftRight";
        QTest::newRow("left shift") << int(Qt::Key_Shift) << "ShiftLeft" << shift << "ShiftLeft";
        QTest::newRow("right control") << int(Qt::Key_Control) << "ControlRight" << control << "ControlRight";
        QTest::newRow("number pad 1") << int(Qt::Key_1) << "Numpad1" << keypad << "Numpad1";
        QTest::newRow("digit 1") << int(Qt::Key_1) << "Digit1" << Qt::KeyboardModifiers() << "Digit1";
        QTest::newRow("number pad enter") << int(Qt::Key_Enter) << "NumpadEnter" << keypad << "NumpadEnter";
        QTest::newRow("shift without a code") << int(Qt::Key_Shift) << "" << shift << "ShiftRight";
        QTest::newRow("control without a code") << int(Qt::Key_Control) << "" << control << "ControlLeft";
        QTest::newRow("number pad 1 without a code") << int(Qt::Key_1) << "" << keypad << "Numpad1";
        QTest::newRow("nothing names it") << int(Qt::Key_unknown) << "" << Qt::KeyboardModifiers() << "";
    }
    void keysNamedByTheirCode() {
        QFETCH(int, qtKey);
        QFETCH(QString, scanCodeOf);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, code);
        Rig rig;
        QVERIFY(rig.ready());
        rig.recorder.start({}, true, 20);
        rig.key(QEvent::KeyPress, qtKey, scanCodeOf, QString(), false, modifiers);
        rig.key(QEvent::KeyRelease, qtKey, scanCodeOf, QString(), false, modifiers);
        QCOMPARE(describe(rig.recorder.actions()), (QStringList{"keydown " + code, "pause 20", "keyup " + code}));
    }

    void autoRepeatIgnored() {
        Rig rig;
        QVERIFY(rig.ready());
        rig.recorder.start({}, true, 50);
        rig.key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("KeyA"), QStringLiteral("a"));
        for (int i = 0; i < 3; ++i) {
            rig.now += 30;
            rig.key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("KeyA"), QStringLiteral("a"), true);
            rig.key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("KeyA"), QStringLiteral("a"), true);
        }
        rig.key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("KeyA"), QStringLiteral("a"));
        QCOMPARE(describe(rig.recorder.actions()), (QStringList{"keydown KeyA", "pause 50", "keyup KeyA"}));
        QCOMPARE(rig.edit->text(), QString());
    }

    // Resuming on recorded items puts a pause first, measured from the moment recording resumed.
    void resumeOnNonEmptyList_data() {
        QTest::addColumn<bool>("standardDelay");
        QTest::addColumn<QString>("pause");
        QTest::newRow("measured") << false << "pause 250";
        QTest::newRow("standard") << true << "pause 75";
    }
    void resumeOnNonEmptyList() {
        QFETCH(bool, standardDelay);
        QFETCH(QString, pause);
        Rig rig;
        QVERIFY(rig.ready());
        rig.recorder.start({}, standardDelay, 75);
        rig.key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("KeyA"));
        rig.recorder.stop();
        const QList<MacroAction> before = rig.recorder.actions();
        rig.now += 5000; // paused: this time does not count
        rig.recorder.start(before, standardDelay, 75);
        rig.now += 250;
        rig.key(QEvent::KeyPress, Qt::Key_B, QStringLiteral("KeyB"));
        QCOMPARE(describe(rig.recorder.actions()), (QStringList{"keydown KeyA", pause, "keydown KeyB"}));
        QCOMPARE(rig.recorder.actions().first(), before.first());
    }

    // A click on the recorder's own button, or on an icon, reaches it and is not recorded.
    void clickOnButtonOrIconNotRecorded() {
        Rig rig;
        QVERIFY(rig.ready());
        QSignalSpy clicked(rig.pause, &QPushButton::clicked);
        rig.recorder.start({}, true, 50);
        QTest::mouseClick(rig.window.windowHandle(), Qt::LeftButton, {}, rig.at(rig.pause));
        QCOMPARE(clicked.size(), 1);
        QTest::mouseClick(rig.window.windowHandle(), Qt::LeftButton, {}, rig.at(rig.icon));
        QCOMPARE(rig.icon->presses, 1);
        QCOMPARE(rig.recorder.actions(), QList<MacroAction>());
    }

    void clickOnAreaRecordedWithoutFocusChange_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("number");
        QTest::newRow("left") << Qt::LeftButton << "0";
        QTest::newRow("middle") << Qt::MiddleButton << "1";
        QTest::newRow("right") << Qt::RightButton << "2";
        QTest::newRow("back") << Qt::BackButton << "3";
        QTest::newRow("forward") << Qt::ForwardButton << "4";
    }
    void clickOnAreaRecordedWithoutFocusChange() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, number);
        Rig rig;
        QVERIFY(rig.ready());
        QSignalSpy menu(rig.area, &QWidget::customContextMenuRequested);
        rig.recorder.start({}, false, 50);
        QTest::mousePress(rig.window.windowHandle(), button, {}, rig.at(rig.area));
        rig.now += 90;
        QTest::mouseRelease(rig.window.windowHandle(), button, {}, rig.at(rig.area));
        QCOMPARE(describe(rig.recorder.actions()),
                 (QStringList{"mousedown " + number, "pause 90", "mouseup " + number}));
        QVERIFY(rig.edit->hasFocus());
        QCOMPARE(menu.size(), 0);

        // The same click once recording has stopped: the area takes the focus (and the right
        // button asks for its menu), which shows that the click above was held back.
        rig.recorder.stop();
        QTest::mouseClick(rig.window.windowHandle(), button, {}, rig.at(rig.area));
        QVERIFY(rig.area->hasFocus());
        QCOMPARE(menu.size(), button == Qt::RightButton ? 1 : 0);
        QCOMPARE(rig.recorder.actions().size(), 3);
    }

    // The second click of a double click is one press, whichever events Qt makes of it.
    void doubleClickRecordedAsTwoClicks() {
        Rig rig;
        QVERIFY(rig.ready());
        rig.recorder.start({}, true, 10);
        QTest::mouseDClick(rig.window.windowHandle(), Qt::LeftButton, {}, rig.at(rig.area));
        QCOMPARE(describe(rig.recorder.actions()), (QStringList{"mousedown 0", "pause 10", "mouseup 0", "pause 10",
                                                                "mousedown 0", "pause 10", "mouseup 0"}));
    }

    void keysNeitherTypeNorMoveFocusNorTriggerShortcuts() {
        Rig rig;
        QVERIFY(rig.ready());
        QSignalSpy saved(rig.save, &QAction::triggered);
        rig.recorder.start({}, true, 50);
        rig.tap(Qt::Key_X, QStringLiteral("KeyX"), QStringLiteral("x"));
        rig.tap(Qt::Key_Tab, QStringLiteral("Tab"));
        rig.tap(Qt::Key_Menu, QStringLiteral("ContextMenu"));
        QTest::keyClick(rig.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(rig.edit->text(), QString());
        QVERIFY(rig.edit->hasFocus());
        QCOMPARE(saved.size(), 0);
        QCOMPARE(describe(rig.recorder.actions()).filter(QStringLiteral("key")),
                 (QStringList{"keydown KeyX", "keyup KeyX", "keydown Tab", "keyup Tab", "keydown ContextMenu",
                              "keyup ContextMenu", "keydown ControlLeft", "keydown KeyS", "keyup KeyS",
                              "keyup ControlLeft"}));

        // Once stopped, the same keys type, move the focus and trigger the shortcut.
        rig.recorder.stop();
        const int recorded = rig.recorder.actions().size();
        rig.tap(Qt::Key_X, QStringLiteral("KeyX"), QStringLiteral("x"));
        QCOMPARE(rig.edit->text(), QStringLiteral("x"));
        QTest::keyClick(rig.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saved.size(), 1);
        rig.tap(Qt::Key_Tab, QStringLiteral("Tab"));
        QVERIFY(!rig.edit->hasFocus());
        QCOMPARE(rig.recorder.actions().size(), recorded);
    }

    // The Enter or Space that started recording is let go after it began: that release has no
    // press in the list and is not recorded; a key pressed while recording is, in both directions.
    void releaseOfAKeyPressedBeforeNotRecorded() {
        Rig rig;
        QVERIFY(rig.ready());
        rig.key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("Enter"));
        rig.recorder.start({}, true, 50);
        rig.key(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("Enter"));
        QCOMPARE(rig.recorder.actions(), QList<MacroAction>());
        rig.tap(Qt::Key_Return, QStringLiteral("Enter"));
        QCOMPARE(describe(rig.recorder.actions()), (QStringList{"keydown Enter", "pause 50", "keyup Enter"}));
    }

    // Esc is recorded like any key unless it is held for the hold time: then recording stops and
    // the list is left as it was before that Esc. The held key's repeats and its release reach
    // nobody; the next Esc after the release is the window's again. Held with the key's repeats
    // as the platform sends them, or with none (the recorder's own timer ends it).
    void escape_data() {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("repeats");
        QTest::addColumn<bool>("stops");
        // The platform tells each repeat as a release and a fresh press.
        QTest::addColumn<bool>("splitRepeat");
        const int hold = MacroRecorder::kHoldToStopMs;
        QTest::newRow("tap") << 150 << false << false << false;
        QTest::newRow("held not long enough, repeating") << hold - 100 << true << false << false;
        QTest::newRow("held, repeating") << hold << true << true << false;
        QTest::newRow("held, no repeats") << hold << false << true << false;
        QTest::newRow("held, repeats told as new presses") << hold << true << true << true;
        QTest::newRow("held not long enough, repeats told as new presses") << hold - 100 << true << false << true;
    }
    void escape() {
        QFETCH(int, heldMs);
        QFETCH(bool, repeats);
        QFETCH(bool, stops);
        QFETCH(bool, splitRepeat);
        Rig rig;
        QVERIFY(rig.ready());
        EscapeCounter window;
        rig.edit->installEventFilter(&window);
        QSignalSpy stopped(&rig.recorder, &MacroRecorder::stoppedByHeldEscape);
        QSignalSpy changed(&rig.recorder, &MacroRecorder::actionsChanged);
        rig.recorder.start({}, false, 50);
        rig.tap(Qt::Key_A, QStringLiteral("KeyA"), QStringLiteral("a"));
        rig.now += 300;
        rig.key(QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("Escape"));
        if (repeats) {
            for (int held = 100; held <= heldMs; held += 100) {
                rig.now += 100;
                rig.key(QEvent::KeyRelease, Qt::Key_Escape, QStringLiteral("Escape"), QString(), !splitRepeat);
                rig.key(QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("Escape"), QString(), !splitRepeat);
            }
        } else {
            rig.now += heldMs;
        }
        if (stops) {
            QTRY_COMPARE(stopped.size(), 1);
            QVERIFY(!rig.recorder.isRecording());
            QCOMPARE(changed.last().at(0).value<QList<MacroAction>>(), rig.recorder.actions());
            // The key goes on repeating until it is let go.
            rig.key(QEvent::KeyRelease, Qt::Key_Escape, QStringLiteral("Escape"), QString(), !splitRepeat);
            rig.key(QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("Escape"), QString(), !splitRepeat);
            QVERIFY(rig.recorder.isSwallowingEscape());
        }
        rig.now += 40;
        rig.key(QEvent::KeyRelease, Qt::Key_Escape, QStringLiteral("Escape"));
        const QStringList typed{"keydown KeyA", "pause 0", "keyup KeyA"};
        const QStringList expected =
            stops ? typed
                  : typed + QStringList{"pause 300", "keydown Escape", QStringLiteral("pause %1").arg(heldMs + 40),
                                        "keyup Escape"};
        // A release is recorded once no press follows it at once.
        QTRY_COMPARE(describe(rig.recorder.actions()), expected);
        QCOMPARE(rig.recorder.isRecording(), !stops);
        QCOMPARE(stopped.size(), stops ? 1 : 0);
        QCOMPARE(window.seen, 0);

        // The next Esc: recorded while recording goes on, the window's once it has stopped (and the
        // held one has settled).
        QTRY_VERIFY(!rig.recorder.isSwallowingEscape());
        rig.now += 10;
        rig.tap(Qt::Key_Escape, QStringLiteral("Escape"));
        QCOMPARE(window.seen, stops ? 2 : 0);
        QTRY_COMPARE(rig.recorder.actions().size(), expected.size() + (stops ? 0 : 4));
    }

    // Held Esc counts only while nothing else is pressed: with another key it is part of what is
    // being recorded.
    void escapeHeldWithAnotherKeyIsRecorded() {
        Rig rig;
        QVERIFY(rig.ready());
        rig.recorder.start({}, true, 50);
        rig.key(QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("Escape"));
        rig.now += 100;
        rig.key(QEvent::KeyPress, Qt::Key_Shift, QStringLiteral("ShiftLeft"));
        rig.now += MacroRecorder::kHoldToStopMs;
        rig.key(QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("Escape"), QString(), true);
        rig.key(QEvent::KeyRelease, Qt::Key_Shift, QStringLiteral("ShiftLeft"));
        rig.key(QEvent::KeyRelease, Qt::Key_Escape, QStringLiteral("Escape"));
        QVERIFY(rig.recorder.isRecording());
        QCOMPARE(describe(rig.recorder.actions()).filter(QStringLiteral("key")),
                 (QStringList{"keydown Escape", "keydown ShiftLeft", "keyup ShiftLeft", "keyup Escape"}));
    }

    void otherWindowsNotRecorded() {
        Rig rig;
        QVERIFY(rig.ready());
        QWidget other;
        auto *otherEdit = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        otherEdit->setFocus();
        rig.recorder.start({}, true, 50);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, KeyCodeNames::evdevOf(QStringLiteral("KeyQ")), 0,
                        0, QStringLiteral("q"));
        QCoreApplication::sendEvent(other.windowHandle(), &press);
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(otherEdit->text(), QStringLiteral("q"));
        QCOMPARE(rig.recorder.actions(), QList<MacroAction>());
    }

    void destroyedRecorderStopsListening() {
        Rig rig;
        QVERIFY(rig.ready());
        {
            MacroRecorder recorder(&rig.window);
            recorder.start({}, true, 50);
            rig.tap(Qt::Key_X, QStringLiteral("KeyX"), QStringLiteral("x"));
            QCOMPARE(recorder.actions().size(), 3);
        }
        rig.tap(Qt::Key_Y, QStringLiteral("KeyY"), QStringLiteral("y"));
        QCOMPARE(rig.edit->text(), QStringLiteral("y"));
    }
};

QTEST_MAIN(TestMacroRecorder)
#include "test_macrorecorder.moc"
