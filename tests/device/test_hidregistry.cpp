/*
 * Checks how HidRegistry sorts devices into types, filters them, gives them addresses and decides
 * when to ask the user for another one. Devices are plugged into a VirtualHid that the registry
 * reaches through a raw pointer, and a scripted chooser stands in for the user. The registry is
 * one shared instance, so every test starts and ends with a reset, and its cache holds only what
 * that test registered. The type, name and chooser rules are spelled out as data tables, and the
 * remaining tests follow single devices through registration, replugging and failure.
 */
#include "device/HidRegistry.h"
#include "device/virtual/VirtualHid.h"
#include "support/Await.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

using namespace kv20;
using kv20::test::await;

// The tables below pass these types through addColumn and QFETCH, which need them to be known as
// meta types.
Q_DECLARE_METATYPE(QList<kv20::HidCollection>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Collections = QList<HidCollection>;
using Chosen = Result<QList<PlatformHidDevice *>>;

// A device whose product string can change between two registrations.
class RenamableDevice : public VirtualHidDevice {
public:
    explicit RenamableDevice(PlatformDeviceInfo info) : VirtualHidDevice(std::move(info), nullptr) {}
    // Only changes the stored info and signals nothing, so the registry learns of the new name at
    // the next registration.
    void rename(const QString &name) { m_info.productName = name; }
};

// The product id follows the vendor id: 0x0100 when there is one, absent when there is none. A
// device plugged without a vendor id therefore lacks both, which is how the tests get entries with
// two missing ids.
PlatformDeviceInfo deviceInfo(std::optional<int> vendorId, std::optional<Collections> collections,
                              std::optional<QString> name = QStringLiteral("Test Device")) {
    PlatformDeviceInfo info;
    info.vendorId = vendorId;
    info.productId = vendorId ? std::optional<int>(0x0100) : std::nullopt;
    info.productName = std::move(name);
    info.collections = std::move(collections);
    return info;
}

// The kinds of device the chooser and the granted list are built from in the tables below.
PlatformDeviceInfo kindInfo(const QString &kind) {
    if (kind == QLatin1String("mouse"))
        return deviceInfo(43172, Collections{{1, 2}, {65281, 16}}, QStringLiteral("Gaming Mouse KV20"));
    if (kind == QLatin1String("dongle"))
        return deviceInfo(43173, Collections{{65281, 16}}, QStringLiteral("KV20 USB DONGLE"));
    if (kind == QLatin1String("other"))
        return deviceInfo(14391, Collections{{65281, 16}}, QStringLiteral("Other Vendor Mouse"));
    // Any kind not matched above ends up here, so a misspelt kind in a table does not fail by
    // itself but gives a keyboard. With vendor 43174 and no mouse collection it is a device the
    // filter drops.
    return deviceInfo(43174, Collections{{65281, 16}}, QStringLiteral("KV20 Keyboard"));
}

// Wraps an answer that is already there in the task type a chooser has to return. The parameter is
// taken by value so that it lives in the coroutine frame and not in the caller's expression.
QCoro::Task<Chosen> answer(Chosen chosen) {
    co_return chosen;
}

} // namespace

class TestHidRegistry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deviceTypeAndFilter_data();
    void deviceTypeAndFilter();
    void normalizeProductName_data();
    void normalizeProductName();

    void registrationKeepsAddressAndRebuildsEntry();
    void addressIsARandomUuid();
    void replugGetsNewAddressOldEntryStays();

    void filteredDevicesKeepPlatformOrder();
    void failedListingYieldsEmptyList();
    void visibleDevicesIncludeThoseNotOpenable();

    void devicesAsksTheUserOnlyWhenNeeded_data();
    void devicesAsksTheUserOnlyWhenNeeded();
    void requestDeviceReturnsLowestVendorId();
    void requestDeviceFailures();

private:
    HidRegistry &registry() { return HidRegistry::instance(); }
    // Installs a chooser that records its calls and answers with `result` (run when called).
    void setChooser(std::function<Chosen()> result) {
        // The answer function is stored in the registry until it is replaced or reset, so whatever
        // it captures by reference must live as long as the chooser can still be called.
        registry().setChooser([this, result = std::move(result)](QList<DeviceFilter> filters) {
            ++m_chooserCalls;
            m_chooserFilters = filters;
            return answer(result());
        });
    }

    std::unique_ptr<VirtualHid> m_hid;
    int m_chooserCalls = 0;
    // Holds the filters of the latest chooser call only, and stays empty while the chooser has not
    // been asked.
    QList<DeviceFilter> m_chooserFilters;
};

