// Profile files: the exported text, the checks an imported file goes through (each refusal with
// the text keys of its message, a profile that cannot be loaded with its first problem by field),
// the naming of imported profiles and the proposed file name.

#include "profiles/ProfileFile.h"
#include "protocol/MouseConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kv20;

Q_DECLARE_METATYPE(ProfileFile::ImportOutcome)

namespace {

using Outcome = ProfileFile::ImportOutcome;
using Kind = ProfileCheck::Problem::Kind;

const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A profile that can be loaded into the mouse: the built-in one's buttons and settings, named
// "Mine", active in the file, at 500 Hz with a first level of 400 DPI.
QJsonObject mineData() {
    Profile p = Profile::builtIn();
    p.name = QStringLiteral("Mine");
    p.active = true;
    p.defaultConfig.report_rate = 2;
    p.defaultConfig.dpi1_value = 400;
    return QJsonDocument::fromJson(p.toJsonText().toUtf8()).object();
}

// A member that the file does not hold.
const QJsonValue kAbsent(QJsonValue::Undefined);

// mineData with members set, or removed when the value is kAbsent. A path names the member as the
// check does: "defaultConfig.dpi1_value", "mouseKeys[2].code1", "mouseKeys[2]", "mouseKeys".
QJsonObject changed(const QList<std::pair<QString, QJsonValue>> &edits) {
    QJsonObject data = mineData();
    const auto set = [](QJsonObject &object, const QString &member, const QJsonValue &value) {
        if (value.isUndefined())
            object.remove(member);
        else
            object[member] = value;
    };
    for (const auto &[path, value] : edits) {
        const QString member = path.section(QLatin1Char('.'), 1);
        if (path.startsWith(QLatin1String("defaultConfig."))) {
            QJsonObject config = data[QLatin1String("defaultConfig")].toObject();
            set(config, member, value);
            data[QLatin1String("defaultConfig")] = config;
        } else if (path.startsWith(QLatin1String("mouseKeys["))) {
            QJsonArray keys = data[QLatin1String("mouseKeys")].toArray();
            const int index = path.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0).toInt();
            if (member.isEmpty()) {
                keys[index] = value;
            } else {
                QJsonObject key = keys[index].toObject();
                set(key, member, value);
                keys[index] = key;
            }
            data[QLatin1String("mouseKeys")] = keys;
        } else {
            set(data, path, value);
        }
    }
    return data;
}

const QByteArray kData = compact(mineData());

QByteArray file(const QByteArray &model, const QByteArray &data) {
    return R"({"deviceModel":)" + model + R"(,"profileData":)" + data + "}";
}

const QByteArray kCableFile = file("\"Gaming Mouse KV20\"", kData);

// The product's limits: its definition's DPI slider runs from 200 to 12800.
const ProfileCheck kCheck = ProfileCheck::forDpiConfig(QJsonObject{{"min", 200}, {"max", 12800}, {"dpi_step", 50}});

