// The device context against the virtual mouse: the connect sequence as it reaches the wire, the
// state it publishes and stores, notifications, the restore flows and profile loading.
#include "context/ContextRig.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "storage/KeyValueStore.h"
#include "support/VirtualMouseFixture.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>
#include <functional>

using namespace kv20;

// Lets a whole profile be a test data column, as the rows of profiles that cannot be written need
// it.
Q_DECLARE_METATYPE(kv20::Profile)
using namespace kv20::test;

// The rows of keyMerge carry the expected button as a MouseKey, which needs this declaration.
Q_DECLARE_METATYPE(kv20::MouseKey)

namespace {

// The product names by which the tests tell the two devices apart. The cable's name is also the
// tail of the two store keys below.
const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");
const QString kProfilesKey = QStringLiteral("tv_mouse_profiles_Gaming Mouse KV20");
const QString kMacrosKey = QStringLiteral("macro_Gaming Mouse KV20");

using Context = ContextRig;

// A 65-byte frame: `head` from position 0 (report id first), the given positions, the rest 0.
QByteArray frame(std::initializer_list<int> head, std::initializer_list<std::pair<int, int>> at = {}) {
    // `head` must not be longer than the 65 bytes. Values pass through quint8, so 237 keeps its
    // bit pattern when it is stored as a char.
    QByteArray f(65, '\0');
    int i = 0;
    for (int v : head)
        f[i++] = char(quint8(v));
    // Written after `head`, so a pair naming a position that `head` has already filled replaces
    // that byte.
    for (const auto &[p, v] : at)
        f[p] = char(quint8(v));
    return f;
}

// These five requests are what connecting sends, in this order. Later tests call clearWritten()
// after connecting so that these frames do not count.
const QByteArray kConnectStatusRequest = frame({0, 85, 237, 165, 11, 3});
const QByteArray kVersionRequest = frame({0, 85, 3});
const QByteArray kBatteryRequest = frame({0, 85, 48, 165, 11, 46, 1, 1, 1});
const QByteArray kKeysRequest = frame({0, 85, 8, 165, 11, 44});
const QByteArray kSettingsRequest = frame({0, 85, 14, 165, 11, 48, 1, 1, 1});

// The key write with the factory assignment that resetAllMouseKeys sends (slot 9 left at 0).
const QByteArray kFactoryKeyFrame =
    frame({0,  85, 9, 165, 34, 44, 0, 0, 0,  32, 1, 0, 0,  32, 2,   0, 0,  32,  4, 0, 0, 32, 8, 0, 0,
           32, 16, 0, 0,   33, 85, 0, 0, 33, 56, 1, 0, 33, 56, 255, 0, 33, 170, 0, 0, 0, 0,  0, 0});

// The number is passed twice, as index and as keyValue, which are equal for these buttons.
MouseKey key(int index, const QString &name, const QString &lang, int type, int code1, int code2 = 0, int code3 = 0) {
    return MouseKey{index, index, name, lang, type, code1, code2, code3};
}

// The definition file's buttons, as the context holds them before the mouse is read.
const QList<MouseKey> kDefinitionKeys{key(0, "leftButton", "102", 32, 1),   key(1, "rightButton", "104", 32, 2),
                                      key(2, "middleButton", "105", 32, 4), key(3, "backward", "107", 32, 8),
                                      key(4, "forward", "106", 32, 16),     key(5, "dpi", "110_dpi", 33, 85)};

// The factory buttons as the mouse reports them, named in English.
const QList<MouseKey> kFactoryKeysInEnglish{key(0, "Left Button", "102", 32, 1),   key(1, "Right Button", "104", 32, 2),
                                            key(2, "Middle Button", "105", 32, 4), key(3, "Backward", "107", 32, 8),
                                            key(4, "Forward", "106", 32, 16),      key(5, "DPI", "110_dpi", 33, 85)};

// Fields that are not listed stay empty, which differs from 0 when records are compared. The
// pointer from field() is dereferenced at once, so each name must be one it knows.
MouseConfig record(std::initializer_list<std::pair<const char *, int>> values) {
    MouseConfig c;
    for (const auto &[name, v] : values)
        *c.field(QLatin1String(name)) = v;
    return c;
}

// The definition's default settings; it carries no move_light_flag.
const MouseConfig kDefinitionConfig = record({{"light_mode", 0},
                                              {"report_rate", 3},
                                              {"dpi_index", 2},
                                              {"dpi_flag", 6},
                                              {"dpi_count", 6},
                                              {"dpi1_value", 800},
                                              {"dpi2_value", 1600},
                                              {"dpi3_value", 2400},
                                              {"dpi4_value", 3200},
                                              {"dpi5_value", 6400},
                                              {"dpi6_value", 12800},
                                              {"scroll_flag", 0},
                                              {"lod_value", 1},
                                              {"sensor_flag", 0},
                                              {"key_respond", 8},
                                              {"sleep_light", 10},
                                              {"highspeed_mode", 0},
                                              {"wakeup_flag", 0}});

// Puts a settings record into the firmware model, as the mouse would hold it after a write.
void holdSettings(MouseFirmware &fw, const MouseConfig &c) {
    // Bytes are addressed here without the report id, so byte 9 is position 10 of a 65-byte frame.
    // An empty field is written as 0.
    fw.setSettingByte(9, c.light_mode.value_or(0));
    // The rate is held plus 1: report_rate 1 of kCustomConfig becomes byte 2.
    fw.setSettingByte(10, c.report_rate.value_or(0) + 1);
    // dpi_flag has no byte of its own here. A record read back carries the count in it, so
    // kCustomConfig has 5 in both fields and can compare equal after connecting.
    fw.setSettingByte(11, c.dpi_count.value_or(0));
    // The selected level is held plus 1 as well: dpi_index 4 becomes byte 5.
    fw.setSettingByte(12, c.dpi_index.value_or(0) + 1);
    const std::optional<int> dpis[6] = {c.dpi1_value, c.dpi2_value, c.dpi3_value,
                                        c.dpi4_value, c.dpi5_value, c.dpi6_value};
    // Six levels take two bytes each from byte 13, low byte first. The fourth level of
    // kCustomConfig, 4100 or 0x1004, puts 0x04 in byte 19 and 0x10 in byte 20.
    for (int i = 0; i < 6; ++i) {
        fw.setSettingByte(13 + 2 * i, dpis[i].value_or(0) & 0xFF);
        fw.setSettingByte(14 + 2 * i, dpis[i].value_or(0) >> 8);
    }
    fw.setSettingByte(48, c.scroll_flag.value_or(0));
    fw.setSettingByte(49, c.lod_value.value_or(0));
    fw.setSettingByte(50, c.sensor_flag.value_or(0));
    fw.setSettingByte(51, c.key_respond.value_or(0));
    fw.setSettingByte(52, c.sleep_light.value_or(0));
    fw.setSettingByte(53, c.highspeed_mode.value_or(0));
    // Two flags share one byte, wakeup_flag in the upper four bits and move_light_flag in the
    // lower four. With 1 and 0 the byte is 16, and neither flag has room for more than 15.
    fw.setSettingByte(54, c.wakeup_flag.value_or(0) << 4 | c.move_light_flag.value_or(0));
}

// Settings that differ from the definition's defaults in almost every field.
const MouseConfig kCustomConfig = record({{"light_mode", 2},
                                          {"report_rate", 1},
                                          {"dpi_index", 4},
                                          {"dpi_flag", 5},
                                          {"dpi_count", 5},
                                          {"dpi1_value", 400},
                                          {"dpi2_value", 900},
                                          {"dpi3_value", 2000},
                                          {"dpi4_value", 4100},
                                          {"dpi5_value", 7000},
                                          {"dpi6_value", 11000},
                                          {"scroll_flag", 1},
                                          {"lod_value", 2},
                                          {"sensor_flag", 16},
                                          {"key_respond", 4},
                                          {"sleep_light", 3},
                                          {"highspeed_mode", 1},
                                          {"wakeup_flag", 1},
                                          {"move_light_flag", 0}});

// Four bytes per slot with the type first, so slot 5 starts at byte 20. Codes left out are written
// as 0, which clears what the slot held before.
void holdKey(MouseFirmware &fw, int slot, int type, int code1, int code2 = 0, int code3 = 0) {
    fw.keySlots[4 * slot] = quint8(type);
    fw.keySlots[4 * slot + 1] = quint8(code1);
    fw.keySlots[4 * slot + 2] = quint8(code2);
    fw.keySlots[4 * slot + 3] = quint8(code3);
}

// Turns keys into text for the failure messages, as a plain comparison would not show which button
// differs.
QString describe(const QList<MouseKey> &keys) {
    return MouseKey::listToJsonText(keys);
}
// An empty record prints as "nothing", so a message tells it from a record whose fields are empty.
QString describe(const std::optional<MouseConfig> &c) {
    return c ? c->toJsonText() : QStringLiteral("nothing");
}

// The profiles made here differ from the built-in one in name, active mark and first DPI value.
// That value shows whether a profile was overwritten with the mouse's settings.
Profile namedProfile(const QString &name, bool active, int dpi1) {
    Profile p = Profile::builtIn();
    p.name = name;
    p.active = active;
    p.defaultConfig.dpi1_value = dpi1;
    return p;
}

// The names come in the order of the listener list, so a comparison checks the order as well as
// the set.
QStringList listenerNames(const MouseApi &api) {
    QStringList names;
    for (const auto &l : api.onListeners)
        names.append(l.name);
    return names;
}

// Every published value that has a change signal, by property name.
QHash<QString, QVariant> publishedValues(const QObject &o) {
    QHash<QString, QVariant> values;
    const QMetaObject *meta = o.metaObject();
    // Starting at propertyOffset leaves out the properties inherited from QObject, so the values
    // are those DeviceContext declares itself.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        values.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(&o));
    return values;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot with the same name before it, so the two names must stay in step.
class TestDeviceContext : public QObject {
    Q_OBJECT
private slots:
    void connectSequence();
    void deviceLookup_data();
    void deviceLookup();
    void silentDevice();
    void missingBatteryNotification();
    void keyMerge_data();
    void keyMerge();
    void macroType4FromFirmwareVersion_data();
    void macroType4FromFirmwareVersion();
    void storedProfilesGetTheMouseState_data();
    void storedProfilesGetTheMouseState();
    void notificationsAfterConnect();
    void restoreFactorySettings();
    void resetSingleKey();
    void resetAllMouseKeys();
    void loadCustomProfile();
    void profilesThatCannotBeWrittenAreRefused_data();
    void profilesThatCannotBeWrittenAreRefused();
    void updateMouseConfigData();
    void settingsThatDoNotFitAreNotWritten_data();
    void settingsThatDoNotFitAreNotWritten();
    void assignKey_data();
    void assignKey();
    void macroBinding();
    void compareVersions_data();
    void compareVersions();
};

void TestDeviceContext::connectSequence() {
    // The model gets values unlike the defaults before the context connects. Whatever the context
    // then publishes must have come over the wire.
    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    holdSettings(fw, kCustomConfig);
    fw.battery = 64;
    fw.charging = true;
    fw.connectStatus = 2;
    Context c;

    // Taken before connecting, so the loop at the end can tell which values the connection
    // changed.
    const QHash<QString, QVariant> before = publishedValues(c.context);
    // A QSignalSpy cannot be copied, so the vector holds pointers. The spies stand in property
    // order, which the lookup at the end relies on.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = c->metaObject();
    // Each spy listens to the change signal of one property, so this needs a notify signal on
    // every property DeviceContext declares.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        spies.push_back(std::make_unique<QSignalSpy>(&c.context, meta->property(i).notifySignal()));
    // The pages appear as soon as the connection status is read, before the rest of the sync.
    qsizetype writtenWhenShown = -1;
    // Counts the frames sent at the moment the status is announced. If the signal came again
    // later, the later count would replace this one.
    QObject::connect(&c.context, &DeviceContext::deviceStatusChanged,
                     [&] { writtenWhenShown = f.device->written().size(); });

    QVERIFY(connectMouse(c));

    // The whole list is compared, so an extra, missing or reordered request fails the test.
    QCOMPARE(f.frames(), (QList<QByteArray>{kConnectStatusRequest, kVersionRequest, kBatteryRequest, kKeysRequest,
                                            kSettingsRequest}));
    // One frame means that the connection status request alone had gone out when the pages were
    // shown.
    QCOMPARE(writtenWhenShown, 1);

    QVERIFY(c->deviceStatus());
    QVERIFY(c->connectedMouse());
    QCOMPARE(c->deviceName(), kCable);
    QCOMPARE(c->deviceId(), kCable);
    QCOMPARE(c->connectMode(), QStringLiteral("有线连接"));
    QCOMPARE(c->deviceVersion(), QStringLiteral("1.0.2"));
    QCOMPARE(c->dongleVersion(), QStringLiteral("1.0.2"));
    QCOMPARE(c->battery(), 64);
    // The model's charging flag is a bool; the context publishes it as 1 or 0.
    QCOMPARE(c->chargeFlag(), 1);
    QCOMPARE(c->mouseStatus(), 2);
    // Version 1.0.2 lies below 2.0.0, the first version tested here that has macro type 4.
    QVERIFY(!c->hasMacroType4());
    // The buttons read from the mouse carry display names such as "Left Button", while the
    // definition's carry "leftButton". The comparison therefore shows that the read took effect.
    QVERIFY2(c->mouseKeys() == kFactoryKeysInEnglish, qPrintable(describe(c->mouseKeys())));
    QVERIFY2(c->mouseConfigInfo() == kCustomConfig, qPrintable(describe(c->mouseConfigInfo())));
    // The level is published as in the record, counted from 0: the mouse holds 5 in its byte and
    // the context shows 4.
    QCOMPARE(c->mouseDpi(), 4);
    QCOMPARE(c->mouseReportRate(), 1);
    QCOMPARE(c->mouseLight(), 2);
    QVERIFY(c->dpiSyncData());
    QCOMPARE(c->profileIndex(), 0);
    // The definition's layout and DPI data.
    QCOMPARE(c->mouseLayout().size(), 5);
    QCOMPARE(c->mouseDPIGroups().size(), 6);
    QCOMPARE(c->mouseDPIInfo().value(QLatin1String("max")).toInt(), 12800);
    // mouseConfig is the definition and mouseConfigInfo the record read from the mouse. The
    // definition's keys keep their own names after the merge.
    QVERIFY(c->mouseConfig());
    QVERIFY(c->mouseConfig()->keys == kDefinitionKeys);

    // The battery query's one-shot listener is gone; the context's four follow in order.
    QCOMPARE(listenerNames(*c->connectedMouse()), QStringList({"statu", "mouse_light", "battery", "mouse_status"}));

    // Nothing stored before: the built-in profile, now holding what the mouse holds.
    const auto stored = c.storedProfiles();
    QVERIFY(stored);
    // The store started empty, so connecting created the list and stored it.
    QCOMPARE(stored->size(), 1);
    QCOMPARE(stored->at(0).name, QStringLiteral("onboardConfig"));
    QVERIFY(stored->at(0).active);
    QVERIFY2(stored->at(0).mouseKeys == kFactoryKeysInEnglish, qPrintable(describe(stored->at(0).mouseKeys)));
    QVERIFY2(stored->at(0).defaultConfig == kCustomConfig, qPrintable(stored->at(0).defaultConfig.toJsonText()));

    // Every published value that changed announced it.
    const QHash<QString, QVariant> after = publishedValues(c.context);
    // Both snapshots and the spies are matched by property, the spy by its distance from the
    // offset. A signal without a change is accepted; a change without a signal is not.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(meta->property(i).name());
        if (before.value(name) != after.value(name))
            QVERIFY2(!spies[i - meta->propertyOffset()]->isEmpty(), qPrintable(name));
    }
}

void TestDeviceContext::deviceLookup_data() {
    QTest::addColumn<bool>("withDongle");
    QTest::addColumn<bool>("withCable");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("connected"); // empty: nothing found

    // The dongle (43173) is plugged in before the cable (43172): the order must come from sorting.
    QTest::newRow("two devices, any name: lower vendor id") << true << true << "" << kCable;
    // With two devices a name selects the exact match and overrides the order by vendor id.
    QTest::newRow("two devices, the dongle by name") << true << true << kDongle << kDongle;
    QTest::newRow("two devices, a name neither has") << true << true << "Other Mouse"
                                                     << "";
    QTest::newRow("two devices, a name differing in case") << true << true << "gaming mouse kv20"
                                                           << "";
    // A single device is taken whatever the name says. The same name finds nothing when two
    // devices are plugged in.
    QTest::newRow("one device, another name") << true << false << "Other Mouse" << kDongle;
    QTest::newRow("one device, no name") << false << true << "" << kCable;
}

void TestDeviceContext::deviceLookup() {
    QFETCH(bool, withDongle);
    QFETCH(bool, withCable);
    QFETCH(QString, productName);
    QFETCH(QString, connected);

    // The fixture plugs in its own device first, the dongle whenever a row has one. In the
    // cable-only row this device is the cable mouse.
    VirtualMouseFixture f(withDongle ? MouseFirmware::Flavour::Dongle : MouseFirmware::Flavour::Cable);
    VirtualHidDevice *first = f.device;
    // Null unless both are plugged in. In the cable-only row the cable is `first`, not `cable`.
    VirtualHidDevice *cable = withDongle && withCable ? f.hid.plugMouse(MouseFirmware::Flavour::Cable) : nullptr;
    Context c;
    const QHash<QString, QVariant> before = publishedValues(c.context);

    // An empty expected name marks the rows in which no device may be chosen.
    if (connected.isEmpty()) {
        // The expected warning has to be announced before the call, and QtTest fails the test if
        // it does not appear.
        QTest::ignoreMessage(QtWarningMsg, "connectedMouse undefined, not find device!");
        const auto result = await(c->connectMouse(kVendorInterface, productName));
        QVERIFY(result.ok());
        // Finding no device is a successful call with the value false, so callers have to look at
        // both.
        QVERIFY(!result.value());
        QVERIFY(!c->connectedMouse());
        // A failed lookup leaves the published state alone; the checks below extend this to both
        // devices and the store.
        QVERIFY(publishedValues(c.context) == before);
        QVERIFY(first->written().isEmpty());
        QVERIFY(!cable || cable->written().isEmpty());
        QVERIFY(!c.storedProfiles());
        return;
    }

    QVERIFY(connectMouse(c, productName));
    QCOMPARE(c->deviceName(), connected);
    QCOMPARE(c->connectedMouse()->productName, connected);
    QCOMPARE(c->connectMode(), connected == kCable ? QStringLiteral("有线连接") : QStringLiteral("2.4G连接"));
    // Only the chosen device was spoken to.
    VirtualHidDevice *chosen = connected == kDongle ? first : (cable ? cable : first);
    // When the first device is chosen this is `cable`, which is null in the one-device rows. That
    // is why the check below allows for null.
    VirtualHidDevice *other = chosen == first ? cable : first;
    // Five frames are the complete connect sequence, sent to the device that was chosen.
    QCOMPARE(chosen->written().size(), 5);
    QVERIFY(!other || other->written().isEmpty());
}

// A mouse that answers nothing: every read runs into its time-out, and the defaults stay.
void TestDeviceContext::silentDevice() {
    VirtualMouseFixture f;
    f.device->silent = true;
    Context c;

    // Connecting succeeds although no request is answered, and the device counts as connected.
    QVERIFY(connectMouse(c));
    QVERIFY(c->deviceStatus());
    // The requests are the same as with a mouse that answers, so a time-out does not cut the
    // sequence short.
    QCOMPARE(f.frames(), (QList<QByteArray>{kConnectStatusRequest, kVersionRequest, kBatteryRequest, kKeysRequest,
                                            kSettingsRequest}));
    // The version starts as "0.0.0", which compares below 2.0.0. Macro type 4 therefore stays off
    // while the version is unknown.
    QCOMPARE(c->deviceVersion(), QStringLiteral("0.0.0"));
    QCOMPARE(c->dongleVersion(), QStringLiteral("0.0.0"));
    QVERIFY(!c->hasMacroType4());
    QCOMPARE(c->mouseStatus(), 0);
    QCOMPARE(c->battery(), 0);
    QCOMPARE(c->chargeFlag(), 0);
    // Without an answer there is nothing to merge, so the definition's own names remain instead of
    // the English ones.
    QVERIFY2(c->mouseKeys() == kDefinitionKeys, qPrintable(describe(c->mouseKeys())));
    // Unread settings are an empty optional and not a record of zeros, so code that uses the
    // record has to check for it.
    QVERIFY2(!c->mouseConfigInfo(), qPrintable(describe(c->mouseConfigInfo())));
    QCOMPARE(c->mouseDpi(), 0);
    // The stored profile keeps the built-in record: nothing read, nothing stored over it.
    const auto stored = c.storedProfiles();
    QVERIFY(stored);
    QVERIFY(stored->at(0) == Profile::builtIn());
    // The battery query ended by time-out here, and its one-shot listener is gone all the same.
    QCOMPARE(listenerNames(*c->connectedMouse()), QStringList({"statu", "mouse_light", "battery", "mouse_status"}));
}

// The battery request goes unanswered; the sync goes on and the battery stays unknown.
void TestDeviceContext::missingBatteryNotification() {
    VirtualMouseFixture f;
    holdSettings(f.firmware(), kCustomConfig);
    Context c;
    // The version is published just before the battery is asked for: lose the next answer.
    QObject::connect(&c.context, &DeviceContext::deviceVersionChanged, [&] { f.device->dropReplies = 1; });

    QVERIFY(connectMouse(c));
    // The keys and settings requests follow the unanswered one, so the count is still five.
    QCOMPARE(f.frames().size(), 5);
    QCOMPARE(c->battery(), 0);
    QCOMPARE(c->chargeFlag(), 0);
    QVERIFY(c->mouseKeys() == kFactoryKeysInEnglish);
    QVERIFY(c->mouseConfigInfo() == kCustomConfig);

    // The abandoned query left no listener behind that would swallow later battery reports.
    QCOMPARE(listenerNames(*c->connectedMouse()), QStringList({"statu", "mouse_light", "battery", "mouse_status"}));
    // changeBattery updates the model and returns the report the mouse would send; emitting it is
    // a separate step.
    f.device->emitReportNow(f.firmware().changeBattery(33, true));
    // The report is handled asynchronously, so the check runs the event loop until the value
    // arrives or the time is up.
    QTRY_COMPARE(c->battery(), 33);
    QCOMPARE(c->chargeFlag(), 1);
}

// An action is listed as type, code1, code2, code3. The expected button keeps index and lang of
// its slot; the action and the name follow from what the mouse holds.
void TestDeviceContext::keyMerge_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QList<int>>("action"); // what the mouse holds in that slot
    QTest::addColumn<QStringList>("macroNames");
    QTest::addColumn<MouseKey>("expected");

