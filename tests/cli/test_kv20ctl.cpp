// Runs the built kv20ctl as a separate process, the way scripts use it, and checks what it
// prints and how it exits.
#include "device/virtual/MouseFirmware.h"

#include "common/Version.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace kv20;

// Registers the flavour with Qt's meta-type system, through which infoJson_data's column hands it
// to QFETCH in infoJson. The macro specialises a Qt template, so it has to stand at global scope
// and not inside a namespace.
Q_DECLARE_METATYPE(kv20::MouseFirmware::Flavour)

namespace {

// The longest one run may take, in milliseconds. A process still going after 30 seconds is killed
// and counted as not finished.
const int kRunTimeoutMs = 30000;

// What one process left behind. The defaults describe a run that did not end normally, and
// exitCode means something only when finished is true, so the tests check finished first. The
// output is kept as raw bytes for exact comparison and for the JSON parser.
struct CtlRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Builds the message that the QVERIFY2 checks print on failure. Both streams go in through one
// two-argument arg() call: with chained calls, a "%3" that happened to be in standard output would
// be taken for the place of standard error.
QString describe(const CtlRun &run) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

// Blank lines are dropped, and so is the empty piece after the last newline: "a\n\nb\n" gives two
// entries. Counts taken from this list are therefore counts of non-empty lines.
QStringList lines(const QByteArray &text) {
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The member names of every object in a JSON text, in the order the text gives them, keyed by
// the object's path ("" for the outermost object, "/config", "/keys/0"). Parsed objects forget
// that order, and the order is part of kv20ctl's output. Expects text that is valid JSON.
class MemberOrder {
public:
    // The whole text is walked here, once m_pos and m_members have their initial values, so that
    // of() is a plain lookup.
    explicit MemberOrder(const QByteArray &text) : m_text(text) { value(QString()); }
    // A path that does not occur gives an empty list, so comparing it with a list of expected
    // names also fails when the object itself is absent.
    QStringList of(const QString &path) const { return m_members.value(path); }

private:
    bool more() const { return m_pos < m_text.size(); }
    // Gives '\0' at the end of the text, which lets the callers compare the next character without
    // a bounds check of their own.
    char peek() const { return more() ? m_text[m_pos] : '\0'; }
    void skipSpace() {
        while (more() && QByteArrayView(" \t\r\n").contains(peek()))
            ++m_pos;
    }
    // Expects m_pos on the opening quote and leaves it just past the closing one. With the quote
    // of "list" at 10, start becomes 11, the loop stops at 15, four characters are taken and m_pos
    // ends at 16. Escapes are stepped over but not decoded, so a name is returned as it is written
    // in the text.
    QString string() {
        const qsizetype start = ++m_pos;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string.
        while (more() && peek() != '"')
            m_pos += peek() == '\\' ? 2 : 1;
        return QString::fromUtf8(m_text.mid(start, m_pos++ - start));
    }
    // Reads one value of any kind by recursive descent and leaves m_pos just behind it, which is
    // what the loops over members and elements rely on. Only objects add entries; the rest is
    // walked to keep the position right. In {"keys":[{"index":0}]} the path grows from "" to
    // "/keys" to "/keys/0", and "index" is filed under the last.
    void value(const QString &path) {
        skipSpace();
        if (peek() == '{') {
            ++m_pos;
            m_members[path]; // an empty object still has an entry
            // Each round starts on a comma or on the quote of a member name, with the space before
            // it already skipped. The more() test ends the loop if the text runs out before the
            // closing brace.
            for (skipSpace(); more() && peek() != '}'; skipSpace()) {
                if (peek() == ',')
                    ++m_pos, skipSpace();
                const QString name = string();
                // The entry is looked up again for each member, with no reference held across the
                // recursive call: value() inserts further paths, and a QHash that grows may move
                // its entries.
                m_members[path].append(name);
                skipSpace();
                ++m_pos; // ':'
                value(path + QLatin1Char('/') + name);
            }
            ++m_pos;
        } else if (peek() == '[') {
            ++m_pos;
            int index = 0;
            // Elements are named by their place, counted from 0, so the second button is
            // "/keys/1". No space needs skipping after the comma, because value() begins by doing
            // so.
            for (skipSpace(); more() && peek() != ']'; skipSpace()) {
                if (peek() == ',')
                    ++m_pos;
                value(path + QLatin1Char('/') + QString::number(index++));
            }
            ++m_pos;
        } else if (peek() == '"') {
            string();
        } else {
            // Numbers, true, false and null run up to the next comma, closing bracket or space.
            // That character is left unread for the enclosing loop to act on.
            while (more() && !QByteArrayView(",]} \t\r\n").contains(peek()))
                ++m_pos;
        }
    }

    QByteArray m_text;
    // Index of the next unread byte. It is shared by all levels of the recursion and only moves
    // forward.
    qsizetype m_pos = 0;
    QHash<QString, QStringList> m_members;
};

using Record = QList<std::pair<QString, int>>;

// The settings record a mouse in the firmware model's state reports, in the stored field order.
Record expectedConfig(const MouseFirmware &fw) {
    // Positions count from the start of the settings block as the firmware model numbers them. An
    // output frame has the same fields one place further on, behind its report id.
    auto b = [&](int i) { return fw.settingByte(i); };
    // Two-byte values have the low byte first: 0x20, 0x03 is 32 + 256 * 3 = 800.
    auto le16 = [&](int i) { return b(i) + 256 * b(i + 1); };
    // The order of the entries is checked as well as the values, through namesOf. Report rate and
    // DPI index are held one higher in the mouse than in the record, so a byte of 3 reads as 2.
    // dpi_flag and dpi_count come from the same byte. Byte 54 holds two fields: 0x21 gives
    // wakeup_flag 2 and move_light_flag 1.
    return {{QStringLiteral("light_mode"), b(9)},           {QStringLiteral("report_rate"), b(10) - 1},
            {QStringLiteral("dpi_index"), b(12) - 1},       {QStringLiteral("dpi_flag"), b(11)},
            {QStringLiteral("dpi_count"), b(11)},           {QStringLiteral("dpi1_value"), le16(13)},
            {QStringLiteral("dpi2_value"), le16(15)},       {QStringLiteral("dpi3_value"), le16(17)},
            {QStringLiteral("dpi4_value"), le16(19)},       {QStringLiteral("dpi5_value"), le16(21)},
            {QStringLiteral("dpi6_value"), le16(23)},       {QStringLiteral("scroll_flag"), b(48)},
            {QStringLiteral("lod_value"), b(49)},           {QStringLiteral("sensor_flag"), b(50)},
            {QStringLiteral("key_respond"), b(51)},         {QStringLiteral("sleep_light"), b(52)},
            {QStringLiteral("highspeed_mode"), b(53)},      {QStringLiteral("wakeup_flag"), b(54) >> 4},
            {QStringLiteral("move_light_flag"), b(54) & 15}};
}

// Keeps the record's order, so the result can be compared directly with what MemberOrder found
// under "/config".
QStringList namesOf(const Record &record) {
    QStringList names;
    for (const auto &[name, value] : record)
        names.append(name);
    return names;
}

// Compared as a list, so both the set of names and their sequence count. A member added to the
// JSON output needs its entry at the same place here.
const QStringList kInfoMembers{QStringLiteral("productName"), QStringLiteral("displayName"),
                               QStringLiteral("connectMode"), QStringLiteral("connectStatus"),
                               QStringLiteral("version"),     QStringLiteral("battery"),
                               QStringLiteral("keys"),        QStringLiteral("config")};
// The members each of the six button objects must have, in this order.
const QStringList kKeyMembers{QStringLiteral("index"), QStringLiteral("keyValue"), QStringLiteral("keyName"),
                              QStringLiteral("lang"),  QStringLiteral("type"),     QStringLiteral("code1"),
                              QStringLiteral("code2"), QStringLiteral("code3")};

// One trace line: a direction mark, then bytes as two lowercase hex digits separated by single spaces.
const QRegularExpression kTraceLine(QStringLiteral("^[<>]( [0-9a-f]{2})+$"));

// Spells a frame the way a trace line does after its direction mark, so the two can be compared as
// text. The head is followed by zero bytes up to size: {0x00, 0x55} with size 4 gives "00 55 00
// 00". A head longer than size is not shortened.
QString hexFrame(std::initializer_list<int> head, int size) {
    QStringList bytes;
    for (int v : head)
        bytes.append(QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')));
    while (bytes.size() < size)
        bytes.append(QStringLiteral("00"));
    return bytes.join(QLatin1Char(' '));
}

// True as soon as the kernel lists one hidraw node, whatever device it belongs to. Where the
// directory does not exist the list is empty and the answer is false.
bool realHidNodesPresent() {
    return !QDir(QStringLiteral("/sys/class/hidraw")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

// Each test starts kv20ctl through runCtl and judges it by its exit code and its two output
// streams. The slots ending in _data supply the rows for the slot of the same name, which Qt Test
// then calls once per row. The runs share nothing but the configuration directory, so no test may
// depend on another having run before it.
class TestKv20ctl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void infoJson_data();
    void infoJson();
    void infoText_data();
    void infoText();
    void traceShowsEveryReport();
    void debugLinesOnlyWhenAsked_data();
    void debugLinesOnlyWhenAsked();
    void version();
    void noDevice_data();
    void noDevice();
    void listVirtual_data();
    void listVirtual();
    void usageError_data();
    void usageError();
    void help_data();
    void help();

private:
    CtlRun runCtl(const QStringList &args, const QString &logRules = {}) const;

    // kv20ctl keeps its stored profiles under the user's configuration directory; the runs get
    // an empty one of their own, so that they neither see nor change the user's.
    QTemporaryDir m_configHome;
};

// Qt Test calls this before the first test, and a failure here stops the rest. Without a valid
// directory its path would be empty, and an empty XDG_CONFIG_HOME counts as unset, which would
// send the runs to the user's own configuration.
void TestKv20ctl::initTestCase() {
    QVERIFY(m_configHome.isValid());
}

// Starts kv20ctl with an adjusted copy of this process's environment and blocks until it ends or
// the time is up. A run that goes wrong is reported in the result and not checked here, so each
// test decides what it expects.
CtlRun TestKv20ctl::runCtl(const QStringList &args, const QString &logRules) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform needs no display, so the runs also work on a machine without one.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configHome.path());
    // The checks on standard error assume Qt's default log format and kv20ctl's own log filter.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    // Set only after the inherited value is gone, so the process sees the rules of the test and
    // none from the calling shell. An empty string leaves the variable unset.
    if (!logRules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), logRules);
    process.setProcessEnvironment(env);
    // KV20CTL_PATH has to be a string literal, since QStringLiteral is applied to it at compile
    // time. The arguments go over as a list, without a shell, so they need no quoting.
    process.start(QStringLiteral(KV20CTL_PATH), args);
    CtlRun run;
    // waitForFinished is false both on timeout and when the program could not be started. A crash
    // does count as finished for QProcess, hence the second condition.
    run.finished = process.waitForFinished(kRunTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    // The exit code and output read after this serve only the failure message, because the tests
    // stop at finished being false.
    if (!run.finished)
        process.kill();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Each row ties a preset to the flavour of firmware model whose factory state the output must
// show. The column types must be the same as those named in QFETCH.
void TestKv20ctl::infoJson_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("connectMode");
    QTest::addColumn<MouseFirmware::Flavour>("flavour");

    // The JSON carries the connection in these words alone. The text form, checked in infoText,
    // adds an English term in brackets.
    const QString wired = QStringLiteral("有线连接");
    const QString wireless = QStringLiteral("2.4G连接");
    QTest::newRow("cable") << "cable"
                           << "Gaming Mouse KV20" << wired << MouseFirmware::Flavour::Cable;
    QTest::newRow("dongle") << "dongle"
                            << "USB DONGLE" << wireless << MouseFirmware::Flavour::Dongle;
    // With both plugged in, the cable (the lower vendor id) is the device spoken to.
    QTest::newRow("both") << "both"
                          << "Gaming Mouse KV20" << wired << MouseFirmware::Flavour::Cable;
}

// The expected values come from a second MouseFirmware built in the test, not from fixed numbers.
// This works because the process and the test both begin with the model's initial state. Changed
// factory values need no edit here, while changed member names or their order do.
void TestKv20ctl::infoJson() {
    QFETCH(QString, preset);
    QFETCH(QString, productName);
    QFETCH(QString, connectMode);
    QFETCH(MouseFirmware::Flavour, flavour);

    const CtlRun run =
        runCtl({QStringLiteral("--virtual=") + preset, QStringLiteral("info"), QStringLiteral("--json")});
    QVERIFY2(run.finished, qPrintable(describe(run)));
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Any stray warning or debug line on standard error makes the test fail.
    QVERIFY2(run.err.isEmpty(), qPrintable(describe(run)));
    QCOMPARE(lines(run.out).size(), 1);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isObject());
    const QJsonObject info = document.object();
    // Built only after the parse succeeded, because MemberOrder expects valid JSON; the QVERIFY
    // checks above leave the function otherwise.
    const MemberOrder order(run.out);
    QCOMPARE(order.of(QString()), kInfoMembers);

    const MouseFirmware factory(flavour);
    QCOMPARE(info.value(QLatin1String("productName")).toString(), productName);
    QCOMPARE(info.value(QLatin1String("displayName")).toString(), QStringLiteral("KV20"));
    QCOMPARE(info.value(QLatin1String("connectMode")).toString(), connectMode);
    // The type is checked first because toInt() gives 0 for a string or a missing member, which
    // would pass for a status of 0.
    QVERIFY(info.value(QLatin1String("connectStatus")).isDouble());
    QCOMPARE(info.value(QLatin1String("connectStatus")).toInt(), factory.connectStatus);
    // The model holds the version as character codes: 0x31, 0x30, 0x32 becomes "1.0.2".
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(QChar(factory.version[0]))
                                .arg(QChar(factory.version[1]))
                                .arg(QChar(factory.version[2]));
    QCOMPARE(info.value(QLatin1String("version")).toString(), version);

    const QJsonValue battery = info.value(QLatin1String("battery"));
    QVERIFY2(battery.isObject(), "the healthy mouse answers the battery request");
    QCOMPARE(order.of(QStringLiteral("/battery")), QStringList({"battery_value", "charge_flag"}));
    // The default of -1 keeps a missing member from passing as an empty battery.
    QCOMPARE(battery[QLatin1String("battery_value")].toInt(-1), factory.battery);
    // The flag is expected as the number 0 or 1. A JSON true would give the default of -1 and
    // fail.
    QCOMPARE(battery[QLatin1String("charge_flag")].toInt(-1), factory.charging ? 1 : 0);

    const QJsonArray keys = info.value(QLatin1String("keys")).toArray();
    QCOMPARE(keys.size(), 6);
    // The model keeps four bytes per button, the type and then three codes, so button 3 occupies
    // bytes 12 to 15 of keySlots. The names are only checked to be strings here; their wording
    // depends on the language.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(order.of(QStringLiteral("/keys/%1").arg(i)), kKeyMembers);
        const QJsonObject key = keys[i].toObject();
        QCOMPARE(key.value(QLatin1String("index")).toInt(-1), i);
        QCOMPARE(key.value(QLatin1String("keyValue")).toInt(-1), i);
        QVERIFY(key.value(QLatin1String("keyName")).isString());
        QVERIFY(key.value(QLatin1String("lang")).isString());
        QCOMPARE(key.value(QLatin1String("type")).toInt(-1), int(factory.keySlots[4 * i]));
        QCOMPARE(key.value(QLatin1String("code1")).toInt(-1), int(factory.keySlots[4 * i + 1]));
        QCOMPARE(key.value(QLatin1String("code2")).toInt(-1), int(factory.keySlots[4 * i + 2]));
        QCOMPARE(key.value(QLatin1String("code3")).toInt(-1), int(factory.keySlots[4 * i + 3]));
    }

