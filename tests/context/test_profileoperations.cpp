// The profile operations of the device context that never reach the mouse: creating, renaming and
// normalising names change the stored list as it stands at that moment, so what another process
// stored meanwhile stays; exporting gives the file and its proposed name.
#include "context/ContextRig.h"
#include "profiles/ProfileFile.h"
#include "support/VirtualMouseFixture.h"

#include <QTest>

using namespace kv20;
using namespace kv20::test;

namespace {

ProfileList profilesNamed(const QStringList &names) {
    ProfileList list;
    for (const QString &name : names) {
        Profile p = Profile::builtIn();
        p.name = name;
        p.active = list.isEmpty();
        list << p;
    }
    return list;
}

QStringList namesOf(const ProfileList &list) {
    QStringList names;
    for (const Profile &p : list)
        names << p.name;
    return names;
}

} // namespace

class ProfileOperationsTest : public QObject {
    Q_OBJECT

private slots:
    void changesTheListAsStored_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("create") << "create" << QStringList{"onboardConfig", "A", "板载配置", "Other", "New"};
        QTest::newRow("rename") << "rename" << QStringList{"onboardConfig", "Renamed", "板载配置", "Other"};
        QTest::newRow("normalise names") << "normalise" << QStringList{"onboardConfig", "A", "onboardConfig", "Other"};
    }
    void changesTheListAsStored() {
        QFETCH(QString, operation);
        QFETCH(QStringList, names);
        VirtualMouseFixture f;
        ContextRig c;
        c.store.setValue(ContextRig::kStoredProfiles, profileListToJsonText(profilesNamed({"onboardConfig", "A"})));
        QVERIFY(connectMouse(c));
        // Another process adds two profiles, one under the built-in name written out in Chinese, as
        // earlier versions stored it.
        const ProfileList meanwhile = profilesNamed({"onboardConfig", "A", QStringLiteral("板载配置"), "Other"});
        KeyValueStore(c.dir.filePath(QStringLiteral("store.json")))
            .setValue(ContextRig::kStoredProfiles, profileListToJsonText(meanwhile));

        bool saved = false;
        if (operation == QLatin1String("create"))
            saved = c->createProfile(QStringLiteral("New")).ok();
        else if (operation == QLatin1String("rename"))
            saved = c->renameProfile(1, QStringLiteral("Renamed")).ok();
        else
            saved = c->normaliseProfileNames();
        QVERIFY(saved);

        QCOMPARE(namesOf(c->profile()->profiles()), names);
        const auto stored = c.storedProfiles();
        QVERIFY(stored);
        QCOMPARE(namesOf(*stored), names);
        for (int i = 0; i < stored->size(); ++i)
            QCOMPARE(stored->at(i).active, i == 0);
        QCOMPARE(c->profileIndex(), 0);
    }

    // A new profile copies the selected one's buttons and settings, not the first one's.
    void createCopiesTheSelectedProfile() {
        VirtualMouseFixture f;
        ContextRig c;
        ProfileList list = profilesNamed({"onboardConfig", "A"});
        list[0].active = false;
        list[1].active = true;
        list[1].defaultConfig.report_rate = 1;
        list[1].mouseKeys[2].keyName = QStringLiteral("changed");
        c.store.setValue(ContextRig::kStoredProfiles, profileListToJsonText(list));
        QVERIFY(connectMouse(c));
        QCOMPARE(c->profileIndex(), 1);
        const Profile selected = c->profile()->profiles()[1];

        QVERIFY(c->createProfile(QStringLiteral("Copy")));
        const auto stored = c.storedProfiles();
        QVERIFY(stored && stored->size() == 3);
        Profile expected = selected;
        expected.name = QStringLiteral("Copy");
        expected.active = false;
        QCOMPARE(stored->at(2).toJsonText(), expected.toJsonText());
    }

    void exportGivesTheFileAndItsName() {
        VirtualMouseFixture f;
        ContextRig c;
        c.store.setValue(ContextRig::kStoredProfiles, profileListToJsonText(profilesNamed({"onboardConfig", "Game"})));
        QVERIFY(connectMouse(c));
        for (int position : {0, 1}) {
            const auto exported = c->exportProfile(position);
            QVERIFY(exported);
            QCOMPARE(exported->text, ProfileFile::exportText(c->deviceName(), c->profile()->profiles()[position]));
        }
        // The built-in profile is named as the UI shows it.
        QCOMPARE(c->exportProfile(0)->fileName, QStringLiteral("Onboard configuration.json"));
        QCOMPARE(c->exportProfile(1)->fileName, QStringLiteral("Game.json"));
        QVERIFY(!c->exportProfile(2));
        QVERIFY(!c->exportProfile(-1));
    }
};

QTEST_GUILESS_MAIN(ProfileOperationsTest)
#include "test_profileoperations.moc"