    const QStringList two{"Alpha", "Beta"};
    // Type 255 makes the merge ignore the slot, including the 7s. The button keeps the
    // definition's entry with the name "backward", not "Backward".
    QTest::newRow("type 255 keeps the default") << 3 << QList<int>{255, 7, 7, 7} << two << kDefinitionKeys[3];
    QTest::newRow("type 0 keeps the default") << 2 << QList<int>{0, 9, 9, 9} << QStringList{} << kDefinitionKeys[2];
    // For type 112 code1 is the position in the stored macro list, counted from 0, so 1 gives
    // "Beta".
    QTest::newRow("macro 1 of two stored")
        << 0 << QList<int>{112, 1, 0, 2} << two << key(0, "Beta", "102", 112, 1, 0, 2);
    // A position past the list gives a numbered name counted from 1: position 5 becomes "Macro6".
    // The codes stay as the mouse holds them.
    QTest::newRow("macro 5 of two stored")
        << 0 << QList<int>{112, 5, 0, 1} << two << key(0, "Macro6", "102", 112, 5, 0, 1);
    QTest::newRow("macro with none stored")
        << 4 << QList<int>{112, 0, 0, 1} << QStringList{} << key(4, "Macro1", "106", 112, 0, 0, 1);
    QTest::newRow("volume key") << 5 << QList<int>{48, 233, 0, 0} << QStringList{}
                                << key(5, "Volume +", "110_dpi", 48, 233);
    // An action without a known name still counts as assigned. The name is left empty instead of
    // falling back to the default's.
    QTest::newRow("unnamed action keeps the codes")
        << 1 << QList<int>{99, 1, 2, 3} << QStringList{} << key(1, "", "104", 99, 1, 2, 3);
}

