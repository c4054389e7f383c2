// The macro editor overlay on a plain window: the steps of a new macro, the tiles' insert, delete,
// reorder, capture and pause rules, the playback modes with and without firmware 2.0.0, Save,
// Reset, Exit and its dialog, the rename field, and recording through the editor.
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "protocol/KeyTables.h"
#include "storage/KeyValueStore.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Spinner.h"
#include "ui/common/Toast.h"
#include "ui/macros/KeyCodeNames.h"
#include "ui/macros/MacroDirectionMark.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroEventList.h"
#include "ui/macros/MacroExitDialog.h"
#include "ui/macros/MacroItems.h"
#include "ui/macros/MacroModeButton.h"
#include "ui/macros/MacroNameField.h"
#include "ui/macros/MacroTile.h"
#include "ui/macros/MacroTypePicker.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kv20;

namespace {

// The opener's answer to a save, given when the test says so.
class Answer : public QObject {
    Q_OBJECT
signals:
    // Resumes the coroutine waiting in World::hand(); the value sent becomes the result of the
    // save. It reaches only a save that is already waiting, so a test emits it after the click.
    void given(bool taken);
};

MacroAction keyItem(const QString &code, const QString &action = QStringLiteral("keydown")) {
    return MacroItems::key(code, action);
}

// Sets the name, type and actions and leaves the other fields at their defaults. Type 2 is offered
// with old and new firmware alike, so tests that are not about modes can use it in any World.
Macro macroOf(QList<MacroAction> actions, int type = 2, const QString &name = QStringLiteral("Combo")) {
    Macro m;
    m.name = name;
    m.type = type;
    m.actions = std::move(actions);
    return m;
}

QString codeOf(const MacroAction &a) {
    return a.webCode ? a.webCode->toVariant().toString() : QStringLiteral("<none>");
}

// Two steps can hold the same key, so content can't show which one moved or went. Order and
// survival are compared by id.
QStringList idsOf(const QList<MacroAction> &actions) {
    QStringList ids;
    for (const MacroAction &a : actions)
        ids << a.id;
    return ids;
}

// An editor over a shown window, on a device context without a mouse.
struct World {
    // Whether mode 4 exists is set before any editor is opened, so the editor finds it on its
    // first build. Focus and key input need an active window; the result of the wait is kept in
    // `active` for the tests to check, because a QVERIFY here would leave only the constructor and
    // the test would run on.
    explicit World(bool modeFour = false) {
        context.setHasMacroType4(modeFour);
        window.resize(1280, 820);
        window.show();
        active = QTest::qWaitForWindowActive(&window);
    }
    ~World() {
        // The editor goes first, while the window, context, language and answer it works with
        // still exist. If it has closed and gone, data() is null and the delete does nothing. The
        // posted deletes are then sent, so objects waiting from deleteLater() don't last into the
        // next test.
        delete editor.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The lambda is no coroutine itself, it only calls one. In a coroutine lambda the captures
    // belong to the closure object and are lost if that is destroyed during the wait; hand() has
    // its macro in its own frame and needs just the World to live on.
    MacroEditor::SaveHandler handler() {
        return [this](Macro m) { return hand(std::move(m)); };
    }
    // Plays the part of the opener: notes the macro, then answers with `accept` at once or, when
    // `deferred` is set, sleeps until the signal comes. A QCoro task runs up to its first wait
    // when called, so `handed` is filled before the call returns and tests can count it right
    // after a click.
    QCoro::Task<bool> hand(Macro m) {
        handed << m;
        if (!deferred)
            co_return accept;
        co_return co_await qCoro(&answer, &Answer::given);
    }
    void openCreate() {
        // The last argument is called when the editor closes. It counts rather than sets a flag,
        // so closing twice would show as 2.
        editor = MacroEditor::openCreate(&window, &context, &language, handler(), [this] { ++closed; });
    }
    void openEdit(const Macro &m) {
        editor = MacroEditor::openEdit(&window, &context, &language, m, handler(), [this] { ++closed; });
    }
    MacroEventList *list() const { return editor->eventList(); }
    // value() gives null for an index outside the list instead of asserting.
    MacroTile *tile(int i) const { return list()->tiles().value(i); }
    // Looks at the toasts showing on this window now and keeps the titles with the given status.
    // An empty list is how tests show that nothing was reported.
    QStringList toasts(Toast::Status status) {
        QStringList titles;
        for (const Toast *toast : Toast::visibleToasts(&window)) {
            if (toast->status() == status)
                titles << toast->title();
        }
        return titles;
    }
    // Puts the shared hover controls on a tile, as the keyboard focus does.
    void controlsOn(int i) {
        // The insert and delete buttons act on the tile they stand on, so a test calls this before
        // insert() or a click on the delete button. The events are run so that work queued by the
        // focus change is done as well.
        tile(i)->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    // The menu order is the same on both sides: 0 mouse, 1 key, 2 pause. Triggering the action
    // directly does its work without opening a popup.
    void insert(bool after, int menuItem) {
        QToolButton *button = after ? list()->insertAfterButton() : list()->insertBeforeButton();
        button->menu()->actions().at(menuItem)->trigger();
    }
    // The QVERIFY below leaves only this helper when it fails: the failure is recorded, but the
    // calling test goes on.
    void chooseExit(MacroExitDialog::Choice choice) {
        QVERIFY(editor->exitDialog());
        MacroExitDialog *dialog = editor->exitDialog();
        switch (choice) {
        case MacroExitDialog::Choice::SaveAndExit:
            QTest::mouseClick(dialog->saveExitButton(), Qt::LeftButton);
            break;
        case MacroExitDialog::Choice::ExitDirectly:
            QTest::mouseClick(dialog->directExitButton(), Qt::LeftButton);
            break;
        case MacroExitDialog::Choice::Stay:
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            break;
        }
        // Lets queued work, such as the editor's close, run before the caller looks at the result.
        QCoreApplication::processEvents();
    }
    // The name a screen reader would get. A widget without an accessible interface gives an empty
    // string, so the comparison fails and nothing crashes.
    QString accessibleName(QWidget *widget) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    }

    // The order of these members matters. Each is built from those above it and destroyed before
    // them, so the store outlives the language service, and both outlive the context. The
    // temporary folder keeps the store file apart from real settings and goes after the store.
    QTemporaryDir dir;
    KeyValueStore store{dir.filePath(QStringLiteral("store.json"))};
    LanguageService language{&store};
    DeviceContext context{nullptr, &store, &language};
    QWidget window;
    // Closing the editor also deletes it, some time later. QPointer turns null when that happens,
    // so tests can ask whether it is gone.
    QPointer<MacroEditor> editor;
    QList<Macro> handed;
    bool accept = true;
    // The opener answers only when `answer` gives it, as one that waits for the mouse.
    bool deferred = false;
    Answer answer;
    int closed = 0;
    bool active = false;
};

// A key event as the platform delivers it: the Qt key and, on Linux offscreen, the evdev code.
QKeyEvent nativeKey(QEvent::Type type, const QString &code, int qtKey) {
    return QKeyEvent(type, qtKey, Qt::NoModifier, KeyCodeNames::evdevOf(code), 0, 0);
}

} // namespace

// Each test builds its own World, so no window, store, toast or macro passes from one to the next
// and the order of the tests does not matter. When a check fails and returns early, the World's
// destructor still clears up.
class TestMacroEditor : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and row. The C locale makes the reading and writing of numbers the
    // same on every machine.
    void init() { QLocale::setDefault(QLocale::c()); }

