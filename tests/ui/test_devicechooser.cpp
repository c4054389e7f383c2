// The add-device chooser as the user meets it: opened by the home page's button, closed by Cancel,
// Esc or Connect and opened again, its rows, and its texts in the UI language.
#include "device/platform/UdevRule.h"
#include "support/VirtualMouseFixture.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Theme.h"
#include "ui/home/DeviceChooserDialog.h"
#include "ui/home/HomePage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QAccessible>
#include <QImage>
#include <QTest>

#include <algorithm>

using namespace kv20;
using namespace kv20::test;

namespace {

// Tests the dialog for adding a device, partly through the home page's button and partly by
// building the dialog directly. The home page creates its dialog itself, so the helpers look for
// it among the application's top-level windows and find its buttons by role, not by text.
// Simulated devices are plugged in before a dialog opens, and its rows, hint and buttons are then
// compared with them. Opening and closing are asynchronous, so those steps are polled.
const QString kCable = QStringLiteral("Gaming Mouse KV20");

// The role is a dynamic property that does not depend on the language, so a button is found
// whatever its label says. Null when no button has the role.
QPushButton *buttonWithRole(QWidget *parent, const QString &role) {
    for (auto *button : parent->findChildren<QPushButton *>())
        if (button->property("role").toString() == role)
            return button;
    return nullptr;
}

// Hidden dialogs are included on purpose: an empty result means that the dialog was deleted, not
// merely closed.
QList<DeviceChooserDialog *> choosers() {
    QList<DeviceChooserDialog *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<DeviceChooserDialog *>(widget))
            found << dialog;
    return found;
}

DeviceChooserDialog *shownChooser() {
    for (DeviceChooserDialog *dialog : choosers())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Where a row's text begins as drawn: the first column of the row, in the list's own picture,
// that holds a near-white (text) pixel; -1 when none does.
int drawnTextLeft(QListWidget *list, int row) {
    // Only the row's own rectangle is grabbed, so x counts from the left edge of the row and can
    // be compared between grabs.
    const QImage image = list->viewport()->grab(list->visualItemRect(list->item(row))).toImage();
    // Columns form the outer loop, so the first hit is the leftmost one, whatever its height in
    // the row.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // All three channels must be bright, so a coloured background does not count: (40,
            // 120, 255) has a minimum of 40, while white text has 255.
            if (std::min({c.red(), c.green(), c.blue()}) > 160)
                return x;
        }
    return -1;
}

QStringList rowLines(const DeviceChooserDialog &dialog, int row) {
    return dialog.list()->item(row)->text().split(QLatin1Char('\n'));
}

} // namespace