void TestDeviceContext::keyMerge() {
    QFETCH(int, slot);
    QFETCH(QList<int>, action);
    QFETCH(QStringList, macroNames);
    QFETCH(MouseKey, expected);

    VirtualMouseFixture f;
    holdKey(f.firmware(), slot, action[0], action[1], action[2], action[3]);
    Context c;
    // The macro list must be in the store before connecting, because the merge takes the names
    // from it. Rows without names leave the key absent.
    if (!macroNames.isEmpty()) {
        MacroList macros;
        for (const QString &name : macroNames)
            macros.append(Macro{name, 1, {}});
        c.store.setValue(kMacrosKey, macroListToJsonText(macros));
    }

    QVERIFY(connectMouse(c));
    QList<MouseKey> expectedKeys = kFactoryKeysInEnglish;
    // The other five buttons are expected as the factory ones, so a merge that touched a
    // neighbouring slot would fail.
    expectedKeys[slot] = expected;
    QVERIFY2(c->mouseKeys() == expectedKeys, qPrintable(describe(c->mouseKeys())));
    // The merged keys must reach the stored profile too, with the names and not just the codes.
    const auto stored = c.storedProfiles();
    QVERIFY(stored);
    QVERIFY2(stored->at(0).mouseKeys == expectedKeys, qPrintable(describe(stored->at(0).mouseKeys)));
}