void TestHidRegistry::init() {
    registry().reset();
    m_hid = std::make_unique<VirtualHid>();
    registry().setPlatform(m_hid.get());
    m_chooserCalls = 0;
    m_chooserFilters.clear();
}

void TestHidRegistry::cleanup() {
    // Same order as in init(): the registry drops its raw platform pointer before the platform is
    // destroyed.
    registry().reset();
    m_hid.reset();
}

void TestHidRegistry::deviceTypeAndFilter_data() {
    QTest::addColumn<int>("vendorId"); // -1: the platform gives none
    QTest::addColumn<bool>("hasCollections");
    QTest::addColumn<Collections>("collections");
    QTest::addColumn<QString>("type");
    // In every row a device passes exactly when its type is "mouse" and one of its collections is
    // {65281, 16}. Either half alone is not enough, as the 43174 vendor only row and the 43172
    // mouse only row show.
    QTest::addColumn<bool>("passes");

    const Collections vendorOnly{{65281, 16}};
    QTest::newRow("14391 vendor only") << 14391 << true << vendorOnly << "mouse" << true;
    QTest::newRow("43172 vendor only") << 43172 << true << vendorOnly << "mouse" << true;
    QTest::newRow("43173 vendor only") << 43173 << true << vendorOnly << "mouse" << true;
    QTest::newRow("43174 vendor only") << 43174 << true << vendorOnly << "keyboard" << false;
    QTest::newRow("43172 vendor and mouse") << 43172 << true << Collections{{65281, 16}, {1, 2}} << "mouse" << true;
    QTest::newRow("43172 mouse only") << 43172 << true << Collections{{1, 2}} << "mouse" << false;
    QTest::newRow("43172 other vendor usage") << 43172 << true << Collections{{65281, 1}} << "mouse" << false;
    // 65280 is 0xFF00, where the vendor-defined usage pages begin. That is enough for the vendor
    // id to decide the type, but the filter wants page 65281 itself. One page lower, at 65279, the
    // vendor id no longer counts and the type is unknown.
    QTest::newRow("43172 first vendor page") << 43172 << true << Collections{{65280, 16}} << "mouse" << false;
    QTest::newRow("43172 below vendor pages") << 43172 << true << Collections{{65279, 16}} << "unknown" << false;
    QTest::newRow("unlisted vendor, vendor page") << 1234 << true << vendorOnly << "unknown" << false;
    QTest::newRow("no vendor id, vendor page") << -1 << true << vendorOnly << "unknown" << false;
    // A keyboard vendor with a standard mouse collection is still a mouse.
    QTest::newRow("43174 with mouse collection")
        << 43174 << true << Collections{{65281, 16}, {1, 2}} << "mouse" << true;
    // Without a vendor id the type can come only from the standard usage pages. None of these
    // devices passes, not even the mouse, because the {65281, 16} collection is missing.
    QTest::newRow("button page") << -1 << true << Collections{{9, 1}} << "mouse" << false;
    QTest::newRow("keyboard page") << -1 << true << Collections{{7, 0}} << "keyboard" << false;
    QTest::newRow("desktop keyboard") << -1 << true << Collections{{1, 6}} << "keyboard" << false;
    QTest::newRow("gamepad") << -1 << true << Collections{{1, 5}} << "gamepad" << false;
    QTest::newRow("joystick") << -1 << true << Collections{{1, 4}} << "joystick" << false;
    // Types are tested mouse, keyboard, gamepad, joystick, whatever the collection order.
    QTest::newRow("mouse before keyboard") << -1 << true << Collections{{1, 6}, {1, 2}} << "mouse" << false;
    QTest::newRow("gamepad before joystick") << -1 << true << Collections{{1, 4}, {1, 5}} << "gamepad" << false;
    // Usage 2 means a mouse on page 1 only, so the page and the usage have to be tested together.
    QTest::newRow("usage 2 off the desktop page") << -1 << true << Collections{{12, 2}} << "unknown" << false;
    // A listed vendor id does not help without collections: the empty list and the absent one both
    // give "unknown".
    QTest::newRow("empty collection list") << 43172 << true << Collections{} << "unknown" << false;
    QTest::newRow("no collection list") << 43172 << false << Collections{} << "unknown" << false;
}

