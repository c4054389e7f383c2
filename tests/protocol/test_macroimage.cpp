// The macro image the mouse plays macros from, and its way onto the device: the encoder's bytes,
// the pieces and commit on the wire, and what the firmware model holds afterwards.
#include "protocol/MacroImage.h"
#include "support/VirtualMouseFixture.h"

#include <QJsonValue>

#include <array>
#include <optional>

using namespace kv20;
using namespace kv20::test;

Q_DECLARE_METATYPE(kv20::MacroList)

namespace {

MacroAction keyAction(const QString &code, const QString &action) {
    MacroAction a;
    a.type = 1;
    a.webCode = QJsonValue(code);
    a.action = action;
    return a;
}
MacroAction keyDown(const QString &code) {
    return keyAction(code, QStringLiteral("keydown"));
}
MacroAction keyUp(const QString &code) {
    return keyAction(code, QStringLiteral("keyup"));
}

MacroAction button(const QJsonValue &number, const QString &action) {
    MacroAction a;
    a.type = 3;
    a.webCode = number;
    a.action = action;
    return a;
}
MacroAction buttonDown(const QJsonValue &number) {
    return button(number, QStringLiteral("mousedown"));
}
MacroAction buttonUp(const QJsonValue &number) {
    return button(number, QStringLiteral("mouseup"));
}

MacroAction pause(std::optional<int> ms) {
    MacroAction a;
    a.type = 2;
    a.action = QStringLiteral("time");
    a.delay = ms;
    return a;
}

Macro macro(QList<MacroAction> actions, const QString &name = QStringLiteral("m")) {
    Macro m;
    m.name = name;
    m.actions = std::move(actions);
    return m;
}

using Record = std::array<int, 4>; // delay low, delay high, flags, code

// An image as the mouse lays it out: the 32 directory entries (those not given are 0), the empty
// record, then the event records.
QByteArray image(const QList<int> &directory, const QList<Record> &records) {
    QByteArray b(64, '\0');
    for (int i = 0; i < directory.size(); ++i) {
        b[2 * i] = char(directory[i] & 0xFF);
        b[2 * i + 1] = char(directory[i] >> 8);
    }
    b += bytes({0, 0, 128, 0});
    for (const Record &r : records)
        for (int v : r)
            b.append(char(quint8(v)));
    return b;
}

// A list with `total` key events spread over `macros` macros (the first ones take the remainder).
MacroList withEvents(int total, int macros = 1) {
    MacroList list;
    for (int m = 0; m < macros; ++m) {
        const int count = total / macros + (m < total % macros ? 1 : 0);
        QList<MacroAction> actions;
        for (int i = 0; i < count; ++i)
            actions.append(i % 2 ? keyUp(QStringLiteral("KeyB")) : keyDown(QStringLiteral("KeyB")));
        list.append(macro(actions, QStringLiteral("m%1").arg(m)));
    }
    return list;
}

QByteArray memory(const MouseFirmware &firmware, int from, int count) {
    return QByteArray(reinterpret_cast<const char *>(firmware.macroMemory.data()) + from, count);
}

const QByteArray kCommitFrame = bytes({0, 85, 16, 165, 34, 0, 0, 0, 5}) + QByteArray(56, '\0');

// The 65-byte frame of one macro piece: the header the firmware checks, then the piece, zero-padded.
QByteArray pieceFrame(std::initializer_list<int> head, const QByteArray &piece) {
    QByteArray frame = bytes(head) + piece;
    frame.append(QByteArray(65 - frame.size(), '\0'));
    return frame;
}

} // namespace

class TestMacroImage : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void images_data();
    void images();
    void fullSlotIsAcceptedAndWritten();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void channelFailureStopsBeforeCommit();
    void rawUploadHasNoChecksum();
    void readBackWholeMemory();
    void unansweredReadShortensTheResult();
    void readOfTheImageOnly_data();
    void readOfTheImageOnly();
    void unansweredPieceEndsTheUpload_data();
    void unansweredPieceEndsTheUpload();
    void resetErasesMemory();
};

