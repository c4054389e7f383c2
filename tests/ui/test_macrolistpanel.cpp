// The macro tab against a virtual mouse: binding by click, the left-button refusal, the limit of
// 32 macros, deleting through the bin, the memory figure, saving through the editor (with the
// refusal of a list that does not fit, and success said only once the mouse holds the macro), the
// busy mark while the list is written, the draft an unplug leaves and its offer, and the texts in
// another language. What reached the mouse and the store is read back from the firmware and the
// store file.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "protocol/MacroImage.h"
#include "support/Await.h"
#include "ui/PageRig.h"
#include "ui/UiEnvironment.h"
#include "ui/common/ConfirmDialog.h"
#include "ui/common/Router.h"
#include "ui/common/Toast.h"
#include "ui/detail/DetailPage.h"
#include "ui/home/HomePage.h"
#include "ui/macros/KeyCodeNames.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroEventList.h"
#include "ui/macros/MacroExitDialog.h"
#include "ui/macros/MacroItems.h"
#include "ui/macros/MacroModeButton.h"
#include "ui/macros/MacroListPanel.h"
#include "ui/macros/MacroRow.h"
#include "ui/macros/MacroTypePicker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

using Slot = std::array<int, 4>;

Slot slot(const VirtualHidDevice *mouse, int position) {
    const auto &s = mouse->firmware()->keySlots;
    const int at = position * wire::kKeySlotSize;
    return {s[at], s[at + 1], s[at + 2], s[at + 3]};
}

// A macro of `keys` key strokes (down, pause, up): two events each.
Macro macroOf(const QString &name, int type, int keys) {
    Macro m;
    m.name = name;
    m.type = type;
    for (int i = 0; i < keys; ++i) {
        m.actions << MacroItems::key(QStringLiteral("KeyA"), QStringLiteral("keydown"))
                  << MacroItems::pause(30, QString())
                  << MacroItems::key(QStringLiteral("KeyA"), QStringLiteral("keyup"));
    }
    return m;
}

struct Rig {
    explicit Rig(const MacroList &seeded = {}) : context(nullptr, &env.store, &env.language) {
        mouse = env.plug(MouseFirmware::Flavour::Cable);
        connected = connectContext(context);
        if (!seeded.isEmpty())
            context.macro()->setMacroList(seeded);
        panel = new MacroListPanel(&context, &env.language, &window);
        window.resize(420, 800);
        panel->resize(360, 760);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        mouse->clearWritten();
    }
    QStringList toasts() {
        QStringList texts;
        for (Toast *t : Toast::visibleToasts(&window))
            texts << t->title();
        return texts;
    }
    MacroList stored() {
        KeyValueStore reread(env.dir.filePath(QStringLiteral("store.json")));
        return macroListFromJsonText(reread.value(context.macro()->storageKey()).value_or(QString()))
            .value_or(MacroList());
    }
    // Saves `macro` through the editor's Save as if it had been edited there, and waits until the
    // mouse took it or not; whether the editor counts it saved.
    bool saveThrough(MacroEditor *editor, const Macro &macro) {
        editor->setMacro(macro);
        editor->save();
        if (panel->isBusy())
            waitForFlow();
        return editor->isSaved();
    }
    std::optional<MacroDraft> storedDraft() {
        KeyValueStore reread(env.dir.filePath(QStringLiteral("store.json")));
        const auto text = reread.value(QStringLiteral("macro_draft_") + context.deviceId());
        return text ? MacroDraft::fromJsonText(*text) : std::nullopt;
    }
    // What the detail page's going does to the tab: the mouse is gone, and the panel with the page.
    void tearDown() {
        context.disconnectMouse();
        delete panel;
        panel = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The next visit: connected again, and a new tab.
    bool comeBack() {
        connected = connectContext(context);
        panel = new MacroListPanel(&context, &env.language, &window);
        panel->resize(360, 760);
        panel->show();
        return connected;
    }
    // Waits for the panel's save or delete to finish writing; its outcome.
    bool waitForFlow() {
        if (!panel->isBusy())
            return false;
        QSignalSpy finished(panel, &MacroListPanel::flowFinished);
        if (!finished.wait(10000))
            return false;
        return finished.first().first().toBool();
    }

    UiEnvironment env;
    VirtualHidDevice *mouse = nullptr;
    DeviceContext context;
    QWidget window;
    MacroListPanel *panel = nullptr;
    bool connected = false;
    bool exposed = false;
};

} // namespace