void TestHidRegistry::deviceTypeAndFilter() {
    QFETCH(int, vendorId);
    QFETCH(bool, hasCollections);
    QFETCH(Collections, collections);
    QFETCH(QString, type);
    QFETCH(bool, passes);

    // An int column cannot be empty, so -1 is turned back into an absent vendor id here.
    auto *device = m_hid->plugDevice(deviceInfo(vendorId < 0 ? std::nullopt : std::optional<int>(vendorId),
                                                hasCollections ? std::optional<Collections>(collections) : std::nullopt,
                                                QStringLiteral("Mystery")));
    // Only a device without a collection list is logged: here and again by the filter of the listing.
    if (!hasCollections) {
        // Each call covers one message, and QTest also fails when an announced message never
        // arrives. Together with failOnWarning below, this demands exactly two warnings.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, "设备 Mystery 没有 collections 属性");
    }
    // The pattern matches any warning that has text, so rows with a collection list must run
    // without one.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    QCOMPARE(registry().getDeviceType(device), type);
    const QList<PlatformHidDevice *> filtered = await(registry().getFilteredDevices());
    QCOMPARE(filtered, passes ? QList<PlatformHidDevice *>{device} : QList<PlatformHidDevice *>{});
}

void TestHidRegistry::normalizeProductName_data() {
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("normalized");

    const std::optional<QString> dongle = QStringLiteral("USB DONGLE");
    QTest::newRow("words around") << std::optional<QString>(QStringLiteral("KV20 USB DONGLE 2.4G")) << dongle;
    QTest::newRow("exactly") << dongle << dongle;
    // The text is found anywhere in the name, with no word boundary needed, and everything around
    // it is dropped. The row "other case" shows that the search is case-sensitive: "kv20 usb
    // dongle" comes back unchanged.
    QTest::newRow("suffix glued") << std::optional<QString>(QStringLiteral("XUSB DONGLEY")) << dongle;
    QTest::newRow("mouse") << std::optional<QString>(QStringLiteral("Mouse"))
                           << std::optional<QString>(QStringLiteral("Mouse"));
    QTest::newRow("other case") << std::optional<QString>(QStringLiteral("kv20 usb dongle"))
                                << std::optional<QString>(QStringLiteral("kv20 usb dongle"));
    QTest::newRow("empty") << std::optional<QString>(QString()) << std::optional<QString>(QString());
    // An absent name stays absent and does not turn into an empty string; the optional columns
    // keep the two cases apart.
    QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
}

void TestHidRegistry::normalizeProductName() {
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, normalized);
    // The kv20:: is needed because the bare name would find this test method, which hides the free
    // function inside the class.
    QCOMPARE(kv20::normalizeProductName(name), normalized);

    // Every registered entry carries the normalised name.
    auto *device = m_hid->plugDevice(deviceInfo(43173, Collections{{65281, 16}}, name));
    QCOMPARE(registry().registerDevice(device).productName, normalized);
}

void TestHidRegistry::registrationKeepsAddressAndRebuildsEntry() {
    auto *device = new RenamableDevice(deviceInfo(43173, Collections{{65281, 16}}, QStringLiteral("Receiver")));
    // The device is never plugged in, so the platform object is made its parent to have it deleted
    // along with m_hid. It also shows that registerDevice() takes a device the platform has not
    // listed.
    device->setParent(m_hid.get());

    // Kept as a copy, so the address from the first registration can still be compared after the
    // entry has been rebuilt.
    const HidDeviceEntry first = registry().registerDevice(device);
    QCOMPARE(first.interface, 1);
    QCOMPARE(first.vendorId, 43173);
    QCOMPARE(first.productId, 0x0100);
    QCOMPARE(first.productName, std::optional<QString>(QStringLiteral("Receiver")));
    QCOMPARE(first._device.data(), device);

    device->rename(QStringLiteral("Receiver USB DONGLE"));
    const HidDeviceEntry second = registry().registerDevice(device);
    // The address stays with the device object while the entry is replaced, so the cache still has
    // size 1. "Receiver USB DONGLE" is normalised on the way in and is stored as "USB DONGLE".
    QCOMPARE(second.address, first.address);
    QCOMPARE(registry().hid_cache().size(), 1);
    QCOMPARE(registry().hid_cache().value(first.address).productName,
             std::optional<QString>(QStringLiteral("USB DONGLE")));

    // Absent ids become -1.
    auto *bare = m_hid->plugDevice(deviceInfo(std::nullopt, Collections{{1, 2}}, std::nullopt));
    const HidDeviceEntry bareEntry = registry().registerDevice(bare);
    QCOMPARE(bareEntry.vendorId, -1);
    QCOMPARE(bareEntry.productId, -1);
    // Unlike the ids, a missing name gets no substitute value, so readers of an entry have to
    // check the optional.
    QVERIFY(!bareEntry.productName);
    QVERIFY(bareEntry.address != first.address);
}

