// The macro tab against a virtual mouse: binding by click, the left-button refusal, the limit of
// 32 macros, deleting through the bin, the memory figure, saving through the editor (with the
// refusal of a list that does not fit) and the texts in another language. What reached the mouse
// and the store is read back from the firmware and the store file.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "protocol/MacroImage.h"
#include "support/Await.h"
#include "ui/PageRig.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Toast.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroItems.h"
#include "ui/macros/MacroListPanel.h"
#include "ui/macros/MacroRow.h"

#include <QLabel>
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

// Saves `macro` through the editor's Save as if it had been edited there; whether the opener took it.
bool saveThrough(MacroEditor *editor, const Macro &macro) {
    editor->setMacro(macro);
    editor->save();
    return editor->isSaved();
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
    void bindByClick_data();
    void bindByClick();
    void createIsDisabledAtThirtyTwo();
    void binDeletesAndTheFigureFollows();
    void createSaveStoresUploadsAndLaterSavesReplace();
    void saveThatDoesNotFitIsRefused();
    void textsFollowTheLanguage();
    void failedWriteIsToldInTheUiLanguage_data();
    void failedWriteIsToldInTheUiLanguage();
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
    QVERIFY(saveThrough(editor, macroOf(QStringLiteral("new"), 2, 1)));
    QVERIFY(rig.waitForFlow());
    QCOMPARE(rig.stored().size(), 2);
    QCOMPARE(rig.stored()[1].name, QStringLiteral("new"));
    const int commits = rig.mouse->firmware()->macroCommits;
    QVERIFY(commits > 0);

    QVERIFY(saveThrough(editor, macroOf(QStringLiteral("renamed"), 3, 2)));
    QVERIFY(rig.waitForFlow());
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
    QVERIFY(!saveThrough(editor, macroOf(QStringLiteral("too much"), 0, 10)));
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

QTEST_MAIN(MacroListPanelTest)
#include "test_macrolistpanel.moc"
