// The pages as a keyboard-only user meets them, in the whole window against the virtual mouse: the
// Tab order of every page (each stop a named control that shows it has the focus), Esc closing
// what is open, and Enter doing what a click on the focused control does.
#include "context/DeviceContext.h"
#include "shell/MainWindow.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/detail/DetailPage.h"
#include "ui/detail/DpiPage.h"
#include "ui/common/ConfirmDialog.h"
#include "ui/detail/OtherSettingsPage.h"
#include "ui/detail/PerformancePage.h"
#include "ui/detail/TabBar.h"
#include "ui/home/DeviceCard.h"
#include "ui/home/DeviceChooserDialog.h"
#include "ui/keys/FunctionPanel.h"
#include "ui/keys/Hotspot.h"
#include "ui/keys/KeyAssignmentPage.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroEventList.h"
#include "ui/macros/MacroExitDialog.h"
#include "ui/macros/MacroListPanel.h"
#include "ui/profiles/CreateProfileDialog.h"
#include "ui/profiles/ProfilePanel.h"
#include "protocol/MouseRules.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kCable = QStringLiteral("Gaming Mouse KV20");

QString roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
        return QStringLiteral("button");
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return QStringLiteral("menu button");
    case QAccessible::PageTab:
        return QStringLiteral("tab");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::RadioButton:
        return QStringLiteral("radio button");
    case QAccessible::EditableText:
        return QStringLiteral("text");
    case QAccessible::SpinBox:
        return QStringLiteral("spin box");
    case QAccessible::Slider:
        return QStringLiteral("slider");
    case QAccessible::ComboBox:
        return QStringLiteral("combo box");
    case QAccessible::List:
        return QStringLiteral("list");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    default:
        return QStringLiteral("role %1").arg(int(role));
    }
}

// "role: name", as assistive technology announces a stop.
QString announced(QWidget *widget) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QStringLiteral("(nothing) ") + QLatin1String(widget->metaObject()->className());
    return roleName(face->role()) + QStringLiteral(": ") + face->text(QAccessible::Name).simplified();
}

// What the window shows of a widget and a few pixels round it (where a focus mark may be drawn).
QImage around(QWidget *widget) {
    QWidget *top = widget->window();
    const QRect area(widget->mapTo(top, QPoint(-3, -3)), widget->size() + QSize(6, 6));
    return top->grab(area).toImage();
}

struct Walk {
    QStringList stops;
    QStringList unmarked; // stops that look the same with and without the focus
};

