// Profile files: the exported text, the checks an imported file goes through (each refusal with
// the text keys of its message, a profile that cannot be loaded with its first problem by field),
// the naming of imported profiles and the proposed file name.

#include "profiles/ProfileFile.h"
#include "protocol/Macro.h"
#include "protocol/MouseConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

using namespace kv20;

// Checks how profiles travel as JSON files and what may be loaded into the mouse, by feeding
// made-up texts to ProfileFile and ProfileCheck and comparing outcomes, message keys and the first
// problem found. The inputs grow from one valid profile: mineData gives it, changed breaks it one
// member at a time, compact and file turn it into the bytes of a file. summary flattens a problem
// into one line, so a data row can state its expectation as text. The tests share constants only
// and build their own profile lists. The metatype declarations let outcomes and profiles be stored
// in columns of test data.
Q_DECLARE_METATYPE(ProfileFile::ImportOutcome)
Q_DECLARE_METATYPE(kv20::Profile)

namespace {

using Outcome = ProfileFile::ImportOutcome;
using Kind = ProfileCheck::Problem::Kind;

// These two names stand for the connected device and are handed to parseImport as the device name.
// The rows below spell the same texts again inside JSON, and the match is exact, so a change here
// has to be made there too.
const QString kCable = QStringLiteral("Gaming Mouse KV20");
const QString kDongle = QStringLiteral("USB DONGLE");

// Gives JSON without line breaks or indentation. QJsonObject keeps its members sorted by key, so
// this text does not have the member order of an exported file; tests about that order have to
// look at exportText instead.
QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A profile that can be loaded into the mouse: the built-in one's buttons and settings, named
// "Mine", active in the file, at 500 Hz with a first level of 400 DPI.
QJsonObject mineData() {
    // Going through toJsonText makes the base data the program's own export format rather than a
    // hand-written copy, so a settings field added to the export appears here as well. The name,
    // the active flag, the rate and the first DPI level are set to known values because
    // parseImport looks for them after an import.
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
    // Each call starts from a fresh copy of the valid data, so rows cannot affect one another. The
    // edits are applied in the order given, and a later one sees the result of those before it.
    QJsonObject data = mineData();
    const auto set = [](QJsonObject &object, const QString &member, const QJsonValue &value) {
        if (value.isUndefined())
            object.remove(member);
        else
            object[member] = value;
    };
    for (const auto &[path, value] : edits) {
        // The part after the first dot: "dpi1_value" for "defaultConfig.dpi1_value", "code1" for
        // "mouseKeys[2].code1", and empty for "mouseKeys[2]", which is how an edit of a whole
        // button is told from an edit of one of its members.
        const QString member = path.section(QLatin1Char('.'), 1);
        if (path.startsWith(QLatin1String("defaultConfig."))) {
            QJsonObject config = data[QLatin1String("defaultConfig")].toObject();
            set(config, member, value);
            // toObject returned a copy, so the edit is lost unless the copy is put back. The
            // buttons below need this twice, once for the button in the array and once for the
            // array in the data.
            data[QLatin1String("defaultConfig")] = config;
        } else if (path.startsWith(QLatin1String("mouseKeys["))) {
            QJsonArray keys = data[QLatin1String("mouseKeys")].toArray();
            // Cuts the number out of the brackets: "mouseKeys[2].code1" becomes "2].code1", then
            // "2". The index must be that of an existing entry, since the array is not extended
            // here, and text that is no number would give 0 and edit the left button.
            const int index = path.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0).toInt();
            if (member.isEmpty()) {
                // A whole entry can be replaced here but not taken out, because set is not used.
                // Rows that need a shorter list pass a complete array under the plain path
                // "mouseKeys", which lands in the last branch.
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

// Constants at namespace scope are initialised in the order they are written, so this one has to
// stand above kCableFile, which is built from it.
const QByteArray kData = compact(mineData());

// Both arguments are pasted in as raw JSON, which lets the rows put a number, null or an array
// where a text or an object belongs. A model that is meant as text therefore has to bring its own
// quotation marks: "\"USB DONGLE\"", not "USB DONGLE".
QByteArray file(const QByteArray &model, const QByteArray &data) {
    return R"({"deviceModel":)" + model + R"(,"profileData":)" + data + "}";
}

const QByteArray kCableFile = file("\"Gaming Mouse KV20\"", kData);

// The product's limits: its definition's DPI slider runs from 200 to 12800.
const ProfileCheck kCheck = ProfileCheck::forDpiConfig(QJsonObject{{"min", 200}, {"max", 12800}, {"dpi_step", 50}});

// A problem in one line, to compare with the expected one: kind, field, then what was found.
QString summary(const std::optional<ProfileCheck::Problem> &problem) {
    // No problem and a problem share one text column this way: "none" is what the rows for
    // acceptable profiles expect.
    if (!problem)
        return QStringLiteral("none");
    // Indexed by the numeric value of the kind, so the words must stand in the order of the
    // enumerators. A kind inserted in the middle of the enum would shift the words after it, and
    // one added at the end without a word here would read past the array.
    static const char *const kinds[] = {"missing",      "wrong type",   "not whole",  "outside",
                                        "out of place", "blank",        "length",     "character",
                                        "unknown type", "unknown mode", "left button"};
    QString text = QString::fromLatin1(kinds[int(problem->kind)]) + QLatin1Char(' ') + problem->field;
    // Each kind fills only some members of the problem, and only those are printed. For a
    // light_mode of 300 the value and both limits give "outside defaultConfig.light_mode 300
    // (0-255)", while a missing field has nothing beyond its name.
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
        // For this kind low carries the position where the entry was found rather than a lower
        // limit: index 4 in the fourth entry reads "4 (at 3)".
        text += QStringLiteral(" %1 (at %2)").arg(problem->value).arg(problem->low);
        break;
    case Kind::Blank:
        break;
    case Kind::Length:
        text += QStringLiteral(" %1 (%2-%3)").arg(problem->value).arg(problem->low).arg(problem->high);
        break;
    case Kind::Character:
    case Kind::UnknownType:
    case Kind::UnknownMode:
        text += QLatin1Char(' ') + problem->value;
        break;
    case Kind::LeftButton:
        // Both texts are the four numbers of an action, the one found and then the one required,
        // as in "112,5,0,0 (32,1,0,0)".
        text += QStringLiteral(" %1 (%2)").arg(problem->value, problem->expected);
        break;
    }
    return text;
}

// A list of n profiles: the built-in one (active) and "P1", "P2", ...
ProfileList listOf(int n) {
    // The names differ from one another and from "Mine", so an import of mineData keeps its name
    // at each list size. The size matters for the limit on the number of profiles, and exactly one
    // profile is active when n is at least 1.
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

// White space after a JSON value is allowed, so the padding changes the size of the file and
// nothing about its meaning. The wanted size must not be smaller than the content.
QByteArray padded(const QByteArray &content, qint64 size) {
    return content + QByteArray(size - content.size(), ' ');
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// is no test itself: it fills the rows, and the slot of the same name without the suffix then runs
// once for each row, fetching the columns by name.
class TestProfileFile : public QObject {
    Q_OBJECT

private slots:
    // The values of each row must follow the order and the types of these columns, since Qt Test
    // checks them only when the test runs. A string literal in a row is stored as a QString, which
    // is why the key columns have that type.
    void parseImport_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<int>("listSize");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("descriptionKey");

        // Stands for a message key that the outcome does not set.
        const QString none;
        // A text that cannot be read gets both a title and a description, whereas a readable one
        // that is no profile gets a title alone. The two helpers fix that pairing and the cable's
        // name, so their rows give only the content and, where it matters, the size of the list.
        const auto unreadable = [&](const char *tag, const QByteArray &content, int listSize = 1) {
            QTest::newRow(tag) << content << kCable << listSize << Outcome::Unreadable << "importFail"
                               << "failTypeError";
        };
        const auto notAProfile = [&](const char *tag, const QByteArray &content, int listSize = 1) {
            QTest::newRow(tag) << content << kCable << listSize << Outcome::NotAProfile << "errorType" << none;
        };

        // Empty is decided after a byte order mark has been taken off, so three bytes of mark
        // alone count as an empty file. White space alone does not: it goes to the reader and is
        // refused as unreadable.
        QTest::newRow("empty content") << QByteArray() << kCable << 1 << Outcome::Empty << none << none;
        QTest::newRow("only a byte order mark")
            << QByteArray("\xEF\xBB\xBF") << kCable << 1 << Outcome::Empty << none << none;

        unreadable("not JSON", "{\"deviceModel\":\"Gaming Mouse KV20\",");
        unreadable("plain words", "hello");
        // A lone null is treated as unreadable, although the other single values further down,
        // such as 5 or true, are read and then refused as no profile. Surrounding spaces make no
        // difference to that.
        unreadable("null", "null");
        unreadable("null among spaces", "  null\n");
        unreadable("white space only", "   \n");
        unreadable("two values", kCableFile + " " + kCableFile);
        // Texts that would parse if the reader wrapped or joined them with other text.
        unreadable("profile then a second value", kCableFile + ",5");
        unreadable("closing bracket", "]");
        unreadable("profile closed twice", kCableFile + "]");
        unreadable("bracket pair inside", "1],[2");
        // One byte past the limit, and otherwise valid JSON, so only the size can be the reason
        // for the refusal. The row of exactly kMaxFileSize bytes is imported, which makes the
        // limit inclusive.
        unreadable("over 1 MiB", padded(kCableFile, ProfileFile::kMaxFileSize + 1));

        notAProfile("empty array", "[]");
        notAProfile("array holding a profile", "[" + kCableFile + "]");
        notAProfile("number", "5");
        notAProfile("text", "\"x\"");
        notAProfile("true", "true");
        notAProfile("empty object", "{}");
        // From here on the JSON is an object, and the two members are what is tested: deviceModel
        // must be a text that is not empty, profileData an object that holds a profile. An empty
        // model counts as no profile, not as another product.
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
        // The model is compared exactly, without folding case or trimming spaces, so a file edited
        // by hand can be refused over a single character.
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

        // Six profiles fill the list, and a list that is somehow longer is refused in the same way
        // rather than slipping past a test for equality. With five there is still room for one
        // more.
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
        // Members are found by name, so their order is free, and a member that the reader does not
        // know is ignored rather than refused.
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

        // The list is passed for its length and for the names already taken. Adding the imported
        // profile to it is left to the caller.
        const auto result = ProfileFile::parseImport(content, deviceName, listOf(listSize), kCheck);
        QCOMPARE(int(result.outcome), int(outcome));
        QCOMPARE(result.titleKey, titleKey);
        QCOMPARE(result.descriptionKey, descriptionKey);
        // The checks below hold for each row that is imported because all of those rows carry
        // kData. A new imported row with other profile data would fail here and needs a test of
        // its own.
        if (outcome != Outcome::Imported)
            return;
        const Profile &p = result.profile;
        QCOMPARE(p.name, QStringLiteral("Mine"));
        QVERIFY2(!p.active, "the file says active, the imported profile must not be");
        QCOMPARE(p.mouseKeys, Profile::builtIn().mouseKeys);
        // The settings are optional values. Falling back to -1 turns an absent field into an
        // ordinary failed comparison instead of an access to a value that is not there.
        QCOMPARE(p.defaultConfig.report_rate.value_or(-1), 2);
        QCOMPARE(p.defaultConfig.dpi1_value.value_or(-1), 400);
        // The built-in profile has no light_mode, and the import must leave it absent rather than
        // fill in a default.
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
        // Cuts the built-in profile's longer list down to the six entries that a profile must
        // have. The same array, one entry shorter, serves the row for five buttons below.
        QJsonArray six = mineData()[QLatin1String("mouseKeys")].toArray();
        while (six.size() > 6)
            six.removeLast();
        QTest::newRow("only the six buttons") << changed({{"mouseKeys", six}}) << "none";
        // Both ends of the product's range are allowed; the rows "DPI below" and "DPI above" try
        // the values one step outside, 199 and 12801.
        QTest::newRow("the range's ends")
            << changed({{"defaultConfig.dpi1_value", 200}, {"defaultConfig.dpi6_value", 12800}}) << "none";
        QTest::newRow("slowest rate") << changed({{"defaultConfig.report_rate", 0}}) << "none";
        QTest::newRow("1000 Hz") << changed({{"defaultConfig.report_rate", 3}}) << "none";
        // dpi_index counts from 0 and must stay below dpi_count, so six levels allow 0 to 5 and a
        // single level allows only 0.
        QTest::newRow("last of six levels")
            << changed({{"defaultConfig.dpi_count", 6}, {"defaultConfig.dpi_index", 5}}) << "none";
        QTest::newRow("one level") << changed({{"defaultConfig.dpi_count", 1}, {"defaultConfig.dpi_index", 0}})
                                   << "none";
        QTest::newRow("fields at their bytes' ends") << changed({{"defaultConfig.light_mode", 255},
                                                                 {"defaultConfig.sleep_light", 0},
                                                                 {"defaultConfig.wakeup_flag", 15},
                                                                 {"defaultConfig.move_light_flag", 0}})
                                                     << "none";
        // Each of these types is accepted, and the codes may take any value of a byte. Button 0 is
        // left out because its action is fixed, and type 112 has rows of its own because it limits
        // its codes further.
        QTest::newRow("buttons of every kind") << changed({{"mouseKeys[1].type", 16},
                                                           {"mouseKeys[2].type", 48},
                                                           {"mouseKeys[2].code1", 233},
                                                           {"mouseKeys[3].type", 240},
                                                           {"mouseKeys[4].type", 0},
                                                           {"mouseKeys[4].code1", 0},
                                                           {"mouseKeys[5].type", 255},
                                                           {"mouseKeys[5].code1", 255},
                                                           {"mouseKeys[5].code2", 255},
                                                           {"mouseKeys[5].code3", 255}})
                                               << "none";
        // For type 112, code1 is the number of the macro, 0 to 31, and code3 the playback mode.
        // Looping over the program's own list of modes gives a new mode a row without a change
        // here.
        for (const int mode : Macro::kPlaybackModes)
            QTest::addRow("the last macro in mode %d", mode) << changed({{"mouseKeys[3].type", 112},
                                                                         {"mouseKeys[3].code1", 31},
                                                                         {"mouseKeys[3].code2", 0},
                                                                         {"mouseKeys[3].code3", mode}})
                                                             << "none";
        // Entries past the six buttons never reach the mouse; only their shape matters.
        QTest::newRow("an entry past the six of an unknown kind") << changed({{"mouseKeys[7].type", 7}}) << "none";
        QTest::newRow("twenty characters, one a surrogate pair")
            << changed({{"name", QStringLiteral("Jeu 🎮 ") + QString(12, QLatin1Char('x'))}}) << "none";
        // Scripts that run from right to left are welcome in a name. What is refused further down
        // are invisible characters that steer the direction of the text, such as U+202E.
        QTest::newRow("right-to-left letters") << changed({{"name", QStringLiteral("ملف الألعاب")}}) << "none";

        // The edited export that reached the mouse: the left button as macro 5, a lighting effect
        // of 300 (sent as 0x2c) and a key response of -5, each alone.
        QTest::newRow("left button as a macro") << changed({{"mouseKeys[0].type", 112}, {"mouseKeys[0].code1", 5}})
                                                << "left button mouseKeys[0] 112,5,0,0 (32,1,0,0)";
        // The left button must be exactly 32,1,0,0 in the order type, code1, code2, code3. These
        // rows change one code each, and the problem names the whole button because the four
        // numbers are judged together.
        QTest::newRow("left button as the right one")
            << changed({{"mouseKeys[0].code1", 2}}) << "left button mouseKeys[0] 32,2,0,0 (32,1,0,0)";
        QTest::newRow("left button with a code2")
            << changed({{"mouseKeys[0].code2", 1}}) << "left button mouseKeys[0] 32,1,1,0 (32,1,0,0)";
        QTest::newRow("light_mode 300") << changed({{"defaultConfig.light_mode", 300}})
                                        << "outside defaultConfig.light_mode 300 (0-255)";
        QTest::newRow("key_respond -5") << changed({{"defaultConfig.key_respond", -5}})
                                        << "outside defaultConfig.key_respond -5 (0-255)";
        // The values past 255 are refused rather than cut to a byte. Cut down, 256 would turn into
        // 0, 511 into 255 and 1000 into 232, each a value that looks valid.
        QTest::newRow("scroll_flag 256") << changed({{"defaultConfig.scroll_flag", 256}})
                                         << "outside defaultConfig.scroll_flag 256 (0-255)";
        QTest::newRow("lod_value -1") << changed({{"defaultConfig.lod_value", -1}})
                                      << "outside defaultConfig.lod_value -1 (0-255)";
        QTest::newRow("sensor_flag 511") << changed({{"defaultConfig.sensor_flag", 511}})
                                         << "outside defaultConfig.sensor_flag 511 (0-255)";
        QTest::newRow("sleep_light 1000")
            << changed({{"defaultConfig.sleep_light", 1000}}) << "outside defaultConfig.sleep_light 1000 (0-255)";
        QTest::newRow("highspeed_mode 256")
            << changed({{"defaultConfig.highspeed_mode", 256}}) << "outside defaultConfig.highspeed_mode 256 (0-255)";
        // The two share one byte, four bits each.
        QTest::newRow("wakeup_flag 16") << changed({{"defaultConfig.wakeup_flag", 16}})
                                        << "outside defaultConfig.wakeup_flag 16 (0-15)";
        QTest::newRow("move_light_flag 16")
            << changed({{"defaultConfig.move_light_flag", 16}}) << "outside defaultConfig.move_light_flag 16 (0-15)";
        // A profile may lack dpi_flag, but when the field is there it has to name one of 1 to 6; 0
        // is no way to say absent.
        QTest::newRow("dpi_flag 0") << changed({{"defaultConfig.dpi_flag", 0}})
                                    << "outside defaultConfig.dpi_flag 0 (1-6)";
        QTest::newRow("a kind of function the mouse does not know")
            << changed({{"mouseKeys[2].type", 7}}) << "unknown type mouseKeys[2].type 7";
        // 288 is 256 + 32, so its low byte is the type of the left button. The type has to be
        // judged at its full value, before it is narrowed to a byte. It is reported as an unknown
        // type, not as a number out of range.
        QTest::newRow("a kind beyond a byte")
            << changed({{"mouseKeys[1].type", 288}}) << "unknown type mouseKeys[1].type 288";
        QTest::newRow("code1 256") << changed({{"mouseKeys[4].code1", 256}})
                                   << "outside mouseKeys[4].code1 256 (0-255)";
        QTest::newRow("code2 -1") << changed({{"mouseKeys[5].code2", -1}}) << "outside mouseKeys[5].code2 -1 (0-255)";
        // Whole, but far beyond any integer type, so the range has to be tested on the
        // floating-point number before it is converted.
        QTest::newRow("code3 huge") << changed({{"mouseKeys[1].code3", 1e300}})
                                    << "outside mouseKeys[1].code3 1e+300 (0-255)";
        // The type decides the range of code1: 32 is one too many for a macro, while type 48 above
        // takes 233.
        QTest::newRow("macro past the 32")
            << changed({{"mouseKeys[3].type", 112}, {"mouseKeys[3].code1", 32}, {"mouseKeys[3].code3", 2}})
            << "outside mouseKeys[3].code1 32 (0-31)";
        // The macro's number is valid here, so the mode alone is at fault. Modes 1 and 5 are used
        // because they are in no playback list; adding one of them to the program's modes would
        // make its row fail.
        QTest::newRow("macro in no playback mode")
            << changed({{"mouseKeys[3].type", 112}, {"mouseKeys[3].code1", 0}, {"mouseKeys[3].code3", 1}})
            << "unknown mode mouseKeys[3].code3 1";
        QTest::newRow("macro in mode 5") << changed({{"mouseKeys[5].type", 112},
                                                     {"mouseKeys[5].code1", 2},
                                                     {"mouseKeys[5].code3", 5}})
                                         << "unknown mode mouseKeys[5].code3 5";

        // The name, through the create dialog's rule; it comes before the buttons.
        QTest::newRow("no name") << changed({{"name", kAbsent}, {"mouseKeys", kAbsent}}) << "missing name";
        QTest::newRow("name a number") << changed({{"name", 5}}) << "wrong type name (string)";
        // A name that is empty or holds nothing but spaces is reported as blank, not as too short,
        // so the length problem is met here only by names that are too long.
        QTest::newRow("name empty") << changed({{"name", ""}}) << "blank name";
        QTest::newRow("name of spaces") << changed({{"name", "   "}}) << "blank name";
        QTest::newRow("name of 21 characters")
            << changed({{"name", QString(21, QLatin1Char('n'))}}) << "length name 21 (1-20)";
        QTest::newRow("name of 100000 characters")
            << changed({{"name", QString(100000, QLatin1Char('n'))}}) << "length name 100000 (1-20)";
        // The character is reported by its code, as U+ and at least four hexadecimal digits,
        // because a line break or another control character could not be shown in a message.
        QTest::newRow("name with a line break") << changed({{"name", "two\nlines"}}) << "character name U+000A";
        QTest::newRow("name with an escape") << changed({{"name", "a\x1b[2Jb"}}) << "character name U+001B";
        // Put together from pieces, since a plain string literal would end at the NUL and the name
        // would arrive as a harmless "a".
        QTest::newRow("name with NUL") << changed({{"name", QStringLiteral("a") + QChar(0) + QStringLiteral("b")}})
                                       << "character name U+0000";
        QTest::newRow("name with DEL") << changed({{"name", QStringLiteral("a") + QChar(0x7f)}})
                                       << "character name U+007F";
        QTest::newRow("name with a C1 control")
            << changed({{"name", QStringLiteral("a") + QChar(0x9b)}}) << "character name U+009B";
        QTest::newRow("name with a right-to-left override")
            << changed({{"name", QStringLiteral("gnp.") + QChar(0x202e) + QStringLiteral("exe")}})
            << "character name U+202E";
        QTest::newRow("name with a left-to-right embedding")
            << changed({{"name", QChar(0x202a) + QStringLiteral("x")}}) << "character name U+202A";
        QTest::newRow("name with a first-strong isolate")
            << changed({{"name", QStringLiteral("x") + QChar(0x2068)}}) << "character name U+2068";
        QTest::newRow("name with a right-to-left mark")
            << changed({{"name", QStringLiteral("x") + QChar(0x200f)}}) << "character name U+200F";
        QTest::newRow("name with a line separator")
            << changed({{"name", QStringLiteral("x") + QChar(0x2028)}}) << "character name U+2028";
        // U+D83C is the first half of the game controller that an accepted name above contains. As
        // part of a pair it is fine; alone it is no character.
        QTest::newRow("name with a lone surrogate")
            << changed({{"name", QStringLiteral("x") + QChar(0xd83c)}}) << "character name U+D83C";
        QTest::newRow("name with a slash") << changed({{"name", "a/b"}}) << "character name U+002F";
        QTest::newRow("name with a quotation mark") << changed({{"name", "say \"hi\""}}) << "character name U+0022";

        // The file that wrote zeros into the mouse: no buttons and no DPI levels. Buttons come first.
        QTest::newRow("no buttons, no DPI levels") << changed({{"mouseKeys", QJsonArray()},
                                                               {"defaultConfig.dpi1_value", kAbsent},
                                                               {"defaultConfig.dpi2_value", kAbsent},
                                                               {"defaultConfig.dpi3_value", kAbsent},
                                                               {"defaultConfig.dpi4_value", kAbsent},
                                                               {"defaultConfig.dpi5_value", kAbsent},
                                                               {"defaultConfig.dpi6_value", kAbsent}})
                                                   << "missing mouseKeys[0]";
        // Five entries have the positions 0 to 4, so the first one missing is mouseKeys[5]. An
        // empty array is reported the same way, starting at mouseKeys[0], whereas an absent
        // mouseKeys is reported as a whole.
        QJsonArray five = six;
        five.removeLast();
        QTest::newRow("five buttons") << changed({{"mouseKeys", five}}) << "missing mouseKeys[5]";
        QTest::newRow("no mouseKeys") << changed({{"mouseKeys", kAbsent}}) << "missing mouseKeys";
        QTest::newRow("mouseKeys an object")
            << changed({{"mouseKeys", QJsonObject()}}) << "wrong type mouseKeys (array)";
        QTest::newRow("a button that is a number")
            << changed({{"mouseKeys[2]", 5}}) << "wrong type mouseKeys[2] (object)";
        // All eight members are required, the descriptive ones as much as the type and codes that
        // make up the action.
        for (const char *member : {"index", "keyValue", "keyName", "lang", "type", "code1", "code2", "code3"})
            QTest::addRow("button 3 without %s", member)
                << changed({{QStringLiteral("mouseKeys[3].") + QLatin1String(member), kAbsent}})
                << QStringLiteral("missing mouseKeys[3].") + QLatin1String(member);
        QTest::newRow("keyName a number")
            << changed({{"mouseKeys[1].keyName", 7}}) << "wrong type mouseKeys[1].keyName (string)";
        // A number written as text is refused, not converted, even where the text reads as a valid
        // value.
        QTest::newRow("code1 as text") << changed({{"mouseKeys[4].code1", "16"}})
                                       << "wrong type mouseKeys[4].code1 (number)";
        // A member that is null is there with the wrong type, which is a different problem from a
        // missing one. It also shows that the shape of button 0 is checked before its action is
        // compared with the left button's.
        QTest::newRow("type null") << changed({{"mouseKeys[0].type", QJsonValue::Null}})
                                   << "wrong type mouseKeys[0].type (number)";
        QTest::newRow("code2 with a fraction")
            << changed({{"mouseKeys[2].code2", 0.5}}) << "not whole mouseKeys[2].code2 0.5";
        // The index stored in an entry has to agree with its place in the array, so entries that
        // were swapped or renumbered are caught.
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
            // Taking the fields from MouseConfig means that a newly added field gets a row at
            // once, and that row expects the field to be required. A field that older profiles may
            // lack has to be named in the condition below, or its row fails.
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
        // 66336 - 65536 = 800: cut to 16 bits this would be an ordinary DPI value, so the limit
        // has to be tested before the value is narrowed.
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
        // The upper limit comes from the profile itself: a dpi_count of 2 leaves the levels 0 and
        // 1. The next row leaves the count alone and gets the limit 5 from the six levels of the
        // base data.
        QTest::newRow("level at the count") << changed({{"defaultConfig.dpi_count", 2}, {"defaultConfig.dpi_index", 2}})
                                            << "outside defaultConfig.dpi_index 2 (0-1)";
        QTest::newRow("level past six") << changed({{"defaultConfig.dpi_index", 6}})
                                        << "outside defaultConfig.dpi_index 6 (0-5)";
        // The count is judged before the index. With no levels the index would have an empty
        // range, and a message about it would hide the real cause.
        QTest::newRow("no level") << changed({{"defaultConfig.dpi_count", 0}, {"defaultConfig.dpi_index", 0}})
                                  << "outside defaultConfig.dpi_count 0 (1-6)";
        QTest::newRow("seven levels") << changed({{"defaultConfig.dpi_count", 7}})
                                      << "outside defaultConfig.dpi_count 7 (1-6)";
    }

    void profileCheck() {
        QFETCH(QJsonObject, data);
        QFETCH(QString, expected);
        // The check is called directly first, and its result is compared with the row before
        // anything else. The expected outcomes of the imports below are derived from it, so they
        // rest on a value that has already been verified.
        const auto problem = kCheck.firstProblem(data);
        QCOMPARE(summary(problem), expected);

        const QByteArray cableFile = file("\"Gaming Mouse KV20\"", compact(data));
        const auto result = ProfileFile::parseImport(cableFile, kCable, listOf(1), kCheck);
        QCOMPARE(int(result.outcome), int(problem ? Outcome::NotAProfile : Outcome::Imported));
        QCOMPARE(result.titleKey, QString::fromLatin1(problem ? "errorType" : "importSuccess"));
        // The import must hand on the very problem the check found, or none when there was none,
        // so that the message can name the field.
        QVERIFY(result.problem == problem);
        QCOMPARE(
            int(ProfileFile::parseImport(file("\"USB DONGLE\"", compact(data)), kCable, listOf(1), kCheck).outcome),
            int(Outcome::OtherProduct));
        // The same file with a full list shows the order of the checks: a broken profile is
        // reported as broken, and only a good one gets as far as the limit on the number of
        // profiles.
        QCOMPARE(int(ProfileFile::parseImport(cableFile, kCable, listOf(6), kCheck).outcome),
                 int(problem ? Outcome::NotAProfile : Outcome::ListFull));
    }

    void checkFromTheDefinition() {
        const auto check = ProfileCheck::forDpiConfig(QJsonObject{{"min", 400}, {"max", 3200}});
        // The definition given here has no dpi_step, and the limits are taken over all the same.
        QCOMPARE(check.dpiMin(), 400);
        QCOMPARE(check.dpiMax(), 3200);
        // Without a range the limits are what the settings write can carry at all.
        const auto none = ProfileCheck::forDpiConfig(QJsonObject());
        QCOMPARE(none.dpiMin(), 50);
        QCOMPARE(none.dpiMax(), 50000);
    }

    // What keeps a stored profile from being written to the mouse, however it came into the store:
    // its buttons, its left button, and each value against its place on the wire. The product's
    // narrower ranges are the import's business: the mouse itself may report values beyond them.
    void loadProblem_data() {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QString>("expected");
        // Works on a Profile rather than on JSON, so each row is the built-in profile with its own
        // change and the questions of type and missing text members do not arise.
        const auto edited = [](const std::function<void(Profile &)> &edit) {
            Profile p = Profile::builtIn();
            edit(p);
            return p;
        };
        QTest::newRow("the built-in profile") << Profile::builtIn() << "none";
        QTest::newRow("every value at its place's end") << edited([](Profile &p) {
            // The ends differ by field: 255 for a whole byte, 15 for a field of four bits, 65535
            // for the two bytes of a DPI value, and -1 to 254 for report_rate and its like. An
            // import would refuse several of these values, such as a report_rate of 254.
            p.defaultConfig.light_mode = 255;
            p.defaultConfig.report_rate = 254;
            p.defaultConfig.dpi_index = -1;
            p.defaultConfig.dpi1_value = 65535;
            p.defaultConfig.wakeup_flag = 15;
            // The last of the six buttons is used because the action of button 0 is fixed and any
            // other value there would be reported.
            p.mouseKeys[5].action = {255, 255, 255, 255};
        }) << "none";
        QTest::newRow("a value past the six buttons is never sent")
            << edited([](Profile &p) { p.mouseKeys[8].action.code1 = 999; }) << "none";
        QTest::newRow("left button as macro 5")
            << edited([](Profile &p) { p.mouseKeys[0].action = KeyAction::macro(5, 0); })
            << "left button mouseKeys[0] 112,5,0,0 (32,1,0,0)";
        // The built-in list is longer, so resize drops the entries from position 5 on.
        QTest::newRow("five buttons") << edited([](Profile &p) { p.mouseKeys.resize(5); }) << "missing mouseKeys[5]";
        QTest::newRow("code1 300") << edited([](Profile &p) { p.mouseKeys[3].action.code1 = 300; })
                                   << "outside mouseKeys[3].code1 300 (0-255)";
        QTest::newRow("light_mode 300") << edited([](Profile &p) { p.defaultConfig.light_mode = 300; })
                                        << "outside defaultConfig.light_mode 300 (0-255)";
        QTest::newRow("key_respond -5") << edited([](Profile &p) { p.defaultConfig.key_respond = -5; })
                                        << "outside defaultConfig.key_respond -5 (0-255)";
        // The range -1 to 254 holds 256 values, as many as a byte, but moved down by one. That is
        // why 255, the end of the other byte fields, is already one too many here.
        QTest::newRow("report_rate 255") << edited([](Profile &p) { p.defaultConfig.report_rate = 255; })
                                         << "outside defaultConfig.report_rate 255 (-1-254)";
        // 65536 needs a seventeenth bit, and its lower sixteen are zero. The lower limit here is
        // 0, not the product's 200, because only the room for the value counts.
        QTest::newRow("DPI of 17 bits") << edited([](Profile &p) { p.defaultConfig.dpi6_value = 65536; })
                                        << "outside defaultConfig.dpi6_value 65536 (0-65535)";
        QTest::newRow("move_light_flag 16") << edited([](Profile &p) { p.defaultConfig.move_light_flag = 16; })
                                            << "outside defaultConfig.move_light_flag 16 (0-15)";
    }

    void loadProblem() {
        QFETCH(Profile, profile);
        QFETCH(QString, expected);
        // Called without a ProfileCheck object: the limits of a product play no part in this
        // check.
        QCOMPARE(summary(ProfileCheck::loadProblem(profile)), expected);
    }

    // A name that the create dialog refuses is refused in a file too, however its text escapes it.
    void exportedNameWithSpecialCharacters() {
        // The quotation mark and the backslash both have to be escaped in JSON, so the name tests
        // the writer as well as the rule. Reading the text back must give the same name before the
        // refusal means anything.
        Profile p = Profile::builtIn();
        p.name = QStringLiteral("Tir \"précis\" \\ 射击");
        const QString text = ProfileFile::exportText(kCable, p);
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8())["profileData"]["name"].toString(), p.name);
        const auto result = ProfileFile::parseImport(text.toUtf8(), kCable, listOf(1), kCheck);
        QCOMPARE(int(result.outcome), int(Outcome::NotAProfile));
        // The check sees the decoded name and stops at the first character it refuses, which is
        // the quotation mark before the backslash. The accent and the Chinese characters are no
        // reason, as the next test shows.
        QCOMPARE(summary(result.problem), QStringLiteral("character name U+0022"));
    }

    void exportThenImport() {
        Profile p = Profile::builtIn();
        p.name = QStringLiteral("Tir précis 射击");
        p.active = true;
        // The values follow the order index, keyValue, keyName, lang, type, code1, code2, code3:
        // macro 0 in playback mode 3, on the third button.
        p.mouseKeys[2] = MouseKey{2, 2, QStringLiteral("Macro A"), QStringLiteral("Macro A"), 112, 0, 0, 3};
        p.defaultConfig.light_mode = 4;
        // A field that a profile may lack stays absent through the file.
        p.defaultConfig.dpi_flag.reset();
        p.defaultConfig.dpi2_value = 26000;

        const QString text = ProfileFile::exportText(kCable, p);
        // The order of the members is tested on the raw text, because it is lost once the text has
        // been parsed into a QJsonObject.
        QVERIFY2(text.startsWith(QStringLiteral(R"({"deviceModel":"Gaming Mouse KV20","profileData":{"name":)")),
                 qPrintable(text.left(80)));
        QVERIFY(text.contains(QStringLiteral(R"("active":true,"mouseKeys":[{"index":0,)")));
        QVERIFY(text.contains(QStringLiteral(R"(,"defaultConfig":{"light_mode":4,"report_rate":3,)")));
        // An absent field is left out of the text entirely, not written as null, which the import
        // would refuse as a wrong type.
        QVERIFY(!text.contains(QStringLiteral("dpi_flag")));
        // The three braces close defaultConfig, profileData and the file itself, so nothing may
        // follow the last settings field.
        QVERIFY(text.endsWith(QStringLiteral(R"("move_light_flag":1}}})")));
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(!QJsonDocument::fromJson(text.toUtf8()).isNull());

        // Neither name in this list is the profile's, so the import has no reason to add a number
        // and the name can be compared unchanged.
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
        // The exported profile is the very one in the list, so its name is taken from the start
        // and the first import already needs a number.
        const QByteArray content = ProfileFile::exportText(kCable, list[0]).toUtf8();

        const auto first = ProfileFile::parseImport(content, kCable, list, kCheck);
        QCOMPARE(int(first.outcome), int(Outcome::Imported));
        QCOMPARE(first.profile.name, QStringLiteral("onboardConfig(1)"));
        QVERIFY(!first.profile.active);
        QCOMPARE(first.profile.mouseKeys, list[0].mouseKeys);
        QCOMPARE(first.profile.defaultConfig, list[0].defaultConfig);
        // parseImport leaves the list as it is. Without this line the second import would find
        // "onboardConfig(1)" still free and get the same name again.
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
        // The numbers are tried upwards from 1 and the first free one is used, so a gap is filled
        // instead of counting on from the highest.
        QTest::newRow("first gap") << QStringList{"A", "A(1)", "A(3)"} << "A"
                                   << "A(2)";
        // A number that is already part of the name is not recognised as one: "A(1)" is taken as a
        // whole and gets a suffix of its own, rather than becoming "A(2)".
        QTest::newRow("suffix on the imported name") << QStringList{"A", "A(1)"} << "A(1)"
                                                     << "A(1)(1)";
        QTest::newRow("names are compared exactly") << QStringList{"Mine"} << "mine"
                                                    << "mine";
        QTest::newRow("the displayed text is not the name") << QStringList{"onboardConfig"} << "Onboard configuration"
                                                            << "Onboard configuration";
        QTest::newRow("empty name taken") << QStringList{""} << ""
                                          << "(1)";
        // The suffixed name stays within 20 UTF-16 units: the name gives way, never by half a
        // character.
        QTest::newRow("twenty characters taken") << QStringList{"abcdefghijklmnopqrst"} << "abcdefghijklmnopqrst"
                                                 << "abcdefghijklmnopq(1)";
        // 17 units and the 3 of the suffix make exactly 20, so nothing is cut, and the search goes
        // on to (2) because (1) is taken.
        QTest::newRow("seventeen characters and the first suffix taken")
            << QStringList{"abcdefghijklmnopq", "abcdefghijklmnopq(1)"} << "abcdefghijklmnopq"
            << "abcdefghijklmnopq(2)";
        // 16 letters, 2 units for the symbol and 1 for the x make 19, and the suffix would bring
        // that to 22. A cut at 17 would split the pair, so the symbol goes as a whole and the
        // result is 16 + 3 = 19 units long.
        QTest::newRow("a surrogate pair at the cut") << QStringList{QStringLiteral("abcdefghijklmnop🎮x")}
                                                     << QStringLiteral("abcdefghijklmnop🎮x") << "abcdefghijklmnop(1)";
    }

    void freeName() {
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        ProfileList list;
        for (const QString &n : taken) {
            // Only the name is filled in; the search for a free name looks at nothing else in a
            // profile.
            Profile p;
            p.name = n;
            list.append(p);
        }
        QCOMPARE(ProfileFile::freeName(name, list), expected);
    }

    void exportFileNameKeepsPlainNames_data() {
        QTest::addColumn<QString>("displayed");
        // Letters of other scripts, spaces, dots and brackets must reach the file name untouched,
        // so cleaning up a name must not be reduced to allowing plain ASCII.
        for (const char *name : {"Onboard configuration", "板载配置", "Встроеная конфигурация", "onboardConfig(1)",
                                 "My profile v1.2", "Configuración integrada"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void exportFileNameKeepsPlainNames() {
        QFETCH(QString, displayed);
        QCOMPARE(ProfileFile::exportFileName(displayed), displayed + QStringLiteral(".json"));
    }

    void exportFileNameStaysInTheChosenFolder_data() {
        // No expected name is given, because the test is about what the file name must not do. How
        // an unsuitable character is replaced may change without touching these rows.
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
        // Takes off the five characters of ".json" to look at the rest alone. A rest of nothing,
        // "." or ".." would mean that the name had no usable part of its own.
        const QString base = name.chopped(5);
        QVERIFY2(!base.isEmpty() && base != QStringLiteral(".") && base != QStringLiteral(".."), qPrintable(name));
        for (const QChar c : name)
            QVERIFY2(c != QLatin1Char('/') && c != QLatin1Char('\\') && c.unicode() >= 0x20, qPrintable(name));
        // The folder does not have to exist, since the paths are only compared as text. cleanPath
        // resolves each ".." first, so "../../etc/passwd.json" would end up in /home/etc and fail,
        // and an absolute name would replace the folder altogether.
        const QDir folder(QStringLiteral("/home/user/Downloads"));
        QCOMPARE(QFileInfo(QDir::cleanPath(folder.filePath(name))).absolutePath(), folder.path());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profilefile.moc"