// One macro: KeyA down, 50 ms, KeyA up.
void TestMacroImage::workedExample() {
    const MacroList list{macro({keyDown(QStringLiteral("KeyA")), pause(50), keyUp(QStringLiteral("KeyA"))})};
    const QByteArray expected =
        bytes({68, 0}) + QByteArray(62, '\0') + bytes({0, 0, 128, 0}) + bytes({50, 0, 66, 4}) + bytes({2, 0, 130, 4});
    QCOMPARE(expected.size(), 76);

    const auto encoded = MacroImage::encode(list);
    QVERIFY2(encoded.ok(), qPrintable(encoded.error()));
    QCOMPARE(encoded.value(), expected);

    VirtualMouseFixture f;
    auto api = f.api();
    const Status uploaded = await(api->setMacro(list));
    QVERIFY2(uploaded.ok(), qPrintable(uploaded.error()));

    const QList<QByteArray> frames = f.frames();
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames[0], pieceFrame({0, 85, 13, 0, 124, 56, 0, 0, 0}, expected.left(56)));
    QCOMPARE(frames[1], pieceFrame({0, 85, 13, 0, 204, 20, 56, 0, 0}, expected.mid(56)));
    QCOMPARE(frames[2], kCommitFrame);

    QCOMPARE(memory(f.firmware(), 0, 76), expected);
    // Nothing past the image is touched: the rest of the memory keeps its erased state.
    QCOMPARE(memory(f.firmware(), 76, 4096 - 76), QByteArray(4096 - 76, char(0xFF)));
    QCOMPARE(f.firmware().checksumErrors, 0);
    QCOMPARE(f.firmware().macroCommits, 1);
}

void TestMacroImage::images_data() {
    QTest::addColumn<MacroList>("macros");
    QTest::addColumn<QByteArray>("expected");

    const QString a = QStringLiteral("KeyA");
    QTest::newRow("empty list") << MacroList{} << image({}, {});
    QTest::newRow("only pauses") << MacroList{macro({pause(100), pause(0)})} << image({64}, {});
    QTest::newRow("A two events, B none, C one")
        << MacroList{macro({keyDown(a), keyUp(a)}), macro({}), macro({keyDown(QStringLiteral("KeyC"))})}
        << image({68, 64, 76}, {{2, 0, 66, 4}, {2, 0, 130, 4}, {2, 0, 194, 6}});
    QTest::newRow("modifier down, then up as last")
        << MacroList{macro({keyDown(QStringLiteral("ShiftLeft")), keyUp(QStringLiteral("ShiftLeft"))})}
        << image({68}, {{2, 0, 65, 2}, {2, 0, 129, 2}});
    QTest::newRow("modifier bits from usage 224 to 231")
        << MacroList{macro({keyDown(QStringLiteral("ControlLeft")), keyDown(QStringLiteral("AltRight")),
                            keyUp(QStringLiteral("MetaRight"))})}
        << image({68}, {{2, 0, 65, 1}, {2, 0, 65, 64}, {2, 0, 129, 128}});
    QTest::newRow("button as text and as number")
        << MacroList{macro(
               {buttonDown(QStringLiteral("2")), buttonUp(2), buttonDown(1), buttonUp(QStringLiteral("1"))})}
        << image({68}, {{2, 0, 67, 2}, {2, 0, 3, 2}, {2, 0, 67, 4}, {2, 0, 131, 4}});
    QTest::newRow("every button number, unknown ones as left")
        << MacroList{macro(
               {buttonDown(0), buttonDown(3), buttonDown(4), buttonDown(9), buttonDown(QStringLiteral("x"))})}
        << image({68}, {{2, 0, 67, 1}, {2, 0, 67, 8}, {2, 0, 67, 16}, {2, 0, 67, 1}, {2, 0, 195, 1}});
    QTest::newRow("pauses of 0 and 30 add up to 40") << MacroList{macro({keyDown(a), pause(0), pause(30), keyUp(a)})}
                                                     << image({68}, {{40, 0, 66, 4}, {2, 0, 130, 4}});
    QTest::newRow("a pause without length counts 10") << MacroList{macro({keyDown(a), pause(std::nullopt), keyUp(a)})}
                                                      << image({68}, {{10, 0, 66, 4}, {2, 0, 130, 4}});
    QTest::newRow("pause before the first event is dropped")
        << MacroList{macro({pause(500), keyDown(a)})} << image({68}, {{2, 0, 194, 4}});
    QTest::newRow("pause longer than the field holds")
        << MacroList{macro({keyDown(a), pause(70000), keyUp(a)})} << image({68}, {{255, 255, 66, 4}, {2, 0, 130, 4}});
    // Two pauses of the longest a stored delay can say, and a short one: held at the longest
    // pause the field holds, not wrapped round to 2 ms.
    QTest::newRow("pauses summing past the int range")
        << MacroList{macro({keyDown(a), pause(2147483647), pause(2147483647), pause(4), keyUp(a)})}
        << image({68}, {{255, 255, 66, 4}, {2, 0, 130, 4}});
    QTest::newRow("pause of 300 ms, both bytes")
        << MacroList{macro({keyDown(a), pause(300)})} << image({68}, {{44, 1, 194, 4}});
    QTest::newRow("key code without usage, other action types")
        << MacroList{macro({keyDown(QStringLiteral("NoSuchKey")), MacroAction{{}, 7, {}, {}, {}}, keyUp(a)})}
        << image({68}, {{2, 0, 66, 0}, {2, 0, 130, 4}});
    // Press and kind follow the action text, whichever type the action has.
    QTest::newRow("actions that do not match their type")
        << MacroList{macro({keyAction(a, QStringLiteral("mousedown")), button(2, QStringLiteral("keydown"))})}
        << image({68}, {{2, 0, 67, 4}, {2, 0, 194, 2}});
}