// Tab from the focused widget round the window until the first stop comes back.
Walk walkTabs(int limit = 60) {
    // The window as a person first sees it: laid out and painted (controls made as the mouse's
    // answers came in have their places only once the layout requests they posted are handled).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    Walk walk;
    QList<QWidget *> seen;
    QWidget *stop = QApplication::focusWidget();
    for (int i = 0; stop && i < limit && !seen.contains(stop); ++i) {
        seen.append(stop);
        walk.stops << announced(stop);
        const QImage focused = around(stop);
        QTest::keyClick(stop, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        if (next == stop)
            break;
        if (focused == around(stop))
            walk.unmarked << walk.stops.last();
        stop = next;
        if (!stop)
            walk.stops << QStringLiteral("(focus lost)");
    }
    if (stop && !seen.isEmpty() && stop != seen.first())
        walk.stops << QStringLiteral("(back to %1)").arg(announced(stop));
    return walk;
}

// The list turned so that it starts with `first`.
QStringList from(const QStringList &stops, const QString &first) {
    const qsizetype at = stops.indexOf(first);
    if (at <= 0)
        return stops;
    return stops.mid(at) + stops.mid(0, at);
}

bool synchronised(DetailPage &page) {
    return QTest::qWaitFor(
        [&page] {
            return page.state() == DetailPage::State::Connected && page.context()->mouseConfigInfo().has_value();
        },
        5000);
}

// The main window on the virtual cable mouse.
struct Screen {
    UiEnvironment env;
    MainWindow window{&env.language};

    Screen() {
        // A store of its own: no macro draft or profile of an earlier test.
        KeyValueStore::setInstancePath(env.dir.filePath(QStringLiteral("instance.json")));
        env.plug(MouseFirmware::Flavour::Cable);
        window.router()->navigate(QStringLiteral("/"));
        window.resize(1550, 810);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    bool ready() { return QTest::qWaitForWindowActive(&window); }

    bool homeWithCard() {
        return QTest::qWaitFor([this] { return window.findChild<DeviceCard *>() != nullptr; }, 5000);
    }
    DetailPage *detail() { return qobject_cast<DetailPage *>(window.router()->currentPage()); }
    // The device page on tab `tab` (0 keys, 1 DPI, 2 performance, 3 other settings), the focus on
    // that tab.
    bool openTab(int tab) {
        window.router()->navigate(Router::detailAddress(kCable));
        DetailPage *page = detail();
        if (!page || !synchronised(*page))
            return false;
        QAbstractButton *button = page->tabBar()->button(tab);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        return page->tabBar()->currentIndex() == tab && button->hasFocus();
    }
    KeyAssignmentPage *keys() { return qobject_cast<KeyAssignmentPage *>(detail()->tabPage(0)); }
    // The key page with the right button chosen from the keyboard.
    bool chooseRightButton() {
        if (!openTab(0))
            return false;
        Hotspot *right = keys()->hotspot(1);
        right->setFocus(Qt::TabFocusReason);
        QTest::keyClick(right, Qt::Key_Return);
        return keys()->functionPanel() != nullptr && right->hasFocus();
    }
    // A new macro in the editor, named and given its first playback mode, all from the keyboard.
    MacroEditor *newMacro() {
        if (!chooseRightButton())
            return nullptr;
        FunctionPanel *panel = keys()->functionPanel();
        panel->setCurrentTab(3);
        QPushButton *create = panel->macroPage()->createButton();
        create->setFocus(Qt::TabFocusReason);
        QTest::keyClick(create, Qt::Key_Return);
        MacroEditor *editor = window.findChild<MacroEditor *>();
        if (!editor || !editor->nameEntry()->hasFocus())
            return nullptr;
        QTest::keyClicks(editor->nameEntry(), QStringLiteral("Combo"));
        QTest::keyClick(editor->nameEntry(), Qt::Key_Return);
        if (editor->stage() != MacroEditor::Stage::ChoosingType || !QApplication::focusWidget())
            return nullptr;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return editor->stage() == MacroEditor::Stage::Editing ? editor : nullptr;
    }
};

// A control that Enter opens something with, and what tells that it is open.
struct Opening {
    int tab = -1; // the device page's tab, or -1 for the home page
    std::function<QWidget *(Screen &)> control;
    std::function<QWidget *(Screen &)> opened; // the open thing, or null
};

QPushButton *buttonWithRole(QWidget *parent, const QString &role) {
    for (auto *button : parent->findChildren<QPushButton *>())
        if (button->property("role").toString() == role)
            return button;
    return nullptr;
}

QWidget *shownChooser() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<DeviceChooserDialog *>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

QWidget *shown(QWidget *widget) {
    return widget && widget->isVisible() ? widget : nullptr;
}

// Esc as the keyboard sends it: to the widget that has the focus.
bool escape() {
    QWidget *focused = QApplication::focusWidget();
    if (focused)
        QTest::keyClick(focused, Qt::Key_Escape);
    return focused != nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Opening)

class KeyboardOnlyTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_storeDir;

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        KeyValueStore::setInstancePath(m_storeDir.filePath(QStringLiteral("store.json")));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // Each page's Tab stops in order, from the top of the window down as the page is drawn: the
    // way back and the profile panel, the tabs, then the page. Every stop is a control with a
    // name that looks different while it has the focus.
    void tabOrder_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("expected");
        // The device page: the way back, the profile panel, the tabs.
        const QStringList frame{"button: My device",
                                "button: Create",
                                "button: Import",
                                "button: Onboard configuration",
                                "button: Actions for Onboard configuration",
                                "tab: Key remapping",
                                "tab: DPI",
                                "tab: Performance",
                                "tab: Others"};
        // The function panel on its first tab, the system functions.
        const QStringList panel{"tab: System",
                                "tab: Keyboard",
                                "tab: Instruction",
                                "tab: Macro",
                                "button: Mouse",
                                "button: Left Button",
                                "button: Right Button",
                                "button: Middle Button",
                                "button: Forward",
                                "button: Backward",
                                "button: Scroll wheel up",
                                "button: Scroll wheel down",
                                "button: DPI",
                                "button: Edit",
                                "button: Cut",
                                "button: Copy",
                                "button: Paste",
                                "button: Multimedia",
                                "button: Play/Pause",
                                "button: Mute",
                                "button: Stop",
                                "button: Previous song",
                                "button: Next Song",
                                "button: Volume +",
                                "button: Volume -",
                                "button: Multimedia",
                                "button: System",
                                "button: Screen Brightness +",
                                "button: Screen Brightness -",
                                "button: Browser - Home Page",
                                "button: Browser - Refresh",
                                "button: Browser - Stop",
                                "button: Browser - Forward",
                                "button: Browser - Backward",
                                "button: Browser - Favor",
                                "button: Browser - Search",
                                "button: Calculator",
                                "button: My computer",
                                "button: Mailbox"};
        QTest::newRow("home") << "home"
                              << QStringList{"menu button: English", "button: Add new device",
                                             "button: Gaming Mouse KV20"};
        // The mouse's buttons as the picture shows them, from the top down; "Reset to default" is
        // no stop while every button does what it did from the factory.
        QTest::newRow("keys") << "keys"
                              << frame + QStringList{"button: Left Button", "button: Right Button",
                                                     "button: Middle Button", "button: Forward", "button: Backward"};
        QTest::newRow("keys, a button chosen")
            << "keys chosen"
            << frame + QStringList{"button: Left Button", "button: Right Button"} + panel +
                   QStringList{"button: Middle Button", "button: Forward", "button: Backward"};
        QTest::newRow("DPI") << "dpi"
                             << frame + QStringList{"button: Restore default settings", "radio button: 800",
                                                    "spin box: Current DPI", "slider: DPI"};
        QTest::newRow("performance") << "performance"
                                     << frame + QStringList{"radio button: 1000", "radio button: Forward"};
        QTest::newRow("other settings") << "others" << frame + QStringList{"button: Restore"};
        QTest::newRow("macro editor") << "macro"
                                      << QStringList{"button: Rename",
                                                     "button: Save",
                                                     "button: Reset",
                                                     "button: Exit Macro",
                                                     "radio button: Hold down to the loop",
                                                     "check box: Standard delay",
                                                     "spin box: Standard delay",
                                                     "button: Record"};
    }
    void tabOrder() {
        QFETCH(QString, page);
        QFETCH(QStringList, expected);
        Screen screen;
        QVERIFY(screen.ready());
        if (page == QLatin1String("home")) {
            QVERIFY(screen.homeWithCard());
            QVERIFY(QApplication::focusWidget());
        } else if (page == QLatin1String("keys chosen")) {
            QVERIFY(screen.chooseRightButton());
        } else if (page == QLatin1String("macro")) {
            QVERIFY(screen.newMacro());
        } else {
            const QStringList tabs{"keys", "dpi", "performance", "others"};
            QVERIFY(screen.openTab(int(tabs.indexOf(page))));
        }
        const Walk walk = walkTabs();
        const QStringList stops = from(walk.stops, expected.value(0));
        QVERIFY2(stops == expected, qPrintable(QStringLiteral("\n") + stops.join(QLatin1Char('\n'))));
        QVERIFY2(walk.unmarked.isEmpty(), qPrintable(walk.unmarked.join(QLatin1Char('\n'))));
    }

    // Enter on the focused control opens what a click opens, which takes the focus; Esc closes it
    // again and leaves the focus in the window, on the same page.
    void enterOpensEscCloses_data() {
        QTest::addColumn<Opening>("opening");
        QTest::newRow("home: add a device, the chooser")
            << Opening{-1, [](Screen &s) { return buttonWithRole(&s.window, QStringLiteral("addDevice")); },
                       [](Screen &) { return shownChooser(); }};
        QTest::newRow("keys: a button, the function panel")
            << Opening{0, [](Screen &s) { return static_cast<QWidget *>(s.keys()->hotspot(1)); },
                       [](Screen &s) { return static_cast<QWidget *>(s.keys()->functionPanel()); }};
        QTest::newRow("profiles: create, its dialog") << Opening{
            0, [](Screen &s) { return static_cast<QWidget *>(s.window.findChild<ProfilePanel *>()->createButton()); },
            [](Screen &s) { return shown(s.window.findChild<ProfilePanel *>()->createDialog()); }};
        QTest::newRow("other settings: restore, its question")
            << Opening{3,
                       [](Screen &s) {
                           return static_cast<QWidget *>(
                               qobject_cast<OtherSettingsPage *>(s.detail()->tabPage(3))->restoreButton());
                       },
                       [](Screen &s) {
                           return shown(qobject_cast<OtherSettingsPage *>(s.detail()->tabPage(3))->confirmDialog());
                       }};
    }
    void enterOpensEscCloses() {
        QFETCH(Opening, opening);
        Screen screen;
        QVERIFY(screen.ready());
        if (opening.tab < 0)
            QVERIFY(screen.homeWithCard());
        else
            QVERIFY(screen.openTab(opening.tab));
        QWidget *page = screen.window.router()->currentPage();
        const QByteArray before = screen.window.router()->currentAddress().toUtf8();
        QWidget *control = opening.control(screen);
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(!opening.opened(screen));
        QTest::keyClick(control, Qt::Key_Return);
        QTRY_VERIFY(opening.opened(screen));
        QWidget *opened = opening.opened(screen);
        // A dialog takes the focus; a panel beside the control comes next in the Tab order.
        const auto focusFits = [&] {
            QWidget *focus = QApplication::focusWidget();
            return focus == opened || opened->isAncestorOf(focus) || (!opened->isWindow() && focus == control);
        };
        QTRY_VERIFY(focusFits());
        QVERIFY(escape());
        QTRY_VERIFY(!opening.opened(screen));
        QCOMPARE(screen.window.router()->currentPage(), page);
        QCOMPARE(screen.window.router()->currentAddress().toUtf8(), before);
        // The window gives the keyboard back to the control that opened it.
        QTRY_COMPARE(screen.window.focusWidget(), control);
    }

    // Enter on a device card opens its page, the keyboard on the first tab.
    void enterOnCardOpensTheDevice() {
        Screen screen;
        QVERIFY(screen.ready());
        QVERIFY(screen.homeWithCard());
        auto *card = screen.window.findChild<DeviceCard *>();
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Return);
        QTRY_VERIFY(screen.detail());
        QVERIFY(synchronised(*screen.detail()));
        QTRY_COMPARE(QApplication::focusWidget(), screen.detail()->tabBar()->button(0));
    }

    // A macro made, recorded, stopped, saved and left by keyboard only. While recording every key
    // is recorded, Esc too; Esc held stops it without leaving an Esc in the macro, and only then
    // does Esc ask about leaving the editor.
    void macroByKeyboardOnly() {
        Screen screen;
        QVERIFY(screen.ready());
        QPointer<MacroEditor> editor = screen.newMacro();
        QVERIFY(editor);
        qint64 now = 0;
        editor->setClock([&now] { return now; });
        QPushButton *record = editor->eventList()->recordButton();
        QCOMPARE(QApplication::focusWidget(), record);
        QTest::keyClick(record, Qt::Key_Return);
        QVERIFY(editor->isRecording());
        QVERIFY(!record->toolTip().isEmpty());

        QTest::keyClick(record, Qt::Key_A);
        QTest::keyClick(record, Qt::Key_Escape);          // a short Esc: a key like any other
        QTest::qWait(2 * MacroRecorder::kEscapeSettleMs); // a moment later, Esc held
        QTest::keyPress(record, Qt::Key_Escape);
        now += MacroRecorder::kHoldToStopMs;
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &repeat);
        QVERIFY(!editor->isRecording());
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY2(!editor->exitDialog(), "the held Esc that stopped recording does not also ask to leave");
        QStringList codes;
        for (const MacroAction &a : editor->workingCopy().actions)
            if (a.type == MouseRules::kKeyEvent)
                codes << a.webCode->toString() + QLatin1Char(' ') + a.action.value_or(QString());
        QCOMPARE(codes.join(QLatin1Char(',')), QStringLiteral("KeyA keydown,KeyA keyup,Escape keydown,Escape keyup"));
        QCOMPARE(QApplication::focusWidget(), record);

        // Not saved yet: a fresh Esc (once the held one has settled) asks, and Esc takes the
        // question back.
        QTest::qWait(2 * MacroRecorder::kEscapeSettleMs);
        QVERIFY(escape());
        QTRY_VERIFY(editor->exitDialog() && editor->exitDialog()->isVisible());
        // The dialog's own focus: the offscreen platform does not move the application's to it.
        MacroExitDialog *question = editor->exitDialog();
        QCOMPARE(question->focusWidget(), question->saveExitButton());
        QTest::keyClick(question->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!editor->exitDialog());
        QVERIFY(editor && editor->isVisible());
        screen.window.activateWindow(); // as the window system does when the dialog goes
        QVERIFY(QTest::qWaitForWindowActive(&screen.window));
        QCOMPARE(QApplication::focusWidget(), editor->exitButton());

        // Saved by Enter on Save, then Esc leaves.
        editor->saveButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->saveButton(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(editor->isSaved(), 8000);
        QVERIFY(escape());
        QTRY_VERIFY(!editor || !editor->isVisible());
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &screen.window);
    }
};

QTEST_MAIN(KeyboardOnlyTest)
#include "test_keyboardonly.moc"