void TestDeviceContext::macroType4FromFirmwareVersion_data() {
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("hasMacroType4");

    QTest::newRow("1.9.9") << QByteArray("199") << "1.9.9" << false;
    QTest::newRow("2.0.0") << QByteArray("200") << "2.0.0" << true;
    QTest::newRow("3.0.1") << QByteArray("301") << "3.0.1" << true;
    // A blank in the middle digit counts as 0, so "2 1" becomes 2.0.1 and still passes the limit.
    QTest::newRow("space reads as 0") << QByteArray("2 1") << "2.0.1" << true;
}

void TestDeviceContext::macroType4FromFirmwareVersion() {
    QFETCH(QByteArray, digits);
    QFETCH(QString, version);
    QFETCH(bool, hasMacroType4);

    VirtualMouseFixture f;
    for (int i = 0; i < 3; ++i)
        f.firmware().version[i] = quint8(digits[i]);
    Context c;
    // The version is read during the connect sequence, so the digits have to be set before this
    // call.
    QVERIFY(connectMouse(c));
    QCOMPARE(c->deviceVersion(), version);
    QCOMPARE(c->dongleVersion(), version);
    QCOMPARE(c->hasMacroType4(), hasMacroType4);
}

void TestDeviceContext::storedProfilesGetTheMouseState_data() {
    QTest::addColumn<int>("active"); // -1: none of the stored profiles is active
    QTest::addColumn<int>("expectedIndex");

    QTest::newRow("active at 3") << 3 << 3;
    QTest::newRow("active at 1") << 1 << 1;
    // Without an active profile the first one is used, so the expected index is 0.
    QTest::newRow("none active") << -1 << 0;
}

void TestDeviceContext::storedProfilesGetTheMouseState() {
    QFETCH(int, active);
    QFETCH(int, expectedIndex);

    VirtualMouseFixture f;
    holdSettings(f.firmware(), kCustomConfig);
    Context c;
    ProfileList list;
    // The first DPI values run from 1000 to 1400, one for each profile, so a mix-up between them
    // is visible. With -1 no index matches and none is active.
    for (int i = 0; i < 5; ++i)
        list.append(namedProfile(QStringLiteral("p%1").arg(i), i == active, 1000 + 100 * i));
    c.store.setValue(kProfilesKey, profileListToJsonText(list));
    // The value is parsed as JSON and published as it is: the bare 3 stays beside the object.
    c.store.setValue(QStringLiteral("mouse_macro"), QStringLiteral("[{\"name\":\"x\"},3]"));

    QVERIFY(connectMouse(c));
    QCOMPARE(c->profileIndex(), expectedIndex);
    QCOMPARE(c->macroProfiles(), QJsonValue(QJsonArray{QJsonObject{{"name", "x"}}, 3}));

    const auto stored = c.storedProfiles();
    QVERIFY(stored);
    QCOMPARE(stored->size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Profile &p = stored->at(i);
        QCOMPARE(p.name, list[i].name);
        // In the row without an active profile, connecting also sets the mark on the first one and
        // stores it.
        QCOMPARE(p.active, i == expectedIndex);
        // The selected profile takes over the settings and buttons of the mouse. The other four
        // must come through unchanged.
        if (i == expectedIndex) {
            QVERIFY2(p.defaultConfig == kCustomConfig, qPrintable(p.defaultConfig.toJsonText()));
            QVERIFY(p.mouseKeys == kFactoryKeysInEnglish);
        } else {
            QVERIFY2(p.defaultConfig == list[i].defaultConfig, qPrintable(p.name));
            QVERIFY2(p.mouseKeys == list[i].mouseKeys, qPrintable(p.name));
        }
    }
    // The list in memory and the stored one must agree after the sync, or a later save would bring
    // back old values.
    QVERIFY(c->profile()->profiles() == *stored);
}