    // Name, then mode, then the body; Save hands the working copy over and stays open.
    void createFlowNamesChoosesAndSaves() {
        World w;
        QVERIFY(w.active);
        w.openCreate();
        QCOMPARE(w.editor->stage(), MacroEditor::Stage::Naming);
        QVERIFY(w.editor->nameEntry()->hasFocus());
        QVERIFY(!w.editor->saveButton()->isVisible());
        QVERIFY(w.editor->exitButton()->isVisible());

        // Enter on an empty name is ignored and the stage stays as it is.
        QTest::keyClick(w.editor->nameEntry(), Qt::Key_Return);
        QCOMPARE(w.editor->stage(), MacroEditor::Stage::Naming);
        // 26 letters are typed and 20 kept, a to t: the entry takes no more than 20 characters.
        QTest::keyClicks(w.editor->nameEntry(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        QCOMPARE(w.editor->nameEntry()->text(), QStringLiteral("abcdefghijklmnopqrst"));
        QTest::keyClick(w.editor->nameEntry(), Qt::Key_Return);
        QCOMPARE(w.editor->stage(), MacroEditor::Stage::ChoosingType);
        QCOMPARE(w.editor->workingCopy().name, QStringLiteral("abcdefghijklmnopqrst"));
        // -1 stands for "no mode chosen yet". Save stays hidden until a card is clicked.
        QCOMPARE(w.editor->workingCopy().type, -1);
        QVERIFY(!w.editor->saveButton()->isVisible());

        QTest::mouseClick(w.editor->typePicker()->card(3), Qt::LeftButton);
        QCOMPARE(w.editor->stage(), MacroEditor::Stage::Editing);
        QVERIFY(w.editor->saveButton()->isVisible());
        QVERIFY(w.editor->modeButton(3)->isChecked());
        QCOMPARE(w.editor->nameField()->name(), QStringLiteral("abcdefghijklmnopqrst"));

        QTest::mouseClick(w.editor->saveButton(), Qt::LeftButton);
        QCOMPARE(w.handed.size(), 1);
        // The macro handed over must equal the working copy as a whole, which also shows that
        // saving did not change the copy.
        QCOMPARE(w.handed[0], w.editor->workingCopy());
        QCOMPARE(w.handed[0].type, 3);
        QCOMPARE(w.toasts(Toast::Status::Success), QStringList{QStringLiteral("Save successful")});
        QVERIFY(w.editor->isVisible());
        QCOMPARE(w.closed, 0);
    }

    // A mode card chooses its mode however it is worked: the pointer, Space, or a screen reader's
    // Toggle (the one action a radio button offers); the card is a choice again for the next macro.
    void modeCardChosenByEveryInput_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("pointer") << QStringLiteral("pointer");
        QTest::newRow("Space") << QStringLiteral("space");
        // The row holds Qt's own name for the action, so the same string can be looked for in
        // actionNames() and passed to doAction().
        QTest::newRow("accessible Toggle") << QAccessibleActionInterface::toggleAction();
    }
    void modeCardChosenByEveryInput() {
        QFETCH(QString, input);
        World w;
        QVERIFY(w.active);
        w.openCreate();
        QTest::keyClicks(w.editor->nameEntry(), QStringLiteral("Burst"));
        QTest::keyClick(w.editor->nameEntry(), Qt::Key_Return);
        QCOMPARE(w.editor->stage(), MacroEditor::Stage::ChoosingType);
        MacroModeButton *card = w.editor->typePicker()->card(2);
        QVERIFY(card);
        if (input == QLatin1String("pointer")) {
            QTest::mouseClick(card, Qt::LeftButton);
        } else if (input == QLatin1String("space")) {
            card->setFocus();
            QTest::keyClick(card, Qt::Key_Space);
        } else {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(card);
            QVERIFY(face && face->actionInterface());
            QCOMPARE(face->role(), QAccessible::RadioButton);
            QVERIFY(face->actionInterface()->actionNames().contains(input));
            face->actionInterface()->doAction(input);
        }
        QCOMPARE(w.editor->stage(), MacroEditor::Stage::Editing);
        QCOMPARE(w.editor->workingCopy().type, 2);
        QVERIFY(w.editor->modeButton(2)->isChecked());
        // The choice passes to the header's mode button. The card itself must not stay checked.
        QVERIFY(!card->isChecked());
    }

    // "Save and exit" of a new macro without a name, or without a mode, stores nothing.
    void createSaveRefusedWithoutNameOrMode_data() {
        QTest::addColumn<QString>("name");
        // The two rows stop in different stages: without a name the editor is still in Naming,
        // with one it has reached ChoosingType.
        QTest::newRow("no name") << QString();
        QTest::newRow("name but no mode") << QStringLiteral("Combo");
    }
    void createSaveRefusedWithoutNameOrMode() {
        QFETCH(QString, name);
        World w;
        w.openCreate();
        if (!name.isEmpty()) {
            QTest::keyClicks(w.editor->nameEntry(), name);
            QTest::keyClick(w.editor->nameEntry(), Qt::Key_Return);
            QCOMPARE(w.editor->stage(), MacroEditor::Stage::ChoosingType);
        }
        // save() is called directly, because the Save button is hidden in these two stages and
        // can't be clicked.
        w.editor->save();
        QVERIFY(w.handed.isEmpty());
        QTest::mouseClick(w.editor->exitButton(), Qt::LeftButton);
        w.chooseExit(MacroExitDialog::Choice::SaveAndExit);
        // With nothing complete to keep, "Save and exit" still closes the editor. It reports the
        // failure and hands no macro over, so `handed` stays empty although `closed` is 1.
        QTRY_COMPARE(w.closed, 1);
        QVERIFY(w.handed.isEmpty());
        QVERIFY(w.toasts(Toast::Status::Error).contains(QStringLiteral("Save fail")));
        QVERIFY(w.toasts(Toast::Status::Success).isEmpty());
    }

    // An opener that refuses the macro leaves the editor unsaved and open, without a success toast.
    void refusedByOpenerStaysUnsaved() {
        World w;
        w.accept = false;
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA"))}));
        // No change has been made, yet Exit asks: an editor that has not been saved since it
        // opened brings up the dialog.
        QTest::mouseClick(w.editor->exitButton(), Qt::LeftButton);
        w.chooseExit(MacroExitDialog::Choice::SaveAndExit);
        QCoreApplication::processEvents();
        QCOMPARE(w.handed.size(), 1);
        QVERIFY(!w.editor->isSaved());
        QCOMPARE(w.closed, 0);
        QVERIFY(w.toasts(Toast::Status::Success).isEmpty());
    }

    void insertFromEitherSide_data() {
        QTest::addColumn<bool>("after");
        QTest::addColumn<int>("menuItem");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("action");
        // menuItem is the place in the menu, position the new item's index. With the buttons on
        // tile 1, "before" puts the item at 1 and moves KeyB to 2, while "after" puts it at 2.
        // Types are 1 for a key, 2 for a pause and 3 for a mouse button.
        QTest::newRow("mouse before") << false << 0 << 1 << 3 << "mousedown";
        QTest::newRow("key before") << false << 1 << 1 << 1 << "keydown";
        QTest::newRow("pause before") << false << 2 << 1 << 2 << "time";
        QTest::newRow("mouse after") << true << 0 << 2 << 3 << "mousedown";
        QTest::newRow("key after") << true << 1 << 2 << 1 << "keydown";
        QTest::newRow("pause after") << true << 2 << 2 << 2 << "time";
    }
    void insertFromEitherSide() {
        QFETCH(bool, after);
        QFETCH(int, menuItem);
        QFETCH(int, position);
        QFETCH(int, type);
        QFETCH(QString, action);
        World w;
        const QList<MacroAction> start{keyItem(QStringLiteral("KeyA")), keyItem(QStringLiteral("KeyB")),
                                       keyItem(QStringLiteral("KeyC"))};
        w.openEdit(macroOf(start));
        w.controlsOn(1);
        QCOMPARE(w.list()->controlledTile(), w.tile(1));
        w.insert(after, menuItem);

        const QList<MacroAction> &now = w.editor->workingCopy().actions;
        QCOMPARE(now.size(), 4);
        QCOMPARE(w.list()->tiles().size(), 4);
        const MacroAction &made = now[position];
        QCOMPARE(made.type, type);
        QCOMPARE(made.action.value_or(QString()), action);
        // 36 characters is the length of a UUID written without braces. The new id must differ
        // from the old ones, because ids are what tell equal steps apart.
        QCOMPARE(made.id.size(), 36);
        QVERIFY(!idsOf(start).contains(made.id));
        if (type == 2) {
            // A new pause holds 0 until its field is committed, and the field opens with the focus
            // so that the number can be typed straight away.
            QCOMPARE(made.delay.value_or(-1), 0);
            QVERIFY(w.tile(position)->isEditing());
            QVERIFY(w.tile(position)->pauseField()->hasFocus());
        } else {
            QCOMPARE(codeOf(made), QString());
            QVERIFY(w.tile(position)->isCapturing());
        }
        // With the new id taken out, the old ids must stand as before. This shows that the insert
        // neither moved nor replaced them.
        QStringList others = idsOf(now);
        others.removeAt(position);
        QCOMPARE(others, idsOf(start));
    }

    void deleteRemovesOnlyThatItem_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("delete button") << false;
        QTest::newRow("Delete key") << true;
    }
    void deleteRemovesOnlyThatItem() {
        QFETCH(bool, byKey);
        World w;
        // The outer two steps hold the same key, so only the ids can show that the middle one went
        // and both of these stayed.
        const QList<MacroAction> start{keyItem(QStringLiteral("KeyA")), MacroItems::pause(30, QString()),
                                       keyItem(QStringLiteral("KeyA"), QStringLiteral("keyup"))};
        w.openEdit(macroOf(start));
        w.controlsOn(1);
        if (byKey)
            QTest::keyClick(w.tile(1), Qt::Key_Delete);
        else
            QTest::mouseClick(w.list()->deleteButton(), Qt::LeftButton);
        QCOMPARE(idsOf(w.editor->workingCopy().actions), QStringList({start[0].id, start[2].id}));
        QCOMPARE(w.list()->tiles().size(), 2);
        // The tile that moved up must show the third item, so the tiles and the working copy still
        // match index by index.
        QCOMPARE(w.tile(1)->item(), start[2]);
    }

