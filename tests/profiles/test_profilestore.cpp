// ProfileStore against a key-value store file in a temporary directory: the built-in list and its
// stored text, per-product keys, the active position, copies, deletion, and damaged stored text.

#include "profiles/ProfileStore.h"
#include "storage/KeyValueStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kv20;

namespace {

// Each key is the prefix tv_mouse_profiles_ followed by the product name. The keys are spelled out
// rather than joined from the names, so a changed prefix in the store fails the storageKey()
// comparisons instead of moving along with them.
const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");
const QString kCableKey = QStringLiteral("tv_mouse_profiles_Gaming Mouse KV20");
const QString kDongleKey = QStringLiteral("tv_mouse_profiles_USB DONGLE");

// The built-in list as it must be stored: compact, members in their stored order, no light_mode.
const QString kDefaultListText = QStringLiteral(
    R"([{"name":"onboardConfig","active":true,"mouseKeys":[)"
    R"({"index":0,"keyValue":0,"keyName":"leftButton","lang":"102","type":32,"code1":1,"code2":0,"code3":0},)"
    R"({"index":1,"keyValue":1,"keyName":"rightButton","lang":"104","type":32,"code1":2,"code2":0,"code3":0},)"
    R"({"index":2,"keyValue":2,"keyName":"middleButton","lang":"105","type":32,"code1":4,"code2":0,"code3":0},)"
    R"({"index":3,"keyValue":3,"keyName":"backward","lang":"107","type":32,"code1":8,"code2":0,"code3":0},)"
    R"({"index":4,"keyValue":4,"keyName":"forward","lang":"106","type":32,"code1":16,"code2":0,"code3":0},)"
    R"({"index":5,"keyValue":5,"keyName":"110_dpi","lang":"110_dpi","type":33,"code1":85,"code2":0,"code3":0},)"
    R"({"index":6,"keyValue":6,"keyName":"108","lang":"108","type":33,"code1":170,"code2":0,"code3":0},)"
    R"({"index":7,"keyValue":7,"keyName":"109","lang":"109","type":33,"code1":170,"code2":0,"code3":0},)"
    R"({"index":8,"keyValue":8,"keyName":"111_dpisubtract","lang":"111_dpisubtract","type":33,"code1":170,)"
    R"("code2":0,"code3":0},)"
    R"({"index":9,"keyValue":9,"keyName":"fireKey","lang":"fireKey","type":33,"code1":97,"code2":0,"code3":0}],)"
    R"("defaultConfig":{"report_rate":3,"dpi_index":2,"dpi_flag":6,"dpi_count":6,"dpi1_value":800,)"
    R"("dpi2_value":1600,"dpi3_value":2400,"dpi4_value":3200,"dpi5_value":5000,"dpi6_value":12000,)"
    R"("scroll_flag":0,"lod_value":1,"sensor_flag":53,"key_respond":8,"sleep_light":10,"highspeed_mode":0,)"
    R"("wakeup_flag":1,"move_light_flag":1}}])");

QStringList names(const ProfileList &list) {
    QStringList result;
    for (const auto &p : list)
        result.append(p.name);
    return result;
}

// Returns positions rather than one number, so comparing with QList<int>{0} checks two things at
// once: position 0 is active and no other profile is. A list without an active profile gives an
// empty result.
QList<int> activePositions(const ProfileList &list) {
    QList<int> result;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].active)
            result.append(i);
    return result;
}