// Reports the mouse sends on its own keep the published values current.
void TestDeviceContext::notificationsAfterConnect() {
    VirtualMouseFixture f;
    Context c;
    QVERIFY(connectMouse(c));
    MouseFirmware &fw = f.firmware();
    // The starting level; the DPI button below has to move it by one.
    QCOMPARE(c->mouseDpi(), 2);

    // The model changes its own state and returns the matching report, so the mouse and the
    // context move together as with a real button press.
    f.device->emitReportNow(fw.pressDpiButton());
    QTRY_COMPARE(c->mouseDpi(), 3);
    f.device->emitReportNow(fw.changeReportRate(1));
    QTRY_COMPARE(c->mouseReportRate(), 1);
    // The report about the rate must leave the level from the previous report in place.
    QCOMPARE(c->mouseDpi(), 3);
    f.device->emitReportNow(fw.changeLight(5));
    QTRY_COMPARE(c->mouseLight(), 5);
    f.device->emitReportNow(fw.changeBattery(42, true));
    QTRY_COMPARE(c->battery(), 42);
    QCOMPARE(c->chargeFlag(), 1);
    // Charge and charging flag arrive in one report, so this step checks that the flag can also
    // return to 0.
    f.device->emitReportNow(fw.changeBattery(41, false));
    QTRY_COMPARE(c->battery(), 41);
    QCOMPARE(c->chargeFlag(), 0);
    f.device->emitReportNow(fw.changeLinkStatus(3));
    QTRY_COMPARE(c->mouseStatus(), 3);
    f.device->emitReportNow(fw.changeLinkStatus(0));
    QTRY_COMPARE(c->mouseStatus(), 0);

    // Notifications are not commands: nothing was written in answer to them.
    QCOMPARE(f.device->written().size(), 5);
}

void TestDeviceContext::restoreFactorySettings() {
    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    // Settings and button 4 start away from the factory's, so that the restore has something to
    // change in both.
    holdSettings(fw, kCustomConfig);
    holdKey(fw, 4, 48, 233);
    Context c;
    // The active profile is the second one. Results stored at position 0 by mistake would then be
    // noticed.
    ProfileList list{namedProfile(QStringLiteral("a"), false, 500), namedProfile(QStringLiteral("b"), true, 600)};
    c.store.setValue(kProfilesKey, profileListToJsonText(list));
    QVERIFY(connectMouse(c));
    QCOMPARE(c->profileIndex(), 1);
    f.device->clearWritten();
    // Connecting leaves the flag true. It is cleared here so that the check below shows the
    // restore setting it again.
    c->setDpiSyncData(false);

    // The task is moved into the coroutine's own parameter and so lives in its frame until it is
    // awaited. The lambda captures nothing, so the coroutine does not depend on the lambda object.
    auto wrapped = [](QCoro::Task<Status> t) -> QCoro::Task<std::optional<Status>> { co_return co_await std::move(t); };
    const auto restored = await(wrapped(c->restoreFactorySettings(c->connectedMouse())));
    QVERIFY(restored && restored->ok());

    // The settings record (dpi_count 6 at 12; report rate and level sent plus 1; the absent
    // move_light_flag as 0), read back, then the factory key frame, read back.
    const QByteArray settingsFrame = frame({0, 85,   15,   174,  10,   47,   1,    1,    1,    0,    0,    4,    6,
                                            3, 0x20, 0x03, 0x40, 0x06, 0x60, 0x09, 0x80, 0x0C, 0x00, 0x19, 0x00, 0x32},
                                           {{49, 0}, {50, 1}, {51, 0}, {52, 8}, {53, 10}, {54, 0}, {55, 0}});
    // Frame positions are one above the settings bytes because of the report id. Rate 3 goes out
    // as 4 at position 11 and is found as 4 in byte 10 of the model below.
    QCOMPARE(f.frames(), (QList<QByteArray>{settingsFrame, CommandChannel::buildFrame(MouseApi::configRequest()),
                                            kFactoryKeyFrame, CommandChannel::buildFrame(MouseApi::keysRequest())}));

    MouseConfig expected = kDefinitionConfig;
    // The record takes its dpi_flag from the count; for the definition's defaults both are 6.
    expected.dpi_flag = expected.dpi_count;
    QVERIFY2(c->mouseConfigInfo() == expected, qPrintable(describe(c->mouseConfigInfo())));
    // The flag was sent as 0 because the definition lacks it, yet the published record keeps it
    // empty and does not turn it into 0.
    QVERIFY(!c->mouseConfigInfo()->move_light_flag);
    QVERIFY(c->dpiSyncData());
    // After the restore the buttons are the definition's entries with their own names, even though
    // the slots were read back.
    QVERIFY2(c->mouseKeys() == kDefinitionKeys, qPrintable(describe(c->mouseKeys())));

    const auto stored = c.storedProfiles();
    QVERIFY(stored);
    QVERIFY(stored->at(1).defaultConfig == expected);
    QVERIFY(stored->at(1).mouseKeys == kDefinitionKeys);
    // The inactive profile must not take part in the restore.
    QVERIFY(stored->at(0) == list[0]);

    // The model is checked as well as the frames: rate 3 is held as 4, the count as 6, and slot 4
    // is back at type 32.
    QCOMPARE(fw.settingByte(10), 4);
    QCOMPARE(fw.settingByte(11), 6);
    QCOMPARE(fw.keySlots[4 * 4], quint8(32));
}