// A problem in one line, to compare with the expected one: kind, field, then what was found.
QString summary(const std::optional<ProfileCheck::Problem> &problem) {
    if (!problem)
        return QStringLiteral("none");
    static const char *const kinds[] = {"missing", "wrong type", "not whole", "outside", "out of place"};
    QString text = QString::fromLatin1(kinds[int(problem->kind)]) + QLatin1Char(' ') + problem->field;
    switch (problem->kind) {
    case Kind::Missing:
        break;
    case Kind::WrongType:
        text += QStringLiteral(" (%1)").arg(problem->type);
        break;
    case Kind::NotWhole:
        text += QLatin1Char(' ') + problem->value;
        break;
    case Kind::Outside:
        text += QStringLiteral(" %1 (%2-%3)").arg(problem->value).arg(problem->low).arg(problem->high);
        break;
    case Kind::OutOfPlace:
        text += QStringLiteral(" %1 (at %2)").arg(problem->value).arg(problem->low);
        break;
    }
    return text;
}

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
        notAProfile(
            "profile without buttons or settings",
            file("\"Gaming Mouse KV20\"", R"({"name":"Mine","active":false,"mouseKeys":[],"defaultConfig":{}})"));
        // The file is looked at before the list is counted.
        notAProfile("not a profile while the list is full", "{}", 6);
        notAProfile("profile without settings while the list is full",
                    file("\"Gaming Mouse KV20\"", compact(changed({{"defaultConfig", kAbsent}}))), 6);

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
        // The product is looked at before anything the profile holds: another product's limits and
        // buttons are no business of this one's.
        QTest::newRow("other product with a DPI beyond this one's")
            << file("\"USB DONGLE\"", compact(changed({{"defaultConfig.dpi1_value", 26000}}))) << kCable << 1
            << Outcome::OtherProduct << "notApplicable" << none;
        QTest::newRow("other product without buttons or settings")
            << file("\"Other Mouse\"", R"({"name":"x","active":false,"mouseKeys":[],"defaultConfig":{}})") << kCable
            << 1 << Outcome::OtherProduct << "notApplicable" << none;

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

        const auto result = ProfileFile::parseImport(content, deviceName, listOf(listSize), kCheck);
        QCOMPARE(int(result.outcome), int(outcome));
        QCOMPARE(result.titleKey, titleKey);
        QCOMPARE(result.descriptionKey, descriptionKey);
        if (outcome != Outcome::Imported)
            return;
        const Profile &p = result.profile;
        QCOMPARE(p.name, QStringLiteral("Mine"));
        QVERIFY2(!p.active, "the file says active, the imported profile must not be");
        QCOMPARE(p.mouseKeys, Profile::builtIn().mouseKeys);
        QCOMPARE(p.defaultConfig.report_rate.value_or(-1), 2);
        QCOMPARE(p.defaultConfig.dpi1_value.value_or(-1), 400);
        QVERIFY(!p.defaultConfig.light_mode.has_value());
    }

    // What a profile must hold before it may reach the mouse, and the first thing a broken one
    // lacks, by field: its six buttons first, then every settings field the record carries, each a
    // whole number within what the mouse can hold. The same file of another product is refused as
    // such, and a full list is counted only after the profile is looked at.
    void profileCheck_data() {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("expected"); // the first problem, or "none"

        QTest::newRow("complete") << mineData() << "none";
        QJsonArray six = mineData()[QLatin1String("mouseKeys")].toArray();
        while (six.size() > 6)
            six.removeLast();
        QTest::newRow("only the six buttons") << changed({{"mouseKeys", six}}) << "none";
        QTest::newRow("the range's ends")
            << changed({{"defaultConfig.dpi1_value", 200}, {"defaultConfig.dpi6_value", 12800}}) << "none";
        QTest::newRow("slowest rate") << changed({{"defaultConfig.report_rate", 0}}) << "none";
        QTest::newRow("1000 Hz") << changed({{"defaultConfig.report_rate", 3}}) << "none";
        QTest::newRow("last of six levels")
            << changed({{"defaultConfig.dpi_count", 6}, {"defaultConfig.dpi_index", 5}}) << "none";
        QTest::newRow("one level") << changed({{"defaultConfig.dpi_count", 1}, {"defaultConfig.dpi_index", 0}})
                                   << "none";
        QTest::newRow("fields without a range yet")
            << changed({{"defaultConfig.light_mode", 7}, {"defaultConfig.sleep_light", 200}}) << "none";

        // The file that wrote zeros into the mouse: no buttons and no DPI levels. Buttons come first.
        QTest::newRow("no buttons, no DPI levels") << changed({{"mouseKeys", QJsonArray()},
                                                               {"defaultConfig.dpi1_value", kAbsent},
                                                               {"defaultConfig.dpi2_value", kAbsent},
                                                               {"defaultConfig.dpi3_value", kAbsent},
                                                               {"defaultConfig.dpi4_value", kAbsent},
                                                               {"defaultConfig.dpi5_value", kAbsent},
                                                               {"defaultConfig.dpi6_value", kAbsent}})
                                                   << "missing mouseKeys[0]";
        QJsonArray five = six;
        five.removeLast();
        QTest::newRow("five buttons") << changed({{"mouseKeys", five}}) << "missing mouseKeys[5]";
        QTest::newRow("no mouseKeys") << changed({{"mouseKeys", kAbsent}}) << "missing mouseKeys";
        QTest::newRow("mouseKeys an object")
            << changed({{"mouseKeys", QJsonObject()}}) << "wrong type mouseKeys (array)";
        QTest::newRow("a button that is a number")
            << changed({{"mouseKeys[2]", 5}}) << "wrong type mouseKeys[2] (object)";
        for (const char *member : {"index", "keyValue", "keyName", "lang", "type", "code1", "code2", "code3"})
            QTest::addRow("button 3 without %s", member)
                << changed({{QStringLiteral("mouseKeys[3].") + QLatin1String(member), kAbsent}})
                << QStringLiteral("missing mouseKeys[3].") + QLatin1String(member);
        QTest::newRow("keyName a number")
            << changed({{"mouseKeys[1].keyName", 7}}) << "wrong type mouseKeys[1].keyName (string)";
        QTest::newRow("code1 as text") << changed({{"mouseKeys[4].code1", "16"}})
                                       << "wrong type mouseKeys[4].code1 (number)";
        QTest::newRow("type null") << changed({{"mouseKeys[0].type", QJsonValue::Null}})
                                   << "wrong type mouseKeys[0].type (number)";
        QTest::newRow("code2 with a fraction")
            << changed({{"mouseKeys[2].code2", 0.5}}) << "not whole mouseKeys[2].code2 0.5";
        QTest::newRow("a button at another position")
            << changed({{"mouseKeys[3].index", 4}}) << "out of place mouseKeys[3].index 4 (at 3)";
        QTest::newRow("an entry past the six without code3")
            << changed({{"mouseKeys[7].code3", kAbsent}}) << "missing mouseKeys[7].code3";

        QTest::newRow("no defaultConfig") << changed({{"defaultConfig", kAbsent}}) << "missing defaultConfig";
        QTest::newRow("defaultConfig an array")
            << changed({{"defaultConfig", QJsonArray()}}) << "wrong type defaultConfig (object)";
        // Each settings field missing alone: the write has no stand-in for it, save for the three
        // that a profile of this program may lack.
        for (const auto &f : MouseConfig::fields()) {
            const QString name = QLatin1String(f.name);
            const bool optional = name == QLatin1String("light_mode") || name == QLatin1String("dpi_flag") ||
                                  name == QLatin1String("move_light_flag");
            QTest::addRow("without %s", f.name)
                << changed({{QStringLiteral("defaultConfig.") + name, kAbsent}})
                << (optional ? QStringLiteral("none") : QStringLiteral("missing defaultConfig.") + name);
        }
        QTest::newRow("sensor_flag as text")
            << changed({{"defaultConfig.sensor_flag", "53"}}) << "wrong type defaultConfig.sensor_flag (number)";
        QTest::newRow("sleep_light with a fraction")
            << changed({{"defaultConfig.sleep_light", 10.5}}) << "not whole defaultConfig.sleep_light 10.5";
        QTest::newRow("DPI below") << changed({{"defaultConfig.dpi1_value", 199}})
                                   << "outside defaultConfig.dpi1_value 199 (200-12800)";
        QTest::newRow("DPI above") << changed({{"defaultConfig.dpi5_value", 12801}})
                                   << "outside defaultConfig.dpi5_value 12801 (200-12800)";
        QTest::newRow("DPI wrapping to 800")
            << changed({{"defaultConfig.dpi2_value", 66336}}) << "outside defaultConfig.dpi2_value 66336 (200-12800)";
        QTest::newRow("DPI negative") << changed({{"defaultConfig.dpi3_value", -800}})
                                      << "outside defaultConfig.dpi3_value -800 (200-12800)";
        QTest::newRow("DPI huge") << changed({{"defaultConfig.dpi4_value", 1e300}})
                                  << "outside defaultConfig.dpi4_value 1e+300 (200-12800)";
        QTest::newRow("DPI fraction") << changed({{"defaultConfig.dpi6_value", 800.5}})
                                      << "not whole defaultConfig.dpi6_value 800.5";
        QTest::newRow("DPI as text") << changed({{"defaultConfig.dpi1_value", "800"}})
                                     << "wrong type defaultConfig.dpi1_value (number)";
        QTest::newRow("DPI null") << changed({{"defaultConfig.dpi1_value", QJsonValue::Null}})
                                  << "wrong type defaultConfig.dpi1_value (number)";
        QTest::newRow("rate above 3") << changed({{"defaultConfig.report_rate", 4}})
                                      << "outside defaultConfig.report_rate 4 (0-3)";
        QTest::newRow("rate below 0") << changed({{"defaultConfig.report_rate", -1}})
                                      << "outside defaultConfig.report_rate -1 (0-3)";
        QTest::newRow("level at the count") << changed({{"defaultConfig.dpi_count", 2}, {"defaultConfig.dpi_index", 2}})
                                            << "outside defaultConfig.dpi_index 2 (0-1)";
        QTest::newRow("level past six") << changed({{"defaultConfig.dpi_index", 6}})
                                        << "outside defaultConfig.dpi_index 6 (0-5)";
        QTest::newRow("no level") << changed({{"defaultConfig.dpi_count", 0}, {"defaultConfig.dpi_index", 0}})
                                  << "outside defaultConfig.dpi_count 0 (1-6)";
        QTest::newRow("seven levels") << changed({{"defaultConfig.dpi_count", 7}})
                                      << "outside defaultConfig.dpi_count 7 (1-6)";
    }

    void profileCheck() {
        QFETCH(QJsonObject, data);
        QFETCH(QString, expected);
        const auto problem = kCheck.firstProblem(data);
        QCOMPARE(summary(problem), expected);

        const QByteArray cableFile = file("\"Gaming Mouse KV20\"", compact(data));
        const auto result = ProfileFile::parseImport(cableFile, kCable, listOf(1), kCheck);
        QCOMPARE(int(result.outcome), int(problem ? Outcome::NotAProfile : Outcome::Imported));
        QCOMPARE(result.titleKey, QString::fromLatin1(problem ? "errorType" : "importSuccess"));
        QVERIFY(result.problem == problem);
        QCOMPARE(
            int(ProfileFile::parseImport(file("\"USB DONGLE\"", compact(data)), kCable, listOf(1), kCheck).outcome),
            int(Outcome::OtherProduct));
        QCOMPARE(int(ProfileFile::parseImport(cableFile, kCable, listOf(6), kCheck).outcome),
                 int(problem ? Outcome::NotAProfile : Outcome::ListFull));
    }

    void checkFromTheDefinition() {
        const auto check = ProfileCheck::forDpiConfig(QJsonObject{{"min", 400}, {"max", 3200}});
        QCOMPARE(check.dpiMin(), 400);
        QCOMPARE(check.dpiMax(), 3200);
        // Without a range the limits are what the settings write can carry at all.
        const auto none = ProfileCheck::forDpiConfig(QJsonObject());
        QCOMPARE(none.dpiMin(), 50);
        QCOMPARE(none.dpiMax(), 50000);
    }

    void exportThenImport() {
        Profile p = Profile::builtIn();
        p.name = QStringLiteral("Tir \"précis\" \\ 射击");
        p.active = true;
        p.mouseKeys[2] = MouseKey{2, 2, QStringLiteral("Macro A"), QStringLiteral("Macro A"), 112, 0, 0, 3};
        p.defaultConfig.light_mode = 4;
        // A field that a profile may lack stays absent through the file.
        p.defaultConfig.dpi_flag.reset();
        p.defaultConfig.dpi2_value = 26000;

        const QString text = ProfileFile::exportText(kCable, p);
        QVERIFY2(text.startsWith(QStringLiteral(R"({"deviceModel":"Gaming Mouse KV20","profileData":{"name":)")),
                 qPrintable(text.left(80)));
        QVERIFY(text.contains(QStringLiteral(R"("active":true,"mouseKeys":[{"index":0,)")));
        QVERIFY(text.contains(QStringLiteral(R"(,"defaultConfig":{"light_mode":4,"report_rate":3,)")));
        QVERIFY(!text.contains(QStringLiteral("dpi_flag")));
        QVERIFY(text.endsWith(QStringLiteral(R"("move_light_flag":1}}})")));
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(!QJsonDocument::fromJson(text.toUtf8()).isNull());

        const ProfileList list = listOf(2);
        // The widest limits the settings write allows: the DPI of 26000 is beyond this product's.
        const auto result = ProfileFile::parseImport(text.toUtf8(), kCable, list, ProfileCheck());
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

        const auto first = ProfileFile::parseImport(content, kCable, list, kCheck);
        QCOMPARE(int(first.outcome), int(Outcome::Imported));
        QCOMPARE(first.profile.name, QStringLiteral("onboardConfig(1)"));
        QVERIFY(!first.profile.active);
        QCOMPARE(first.profile.mouseKeys, list[0].mouseKeys);
        QCOMPARE(first.profile.defaultConfig, list[0].defaultConfig);
        list.append(first.profile);

        const auto second = ProfileFile::parseImport(content, kCable, list, kCheck);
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