// The temporary directory belongs to the test object, so the store file in it stays available
// until the last test has ended.
class DeviceChooserTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_storeDir;

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        KeyValueStore::setInstancePath(m_storeDir.filePath(QStringLiteral("store.json")));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // Three refusals and one acceptance on the same home page, to show that no way of closing
    // leaves the page busy or its button dead.
    void closedChooserOpensAgain() {
        UiEnvironment env;
        VirtualHidDevice *device = env.plug(MouseFirmware::Flavour::Cable);
        // Not granted yet: the page lists nothing until the user picks the device.
        env.hid.failListing = true;
        HomePage page(nullptr, &env.language, nullptr, &env.timers);
        QVERIFY(settle(page, env.timers));
        QPushButton *add = buttonWithRole(&page, QStringLiteral("addDevice"));

        // Cancel comes again after Esc, so each way of closing is followed by another opening.
        for (const QString &closing : {QStringLiteral("Cancel"), QStringLiteral("Esc"), QStringLiteral("Cancel")}) {
            QTest::mouseClick(add, Qt::LeftButton);
            // The page is busy as soon as the click returns, before the dialog is on screen; the
            // dialog itself has to be waited for.
            QVERIFY(page.isBusy());
            DeviceChooserDialog *dialog = nullptr;
            // The assignment is part of the polled condition, so the search is repeated until a
            // dialog is found and the pointer is then set.
            QTRY_VERIFY((dialog = shownChooser()));
            if (closing == QLatin1String("Esc"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(buttonWithRole(dialog, QStringLiteral("cancel")), Qt::LeftButton);
            QTRY_VERIFY2(!page.isBusy(), qPrintable(closing));
            QVERIFY(add->isVisibleTo(&page));
            QTRY_VERIFY(choosers().isEmpty()); // the closed dialog is deleted, not kept hidden
            QVERIFY(page.cardNames().isEmpty());
        }

        // From here the listing works, so the device the user picks can appear as a card.
        env.hid.failListing = false;
        QTest::mouseClick(add, Qt::LeftButton);
        DeviceChooserDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownChooser()));
        // The device is already the current row, so Connect can be pressed without choosing one
        // first.
        QCOMPARE(dialog->currentDevice(), device);
        QTest::mouseClick(buttonWithRole(dialog, QStringLiteral("connect")), Qt::LeftButton);
        QTRY_VERIFY(!page.isBusy());
        QTRY_COMPARE(page.cardNames(), QStringList{kCable});
        QVERIFY(add->isVisibleTo(&page));
        QTRY_VERIFY(choosers().isEmpty());
        // Three closed dialogs and one accepted: each click opened exactly one chooser.
        QCOMPARE(env.chooserCalls, 4);
    }

    // The parent is made with new so that it can be deleted while the question is still
    // unanswered, as when a window closes under its dialog.
    void chooserGoesWithItsParent() {
        UiEnvironment env;
        auto *parent = new QWidget;
        auto task = DeviceChooserDialog::choose(parent, &env.language);
        QTRY_VERIFY(shownChooser());
        delete parent;
        // The task must still finish when its dialog is gone, or this wait would not end well. Its
        // answer is an error that reads as a cancellation.
        const auto answer = await(std::move(task));
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error(), QStringLiteral("the user cancelled"));
    }

    void textsFollowTheLanguage_data() {
        QTest::addColumn<QString>("locale");
        // Nothing is plugged in for this test, so the last text is that of the single row an empty
        // list shows.
        QTest::addColumn<QStringList>("texts"); // window title, heading, Cancel, Connect, the empty list
        QTest::newRow("Spanish") << "es_ES"
                                 << QStringList{"Añadir dispositivo", "Elija el ratón o el receptor que desea usar",
                                                "Cancelar", "Conectar",
                                                "No hay conectado ningún dispositivo con la interfaz del ratón."};
        QTest::newRow("French") << "fr_FR"
                                << QStringList{"Ajouter un périphérique",
                                               "Choisissez la souris ou le récepteur à utiliser", "Annuler",
                                               "Connecter",
                                               "Aucun périphérique doté de l'interface de la souris n'est branché."};
        QTest::newRow("Russian") << "ru_RU"
                                 << QStringList{"Добавить устройство", "Выберите мышь или приёмник", "Отмена",
                                                "Подключить", "Не подключено ни одного устройства с интерфейсом мыши."};
        QTest::newRow("Chinese") << "zh_CN"
                                 << QStringList{"添加新设备", "选择要使用的鼠标或接收器", "取消", "连接",
                                                "未插入带有鼠标接口的设备。"};
    }
    void textsFollowTheLanguage() {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        UiEnvironment env;
        // The order here must match the columns of the table. The const_cast is needed because
        // buttonWithRole takes a pointer to a non-const widget.
        const auto shown = [](const DeviceChooserDialog &dialog) {
            return QStringList{
                dialog.windowTitle(), dialog.findChild<QLabel *>(QStringLiteral("chooserTitle"))->text(),
                buttonWithRole(const_cast<DeviceChooserDialog *>(&dialog), QStringLiteral("cancel"))->text(),
                buttonWithRole(const_cast<DeviceChooserDialog *>(&dialog), QStringLiteral("connect"))->text(),
                dialog.list()->item(0)->text()};
        };
        // Set before the dialog is built, so the first comparison covers the texts it starts with
        // and the second those it changes while open.
        env.language.changeLanguage(locale);
        DeviceChooserDialog dialog(&env.language);
        QCOMPARE(shown(dialog), texts);
        // Changed while the dialog is open, the language changes its texts at once.
        env.language.changeLanguage(QStringLiteral("en_US"));
        QCOMPARE(shown(dialog), (QStringList{"Add new device", "Choose the mouse or receiver to use", "Cancel",
                                             "Connect", "No device with the mouse's interface is plugged in."}));
    }

    // A row's text stays where it is when the row is chosen (only the background says which row
    // is), with the keyboard focus in the list or not.
    void chosenRowTextStaysPut_data() {
        QTest::addColumn<bool>("focused");
        QTest::newRow("list without the focus") << false;
        QTest::newRow("list with the focus") << true;
    }
    // Each row is measured twice, once chosen and once plain, and the two positions must be equal.
    void chosenRowTextStaysPut() {
        QFETCH(bool, focused);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        env.plug(MouseFirmware::Flavour::Dongle);
        DeviceChooserDialog dialog(&env.language);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget *list = dialog.list();
        QCOMPARE(list->count(), 2);
        if (focused) {
            list->setFocus();
            QVERIFY(list->hasFocus());
        }
        QCOMPARE(list->currentRow(), 0);
        // Row 0 is current at first, so this pass sees row 0 chosen and row 1 plain; after the
        // change of row it is the other way round.
        const int firstChosen = drawnTextLeft(list, 0);
        const int secondPlain = drawnTextLeft(list, 1);
        list->setCurrentRow(1);
        const int firstPlain = drawnTextLeft(list, 0);
        const int secondChosen = drawnTextLeft(list, 1);
        // A row without visible text gives -1 both times and would compare as equal, so real
        // positions are required first.
        QVERIFY(firstPlain > 0 && secondPlain > 0);
        QCOMPARE(firstChosen, firstPlain);
        QCOMPARE(secondChosen, secondPlain);
    }

    // Three devices give the three kinds of row: a named one, one without a name, and one that
    // this user may not open.
    void rowsNameTheProductFirst() {
        UiEnvironment env;
        env.language.changeLanguage(QStringLiteral("ru_RU"));
        env.plug(MouseFirmware::Flavour::Cable);
        env.plugOther(std::nullopt);
        PlatformDeviceInfo locked;
        // 43173 is a8a5 in hexadecimal, so with the product id the row must begin its second line
        // with "a8a5:2011".
        locked.vendorId = 43173;
        locked.productId = 0x2011;
        locked.productName = QStringLiteral("USB DONGLE");
        locked.collections = QList<HidCollection>{{65281, 16}};
        locked.canOpen = false;
        locked.accessError = QStringLiteral("Permission denied");
        env.hid.plugDevice(locked);

        DeviceChooserDialog dialog(&env.language);
        QCOMPARE(dialog.list()->count(), 3);
        QCOMPARE(rowLines(dialog, 0).value(0), kCable);
        QVERIFY2(rowLines(dialog, 0).value(1).startsWith(QLatin1String("a8a4:")),
                 qPrintable(rowLines(dialog, 0).join('|')));
        QCOMPARE(rowLines(dialog, 1).value(0), QStringLiteral("Устройство без названия"));
        QVERIFY(rowLines(dialog, 1).value(1).startsWith(QLatin1String("c350:0001")));
        QCOMPARE(rowLines(dialog, 2).value(0), QStringLiteral("USB DONGLE"));
        QVERIFY(rowLines(dialog, 2).value(1).startsWith(QLatin1String("a8a5:2011")));
        // The label before the colon is translated, while the reason follows exactly as the device
        // information gave it.
        QCOMPARE(rowLines(dialog, 2).value(2), QStringLiteral("Нет доступа: Permission denied"));

        QPushButton *connect = buttonWithRole(&dialog, QStringLiteral("connect"));
        auto *hint = dialog.findChild<QLabel *>(QStringLiteral("chooserHint"));
        QCOMPARE(dialog.list()->currentRow(), 0);
        QVERIFY(connect->isEnabled());
        QVERIFY(hint->text().isEmpty());
        // The list is named by the title above it; the hint is never a Tab stop, and out of the
        // accessibility tree while it says nothing.
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog.list())->text(QAccessible::Name),
                 QStringLiteral("Выберите мышь или приёмник"));
        QCOMPARE(hint->focusPolicy(), Qt::NoFocus);
        QVERIFY(hint->isHidden());
        // A device that cannot be opened may still be chosen; that is how the user gets to the
        // hint, while Connect stays disabled.
        dialog.list()->setCurrentRow(2);
        QVERIFY(!hint->isHidden());
        QVERIFY(!connect->isEnabled());
        QVERIFY2(hint->text().startsWith(QStringLiteral("Этот пользователь пока не может открыть устройство.")),
                 qPrintable(hint->text()));
        // The hint ends with the command itself, taken from UdevRule, so the text and the command
        // cannot drift apart. Whether the grant button is hidden is checked only on a machine with
        // no helper installed.
        QVERIFY(hint->text().endsWith(UdevRule::installCommand()));
        // A helper that is not the package's root-owned one is never offered.
        if (UdevRule::installedHelper().isEmpty())
            QVERIFY(buttonWithRole(&dialog, QStringLiteral("grant"))->isHidden());
    }
};

QTEST_MAIN(DeviceChooserTest)

#include "test_devicechooser.moc"