void TestDeviceContext::resetSingleKey() {
    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    // Two buttons differ from the factory's. Button 3 will be reset, and button 4 shows whether a
    // neighbour survives.
    holdKey(fw, 3, 48, 233);
    holdKey(fw, 4, 16, 1, 6);
    Context c;
    QVERIFY(connectMouse(c));
    QCOMPARE(c->mouseKeys()[4].keyName, QStringLiteral("Copy"));
    f.device->clearWritten();

    auto wrapped = [](QCoro::Task<Status> t) -> QCoro::Task<std::optional<Status>> { co_return co_await std::move(t); };
    const auto reset = await(wrapped(c->resetSingleKey(c->connectedMouse(), 3)));
    QVERIFY(reset && reset->ok());

    // Button 3 gets the definition's entry with the name "backward", while the untouched buttons
    // keep their English names. The list is therefore mixed after a single reset.
    QList<MouseKey> expected = kFactoryKeysInEnglish;
    expected[3] = kDefinitionKeys[3];
    expected[4] = key(4, "Copy", "106", 16, 1, 6);
    QVERIFY2(c->mouseKeys() == expected, qPrintable(describe(c->mouseKeys())));
    QVERIFY(c.storedProfiles()->at(0).mouseKeys == expected);
    // The key write, then its read-back.
    QCOMPARE(f.device->written().size(), 2);
    QCOMPARE(f.frames().at(1), CommandChannel::buildFrame(MouseApi::keysRequest()));
    // The first 33 bytes are nine header bytes and six slots of four. Even a single reset sends
    // all the buttons, and slot 4 goes out with its current 16,1,6.
    QCOMPARE(f.frames().first().mid(0, 33), frame({0,  85, 9, 165, 34, 44, 0, 0, 0,  32, 1, 0, 0,  32, 2, 0, 0,
                                                   32, 4,  0, 0,   32, 8,  0, 0, 16, 1,  6, 0, 33, 85, 0, 0})
                                                .left(33));
    // Slot 3 starts at byte 12, so bytes 12 and 13 are its type and code1.
    QCOMPARE(fw.keySlots[12], quint8(32));
    QCOMPARE(fw.keySlots[13], quint8(8));

    // A button without a default changes nothing and sends nothing.
    const auto refused = await(wrapped(c->resetSingleKey(c->connectedMouse(), 6)));
    QVERIFY(refused && !refused->ok());
    QVERIFY(c->mouseKeys() == expected);
    // Gives a wrongly queued write time to reach the device; without the wait the count could pass
    // too early.
    QTest::qWait(20);
    QCOMPARE(f.device->written().size(), 2);
}

void TestDeviceContext::resetAllMouseKeys() {
    VirtualMouseFixture f;
    MouseFirmware &fw = f.firmware();
    holdKey(fw, 2, 48, 233);
    // A macro binding and a media key are both replaced, so the reset does not depend on the type
    // of the old function.
    holdKey(fw, 5, 112, 0, 0, 1);
    Context c;
    QVERIFY(connectMouse(c));
    f.device->clearWritten();

    auto wrapped = [](QCoro::Task<Status> t) -> QCoro::Task<std::optional<Status>> { co_return co_await std::move(t); };
    const auto reset = await(wrapped(c->resetAllMouseKeys(c->connectedMouse())));
    QVERIFY(reset && reset->ok());

    QVERIFY2(c->mouseKeys() == kDefinitionKeys, qPrintable(describe(c->mouseKeys())));
    QVERIFY(c.storedProfiles()->at(0).mouseKeys == kDefinitionKeys);
    // One write covers the whole assignment, followed by one read-back.
    QCOMPARE(f.frames(), (QList<QByteArray>{kFactoryKeyFrame, CommandChannel::buildFrame(MouseApi::keysRequest())}));
    // Slot 2 starts at byte 8 and slot 5 at byte 20, the two slots that were changed above.
    QCOMPARE(fw.keySlots[8], quint8(32));
    QCOMPARE(fw.keySlots[20], quint8(33));
    QCOMPARE(fw.keySlots[21], quint8(85));
    QCOMPARE(fw.keySlots[36], quint8(0)); // slot 9 as the factory frame sends it
}

void TestDeviceContext::loadCustomProfile() {
    Profile profile = Profile::builtIn();
    profile.name = QStringLiteral("custom");
    // The entry has an empty lang. The comparisons below expect the profile's keys to be published
    // as they are, without merging in the definition's.
    profile.mouseKeys[5] = key(5, "Volume +", "", 48, 233);
    profile.defaultConfig = kCustomConfig;

    // Without a device the values change and nothing is sent.
    {
        // This context lives in its own block and is gone before the virtual mouse is created.
        Context c;
        c->setDpiSyncData(false);
        // The returned task is not awaited. The checks below run without a turn of the event loop,
        // so the values must be published during the call itself.
        c->loadCustomProfile(profile);
        QVERIFY(c->mouseConfigInfo() == kCustomConfig);
        QVERIFY(c->mouseKeys() == profile.mouseKeys);
        QVERIFY(c->dpiSyncData());
    }

    VirtualMouseFixture f;
    Context c;
    QVERIFY(connectMouse(c));
    f.device->clearWritten();
    c->setDpiSyncData(false);
    // Again not awaited: publishing happens at once, while the frames go out as the event loop
    // runs.
    c->loadCustomProfile(profile);
    QVERIFY(c->mouseConfigInfo() == kCustomConfig);
    QVERIFY(c->mouseKeys() == profile.mouseKeys);
    QVERIFY(c->dpiSyncData());

    // Keys first, then settings, both queued without waiting; then both are read back.
    QTRY_COMPARE(f.device->written().size(), 4);
    const QList<QByteArray> frames = f.frames();
    QCOMPARE(frames[0].left(3), bytes({0, 85, 9}));
    // Slots start at position 9 of the frame, so button 5 is found at 9 + 4 * 5 = 29.
    QCOMPARE(frames[0].mid(29, 4), bytes({48, 233, 0, 0}));
    QCOMPARE(frames[1].left(3), bytes({0, 85, 15}));
    QCOMPARE(frames[2], CommandChannel::buildFrame(MouseApi::keysRequest()));
    QCOMPARE(frames[3], CommandChannel::buildFrame(MouseApi::configRequest()));
    QCOMPARE(f.firmware().keySlots[20], quint8(48));
    QCOMPARE(f.firmware().settingByte(12), kCustomConfig.dpi_index.value() + 1);
    // The third level lies in bytes 17 and 18, low byte first: 208 + 256 * 7 = 2000.
    QCOMPARE(f.firmware().settingByte(17) + 256 * f.firmware().settingByte(18), 2000);
}

// A stored profile (written into the store by hand, or by an earlier version) that changes the left
// button, lacks a button or holds a value beyond its place on the wire is refused before anything
// is published or sent, by a switch and by a load: the mouse and the list stay as they were, and
// the refusal names the field in the UI language.
void TestDeviceContext::profilesThatCannotBeWrittenAreRefused_data() {
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QString>("named");
    // Starts from the built-in profile and applies one edit, so each row has a single reason to be
    // refused.
    const auto edited = [](const std::function<void(Profile &)> &edit) {
        Profile p = Profile::builtIn();
        p.name = QStringLiteral("Edited");
        p.active = false;
        edit(p);
        return p;
    };
    // The left button must stay 32,1,0,0, and the message gives both the value found and the one
    // required.
    QTest::newRow("left button as macro 5")
        << edited([](Profile &p) { p.mouseKeys[0].action = KeyAction::macro(5, 0); })
        << "mouseKeys[0] is 112,5,0,0; the left button keeps its function 32,1,0,0";
    // The type is still 32 here, so a check of the type alone would let this profile through.
    QTest::newRow("only the left button changed, to the right one")
        << edited([](Profile &p) { p.mouseKeys[0].action.code1 = 2; }) << "mouseKeys[0] is 32,2,0,0";
    QTest::newRow("light_mode 300") << edited([](Profile &p) { p.defaultConfig.light_mode = 300; })
                                    << "defaultConfig.light_mode 300 is outside 0-255";
    QTest::newRow("key_respond -5") << edited([](Profile &p) { p.defaultConfig.key_respond = -5; })
                                    << "defaultConfig.key_respond -5 is outside 0-255";
    // The limit is 15 and not 255 because the flag has four bits of a byte it shares with
    // move_light_flag.
    QTest::newRow("wakeup_flag 16") << edited([](Profile &p) { p.defaultConfig.wakeup_flag = 16; })
                                    << "defaultConfig.wakeup_flag 16 is outside 0-15";
    QTest::newRow("a button's code1 300")
        << edited([](Profile &p) { p.mouseKeys[3].action.code1 = 300; }) << "mouseKeys[3].code1 300 is outside 0-255";
    // Shortening the list to five drops the last button, so the message names position 5.
    QTest::newRow("five buttons") << edited([](Profile &p) { p.mouseKeys.resize(5); }) << "mouseKeys[5] is missing";
}