void TestHidRegistry::addressIsARandomUuid() {
    // Two devices that look the same are still two addresses.
    auto *a = m_hid->plugDevice(kindInfo(QStringLiteral("mouse")));
    auto *b = m_hid->plugDevice(kindInfo(QStringLiteral("mouse")));
    const QString addressA = registry().registerDevice(a).address;
    const QString addressB = registry().registerDevice(b).address;
    QVERIFY(addressA != addressB);
    for (const QString &address : {addressA, addressB}) {
        // 36 characters are 32 hex digits and 4 hyphens, which rules out the form with braces.
        QCOMPARE(address.size(), 36);
        const QUuid uuid = QUuid::fromString(address);
        QVERIFY2(!uuid.isNull(), qPrintable(address));
        QCOMPARE(uuid.version(), QUuid::Random);
        // Parsing and printing must give the same text back. QUuid prints lower case, so lowering
        // the address lets either case pass.
        QCOMPARE(uuid.toString(QUuid::WithoutBraces), address.toLower());
    }
}

void TestHidRegistry::replugGetsNewAddressOldEntryStays() {
    auto *before = m_hid->plugMouse(MouseFirmware::Flavour::Cable);
    // value(0) gives a default entry when the list is empty, so a device that was not found fails
    // the check below and does not cause an access out of range.
    const QString oldAddress = await(registry().devices(false, kVendorInterface)).value(0).address;
    QVERIFY(!oldAddress.isEmpty());

    m_hid->unplug(before);
    auto *after = m_hid->plugMouse(MouseFirmware::Flavour::Cable);
    const QList<HidDeviceEntry> entries = await(registry().devices(false, kVendorInterface));
    // The listing covers what is plugged in now, while the cache checked below keeps both
    // registrations. Code that holds an old address can therefore still look up its entry, which
    // points at the unplugged device.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0]._device.data(), after);
    QVERIFY(entries[0].address != oldAddress);
    QCOMPARE(registry().hid_cache().size(), 2);
    QCOMPARE(registry().hid_cache().value(oldAddress)._device.data(), before);
}

void TestHidRegistry::filteredDevicesKeepPlatformOrder() {
    auto *keyboard = m_hid->plugDevice(kindInfo(QStringLiteral("keyboard")));
    auto *dongle = m_hid->plugDevice(kindInfo(QStringLiteral("dongle")));
    PlatformDeviceInfo locked = kindInfo(QStringLiteral("mouse"));
    // Same type and collections as the mouse that is expected below, so canOpen is the only reason
    // this one is left out.
    locked.canOpen = false;
    m_hid->plugDevice(locked);
    auto *other = m_hid->plugDevice(kindInfo(QStringLiteral("other")));
    auto *mouse = m_hid->plugDevice(kindInfo(QStringLiteral("mouse")));
    Q_UNUSED(keyboard);

    // This is the plug order without the keyboard and the locked mouse. The vendor ids run 43173,
    // 14391, 43172, so a list sorted by id would fail here.
    const QList<PlatformHidDevice *> expected{dongle, other, mouse};
    QCOMPARE(await(registry().getFilteredDevices()), expected);

    const QList<HidDeviceEntry> entries = await(registry().devices(false, kVendorInterface));
    QCOMPARE(entries.size(), 3);
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i]._device.data(), expected[i]);
        // The address is also stored on the device as boundAddress, which links a platform device
        // to its cache entry.
        QCOMPARE(entries[i].address, expected[i]->boundAddress);
    }
    QCOMPARE(entries[0].productName, std::optional<QString>(QStringLiteral("USB DONGLE")));
    QCOMPARE(m_chooserCalls, 0);
}