class MacroListPanelTest : public QObject {
    Q_OBJECT
private slots:
    void binCanBeUndoneFromItsToast();
    void bindByClick_data();
    void bindByClick();
    void createIsDisabledAtThirtyTwo();
    void binDeletesAndTheFigureFollows();
    void createSaveStoresUploadsAndLaterSavesReplace();
    void saveThatDoesNotFitIsRefused();
    void textsFollowTheLanguage();
    void failedWriteIsToldInTheUiLanguage_data();
    void failedWriteIsToldInTheUiLanguage();
    void saveIsToldOnceTheMouseHoldsIt_data();
    void saveIsToldOnceTheMouseHoldsIt();
    void busyLocksCreateEditAndDelete_data();
    void busyLocksCreateEditAndDelete();
    void draftIsKeptAndOffered_data();
    void draftIsKeptAndOffered();
    void unplugOfTheDetailPageKeepsTheDraft();
};

void MacroListPanelTest::bindByClick_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("toast");
    QTest::newRow("right button") << 1 << true << QString();
    QTest::newRow("side button") << 3 << true << QString();
    QTest::newRow("left button refused") << 0 << false << QStringLiteral("Left button modification not allowed");
}

// A click binds the macro at its position in its mode; no confirmation is shown. The left button
// is refused with a toast and nothing is written.
void MacroListPanelTest::bindByClick() {
    QFETCH(int, selected);
    QFETCH(bool, bound);
    QFETCH(QString, toast);
    Rig rig({macroOf(QStringLiteral("first"), 0, 1), macroOf(QStringLiteral("second"), 3, 1)});
    QVERIFY(rig.connected && rig.exposed);
    const Slot before = slot(rig.mouse, selected);
    rig.context.setSelKeyIndex(selected);
    QCOMPARE(rig.panel->rows().size(), 2);
    QTest::mouseClick(rig.panel->rows()[1]->nameButton(), Qt::LeftButton);
    drainQueue(rig.context);
    if (bound) {
        QCOMPARE(slot(rig.mouse, selected), (Slot{112, 1, 0, 3}));
        QCOMPARE(rig.context.mouseKeys()[selected].keyName, QStringLiteral("second"));
        QVERIFY(rig.toasts().isEmpty());
    } else {
        QCOMPARE(slot(rig.mouse, selected), before);
        QCOMPARE(stateChangingWrites(rig.mouse), 0);
        QCOMPARE(rig.toasts(), QStringList{toast});
    }
}

// The bin asks nothing, and its toast's Undo puts back what it took: the macro in the store and
// in the mouse's memory, and the button that played it.
void MacroListPanelTest::binCanBeUndoneFromItsToast() {
    const MacroList seeded{macroOf(QStringLiteral("first"), 2, 1), macroOf(QStringLiteral("second"), 3, 2)};
    Rig rig(seeded);
    QVERIFY(rig.connected && rig.exposed);
    rig.context.setSelKeyIndex(3);
    QTest::mouseClick(rig.panel->rows()[0]->nameButton(), Qt::LeftButton);
    drainQueue(rig.context);
    QCOMPARE(slot(rig.mouse, 3), (Slot{112, 0, 0, 2}));
    QVERIFY(await(DeviceContext::uploadMacros(rig.context.connectedMouse(), seeded)).ok());

    QTest::mouseClick(rig.panel->rows()[0]->deleteButton(), Qt::LeftButton);
    QVERIFY(rig.waitForFlow());
    QCOMPARE(rig.stored().size(), 1);
    QCOMPARE(slot(rig.mouse, 3), (Slot{32, 8, 0, 0}));
    QCOMPARE(rig.toasts(), QStringList{QStringLiteral("Deleted")});
    auto *undo = Toast::visibleToasts(&rig.window).first()->findChild<QPushButton *>(QStringLiteral("toastAction"));
    QVERIFY(undo);
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
    // The toast grows for its action: the title is shown whole, beside the action.
    Toast *toast = Toast::visibleToasts(&rig.window).first();
    QLabel *title = toast->findChild<QLabel *>();
    QVERIFY(undo->isVisible());
    QVERIFY(title->width() >= title->sizeHint().width());
    QVERIFY(title->geometry().right() < undo->geometry().left());

    QTest::mouseClick(undo, Qt::LeftButton);
    QVERIFY(rig.waitForFlow());
    QCOMPARE(rig.stored(), seeded);
    QCOMPARE(rig.panel->rows().size(), 2);
    const QByteArray image = MacroImage::encode(seeded).value();
    const auto &memory = rig.mouse->firmware()->macroMemory;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(memory.data()), image.size()), image);
    QCOMPARE(slot(rig.mouse, 3), (Slot{112, 0, 0, 2}));
    QCOMPARE(rig.context.mouseKeys().at(3).keyName, QStringLiteral("first"));
}