void TestDeviceContext::profilesThatCannotBeWrittenAreRefused() {
    QFETCH(Profile, profile);
    QFETCH(QString, named);
    VirtualMouseFixture f;
    Context c;
    // The profile under test stands at position 1 behind the active built-in one, so connecting
    // neither selects it nor overwrites it with the mouse's state.
    c.store.setValue(kProfilesKey, profileListToJsonText({Profile::builtIn(), profile}));
    QVERIFY(connectMouse(c));
    f.device->clearWritten();
    // The snapshots follow the connection, since connecting itself changes the keys, the settings
    // and the stored list.
    const auto keysBefore = c->mouseKeys();
    const auto configBefore = c->mouseConfigInfo();
    const auto storedBefore = c.storedProfiles();
    const auto slotsBefore = f.firmware().keySlots;

    // First way in: by position, from the list that was read from the store.
    const Status switched = await(c->switchProfile(1));
    QVERIFY(switched.failedAs(Failure::Kind::Refused));
    QVERIFY2(switched.error().startsWith(QStringLiteral("The profile cannot be loaded into the mouse: ")),
             qPrintable(switched.error()));
    QVERIFY2(switched.error().contains(named), qPrintable(switched.error()));
    // The selection stays on the old profile, so a refused switch leaves no half-made change.
    QCOMPARE(c->profileIndex(), 0);
    QVERIFY(c.storedProfiles() == storedBefore);

    // Second way in: the profile is handed over directly. The same message shows that both ways
    // refuse for the same reason.
    const Status loaded = await(c->loadCustomProfile(profile));
    QVERIFY(loaded.failedAs(Failure::Kind::Refused));
    QCOMPARE(loaded.error(), switched.error());

    // Checked after both attempts, so neither of them may have sent or published anything.
    QVERIFY(f.device->written().isEmpty());
    QVERIFY(f.firmware().keySlots == slotsBefore);
    QVERIFY(c->mouseKeys() == keysBefore);
    QVERIFY(c->mouseConfigInfo() == configBefore);
}

// A settings record with a value beyond its place is refused before it is published, stored or sent.
void TestDeviceContext::settingsThatDoNotFitAreNotWritten_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::newRow("light_mode 300") << "light_mode" << 300;
    QTest::newRow("key_respond -5") << "key_respond" << -5;
    // A DPI value has two bytes, so 70000 lies above the largest that fits, 65535.
    QTest::newRow("dpi1_value 70000") << "dpi1_value" << 70000;
    // 16 needs a fifth bit, and the flag has four in the byte it shares with wakeup_flag.
    QTest::newRow("move_light_flag 16") << "move_light_flag" << 16;
}

void TestDeviceContext::settingsThatDoNotFitAreNotWritten() {
    QFETCH(QString, field);
    QFETCH(int, value);
    VirtualMouseFixture f;
    Context c;
    QVERIFY(connectMouse(c));
    f.device->clearWritten();
    const auto configBefore = c->mouseConfigInfo();
    const auto storedBefore = c.storedProfiles();
    // Starts from a record that fits, so the one field changed below decides the outcome.
    MouseConfig config = kCustomConfig;
    *config.field(field) = value;

    const Status written = await(c->updateMouseConfigData(config));
    QVERIFY(written.failedAs(Failure::Kind::Refused));
    // The message names the field and its value, as in "light_mode=300".
    QVERIFY2(written.error().contains(QStringLiteral("%1=%2").arg(field).arg(value)), qPrintable(written.error()));
    QVERIFY(f.device->written().isEmpty());
    QVERIFY(c->mouseConfigInfo() == configBefore);
    QVERIFY(c.storedProfiles() == storedBefore);
}

// Apply of the settings pages: published and stored into the selected profile before the write is
// answered, and written whether or not the caller waits.
void TestDeviceContext::updateMouseConfigData() {
    {
        Context c;
        QTest::ignoreMessage(QtWarningMsg, "connectedMouse is null, updateMouseConfigData skipped.");
        // Without a mouse the settings are neither published nor stored, unlike a button
        // assignment, which assignKey() keeps in that case.
        QVERIFY(!await(c->updateMouseConfigData(kCustomConfig)).ok());
        QVERIFY(!c->mouseConfigInfo());
        QVERIFY(!c.storedProfiles());
    }

    VirtualMouseFixture f;
    Context c;
    // The second profile is active, which separates storing into the selected profile from storing
    // into the first.
    const ProfileList list{namedProfile(QStringLiteral("a"), false, 500), namedProfile(QStringLiteral("b"), true, 600)};
    c.store.setValue(kProfilesKey, profileListToJsonText(list));
    QVERIFY(connectMouse(c));
    QCOMPARE(c->profileIndex(), 1);
    f.device->clearWritten();
    // Created after connecting, so the signals of the connection are not counted.
    QSignalSpy published(&c.context, &DeviceContext::mouseConfigInfoChanged);

    // The task is dropped on purpose. Publishing and storing are checked right after the call, and
    // the write has to go out without being awaited.
    c->updateMouseConfigData(kCustomConfig);
    QCOMPARE(published.size(), 1);
    QVERIFY2(c->mouseConfigInfo() == kCustomConfig, qPrintable(describe(c->mouseConfigInfo())));
    const auto stored = c.storedProfiles();
    QVERIFY(stored);
    QVERIFY2(stored->at(1).defaultConfig == kCustomConfig, qPrintable(stored->at(1).defaultConfig.toJsonText()));
    QVERIFY(stored->at(0).defaultConfig == list[0].defaultConfig);

    // Here the event loop runs for the first time since the call, and the queued write leaves.
    QTRY_COMPARE(f.device->written().size(), 1);
    QCOMPARE(f.frames().first().left(6), bytes({0, 85, 15, 174, 10, 47}));
    // The rate is held plus 1, so report_rate 1 is found as 2.
    QCOMPARE(f.firmware().settingByte(10), kCustomConfig.report_rate.value() + 1);
    QCOMPARE(f.firmware().settingByte(17) + 256 * f.firmware().settingByte(18), 2000);
}

void TestDeviceContext::assignKey_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("wait"); // whether the caller waits for the write
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("changes");

    QTest::newRow("left button refused") << 0 << true << true << true << false;
    // The left button is refused before the connection matters, so the row gives the same result
    // without a mouse.
    QTest::newRow("left button refused without a mouse") << 0 << false << true << true << false;
    QTest::newRow("button 3, write waited for") << 3 << true << true << false << true;
    QTest::newRow("button 3, write let go") << 3 << true << false << false << true;
    QTest::newRow("button 3 without a mouse: state and profile only") << 3 << false << true << false << true;
    // A position past the buttons is not a refusal with a text for the user. A task comes back,
    // and its status is a failure.
    QTest::newRow("no such button") << 6 << true << true << false << false;
}

