// The profile panel against a virtual mouse: switching, import and export through the file dialogs'
// answers, the name checks of the create and rename dialogs, deleting, the row menus and the names
// shown in the current language. Asserts on what reached the mouse and what was stored.
#include "context/DeviceContext.h"
#include "profiles/ProfileFile.h"
#include "support/Await.h"
#include "support/WaitingFifo.h"
#include "ui/UiEnvironment.h"
#include "ui/common/FileDialogs.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/profiles/CreateProfileDialog.h"
#include "ui/profiles/DeleteProfileDialog.h"
#include "ui/profiles/ProfileMenu.h"
#include "ui/profiles/ProfileMenuButton.h"
#include "ui/profiles/ProfileNameButton.h"
#include "ui/profiles/ProfilePanel.h"
#include "ui/profiles/ProfileRow.h"
#include "ui/profiles/RenameProfileDialog.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");
constexpr int kKeyWrite = 9;
constexpr int kSettingsWrite = 15;

Profile named(const QString &name, bool active = false) {
    Profile p = Profile::builtIn();
    p.name = name;
    p.active = active;
    return p;
}

// A profile list of the built-in profile and the named ones; `active` is the active position.
ProfileList listOf(const QStringList &names, int active = 0) {
    ProfileList list{Profile::builtIn()};
    for (const QString &name : names)
        list.append(named(name));
    for (int i = 0; i < list.size(); ++i)
        list[i].active = i == active;
    return list;
}

// The panel of one connected virtual mouse in a window, on a store in a temporary directory.
struct PanelRig {
    explicit PanelRig(MouseFirmware::Flavour flavour = MouseFirmware::Flavour::Cable,
                      const std::optional<ProfileList> &stored = std::nullopt) {
        mouse = env.plug(flavour);
        productName = flavour == MouseFirmware::Flavour::Cable ? kCable : kDongle;
        if (stored)
            env.store.setValue(storageKey(), profileListToJsonText(*stored));
        const auto connected = await(context.connectMouse(kVendorInterface, QString()));
        connectedOk = connected.ok();
        panel = new ProfilePanel(&context, &env.language, &window);
        window.resize(360, 720);
        panel->resize(360, 720);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        mouse->clearWritten();
    }
    ~PanelRig() {
        FileDialogs::setNextOpenAnswer(nullptr);
        FileDialogs::setNextSaveAnswer(nullptr);
    }