    const Record expected = expectedConfig(factory);
    // Equal name lists also rule out extra members, which the loop below would not notice, as it
    // visits the expected names only.
    QCOMPARE(order.of(QStringLiteral("/config")), namesOf(expected));
    const QJsonObject config = info.value(QLatin1String("config")).toObject();
    for (const auto &[name, value] : expected) {
        QVERIFY2(config.value(name).isDouble(), qPrintable(name));
        QCOMPARE(config.value(name).toInt(), value);
    }
}

void TestKv20ctl::infoText_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("connection");

    QTest::newRow("cable") << "cable"
                           << "Gaming Mouse KV20"
                           << "有线连接 (wired)";
    QTest::newRow("dongle") << "dongle"
                            << "USB DONGLE"
                            << "2.4G连接 (2.4 GHz)";
    QTest::newRow("both") << "both"
                          << "Gaming Mouse KV20"
                          << "有线连接 (wired)";
}

void TestKv20ctl::infoText() {
    QFETCH(QString, preset);
    QFETCH(QString, product);
    QFETCH(QString, connection);

    const CtlRun run = runCtl({QStringLiteral("--virtual=") + preset, QStringLiteral("info")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.err.isEmpty(), qPrintable(describe(run)));

    // Collects the text after the label and its padding from every line that starts with the
    // label. Returning all matches makes the comparison with a one-element list fail both for a
    // missing row and for a repeated one.
    auto valueOf = [&](const QString &label) {
        const QRegularExpression row(QStringLiteral("^") + QRegularExpression::escape(label) +
                                     QStringLiteral(" +(.+)$"));
        QStringList values;
        for (const QString &line : lines(run.out))
            if (auto m = row.match(line); m.hasMatch())
                values.append(m.captured(1));
        return values;
    };
    QCOMPARE(valueOf(QStringLiteral("Product")), QStringList{product});
    QCOMPARE(valueOf(QStringLiteral("Connection")), QStringList{connection});
}

// Follows one info run on the wire: the reports must alternate, have full length and carry the
// expected commands in order.
void TestKv20ctl::traceShowsEveryReport() {
    const CtlRun run = runCtl({QStringLiteral("--virtual=cable"), QStringLiteral("--trace"), QStringLiteral("info"),
                               QStringLiteral("--json")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    // The wire goes to standard error only; standard output stays one JSON object for programs.
    QVERIFY2(QJsonDocument::fromJson(run.out).isObject(), run.out.constData());

    // Filled in one pass: directions keeps how writes and answers interleave, while the other two
    // keep the bytes of each side without the mark and the space after it.
    QStringList written, received, directions;
    for (const QString &line : lines(run.err)) {
        if (line.startsWith(QLatin1Char('>')) || line.startsWith(QLatin1Char('<'))) {
            QVERIFY2(kTraceLine.match(line).hasMatch(), qPrintable(line));
            directions.append(line.left(1));
            (line.startsWith(QLatin1Char('>')) ? written : received).append(line.mid(2));
        } else {
            // With --trace the device layer's debug log is let through; it is all that may sit between.
            QVERIFY2(line.startsWith(QLatin1String("kv20.")), qPrintable(line));
        }
    }

    // The info sequence: connection status, version, battery, keys, settings; one answer each.
    QCOMPARE(directions.join(QString()), QStringLiteral("><><><><><"));
    QCOMPARE(written.first(), hexFrame({0x00, 0x55, 0xed, 0xa5, 0x0b, 0x03}, 65));
    // The command bytes in the order of the sequence above, as the hex text found in the trace.
    const QStringList commands{QStringLiteral("ed"), QStringLiteral("03"), QStringLiteral("30"), QStringLiteral("08"),
                               QStringLiteral("0e")};
    // The alternation checked above guarantees five writes and five answers, so the index is valid
    // in all three lists.
    for (int i = 0; i < written.size(); ++i) {
        const QStringList frame = written[i].split(QLatin1Char(' '));
        QCOMPARE(frame.size(), 65);
        QCOMPARE(frame.mid(0, 3), QStringList({"00", "55", commands[i]}));
        const QStringList reply = received[i].split(QLatin1Char(' '));
        // An answer is one byte shorter than a written frame because it has no report id in front.
        // That is also why its command stands at position 1 and not 2.
        QCOMPARE(reply.size(), 64);
        QCOMPARE(reply.mid(0, 2), QStringList({"aa", commands[i]}));
    }
}

void TestKv20ctl::noDevice_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("list") << "list";
    QTest::newRow("info") << "info";
}

// No --virtual is given, so the run searches the machine's own devices. The outcome is known only
// where there are none, hence the skip.
void TestKv20ctl::noDevice() {
    QFETCH(QString, command);
    if (realHidNodesPresent())
        QSKIP("this machine has hidraw devices; a real mouse may be among them");

    const CtlRun run = runCtl({command});
    QVERIFY2(run.finished, qPrintable(describe(run)));
    // A missing mouse ends with 1, which lets scripts tell it from the 2 that usageError expects
    // for a wrong command line.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
    QVERIFY2(run.err.contains("No Gaming Mouse KV20 found"), qPrintable(describe(run)));
}

void TestKv20ctl::listVirtual_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QList<int>>("vendorIds");

    // The lists are compared in order, so with both devices present the lower vendor id must come
    // first.
    QTest::newRow("cable") << "cable" << QList<int>{43172};
    QTest::newRow("dongle") << "dongle" << QList<int>{43173};
    QTest::newRow("both") << "both" << QList<int>{43172, 43173};
}

void TestKv20ctl::listVirtual() {
    QFETCH(QString, preset);
    QFETCH(QList<int>, vendorIds);

    const CtlRun run = runCtl({QStringLiteral("--virtual=") + preset, QStringLiteral("list")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.err.isEmpty(), qPrintable(describe(run)));

    // An entry states its ids twice, in decimal and at the start of its first line as four hex
    // digits each. The cable's 43172 appears there as a8a4.
    const QRegularExpression vendorLine(QStringLiteral("vendor id (\\d+), product id (\\d+)"));
    const QRegularExpression headLine(QStringLiteral("^([0-9a-f]{4}):([0-9a-f]{4})  "));
    QList<int> listed, headed;
    for (const QString &line : lines(run.out)) {
        if (auto m = vendorLine.match(line); m.hasMatch())
            listed.append(m.captured(1).toInt());
        // The base of 16 turns a8a4 back into 43172, so both lists can be compared with the same
        // expected ids.
        if (auto m = headLine.match(line); m.hasMatch())
            headed.append(m.captured(1).toInt(nullptr, 16));
    }
    QCOMPARE(listed, vendorIds);
    // The first line of each entry gives the same vendor id in hexadecimal.
    QCOMPARE(headed, vendorIds);
}

// The second column is a piece of text the message must contain, so that it names the culprit.
// Where a row has quotes around the word, they are part of the expected text.
void TestKv20ctl::usageError_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentioned");

    QTest::newRow("unknown command") << QStringList{"--virtual=cable", "frobnicate"} << "frobnicate";
    QTest::newRow("bad virtual kind") << QStringList{"--virtual=bogus", "info"} << "bogus";
    QTest::newRow("unknown virtual fault") << QStringList{"--virtual=cable,slow", "info"} << "'slow'";
    QTest::newRow("latency without a number") << QStringList{"--virtual=dongle,latency=soon", "info"} << "'soon'";
    // "silent" is a fault and not a kind of mouse; the first word after --virtual= has to be a
    // kind.
    QTest::newRow("fault without a kind") << QStringList{"--virtual=silent", "info"} << "'silent'";
    QTest::newRow("no command") << QStringList{"--virtual=cable"} << "Usage:";
    QTest::newRow("two commands") << QStringList{"--virtual=cable", "list", "info"} << "info";
    QTest::newRow("unknown option") << QStringList{"--loud", "list"} << "--loud";
}

// Refusals end with 2 and keep standard output empty, so a script reading it never takes an error
// text for data.
void TestKv20ctl::usageError() {
    QFETCH(QStringList, args);
    QFETCH(QString, mentioned);

    const CtlRun run = runCtl(args);
    QVERIFY2(run.finished, qPrintable(describe(run)));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
    QVERIFY2(QString::fromUtf8(run.err).contains(mentioned), qPrintable(describe(run)));
}

void TestKv20ctl::help_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("-h") << "-h";
}