void MacroListPanelTest::createIsDisabledAtThirtyTwo() {
    MacroList full;
    for (int i = 0; i < MacroImage::kMaxMacros; ++i)
        full << macroOf(QStringLiteral("m%1").arg(i), 0, 0);
    Rig rig(full);
    QVERIFY(rig.connected && rig.exposed);
    QVERIFY(!rig.panel->createButton()->isEnabled());
    QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
    QVERIFY(!rig.panel->editor());

    QTest::mouseClick(rig.panel->rows().last()->deleteButton(), Qt::LeftButton);
    QVERIFY(rig.waitForFlow());
    QCOMPARE(rig.stored().size(), MacroImage::kMaxMacros - 1);
    QVERIFY(rig.panel->createButton()->isEnabled());
}

// The bin removes the macro from the list, the rows and the store; the figure under "Create
// macro" follows, and the mouse's memory holds the list that is left.
void MacroListPanelTest::binDeletesAndTheFigureFollows() {
    Rig rig({macroOf(QStringLiteral("one"), 0, 2), macroOf(QStringLiteral("two"), 2, 3)});
    QVERIFY(rig.connected && rig.exposed);
    QVERIFY2(rig.panel->memoryGauge()->text().contains(QStringLiteral("10 of 495")),
             qPrintable(rig.panel->memoryGauge()->text()));
    QTest::mouseClick(rig.panel->rows()[0]->deleteButton(), Qt::LeftButton);
    QVERIFY(rig.waitForFlow());
    QCOMPARE(rig.panel->rows().size(), 1);
    QCOMPARE(rig.panel->rows()[0]->nameButton()->macroName(), QStringLiteral("two"));
    QCOMPARE(rig.stored().size(), 1);
    QVERIFY2(rig.panel->memoryGauge()->text().contains(QStringLiteral("6 of 495")),
             qPrintable(rig.panel->memoryGauge()->text()));
    const QByteArray image = MacroImage::encode(rig.stored()).value();
    const auto &memory = rig.mouse->firmware()->macroMemory;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(memory.data()), image.size()), image);
}

// Each save of one create-mode editor reaches the store and the mouse: the first appends, the
// later ones replace that same macro.
void MacroListPanelTest::createSaveStoresUploadsAndLaterSavesReplace() {
    Rig rig({macroOf(QStringLiteral("kept"), 0, 1)});
    QVERIFY(rig.connected && rig.exposed);
    QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
    MacroEditor *editor = rig.panel->editor();
    QVERIFY(editor);
    QVERIFY(rig.saveThrough(editor, macroOf(QStringLiteral("new"), 2, 1)));
    QCOMPARE(rig.stored().size(), 2);
    QCOMPARE(rig.stored()[1].name, QStringLiteral("new"));
    const int commits = rig.mouse->firmware()->macroCommits;
    QVERIFY(commits > 0);

    QVERIFY(rig.saveThrough(editor, macroOf(QStringLiteral("renamed"), 3, 2)));
    QCOMPARE(rig.stored().size(), 2);
    QCOMPARE(rig.stored()[1].name, QStringLiteral("renamed"));
    QCOMPARE(rig.mouse->firmware()->macroCommits, commits + 1);
    const QByteArray image = MacroImage::encode(rig.stored()).value();
    const auto &memory = rig.mouse->firmware()->macroMemory;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(memory.data()), image.size()), image);
}

// A list beyond the memory's 495 events is refused with the figure, before anything is stored or
// sent; the editor stays open with its work.
void MacroListPanelTest::saveThatDoesNotFitIsRefused() {
    Rig rig({macroOf(QStringLiteral("big"), 0, 240)});
    QVERIFY(rig.connected && rig.exposed);
    QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
    MacroEditor *editor = rig.panel->editor();
    QVERIFY(editor);
    QVERIFY(!rig.saveThrough(editor, macroOf(QStringLiteral("too much"), 0, 10)));
    QVERIFY(!rig.panel->isBusy());
    QCOMPARE(rig.stored().size(), 1);
    QCOMPARE(stateChangingWrites(rig.mouse), 0);
    const QStringList toasts = rig.toasts();
    QVERIFY2(toasts.size() == 1 && toasts[0].contains(QStringLiteral("500")) &&
                 toasts[0].contains(QStringLiteral("495")),
             qPrintable(toasts.join(QLatin1Char('|'))));
    QVERIFY(rig.panel->editor());
}

