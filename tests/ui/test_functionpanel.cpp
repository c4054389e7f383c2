// The function panel against a virtual mouse: what a click on a palette function writes to the
// mouse and stores, the names a button keeps, the left button's refusal, the labels, the groups,
// what a drag carries, the state the panel keeps, and the ways in by keyboard and screen reader.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "profiles/ProfileStore.h"
#include "support/Await.h"
#include "ui/UiEnvironment.h"
#include "ui/common/KeyPayload.h"
#include "ui/common/Toast.h"
#include "ui/keys/FunctionPalette.h"
#include "ui/keys/FunctionPanel.h"
#include "ui/keys/PaletteGroup.h"
#include "ui/keys/PaletteItem.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>

#include <memory>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kCable = QStringLiteral("Gaming Mouse KV20");
constexpr int kSystem = 0;
constexpr int kKeyboard = 1;
constexpr int kInstruction = 2;

// A cable mouse connected through a device context, and the panel on that context in a shown
// window, with the right button selected.
struct PanelWorld {
    PanelWorld() {
        mouse = env.plug(MouseFirmware::Flavour::Cable);
        const auto result = await(context.connectMouse(kVendorInterface, QString()));
        connected = result.ok() && result.value() && !context.mouseKeys().isEmpty();
        window.resize(1200, 900);
        context.setSelKeyIndex(1);
        panel = new FunctionPanel(&context, &env.language, &window);
        window.show();
        mouse->clearWritten();
    }

    FunctionPalette *palette(int index) const { return panel->palette(index); }
    PaletteItem *item(int paletteIndex, int group, int position) const {
        return palette(paletteIndex)->item(group, position);
    }
    // The key list writes that reached the mouse since the panel was shown, once every command
    // queued so far has been answered: a query queued now comes back only after them.
    int keyWrites() const {
        await(context.connectedMouse()->getConnectStatus());
        int writes = 0;
        for (const auto &w : mouse->written())
            writes += w.data.size() > 1 && quint8(w.data[0]) == wire::kRequest &&
                      quint8(w.data[1]) == wire::command::kKeyWrite;
        return writes;
    }
    QList<int> mouseSlot(int position) const {
        const auto &held = mouse->firmware()->keySlots;
        QList<int> slot;
        for (int k = 0; k < wire::kKeySlotSize; ++k)
            slot << held[position * wire::kKeySlotSize + k];
        return slot;
    }
    // The key list stored for the selected profile, as a fresh store reads it.
    QList<MouseKey> storedKeys() {
        ProfileStore stored(&env.store);
        stored.initProfiles(kCable);
        return stored.profiles().value(context.profileIndex()).mouseKeys;
    }
    QStringList toastTitles() {
        QStringList titles;
        for (const Toast *toast : Toast::visibleToasts(&window))
            titles << toast->title();
        return titles;
    }

    UiEnvironment env;
    VirtualHidDevice *mouse = nullptr;
    DeviceContext context{nullptr, &env.store, &env.language};
    bool connected = false;
    QWidget window;
    FunctionPanel *panel = nullptr;
};

QList<int> slotOf(const KeyAction &a) {
    return {a.type, a.code1, a.code2, a.code3};
}

QStringList groupTitles(const FunctionPalette *palette) {
    QStringList titles;
    for (const PaletteGroup *g : palette->groups())
        titles << g->title();
    return titles;
}

} // namespace