void TestKv20ctl::help() {
    QFETCH(QString, option);

    const CtlRun run = runCtl({option});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.err.isEmpty(), qPrintable(describe(run)));
    const QString text = QString::fromUtf8(run.out);
    // Every command, preset, fault and option listed here must appear in the help text; a new one
    // belongs here as well.
    const QStringList mentions{"list",    "info",    "--json", "--virtual",   "cable",
                               "dongle",  "both",    "silent", "mute-writes", "fail-writes",
                               "latency", "--trace", "--help", "--version",   "--verbose"};
    for (const QString &word : mentions) {
        // A hyphen counts as part of a word here, which \b would not do. So "list" is not found
        // inside "listing" or "--list", and "--json" must stand by itself.
        const QRegularExpression asWord(QStringLiteral("(^|[^\\w-])") + QRegularExpression::escape(word) +
                                        QStringLiteral("($|[^\\w-])"));
        QVERIFY2(asWord.match(text).hasMatch(), qPrintable(word));
    }
}

// Standard error holds debug lines (Qt's "category: message") only when they are asked for: by
// --verbose, by --trace as always, or by Qt's logging rules; a plain run holds none.
void TestKv20ctl::debugLinesOnlyWhenAsked_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("logRules");
    QTest::addColumn<QStringList>("shown");  // categories whose debug lines must be there
    QTest::addColumn<bool>("othersMayShow"); // whether other categories may speak too
    const QStringList none;
    const QStringList protocol{QStringLiteral("kv20.protocol")};
    QTest::newRow("plain run") << none << QString() << none << false;
    QTest::newRow("--verbose") << QStringList{QStringLiteral("--verbose")} << QString() << protocol << true;
    QTest::newRow("--trace") << QStringList{QStringLiteral("--trace")} << QString() << protocol << true;
    // A rule for a single category must open that one and no other, so the comparison is exact in
    // this row.
    QTest::newRow("one category by rule") << none << QStringLiteral("kv20.protocol.debug=true") << protocol << false;
    // Rules from the environment win over the option: with both given, no debug line may appear.
    QTest::newRow("rule silences --verbose")
        << QStringList{QStringLiteral("--verbose")} << QStringLiteral("*.debug=false") << none << false;
}