void MacroListPanelTest::textsFollowTheLanguage() {
    Rig rig({macroOf(QStringLiteral("one"), 0, 1)});
    QVERIFY(rig.connected);
    const QString english = rig.panel->createButton()->text();
    QCOMPARE(english, QStringLiteral("Create macro"));
    QVERIFY(rig.env.language.changeLanguage(QStringLiteral("fr_FR")));
    QVERIFY(rig.panel->createButton()->text() != english);
    QCOMPARE(rig.panel->createButton()->text(), rig.env.language.t(QStringLiteral("newMacro")));
    QCOMPARE(rig.panel->memoryGauge()->text(),
             rig.env.language.t(QStringLiteral("macroMemoryUse")).arg(2).arg(495).arg(1).arg(32));
    QVERIFY(
        rig.panel->rows()[0]->editButton()->accessibleName().startsWith(rig.env.language.t(QStringLiteral("edit"))));
}

void MacroListPanelTest::failedWriteIsToldInTheUiLanguage_data() {
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<QString>("textKey");
    QTest::newRow("not written") << false << QStringLiteral("macroUploadFail");
    QTest::newRow("not held as sent") << true << QStringLiteral("macroVerifyFail");
}

// A delete whose upload the mouse does not take, or holds differently, is said in an error toast
// in the UI language; the list on the computer keeps the change.
void MacroListPanelTest::failedWriteIsToldInTheUiLanguage() {
    QFETCH(bool, corrupt);
    QFETCH(QString, textKey);
    Rig rig({macroOf(QStringLiteral("one"), 0, 1), macroOf(QStringLiteral("two"), 0, 1)});
    QVERIFY(rig.connected && rig.exposed);
    QVERIFY(rig.env.language.changeLanguage(QStringLiteral("ru_RU")));
    if (corrupt)
        rig.mouse->firmware()->corruptMacroAt = 0;
    else
        rig.mouse->failChangingWrites = true;
    QTest::mouseClick(rig.panel->rows()[0]->deleteButton(), Qt::LeftButton);
    QVERIFY(!rig.waitForFlow());
    QCOMPARE(rig.stored().size(), 1);
    const QList<Toast *> toasts = Toast::visibleToasts(&rig.window);
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts[0]->status(), Toast::Status::Error);
    QCOMPARE(toasts[0]->title(), rig.env.language.t(textKey));
}

void MacroListPanelTest::saveIsToldOnceTheMouseHoldsIt_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("andExit");
    QTest::addColumn<QString>("error"); // the error toast's text key; none: success
    QTest::newRow("save") << QString() << false << QString();
    QTest::newRow("save, writes fail") << "fail-writes" << false << "macroUploadFail";
    QTest::newRow("save, held differently") << "corrupt" << false << "macroVerifyFail";
    QTest::newRow("save and exit") << QString() << true << QString();
    QTest::newRow("save and exit, writes fail") << "fail-writes" << true << "macroUploadFail";
}