    // A tile dragged onto another takes its position; the others shift by one.
    void dragReorders_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("travel"); // pixels moved before the release when dropped on itself
        QTest::addColumn<QList<int>>("order");
        // `order` gives the old indexes in their new sequence. Dragging 0 onto 2 turns A B C D
        // into B C A D; dragging 3 onto 1 gives A D B C.
        QTest::newRow("forward") << 0 << 2 << 0 << QList<int>{1, 2, 0, 3};
        QTest::newRow("backward") << 3 << 1 << 0 << QList<int>{0, 3, 1, 2};
        QTest::newRow("onto itself") << 1 << 1 << 12 << QList<int>{0, 1, 2, 3};
        QTest::newRow("less than 5 px is a click") << 1 << 1 << 3 << QList<int>{0, 1, 2, 3};
    }
    void dragReorders() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, travel);
        QFETCH(QList<int>, order);
        World w;
        const QList<MacroAction> start{keyItem(QStringLiteral("KeyA")), keyItem(QStringLiteral("KeyB")),
                                       keyItem(QStringLiteral("KeyC")), keyItem(QStringLiteral("KeyD"))};
        w.openEdit(macroOf(start));
        MacroTile *source = w.tile(from);
        MacroTile *target = w.tile(to);
        const QPoint grip = source->tileRect().center();
        QTest::mousePress(source, Qt::LeftButton, {}, grip);
        // A tile dropped on itself moves `travel` pixels sideways: 12 is past the 5 px limit and
        // counts as a drag, 3 stays a click. Otherwise the end is the middle of the target, turned
        // into the source's coordinates because the source gets all the mouse events.
        const QPoint end = from == to ? grip + QPoint(travel, 0)
                                      : source->mapFromGlobal(target->mapToGlobal(target->tileRect().center()));
        // The way is walked in four moves, the last one ending on `end`. A press and a release
        // with no move between them would be a click, not a drag.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(source, grip + (end - grip) * step / 4);
        QTest::mouseRelease(source, Qt::LeftButton, {}, end);
        QStringList expected;
        for (int i : order)
            expected << start[i].id;
        QCOMPARE(idsOf(w.editor->workingCopy().actions), expected);
        QStringList shown;
        for (const MacroTile *tile : w.list()->tiles())
            shown << tile->item().id;
        QCOMPARE(shown, expected);
        // The tiles stand in list order on the screen, too.
        for (int i = 1; i < w.list()->tiles().size(); ++i) {
            // Tiles wrap into rows, so the next tile is either lower down or further right in the
            // same row.
            const QRect a = w.tile(i - 1)->geometry(), b = w.tile(i)->geometry();
            QVERIFY(a.top() < b.top() || (a.top() == b.top() && a.left() < b.left()));
        }
    }

    void pauseFieldValues_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave"); // commits by leaving the field instead of Enter
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");
        // `shown` is the text before the commit, `stored` the value after it. Too small, too large
        // and non-digit input is put right while typing: 0 turns into 1, 20000 into 16000, 12abc
        // into 12. An empty field stays empty on screen and becomes 50 only when committed.
        QTest::newRow("0 becomes 1") << "0" << false << "1" << 1;
        QTest::newRow("empty becomes 50") << "" << false << "" << 50;
        QTest::newRow("20000 becomes 16000") << "20000" << false << "16000" << 16000;
        QTest::newRow("number then letters") << "12abc" << false << "12" << 12;
        QTest::newRow("leaving the field stores") << "345" << true << "345" << 345;
    }
    void pauseFieldValues() {
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        World w;
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA"))}));
        w.controlsOn(0);
        // Menu item 2 after tile 0 makes a pause at index 1, with its field open.
        w.insert(true, 2);
        MacroTile *pause = w.tile(1);
        QLineEdit *field = pause->pauseField();
        QVERIFY(field && field->hasFocus());
        QCOMPARE(field->text(), QString());
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
        // What is typed is seen whole: the field holds its text and the caret after it.
        QVERIFY2(field->fontMetrics().horizontalAdvance(shown) < field->contentsRect().width() - 2,
                 qPrintable(QStringLiteral("%1 px for \"%2\"").arg(field->contentsRect().width()).arg(shown)));
        if (leave) {
            // Moving the focus to another tile must store the value just as Enter does. The wait
            // leaves room for a field that closes a little later.
            w.tile(0)->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(!pause->isEditing());
        } else {
            QTest::keyClick(field, Qt::Key_Return);
        }
        QVERIFY(!pause->isEditing());
        // Tile and working copy each hold the item, so both are checked for the new value.
        QCOMPARE(pause->item().delay.value_or(-1), stored);
        QCOMPARE(w.editor->workingCopy().actions.value(1).delay.value_or(-1), stored);
        QVERIFY(w.accessibleName(pause).contains(QString::number(stored)));
    }

    // A new key tile takes the next key by its physical position, told by the native scan code.
    void keyTileCapturesByScanCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("qtKey");
        QTest::newRow("letter") << "KeyQ" << int(Qt::Key_Q);
        // Both Shift keys share one Qt key and so do both sevens, and no modifier is sent. The Qt
        // key alone would give ShiftLeft and Digit7, so these rows pass only if the scan code is
        // read.
        QTest::newRow("right shift") << "ShiftRight" << int(Qt::Key_Shift);
        QTest::newRow("number pad seven") << "Numpad7" << int(Qt::Key_7);
    }
    void keyTileCapturesByScanCode() {
        QFETCH(QString, code);
        QFETCH(int, qtKey);
        World w;
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA"))}));
        w.controlsOn(0);
        // Inserting before tile 0 makes the new tile number 0 and the old one number 1, which
        // takes the focus further down.
        w.insert(false, 1);
        MacroTile *tile = w.tile(0);
        QVERIFY(tile->isCapturing() && tile->hasFocus());
        // QTest::keyClick takes no scan code, so the event is made by hand and sent straight to
        // the tile.
        QKeyEvent press = nativeKey(QEvent::KeyPress, code, qtKey);
        QCoreApplication::sendEvent(tile, &press);
        QVERIFY(!tile->isCapturing());
        QCOMPARE(codeOf(w.editor->workingCopy().actions[0]), code);
        QCOMPARE(w.accessibleName(tile), webCodeToLabel(code) + QStringLiteral(" Press Down"));

        // A click on the label captures again; losing the focus ends it and keeps the key.
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->tileRect().center());
        QVERIFY(tile->isCapturing());
        w.tile(1)->setFocus(Qt::TabFocusReason);
        QVERIFY(!tile->isCapturing());
        QCOMPARE(codeOf(w.editor->workingCopy().actions[0]), code);
    }

    void mouseTileCapturesButton_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        // `number` is the web's button number, not Qt's flag: left, middle, right, back and
        // forward are 0 to 4 here but 1, 4, 2, 8 and 16 in Qt.
        QTest::newRow("left") << int(Qt::LeftButton) << 0 << "Left Button";
        QTest::newRow("middle") << int(Qt::MiddleButton) << 1 << "Middle Button";
        QTest::newRow("right") << int(Qt::RightButton) << 2 << "Right Button";
        QTest::newRow("back") << int(Qt::BackButton) << 3 << "Backward";
        QTest::newRow("forward") << int(Qt::ForwardButton) << 4 << "Forward";
    }
    void mouseTileCapturesButton() {
        QFETCH(int, button);
        QFETCH(int, number);
        QFETCH(QString, name);
        World w;
        // The item starts with its button as text. The isDouble() check below shows that a capture
        // writes a number in its place.
        w.openEdit(macroOf({MacroItems::mouseText(QStringLiteral("0"))}));
        // A click on a chosen button's tile captures again; the next press over it is the answer.
        MacroTile *tile = w.tile(0);
        QVERIFY(!tile->isCapturing());
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->tileRect().center());
        // The click that starts the capture must not count as its answer, which matters in the
        // "left" row, where both presses use the same button.
        QVERIFY(tile->isCapturing());
        QTest::mousePress(tile, Qt::MouseButton(button), {}, tile->tileRect().center());
        QTest::mouseRelease(tile, Qt::MouseButton(button), {}, tile->tileRect().center());
        QVERIFY(!tile->isCapturing());
        const MacroAction &item = w.editor->workingCopy().actions[0];
        QVERIFY(item.webCode && item.webCode->isDouble());
        QCOMPARE(item.webCode->toInt(), number);
        QCOMPARE(w.accessibleName(tile), name + QStringLiteral(" Press Down"));
        // With this policy Qt sends a right press as a mouse event and makes no context menu of
        // it, so the right button can be captured.
        QCOMPARE(tile->contextMenuPolicy(), Qt::PreventContextMenu);
    }

    void directionMarkToggles_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("key press") << 1 << "keydown"
                                   << "keyup";
        QTest::newRow("key release") << 1 << "keyup"
                                     << "keydown";
        QTest::newRow("button press") << 3 << "mousedown"
                                      << "mouseup";
        QTest::newRow("button release") << 3 << "mouseup"
                                        << "mousedown";
    }
    void directionMarkToggles() {
        QFETCH(int, type);
        QFETCH(QString, before);
        QFETCH(QString, after);
        World w;
        const MacroAction item =
            type == 1 ? keyItem(QStringLiteral("KeyA"), before) : MacroItems::mouseNumber(2, before);
        w.openEdit(macroOf({item}));
        MacroTile *tile = w.tile(0);
        MacroDirectionMark *mark = tile->directionMark();
        QVERIFY(mark);
        // The mark stands in the lower half of the tile for a press and in the upper half for a
        // release, so a toggle must also move it across the middle.
        const bool wasBelow = mark->geometry().top() > tile->tileRect().center().y();
        QCOMPARE(wasBelow, before.endsWith(QLatin1String("down")));
        QTest::mouseClick(mark, Qt::LeftButton);
        QCOMPARE(w.editor->workingCopy().actions[0].action.value_or(QString()), after);
        QCOMPARE(mark->geometry().top() > tile->tileRect().center().y(), !wasBelow);
        // From the keyboard too.
        mark->setFocus(Qt::TabFocusReason);
        QTest::keyClick(mark, Qt::Key_Space);
        // The second toggle leads back to the direction the row began with.
        QCOMPARE(w.editor->workingCopy().actions[0].action.value_or(QString()), before);
    }

    void modeFourOnlyWithNewFirmware_data() {
        QTest::addColumn<bool>("modeFour");
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<int>("marked"); // -1: no mode button marked
        // A macro of mode 4 keeps its mode where the firmware doesn't offer it. There is no button
        // for it then, so none is marked (-1).
        QTest::newRow("old firmware, mode 4 kept") << false << 4 << QList<int>{2, 3, 0} << -1;
        QTest::newRow("old firmware, mode 3") << false << 3 << QList<int>{2, 3, 0} << 3;
        QTest::newRow("new firmware, mode 4") << true << 4 << QList<int>{2, 4, 3, 0} << 4;
    }
    void modeFourOnlyWithNewFirmware() {
        QFETCH(bool, modeFour);
        QFETCH(int, type);
        QFETCH(QList<int>, offered);
        QFETCH(int, marked);
        World w(modeFour);
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA"))}, type));
        QCOMPARE(w.editor->typePicker()->offeredTypes(), offered);
        QList<int> buttons;
        int checked = -1;
        // modeButton() gives null for a mode that isn't offered. Asking for all four in display
        // order therefore builds the list of buttons the editor really has.
        for (int t : {2, 4, 3, 0}) {
            if (MacroModeButton *b = w.editor->modeButton(t)) {
                buttons << t;
                QCOMPARE(QAccessible::queryAccessibleInterface(b)->role(), QAccessible::RadioButton);
                if (b->isChecked())
                    checked = t;
            }
        }
        QCOMPARE(buttons, offered);
        QCOMPARE(checked, marked);

        // The macro is changed before the save, and its mode must still go out as it came in, also
        // when it is a 4 without a button.
        w.controlsOn(0);
        w.insert(true, 1);
        QTest::mouseClick(w.editor->saveButton(), Qt::LeftButton);
        QCOMPARE(w.handed.size(), 1);
        QCOMPARE(w.handed[0].type, type);

        // A click on another mode marks that one alone.
        QTest::mouseClick(w.editor->modeButton(0), Qt::LeftButton);
        // Mode 0 is offered in each of the rows, so it can be clicked with either firmware.
        QCOMPARE(w.editor->workingCopy().type, 0);
        for (int t : offered)
            QCOMPARE(w.editor->modeButton(t)->isChecked(), t == 0);
    }

    // After a Save, Exit closes at once, even with changes made since.
    void exitAfterSaveClosesWithoutQuestion() {
        World w;
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA")), keyItem(QStringLiteral("KeyB"))}));
        QTest::mouseClick(w.editor->saveButton(), Qt::LeftButton);
        // This delete comes after the save. `handed` still has one macro with two steps at the
        // end, so the late change is dropped, not handed over.
        w.controlsOn(0);
        QTest::mouseClick(w.list()->deleteButton(), Qt::LeftButton);
        QTest::mouseClick(w.editor->exitButton(), Qt::LeftButton);
        QVERIFY(!w.editor || !w.editor->exitDialog());
        QCOMPARE(w.closed, 1);
        QCOMPARE(w.handed.size(), 1);
        QCOMPARE(w.handed[0].actions.size(), 2);
        // The editor is deleted through deleteLater(). Sending these events here carries that out,
        // so the pointer must be null on the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.editor);
    }

    void exitDialogChoices_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("closed");
        QTest::addColumn<int>("handed");
        // `closed` and `handed` are the expected counts: only the first choice hands the macro
        // over, and only the last keeps the editor open.
        QTest::newRow("save and exit") << int(MacroExitDialog::Choice::SaveAndExit) << 1 << 1;
        QTest::newRow("exit directly") << int(MacroExitDialog::Choice::ExitDirectly) << 1 << 0;
        QTest::newRow("cancel") << int(MacroExitDialog::Choice::Stay) << 0 << 0;
    }
    void exitDialogChoices() {
        QFETCH(int, choice);
        QFETCH(int, closed);
        QFETCH(int, handed);
        World w;
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA"))}));
        QTest::mouseClick(w.editor->exitButton(), Qt::LeftButton);
        QVERIFY(w.editor->exitDialog());
        QVERIFY(w.editor->exitDialog()->isVisible());
        w.chooseExit(MacroExitDialog::Choice(choice));
        QCoreApplication::processEvents();
        QCOMPARE(w.closed, closed);
        QCOMPARE(w.handed.size(), handed);
        if (handed)
            QCOMPARE(w.toasts(Toast::Status::Success), QStringList{QStringLiteral("Save successful")});
        if (!closed) {
            // The dialog may take a moment to go after the click, so it is polled for. The editor
            // under it has to stay.
            QTRY_VERIFY(!w.editor->exitDialog());
            QVERIFY(w.editor->isVisible());
        }
    }

    void resetClearsEventsOnly_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("reset") << true;
        QTest::newRow("cancel") << false;
    }
    void resetClearsEventsOnly() {
        QFETCH(bool, confirm);
        World w;
        // Type 3 and "Mine" differ from the defaults of macroOf(), so a reset that also touched
        // the mode or the name would be noticed.
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA")), keyItem(QStringLiteral("KeyA"), "keyup")}, 3,
                           QStringLiteral("Mine")));
        QTest::mouseClick(w.editor->resetButton(), Qt::LeftButton);
        QFrame *popover = w.editor->resetPopover();
        QVERIFY(popover && popover->isVisible());
        // Both buttons are found by object name. If one is renamed, findChild() returns null and
        // the click below has nothing to act on.
        auto *reset = popover->findChild<QPushButton *>(QStringLiteral("macroResetConfirm"));
        auto *cancel = popover->findChild<QPushButton *>(QStringLiteral("outline"));
        QTest::mouseClick(confirm ? reset : cancel, Qt::LeftButton);
        QTRY_VERIFY(!w.editor->resetPopover());
        QCOMPARE(w.editor->workingCopy().actions.size(), confirm ? 0 : 2);
        QCOMPARE(w.list()->tiles().size(), confirm ? 0 : 2);
        QCOMPARE(w.editor->workingCopy().name, QStringLiteral("Mine"));
        QCOMPARE(w.editor->workingCopy().type, 3);
        QVERIFY(w.handed.isEmpty());
        QCOMPARE(w.toasts(Toast::Status::Success).contains(QStringLiteral("Has been reset")), confirm);
        if (confirm)
            QCOMPARE(w.list()->recordButton()->text(), QStringLiteral("Record"));
    }

    void renameField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("ending"); // 0 Enter, 1 check icon, 2 Escape, 3 cross icon
        QTest::addColumn<QString>("name");
        QTest::newRow("Enter") << "Burst" << 0 << "Burst";
        QTest::newRow("check icon") << "Burst" << 1 << "Burst";
        // Confirming an empty name stores a stand-by name, so the macro does not end up without
        // one.
        QTest::newRow("empty") << "" << 0 << "未命名";
        QTest::newRow("Escape") << "Burst" << 2 << "Old";
        QTest::newRow("cross icon") << "Burst" << 3 << "Old";
    }
    void renameField() {
        QFETCH(QString, typed);
        QFETCH(int, ending);
        QFETCH(QString, name);
        World w;
        w.openEdit(macroOf({}, 2, QStringLiteral("Old")));
        MacroNameField *field = w.editor->nameField();
        QTest::mouseClick(field->pencilButton(), Qt::LeftButton);
        QVERIFY(field->isRenaming());
        QCOMPARE(field->field()->text(), QStringLiteral("Old"));
        QCOMPARE(field->field()->placeholderText(), QStringLiteral("为宏命名"));
        // The field opens with the old name in it. Without clearing it, the typed text would be
        // added to that name.
        field->field()->clear();
        QTest::keyClicks(field->field(), typed);
        switch (ending) {
        case 0:
            QTest::keyClick(field->field(), Qt::Key_Return);
            break;
        case 1:
            QTest::mouseClick(field->confirmButton(), Qt::LeftButton);
            break;
        case 2:
            QTest::keyClick(field->field(), Qt::Key_Escape);
            break;
        default:
            QTest::mouseClick(field->cancelButton(), Qt::LeftButton);
            break;
        }
        QVERIFY(!field->isRenaming());
        // The working copy and the label in the header are set apart from each other, so both are
        // checked, also for the two endings that keep "Old".
        QCOMPARE(w.editor->workingCopy().name, name);
        QCOMPARE(field->name(), name);
        // The overlay is still open: Escape ends renaming only.
        QVERIFY(w.editor->isVisible());
        QCOMPARE(w.closed, 0);
    }

    // Recording through the editor: key events to the window become tiles at once, and the header
    // is locked until Pause.
    void recordingThroughTheEditor_data() {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<int>("pause");
        QTest::newRow("standard delay") << true << 50;
        QTest::newRow("measured") << false << 120;
    }
    void recordingThroughTheEditor() {
        QFETCH(bool, standard);
        QFETCH(int, pause);
        World w;
        w.openEdit(macroOf({}));
        qint64 now = 1000;
        // The test sets the time itself, so measured pauses come out exact. The lambda reads `now`
        // by reference, and adding to the variable moves the clock: in the measured row the press
        // comes at 1300 and the release at 1420, a pause of 120.
        w.editor->setClock([&now] { return now; });
        w.editor->standardDelayBox()->setChecked(standard);
        QPushButton *record = w.list()->recordButton();
        QCOMPARE(record->text(), QStringLiteral("Record"));
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(w.editor->isRecording());
        QCOMPARE(record->text(), QStringLiteral("Pause"));
        // A braced list in a for loop needs one element type, and these widgets are of different
        // classes, hence the casts.
        for (QWidget *locked :
             {static_cast<QWidget *>(w.editor->saveButton()), static_cast<QWidget *>(w.editor->resetButton()),
              static_cast<QWidget *>(w.editor->exitButton()), static_cast<QWidget *>(w.editor->standardDelayBox()),
              static_cast<QWidget *>(w.editor->modeButton(2))})
            QVERIFY(!locked->isEnabled());
        QVERIFY(!w.editor->nameField()->pencilButton()->isVisible());

        // The 300 ms before the first key must not become a pause: the first item recorded is the
        // key press itself.
        now += 300;
        QKeyEvent press = nativeKey(QEvent::KeyPress, QStringLiteral("KeyA"), Qt::Key_A);
        // The list gets the event because there is no tile yet that could. The tile count is
        // checked before the release, which shows that steps appear during the recording and not
        // at its end.
        QCoreApplication::sendEvent(w.list(), &press);
        QCOMPARE(w.list()->tiles().size(), 1);
        now += pause;
        QKeyEvent release = nativeKey(QEvent::KeyRelease, QStringLiteral("KeyA"), Qt::Key_A);
        QCoreApplication::sendEvent(w.list(), &release);

        const QList<MacroAction> &got = w.editor->workingCopy().actions;
        // Two key events make three items. The pause is known only when the release arrives and is
        // put in before it.
        QCOMPARE(got.size(), 3);
        QCOMPARE(w.list()->tiles().size(), 3);
        QCOMPARE(codeOf(got[0]), QStringLiteral("KeyA"));
        QCOMPARE(got[0].action.value_or(QString()), QStringLiteral("keydown"));
        QCOMPARE(got[1].type, 2);
        QCOMPARE(got[1].delay.value_or(-1), pause);
        QCOMPARE(got[2].action.value_or(QString()), QStringLiteral("keyup"));
        QCOMPARE(w.tile(2)->item(), got[2]);

        // The same button ends the recording. As there are steps now, it offers Resume and not
        // Record, and stopping adds no item of its own.
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(!w.editor->isRecording());
        QCOMPARE(record->text(), QStringLiteral("Resume"));
        QVERIFY(w.editor->saveButton()->isEnabled());
        QVERIFY(w.editor->modeButton(2)->isEnabled());
        QVERIFY(w.editor->nameField()->pencilButton()->isVisible());
        QCOMPARE(w.editor->workingCopy().actions.size(), 3);
    }

    // A save counts only when the opener says it is done: until then the header is locked under
    // the turning mark and nothing is said; then either the success toast (and "Save and exit"
    // closes), or, refused, the editor stays open and unsaved and Exit asks again.
    void saveWaitsForTheOpener_data() {
        QTest::addColumn<bool>("exitAfter");
        QTest::addColumn<bool>("taken");
        QTest::newRow("save, taken") << false << true;
        QTest::newRow("save, not taken") << false << false;
        QTest::newRow("save and exit, taken") << true << true;
        QTest::newRow("save and exit, not taken") << true << false;
    }
    void saveWaitsForTheOpener() {
        QFETCH(bool, exitAfter);
        QFETCH(bool, taken);
        World w;
        QVERIFY(w.active);
        // From here on hand() notes the macro and then waits, so the editor can be looked at
        // between the click and the answer.
        w.deferred = true;
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA"))}));
        w.controlsOn(0);
        // Deleting the only step gives the editor unsaved work and leaves the list empty. That
        // empty list is what has to arrive in `handed`.
        QTest::mouseClick(w.list()->deleteButton(), Qt::LeftButton);
        QVERIFY(w.editor->hasUnsavedWork());
        if (exitAfter) {
            QTest::mouseClick(w.editor->exitButton(), Qt::LeftButton);
            w.chooseExit(MacroExitDialog::Choice::SaveAndExit);
        } else {
            QTest::mouseClick(w.editor->saveButton(), Qt::LeftButton);
        }
        QCOMPARE(w.handed.size(), 1);
        QVERIFY(w.editor->isSaving());
        QVERIFY(w.editor->savingMark()->isVisible());
        for (QPushButton *locked : {w.editor->saveButton(), w.editor->resetButton(), w.editor->exitButton()})
            QVERIFY(!locked->isEnabled());
        // Runs what is queued while the answer is still open, so a toast or a close that came too
        // early would show up in the checks below.
        QCoreApplication::processEvents();
        QVERIFY(w.toasts(Toast::Status::Success).isEmpty());
        QVERIFY(!w.editor->isSaved());
        QCOMPARE(w.closed, 0);
        // A second click while it waits hands nothing more over.
        w.editor->save();
        QCOMPARE(w.handed.size(), 1);

        emit w.answer.given(taken);
        // After "Save and exit" the editor may be deleted by now, so the pointer is tested before
        // it is used.
        QTRY_VERIFY(!w.editor || !w.editor->isSaving());
        QCoreApplication::processEvents(); // a close is queued
        QCOMPARE(w.handed[0].actions, QList<MacroAction>());
        QCOMPARE(w.toasts(Toast::Status::Success),
                 taken ? QStringList{QStringLiteral("Save successful")} : QStringList());
        // This reads as (exitAfter && taken) ? 1 : 0. A plain save stays open and a refused one
        // does as well.
        QCOMPARE(w.closed, exitAfter && taken ? 1 : 0);
        // The checks below use the editor, which may no longer exist once it has closed.
        if (w.closed)
            return;
        QCOMPARE(w.editor->isSaved(), taken);
        QCOMPARE(w.editor->hasUnsavedWork(), !taken);
        QVERIFY(!w.editor->isSaving());
        QVERIFY(!w.editor->savingMark()->isVisible());
        QVERIFY(w.editor->saveButton()->isEnabled());
        // Exit shows what the editor remembers: after a save that was taken it closes without a
        // question, after a refused one it asks.
        QTest::mouseClick(w.editor->exitButton(), Qt::LeftButton);
        QCOMPARE(bool(w.editor->exitDialog()), !taken);
        QCoreApplication::processEvents();
        QCOMPARE(w.closed, taken ? 1 : 0);
    }

    // Every text follows the language at once, the tiles' names included.
    void textsFollowTheLanguage() {
        World w;
        // One tile of each kind, because the names are put together differently: button and
        // direction, pause and milliseconds, key label and direction.
        w.openEdit(macroOf({MacroItems::mouseNumber(0), MacroItems::pause(40, QStringLiteral("time")),
                            keyItem(QStringLiteral("KeyA"), QStringLiteral("keyup"))}));
        QCOMPARE(w.accessibleName(w.tile(0)), QStringLiteral("Left Button Press Down"));
        // No events are run after this call, so the texts must have changed by the time it
        // returns.
        w.language.changeLanguage(QStringLiteral("ru_RU"));
        QCOMPARE(w.accessibleName(w.tile(0)), QStringLiteral("Левая кнопка Нажатие"));
        QCOMPARE(w.accessibleName(w.tile(1)), QStringLiteral("Задержка 40 ms"));
        QCOMPARE(w.accessibleName(w.tile(2)), QStringLiteral("A Отпускание"));
        QCOMPARE(w.accessibleName(w.tile(2)->directionMark()), QStringLiteral("Отпускание"));
        QCOMPARE(w.editor->saveButton()->text(), QStringLiteral("Сохранить"));
        // The macro has steps, so this is the word for Resume, not the one for Record.
        QCOMPARE(w.list()->recordButton()->text(), QStringLiteral("Продолжить"));
        QCOMPARE(w.list()->insertAfterButton()->menu()->actions().at(2)->text(), QStringLiteral("Вставить задержку"));
        QCOMPARE(w.editor->modeButton(2)->accessibleName(), QStringLiteral("Повтор при удержании"));
        QCOMPARE(w.accessibleName(w.list()->insertBeforeButton()), QStringLiteral("Вставить перед"));
        QCOMPARE(w.accessibleName(w.list()->insertAfterButton()), QStringLiteral("Вставить после"));
        QCOMPARE(w.accessibleName(w.list()->deleteButton()), QStringLiteral("Удалить"));
    }

    // The overlay covers the window and follows its size.
    // The insert and delete buttons on the focused tile keep off its box (and so its text), and
    // the tiles off each other, after a pause typed there changed the tile's width.
    void controlsKeepOffATileThatChangedWidth_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("after");
        // From 50 to 16000 the text grows from two digits to five, and in the other row it shrinks
        // from five to one, so the tile must change its width both ways.
        QTest::newRow("grows") << 50 << "16000" << 16000;
        QTest::newRow("shrinks") << 16000 << "7" << 7;
    }
    void controlsKeepOffATileThatChangedWidth() {
        QFETCH(int, before);
        QFETCH(QString, typed);
        QFETCH(int, after);
        World w;
        QVERIFY(w.active);
        w.openEdit(macroOf({keyItem(QStringLiteral("KeyA")), MacroItems::pause(before, QString()),
                            keyItem(QStringLiteral("KeyA"), QStringLiteral("keyup"))}));
        MacroTile *pause = w.tile(1);
        pause->setFocus(Qt::TabFocusReason);
        // Enter on a focused pause tile opens its field. What is typed then replaces the old
        // number: "7" over 16000 must give 7, not 160007.
        QTest::keyClick(pause, Qt::Key_Return);
        auto *field = pause->findChild<QLineEdit *>();
        QVERIFY(field && field->hasFocus());
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(pause->item().delay, after);
        // The focus must come back from the field to the tile, since the buttons stay with the
        // focused tile.
        QVERIFY(pause->hasFocus());
        // tileRect() is in the tile's own coordinates. Adding the tile's position gives the
        // parent's coordinates, the ones geometry() uses, so the two can be compared.
        const auto box = [](MacroTile *tile) { return tile->tileRect().translated(tile->pos()); };
        const QRect shown = box(pause);
        // The tile must already have the size its new text asks for. With the old width kept, the
        // overlap checks below would measure a stale layout.
        QCOMPARE(pause->size(), pause->sizeHint());
        for (QWidget *control : {static_cast<QWidget *>(w.list()->insertBeforeButton()),
                                 static_cast<QWidget *>(w.list()->insertAfterButton())}) {
            QVERIFY(control->isVisible());
            QVERIFY2(!control->geometry().intersects(shown), qPrintable(control->objectName()));
        }
        QVERIFY(!pause->geometry().intersects(box(w.tile(0))));
        QVERIFY(!pause->geometry().intersects(box(w.tile(2))));
    }

    void overlayFollowsTheWindow() {
        World w;
        w.openEdit(macroOf({}));
        QCOMPARE(w.editor->geometry(), w.window.rect());
        w.window.resize(1500, 900);
        // No events are run between the resize and this check, so the overlay has to follow within
        // the resize itself.
        QCOMPARE(w.editor->geometry(), QRect(0, 0, 1500, 900));
    }

    // While the editor is open, what lies under it is out of the Tab chain, the pointer's reach and
    // the window's accessibility tree; closing it gives everything back as it was (a control that
    // was disabled before stays so).
    void pageUnderneathIsInert() {
        World w;
        // Gives the window the accessible role checked below; the names of its accessible children
        // are then compared before, during and after the editor.
        accessibility::markAsFrame(&w.window);
        auto *under = new QPushButton(QStringLiteral("Under"), &w.window);
        auto *off = new QPushButton(QStringLiteral("Off"), &w.window);
        off->setEnabled(false);
        // The window is already on screen, and a child added to a shown window stays hidden until
        // it is shown itself.
        under->show();
        off->show();
        // Reads the window's accessible children afresh on each call, as "object name:accessible
        // name". The button has no object name and gives ":Under"; the editor has no accessible
        // name and gives "macroEditor:".
        const auto frameChildren = [&w] {
            QStringList names;
            QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(&w.window);
            for (int i = 0; i < frame->childCount(); ++i)
                names << frame->child(i)->object()->objectName() + QLatin1Char(':') +
                             frame->child(i)->text(QAccessible::Name);
            return names;
        };
        QCOMPARE(QAccessible::queryAccessibleInterface(&w.window)->role(), QAccessible::Window);
        QVERIFY(frameChildren().contains(QStringLiteral(":Under")));

        w.openEdit(macroOf({MacroItems::mouseNumber(0)}));
        QVERIFY(!under->isEnabled());
        // The whole list is compared, so anything else left in the tree beside the editor fails as
        // well.
        QVERIFY2(frameChildren() == QStringList{QStringLiteral("macroEditor:")},
                 qPrintable(frameChildren().join(QLatin1Char(','))));
        w.editor->exitButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40; ++i) {
            // Each Tab goes to the widget that has the focus at that moment, so the walk follows
            // the real chain, and a single step out of the editor fails at once.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(w.editor->isAncestorOf(QApplication::focusWidget()));
        }

        QTest::mouseClick(w.editor->exitButton(), Qt::LeftButton);
        // The dialog is answered if it has come up. Asking for the editor first keeps this line
        // valid even if the click has already closed it.
        if (w.editor && w.editor->exitDialog())
            w.chooseExit(MacroExitDialog::Choice::ExitDirectly);
        QCOMPARE(w.closed, 1);
        QVERIFY(under->isEnabled());
        QVERIFY(!off->isEnabled());
        QVERIFY(frameChildren().contains(QStringLiteral(":Under")));
    }
};

// The moc file included below holds the code for both Q_OBJECT classes here, the signal of Answer
// among it, so it has to come after their definitions.
QTEST_MAIN(TestMacroEditor)
#include "test_macroeditor.moc"