// The encoder's bytes, and the same bytes in the mouse after an upload that the firmware accepts
// piece by piece with valid checksums.
void TestMacroImage::images() {
    QFETCH(MacroList, macros);
    QFETCH(QByteArray, expected);

    const auto encoded = MacroImage::encode(macros);
    QVERIFY2(encoded.ok(), qPrintable(encoded.error()));
    QCOMPARE(encoded.value(), expected);

    VirtualMouseFixture f;
    auto api = f.api();
    QVERIFY(await(api->setMacro(macros)).ok());
    const QList<QByteArray> frames = f.frames();
    const int pieces = int((expected.size() + 55) / 56);
    QCOMPARE(frames.size(), pieces + 1);
    for (int e = 0; e < pieces; ++e) {
        const QByteArray piece = expected.mid(56 * e, 56);
        QCOMPARE(frames[e].left(4), bytes({0, 85, 13, 0}));
        QCOMPARE(frames[e].mid(5, 4), bytes({int(piece.size()), (56 * e) & 0xFF, (56 * e) >> 8, 0}));
        QCOMPARE(frames[e].mid(9, piece.size()), piece);
    }
    QCOMPARE(frames.last(), kCommitFrame);
    QCOMPARE(memory(f.firmware(), 0, int(expected.size())), expected);
    QCOMPARE(f.firmware().checksumErrors, 0);
    QCOMPARE(f.firmware().macroCommits, 1);
}

// 495 events fill the 2048-byte slot exactly: 37 pieces, the last one 32 bytes, at address 2016.
void TestMacroImage::fullSlotIsAcceptedAndWritten() {
    const MacroList list = withEvents(495, 32);
    const auto encoded = MacroImage::encode(list);
    QVERIFY2(encoded.ok(), qPrintable(encoded.error()));
    QCOMPARE(encoded.value().size(), 2048);
    // The last macro's last record ends the slot; 495 / 32 leaves macro 31 with 15 events.
    QCOMPARE(encoded.value().right(4), bytes({2, 0, 194, 5}));
    QCOMPARE(encoded.value().mid(62, 2), bytes({(2048 - 60) & 0xFF, (2048 - 60) >> 8}));

    VirtualMouseFixture f;
    auto api = f.api();
    QVERIFY(await(api->setMacro(list)).ok());
    const QList<QByteArray> frames = f.frames();
    QCOMPARE(frames.size(), 38);
    QCOMPARE(frames[36].mid(5, 3), bytes({32, 2016 & 0xFF, 2016 >> 8}));
    QCOMPARE(frames[37], kCommitFrame);
    QCOMPARE(memory(f.firmware(), 0, 2048), encoded.value());
    QCOMPARE(memory(f.firmware(), 2048, 2048), QByteArray(2048, char(0xFF)));
    QCOMPARE(f.firmware().checksumErrors, 0);
    QCOMPARE(f.firmware().macroCommits, 1);
}

void TestMacroImage::refusedBeforeAnythingIsSent_data() {
    QTest::addColumn<MacroList>("macros");
    QTest::addColumn<QString>("limit");

    QTest::newRow("496 events in one macro") << withEvents(496) << "495";
    QTest::newRow("496 events over 32 macros") << withEvents(496, 32) << "495";
    QTest::newRow("33 macros") << withEvents(33, 33) << "32";
    QTest::newRow("33 empty macros") << withEvents(0, 33) << "32";
}

