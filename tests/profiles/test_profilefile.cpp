// Profile files: the exported text, the checks an imported file goes through (each refusal with
// the text keys of its message), the naming of imported profiles and the proposed file name.

#include "profiles/ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kv20;

Q_DECLARE_METATYPE(ProfileFile::ImportOutcome)

namespace {

using Outcome = ProfileFile::ImportOutcome;

const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");

const QByteArray kKey = R"({"index":1,"keyValue":1,"keyName":"rightButton","lang":"104","type":32,"code1":2,)"
                        R"("code2":0,"code3":0})";
const QByteArray kData =
    R"({"name":"Mine","active":true,"mouseKeys":[)" + kKey + R"(],"defaultConfig":{"report_rate":2,"dpi1_value":400}})";

QByteArray file(const QByteArray &model, const QByteArray &data) {
    return R"({"deviceModel":)" + model + R"(,"profileData":)" + data + "}";
}

const QByteArray kCableFile = file("\"Gaming Mouse KV20\"", kData);

// The product's limits: its definition's DPI slider runs from 200 to 12800.
const ProfileFile::SettingsLimits kLimits =
    ProfileFile::SettingsLimits::fromDpiConfig(QJsonObject{{"min", 200}, {"max", 12800}, {"dpi_step", 50}});

// A list of n profiles: the built-in one (active) and "P1", "P2", ...
ProfileList listOf(int n) {
    ProfileList list;
    for (int i = 0; i < n; ++i) {
        Profile p = Profile::builtIn();
        p.active = i == 0;
        if (i > 0)
            p.name = QStringLiteral("P%1").arg(i);
        list.append(p);
    }
    return list;
}

QByteArray padded(const QByteArray &content, qint64 size) {
    return content + QByteArray(size - content.size(), ' ');
}

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT

private slots:
    void parseImport_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<int>("listSize");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("descriptionKey");

        const QString none;
        const auto unreadable = [&](const char *tag, const QByteArray &content, int listSize = 1) {
            QTest::newRow(tag) << content << kCable << listSize << Outcome::Unreadable << "importFail"
                               << "failTypeError";
        };
        const auto notAProfile = [&](const char *tag, const QByteArray &content, int listSize = 1) {
            QTest::newRow(tag) << content << kCable << listSize << Outcome::NotAProfile << "errorType" << none;
        };

        QTest::newRow("empty content") << QByteArray() << kCable << 1 << Outcome::Empty << none << none;
        QTest::newRow("only a byte order mark")
            << QByteArray("\xEF\xBB\xBF") << kCable << 1 << Outcome::Empty << none << none;

        unreadable("not JSON", "{\"deviceModel\":\"Gaming Mouse KV20\",");
        unreadable("plain words", "hello");
        unreadable("null", "null");
        unreadable("null among spaces", "  null\n");
        unreadable("white space only", "   \n");
        unreadable("two values", kCableFile + " " + kCableFile);
        // Texts that would parse if the reader wrapped or joined them with other text.
        unreadable("profile then a second value", kCableFile + ",5");
        unreadable("closing bracket", "]");
        unreadable("profile closed twice", kCableFile + "]");
        unreadable("bracket pair inside", "1],[2");
        unreadable("over 1 MiB", padded(kCableFile, ProfileFile::kMaxFileSize + 1));

        notAProfile("empty array", "[]");
        notAProfile("array holding a profile", "[" + kCableFile + "]");
        notAProfile("number", "5");
        notAProfile("text", "\"x\"");
        notAProfile("true", "true");
        notAProfile("empty object", "{}");
        notAProfile("no deviceModel", R"({"profileData":)" + kData + "}");
        notAProfile("empty deviceModel", file("\"\"", kData));
        notAProfile("deviceModel null", file("null", kData));
        notAProfile("deviceModel a number", file("5", kData));
        notAProfile("no profileData", R"({"deviceModel":"Gaming Mouse KV20"})");
        notAProfile("profileData null", file("\"Gaming Mouse KV20\"", "null"));
        notAProfile("profileData a text", file("\"Gaming Mouse KV20\"", "\"Mine\""));
        notAProfile("profileData a number", file("\"Gaming Mouse KV20\"", "7"));
        notAProfile("profileData an array", file("\"Gaming Mouse KV20\"", "[" + kData + "]"));
        notAProfile("profileData empty", file("\"Gaming Mouse KV20\"", "{}"));
        notAProfile("profileData without mouseKeys",
                    file("\"Gaming Mouse KV20\"", R"({"name":"Mine","active":false,"defaultConfig":{}})"));
        notAProfile("profileData without defaultConfig",
                    file("\"Gaming Mouse KV20\"", R"({"name":"Mine","active":false,"mouseKeys":[]})"));
        notAProfile("mouseKeys an object",
                    file("\"Gaming Mouse KV20\"", R"({"name":"M","mouseKeys":{},"defaultConfig":{}})"));
        notAProfile("defaultConfig an array",
                    file("\"Gaming Mouse KV20\"", R"({"name":"M","mouseKeys":[],"defaultConfig":[]})"));
        // The file is looked at before the list is counted.
        notAProfile("not a profile while the list is full", "{}", 6);