// A stored list in the layout another writer might leave (indented), built without the code under test.
QString storedList(const QStringList &profileNames, int active) {
    // An active value that matches no position, such as -1, gives a list in which no profile is
    // active.
    QJsonArray array;
    for (int i = 0; i < profileNames.size(); ++i) {
        // QJsonObject keeps its members sorted by name, so this text differs from what the store
        // writes in member order as well as in line breaks.
        QJsonObject key{{"index", 1},    {"keyValue", 1}, {"keyName", "rightButton"},
                        {"lang", "104"}, {"type", 32},    {"code1", 2},
                        {"code2", 0},    {"code3", 0}};
        // The settings depend on the position so that a mix-up shows: position 2 gets report_rate
        // 2 and dpi1_value 100 * (2 + 1) = 300. The other settings are left out.
        array.append(QJsonObject{{"name", profileNames[i]},
                                 {"active", i == active},
                                 {"mouseKeys", QJsonArray{key}},
                                 {"defaultConfig", QJsonObject{{"report_rate", i}, {"dpi1_value", 100 * (i + 1)}}}});
    }
    // Indentation acts as a marker: the store writes compact text, so a stored text still equal to
    // this one has not been written again since the test put it there.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace

// init() gives each test function, and each data row, a store file of its own. A typical test puts
// a starting text there through m_kv, lets a ProfileStore load and change it, and then compares
// the list in memory with what onDisk() reads back.
class TestProfileStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // File of the current test. onDisk() and keysOnDisk() open it by this path and do not go
    // through m_kv. m_dir is declared before m_kv, so the directory is removed after the store has
    // been destroyed.
    QString m_path;
    std::unique_ptr<KeyValueStore> m_kv;

    // What a later run finds on disk under a key.
    QString onDisk(const QString &key) const {
        // A new KeyValueStore is opened for each call, so the answer comes from the file and not
        // from texts m_kv holds in memory. The marker <absent> keeps a missing key apart from a
        // key with an empty text.
        return KeyValueStore(m_path).value(key).value_or(QStringLiteral("<absent>"));
    }

    // Every key in the store file: the store has no listing of its own.
    QStringList keysOnDisk() const {
        // Reads the file as one JSON object whose members are the store's keys; keys() returns
        // them sorted. A file that cannot be opened gives an empty list, the same as a file
        // without keys.
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().keys();
    }

    // Compares the whole list parsed from disk with the one in memory, so it belongs right after
    // the change it checks. A failed check returns from this helper alone: the test is marked as
    // failed, but the calling function runs on.
    void verifySavedNow(const ProfileStore &store) {
        const auto list = profileListFromJsonText(onDisk(store.storageKey()));
        QVERIFY(list.has_value());
        QCOMPARE(*list, store.profiles());
    }

private slots:
    void initTestCase() {
        // Runs once, before the first test, because both redirections have to be in place before a
        // store is created. If the temporary directory is not valid, the failure here makes Qt
        // skip all test functions.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("instance.json")));
    }

    void init() {
        // The counter outlives the calls, so the files are named store-1.json, store-2.json and so
        // on, and the seven rows of delProfile() get seven files. No test starts from what an
        // earlier one stored.
        static int run = 0;
        m_path = m_dir.filePath(QStringLiteral("store-%1.json").arg(++run));
        m_kv = std::make_unique<KeyValueStore>(m_path);
    }

    void firstLoadGivesTheBuiltInList() {
        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);
        QCOMPARE(store.storageKey(), kCableKey);

        const ProfileList &list = store.profiles();
        QCOMPARE(list.size(), 1);
        const Profile &p = list[0];
        QCOMPARE(p.name, QStringLiteral("onboardConfig"));
        QVERIFY(p.active);
        QCOMPARE(p.mouseKeys.size(), 10);
        const QStringList keyNames{"leftButton", "rightButton", "middleButton", "backward",        "forward",
                                   "110_dpi",    "108",         "109",          "111_dpisubtract", "fireKey"};
        // The lang values do not simply rise with the index: backward at index 3 has 107 and
        // forward at index 4 has 106.
        const QStringList langs{"102",    "104", "105", "107", "106", "110_dpi", "108", "109", "111_dpisubtract",
                                "fireKey"};
        const QList<int> types{32, 32, 32, 32, 32, 33, 33, 33, 33, 33};
        // For the first five keys code1 has one bit set, 1 << i, so index 4 has 16. The keys of
        // type 33 do not follow this pattern, so the values are listed.
        const QList<int> code1s{1, 2, 4, 8, 16, 85, 170, 170, 170, 97};
        for (int i = 0; i < 10; ++i) {
            const MouseKey &k = p.mouseKeys[i];
            QCOMPARE(k.index, i);
            QCOMPARE(k.keyValue, i);
            QCOMPARE(k.keyName, keyNames[i]);
            QCOMPARE(k.lang, langs[i]);
            QCOMPARE(k.action.type, types[i]);
            QCOMPARE(k.action.code1, code1s[i]);
            QCOMPARE(k.action.code2, 0);
            QCOMPARE(k.action.code3, 0);
        }
        const MouseConfig &c = p.defaultConfig;
        QVERIFY(!c.light_mode.has_value());
        // An absent setting turns into -1 here, which is none of the expected values, so the
        // comparison fails instead of reading an empty optional.
        QCOMPARE(c.report_rate.value_or(-1), 3);
        QCOMPARE(c.dpi_index.value_or(-1), 2);
        QCOMPARE(c.dpi6_value.value_or(-1), 12000);
        QCOMPARE(c.sensor_flag.value_or(-1), 53);
        QCOMPARE(c.move_light_flag.value_or(-1), 1);
        QCOMPARE(store.activePosition(), 0);

        // Stored at once, compact and in field order.
        QCOMPARE(onDisk(kCableKey), kDefaultListText);
        // Nothing else was written: a first load has nothing to keep aside.
        QCOMPARE(keysOnDisk(), QStringList{kCableKey});

        // The next visit reads it back as it was.
        ProfileStore nextVisit(m_kv.get());
        nextVisit.initProfiles(kCable);
        QCOMPARE(nextVisit.profiles(), list);
    }

    void cableAndDongleKeepSeparateLists() {
        ProfileStore cable(m_kv.get());
        cable.initProfiles(kCable);
        // Appends a copy of position 0, which lands at position 1 and is made active next. The
        // cable list now differs from the built-in one in its names and its active position, so a
        // dongle load that picked up the wrong key would show.
        cable.createProfile(QStringLiteral("Cable only"), 0);
        cable.activeProfile(1);

        ProfileStore dongle(m_kv.get());
        dongle.initProfiles(kDongle);
        QCOMPARE(dongle.storageKey(), kDongleKey);
        QCOMPARE(names(dongle.profiles()), QStringList{"onboardConfig"});
        QCOMPARE(activePositions(dongle.profiles()), QList<int>{0});
        QCOMPARE(onDisk(kDongleKey), kDefaultListText);

        // Now the dongle list changes too. Both lists are then read by new stores, which shows
        // that writing under one key left the list under the other as it was.
        dongle.renameProfile(0, QStringLiteral("Dongle name"));
        ProfileStore cableAgain(m_kv.get());
        cableAgain.initProfiles(kCable);
        QCOMPARE(names(cableAgain.profiles()), (QStringList{"onboardConfig", "Cable only"}));
        QCOMPARE(cableAgain.activePosition(), 1);
        ProfileStore dongleAgain(m_kv.get());
        dongleAgain.initProfiles(kDongle);
        QCOMPARE(names(dongleAgain.profiles()), QStringList{"Dongle name"});
    }

    void storedListIsTakenAsItIs() {
        // Five names and active position 3 have nothing in common with the built-in list, so a
        // load that fell back to the default would be noticed.
        const QString text = storedList({"A", "B", "C", "D", "E"}, 3);
        m_kv->setValue(kCableKey, text);

        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);
        QCOMPARE(names(store.profiles()), (QStringList{"A", "B", "C", "D", "E"}));
        QCOMPARE(store.activePosition(), 3);
        QCOMPARE(store.currentProfile().name, QStringLiteral("D"));
        // Loading rewrites nothing.
        QCOMPARE(onDisk(kCableKey), text);

        // The settings read at connection land in the active profile; fields the stored record
        // lacks stay absent when it is written back.
        MouseConfig read;
        // Only report_rate is set. Profile D was stored with report_rate 3 and dpi1_value 400; the
        // update replaces its known settings as a whole, so dpi1_value goes away and report_rate 4
        // is all that remains. Profile C, one position before, keeps 2 and 300.
        read.report_rate = 4;
        store.updateMouseConfig(store.activePosition(), read);
        const QString stored = onDisk(kCableKey);
        const QJsonArray array = QJsonDocument::fromJson(stored.toUtf8()).array();
        QCOMPARE(array.size(), 5);
        QCOMPARE(array[3].toObject().value("defaultConfig").toObject(), (QJsonObject{{"report_rate", 4}}));
        QCOMPARE(array[2].toObject().value("defaultConfig").toObject(),
                 (QJsonObject{{"report_rate", 2}, {"dpi1_value", 300}}));
        // The starting text had line breaks, so their absence shows that the whole list was
        // written again in compact form.
        QVERIFY(!stored.contains(QLatin1Char('\n')));
    }

    void noActiveProfileMakesTheFirstActive() {
        // Position -1 matches none of the three profiles, so all stored flags are false. The load
        // has to make A active in memory and also save that, without waiting for a change by the
        // caller.
        m_kv->setValue(kCableKey, storedList({"A", "B", "C"}, -1));
        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);
        QCOMPARE(store.currentProfile().name, QStringLiteral("A"));
        QCOMPARE(activePositions(store.profiles()), QList<int>{0});
        verifySavedNow(store);
    }

    void copiesAreIndependent() {
        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);
        store.createProfile(QStringLiteral("Mine"), 0);

        QCOMPARE(names(store.profiles()), (QStringList{"onboardConfig", "Mine"}));
        QCOMPARE(activePositions(store.profiles()), QList<int>{0});
        // Taken by value: the updates below change the store's list, and a reference would end up
        // being compared with itself.
        const Profile original = store.profiles()[0];
        QCOMPARE(store.profiles()[1].mouseKeys, original.mouseKeys);
        QCOMPARE(store.profiles()[1].defaultConfig, original.defaultConfig);
        verifySavedNow(store);

        // The key list is copied out, edited and handed back whole, since updateMouseKeys() takes
        // a full list and not a single key. The edits go to position 1, the copy, so position 0
        // must still equal original afterwards.
        QList<MouseKey> keys = store.profiles()[1].mouseKeys;
        keys[3].action.type = 16;
        keys[3].action.code1 = 4;
        keys[3].keyName = QStringLiteral("A");
        store.updateMouseKeys(1, keys);
        MouseConfig config = store.profiles()[1].defaultConfig;
        config.dpi1_value = 400;
        // The built-in settings have no light_mode, so this also covers a setting that gains a
        // value it did not have.
        config.light_mode = 2;
        store.updateMouseConfig(1, config);

        QCOMPARE(store.profiles()[1].mouseKeys, keys);
        QCOMPARE(store.profiles()[1].defaultConfig, config);
        QCOMPARE(store.profiles()[0], original);
        // The default list of the next product is the built-in one, whatever was changed here.
        ProfileStore other(m_kv.get());
        other.initProfiles(kDongle);
        QCOMPARE(onDisk(kDongleKey), kDefaultListText);
    }

    // Deleting the active profile passes its role to the one before it, or to the new first one if
    // it stood at position 0: with C active at 2, B takes over. Deleting a different profile
    // leaves the role where it was, even if the position changes.
    void delProfile_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QString>("expectedActive");

        // The list is A B C D.
        QTest::newRow("active first, delete it") << 0 << 0 << QStringList{"B", "C", "D"} << "B";
        QTest::newRow("active in the middle, delete it") << 2 << 2 << QStringList{"A", "B", "D"} << "B";
        QTest::newRow("active last, delete it") << 3 << 3 << QStringList{"A", "B", "C"} << "C";
        // C is active at position 2 and slides to position 1 when B goes, so the active position
        // has to follow the profile and not the number.
        QTest::newRow("delete one before the active") << 2 << 1 << QStringList{"A", "C", "D"} << "C";
        QTest::newRow("delete one after the active") << 1 << 3 << QStringList{"A", "B", "C"} << "B";
        // Four profiles have positions 0 to 3, so 4 is the first one outside. Together with -1 in
        // the next row it covers both ends of the range.
        QTest::newRow("position past the end") << 1 << 4 << QStringList{"A", "B", "C", "D"} << "B";
        QTest::newRow("negative position") << 1 << -1 << QStringList{"A", "B", "C", "D"} << "B";
    }

    void delProfile() {
        QFETCH(int, active);
        QFETCH(int, position);
        QFETCH(QStringList, expectedNames);
        QFETCH(QString, expectedActive);
        m_kv->setValue(kCableKey, storedList({"A", "B", "C", "D"}, active));
        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);

        store.delProfile(position);
        QCOMPARE(names(store.profiles()), expectedNames);
        // Checked before activePosition() serves as an index: exactly one profile must carry the
        // flag, so two flags or none fail here first.
        QCOMPARE(activePositions(store.profiles()).size(), 1);
        QCOMPARE(store.profiles()[store.activePosition()].name, expectedActive);
        // The file is checked on its own, because a right list in memory does not show that it was
        // saved. The position taken from memory must name the same active profile in the stored
        // list.
        const auto stored = profileListFromJsonText(onDisk(kCableKey));
        QVERIFY(stored.has_value());
        QCOMPARE(names(*stored), expectedNames);
        QCOMPARE((*stored)[store.activePosition()].name, expectedActive);
    }

    void deletingTheLastProfileWritesNothing() {
        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);
        // The built-in list has one profile, so this empties the list in memory while the file
        // keeps its text. From here on the two differ, and a later load would find the built-in
        // list again.
        store.delProfile(0);
        QVERIFY(store.profiles().isEmpty());
        // An empty list is never stored: the last non-empty one stays.
        QCOMPARE(onDisk(kCableKey), kDefaultListText);
        store.setProfiles({});
        QCOMPARE(onDisk(kCableKey), kDefaultListText);
    }

    void updateOutsideTheListChangesNothing_data() {
        QTest::addColumn<int>("position");
        // The test loads six profiles with positions 0 to 5, so 6 is the first position outside
        // the list.
        QTest::newRow("one past the end") << 6;
        QTest::newRow("far past the end") << 1000;
        QTest::newRow("negative") << -1;
    }

    void updateOutsideTheListChangesNothing() {
        QFETCH(int, position);
        const QString text = storedList({"A", "B", "C", "D", "E", "F"}, 2);
        m_kv->setValue(kCableKey, text);
        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);
        const ProfileList before = store.profiles();
        // Created after the load, so the signal the load emits is not counted and the expected
        // count is 0.
        QSignalSpy changed(&store, &ProfileStore::profilesChanged);

        MouseConfig config = MouseConfig::blank();
        config.dpi1_value = 1234;
        // Six calls that take a position; delProfile() has rows of its own for this. The arguments
        // would visibly change a profile at a valid position. For createProfile() the position is
        // that of the source, so without a source nothing is appended.
        store.updateMouseConfig(position, config);
        store.updateMouseKeys(position, {});
        store.renameProfile(position, QStringLiteral("X"));
        store.activeProfile(position);
        store.changeProfile(position, Profile::builtIn());
        store.createProfile(QStringLiteral("copy of nothing"), position);

        QCOMPARE(store.profiles(), before);
        QCOMPARE(changed.count(), 0);
        // The text is still the indented one, which rules out even a rewrite with equal content.
        QCOMPARE(onDisk(kCableKey), text);
    }

    void unusableStoredTextIsReplacedAndKept_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keptAside");

        QTest::newRow("not JSON") << QStringLiteral("[{\"name\":\"A\",") << true;
        // Valid JSON that looks like one profile, but a profile list has to be an array, so it
        // counts as unreadable just like broken text.
        QTest::newRow("object") << QStringLiteral(R"({"name":"A","active":true})") << true;
        QTest::newRow("empty array") << QStringLiteral("[]") << true;
        QTest::newRow("number") << QStringLiteral("5") << true;
        QTest::newRow("text") << QStringLiteral("\"onboardConfig\"") << true;
        QTest::newRow("null") << QStringLiteral("null") << true;
        // The 3000 opening and 3000 closing brackets balance, so this row is about depth and not
        // about a missing bracket.
        QTest::newRow("deeply nested") << QString(3000, QLatin1Char('[')) + QString(3000, QLatin1Char(']')) << true;
        // 1,048,577 characters, one more than 2 to the power of 20. The test also expects this
        // text back unshortened in the copy kept aside.
        QTest::newRow("huge garbage") << QString(1024 * 1024 + 1, QLatin1Char('x')) << true;
        // An empty text holds nothing worth keeping.
        QTest::newRow("empty text") << QString() << false;
    }

    void unusableStoredTextIsReplacedAndKept() {
        QFETCH(QString, text);
        QFETCH(bool, keptAside);
        m_kv->setValue(kCableKey, text);
        // A neighbour that is no profile list either. Loading the cable list must leave it alone,
        // which shows that the replacement is limited to the key being loaded.
        m_kv->setValue(kDongleKey, QStringLiteral("untouched"));

        // The name of the kept copy ends in a time in milliseconds. Reading the clock before and
        // after the load gives the range that this time must fall into.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        ProfileStore store(m_kv.get());
        // ignoreMessage() also demands the message: the test fails if the warning does not come.
        // It is therefore set up just for the rows in which a copy is kept.
        if (keptAside)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a profile list")));
        store.initProfiles(kCable);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QCOMPARE(names(store.profiles()), QStringList{"onboardConfig"});
        QCOMPARE(store.profiles()[0].mouseKeys.size(), 10);
        QCOMPARE(store.activePosition(), 0);
        QCOMPARE(onDisk(kCableKey), kDefaultListText);
        QCOMPARE(onDisk(kDongleKey), QStringLiteral("untouched"));

        QStringList backups;
        // A backup is recognised by its key, which begins with the product's own key and goes on
        // after it. The dongle key does not begin that way and is not counted.
        for (const QString &key : keysOnDisk())
            if (key != kCableKey && key.startsWith(kCableKey))
                backups.append(key);
        if (!keptAside) {
            QCOMPARE(backups, QStringList());
            return;
        }
        QCOMPARE(backups.size(), 1);
        const QString prefix = kCableKey + QStringLiteral(".unreadable-");
        QVERIFY2(backups[0].startsWith(prefix), qPrintable(backups[0]));
        bool ok = false;
        // Whatever follows the prefix must be a plain number; toLongLong() clears ok if other
        // characters are mixed in.
        const qint64 stamp = backups[0].mid(prefix.size()).toLongLong(&ok);
        QVERIFY(ok);
        QVERIFY(stamp >= before && stamp <= after);
        QCOMPARE(onDisk(backups[0]), text);

        // The kept text is not taken for a list by a later visit.
        ProfileStore nextVisit(m_kv.get());
        nextVisit.initProfiles(kCable);
        // The three keys are the cable list, the neighbour and the one backup. A second backup
        // would make four, so the second load found a usable list.
        QCOMPARE(keysOnDisk().size(), 3);
    }

    void everyChangeIsSavedAtOnce() {
        ProfileStore store(m_kv.get());
        // Created before the load, unlike in the other tests, so the load's own signal is part of
        // the count at the end.
        QSignalSpy changed(&store, &ProfileStore::profilesChanged);
        store.initProfiles(kCable);
        verifySavedNow(store);

        store.createProfile(QStringLiteral("Game"), 0);
        verifySavedNow(store);
        // The source is position 1, but the copy goes to the end of the list and not behind its
        // source.
        store.createProfile(QStringLiteral("Work"), 1);
        QCOMPARE(names(store.profiles()), (QStringList{"onboardConfig", "Game", "Work"}));
        verifySavedNow(store);

        // Quotation marks have to be escaped in the stored JSON, so this name also checks that
        // text survives writing and reading.
        store.renameProfile(1, QStringLiteral("Shooter \"FPS\""));
        QCOMPARE(store.profiles()[1].name, QStringLiteral("Shooter \"FPS\""));
        verifySavedNow(store);

        store.activeProfile(2);
        QCOMPARE(activePositions(store.profiles()), QList<int>{2});
        verifySavedNow(store);

        Profile replacement = Profile::builtIn();
        replacement.name = QStringLiteral("Replaced");
        // The replacement says it is not active, and position 2 was active until now. The check
        // below still expects position 1 alone, so changeProfile() makes the profile it changes
        // the active one, whatever flag it is given.
        replacement.active = false;
        replacement.defaultConfig.dpi_count = 3;
        store.changeProfile(1, replacement);
        QCOMPARE(store.profiles()[1].name, QStringLiteral("Replaced"));
        QCOMPARE(store.profiles()[1].defaultConfig.dpi_count.value_or(-1), 3);
        QCOMPARE(activePositions(store.profiles()), QList<int>{1});
        verifySavedNow(store);

        QList<MouseKey> keys = store.profiles()[1].mouseKeys;
        keys[1].action.type = 48;
        keys[1].action.code1 = 233;
        store.updateMouseKeys(1, keys);
        QCOMPARE(store.profiles()[1].mouseKeys[1].action.code1, 233);
        verifySavedNow(store);

        MouseConfig config = store.profiles()[2].defaultConfig;
        config.report_rate = 1;
        store.updateMouseConfig(2, config);
        QCOMPARE(store.profiles()[2].defaultConfig.report_rate.value_or(-1), 1);
        verifySavedNow(store);

        // Position 2 is not the active one, so the deletion leaves the active position at 1.
        store.delProfile(2);
        QCOMPARE(names(store.profiles()), (QStringList{"onboardConfig", "Replaced"}));
        verifySavedNow(store);

        store.setProfiles({Profile::builtIn()});
        QCOMPARE(onDisk(kCableKey), kDefaultListText);

        // The load and each of the nine changes told observers.
        QCOMPARE(changed.count(), 10);
    }

    void unknownMembersSurviveEveryOperation() {
        // A list written by another version: members this program does not know at every level,
        // and a settings value stored as text.
        const QString stored = QStringLiteral(
            R"([{"name":"onboardConfig","active":true,"color":"#ff0000","mouseKeys":[)"
            R"({"index":0,"keyValue":0,"keyName":"leftButton","lang":"102","type":32,"code1":1,"code2":0,"code3":0,"macroSlot":{"x":[1,2]}},)"
            R"({"index":1,"keyValue":1,"keyName":"rightButton","lang":"104","type":32,"code1":2,"code2":0,"code3":0}],)"
            R"("defaultConfig":{"report_rate":3,"dpi1_value":800,"light_mode":"3","rgb":[1,2,3]},"version":2},)"
            R"({"name":"Second","active":false,"mouseKeys":[],"defaultConfig":{"report_rate":1},"note":null}])");
        m_kv->setValue(kCableKey, stored);
        ProfileStore store(m_kv.get());
        store.initProfiles(kCable);
        // A load that finds a usable list writes nothing, so the members unknown to the program
        // are still there character for character.
        QCOMPARE(onDisk(kCableKey), stored);

        // A switch, a rename, and the settings and keys stored as a page or the connect would.
        QVERIFY(store.activeProfile(1));
        QVERIFY(store.activeProfile(0));
        QVERIFY(store.renameProfile(1, QStringLiteral("Renamed")));
        // The settings are copied from the loaded profile and changed in one field, not built from
        // nothing. The stored record also has light_mode as text and the member rgb, and neither
        // may be lost through this update.
        MouseConfig config = store.profiles()[0].defaultConfig;
        config.report_rate = 2;
        QVERIFY(store.updateMouseConfig(0, config));
        QList<MouseKey> keys = store.profiles()[0].mouseKeys;
        keys[1].action.code1 = 4;
        QVERIFY(store.updateMouseKeys(0, keys));

        const QJsonArray list = QJsonDocument::fromJson(onDisk(kCableKey).toUtf8()).array();
        const QJsonObject first = list[0].toObject();
        QCOMPARE(first.value("color").toString(), QStringLiteral("#ff0000"));
        QCOMPARE(first.value("version").toInt(), 2);
        const QJsonArray firstKeys = first.value("mouseKeys").toArray();
        // The key at index 0 was handed back unchanged while the one at index 1 got a new code1,
        // so its extra member has to come through an update of the whole key list.
        QCOMPARE(firstKeys[0].toObject().value("macroSlot").toObject(), (QJsonObject{{"x", QJsonArray{1, 2}}}));
        QCOMPARE(firstKeys[1].toObject().value("code1").toInt(), 4);
        const QJsonObject firstConfig = first.value("defaultConfig").toObject();
        QCOMPARE(firstConfig.value("report_rate").toInt(), 2);
        // Still the text "3" and not the number 3: a value of the wrong type is kept as it was
        // found.
        QCOMPARE(firstConfig.value("light_mode").toString(), QStringLiteral("3"));
        QCOMPARE(firstConfig.value("rgb").toArray(), (QJsonArray{1, 2, 3}));
        const QJsonObject second = list[1].toObject();
        QCOMPARE(second.value("name").toString(), QStringLiteral("Renamed"));
        QVERIFY(second.contains("note"));
        QVERIFY(second.value("note").isNull());

        // A value the mouse reports replaces the one stored as text, once.
        config.light_mode = 5;
        QVERIFY(store.updateMouseConfig(0, config));
        const QString text = onDisk(kCableKey);
        // Counted in the raw text, because a parsed object has one value per name and would hide a
        // member written twice.
        QCOMPARE(text.count(QStringLiteral("\"light_mode\"")), 1);
        QVERIFY(text.contains(QStringLiteral("\"light_mode\":5")));
        // A copy carries the members along.
        QVERIFY(store.createProfile(QStringLiteral("Copy"), 0));
        QVERIFY(onDisk(kCableKey).contains(QStringLiteral(R"("name":"Copy","active":false,"mouseKeys")")));
        // Once in the original and once in the copy. The check before it also shows that the copy
        // is stored as not active, although its source is.
        QCOMPARE(onDisk(kCableKey).count(QStringLiteral("\"color\":\"#ff0000\"")), 2);
    }

    // One change of all profiles' key lists, each made from the stored list with its position, on
    // the list as stored now: another process's change since the load is kept, and nothing is
    // written when no list changes.
    void updateAllMouseKeysChangesEveryProfileAtOnce() {
        m_kv->setValue(kCableKey, storedList({"onboardConfig", "Work", "Games"}, 1));
        // A second KeyValueStore on the same file acts as the other process. Its rename comes
        // after mine has loaded, so mine still holds the name Games when it makes its own change.
        KeyValueStore otherKv(m_path);
        ProfileStore mine(m_kv.get());
        mine.initProfiles(kCable);
        ProfileStore theirs(&otherKv);
        theirs.initProfiles(kCable);
        QVERIFY(theirs.renameProfile(2, QStringLiteral("Play")));

        QList<int> asked;
        const bool saved = mine.updateAllMouseKeys([&](int position, const QList<MouseKey> &keys) {
            asked << position;
            // The callback returns a new list and leaves its argument alone. With 10 + position
            // the codes become 10, 11 and 12, so a result stored under the wrong profile would
            // show.
            QList<MouseKey> changed = keys;
            changed[0].action.code1 = 10 + position;
            return changed;
        });
        QVERIFY(saved);
        QCOMPARE(asked, (QList<int>{0, 1, 2}));
        const auto stored = profileListFromJsonText(onDisk(kCableKey));
        QVERIFY(stored);
        QCOMPARE(names(*stored), (QStringList{"onboardConfig", "Work", "Play"}));
        QCOMPARE(activePositions(*stored), QList<int>{1});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(stored->at(i).mouseKeys.size(), 1);
            QCOMPARE(stored->at(i).mouseKeys[0].action.code1, 10 + i);
            QCOMPARE(stored->at(i).mouseKeys[0].keyName, QStringLiteral("rightButton"));
        }
        // The list in memory has taken over the other process's rename as well, not just the new
        // key codes.
        QCOMPARE(mine.profiles(), *stored);

        const QString before = onDisk(kCableKey);
        QSignalSpy changed(&mine, &ProfileStore::profilesChanged);
        // Giving back the same lists still counts as success: the call returns true, but neither
        // the file nor the observers see anything.
        QVERIFY(mine.updateAllMouseKeys([](int, const QList<MouseKey> &keys) { return keys; }));
        QCOMPARE(onDisk(kCableKey), before);
        QCOMPARE(changed.count(), 0);
    }

    void changesOfAnotherProcessAreKeptAndFollowed() {
        // Two stores on one file behave as two processes: each keeps its own copy of the texts.
        m_kv->setValue(kCableKey, storedList({"onboardConfig", "Work", "Games"}, 0));
        KeyValueStore otherKv(m_path);
        // Only this side watches the file. The other store is not told of changes and is used just
        // to write.
        m_kv->watchForChanges();
        ProfileStore mine(m_kv.get());
        mine.initProfiles(kCable);
        ProfileStore theirs(&otherKv);
        theirs.initProfiles(kCable);

        QSignalSpy changed(&mine, &ProfileStore::profilesChanged);
        // Both changes are made before the event loop runs again, so they may reach this side as
        // one notice or as several; hence the check for at least one signal.
        QVERIFY(theirs.renameProfile(1, QStringLiteral("Office")));
        QVERIFY(theirs.activeProfile(2));
        // This process is told, and holds the other's list without a change of its own.
        QTRY_COMPARE_WITH_TIMEOUT(names(mine.profiles()), (QStringList{"onboardConfig", "Office", "Games"}), 5000);
        QCOMPARE(activePositions(mine.profiles()), QList<int>{2});
        QVERIFY(changed.size() >= 1);

        // A change made here before noticing the other's next one is made to the stored list.
        QVERIFY(theirs.renameProfile(2, QStringLiteral("Play")));
        // No event is processed between the other side's rename and this update, so mine still has
        // the old name in memory. Saving that list as it is would bring Games back.
        MouseConfig config;
        config.report_rate = 1;
        QVERIFY(mine.updateMouseConfig(0, config));
        QCOMPARE(names(*profileListFromJsonText(onDisk(kCableKey))), (QStringList{"onboardConfig", "Office", "Play"}));
        QCOMPARE(profileListFromJsonText(onDisk(kCableKey))->at(0).defaultConfig.report_rate, std::optional<int>(1));
        QCOMPARE(names(mine.profiles()), (QStringList{"onboardConfig", "Office", "Play"}));
    }
};

QTEST_GUILESS_MAIN(TestProfileStore)
#include "test_profilestore.moc"
