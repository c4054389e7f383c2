// The factory reset page against virtual mice: the confirmation dialog, what a reset leaves on the
// mouse, in the context and in the stored profile, and a reset that fails.
#include "context/DeviceContext.h"
#include "device/Wire.h"
#include "support/Await.h"
#include "ui/PageRig.h"
#include "ui/UiEnvironment.h"
#include "ui/common/ConfirmDialog.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/detail/OtherSettingsPage.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>

using namespace kv20;
using namespace kv20::test;

Q_DECLARE_METATYPE(kv20::MouseFirmware::Flavour)

namespace {

namespace s = wire::settings;

struct Setup {
    explicit Setup(UiEnvironment &env) : context(nullptr, &env.store, &env.language), page(&context, &env.language) {
        page.resize(1200, 760);
        page.show();
    }
    bool connect() { return connectContext(context); }
    ConfirmDialog *openDialog() {
        QTest::mouseClick(page.restoreButton(), Qt::LeftButton);
        ConfirmDialog *dialog = page.confirmDialog();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    DeviceContext context;
    OtherSettingsPage page;
};

// A mouse that holds settings and a button of the user's own, far from the factory's.
void customise(MouseFirmware &fw) {
    fw.setSettingByte(s::kReportRate, 2);
    fw.setSettingByte(s::kDpiCount, 3);
    fw.setSettingByte(s::kDpiIndex, 1);
    fw.setSettingByte(s::kDpiValues, 0x90); // 400
    fw.setSettingByte(s::kDpiValues + 1, 0x01);
    fw.setSettingByte(s::kScrollFlag, 1);
    fw.keySlots[4 * wire::kKeySlotSize] = wire::keyType::kConsumer;
    fw.keySlots[4 * wire::kKeySlotSize + 1] = 233;
}

} // namespace

class OtherSettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false\nkv20.*.warning=false"));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void dialogLooksAsAsked() {
        UiEnvironment env;
        Setup setup(env);
        ConfirmDialog *dialog = setup.openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->width() <= 400);
        QCOMPARE(dialog->title(), QStringLiteral("Restore factory settings"));
        QCOMPARE(dialog->body(),
                 QStringLiteral(
                     "This operation will clear all settings. Are you sure you want to restore factory settings?"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->actionButton()->text(), QStringLiteral("Restore"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dialog);
        QCOMPARE(accessible->role(), QAccessible::Dialog);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Restore factory settings"));
        env.language.changeLanguage(QStringLiteral("ru_RU"));
        QCOMPARE(dialog->actionButton()->text(), QStringLiteral("Восстановить"));
        QCOMPARE(setup.page.restoreButton()->text(), QStringLiteral("Восстановить"));
    }

    // Backing out by the button or by Esc leaves everything as it was.
    void backingOutChangesNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }
    void backingOutChangesNothing() {
        QFETCH(bool, escape);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(MouseFirmware::Flavour::Cable);
        customise(*mouse->firmware());
        Setup setup(env);
        QVERIFY(setup.connect());
        const auto settings = mouse->firmware()->settings;
        const auto keys = mouse->firmware()->keySlots;
        const MouseConfig config = *setup.context.mouseConfigInfo();
        const QList<MouseKey> mouseKeys = setup.context.mouseKeys();
        const QString profiles = storedProfilesText(env, setup.context);
        mouse->clearWritten();

        QPointer<ConfirmDialog> dialog = setup.openDialog();
        QVERIFY(dialog);
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        await(setup.context.connectedMouse()->getVersionInfo());
        QCOMPARE(stateChangingWrites(mouse), 0);
        QVERIFY(mouse->firmware()->settings == settings);
        QVERIFY(mouse->firmware()->keySlots == keys);
        QVERIFY(setup.context.mouseConfigInfo() == config);
        QVERIFY(setup.context.mouseKeys() == mouseKeys);
        QCOMPARE(storedProfilesText(env, setup.context), profiles);
        QVERIFY(Toast::visibleToasts(&setup.page).isEmpty());
        // The way to the dialog stays open.
        QVERIFY(setup.openDialog());
    }

    // Over either link the mouse ends with the definition's settings and the factory buttons, the
    // context and the selected profile agree, and the user is told.
    void restoreResetsTheMouse_data() {
        QTest::addColumn<MouseFirmware::Flavour>("flavour");
        QTest::newRow("cable") << MouseFirmware::Flavour::Cable;
        QTest::newRow("receiver") << MouseFirmware::Flavour::Dongle;
    }
    void restoreResetsTheMouse() {
        QFETCH(MouseFirmware::Flavour, flavour);
        UiEnvironment env;
        VirtualHidDevice *mouse = env.plug(flavour);
        customise(*mouse->firmware());
        Setup setup(env);
        QVERIFY(setup.connect());
        QCOMPARE(setup.context.mouseConfigInfo()->report_rate, std::optional<int>(1));
        const auto defaults = await(setup.context.connectedMouse()->loadDefaultConfig());
        QVERIFY(defaults);
        setup.context.setDpiSyncData(false);

        QPointer<ConfirmDialog> dialog = setup.openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        QTRY_COMPARE(Toast::visibleToasts(&setup.page).size(), 1);
        const Toast *toast = Toast::visibleToasts(&setup.page).constFirst();
        QCOMPARE(toast->title(), QStringLiteral("Restore factory settings"));
        QCOMPARE(toast->description(), QStringLiteral("Mouse reset"));
        QCOMPARE(toast->status(), Toast::Status::Success);
        QTRY_VERIFY(!dialog || !dialog->isVisible());

        const MouseConfig &d = defaults->config;
        const MouseFirmware &fw = *mouse->firmware();
        QCOMPARE(fw.settingByte(s::kReportRate), *d.report_rate + 1);
        QCOMPARE(fw.settingByte(s::kDpiCount), *d.dpi_count);
        QCOMPARE(fw.settingByte(s::kDpiIndex), *d.dpi_index + 1);
        QCOMPARE(fw.settingByte(s::kDpiValues) | fw.settingByte(s::kDpiValues + 1) << 8, *d.dpi1_value);
        QCOMPARE(fw.settingByte(s::kScrollFlag), *d.scroll_flag);
        for (int slot = 0; slot < wire::kButtons; ++slot)
            for (int i = 0; i < wire::kKeySlotSize; ++i)
                QCOMPARE(int(fw.keySlots[slot * wire::kKeySlotSize + i]), wire::kFactoryKeySlots[slot][i]);

        MouseConfig expected = d;
        expected.dpi_flag = d.dpi_count;
        QVERIFY(setup.context.mouseConfigInfo() == expected);
        QVERIFY(setup.context.mouseKeys() == defaults->keys);
        QVERIFY(setup.context.dpiSyncData());
        const auto stored = profileListFromJsonText(storedProfilesText(env, setup.context));
        QVERIFY(stored);
        QVERIFY(stored->at(setup.context.profileIndex()).defaultConfig == expected);
        QVERIFY(stored->at(setup.context.profileIndex()).mouseKeys == defaults->keys);
    }

    // A reset the mouse did not take is told, and the dialog stays for another try or Cancel; the
    // pages and the selected profile show what the mouse holds, not the factory state.
    void failedResetIsTold_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no mouse") << "no mouse";
        QTest::newRow("writes fail") << "fail-writes";
        QTest::newRow("writes ignored") << "mute-writes";
        QTest::newRow("no answer") << "silent";
    }
    void failedResetIsTold() {
        QFETCH(QString, fault);
        UiEnvironment env;
        Setup setup(env);
        VirtualHidDevice *mouse = nullptr;
        std::optional<MouseConfig> before;
        if (fault != QLatin1String("no mouse")) {
            mouse = env.plug(MouseFirmware::Flavour::Cable);
            customise(*mouse->firmware());
            QVERIFY(setup.connect());
            before = setup.context.mouseConfigInfo();
            mouse->failChangingWrites = fault == QLatin1String("fail-writes");
            mouse->muteWrites = fault == QLatin1String("mute-writes");
            mouse->silent = fault == QLatin1String("silent");
        }
        const auto settingsBefore = mouse ? mouse->firmware()->settings : decltype(MouseFirmware::settings){};
        ConfirmDialog *dialog = setup.openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Toast::visibleToasts(&setup.page).size(), 1, 5000);
        const Toast *toast = Toast::visibleToasts(&setup.page).constFirst();
        QCOMPARE(toast->status(), Toast::Status::Error);
        QCOMPARE(toast->title(), QStringLiteral("Restore factory settings"));
        QCOMPARE(toast->description(), QStringLiteral("The mouse did not take the factory settings"));
        QCOMPARE(setup.page.confirmDialog(), dialog);
        QVERIFY(dialog->isVisible());
        if (mouse) {
            QVERIFY(mouse->firmware()->settings == settingsBefore);
            QVERIFY(setup.context.mouseConfigInfo() == before);
            const auto stored = storedSelectedProfile(env, setup.context);
            QVERIFY(stored && stored->defaultConfig == *before);
        }
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!setup.page.confirmDialog() || !setup.page.confirmDialog()->isVisible());
    }

    // The column beside the picture is 600 px wide in a wide window, 512 px otherwise.
    void columnFollowsTheWindowWidth() {
        UiEnvironment env;
        Setup setup(env);
        auto *column = setup.page.findChild<QWidget *>(QStringLiteral("restoreColumn"));
        QVERIFY(column);
        setup.page.resize(1440, 800);
        QTRY_COMPARE(column->width(), 600);
        setup.page.resize(1439, 800);
        QTRY_COMPARE(column->width(), 512);
    }
};

QTEST_MAIN(OtherSettingsPageTest)
#include "test_othersettingspage.moc"