// "Save successful" only once the mouse holds the macro as sent; until then nothing is said. A save
// the mouse did not take leaves the editor open and unsaved with the error toast, so that Exit
// asks again; "Save and exit" closes only after a save the mouse took.
void MacroListPanelTest::saveIsToldOnceTheMouseHoldsIt() {
    QFETCH(QString, fault);
    QFETCH(bool, andExit);
    QFETCH(QString, error);
    Rig rig({macroOf(QStringLiteral("one"), 0, 1), macroOf(QStringLiteral("two"), 2, 1)});
    QVERIFY(rig.connected && rig.exposed);
    rig.mouse->failChangingWrites = fault == QLatin1String("fail-writes");
    if (fault == QLatin1String("corrupt"))
        rig.mouse->firmware()->corruptMacroAt = 70;
    QTest::mouseClick(rig.panel->rows()[1]->editButton(), Qt::LeftButton);
    QPointer<MacroEditor> editor = rig.panel->editor();
    QVERIFY(editor);
    const Macro edited = macroOf(QStringLiteral("two"), 3, 2);
    editor->setMacro(edited);
    if (andExit) {
        QTest::mouseClick(editor->exitButton(), Qt::LeftButton);
        QVERIFY(editor->exitDialog());
        QTest::mouseClick(editor->exitDialog()->saveExitButton(), Qt::LeftButton);
    } else {
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    }
    // On its way to the mouse: the editor waits and nothing is said yet.
    QVERIFY(rig.panel->isBusy());
    QVERIFY(editor->isSaving());
    QVERIFY(rig.toasts().isEmpty());

    QCOMPARE(rig.waitForFlow(), error.isEmpty());
    // The list on the computer keeps the macro either way.
    QCOMPARE(rig.stored().value(1), edited);
    const QList<Toast *> toasts = Toast::visibleToasts(&rig.window);
    QCOMPARE(toasts.size(), 1);
    if (error.isEmpty()) {
        QCOMPARE(toasts[0]->status(), Toast::Status::Success);
        QCOMPARE(toasts[0]->title(), QStringLiteral("Save successful"));
        const QByteArray image = MacroImage::encode(rig.stored()).value();
        const auto &memory = rig.mouse->firmware()->macroMemory;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(memory.data()), image.size()), image);
        if (!andExit) {
            QVERIFY(editor->isSaved());
            QTest::mouseClick(editor->exitButton(), Qt::LeftButton);
        }
        QTRY_VERIFY(!rig.panel->editor());
        return;
    }
    QCOMPARE(toasts[0]->status(), Toast::Status::Error);
    QCOMPARE(toasts[0]->title(), rig.env.language.t(error));
    QCoreApplication::processEvents();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(rig.panel->editor(), editor.data());
    QVERIFY(!editor->isSaved());
    QVERIFY(!editor->isSaving());
    QTest::mouseClick(editor->exitButton(), Qt::LeftButton);
    QVERIFY(editor->exitDialog());
}

void MacroListPanelTest::busyLocksCreateEditAndDelete_data() {
    QTest::addColumn<QString>("flow");
    QTest::newRow("delete") << "delete";
    QTest::newRow("save") << "save";
    QTest::newRow("upload done again at connect") << "again";
}

// While the list is on its way to the mouse, Create, Edit and Delete are disabled under the busy
// mark (a click does nothing); they come back when the flow ends.
void MacroListPanelTest::busyLocksCreateEditAndDelete() {
    QFETCH(QString, flow);
    Rig rig({macroOf(QStringLiteral("one"), 0, 1), macroOf(QStringLiteral("two"), 2, 1),
             macroOf(QStringLiteral("three"), 3, 1)});
    QVERIFY(rig.connected && rig.exposed);
    QVERIFY(!rig.panel->busyMark()->isVisible());
    QVERIFY(rig.panel->createButton()->isEnabled());
    // A slow mouse keeps the flow under way while the tab is looked at.
    rig.mouse->latencyMs = 40;
    int expectedSize = 3;
    std::optional<QCoro::Task<Result<bool>>> reconnect;
    if (flow == QLatin1String("delete")) {
        QTest::mouseClick(rig.panel->rows()[0]->deleteButton(), Qt::LeftButton);
        expectedSize = 2;
    } else if (flow == QLatin1String("save")) {
        QTest::mouseClick(rig.panel->rows()[1]->editButton(), Qt::LeftButton);
        QVERIFY(rig.panel->editor());
        rig.panel->editor()->setMacro(macroOf(QStringLiteral("two"), 0, 3));
        rig.panel->editor()->save();
    } else {
        rig.context.macro()->markUploadPending(rig.context.mouseKeys());
        reconnect.emplace(rig.context.connectMouse(kVendorInterface, QString()));
        QTRY_VERIFY(rig.context.isUploadingMacros());
    }

    QVERIFY(rig.panel->isBusy());
    QVERIFY(rig.panel->busyMark()->isVisible());
    QCOMPARE(rig.panel->busyMark()->accessibleName(), QStringLiteral("Writing the macros to the mouse…"));
    QVERIFY(!rig.panel->createButton()->isEnabled());
    QCOMPARE(rig.panel->rows().size(), expectedSize);
    for (MacroRow *row : rig.panel->rows()) {
        QVERIFY(!row->editButton()->isEnabled());
        QVERIFY(!row->deleteButton()->isEnabled());
    }
    QTest::mouseClick(rig.panel->rows().last()->deleteButton(), Qt::LeftButton);
    if (!rig.panel->editor()) {
        QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
        QVERIFY(!rig.panel->editor());
    }

    if (reconnect) {
        QVERIFY(await(std::move(*reconnect)).ok());
        QTRY_VERIFY(!rig.panel->isBusy());
    } else {
        QVERIFY(rig.waitForFlow());
    }
    // The saved editor is left; while it is open, the panel under it is out of reach anyway.
    if (rig.panel->editor()) {
        QTest::mouseClick(rig.panel->editor()->exitButton(), Qt::LeftButton);
        QTRY_VERIFY(!rig.panel->editor());
    }
    QVERIFY(!rig.panel->busyMark()->isVisible());
    QVERIFY(rig.panel->createButton()->isEnabled());
    for (MacroRow *row : rig.panel->rows()) {
        QVERIFY(row->editButton()->isEnabled());
        QVERIFY(row->deleteButton()->isEnabled());
    }
    QCOMPARE(rig.stored().size(), expectedSize);
    const QByteArray image = MacroImage::encode(rig.stored()).value();
    const auto &memory = rig.mouse->firmware()->macroMemory;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(memory.data()), image.size()), image);
}