    QString storageKey() const { return QString::fromLatin1(ProfileStore::kKeyPrefix) + productName; }
    ProfileList stored() { return profileListFromJsonText(env.store.value(storageKey()).value_or(QString())).value(); }
    const ProfileList &profiles() const { return context.profile()->profiles(); }
    QStringList names() const {
        QStringList names;
        for (const Profile &p : profiles())
            names << p.name;
        return names;
    }
    ProfileRow *row(int i) const { return panel->rows().value(i); }
    // The commands that changed what the mouse holds, in the order they reached it.
    QList<int> writes() const {
        QList<int> commands;
        for (const auto &w : mouse->written())
            if (MouseFirmware::changesState(w.reportId, w.data))
                commands << quint8(w.data.at(1));
        return commands;
    }
    QStringList toasts() {
        QStringList texts;
        for (Toast *t : Toast::visibleToasts(&window))
            texts << t->title() + (t->description().isEmpty() ? QString() : QStringLiteral(" | ") + t->description());
        return texts;
    }
    // Imports a file with the given content through the Import button.
    void importFile(const QByteArray &content) {
        QFile file(env.dir.filePath(QStringLiteral("import.json")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        FileDialogs::setNextOpenAnswer([path = file.fileName()] { return path; });
        panel->importProfile();
    }
    // Exports the profile at a position through its menu; the text written and the name proposed.
    std::pair<QString, QString> exportThroughMenu(int position) {
        QString proposed;
        const QString path = env.dir.filePath(QStringLiteral("export.json"));
        QFile::remove(path);
        FileDialogs::setNextSaveAnswer([&proposed, path](const QString &name) {
            proposed = name;
            return path;
        });
        row(position)->exportAction()->trigger();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return {QString::fromUtf8(file.readAll()), proposed};
    }

    UiEnvironment env;
    VirtualHidDevice *mouse = nullptr;
    QString productName;
    DeviceContext context{nullptr, &env.store, &env.language};
    QWidget window;
    ProfilePanel *panel = nullptr;
    bool connectedOk = false;
    bool exposed = false;
};

#define RIG_READY(rig)                                                                                                 \
    do {                                                                                                               \
        QVERIFY((rig).connectedOk);                                                                                    \
        QVERIFY((rig).exposed);                                                                                        \
    } while (false)

} // namespace

class ProfilePanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // A click on a name loads that profile: the keys, then the settings, once each, while the names
    // show "loading..." and take no clicks; the profile is then active, selected and in the mouse.
    void switchWritesKeysThenSettingsOnce() {
        ProfileList list = listOf({QStringLiteral("Work")});
        list[1].defaultConfig.report_rate = 1;
        list[1].mouseKeys[1].action.code1 = 4; // the right button acts as the middle one
        PanelRig rig(MouseFirmware::Flavour::Cable, list);
        RIG_READY(rig);
        rig.mouse->latencyMs = 30;

        QTest::mouseClick(rig.row(1)->nameButton(), Qt::LeftButton);
        QVERIFY(rig.panel->isSwitching());
        QVERIFY(rig.row(0)->nameButton()->text().endsWith(QStringLiteral("loading...")));
        QCOMPARE(rig.row(1)->nameButton()->accessibleName(), QStringLiteral("Work"));
        // Clicks during the switch are ignored.
        QTest::mouseClick(rig.row(0)->nameButton(), Qt::LeftButton);
        QTRY_VERIFY(!rig.panel->isSwitching());
        QVERIFY(!rig.row(0)->nameButton()->text().contains(QStringLiteral("loading...")));

        QCOMPARE(rig.writes(), (QList<int>{kKeyWrite, kSettingsWrite}));
        const MouseFirmware &fw = *rig.mouse->firmware();
        QCOMPARE(int(fw.settingByte(wire::settings::kReportRate)), 1 + 1); // sent as code + 1
        QCOMPARE(int(fw.keySlots[1 * wire::kKeySlotSize + 1]), 4);
        QCOMPARE(rig.context.profileIndex(), 1);
        QVERIFY(!rig.stored()[0].active);
        QVERIFY(rig.stored()[1].active);
        QVERIFY(rig.row(1)->isActive());
        QVERIFY(!rig.row(0)->isActive());

        // The active profile again: nothing happens.
        rig.mouse->clearWritten();
        QTest::mouseClick(rig.row(1)->nameButton(), Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(rig.writes().isEmpty());
    }

    // A mouse that does not answer: the switch is told as not taken, the profile the mouse stays
    // on is the active one again, and the names take clicks again.
    void switchWithoutAnswerIsTold() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({QStringLiteral("Work")}));
        RIG_READY(rig);
        rig.mouse->silent = true;
        QTest::mouseClick(rig.row(1)->nameButton(), Qt::LeftButton);
        QVERIFY(rig.panel->isSwitching());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.panel->isSwitching(), 5000);
        QCOMPARE(rig.context.profileIndex(), 0);
        QVERIFY(rig.stored()[0].active);
        QVERIFY(!rig.stored()[1].active);
        QVERIFY(rig.row(0)->isActive());
        QCOMPARE(rig.toasts(), QStringList{QStringLiteral("The mouse did not take the profile")});
        rig.mouse->silent = false;
        QTest::mouseClick(rig.row(1)->nameButton(), Qt::LeftButton);
        QVERIFY(rig.panel->isSwitching());
        QTRY_VERIFY(!rig.panel->isSwitching());
        QCOMPARE(rig.context.profileIndex(), 1);
    }

    // Through the accessibility interface: the name is a button named by the displayed name whose
    // press switches, and Create and Import are buttons named by their texts.
    void switchThroughAccessibility() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({QStringLiteral("Game")}));
        RIG_READY(rig);
        QAccessibleInterface *create = QAccessible::queryAccessibleInterface(rig.panel->createButton());
        QCOMPARE(create->role(), QAccessible::Button);
        QCOMPARE(create->text(QAccessible::Name), QStringLiteral("Create"));
        QCOMPARE(QAccessible::queryAccessibleInterface(rig.panel->importButton())->text(QAccessible::Name),
                 QStringLiteral("Import"));
        QAccessibleInterface *builtIn = QAccessible::queryAccessibleInterface(rig.row(0)->nameButton());
        QCOMPARE(builtIn->text(QAccessible::Name), QStringLiteral("Onboard configuration"));
        QAccessibleInterface *game = QAccessible::queryAccessibleInterface(rig.row(1)->nameButton());
        QCOMPARE(game->role(), QAccessible::Button);
        QCOMPARE(game->text(QAccessible::Name), QStringLiteral("Game"));
        game->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(rig.row(1)->isActive());
        QTRY_VERIFY(!rig.panel->isSwitching());
        QCOMPARE(rig.writes(), (QList<int>{kKeyWrite, kSettingsWrite}));

        // Enter on the focused name switches too.
        rig.mouse->clearWritten();
        rig.row(0)->nameButton()->setFocus();
        QTest::keyClick(rig.row(0)->nameButton(), Qt::Key_Return);
        QTRY_VERIFY(rig.row(0)->isActive());
        QTRY_VERIFY(!rig.panel->isSwitching());
        QCOMPARE(rig.writes(), (QList<int>{kKeyWrite, kSettingsWrite}));
    }

    // An exported built-in profile imports as "onboardConfig(1)", then "(2)": inactive, shown with
    // exactly that name, stored, and nothing is sent to the mouse.
    void importNamesFreeCopies() {
        PanelRig rig;
        RIG_READY(rig);
        const QString exported = rig.exportThroughMenu(0).first;
        QVERIFY(!exported.isEmpty());
        rig.importFile(exported.toUtf8());
        rig.importFile(exported.toUtf8());
        QCOMPARE(rig.names(), (QStringList{"onboardConfig", "onboardConfig(1)", "onboardConfig(2)"}));
        QCOMPARE(rig.stored(), rig.profiles());
        QVERIFY(!rig.profiles()[1].active && !rig.profiles()[2].active);
        QCOMPARE(rig.row(1)->nameButton()->displayedName(), QStringLiteral("onboardConfig(1)"));
        QCOMPARE(rig.toasts().mid(1), (QStringList{"Import successful", "Import successful"}));
        QVERIFY(rig.writes().isEmpty());
    }

    // Every file that is not a profile of this product that the mouse can be loaded with, or that
    // comes when the list is full, is refused with its message and leaves the stored list as it was;
    // an empty file says nothing.
    void importRefusals_data() {
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("logged"); // what the log says of the refused file, when anything
        const QString unreadable = QStringLiteral("Import fail | Fail type error");
        const QString notAProfile = QStringLiteral("Error type");
        const QByteArray cableFile = ProfileFile::exportText(kCable, named(QStringLiteral("P"))).toUtf8();
        const QByteArray dongleFile = ProfileFile::exportText(kDongle, named(QStringLiteral("P"))).toUtf8();
        const QByteArray data = Profile::builtIn().toJsonText().toUtf8();
        const QString none;
        QTest::newRow("not JSON") << false << 1 << QByteArray("{deviceModel:") << unreadable << none;
        QTest::newRow("null") << false << 1 << QByteArray("null") << unreadable << none;
        QTest::newRow("array") << false << 1 << QByteArray("[1,2]") << notAProfile << none;
        QTest::newRow("number") << false << 1 << QByteArray("42") << notAProfile << none;
        QTest::newRow("text") << false << 1 << QByteArray("\"profile\"") << notAProfile << none;
        QTest::newRow("no deviceModel") << false << 1 << "{\"profileData\":" + data + "}" << notAProfile << none;
        QTest::newRow("empty deviceModel")
            << false << 1 << "{\"deviceModel\":\"\",\"profileData\":" + data + "}" << notAProfile << none;
        QTest::newRow("no profileData") << false << 1 << QByteArray("{\"deviceModel\":\"Gaming Mouse KV20\"}")
                                        << notAProfile << none;
        // A profile that would reach the mouse as zeros: the toast says what kind of file, the log
        // which field.
        QTest::newRow("profileData without mouseKeys")
            << false << 1
            << QByteArray(
                   "{\"deviceModel\":\"Gaming Mouse KV20\",\"profileData\":{\"name\":\"x\",\"defaultConfig\":{}}}")
            << notAProfile << "mouseKeys is missing";
        QTest::newRow("no buttons and empty settings")
            << false << 1
            << QByteArray("{\"deviceModel\":\"Gaming Mouse KV20\",\"profileData\":{\"name\":\"x\",\"active\":false,"
                          "\"mouseKeys\":[],\"defaultConfig\":{}}}")
            << notAProfile << "mouseKeys\\[0\\] is missing";
        Profile noDpi = named(QStringLiteral("P"));
        noDpi.defaultConfig.dpi4_value.reset();
        QTest::newRow("no fourth DPI level") << false << 1 << ProfileFile::exportText(kCable, noDpi).toUtf8()
                                             << notAProfile << "defaultConfig.dpi4_value is missing";
        Profile fiveButtons = named(QStringLiteral("P"));
        fiveButtons.mouseKeys.resize(5);
        QTest::newRow("five buttons") << false << 1 << ProfileFile::exportText(kCable, fiveButtons).toUtf8()
                                      << notAProfile << "mouseKeys\\[5\\] is missing";
        // The edited export that reached the mouse, each change alone.
        Profile leftMacro = named(QStringLiteral("P"));
        leftMacro.mouseKeys[0].action = KeyAction::macro(5, 0);
        QTest::newRow("left button as macro 5")
            << false << 1 << ProfileFile::exportText(kCable, leftMacro).toUtf8() << notAProfile
            << "mouseKeys\\[0\\] is 112,5,0,0; the left button keeps its function 32,1,0,0";
        Profile light = named(QStringLiteral("P"));
        light.defaultConfig.light_mode = 300;
        QTest::newRow("light_mode 300") << false << 1 << ProfileFile::exportText(kCable, light).toUtf8() << notAProfile
                                        << "defaultConfig.light_mode 300 is outside 0-255";
        Profile respond = named(QStringLiteral("P"));
        respond.defaultConfig.key_respond = -5;
        QTest::newRow("key_respond -5") << false << 1 << ProfileFile::exportText(kCable, respond).toUtf8()
                                        << notAProfile << "defaultConfig.key_respond -5 is outside 0-255";
        QTest::newRow("name with a right-to-left override")
            << false << 1
            << ProfileFile::exportText(kCable, named(QStringLiteral("a") + QChar(0x202e) + QStringLiteral("b")))
                   .toUtf8()
            << notAProfile << "name holds the character U\\+202E, which a name may not hold";
        QTest::newRow("name of 100000 characters")
            << false << 1 << ProfileFile::exportText(kCable, named(QString(100000, QLatin1Char('n')))).toUtf8()
            << notAProfile << "name is 100000 characters long, not 1-20";
        QByteArray huge = cableFile;
        huge.insert(huge.size() - 1, ",\"pad\":\"" + QByteArray(ProfileFile::kMaxFileSize, 'a') + "\"");
        QTest::newRow("over 1 MiB") << false << 1 << huge << unreadable << none;
        QTest::newRow("empty file") << false << 1 << QByteArray() << QString() << none;
        QTest::newRow("receiver's profile over the cable") << false << 1 << dongleFile << "Not applicable" << none;
        QTest::newRow("cable's profile over the receiver") << true << 1 << cableFile << "Not applicable" << none;
        // Another product's file says so before anything it holds is looked at.
        Profile fast = named(QStringLiteral("P"));
        fast.defaultConfig.dpi1_value = 26000;
        QTest::newRow("receiver's profile beyond this product's DPI")
            << false << 1 << ProfileFile::exportText(kDongle, fast).toUtf8() << "Not applicable" << none;
        QTest::newRow("full list") << false << 6 << cableFile << "Import fail | Max limit" << none;
    }
    void importRefusals() {
        QFETCH(bool, receiver);
        QFETCH(int, profiles);
        QFETCH(QByteArray, content);
        QFETCH(QString, toast);
        QFETCH(QString, logged);
        QStringList names;
        for (int i = 1; i < profiles; ++i)
            names << QStringLiteral("p%1").arg(i);
        PanelRig rig(receiver ? MouseFirmware::Flavour::Dongle : MouseFirmware::Flavour::Cable, listOf(names));
        RIG_READY(rig);
        const QString before = rig.env.store.value(rig.storageKey()).value_or(QString());
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused .*import\\.json : ") +
                                                                  logged + QLatin1Char('$')));
        rig.importFile(content);
        QCOMPARE(rig.toasts(), toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(rig.env.store.value(rig.storageKey()).value_or(QString()), before);
        QCOMPARE(rig.profiles().size(), profiles);
        QVERIFY(rig.writes().isEmpty());
    }

    // A FIFO where the chosen file was (swapped in after the dialog): refused at once as a file of
    // the wrong type, never waited on.
    void importOfAFifoIsRefusedAtOnce() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({}));
        RIG_READY(rig);
        const QString before = rig.env.store.value(rig.storageKey()).value_or(QString());
        WaitingFifo fifo(rig.env.dir.filePath(QStringLiteral("fifo.json")));
        QVERIFY(fifo.made());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^cannot read .*fifo\\.json : .*fifo\\.json "
                                                               "is not a regular file$")));
        FileDialogs::setNextOpenAnswer([path = fifo.path()] { return path; });
        rig.panel->importProfile();
        QVERIFY2(!fifo.readerWaited(), "the import waited for a writer");
        QCOMPARE(rig.toasts(), QStringList{QStringLiteral("Import fail | Fail type error")});
        QCOMPARE(rig.env.store.value(rig.storageKey()).value_or(QString()), before);
        QCOMPARE(rig.profiles().size(), 1);
    }

    // Another process (kv20ctl) changes the stored list: the rows follow, with the active mark.
    void followsAnotherProcess() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({QStringLiteral("A")}));
        RIG_READY(rig);
        rig.env.store.watchForChanges();
        KeyValueStore other(rig.env.store.filePath());
        QVERIFY(other.setValue(rig.storageKey(), profileListToJsonText(listOf({"A", "B"}, 2))));
        QTRY_COMPARE(rig.panel->rows().size(), 3);
        QCOMPARE(rig.row(2)->nameButton()->displayedName(), QStringLiteral("B"));
        QVERIFY(rig.row(2)->isActive());
        QVERIFY(!rig.row(0)->isActive());
        QCOMPARE(rig.context.profileIndex(), 2);
    }

    // With six profiles neither Create nor Import can be used.
    void fullListDisablesCreateAndImport() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({"a", "b", "c", "d", "e"}));
        RIG_READY(rig);
        QVERIFY(!rig.panel->createButton()->isEnabled());
        QVERIFY(!rig.panel->importButton()->isEnabled());
        QCOMPARE(rig.panel->importButton()->cursor().shape(), Qt::ForbiddenCursor);
        rig.context.profile()->delProfile(5);
        QTRY_VERIFY(rig.panel->createButton()->isEnabled());
        QVERIFY(rig.panel->importButton()->isEnabled());
    }

    // The built-in profile's menu offers only Export; another profile's offers all three. The menu
    // opens from the keyboard with its first choice selected, and Esc closes it.
    void rowMenus() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({QStringLiteral("Mine")}));
        RIG_READY(rig);
        ProfileRow *builtIn = rig.row(0);
        QVERIFY(!builtIn->renameAction()->isEnabled());
        QVERIFY(builtIn->exportAction()->isEnabled());
        QVERIFY(!builtIn->deleteAction()->isEnabled());
        ProfileRow *mine = rig.row(1);
        QVERIFY(mine->renameAction()->isEnabled() && mine->exportAction()->isEnabled() &&
                mine->deleteAction()->isEnabled());
        QCOMPARE(builtIn->menu()->actions().size(), 3);
        QCOMPARE(builtIn->renameAction()->text(), QStringLiteral("Rename"));

        ProfileMenuButton *button = builtIn->menuButton();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Down);
        QTRY_VERIFY(builtIn->menu()->isVisible());
        QCOMPARE(builtIn->menu()->activeAction(), builtIn->exportAction());
        QTest::keyClick(builtIn->menu(), Qt::Key_Escape);
        QTRY_VERIFY(!builtIn->menu()->isVisible());

        // Pointing opens it without a click; leaving both the button and the menu closes it.
        ProfileMenu *menu = mine->menu();
        QTest::mouseMove(mine->menuButton(), mine->menuButton()->rect().center());
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseMove(menu, menu->rect().center());
        QTest::qWait(20);
        QVERIFY(menu->isVisible());
        QTest::mouseMove(rig.panel, QPoint(10, rig.panel->height() - 10));
        QTRY_VERIFY(!menu->isVisible());
        // Neither the button nor its row keeps looking pointed at.
        QTRY_VERIFY(!mine->menuButton()->underMouse());
        QVERIFY(!mine->underMouse());
    }

    // A deletion before the active profile keeps that profile active and selected, so a later
    // settings change lands in it; the active profile itself cannot be deleted.
    void deleteBeforeActiveKeepsSelection() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({"A", "B"}, 2));
        RIG_READY(rig);
        QCOMPARE(rig.context.profileIndex(), 2);

        rig.row(2)->deleteAction()->trigger();
        QCOMPARE(rig.toasts(), (QStringList{"Can't delete in-use configuration schemes"}));
        QVERIFY(!rig.panel->deleteDialog());

        rig.row(1)->deleteAction()->trigger();
        DeleteProfileDialog *dialog = rig.panel->deleteDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->question()->text().contains(QStringLiteral("<b>A</b>")));
        // Screen readers get the question as it reads, without its markup.
        QCOMPARE(dialog->accessibleDescription(),
                 QStringLiteral("Are you sure you want to delete \"A\"? It cannot be restored after deletion, please "
                                "operate with caution."));
        // The harmless answer is the one Enter gives.
        QVERIFY(dialog->cancelButton()->isDefault());
        QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
        QCOMPARE(rig.names(), (QStringList{"onboardConfig", "B"}));
        QCOMPARE(rig.context.profileIndex(), 1);
        QVERIFY(rig.row(1)->isActive());
        QCOMPARE(rig.toasts().last(), QStringLiteral("Deleted"));

        MouseConfig config = *rig.context.mouseConfigInfo();
        config.report_rate = 0;
        QVERIFY(await(rig.context.updateMouseConfigData(config)).ok());
        const ProfileList stored = rig.stored();
        QCOMPARE(stored[1].name, QStringLiteral("B"));
        QCOMPARE(stored[1].defaultConfig.report_rate, std::optional<int>(0));
        QCOMPARE(stored[0].defaultConfig.report_rate, Profile::builtIn().defaultConfig.report_rate);
    }

    // The name checks and the switch marker speak the UI language: Chinese keeps the product's own
    // texts, the others no longer show them in Chinese or as a bare key.
    void namesTextsInTheUiLanguage_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("special");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("switching");
        QTest::newRow("zh") << "zh"
                            << "配置名称不能包含特殊字符"
                            << "名称已存在"
                            << "加载中...";
        QTest::newRow("es") << "es"
                            << "El nombre del perfil no puede contener caracteres especiales"
                            << "El nombre ya existe"
                            << "cargando...";
        QTest::newRow("en") << "en"
                            << "The profile name cannot contain special characters"
                            << "A profile with this name already exists"
                            << "loading...";
    }
    void namesTextsInTheUiLanguage() {
        QFETCH(QString, code);
        QFETCH(QString, special);
        QFETCH(QString, taken);
        QFETCH(QString, switching);
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({QStringLiteral("A"), QStringLiteral("B")}));
        RIG_READY(rig);
        rig.env.language.changeLanguage(code);
        rig.row(1)->renameAction()->trigger();
        RenameProfileDialog *dialog = rig.panel->renameDialog();
        QVERIFY(dialog);
        dialog->field()->setText(QStringLiteral("x/y"));
        QCOMPARE(dialog->error(), special);
        dialog->field()->setText(QStringLiteral("B"));
        QCOMPARE(dialog->error(), taken);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!rig.panel->renameDialog());

        // A switch shows the marker after the name until the mouse holds the profile.
        rig.mouse->latencyMs = 30;
        QTest::mouseClick(rig.row(1)->nameButton(), Qt::LeftButton);
        QVERIFY(rig.panel->isSwitching());
        QVERIFY(rig.row(1)->nameButton()->text().endsWith(QStringLiteral(" ") + switching));
        QTRY_VERIFY(!rig.panel->isSwitching());
        QVERIFY(!rig.row(1)->nameButton()->text().endsWith(switching));
    }

    // The create dialog's checks, in their order, on every change and on OK; an accepted name is a
    // new inactive profile at the end, copied from the selected one, and nothing reaches the mouse.
    void createNameChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("created");
        const QString special = QStringLiteral("The profile name cannot contain special characters");
        QTest::newRow("one space") << " "
                                   << "The name cannot be left blank" << QString();
        QTest::newRow("slash") << "a/b" << special << QString();
        QTest::newRow("control character") << QStringLiteral("a\tb") << special << QString();
        QTest::newRow("quotation mark") << "say \"hi\"" << special << QString();
        QTest::newRow("right-to-left override")
            << QStringLiteral("gnp") + QChar(0x202e) + QStringLiteral("exe") << special << QString();
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << special << QString();
        QTest::newRow("first-strong isolate") << QStringLiteral("x") + QChar(0x2068) << special << QString();
        QTest::newRow("emoji") << QStringLiteral("Jeu 🎮") << QString() << QStringLiteral("Jeu 🎮");
        QTest::newRow("built-in key taken") << "onboardConfig"
                                            << "The name already exists, please re-enter" << QString();
        QTest::newRow("built-in display name free") << "板载配置" << QString() << "板载配置";
        QTest::newRow("21 characters stop at 20")
            << QString(21, QLatin1Char('x')) << QString() << QString(20, QLatin1Char('x'));
        QTest::newRow("right-to-left") << QStringLiteral("ملف الألعاب") << QString() << QStringLiteral("ملف الألعاب");
        QTest::newRow("kept untrimmed") << " fast " << QString() << " fast ";
    }
    void createNameChecks() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, created);
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({QStringLiteral("Work")}, 1));
        RIG_READY(rig);
        // The selected profile differs from the built-in one, which a wrong source would copy.
        MouseConfig changed = rig.profiles()[1].defaultConfig;
        changed.dpi1_value = 1234;
        rig.context.profile()->updateMouseConfig(1, changed);
        const Profile selected = rig.profiles()[1];
        QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
        CreateProfileDialog *dialog = rig.panel->createDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->error().isEmpty());
        QCOMPARE(dialog->counter()->text(), QStringLiteral("0/20"));
        dialog->field()->setText(typed);
        QCOMPARE(dialog->error(), error);
        QCOMPARE(dialog->counter()->text(), QStringLiteral("%1/20").arg(dialog->field()->text().size()));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        if (!error.isEmpty()) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(rig.profiles().size(), 2);
            // Cancelled, then opened again: an empty field without an error.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY(!rig.panel->createDialog());
            QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
            QVERIFY(rig.panel->createDialog());
            QVERIFY(rig.panel->createDialog()->field()->text().isEmpty());
            QVERIFY(rig.panel->createDialog()->error().isEmpty());
            return;
        }
        QTRY_VERIFY(!rig.panel->createDialog());
        const ProfileList stored = rig.stored();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[2].name, created);
        QVERIFY(!stored[2].active);
        QCOMPARE(stored[2].defaultConfig, selected.defaultConfig);
        QCOMPARE(stored[2].mouseKeys, selected.mouseKeys);
        QCOMPARE(rig.toasts(), (QStringList{"Configuration created successfully"}));
        QVERIFY(rig.writes().isEmpty());
    }

    // Rename keeps the own name allowed, refuses another profile's, offers no OK for an empty field,
    // and holds a name to the create dialog's rules, so that its export imports again; the name is
    // stored as typed.
    void renameRules() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({"A", "B"}));
        RIG_READY(rig);
        rig.row(1)->renameAction()->trigger();
        RenameProfileDialog *dialog = rig.panel->renameDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), QStringLiteral("A"));
        QVERIFY(dialog->okButton()->isEnabled());
        dialog->field()->setText(QStringLiteral("B"));
        QCOMPARE(dialog->error(), QStringLiteral("A profile with this name already exists"));
        QVERIFY(!dialog->okButton()->isEnabled());
        dialog->field()->setText(QString());
        QVERIFY(!dialog->okButton()->isEnabled());
        dialog->field()->setText(QStringLiteral("A"));
        QVERIFY(dialog->error().isEmpty());
        QVERIFY(dialog->okButton()->isEnabled());
        const QString special = QStringLiteral("The profile name cannot contain special characters");
        for (const QString &refused : {QStringLiteral("x/y"), QStringLiteral("a") + QChar(0x202e) + QStringLiteral("b"),
                                       QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
            dialog->field()->setText(refused);
            QCOMPARE(dialog->error(), special);
            QVERIFY(!dialog->okButton()->isEnabled());
        }
        dialog->field()->setText(QStringLiteral("   "));
        QCOMPARE(dialog->error(), QStringLiteral("The name cannot be left blank"));
        dialog->field()->setText(QStringLiteral(" x "));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QTRY_VERIFY(!rig.panel->renameDialog());
        QCOMPARE(rig.stored()[1].name, QStringLiteral(" x "));
        QCOMPARE(rig.toasts(), (QStringList{"Name modification successful"}));

        // Its export imports again.
        const auto [text, proposed] = rig.exportThroughMenu(1);
        QCOMPARE(proposed, QStringLiteral(" x .json"));
        rig.importFile(text.toUtf8());
        QCOMPARE(rig.names().last(), QStringLiteral(" x (1)"));
    }

    // A stored profile that cannot be written to the mouse (a changed left button, a value beyond its
    // byte) is not switched to: nothing is sent, the active profile stays, and a toast in the UI
    // language names the field.
    void switchToAProfileThatCannotBeWritten() {
        ProfileList list = listOf({QStringLiteral("Edited")});
        list[1].mouseKeys[0].action = KeyAction::macro(5, 0);
        PanelRig rig(MouseFirmware::Flavour::Cable, list);
        RIG_READY(rig);
        rig.env.language.changeLanguage(QStringLiteral("fr"));
        QTest::mouseClick(rig.row(1)->nameButton(), Qt::LeftButton);
        QTRY_VERIFY(!rig.panel->isSwitching());
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(rig.context.profileIndex(), 0);
        QVERIFY(rig.stored()[0].active && !rig.stored()[1].active);
        QVERIFY(rig.row(0)->isActive());
        QCOMPARE(rig.toasts(), QStringList{QStringLiteral("Le profil ne peut pas être chargé dans la souris : "
                                                          "mouseKeys[0] vaut 112,5,0,0 ; le bouton gauche garde sa "
                                                          "fonction 32,1,0,0")});
    }

    // A profile created or renamed through its dialog is put back as it was by the toast's Undo,
    // in the list and in the store; the mouse is never written.
    void createAndRenameUndoneFromTheToast_data() {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QStringList>("namesAfter");
        QTest::newRow("create") << true << QStringList{"onboardConfig", "A", "B", "New"};
        QTest::newRow("rename") << false << QStringList{"onboardConfig", "New", "B"};
    }
    void createAndRenameUndoneFromTheToast() {
        QFETCH(bool, create);
        QFETCH(QStringList, namesAfter);
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({"A", "B"}));
        RIG_READY(rig);
        const QByteArray before = profileListToJsonText(rig.stored()).toUtf8();
        QLineEdit *field = nullptr;
        QPushButton *ok = nullptr;
        if (create) {
            QTest::mouseClick(rig.panel->createButton(), Qt::LeftButton);
            QVERIFY(rig.panel->createDialog());
            field = rig.panel->createDialog()->field();
            ok = rig.panel->createDialog()->okButton();
        } else {
            rig.row(1)->renameAction()->trigger();
            QVERIFY(rig.panel->renameDialog());
            field = rig.panel->renameDialog()->field();
            ok = rig.panel->renameDialog()->okButton();
        }
        field->setText(QStringLiteral("New"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(rig.names(), namesAfter);
        QCOMPARE(rig.toasts().size(), 1);
        auto *undo = Toast::visibleToasts(&rig.window).first()->findChild<QPushButton *>(QStringLiteral("toastAction"));
        QVERIFY(undo);
        QCOMPARE(undo->text(), QStringLiteral("Undo"));

        QTest::mouseClick(undo, Qt::LeftButton);
        QTRY_COMPARE(rig.names(), (QStringList{"onboardConfig", "A", "B"}));
        QCOMPARE(profileListToJsonText(rig.stored()).toUtf8(), before);
        QCOMPARE(rig.panel->rows().size(), 3);
        QVERIFY(rig.writes().isEmpty());
    }

    // A stored name longer than the field's limit (an imported profile) opens whole, and any name
    // above the limit is refused, never cut silently.
    void renameLongStoredName() {
        const QString longName = QString(25, QLatin1Char('L'));
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({longName}));
        RIG_READY(rig);
        rig.row(1)->renameAction()->trigger();
        RenameProfileDialog *dialog = rig.panel->renameDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), longName);
        QVERIFY(dialog->error().isEmpty());
        dialog->field()->setText(longName.chopped(1));
        QCOMPARE(dialog->error(), QStringLiteral("Configuration name length should be 1-20 characters"));
        QVERIFY(!dialog->okButton()->isEnabled());
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QCOMPARE(rig.stored()[1].name, longName);
        dialog->field()->setText(QString(20, QLatin1Char('S')));
        QVERIFY(dialog->okButton()->isEnabled());
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE(rig.stored()[1].name, QString(20, QLatin1Char('S')));
    }

    // The file: compact UTF-8 JSON, deviceModel then profileData, the profile as stored, under the
    // displayed name.
    void exportFile_data() {
        QTest::addColumn<bool>("receiver");
        QTest::newRow("cable") << false;
        QTest::newRow("receiver") << true;
    }
    void exportFile() {
        QFETCH(bool, receiver);
        PanelRig rig(receiver ? MouseFirmware::Flavour::Dongle : MouseFirmware::Flavour::Cable);
        RIG_READY(rig);
        const auto [text, proposed] = rig.exportThroughMenu(0);
        QCOMPARE(proposed, QStringLiteral("Onboard configuration.json"));
        // Said where it went; the next dialog opens there.
        QCOMPARE(rig.toasts(),
                 QStringList{QStringLiteral("Exported to ") + rig.env.dir.filePath(QStringLiteral("export.json"))});
        QCOMPARE(FileDialogs::startFolder(), QFileInfo(rig.env.dir.path()).absoluteFilePath());
        QVERIFY(text.startsWith(QStringLiteral("{\"deviceModel\":\"%1\",\"profileData\":{\"name\":\"onboardConfig\","
                                               "\"active\":true,\"mouseKeys\":[{\"index\":0,")
                                    .arg(rig.productName)));
        QVERIFY(!text.contains(QLatin1Char('\n')) && !text.contains(QStringLiteral("\": ")));
        const QJsonObject data = QJsonDocument::fromJson(text.toUtf8()).object()["profileData"].toObject();
        QCOMPARE(Profile::fromJson(data), rig.profiles()[0]);
        QCOMPARE(rig.profiles().size(), 1);

        // A place that cannot be written: the user is told.
        FileDialogs::setNextSaveAnswer(
            [&rig](const QString &) { return rig.env.dir.filePath(QStringLiteral("missing/folder/x.json")); });
        rig.row(0)->exportAction()->trigger();
        QVERIFY(rig.toasts().contains(QStringLiteral("Save fail")));
    }

    // The built-in profile's name written out in a language becomes its key again when the list is
    // first shown and on every language change, and shows in the current language.
    void namesFollowTheLanguage() {
        ProfileList list = listOf({QStringLiteral("Mine")});
        list[0].name = QStringLiteral("Встроеная конфигурация");
        PanelRig rig(MouseFirmware::Flavour::Cable, list);
        RIG_READY(rig);
        QTRY_COMPARE(rig.stored()[0].name, QStringLiteral("onboardConfig"));
        QCOMPARE(rig.row(0)->nameButton()->displayedName(), QStringLiteral("Onboard configuration"));

        ProfileList changed = rig.profiles();
        changed[1].name = QStringLiteral("Configuration intégrée");
        rig.context.profile()->setProfiles(changed);
        QCOMPARE(rig.row(1)->nameButton()->displayedName(), QStringLiteral("Configuration intégrée"));
        rig.env.language.changeLanguage(QStringLiteral("ru"));
        QCOMPARE(rig.stored()[1].name, QStringLiteral("onboardConfig"));
        QCOMPARE(rig.row(0)->nameButton()->displayedName(), QStringLiteral("Встроеная конфигурация"));
        QCOMPARE(rig.row(1)->nameButton()->displayedName(), QStringLiteral("Встроеная конфигурация"));
        QCOMPARE(rig.panel->createButton()->text(), rig.env.language.t(QStringLiteral("createConfig")));
        QVERIFY(rig.panel->createButton()->text() != QStringLiteral("Create"));
    }

    // Only the built-in profile's name is a text key: a name the user gave is shown as given, even
    // one that the text tables hold ("other" is "Others" there), in the rows, to a screen reader, in
    // the delete dialog and in the export's file name, so that "other" and "Others" never look alike.
    void userNamesAreShownAsStored() {
        PanelRig rig(MouseFirmware::Flavour::Cable, listOf({"other", "Others", "delete"}));
        RIG_READY(rig);
        const auto shown = [&rig] {
            QStringList names;
            for (ProfileRow *row : rig.panel->rows())
                names << row->nameButton()->displayedName();
            return names;
        };
        QCOMPARE(shown(), (QStringList{"Onboard configuration", "other", "Others", "delete"}));
        QCOMPARE(QAccessible::queryAccessibleInterface(rig.row(1)->nameButton())->text(QAccessible::Name),
                 QStringLiteral("other"));
        QCOMPARE(rig.exportThroughMenu(1).second, QStringLiteral("other.json"));
        QCOMPARE(rig.exportThroughMenu(0).second, QStringLiteral("Onboard configuration.json"));
        rig.row(3)->deleteAction()->trigger();
        QVERIFY(rig.panel->deleteDialog());
        QVERIFY2(rig.panel->deleteDialog()->question()->text().contains(QStringLiteral("<b>delete</b>")),
                 qPrintable(rig.panel->deleteDialog()->question()->text()));
        rig.panel->deleteDialog()->reject();

        rig.env.language.changeLanguage(QStringLiteral("fr"));
        QCOMPARE(shown(), (QStringList{"Configuration intégrée", "other", "Others", "delete"}));
        QCOMPARE(rig.names(), (QStringList{"onboardConfig", "other", "Others", "delete"}));
    }
};

QTEST_MAIN(ProfilePanelTest)
#include "test_profilepanel.moc"