class TestFunctionPanel : public QObject {
    Q_OBJECT

private slots:
    // The system keys' names are stored as the language of the moment has them, so a button
    // reassigned in English keeps its English name after the language changes.
    void systemFunctionKeepsTheNameOfItsMoment() {
        PanelWorld w;
        QVERIFY(w.connected);
        QCOMPARE(w.panel->currentTab(), kSystem);
        PaletteItem *left = w.item(kSystem, 0, 0);
        QCOMPARE(left->label(), QStringLiteral("Left Button"));

        left->click();
        QCOMPARE(w.context.mouseKeys().value(1).keyName, QStringLiteral("Left Button"));
        QCOMPARE(slotOf(w.context.mouseKeys().value(1).action), QList<int>({32, 1, 0, 0}));
        QCOMPARE(w.keyWrites(), 1);
        QCOMPARE(w.mouseSlot(1), QList<int>({32, 1, 0, 0}));
        QCOMPARE(w.storedKeys().value(1).keyName, QStringLiteral("Left Button"));
        // Said once the mouse was read back holding it.
        QTRY_COMPARE(w.toastTitles(), QStringList{QStringLiteral("Have set：Left Button")});
        QVERIFY(left->isMarked());

        w.env.language.changeLanguage(QStringLiteral("ru_RU"));
        QCOMPARE(left->label(), QStringLiteral("Левая кнопка"));
        QCOMPARE(w.context.mouseKeys().value(1).keyName, QStringLiteral("Left Button"));
        QCOMPARE(w.storedKeys().value(1).keyName, QStringLiteral("Left Button"));

        // Assigned now, it takes the Russian name.
        w.item(kSystem, 0, 1)->click();
        QCOMPARE(w.context.mouseKeys().value(1).keyName, QStringLiteral("Правая кнопка"));
    }

    void sameFunctionTwiceWritesTwice_data() {
        QTest::addColumn<int>("paletteIndex");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("toast");
        QTest::newRow("system copy") << kSystem << 1 << 1 << QStringLiteral("Have set：Copy");
        QTest::newRow("keyboard minus") << kKeyboard << 0 << 0 << QStringLiteral("Have set：-");
        QTest::newRow("instruction zoom out") << kInstruction << 0 << 0 << QStringLiteral("Have set：Ctrl + -");
    }
    void sameFunctionTwiceWritesTwice() {
        QFETCH(int, paletteIndex);
        QFETCH(int, group);
        QFETCH(int, position);
        QFETCH(QString, toast);
        PanelWorld w;
        QVERIFY(w.connected);
        w.context.setSelKeyIndex(3);
        w.panel->tab(paletteIndex)->click();
        PaletteItem *item = w.item(paletteIndex, group, position);
        item->click();
        item->click();
        QCOMPARE(w.keyWrites(), 2);
        const KeyEntry entry = w.palette(paletteIndex)->section().list[group].keycodes[position];
        QCOMPARE(w.mouseSlot(3), slotOf(entry.action));
        QTRY_COMPARE(w.toastTitles(), QStringList({toast, toast}));
        QVERIFY(item->isMarked());
    }

    // With the left button selected a click is refused: only the toast, no write, no mark, and
    // the palette's earlier mark stays where it was.
    void leftButtonIsRefused() {
        PanelWorld w;
        QVERIFY(w.connected);
        w.item(kSystem, 2, 0)->click();
        QCOMPARE(w.keyWrites(), 1);
        QTRY_COMPARE(w.toastTitles().size(), 1);
        w.mouse->clearWritten();
        w.context.setSelKeyIndex(0);
        const QList<MouseKey> before = w.context.mouseKeys();
        const QList<MouseKey> storedBefore = w.storedKeys();
        const auto slotBefore = w.mouseSlot(0);

        PaletteItem *item = w.item(kSystem, 0, 1);
        item->click();
        QCOMPARE(w.keyWrites(), 0);
        QCOMPARE(w.context.mouseKeys(), before);
        QCOMPARE(w.storedKeys(), storedBefore);
        QCOMPARE(w.mouseSlot(0), slotBefore);
        QCOMPARE(w.toastTitles().last(), QStringLiteral("Left button modification not allowed"));
        QCOMPARE(w.toastTitles().size(), 2);
        QVERIFY(!item->isMarked());
        QVERIFY(w.item(kSystem, 2, 0)->isMarked());
        QCOMPARE(w.palette(kSystem)->marked(), std::make_optional(std::make_pair(2, 0)));
    }