void TestHidRegistry::failedListingYieldsEmptyList() {
    m_hid->plugDevice(kindInfo(QStringLiteral("mouse")));
    m_hid->failListing = true;
    // A failed listing has to stay silent too: any warning with text would fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QVERIFY(await(registry().getFilteredDevices()).isEmpty());

    // Having no platform at all is handled like a failed listing and gives an empty list.
    registry().setPlatform(nullptr);
    QVERIFY(await(registry().getFilteredDevices()).isEmpty());
}

void TestHidRegistry::visibleDevicesIncludeThoseNotOpenable() {
    auto *mouse = m_hid->plugDevice(kindInfo(QStringLiteral("mouse")));
    m_hid->plugDevice(kindInfo(QStringLiteral("keyboard")));
    PlatformDeviceInfo blocked = kindInfo(QStringLiteral("dongle"));
    blocked.canOpen = false;
    blocked.accessError = QStringLiteral("Permission denied");
    auto *dongle = m_hid->plugDevice(blocked);

    // What the chooser and kv20ctl list show, each blocked one with its reason; only the others
    // are granted.
    QCOMPARE(registry().visibleDevices(), (QList<PlatformHidDevice *>{mouse, dongle}));
    QCOMPARE(registry().visibleDevices().last()->info().accessError, QStringLiteral("Permission denied"));
    QCOMPARE(registry().filteredDevicesNow(), QList<PlatformHidDevice *>{mouse});

    registry().setPlatform(nullptr);
    QVERIFY(registry().visibleDevices().isEmpty());
}

void TestHidRegistry::devicesAsksTheUserOnlyWhenNeeded_data() {
    QTest::addColumn<QStringList>("granted"); // kinds plugged in before the call
    QTest::addColumn<bool>("forceRequest");
    QTest::addColumn<bool>("userAction"); // called from a click
    QTest::addColumn<QString>("choice");  // "cancel", "none" or the kind the user grants
    QTest::addColumn<int>("chooserCalls");
    QTest::addColumn<QStringList>("result"); // product names of the returned entries

    const QStringList nothing{QStringLiteral("keyboard")}; // granted, but filtered out
    const QStringList mouse{QStringLiteral("mouse")};

    QTest::newRow("nothing granted, click, cancel") << nothing << false << true << "cancel" << 1 << QStringList{};
    QTest::newRow("nothing granted, click, grant")
        << nothing << false << true << "dongle" << 1 << QStringList{"USB DONGLE"};
    QTest::newRow("nothing granted, click, none chosen") << nothing << false << true << "none" << 1 << QStringList{};
    // The scripted user would grant a dongle, but without a click the chooser is never reached, so
    // the list stays empty.
    QTest::newRow("nothing granted, automatic") << nothing << false << false << "dongle" << 0 << QStringList{};
    QTest::newRow("granted, no force") << mouse << false << true << "dongle" << 0 << QStringList{"Gaming Mouse KV20"};
    // The result is the whole permitted list after the grant and not just the new device: the
    // dongle is plugged in behind the mouse, so both names come back in that order.
    QTest::newRow("granted, forced, grant")
        << mouse << true << true << "dongle" << 1 << QStringList{"Gaming Mouse KV20", "USB DONGLE"};
    // A cancelled forced request discards the granted list as well.
    QTest::newRow("granted, forced, cancel") << mouse << true << true << "cancel" << 1 << QStringList{};
    // Forcing a request without a click ends like a cancelled one: the chooser is not shown and
    // the mouse already granted is not returned either.
    QTest::newRow("granted, forced, automatic") << mouse << true << false << "dongle" << 0 << QStringList{};
}