void TestMacroImage::refusedBeforeAnythingIsSent() {
    QFETCH(MacroList, macros);
    QFETCH(QString, limit);

    const auto encoded = MacroImage::encode(macros);
    QVERIFY(!encoded.ok());
    QVERIFY2(encoded.error().contains(limit), qPrintable(encoded.error()));

    VirtualMouseFixture f;
    auto api = f.api();
    const Status uploaded = await(api->setMacro(macros));
    QVERIFY(!uploaded.ok());
    QVERIFY2(uploaded.error().contains(limit), qPrintable(uploaded.error()));
    QVERIFY(f.device->written().isEmpty());
    QCOMPARE(f.firmware().macroCommits, 0);
    QCOMPARE(memory(f.firmware(), 0, 4096), QByteArray(4096, char(0xFF)));
}

// A piece whose command fails ends the upload there: what was sent stays written, no commit.
void TestMacroImage::channelFailureStopsBeforeCommit() {
    const MacroList list = withEvents(495, 32);
    VirtualMouseFixture f;
    f.device->latencyMs = 20;
    auto api = f.api();
    auto upload = api->setMacro(list);
    QVERIFY(QTest::qWaitFor([&] { return f.device->written().size() >= 2; }, 2000));
    f.device->failWrites = true; // every later piece fails
    const Status uploaded = await(std::move(upload));
    QVERIFY(!uploaded.ok());

    const int sent = int(f.device->written().size());
    QVERIFY2(sent >= 2 && sent < 38, qPrintable(QString::number(sent)));
    for (const QByteArray &frame : f.frames())
        QCOMPARE(frame.left(3), bytes({0, 85, 13}));
    QCOMPARE(f.firmware().macroCommits, 0);
    const auto encoded = MacroImage::encode(list);
    QCOMPARE(memory(f.firmware(), 0, 56 * sent), encoded.value().left(56 * sent));
}

// A prepared image goes out as it is, in 56-byte pieces from address 0 with checksum position 0.
void TestMacroImage::rawUploadHasNoChecksum() {
    QByteArray raw;
    for (int i = 0; i < 120; ++i)
        raw.append(char(quint8(i * 37 + 11)));

    VirtualMouseFixture f;
    auto api = f.api();
    QVERIFY(await(api->setMacroData(raw)).ok());
    const QList<QByteArray> frames = f.frames();
    QCOMPARE(frames.size(), 4);
    QCOMPARE(frames[0], pieceFrame({0, 85, 13, 0, 0, 56, 0, 0, 0}, raw.left(56)));
    QCOMPARE(frames[1], pieceFrame({0, 85, 13, 0, 0, 56, 56, 0, 0}, raw.mid(56, 56)));
    QCOMPARE(frames[2], pieceFrame({0, 85, 13, 0, 0, 8, 112, 0, 0}, raw.mid(112)));
    QCOMPARE(frames[3], kCommitFrame);
    QCOMPARE(memory(f.firmware(), 0, 120), raw);
    QCOMPARE(f.firmware().checksumErrors, 0);
    QCOMPARE(f.firmware().macroCommits, 1);
}

// After an upload the read-back is the whole 4096-byte memory, byte for byte, in 74 reads.
void TestMacroImage::readBackWholeMemory() {
    VirtualMouseFixture f;
    auto api = f.api();
    QVERIFY(await(api->setMacro(withEvents(495, 7))).ok());
    // The second half gets a pattern, so that a read from a wrong address cannot go unnoticed.
    for (int i = 2048; i < 4096; ++i)
        f.firmware().macroMemory[i] = quint8(i * 13 + i / 256);
    f.device->clearWritten();

    const QByteArray read = await(api->getMacroData());
    QCOMPARE(read.size(), 4096);
    QCOMPARE(read, memory(f.firmware(), 0, 4096));

    const auto &written = f.device->written();
    QCOMPARE(written.size(), 74);
    for (int k = 0; k < 74; ++k) {
        const int offset = 56 * k;
        QCOMPARE(int(written[k].reportId), 6);
        QCOMPARE(written[k].data.left(5), bytes({12, k == 73 ? 8 : 56, offset & 0xFF, offset >> 8, 0}));
    }
}