void MacroListPanelTest::draftIsKeptAndOffered_data() {
    QTest::addColumn<int>("edit");       // the row opened with the pencil; -1: "Create macro"
    QTest::addColumn<bool>("recording"); // still recording when the tab goes
    QTest::addColumn<QString>("answer"); // to the question on the next opening
    QTest::newRow("new macro, restored") << -1 << false << "restore";
    QTest::newRow("new macro while recording, restored") << -1 << true << "restore";
    QTest::newRow("stored macro, restored") << 1 << false << "restore";
    QTest::newRow("stored macro, discarded") << 1 << false << "discard";
    QTest::newRow("new macro, question closed with Esc") << -1 << false << "escape";
}

// An editor whose tab goes away unsaved (the mouse unplugged) leaves its working copy as the
// product's draft, and says so. The next opening of the editor asks first: restoring opens the
// draft where it was (a stored macro in its place), and saving it stores it there and drops the
// draft; discarding drops it and opens what was asked for; Esc leaves both as they are.
void MacroListPanelTest::draftIsKeptAndOffered() {
    QFETCH(int, edit);
    QFETCH(bool, recording);
    QFETCH(QString, answer);
    const MacroList seeded{macroOf(QStringLiteral("one"), 0, 1), macroOf(QStringLiteral("two"), 2, 1)};
    Rig rig(seeded);
    QVERIFY(rig.connected && rig.exposed);
    if (edit >= 0)
        QTest::mouseClick(rig.panel->rows()[edit]->editButton(), Qt::LeftButton);
    else
        QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
    QPointer<MacroEditor> editor = rig.panel->editor();
    QVERIFY(editor);
    if (edit < 0) {
        QTest::keyClicks(editor->nameEntry(), QStringLiteral("fresh"));
        QTest::keyClick(editor->nameEntry(), Qt::Key_Return);
        QTest::mouseClick(editor->typePicker()->card(3), Qt::LeftButton);
    }
    if (recording) {
        QTest::mouseClick(editor->eventList()->recordButton(), Qt::LeftButton);
        QVERIFY(editor->isRecording());
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_B, Qt::NoModifier, KeyCodeNames::evdevOf(QStringLiteral("KeyB")), 0, 0);
            QCoreApplication::sendEvent(editor->eventList(), &key);
        }
    } else {
        Macro changed = editor->workingCopy();
        changed.actions << MacroItems::key(QStringLiteral("KeyC"), QStringLiteral("keydown"))
                        << MacroItems::key(QStringLiteral("KeyC"), QStringLiteral("keyup"));
        editor->setMacro(changed);
    }
    const Macro work = editor->workingCopy();
    QCOMPARE(work.actions.size(), edit >= 0 ? 5 : (recording ? 3 : 2));
    QCOMPARE(rig.storedDraft(), std::nullopt);

    rig.tearDown();
    QVERIFY(!editor);
    MacroDraft expected{work, std::nullopt, std::nullopt};
    if (edit >= 0) {
        expected.position = edit;
        expected.stored = seeded[edit];
    }
    QCOMPARE(rig.storedDraft(), std::optional<MacroDraft>(expected));
    QCOMPARE(rig.toasts(), QStringList{QStringLiteral("The unsaved macro was kept as a draft")});
    QCOMPARE(rig.stored(), seeded);

    QVERIFY(rig.comeBack());
    QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
    ConfirmDialog *question = rig.panel->draftQuestion();
    QVERIFY(question && question->isVisible());
    QVERIFY(!rig.panel->editor());
    QCOMPARE(question->title(), QStringLiteral("Restore the unsaved macro?"));
    QVERIFY2(question->body().contains(work.name), qPrintable(question->body()));
    QCOMPARE(question->cancelButton()->text(), QStringLiteral("Restore"));
    QCOMPARE(question->actionButton()->text(), QStringLiteral("Discard"));

    if (answer == QLatin1String("escape")) {
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!rig.panel->draftQuestion());
        QVERIFY(!rig.panel->editor());
        QCOMPARE(rig.storedDraft(), std::optional<MacroDraft>(expected));
        return;
    }
    if (answer == QLatin1String("discard")) {
        QTest::mouseClick(question->actionButton(), Qt::LeftButton);
        QVERIFY(rig.panel->editor());
        QCOMPARE(rig.panel->editor()->mode(), MacroEditor::Mode::Create);
        QCOMPARE(rig.panel->editor()->stage(), MacroEditor::Stage::Naming);
        QCOMPARE(rig.storedDraft(), std::nullopt);
        QCOMPARE(rig.stored(), seeded);
        return;
    }
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    editor = rig.panel->editor();
    QVERIFY(editor);
    QCOMPARE(editor->mode(), edit >= 0 ? MacroEditor::Mode::Edit : MacroEditor::Mode::Create);
    QCOMPARE(editor->workingCopy(), work);
    QVERIFY(editor->hasUnsavedWork());
    QVERIFY(!editor->isRecording());
    // Kept until it is saved.
    QVERIFY(rig.storedDraft());
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QVERIFY(rig.waitForFlow());
    MacroList list = seeded;
    if (edit >= 0)
        list[edit] = work;
    else
        list << work;
    QCOMPARE(rig.stored(), list);
    QCOMPARE(rig.storedDraft(), std::nullopt);
}