void TestHidRegistry::devicesAsksTheUserOnlyWhenNeeded() {
    QFETCH(QStringList, granted);
    QFETCH(bool, forceRequest);
    QFETCH(bool, userAction);
    QFETCH(QString, choice);
    QFETCH(int, chooserCalls);
    QFETCH(QStringList, result);

    for (const QString &kind : granted)
        m_hid->plugDevice(kindInfo(kind));
    // Runs only when the registry asks, so the chosen device does not exist on the platform before
    // that moment. Rows that expect 0 chooser calls therefore see nothing but the granted kinds.
    setChooser([this, choice]() -> Chosen {
        if (choice == QLatin1String("cancel"))
            return Failure{QStringLiteral("cancelled")};
        if (choice == QLatin1String("none"))
            return QList<PlatformHidDevice *>{};
        // Granting makes the device part of the permitted list from now on.
        return QList<PlatformHidDevice *>{m_hid->plugDevice(kindInfo(choice))};
    });

    const QList<DeviceFilter> filters{{65281, 16}};
    QList<HidDeviceEntry> entries;
    if (userAction) {
        // The object has to exist while devices() is awaited for the call to count as coming from
        // a click. The other branch makes the same call without it.
        HidRegistry::UserAction click;
        entries = await(registry().devices(forceRequest, filters));
    } else {
        entries = await(registry().devices(forceRequest, filters));
    }

    QCOMPARE(m_chooserCalls, chooserCalls);
    // When the chooser was not asked, m_chooserFilters is still empty and reading index 0 would be
    // out of range.
    if (chooserCalls) {
        QCOMPARE(m_chooserFilters.size(), 1);
        QCOMPARE(m_chooserFilters[0].usagePage, 65281);
        QCOMPARE(m_chooserFilters[0].usage, 16);
    }
    QStringList names;
    for (const auto &entry : entries) {
        // The placeholder makes an unexpected nameless entry show up in the comparison below,
        // where reading an empty optional directly would not be allowed.
        names.append(entry.productName.value_or(QStringLiteral("<absent>")));
        QVERIFY(registry().hid_cache().contains(entry.address));
    }
    QCOMPARE(names, result);
}

void TestHidRegistry::requestDeviceReturnsLowestVendorId() {
    auto *dongle = m_hid->plugDevice(kindInfo(QStringLiteral("dongle")));
    auto *other = m_hid->plugDevice(kindInfo(QStringLiteral("other")));
    auto *mouse = m_hid->plugDevice(kindInfo(QStringLiteral("mouse")));
    // The vendor ids are handed over as 43173, 43172, 14391. The lowest comes last, so simply
    // returning the first chosen device would fail, and so would going by plug order.
    setChooser([&]() -> Chosen { return QList<PlatformHidDevice *>{dongle, mouse, other}; });

    HidRegistry::UserAction click;
    const Result<PlatformHidDevice *> chosen = await(registry().requestDevice(kVendorInterface));
    QVERIFY(chosen.ok());
    QCOMPARE(chosen.value(), other); // 14391
    QCOMPARE(m_chooserCalls, 1);
    // Every chosen device is registered, not only the one returned, so the other two can be found
    // in the cache as well.
    for (PlatformHidDevice *device : {dongle, other, mouse}) {
        QVERIFY(!device->boundAddress.isEmpty());
        QVERIFY(registry().hid_cache().contains(device->boundAddress));
    }
}

void TestHidRegistry::requestDeviceFailures() {
    // Captured by reference, so changing it later in the test changes what the same chooser
    // answers next.
    QString outcome = QStringLiteral("cancel");
    setChooser([&]() -> Chosen {
        if (outcome == QLatin1String("none"))
            return QList<PlatformHidDevice *>{};
        return Failure::cancelled(QStringLiteral("user cancelled"));
    });

    // Outside a user action the chooser is never shown.
    Result<PlatformHidDevice *> automatic = await(registry().requestDevice());
    // A refusal has a kind of its own, so callers can tell a request made without a click from one
    // the user cancelled.
    QVERIFY(automatic.failedAs(Failure::Kind::Refused));
    QCOMPARE(m_chooserCalls, 0);

    // Created only after the automatic request above, which must run without it, and kept to the
    // end of the test so that it covers both requests below.
    HidRegistry::UserAction click;
    Result<PlatformHidDevice *> cancelled = await(registry().requestDevice());
    QVERIFY(cancelled.failedAs(Failure::Kind::Cancelled)); // handed on as the chooser said it
    QCOMPARE(cancelled.error(), QStringLiteral("user cancelled"));

    outcome = QStringLiteral("none");
    Result<PlatformHidDevice *> none = await(registry().requestDevice());
    // Choosing nothing is a success with a null pointer, so callers must check the value as well
    // as ok().
    QVERIFY(none.ok());
    QCOMPARE(none.value(), nullptr);
    // The cancelled request and the empty choice make two calls; the refused one did not count.
    // None of the three registered a device, so the cache is still empty.
    QCOMPARE(m_chooserCalls, 2);
    QVERIFY(registry().hid_cache().isEmpty());
}

QTEST_GUILESS_MAIN(TestHidRegistry)
#include "test_hidregistry.moc"