// The assignment steps: the entry at the position takes the function and keeps its index,
// keyValue and lang; the list is published and stored into the selected profile at once and
// written to the mouse, in full, whether or not the caller waits.
void TestDeviceContext::assignKey() {
    QFETCH(int, position);
    QFETCH(bool, connected);
    QFETCH(bool, wait);
    QFETCH(bool, refused);
    QFETCH(bool, changes);

    VirtualMouseFixture f;
    Context c;
    const ProfileList list{namedProfile(QStringLiteral("a"), false, 500), namedProfile(QStringLiteral("b"), true, 600)};
    c.store.setValue(kProfilesKey, profileListToJsonText(list));
    QVERIFY(connectMouse(c));
    // Kept before a possible disconnect, after which the context no longer hands out the mouse.
    // The query at the end still goes through it.
    const QPointer<MouseApi> api = c->connectedMouse();
    if (!connected)
        c->disconnectMouse();
    // Clears the frames of the connection; the count below includes what the assignment and the
    // final query send.
    f.device->clearWritten();
    QSignalSpy published(&c.context, &DeviceContext::mouseKeysChanged);

    QList<MouseKey> expected = kFactoryKeysInEnglish;
    if (changes)
        expected[position] = key(position, "volumeUp", expected[position].lang, 48, 233);
    {
        // The result is either a refusal or the task of the write. In the row that lets the write
        // go, the task is destroyed unawaited at the end of this block, and the frame must still
        // go out.
        auto assigned = c->assignKey(position, KeyAssignment{QStringLiteral("volumeUp"), KeyAction{48, 233, 0, 0}});
        const auto *refusal = std::get_if<KeyAssignment::Refusal>(&assigned);
        QCOMPARE(refusal != nullptr, refused);
        if (refusal)
            QCOMPARE(refusal->textKey, QStringLiteral("leftBtnNoChange"));

        // Checked before anything is awaited, so the list is published during the call. A refusal
        // or an unknown position sends no signal.
        QCOMPARE(published.size(), changes ? 1 : 0);
        QVERIFY2(c->mouseKeys() == expected, qPrintable(describe(c->mouseKeys())));
        const auto stored = c.storedProfiles();
        QVERIFY(stored);
        QVERIFY2(stored->at(1).mouseKeys == expected, qPrintable(describe(stored->at(1).mouseKeys)));
        QVERIFY(stored->at(0).mouseKeys == list[0].mouseKeys);

        // A refusal holds no task, so std::get below would throw without this condition.
        if (!refusal && wait) {
            const Status written = await(std::move(std::get<QCoro::Task<Status>>(assigned)));
            // Without a mouse the change is the page's and the profile's, and it is made.
            QCOMPARE(written.ok(), changes);
        }
    }
    // The queue answers in order: once this read is answered, every write queued before it went out.
    QVERIFY(await(api->getConnectStatus()) >= 0);
    // Taken after the status query was answered, so that query's frame is in the list. Rows that
    // write nothing have it as their one frame.
    const QList<QByteArray> frames = f.frames();
    // The write, then (when it was answered before this read was queued) its read-back.
    QVERIFY(connected && changes ? frames.size() >= 2 : frames.size() == 1);
    if (connected && changes) {
        QCOMPARE(frames[0].left(6), bytes({0, 85, 9, 165, 34, 44}));
        // The six slots from position 9 on: five keep the factory function and button 3 has
        // 48,233, so the list is sent in full.
        QCOMPARE(frames[0].mid(9, 24),
                 bytes({32, 1, 0, 0, 32, 2, 0, 0, 32, 4, 0, 0, 48, 233, 0, 0, 32, 16, 0, 0, 33, 85, 0, 0}));
        QCOMPARE(f.firmware().keySlots[4 * position], quint8(48));
    }
}

// A button bound to a macro plays it by position, in the macro's mode, and shows the macro's name.
void TestDeviceContext::macroBinding() {
    const Macro burst{QStringLiteral("Burst"), 3, {}};
    // Position 2 and type 3 give the action 112,2,0,3: the position goes into code1, the type into
    // code3.
    const KeyAssignment binding = KeyAssignment::macro(2, burst);
    QCOMPARE(binding.keyName, QStringLiteral("Burst"));
    QVERIFY(binding.action == (KeyAction{112, 2, 0, 3}));
    QVERIFY(binding.action.isMacro());

    VirtualMouseFixture f;
    Context c;
    // "Burst" is stored at position 2, the position the binding uses, so its name can be found
    // again from the codes.
    c.store.setValue(
        kMacrosKey, macroListToJsonText({Macro{QStringLiteral("a"), 1, {}}, Macro{QStringLiteral("b"), 2, {}}, burst}));
    QVERIFY(connectMouse(c));
    f.device->clearWritten();
    auto assigned = c->assignKey(4, binding);
    QVERIFY(await(std::move(std::get<QCoro::Task<Status>>(assigned))).ok());

    QCOMPARE(c->mouseKeys()[4], key(4, "Burst", "106", 112, 2, 0, 3));
    QCOMPARE(f.frames().size(), 2); // the write and its read-back
    // The slot of button 4 starts at 9 + 4 * 4 = 25.
    QCOMPARE(f.frames().first().mid(9 + 4 * 4, 4), bytes({112, 2, 0, 3}));
    // Read back from the mouse, the binding gets the same name; past the list, a numbered one.
    QCOMPARE(c->keyName(binding.action), QStringLiteral("Burst"));
    // The list holds positions 0 to 2. Position 3 has no macro, so the name is counted from 1 and
    // becomes "Macro4".
    QCOMPARE(c->keyName(KeyAction::macro(3, 3)), QStringLiteral("Macro4"));
}

void TestDeviceContext::compareVersions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    // Compared as text "1.10" would come before "1.9"; as numbers 10 is above 9 and the result is
    // 1.
    QTest::newRow("1.10.0 vs 1.9.0: numbers, not text") << "1.10.0"
                                                        << "1.9.0" << 1;
    // Parts are compared while both versions have one. The surplus part decides nothing on either
    // side, so this row and the next give 0.
    QTest::newRow("2.0 vs 2.0.1: b's extra parts unread") << "2.0"
                                                          << "2.0.1" << 0;
    QTest::newRow("2.0.1 vs 2.0: a's extra part passed over") << "2.0.1"
                                                              << "2.0" << 0;
    QTest::newRow("1.9.9 vs 2.0.0") << "1.9.9"
                                    << "2.0.0" << -1;
    QTest::newRow("2.0.0 vs 2.0.0") << "2.0.0"
                                    << "2.0.0" << 0;
    QTest::newRow("0.0.0 vs 2.0.0") << "0.0.0"
                                    << "2.0.0" << -1;
    QTest::newRow("first difference decides") << "1.0.9"
                                              << "1.1.0" << -1;
    // The "x" is skipped and the comparison goes on: the third parts 1 and 0 decide, which gives
    // 1.
    QTest::newRow("non-number part passed over") << "2.x.1"
                                                 << "2.0.0" << 1;
    // An empty version has no number to compare, so the result is 0 and not -1. Equal does not
    // mean that the versions are the same text.
    QTest::newRow("empty vs 1") << ""
                                << "1" << 0;
}

void TestDeviceContext::compareVersions() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(DeviceContext::compareVersions(a, b), expected);
}

// Timers and queued signals need an application object, and this macro creates one without a GUI.
// The moc output below belongs to the class defined in this source.
QTEST_GUILESS_MAIN(TestDeviceContext)
#include "test_devicecontext.moc"