        QTest::newRow("receiver file on cable")
            << file("\"USB DONGLE\"", kData) << kCable << 1 << Outcome::OtherProduct << "notApplicable" << none;
        QTest::newRow("cable file on receiver")
            << kCableFile << kDongle << 1 << Outcome::OtherProduct << "notApplicable" << none;
        QTest::newRow("model differs in case")
            << file("\"gaming mouse kv20\"", kData) << kCable << 1 << Outcome::OtherProduct << "notApplicable" << none;
        QTest::newRow("model with a trailing space")
            << file("\"Gaming Mouse KV20 \"", kData) << kCable << 1 << Outcome::OtherProduct << "notApplicable" << none;
        QTest::newRow("other product while the list is full")
            << file("\"USB DONGLE\"", kData) << kCable << 6 << Outcome::OtherProduct << "notApplicable" << none;

        QTest::newRow("list full at 6") << kCableFile << kCable << 6 << Outcome::ListFull << "importFail"
                                        << "maxLimit";
        QTest::newRow("list over full") << kCableFile << kCable << 7 << Outcome::ListFull << "importFail"
                                        << "maxLimit";

        QTest::newRow("list of 5") << kCableFile << kCable << 5 << Outcome::Imported << "importSuccess" << none;
        QTest::newRow("receiver file on receiver")
            << file("\"USB DONGLE\"", kData) << kDongle << 1 << Outcome::Imported << "importSuccess" << none;
        QTest::newRow("exactly 1 MiB") << padded(kCableFile, ProfileFile::kMaxFileSize) << kCable << 1
                                       << Outcome::Imported << "importSuccess" << none;
        // Editors may save UTF-8 with a byte order mark; it is no part of the text.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" + kCableFile) << kCable << 1 << Outcome::Imported
                                         << "importSuccess" << none;
        QTest::newRow("members in another order")
            << QByteArray(R"({"profileData":)" + kData + R"(,"extra":[1,2],"deviceModel":"Gaming Mouse KV20"})")
            << kCable << 1 << Outcome::Imported << "importSuccess" << none;
    }

    void parseImport() {
        QFETCH(QByteArray, content);
        QFETCH(QString, deviceName);
        QFETCH(int, listSize);
        QFETCH(Outcome, outcome);
        QFETCH(QString, titleKey);
        QFETCH(QString, descriptionKey);

        const auto result = ProfileFile::parseImport(content, deviceName, listOf(listSize), kLimits);
        QCOMPARE(int(result.outcome), int(outcome));
        QCOMPARE(result.titleKey, titleKey);
        QCOMPARE(result.descriptionKey, descriptionKey);
        if (outcome != Outcome::Imported)
            return;
        const Profile &p = result.profile;
        QCOMPARE(p.name, QStringLiteral("Mine"));
        QVERIFY2(!p.active, "the file says active, the imported profile must not be");
        QCOMPARE(p.mouseKeys.size(), 1);
        QCOMPARE(p.mouseKeys[0].keyName, QStringLiteral("rightButton"));
        QCOMPARE(p.mouseKeys[0].action.code1, 2);
        QCOMPARE(p.defaultConfig.report_rate.value_or(-1), 2);
        QCOMPARE(p.defaultConfig.dpi1_value.value_or(-1), 400);
        QVERIFY(!p.defaultConfig.light_mode.has_value());
    }

    // Settings the mouse cannot hold would reach it as wrapped bytes; such a file is no profile.
    void settingsWithinTheLimits_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("detail"); // empty: imported

        QTest::newRow("nothing given") << ""
                                       << "";
        QTest::newRow("the range's ends") << R"("dpi1_value":200,"dpi6_value":12800)"
                                          << "";
        QTest::newRow("slowest rate") << R"("report_rate":0)"
                                      << "";
        QTest::newRow("1000 Hz") << R"("report_rate":3)"
                                 << "";
        QTest::newRow("last of six levels") << R"("dpi_count":6,"dpi_index":5)"
                                            << "";
        QTest::newRow("one level") << R"("dpi_count":1,"dpi_index":0)"
                                   << "";
        QTest::newRow("whole number written with a fraction") << R"("dpi1_value":800.0)"
                                                              << "";
        QTest::newRow("other fields are not limited here") << R"("light_mode":7,"sleep_light":200)"
                                                           << "";

        QTest::newRow("DPI below") << R"("dpi1_value":199)"
                                   << "dpi1_value 199 is outside 200-12800";
        QTest::newRow("DPI above") << R"("dpi5_value":12801)"
                                   << "dpi5_value 12801 is outside 200-12800";
        QTest::newRow("DPI wrapping to 800") << R"("dpi2_value":66336)"
                                             << "dpi2_value 66336 is outside 200-12800";
        QTest::newRow("DPI negative") << R"("dpi3_value":-800)"
                                      << "dpi3_value -800 is outside 200-12800";
        QTest::newRow("DPI huge") << R"("dpi4_value":1e300)"
                                  << "is outside 200-12800";
        QTest::newRow("DPI fraction") << R"("dpi6_value":800.5)"
                                      << "dpi6_value 800.5 is not a whole number";
        QTest::newRow("DPI as text") << R"("dpi1_value":"800")"
                                     << "dpi1_value is not a number";
        QTest::newRow("DPI null") << R"("dpi1_value":null)"
                                  << "dpi1_value is not a number";
        QTest::newRow("rate above 3") << R"("report_rate":4)"
                                      << "report_rate 4 is outside 0-3";
        QTest::newRow("rate below 0") << R"("report_rate":-1)"
                                      << "report_rate -1 is outside 0-3";
        QTest::newRow("level at the count") << R"("dpi_count":2,"dpi_index":2)"
                                            << "dpi_index 2 is outside 0-1";
        QTest::newRow("level past six") << R"("dpi_index":6)"
                                        << "dpi_index 6 is outside 0-5";
        QTest::newRow("no level") << R"("dpi_count":0,"dpi_index":0)"
                                  << "dpi_count 0 is outside 1-6";
        QTest::newRow("seven levels") << R"("dpi_count":7)"
                                      << "dpi_count 7 is outside 1-6";
    }

    void settingsWithinTheLimits() {
        QFETCH(QString, config);
        QFETCH(QString, detail);
        const QByteArray content = file("\"Gaming Mouse KV20\"",
                                        R"({"name":"Mine","mouseKeys":[],"defaultConfig":{)" + config.toUtf8() + "}}");

        const auto result = ProfileFile::parseImport(content, kCable, listOf(1), kLimits);
        if (detail.isEmpty()) {
            QCOMPARE(int(result.outcome), int(Outcome::Imported));
            QVERIFY(result.detail.isEmpty());
            return;
        }
        QCOMPARE(int(result.outcome), int(Outcome::NotAProfile));
        QCOMPARE(result.titleKey, QStringLiteral("errorType"));
        QCOMPARE(result.descriptionKey, QString());
        QVERIFY2(result.detail.contains(detail), qPrintable(result.detail));
        // The file is no profile whatever product it names or how full the list is.
        const QByteArray other =
            file("\"USB DONGLE\"", R"({"name":"Mine","mouseKeys":[],"defaultConfig":{)" + config.toUtf8() + "}}");
        QCOMPARE(int(ProfileFile::parseImport(other, kCable, listOf(6), kLimits).outcome), int(Outcome::NotAProfile));
    }

    void limitsFromTheDefinition() {
        const auto limits = ProfileFile::SettingsLimits::fromDpiConfig(QJsonObject{{"min", 400}, {"max", 3200}});
        QCOMPARE(limits.dpiMin, 400);
        QCOMPARE(limits.dpiMax, 3200);
        // Without a range the limits are what the settings write can carry at all.
        const auto none = ProfileFile::SettingsLimits::fromDpiConfig(QJsonObject());
        QCOMPARE(none.dpiMin, 50);
        QCOMPARE(none.dpiMax, 50000);
    }

    void exportThenImport() {
        Profile p = Profile::builtIn();
        p.name = QStringLiteral("Tir \"précis\" \\ 射击");
        p.active = true;
        p.mouseKeys[2] = MouseKey{2, 2, QStringLiteral("Macro A"), QStringLiteral("Macro A"), 112, 0, 0, 3};
        p.defaultConfig.light_mode = 4;
        p.defaultConfig.wakeup_flag.reset();
        p.defaultConfig.dpi2_value = 26000;

        const QString text = ProfileFile::exportText(kCable, p);
        QVERIFY2(text.startsWith(QStringLiteral(R"({"deviceModel":"Gaming Mouse KV20","profileData":{"name":)")),
                 qPrintable(text.left(80)));
        QVERIFY(text.contains(QStringLiteral(R"("active":true,"mouseKeys":[{"index":0,)")));
        QVERIFY(text.contains(QStringLiteral(R"(,"defaultConfig":{"light_mode":4,"report_rate":3,)")));
        QVERIFY(!text.contains(QStringLiteral("wakeup_flag")));
        QVERIFY(text.endsWith(QStringLiteral(R"("move_light_flag":1}}})")));
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(!QJsonDocument::fromJson(text.toUtf8()).isNull());

        const ProfileList list = listOf(2);
        // The widest limits the settings write allows: the DPI of 26000 is beyond this product's.
        const auto result = ProfileFile::parseImport(text.toUtf8(), kCable, list, ProfileFile::SettingsLimits());
        QCOMPARE(int(result.outcome), int(Outcome::Imported));
        QCOMPARE(result.profile.name, p.name);
        QVERIFY(!result.profile.active);
        QCOMPARE(result.profile.mouseKeys, p.mouseKeys);
        QCOMPARE(result.profile.defaultConfig, p.defaultConfig);

        // Exporting the imported profile gives the same file, the active flag aside.
        QCOMPARE(ProfileFile::exportText(kCable, result.profile),
                 QString(text).replace(QStringLiteral(R"("active":true)"), QStringLiteral(R"("active":false)")));
    }

    void builtInImportedTwice() {
        ProfileList list = listOf(1);
        const QByteArray content = ProfileFile::exportText(kCable, list[0]).toUtf8();

        const auto first = ProfileFile::parseImport(content, kCable, list, kLimits);
        QCOMPARE(int(first.outcome), int(Outcome::Imported));
        QCOMPARE(first.profile.name, QStringLiteral("onboardConfig(1)"));
        QVERIFY(!first.profile.active);
        QCOMPARE(first.profile.mouseKeys, list[0].mouseKeys);
        QCOMPARE(first.profile.defaultConfig, list[0].defaultConfig);
        list.append(first.profile);

        const auto second = ProfileFile::parseImport(content, kCable, list, kLimits);
        QCOMPARE(int(second.outcome), int(Outcome::Imported));
        QCOMPARE(second.profile.name, QStringLiteral("onboardConfig(2)"));
        QVERIFY(!second.profile.active);
    }

    void freeName_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << QStringList{"onboardConfig", "A"} << "B"
                              << "B";
        QTest::newRow("first gap") << QStringList{"A", "A(1)", "A(3)"} << "A"
                                   << "A(2)";
        QTest::newRow("suffix on the imported name") << QStringList{"A", "A(1)"} << "A(1)"
                                                     << "A(1)(1)";
        QTest::newRow("names are compared exactly") << QStringList{"Mine"} << "mine"
                                                    << "mine";
        QTest::newRow("the displayed text is not the name") << QStringList{"onboardConfig"} << "Onboard configuration"
                                                            << "Onboard configuration";
        QTest::newRow("empty name taken") << QStringList{""} << ""
                                          << "(1)";
    }

    void freeName() {
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        ProfileList list;
        for (const QString &n : taken) {
            Profile p;
            p.name = n;
            list.append(p);
        }
        QCOMPARE(ProfileFile::freeName(name, list), expected);
    }

    void exportFileNameKeepsPlainNames_data() {
        QTest::addColumn<QString>("displayed");
        for (const char *name : {"Onboard configuration", "板载配置", "Встроеная конфигурация", "onboardConfig(1)",
                                 "My profile v1.2", "Configuración integrada"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void exportFileNameKeepsPlainNames() {
        QFETCH(QString, displayed);
        QCOMPARE(ProfileFile::exportFileName(displayed), displayed + QStringLiteral(".json"));
    }

    void exportFileNameStaysInTheChosenFolder_data() {
        QTest::addColumn<QString>("displayed");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("climbing up") << "../../etc/passwd";
        QTest::newRow("absolute") << "/tmp/x";
        QTest::newRow("backslashes") << "..\\..\\x";
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("line break") << "a\nb";
        QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("x");
    }

    void exportFileNameStaysInTheChosenFolder() {
        QFETCH(QString, displayed);
        const QString name = ProfileFile::exportFileName(displayed);
        QVERIFY2(name.endsWith(QStringLiteral(".json")), qPrintable(name));
        const QString base = name.chopped(5);
        QVERIFY2(!base.isEmpty() && base != QStringLiteral(".") && base != QStringLiteral(".."), qPrintable(name));
        for (const QChar c : name)
            QVERIFY2(c != QLatin1Char('/') && c != QLatin1Char('\\') && c.unicode() >= 0x20, qPrintable(name));
        const QDir folder(QStringLiteral("/home/user/Downloads"));
        QCOMPARE(QFileInfo(QDir::cleanPath(folder.filePath(name))).absolutePath(), folder.path());
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profilefile.moc"