// The whole way: the detail page with an open editor goes back to the home page when its mouse is
// unplugged, and the editor's work stays as the draft.
void MacroListPanelTest::unplugOfTheDetailPageKeepsTheDraft() {
    UiEnvironment env;
    KeyValueStore::setInstancePath(env.store.filePath());
    VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
    QWidget host;
    Router router(&host, [&env](Router &r, const QString &address) -> QWidget * {
        if (address == QLatin1String("/"))
            return new HomePage(&r, &env.language);
        return new DetailPage(&r, &env.language, Router::productNameOf(address));
    });
    host.resize(1200, 800);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    router.navigate(QStringLiteral("/"));
    router.navigate(Router::detailAddress(QStringLiteral("Gaming Mouse KV20")));
    auto *page = qobject_cast<DetailPage *>(router.currentPage());
    QVERIFY(page);
    QTRY_VERIFY(page->context()->deviceStatus() && page->context()->macro()->isLoaded());
    // The macro tab is there while a button is selected.
    page->context()->setSelKeyIndex(1);
    QPointer<MacroListPanel> panel = page->findChild<MacroListPanel *>();
    QVERIFY(panel);
    panel->createButton()->click();
    QVERIFY(panel->editor());
    const Macro work = macroOf(QStringLiteral("unplugged"), 2, 2);
    panel->editor()->setMacro(work);

    env.hid.unplug(mouse);
    QTRY_VERIFY(qobject_cast<HomePage *>(router.currentPage()));
    QTRY_VERIFY(!panel);
    KeyValueStore reread(env.dir.filePath(QStringLiteral("store.json")));
    const auto text = reread.value(QStringLiteral("macro_draft_Gaming Mouse KV20"));
    QVERIFY(text);
    QCOMPARE(MacroDraft::fromJsonText(*text), std::optional<MacroDraft>(MacroDraft{work, std::nullopt, std::nullopt}));
    QStringList told;
    for (Toast *t : Toast::visibleToasts(&host))
        told << t->title();
    QVERIFY2(told.contains(QStringLiteral("The unsaved macro was kept as a draft")), qPrintable(told.join('|')));
}

QTEST_MAIN(MacroListPanelTest)
#include "test_macrolistpanel.moc"