    // The instruction palette translates its names and descriptions where the text table has
    // them; key combinations stand as they are.
    void instructionLabels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("description");
        QTest::newRow("forbidden") << "forbidden"
                                   << "Disable"
                                   << "";
        QTest::newRow("dpiSwitch") << "dpiSwitch"
                                   << "DPI switch"
                                   << "";
        QTest::newRow("LWindows + D") << "LWindows + D"
                                      << "LWindows + D"
                                      << "Hide/Show desktop";
    }
    void instructionLabels() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, description);
        PanelWorld w;
        const FunctionPalette *palette = w.palette(kInstruction);
        PaletteItem *found = nullptr;
        for (int g = 0; g < palette->groups().size(); ++g)
            for (int i = 0; i < palette->section().list[g].keycodes.size(); ++i)
                if (palette->section().list[g].keycodes[i].name == name)
                    found = palette->item(g, i);
        QVERIFY(found);
        QCOMPARE(found->label(), label);
        QCOMPARE(found->text(), label);
        QCOMPARE(found->description(), description);
    }

    // Groups in table order, titled in the current language, all open when the panel opens.
    void groups_data() {
        QTest::addColumn<int>("paletteIndex");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("system") << kSystem << QList<int>{8, 3, 8, 12}
                                << QStringList{"Mouse", "Edit", "Multimedia", "System"};
        QTest::newRow("keyboard") << kKeyboard << QList<int>{102} << QStringList{"Keyboard"};
        QTest::newRow("instruction") << kInstruction << QList<int>{14, 2, 17, 5, 1, 3}
                                     << QStringList{"Edit", "Navigation", "Windows", "Efficiency", "Others", "DPI"};
    }
    void groups() {
        QFETCH(int, paletteIndex);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, titles);
        PanelWorld w;
        const FunctionPalette *palette = w.palette(paletteIndex);
        QList<int> shown;
        for (const PaletteGroup *g : palette->groups()) {
            shown << int(g->items().size());
            QVERIFY(g->isExpanded());
        }
        QCOMPARE(shown, counts);
        QCOMPARE(groupTitles(palette), titles);
    }

    // A collapsed group stays collapsed across tab switches and another selected button; a new
    // panel opens with every group expanded.
    void collapsedGroupStaysCollapsed() {
        PanelWorld w;
        PaletteGroup *edit = w.palette(kSystem)->groups().value(1);
        QTest::mouseClick(edit->header(), Qt::LeftButton);
        QVERIFY(!edit->isExpanded());
        QVERIFY(w.palette(kSystem)->groups().value(0)->isExpanded());

        QTest::mouseClick(w.panel->tab(kInstruction), Qt::LeftButton);
        QCOMPARE(w.panel->currentTab(), kInstruction);
        QVERIFY(!w.palette(kSystem)->isVisible());
        w.context.setSelKeyIndex(2);
        QTest::mouseClick(w.panel->tab(kSystem), Qt::LeftButton);
        QCOMPARE(w.panel->currentTab(), kSystem);
        QVERIFY(!edit->isExpanded());
        QTRY_VERIFY(edit->items().first()->isHidden() || !edit->items().first()->isVisible());

        QTest::mouseClick(edit->header(), Qt::LeftButton);
        QVERIFY(edit->isExpanded());
        QTRY_VERIFY(edit->items().first()->isVisible());

        FunctionPanel fresh(&w.context, &w.env.language, &w.window);
        QCOMPARE(fresh.currentTab(), kSystem);
        for (int p = kSystem; p <= kInstruction; ++p)
            for (const PaletteGroup *g : fresh.palette(p)->groups())
                QVERIFY(g->isExpanded());
        QVERIFY(!fresh.palette(kSystem)->marked());
    }

    // The panel is the window's height less 180 and never holds a small window open: it shrinks
    // and its palettes scroll.
    void heightFollowsTheWindow_data() {
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("900") << 900;
        QTest::newRow("600") << 600;
        QTest::newRow("400") << 400;
    }
    void heightFollowsTheWindow() {
        QFETCH(int, windowHeight);
        UiEnvironment env;
        DeviceContext context{nullptr, &env.store, &env.language};
        context.setSelKeyIndex(1);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *panel = new FunctionPanel(&context, &env.language);
        row->addWidget(panel, 0, Qt::AlignTop);
        window.resize(1000, windowHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.height(), windowHeight);
        QCOMPARE(panel->width(), 360);
        QTRY_COMPARE(panel->height(), windowHeight - 180);

        // And when the shown window changes its height.
        window.resize(1000, windowHeight + 100);
        QTRY_COMPARE(panel->height(), windowHeight - 80);
        QCOMPARE(window.height(), windowHeight + 100);
    }

    // What a drag carries: the system keys' names as the language has them at that moment, the
    // keyboard's and the instructions' names as they stand.
    void dragPayload_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("paletteIndex");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("json");
        QTest::newRow("system, English") << "en_US" << kSystem << 0 << 0
                                         << R"({"keyName":"Left Button","type":32,"code1":1,"code2":0,"code3":0})";
        QTest::newRow("system, Russian") << "ru_RU" << kSystem << 0 << 0
                                         << R"({"keyName":"Левая кнопка","type":32,"code1":1,"code2":0,"code3":0})";
        QTest::newRow("keyboard") << "ru_RU" << kKeyboard << 0 << 0
                                  << R"({"keyName":"-","type":16,"code1":0,"code2":45,"code3":0})";
        QTest::newRow("instruction combination")
            << "ru_RU" << kInstruction << 2 << 1
            << R"({"keyName":"LWindows + D","type":16,"code1":8,"code2":7,"code3":0})";
        QTest::newRow("instruction forbidden") << "ru_RU" << kInstruction << 4 << 0
                                               << R"({"keyName":"forbidden","type":32,"code1":0,"code2":0,"code3":0})";
    }
    void dragPayload() {
        QFETCH(QString, language);
        QFETCH(int, paletteIndex);
        QFETCH(int, group);
        QFETCH(int, position);
        QFETCH(QString, json);
        PanelWorld w;
        w.env.language.changeLanguage(language);
        PaletteItem *item = w.item(paletteIndex, group, position);
        std::unique_ptr<QMimeData> data(KeyPayload::toMimeData(item->payload()));
        const QJsonObject carried =
            QJsonDocument::fromJson(data->data(QString::fromLatin1(KeyPayload::kMimeType))).object();
        QCOMPARE(carried, QJsonDocument::fromJson(json.toUtf8()).object());
        QVERIFY(!item->dragPixmap().isNull());
    }

    // A screen reader finds the tabs, the group headers and the functions by their names, and
    // presses them; the keyboard assigns with Enter.
    void assistiveTechnologyAndKeyboard() {
        PanelWorld w;
        QVERIFY(w.connected);
        QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(w.panel->tab(kKeyboard));
        QVERIFY(tab);
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("Keyboard"));
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(w.panel->currentTab(), kKeyboard);
        QVERIFY(tab->state().selected);

        PaletteGroup *keyboard = w.palette(kKeyboard)->groups().first();
        QAccessibleInterface *header = QAccessible::queryAccessibleInterface(keyboard->header());
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("Keyboard"));
        QVERIFY(header->state().expandable);
        QVERIFY(header->state().expanded);
        header->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!keyboard->isExpanded());
        QVERIFY(!header->state().expanded);
        header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(keyboard->isExpanded());

        PaletteItem *minus = keyboard->items().first();
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(minus);
        QCOMPARE(item->role(), QAccessible::Button);
        QCOMPARE(item->text(QAccessible::Name), QStringLiteral("-"));
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(minus->isMarked()); // a pressed button clicks once its press has been shown
        QCOMPARE(w.keyWrites(), 1);
        QCOMPARE(w.mouseSlot(1), QList<int>({16, 0, 45, 0}));

        w.panel->tab(kSystem)->click();
        PaletteItem *middle = w.item(kSystem, 0, 2);
        middle->setFocus();
        QTest::keyClick(middle, Qt::Key_Return);
        QCOMPARE(w.keyWrites(), 2);
        QCOMPARE(w.mouseSlot(1), QList<int>({32, 4, 0, 0}));
        QVERIFY(middle->isMarked());
        QVERIFY(minus->isMarked()); // each palette keeps its own mark
    }
};

QTEST_MAIN(TestFunctionPanel)
#include "test_functionpanel.moc"