void TestKv20ctl::debugLinesOnlyWhenAsked() {
    QFETCH(QStringList, options);
    QFETCH(QString, logRules);
    QFETCH(QStringList, shown);
    QFETCH(bool, othersMayShow);
    const CtlRun run =
        runCtl(options + QStringList{QStringLiteral("--virtual=cable"), QStringLiteral("info")}, logRules);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    // Takes the category from the start of a line: "kv20.protocol: text" gives kv20.protocol. At
    // least one dotted part is required, so kv20ctl's own "kv20ctl: " messages do not match.
    static const QRegularExpression debugLine(QStringLiteral("^(kv20(?:\\.\\w+)+): "));
    QSet<QString> categories;
    for (const QString &line : lines(run.err))
        if (const auto m = debugLine.match(line); m.hasMatch())
            categories.insert(m.captured(1));
    // For the rows that expect silence this loop has nothing to visit, and the exact comparison
    // below does the checking.
    for (const QString &category : shown)
        QVERIFY2(categories.contains(category), qPrintable(category + QStringLiteral(" is silent:\n") + describe(run)));
    if (!othersMayShow) {
        // A QSet has no fixed order, so the names are sorted before they are compared. A row
        // listing several categories must list them sorted too.
        QStringList seen(categories.begin(), categories.end());
        seen.sort();
        QCOMPARE(seen, shown);
    }
}

void TestKv20ctl::version() {
    // The version is answered before anything else is looked at, even a virtual mouse that is wrong.
    const CtlRun run = runCtl({QStringLiteral("--virtual=nonsense"), QStringLiteral("--version")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run)));
    // Compared whole, so nothing may precede or follow this one line. KV20_VERSION is a string
    // literal that the compiler joins with its neighbours.
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("kv20ctl " KV20_VERSION "\n"));
    // Checks the constant itself: three numbers separated by dots, with no suffix.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(QStringLiteral(KV20_VERSION)).hasMatch());
}

// The test process shows no windows, so a core application without GUI is enough. The moc file is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestKv20ctl)
#include "test_kv20ctl.moc"