// A read that is never answered contributes nothing; the later bytes move forward. Every reply
// contributes all it carries from index 8 on (56 bytes, also for the last read of 8), so the
// result is 73 replies long.
void TestMacroImage::unansweredReadShortensTheResult() {
    VirtualMouseFixture f;
    for (int i = 0; i < 4096; ++i)
        f.firmware().macroMemory[i] = quint8(i % 251);
    f.device->dropReplies = 1;
    auto api = f.api();
    const QByteArray read = await(api->getMacroData());
    QCOMPARE(read.size(), 73 * 56);
    QCOMPARE(read.left(4096 - 56), memory(f.firmware(), 56, 4096 - 56));
    QCOMPARE(f.device->written().size(), 74);
}

void TestMacroImage::readOfTheImageOnly_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("dropped"); // the read whose reply is lost, -1 none
    QTest::addColumn<QString>("failure");

    QTest::newRow("empty image, 68 bytes") << 68 << -1 << QString();
    QTest::newRow("one piece exactly") << 56 << -1 << QString();
    QTest::newRow("full slot") << 2048 << -1 << QString();
    QTest::newRow("whole memory") << 4096 << -1 << QString();
    QTest::newRow("first read lost") << 120 << 0 << "address 0";
    QTest::newRow("last read lost") << 120 << 2 << "address 112";
    QTest::newRow("past the memory") << 4097 << -1 << "4096";
}

// Reads cover exactly the bytes asked for, 56 at a time, each reply giving its own bytes at their
// address; a lost reply fails the read naming its address instead of moving later bytes forward.
void TestMacroImage::readOfTheImageOnly() {
    QFETCH(int, length);
    QFETCH(int, dropped);
    QFETCH(QString, failure);

    VirtualMouseFixture f;
    for (int i = 0; i < 4096; ++i)
        f.firmware().macroMemory[i] = quint8(i % 251);
    auto api = f.api();
    int answered = 0;
    if (dropped >= 0)
        QObject::connect(f.device, &PlatformHidDevice::inputReport, [&] {
            if (++answered == dropped)
                f.device->dropReplies = 1;
        });
    if (dropped == 0)
        f.device->dropReplies = 1;
    const auto read = await(api->readMacroMemory(length));
    if (!failure.isEmpty()) {
        QVERIFY(!read.ok());
        QVERIFY2(read.error().contains(failure), qPrintable(read.error()));
        return;
    }
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read.value(), memory(f.firmware(), 0, length));
    const auto &written = f.device->written();
    QCOMPARE(written.size(), (length + 55) / 56);
    for (int k = 0; k < written.size(); ++k) {
        const int offset = 56 * k;
        QCOMPARE(written[k].data.left(4), bytes({12, std::min(56, length - offset), offset & 0xFF, offset >> 8}));
    }
}

void TestMacroImage::unansweredPieceEndsTheUpload_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("muteWrites");

    QTest::newRow("silent") << true << false;
    QTest::newRow("mute-writes") << false << true;
}

// A piece the mouse does not answer ends the upload there: no later piece and no commit.
void TestMacroImage::unansweredPieceEndsTheUpload() {
    QFETCH(bool, silent);
    QFETCH(bool, muteWrites);

    VirtualMouseFixture f;
    f.device->silent = silent;
    f.device->muteWrites = muteWrites;
    auto api = f.api();
    const Status uploaded = await(api->setMacro(withEvents(100, 4)));
    QVERIFY(!uploaded.ok());
    QVERIFY(!uploaded.failedAs(Failure::Kind::Refused));
    QVERIFY2(uploaded.error().contains("did not answer") && uploaded.error().contains("address 0"),
             qPrintable(uploaded.error()));
    QCOMPARE(f.device->written().size(), 1);
    QCOMPARE(f.firmware().macroCommits, 0);
    QCOMPARE(api->unansweredWrites, 1);
}

void TestMacroImage::resetErasesMemory() {
    VirtualMouseFixture f;
    auto api = f.api();
    QVERIFY(await(api->setMacro(withEvents(10))).ok());
    QVERIFY(memory(f.firmware(), 0, 68) != QByteArray(68, char(0xFF)));
    f.device->clearWritten();

    QVERIFY(await(api->resetMacroData()).ok());
    QCOMPARE(f.frames(), QList<QByteArray>{bytes({6, 15, 4}) + QByteArray(62, '\0')});
    QCOMPARE(memory(f.firmware(), 0, 4096), QByteArray(4096, char(0xFF)));
}

QTEST_GUILESS_MAIN(TestMacroImage)
#include "test_macroimage.moc"
