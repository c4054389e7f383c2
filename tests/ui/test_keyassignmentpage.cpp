// The key assignment page against virtual mice: functions dropped on the hotspots, the left
// button's refusal, restoring one button or all of them, the labels in each language, the hidden
// scroll entries, the way in from the keyboard and a screen reader, and what Esc closes.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "support/Await.h"
#include "ui/UiEnvironment.h"
#include "ui/common/KeyPayload.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/keys/FunctionPalette.h"
#include "ui/keys/FunctionPanel.h"
#include "ui/keys/Hotspot.h"
#include "ui/keys/KeyAssignmentPage.h"
#include "ui/keys/KeyPictureArea.h"
#include "ui/keys/PaletteItem.h"
#include "ui/keys/ResetKeysDialog.h"
#include "ui/keys/RestorePopover.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDropEvent>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kProfilesPrefix = QStringLiteral("tv_mouse_profiles_");
using Slot = std::array<int, 4>;

struct Setup {
    explicit Setup(UiEnvironment &env) : context(nullptr, &env.store, &env.language), page(&context, &env.language) {
        page.resize(1100, 700);
    }
    bool connect() {
        const auto connected = await(context.connectMouse(kVendorInterface, QString()));
        return connected.ok() && connected.value() && !context.mouseKeys().isEmpty();
    }
    DeviceContext context;
    KeyAssignmentPage page;
};

Slot slot(const VirtualHidDevice *mouse, int position) {
    const auto &s = mouse->firmware()->keySlots;
    const int at = position * wire::kKeySlotSize;
    return {s[at], s[at + 1], s[at + 2], s[at + 3]};
}

void setSlot(VirtualHidDevice *mouse, int position, Slot value) {
    for (int i = 0; i < wire::kKeySlotSize; ++i)
        mouse->firmware()->keySlots[position * wire::kKeySlotSize + i] = quint8(value[i]);
}

Slot actionOf(const MouseKey &key) {
    return {key.action.type, key.action.code1, key.action.code2, key.action.code3};
}

// Everything queued before now has reached the mouse once a query queued behind it is answered.
void drainQueue(DeviceContext &context) {
    QVERIFY(context.connectedMouse());
    await(context.connectedMouse()->getVersionInfo());
}

int stateChangingWrites(const VirtualHidDevice *mouse) {
    int n = 0;
    for (const auto &w : mouse->written())
        if (MouseFirmware::changesState(w.reportId, w.data))
            ++n;
    return n;
}

std::optional<Profile> storedSelectedProfile(UiEnvironment &env, const DeviceContext &context) {
    KeyValueStore reread(env.dir.filePath(QStringLiteral("store.json")));
    const auto text = reread.value(kProfilesPrefix + context.profile()->productName());
    if (!text)
        return std::nullopt;
    const auto list = profileListFromJsonText(*text);
    if (!list || context.profileIndex() >= list->size())
        return std::nullopt;
    return list->at(context.profileIndex());
}

QMimeData *payload(const QString &json) {
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(KeyPayload::kMimeType), json.toUtf8());
    return data;
}

// A drop as the window's drag handling hands it to the hotspot under a released item: enter,
// then drop. (The application refuses drop events that no drag manager announced, so they go to
// the widget's own handler.)
void dropOn(Hotspot *hotspot, const QMimeData *data) {
    QObject *target = hotspot;
    const QPoint at = hotspot->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    target->event(&enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    target->event(&drop);
}

void hover(QWidget *w) {
    QEnterEvent enter(QPointF(w->rect().center()), w->mapTo(w->window(), QPointF(w->rect().center())),
                      w->mapToGlobal(QPointF(w->rect().center())));
    QCoreApplication::sendEvent(w, &enter);
}

QStringList toastTitles(QWidget *window) {
    QStringList titles;
    for (Toast *t : Toast::visibleToasts(window))
        titles << t->title();
    return titles;
}

QJsonObject layoutEntry(const QString &keyName, int dotLeft, int dotTop) {
    return QJsonObject{{"keyName", keyName}, {"keyLeft", 290},   {"keyRight", QJsonValue()}, {"keyTop", 300},
                       {"line1Left", 150},   {"line1Top", 320},  {"line1Width", 140},        {"line2Left", 140},
                       {"line2Top", 330},    {"line2Width", 30}, {"line2Rotate", 30},        {"keyDotLeft", dotLeft},
                       {"keyDotTop", dotTop}};
}

} // namespace

class KeyAssignmentPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // The left button keeps its function whatever is dropped on it, even something that is not a
    // function at all: the refusal comes first.
    void dropOnLeftButtonIsRefused_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("a function") << R"({"type":32,"keyName":"rightButton","code1":2,"code2":0,"code3":0})";
        QTest::newRow("no function") << "not json";
    }
    void dropOnLeftButtonIsRefused() {
        QFETCH(QString, json);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        const QList<MouseKey> before = s.context.mouseKeys();
        mouse->clearWritten();

        std::unique_ptr<QMimeData> data(payload(json));
        dropOn(s.page.hotspot(0), data.get());
        drainQueue(s.context);
        QCOMPARE(toastTitles(&s.page), QStringList{"Left button modification not allowed"});
        QCOMPARE(stateChangingWrites(mouse), 0);
        QVERIFY(s.context.mouseKeys() == before);
        QCOMPARE(slot(mouse, 0), (Slot{32, 1, 0, 0}));
    }

    // A drop on another button assigns it there, on the mouse and in the stored profile, and
    // leaves the selected button selected. A macro is named as it is, anything else translated.
    void dropAssignsTheTarget_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("json");
        QTest::addColumn<Slot>("action");
        QTest::addColumn<QString>("toast");
        QTest::newRow("translated name") << 1 << R"({"type":32,"keyName":"forward","code1":16,"code2":0,"code3":0})"
                                         << Slot{32, 16, 0, 0} << "Have set：Forward";
        QTest::newRow("macro name") << 4 << R"({"type":112,"keyName":"forward","code1":0,"code2":0,"code3":1})"
                                    << Slot{112, 0, 0, 1} << "Have set：forward";
        QTest::newRow("keyboard key") << 3 << R"({"type":16,"keyName":"A","code1":0,"code2":4,"code3":0})"
                                      << Slot{16, 0, 4, 0} << "Have set：A";
    }
    void dropAssignsTheTarget() {
        QFETCH(int, target);
        QFETCH(QString, json);
        QFETCH(Slot, action);
        QFETCH(QString, toast);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QTest::mouseClick(s.page.hotspot(2), Qt::LeftButton);
        QCOMPARE(s.context.selKeyIndex(), 2);
        const QPointer<FunctionPanel> panel = s.page.functionPanel();
        QVERIFY(panel);

        std::unique_ptr<QMimeData> data(payload(json));
        dropOn(s.page.hotspot(target), data.get());
        // Said once the mouse was read back holding it.
        QTRY_COMPARE(toastTitles(&s.page), QStringList{toast});
        drainQueue(s.context);
        QCOMPARE(slot(mouse, target), action);
        QCOMPARE(actionOf(s.context.mouseKeys().at(target)), action);
        const auto stored = storedSelectedProfile(env, s.context);
        QVERIFY(stored);
        QCOMPARE(actionOf(stored->mouseKeys.at(target)), action);
        QCOMPARE(s.context.selKeyIndex(), 2);
        QCOMPARE(s.page.functionPanel(), panel.data());
        QVERIFY(s.page.hotspot(2)->isSelected());
        QVERIFY(!s.page.hotspot(target)->isSelected());
        // The other buttons are as they were.
        QCOMPARE(slot(mouse, 2), (Slot{32, 4, 0, 0}));
    }

    // Drops without a function change nothing and say nothing.
    void invalidPayloadIsIgnored_data() {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("content");
        QTest::newRow("other type") << "text/plain"
                                    << R"({"type":32,"keyName":"forward","code1":16})";
        QTest::newRow("not json") << "keyCode"
                                  << "{type:32";
        QTest::newRow("array") << "keyCode"
                               << "[32,16,0,0]";
        QTest::newRow("no name") << "keyCode"
                                 << R"({"type":32,"code1":16,"code2":0,"code3":0})";
        QTest::newRow("empty") << "keyCode"
                               << "";
    }
    void invalidPayloadIsIgnored() {
        QFETCH(QString, mimeType);
        QFETCH(QString, content);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        const QList<MouseKey> before = s.context.mouseKeys();
        mouse->clearWritten();

        QMimeData data;
        data.setData(mimeType, content.toUtf8());
        dropOn(s.page.hotspot(1), &data);
        drainQueue(s.context);
        QVERIFY(toastTitles(&s.page).isEmpty());
        QCOMPARE(stateChangingWrites(mouse), 0);
        QVERIFY(s.context.mouseKeys() == before);
    }

    // The popover offers a restore only over a changed button (the left one included); its button
    // clears the selection, which discards the side panel, and writes the factory function.
    void restorePopoverRestoresOneButton_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<Slot>("factory");
        QTest::newRow("right button") << 1 << Slot{32, 2, 0, 0};
        QTest::newRow("left button") << 0 << Slot{32, 1, 0, 0};
    }
    void restorePopoverRestoresOneButton() {
        QFETCH(int, position);
        QFETCH(Slot, factory);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        setSlot(mouse, position, {16, 0, 4, 0});
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QTest::mouseClick(s.page.hotspot(2), Qt::LeftButton);
        QVERIFY(s.page.functionPanel());

        hover(s.page.hotspot(2)); // at its factory function: no popover
        QVERIFY(!s.page.restorePopover()->isVisible());
        hover(s.page.hotspot(position));
        QVERIFY(s.page.restorePopover()->isVisible());
        QCOMPARE(s.page.restorePopover()->button()->text(), QStringLiteral("Restore defaults"));
        QVERIFY(s.page.restorePopover()->geometry().top() >= s.page.hotspot(position)->geometry().bottom());

        QTest::mouseClick(s.page.restorePopover()->button(), Qt::LeftButton);
        QVERIFY(!s.page.restorePopover()->isVisible());
        QCOMPARE(s.context.selKeyIndex(), -1);
        QVERIFY(!s.page.functionPanel());
        QTRY_COMPARE(slot(mouse, position), factory);
        QCOMPARE(actionOf(s.context.mouseKeys().at(position)), factory);
        const auto stored = storedSelectedProfile(env, s.context);
        QVERIFY(stored);
        QCOMPARE(actionOf(stored->mouseKeys.at(position)), factory);
        QCOMPARE(slot(mouse, 2), (Slot{32, 4, 0, 0}));

        // Now at its factory function, the button offers no restore any more.
        hover(s.page.hotspot(position));
        QVERIFY(!s.page.restorePopover()->isVisible());
    }

    // To assistive technology a button away from its factory function offers "Restore defaults",
    // described with the key that does the same; the action restores it without the popover. A
    // button at its factory function offers pressing only.
    void screenReaderRestoresOneButton() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        setSlot(mouse, 1, {16, 0, 4, 0});
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QAccessibleInterface *changed = QAccessible::queryAccessibleInterface(s.page.hotspot(1));
        QAccessibleInterface *factory = QAccessible::queryAccessibleInterface(s.page.hotspot(2));
        QVERIFY(changed && factory);
        const QString restore = QStringLiteral("Restore defaults");
        QCOMPARE(changed->actionInterface()->actionNames(),
                 (QStringList{QAccessibleActionInterface::pressAction(), restore}));
        QCOMPARE(changed->text(QAccessible::Description), QStringLiteral("Delete key: Restore defaults"));
        QCOMPARE(factory->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        QVERIFY(factory->text(QAccessible::Description).isEmpty());

        changed->actionInterface()->doAction(restore);
        QTRY_COMPARE(slot(mouse, 1), (Slot{32, 2, 0, 0}));
        QVERIFY(!s.page.restorePopover()->isVisible());
        QCOMPARE(actionOf(s.context.mouseKeys().at(1)), (Slot{32, 2, 0, 0}));
        QTRY_COMPARE(changed->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        // Asked again once it is at its factory function, the action does nothing.
        mouse->clearWritten();
        changed->actionInterface()->doAction(restore);
        drainQueue(s.context);
        QCOMPARE(stateChangingWrites(mouse), 0);
    }

    // "Reset to default" is disabled while every key (the DPI button without a hotspot too) does
    // what it did out of the factory; then no hotspot offers a restore.
    void resetButtonFollowsTheFactoryTable_data() {
        QTest::addColumn<int>("changed"); // -1: none
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all at factory") << -1 << false;
        QTest::newRow("DPI button changed") << 5 << true;
        QTest::newRow("side button changed") << 3 << true;
    }
    void resetButtonFollowsTheFactoryTable() {
        QFETCH(int, changed);
        QFETCH(bool, enabled);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        if (changed >= 0)
            setSlot(mouse, changed, {32, 1, 0, 0});
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QCOMPARE(s.page.resetButton()->isEnabled(), enabled);
        QCOMPARE(s.page.resetButton()->text(), QStringLiteral("Reset to default"));
        QVERIFY(!s.page.hotspot(5)); // the DPI button has no hotspot
        for (Hotspot *h : s.page.hotspots()) {
            hover(h);
            QCOMPARE(s.page.restorePopover()->isVisible(), h->position() == changed);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(h, &leave);
            QTRY_VERIFY(!s.page.restorePopover()->isVisible());
        }
    }

    // Reset restores every button only when confirmed; the other ways out change nothing.
    void resetAllAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("reset") << "reset";
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("Esc") << "escape";
    }
    void resetAllAsksFirst() {
        QFETCH(QString, answer);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        setSlot(mouse, 1, {16, 0, 4, 0});
        setSlot(mouse, 5, {32, 1, 0, 0});
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QTest::mouseClick(s.page.hotspot(1), Qt::LeftButton);
        mouse->clearWritten();

        QTest::mouseClick(s.page.resetButton(), Qt::LeftButton);
        QPointer<ResetKeysDialog> dialog = s.page.resetDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Prompt"));
        QCOMPARE(dialog->question(), QStringLiteral("Are you sure you want to restore factory settings?This "
                                                    "operation will clear all settings."));
        if (answer == QLatin1String("reset"))
            QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
        else if (answer == QLatin1String("cancel"))
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (answer == QLatin1String("close"))
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog);

        if (answer == QLatin1String("reset")) {
            QCOMPARE(s.context.selKeyIndex(), -1);
            QVERIFY(!s.page.functionPanel());
            QTRY_COMPARE(slot(mouse, 1), (Slot{32, 2, 0, 0}));
            QTRY_COMPARE(slot(mouse, 5), (Slot{33, 85, 0, 0}));
            QTRY_VERIFY(!s.page.resetButton()->isEnabled());
            const auto stored = storedSelectedProfile(env, s.context);
            QVERIFY(stored);
            QCOMPARE(actionOf(stored->mouseKeys.at(1)), (Slot{32, 2, 0, 0}));
        } else {
            drainQueue(s.context);
            QCOMPARE(stateChangingWrites(mouse), 0);
            QCOMPARE(s.context.selKeyIndex(), 1);
            QVERIFY(s.page.functionPanel());
            QCOMPARE(slot(mouse, 1), (Slot{16, 0, 4, 0}));
            QVERIFY(s.page.resetButton()->isEnabled());
        }
    }

    // A macro's name stays as it is in every language; key names follow the language.
    void labelsFollowTheLanguage() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        std::unique_ptr<QMimeData> macro(payload(R"({"type":112,"keyName":"forward","code1":0,"code2":0,"code3":1})"));
        std::unique_ptr<QMimeData> key(payload(R"({"type":32,"keyName":"forward","code1":16,"code2":0,"code3":0})"));
        dropOn(s.page.hotspot(1), macro.get());
        dropOn(s.page.hotspot(3), key.get());
        QCOMPARE(s.page.hotspot(1)->text(), QStringLiteral("forward"));
        QCOMPARE(s.page.hotspot(3)->text(), QStringLiteral("Forward"));

        env.language.changeLanguage(QStringLiteral("ru_RU"));
        QCOMPARE(s.page.hotspot(1)->text(), QStringLiteral("forward"));
        QCOMPARE(s.page.hotspot(3)->text(), QStringLiteral("Вперед"));
        QCOMPARE(s.page.resetButton()->text(), env.language.t(QStringLiteral("restAllDefault")));
        QVERIFY(s.page.resetButton()->text() != QStringLiteral("Reset to default"));
        // The accessible name is the whole label.
        QCOMPARE(QAccessible::queryAccessibleInterface(s.page.hotspot(3))->text(QAccessible::Name),
                 QStringLiteral("Вперед"));
    }

    // Layout entries for the wheel's turns draw neither hotspot, lines nor dot.
    void scrollEntriesDrawNothing_data() {
        QTest::addColumn<QString>("keyName");
        QTest::newRow("scroll up") << "scrollUpButton";
        QTest::newRow("scroll down") << "scrollDownButton";
    }
    void scrollEntriesDrawNothing() {
        QFETCH(QString, keyName);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        const auto drawn = [&s](const QJsonArray &layout) {
            s.context.setMouseLayout(layout);
            return s.page.pictureArea()->grab().toImage();
        };
        // The dot and lines lie beside the picture, where nothing else is drawn.
        const QImage nothing = drawn(QJsonArray{});
        const QImage hiddenEntry = drawn(QJsonArray{layoutEntry(keyName, 200, 420)});
        QVERIFY(s.page.hotspots().isEmpty());
        QCOMPARE(hiddenEntry, nothing);
        const QImage shownEntry = drawn(QJsonArray{layoutEntry(QStringLiteral("leftButton"), 200, 420)});
        QCOMPARE(s.page.hotspots().size(), 1);
        QVERIFY(shownEntry != nothing);
    }

    // From the keyboard and a screen reader: a hotspot is a button named by its label whose press
    // selects it; Delete opens its restore popover with the focus on Restore, and Space restores.
    void keyboardAndScreenReader() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        setSlot(mouse, 3, {16, 0, 4, 0});
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.page));

        // Tab walks the buttons (none selected) as the picture shows them, from the top down (the
        // forward button above the back one), then on to "Reset to default".
        s.page.activateWindow();
        s.page.hotspot(0)->setFocus();
        for (int n : {1, 2, 4, 3}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), s.page.hotspot(n));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.page.resetButton());

        QAccessibleInterface *right = QAccessible::queryAccessibleInterface(s.page.hotspot(1));
        QVERIFY(right);
        QCOMPARE(right->role(), QAccessible::Button);
        QCOMPARE(right->text(QAccessible::Name), QStringLiteral("Right Button"));
        QAccessibleActionInterface *actions = right->actionInterface();
        QVERIFY(actions);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(s.context.selKeyIndex(), 1);
        QVERIFY(s.page.functionPanel());

        // With a button selected, Tab goes from it into the function panel, and Shift+Tab from the
        // next button back into the panel.
        s.page.hotspot(1)->setFocus();
        QTest::keyClick(s.page.hotspot(1), Qt::Key_Tab);
        QVERIFY(s.page.functionPanel()->isAncestorOf(QApplication::focusWidget()));
        s.page.hotspot(2)->setFocus();
        QTest::keyClick(s.page.hotspot(2), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(s.page.functionPanel()->isAncestorOf(QApplication::focusWidget()));

        Hotspot *side = s.page.hotspot(3);
        side->setFocus();
        QTest::keyClick(side, Qt::Key_Return);
        QCOMPARE(s.context.selKeyIndex(), 3);
        QTest::keyClick(side, Qt::Key_Delete);
        QVERIFY(s.page.restorePopover()->isVisible());
        QCOMPARE(QApplication::focusWidget(), s.page.restorePopover()->button());
        QTest::keyClick(s.page.restorePopover()->button(), Qt::Key_Escape);
        QVERIFY(!s.page.restorePopover()->isVisible());
        QCOMPARE(QApplication::focusWidget(), side);

        QTest::keyClick(side, Qt::Key_Delete);
        QTest::keyClick(s.page.restorePopover()->button(), Qt::Key_Space);
        QCOMPARE(s.context.selKeyIndex(), -1);
        QCOMPARE(QApplication::focusWidget(), side);
        QTRY_COMPARE(slot(mouse, 3), (Slot{32, 8, 0, 0}));
    }

    // Esc closes the innermost thing and nothing more: the restore popover first (the selection
    // stays), then the selection, which closes the function panel, and from a palette item the
    // keyboard goes back to the selected button. With nothing open the page leaves Esc to the page
    // around it. Nothing of it reaches the mouse.
    void escapeClosesPopoverThenSelection() {
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        setSlot(mouse, 3, {16, 0, 4, 0});
        Setup s(env);
        QVERIFY(s.connect());
        s.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.page));
        s.page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.page));
        mouse->clearWritten();

        QTest::mouseClick(s.page.hotspot(1), Qt::LeftButton);
        QCOMPARE(s.context.selKeyIndex(), 1);
        hover(s.page.hotspot(3));
        QVERIFY(s.page.restorePopover()->isVisible());
        // A click on a button leaves the keyboard on the page.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused == &s.page || s.page.isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Escape);
        QVERIFY(!s.page.restorePopover()->isVisible());
        QCOMPARE(s.context.selKeyIndex(), 1);
        QVERIFY(s.page.functionPanel());

        PaletteItem *item = s.page.functionPanel()->palette(0)->item(0, 0);
        QVERIFY(item);
        item->setFocus();
        // The release goes where the keyboard is by then: the item has gone with the panel.
        QTest::keyPress(item, Qt::Key_Escape);
        QCOMPARE(s.context.selKeyIndex(), -1);
        QVERIFY(!s.page.functionPanel());
        QCOMPARE(QApplication::focusWidget(), s.page.hotspot(1));
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);

        QKeyEvent nothingOpen(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(s.page.hotspot(1), &nothingOpen);
        QVERIFY(!nothingOpen.isAccepted());
        drainQueue(s.context);
        QCOMPARE(stateChangingWrites(mouse), 0);
    }

    // Before the first synchronisation there is no key list and nothing to show.
    void nothingWithoutKeys() {
        UiEnvironment env;
        DeviceContext context(nullptr, &env.store, &env.language);
        KeyAssignmentPage page(&context, &env.language);
        context.setMouseLayout(QJsonArray{layoutEntry(QStringLiteral("leftButton"), 68, 62)});
        page.resize(800, 600);
        page.show();
        QCOMPARE(page.hotspots().size(), 1);
        QVERIFY(!page.hotspots().constFirst()->isVisible());
        QVERIFY(!page.resetButton()->isVisible());
        QVERIFY(page.pictureArea()->marks().isEmpty());
    }
};

QTEST_MAIN(KeyAssignmentPageTest)
#include "test_keyassignmentpage.moc"
