/*
 * Drives the mouse command set against a virtual mouse and checks both directions of the protocol:
 * the exact 65-byte frames it writes and the values it makes of replies. Tests of writing and of
 * round trips let the firmware model answer, while tests of decoding silence the device and hand
 * over a crafted report once the request has been written. Requests count from the report id at
 * position 0 and replies have no such byte, so reply byte k belongs to frame position k+1; the
 * expected tables use both numberings. The remaining tests cover what happens when things go
 * wrong: values that do not fit, notifications arriving in place of replies, a mouse that stays
 * silent, and a device or channel that disappears during a query. Each test builds its own
 * fixture, so no mouse state passes from one to the next.
 */
#include "support/VirtualMouseFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>

using namespace kv20;
using namespace kv20::test;

using ApiCall = std::function<void(kv20::MouseApi &)>;
using MaybeConfig = std::optional<kv20::MouseConfig>;
// Test columns carry their values as meta types, so the row functions wrap each lambda explicitly
// in ApiCall; a bare lambda has a type of its own that would not match the column.
Q_DECLARE_METATYPE(ApiCall)
using WriteCall = std::function<kv20::Status(kv20::MouseApi &)>;
// Unlike ApiCall this one hands the status back, since the tests of refused writes have to look at
// the kind and text of the failure.
Q_DECLARE_METATYPE(WriteCall)
Q_DECLARE_METATYPE(kv20::MouseConfig)
Q_DECLARE_METATYPE(MaybeConfig)

namespace {

// A 65-byte request frame as it goes on the wire: `head` from position 0 on (report id first),
// then single values at the given positions; everything else 0.
QByteArray request(std::initializer_list<int> head, std::initializer_list<std::pair<int, int>> at = {}) {
    QByteArray frame(CommandChannel::kFrameSize, '\0');
    int position = 0;
    for (int v : head)
        frame[position++] = char(quint8(v));
    // Applied after the head, so fields far back in the frame can be given by position without
    // spelling out the zeros between. A position that the head also covers ends up with the value
    // from this list.
    for (const auto &[p, v] : at)
        frame[p] = char(quint8(v));
    return frame;
}

// Takes the reply by value, so a shared constant such as kSettingsReply stays as it is and a row
// states just the bytes in which it differs. The numbers are reply positions, one lower than the
// frame positions used by request().
QByteArray with(QByteArray reply, std::initializer_list<std::pair<int, int>> changes) {
    for (const auto &[i, v] : changes)
        reply[i] = char(quint8(v));
    return reply;
}

// Builds a settings record by field name on top of a base. Fields that are not named keep the
// state they have in the base, and with the default base they stay absent, which is not the same
// as 0: an absent report_rate is sent as 0, while a report_rate of 0 is sent as 1.
MouseConfig record(std::initializer_list<std::pair<const char *, int>> values, MouseConfig base = {}) {
    for (const auto &[name, v] : values) {
        // A misspelt name gives a null pointer here and stops the whole run, because a skipped
        // field would leave a test checking something other than what its row says.
        auto *field = base.field(QLatin1String(name));
        if (!field)
            qFatal("no settings field %s", name);
        *field = v;
    }
    return base;
}

// Comparing records as text makes a failed comparison print both of them in full, and it lets a
// result without a record be compared in the same way as one that has one.
QString describe(const MaybeConfig &config) {
    return config ? config->toJsonText() : QStringLiteral("nothing");
}

// What the mouse reports when it holds no configuration.
const MouseConfig kBlank = record({{"light_mode", 0},
                                   {"report_rate", 3},
                                   {"dpi_index", 2},
                                   {"dpi_flag", 6},
                                   {"dpi_count", 6},
                                   {"dpi1_value", 800},
                                   {"dpi2_value", 1600},
                                   {"dpi3_value", 2400},
                                   {"dpi4_value", 3200},
                                   {"dpi5_value", 5000},
                                   {"dpi6_value", 12000},
                                   {"scroll_flag", 0},
                                   {"lod_value", 1},
                                   {"sensor_flag", 53},
                                   {"key_respond", 8},
                                   {"sleep_light", 10},
                                   {"highspeed_mode", 0},
                                   {"wakeup_flag", 1},
                                   {"move_light_flag", 1}});

// A settings reply as the mouse lays it out (the request mirrored one byte earlier, 170 in front),
// and the record it stands for.
const QByteArray kSettingsReply =
    payload({{0, 170},   {1, 14},    {2, 165},   {3, 11},    {4, 48},    {5, 1},     {6, 1},     {7, 1},
             {9, 3},     {10, 2},    {11, 4},    {12, 2},    {13, 0x90}, {14, 0x01}, {15, 0x20}, {16, 0x03},
             {17, 0x40}, {18, 0x06}, {19, 0x80}, {20, 0x0C}, {21, 0x00}, {22, 0x19}, {23, 0x00}, {24, 0x32},
             {48, 1},    {49, 2},    {50, 16},   {51, 4},    {52, 5},    {53, 1},    {54, 0x01}});
// The values differ from the raw bytes in a few places. Rate byte 2 and index byte 2 both read as
// 1, since each travels one higher than its value. Byte 11 fills dpi_count and dpi_flag alike. DPI
// values are two bytes, low one first, so 0x90, 0x01 is 400. Byte 54 holds two fields of four
// bits, so 0x01 is wakeup_flag 0 and move_light_flag 1.
const MouseConfig kSettings = record({{"light_mode", 3},
                                      {"report_rate", 1},
                                      {"dpi_index", 1},
                                      {"dpi_flag", 4},
                                      {"dpi_count", 4},
                                      {"dpi1_value", 400},
                                      {"dpi2_value", 800},
                                      {"dpi3_value", 1600},
                                      {"dpi4_value", 3200},
                                      {"dpi5_value", 6400},
                                      {"dpi6_value", 12800},
                                      {"scroll_flag", 1},
                                      {"lod_value", 2},
                                      {"sensor_flag", 16},
                                      {"key_respond", 4},
                                      {"sleep_light", 5},
                                      {"highspeed_mode", 1},
                                      {"wakeup_flag", 0},
                                      {"move_light_flag", 1}});

// The index goes into keyValue as well, matching what the decoder puts into both when it reads
// keys. Writing goes by the position in the list, so the index has no effect on the frame.
MouseKey key(int type, int code1, int code2, int code3, int index = 0) {
    MouseKey k;
    k.index = index;
    k.keyValue = index;
    k.action.type = type;
    k.action.code1 = code1;
    k.action.code2 = code2;
    k.action.code3 = code3;
    return k;
}

// Six assignments as a page sends them: the left button kept, a combination, a macro and a volume key.
const QList<MouseKey> kSixKeys{key(32, 1, 0, 0, 0), key(32, 2, 0, 0, 1),  key(32, 4, 0, 0, 2),
                               key(16, 1, 6, 0, 3), key(112, 3, 1, 0, 4), key(48, 233, 0, 0, 5)};

// Counts in bytes, not in keys: a key slot is four bytes (type, code1, code2, code3), so key i
// starts at 4 * i and the whole table of ten slots is 40 bytes.
QList<quint8> slotBytes(const MouseFirmware &firmware, int from, int count) {
    QList<quint8> list;
    for (int i = from; i < from + count; ++i)
        list.append(firmware.keySlots[i]);
    return list;
}

// Starts nothing itself: `task` has already queued its command. Once the request is on the wire,
// `reply` is handed over as the next input report of a mouse that does not answer by itself.
template <typename T>
T answeredWith(VirtualMouseFixture &f, QCoro::Task<T> &&task, const QByteArray &reply, int writtenBefore) {
    // The reply must not be handed over before the request is out, because a report that comes
    // earlier would not be taken as its answer. The caller passes the number of frames written so
    // far, so the helper also works later in a test, when older frames are already recorded.
    if (!QTest::qWaitFor([&] { return f.device->written().size() > writtenBefore; }, 1000))
        QTest::qFail("the request was never written", __FILE__, __LINE__);
    // Control still gets here when the wait above has failed: the failure is recorded, and the
    // task is awaited all the same so that there is a T to return.
    f.device->emitReportNow(reply);
    return await(std::move(task));
}

// Keeps what a battery query ends with; shared, since the query may end after the test gave up.
using BatteryOutcome = std::shared_ptr<std::optional<Result<BatteryInfo>>>;
// Runs the query in the background, so that a test can remove the device, the channels or the
// command set while it is suspended. The outcome stays empty until the query ends, which lets a
// test tell a query that is still waiting from one that has ended with a failure.
BatteryOutcome trackBattery(QCoro::Task<Result<BatteryInfo>> task) {
    auto out = std::make_shared<std::optional<Result<BatteryInfo>>>();
    // The lambda captures nothing and receives the task and the outcome as parameters. Parameters
    // are kept in the coroutine's own frame, whereas captures would live in the lambda object,
    // which is gone at the end of this statement, before the coroutine resumes.
    [](QCoro::Task<Result<BatteryInfo>> t, BatteryOutcome o) -> QCoro::Task<> {
        o->emplace(co_await t);
    }(std::move(task), out);
    return out;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself: it fills the table of rows for the slot of the same name without the suffix, which then
// runs once for each row and fetches its columns by name.
class TestMouseApi : public QObject {
    Q_OBJECT
private slots:
    void infoSequenceAgainstHealthyMouse();

    void requestFrames_data();
    void requestFrames();

    void settingsReply_data();
    void settingsReply();
    void settingsReadWritesBackUnchanged_data();
    void settingsReadWritesBackUnchanged();
    void settingsRoundTripThroughFirmware_data();
    void settingsRoundTripThroughFirmware();

    void versionReply_data();
    void versionReply();
    void connectStatusReply_data();
    void connectStatusReply();

    void keysFromFirmwareSlots();
    void nonKeyReplyYieldsNoKeys_data();
    void nonKeyReplyYieldsNoKeys();
    void notificationBeforeKeyReplyIsNotMistakenLater();
    void setMouseKeysSendsFirstSixInListOrder();
    void setMouseKeysWithFewerThanSixSendsNothing_data();
    void setMouseKeysWithFewerThanSixSendsNothing();
    void writesRefuseValuesThatDoNotFit_data();
    void writesRefuseValuesThatDoNotFit();

    void connectMode_data();
    void connectMode();

    void batteryAnswered_data();
    void batteryAnswered();
    void batteryFromSilentMouseGivesUp();
    void batteryLevelRange_data();
    void batteryLevelRange();
    void batteryQueryCancelled_data();
    void batteryQueryCancelled();
    void silentMouseYieldsEmptyReplies();
    void channelFailure();
};

// Reads all five kinds of information one after the other over one channel, from a firmware model
// left in its initial state. The expected numbers are therefore the model's defaults, and changing
// those means changing them here too.
void TestMouseApi::infoSequenceAgainstHealthyMouse() {
    VirtualMouseFixture f;
    auto api = f.api();
    QCOMPARE(await(api->getConnectStatus()), 1);
    QCOMPARE(await(api->getVersionInfo()).version, QStringLiteral("1.0.2"));
    auto battery = await(api->getBatteryInfo());
    QVERIFY(battery);
    QCOMPARE(battery->battery_value, 85);
    auto keys = await(api->getMouseKeys());
    QVERIFY(keys);
    QCOMPARE(keys->size(), 6);
    QCOMPARE(keys->at(5).action.type, 33);
    auto config = await(api->getMouseConfigInfo());
    QVERIFY(config);
    QCOMPARE(config->dpi6_value, 12800);
}

// Every command's frame, byte for byte, as the virtual device recorded it.
void TestMouseApi::requestFrames_data() {
    // Each row runs one command to its end against an answering mouse. The frames share a
    // beginning: report id 0, then 85, then the command number at position 2, with the command's
    // own bytes after it.
    QTest::addColumn<ApiCall>("call");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("getVersionInfo") << ApiCall([](MouseApi &a) { await(a.getVersionInfo()); }) << request({0, 85, 3});
    QTest::newRow("getBatteryInfo") << ApiCall([](MouseApi &a) { await(a.getBatteryInfo()); })
                                    << request({0, 85, 48, 165, 11, 46, 1, 1, 1});
    QTest::newRow("getConnectStatus") << ApiCall([](MouseApi &a) { await(a.getConnectStatus()); })
                                      << request({0, 85, 237, 165, 11, 3});
    QTest::newRow("getMouseKeys") << ApiCall([](MouseApi &a) { await(a.getMouseKeys()); })
                                  << request({0, 85, 8, 165, 11, 44});
    QTest::newRow("getMouseConfigInfo") << ApiCall([](MouseApi &a) { await(a.getMouseConfigInfo()); })
                                        << request({0, 85, 14, 165, 11, 48, 1, 1, 1});

    // The dpi_flag of 99 is there to show that this field is not sent: no byte of the expected
    // frame carries it. Giving the DPI values different low and high bytes makes swapped bytes or
    // swapped levels show up.
    const MouseConfig full = record({{"light_mode", 5},
                                     {"report_rate", 3},
                                     {"dpi_count", 4},
                                     {"dpi_index", 2},
                                     {"dpi_flag", 99},
                                     {"dpi1_value", 800},
                                     {"dpi2_value", 1600},
                                     {"dpi3_value", 2400},
                                     {"dpi4_value", 3200},
                                     {"dpi5_value", 5000},
                                     {"dpi6_value", 26000},
                                     {"scroll_flag", 1},
                                     {"lod_value", 2},
                                     {"sensor_flag", 16},
                                     {"key_respond", 4},
                                     {"sleep_light", 10},
                                     {"highspeed_mode", 1},
                                     {"wakeup_flag", 1},
                                     {"move_light_flag", 0}});
    // Positions 10 to 13 carry the light mode, rate plus one, DPI count and index plus one, here
    // 5, 4, 4, 3. Six DPI values follow from 14 to 25, low byte first: 800 is 0x0320 and goes out
    // as 0x20, 0x03. The other fields sit at 49 to 55, where the last byte joins two of them:
    // wakeup_flag 1 in the upper four bits and move_light_flag 0 in the lower four make 0x10.
    QTest::newRow("setMouseConfigData full record")
        << ApiCall([full](MouseApi &a) { await(a.setMouseConfigData(full)); })
        << request({0, 85,   15,   174,  10,   47,   1,    1,    1,    0,    5,    4,    4,
                    3, 0x20, 0x03, 0x40, 0x06, 0x60, 0x09, 0x80, 0x0C, 0x88, 0x13, 0x90, 0x65},
                   {{49, 1}, {50, 2}, {51, 16}, {52, 4}, {53, 10}, {54, 1}, {55, 0x10}});

    // Zero-valued fields are sent as such (rate and level still shifted by one); absent ones are 0.
    const MouseConfig zeros = record({{"light_mode", 0},
                                      {"report_rate", 0},
                                      {"dpi_count", 1},
                                      {"dpi_index", 0},
                                      {"dpi1_value", 50},
                                      {"wakeup_flag", 0},
                                      {"move_light_flag", 1}});
    // Rate 0 and index 0 both appear as 1, at positions 11 and 13, and the 1 between them is the
    // DPI count. The absent scroll, sensor and sleep fields leave their positions at 0.
    QTest::newRow("setMouseConfigData zeros and absent fields")
        << ApiCall([zeros](MouseApi &a) { await(a.setMouseConfigData(zeros)); })
        << request({0, 85, 15, 174, 10, 47, 1, 1, 1, 0, 0, 1, 1, 1, 50, 0}, {{55, 0x01}});
    // With no field set, the frame is the nine-byte header and zeros. Positions 11 and 13 are 0 as
    // well, so the shift by one applies to a value that is present and is not added to an absent
    // one.
    QTest::newRow("setMouseConfigData empty record")
        << ApiCall([](MouseApi &a) { await(a.setMouseConfigData(MouseConfig{})); })
        << request({0, 85, 15, 174, 10, 47, 1, 1, 1, 0});

    // The definition files' defaults lack move_light_flag, the built-in profile lacks light_mode.
    const MouseConfig defaults = record({{"report_rate", 2},
                                         {"dpi_count", 6},
                                         {"dpi_index", 1},
                                         {"dpi1_value", 1000},
                                         {"sensor_flag", 53},
                                         {"wakeup_flag", 1}});
    // The rate of 2 goes out as 3 and the index of 1 as 2, and 1000 is 0x03E8. Position 55 becomes
    // 0x10 from wakeup_flag alone, as the absent move_light_flag adds nothing to the lower four
    // bits.
    QTest::newRow("setMouseConfigData default profile")
        << ApiCall([defaults](MouseApi &a) { await(a.setMouseConfigData(defaults)); })
        << request({0, 85, 15, 174, 10, 47, 1, 1, 1, 0, 0, 3, 6, 2, 0xE8, 0x03}, {{51, 53}, {55, 0x10}});

    // Every value at the end of its place: the byte's last value, the code that travels as 255,
    // both halves of the shared byte full.
    const MouseConfig edges = record({{"light_mode", 255},
                                      {"report_rate", 254},
                                      {"dpi_count", 255},
                                      {"dpi_index", -1},
                                      {"dpi1_value", 65535},
                                      {"dpi6_value", 0},
                                      {"key_respond", 255},
                                      {"wakeup_flag", 15},
                                      {"move_light_flag", 15}});
    // The limits apply to the byte as sent, not to the field: report_rate 254 travels as 255 and
    // dpi_index -1 travels as 0, so both are still accepted. One step further, 255 and -2, is
    // refused, as the rows of writesRefuseValuesThatDoNotFit show.
    QTest::newRow("setMouseConfigData values at their places' ends")
        << ApiCall([edges](MouseApi &a) { await(a.setMouseConfigData(edges)); })
        << request({0, 85, 15, 174, 10, 47, 1, 1, 1, 0, 255, 255, 255, 0, 0xFF, 0xFF}, {{52, 255}, {55, 0xFF}});

    // Ten slots of four bytes follow the nine-byte header, at positions 9 to 48. The first six
    // come from the list; the last four are fixed and go out with each key write, because the
    // frame always covers the whole table.
    QTest::newRow("setMouseKeys") << ApiCall([](MouseApi &a) {
        await(a.setMouseKeys(kSixKeys));
    }) << request({0,   85, 9, 165, 34, 44,  0, 0, 0,  32, 1, 0, 0,  32, 2,   0, 0,  32,  4, 0, 0,  16, 1, 6, 0,
                   112, 3,  1, 0,   48, 233, 0, 0, 33, 56, 1, 0, 33, 56, 255, 0, 33, 170, 0, 0, 33, 97, 0, 0});
    // The reset is an ordinary write of the key table, with the same header as setMouseKeys and
    // all ten slots given by the command. It differs from setMouseKeys in the fixed part too: the
    // last slot is all zeros here and 33, 97 there.
    QTest::newRow("resetAllMouseKeys") << ApiCall([](MouseApi &a) {
        await(a.resetAllMouseKeys());
    }) << request({0,  85, 9, 165, 34, 44, 0, 0, 0,  32, 1, 0, 0,  32, 2,   0, 0,  32,  4, 0, 0, 32, 8, 0, 0,
                   32, 16, 0, 0,   33, 85, 0, 0, 33, 56, 1, 0, 33, 56, 255, 0, 33, 170, 0, 0, 0, 0,  0, 0});
    QTest::newRow("setLightMode") << ApiCall([](MouseApi &a) { await(a.setLightMode(5)); })
                                  << request({0, 85, 33, 0, 0, 3, 0, 0, 0, 0, 0, 5});
}

// A value that its place on the wire cannot hold is refused, named, and nothing is sent: cut to
// fit, 300 would reach the mouse as lighting effect 44 and -5 as a key response of 251 ms.
void TestMouseApi::writesRefuseValuesThatDoNotFit_data() {
    QTest::addColumn<WriteCall>("call");
    QTest::addColumn<QString>("named");
    // Changes one field of an otherwise blank record, so a refusal can be traced to that field.
    // The text expected in the error is the field's name with the value as the caller gave it, not
    // as it would have been sent.
    const auto settings = [](const char *field, int value) {
        MouseConfig config = MouseConfig::blank();
        *config.field(QLatin1String(field)) = value;
        return WriteCall([config](MouseApi &a) { return await(a.setMouseConfigData(config)); });
    };
    // Replaces the action of one button in a list of six that is otherwise accepted. The error
    // names the button by its position in the list, counted from 0.
    const auto keys = [](int button, KeyAction action) {
        QList<MouseKey> list = kSixKeys;
        list[button].action = action;
        return WriteCall([list](MouseApi &a) { return await(a.setMouseKeys(list)); });
    };
    QTest::newRow("light_mode 300") << settings("light_mode", 300) << "light_mode=300";
    QTest::newRow("key_respond -5") << settings("key_respond", -5) << "key_respond=-5";
    QTest::newRow("report_rate 255, sent as 256") << settings("report_rate", 255) << "report_rate=255";
    QTest::newRow("dpi_index -2, sent as -1") << settings("dpi_index", -2) << "dpi_index=-2";
    QTest::newRow("dpi_count 256") << settings("dpi_count", 256) << "dpi_count=256";
    QTest::newRow("DPI of 17 bits") << settings("dpi2_value", 70000) << "dpi2_value=70000";
    QTest::newRow("negative DPI") << settings("dpi3_value", -800) << "dpi3_value=-800";
    QTest::newRow("scroll_flag 256") << settings("scroll_flag", 256) << "scroll_flag=256";
    QTest::newRow("sleep_light 1000") << settings("sleep_light", 1000) << "sleep_light=1000";
    QTest::newRow("wakeup_flag 16, past its four bits") << settings("wakeup_flag", 16) << "wakeup_flag=16";
    // Sixteen is 0x10: added to the shared byte, it would leave move_light_flag at 0 and set the
    // lowest bit of wakeup_flag instead. Each half therefore has its own limit of 15, although the
    // byte as a whole could hold the number.
    QTest::newRow("move_light_flag 16, into wakeup_flag's bits")
        << settings("move_light_flag", 16) << "move_light_flag=16";
    QTest::newRow("a button's type 300") << keys(2, {300, 1, 0, 0}) << "mouseKeys[2].type=300";
    QTest::newRow("a button's code1 -1") << keys(5, {48, -1, 0, 0}) << "mouseKeys[5].code1=-1";
    QTest::newRow("a button's code3 256") << keys(4, {112, 3, 0, 256}) << "mouseKeys[4].code3=256";
    QTest::newRow("light mode 256") << WriteCall([](MouseApi &a) { return await(a.setLightMode(256)); }) << "256";
}

// Checks that a refusal is decided before anything is queued. The Refused kind tells it from a
// failure of the device or channel, and the copy of the key slots taken beforehand shows that the
// mouse's table has not changed.
void TestMouseApi::writesRefuseValuesThatDoNotFit() {
    QFETCH(WriteCall, call);
    QFETCH(QString, named);
    VirtualMouseFixture f;
    const auto slotsBefore = f.firmware().keySlots;
    auto api = f.api();
    const Status written = call(*api);
    QVERIFY(written.failedAs(Failure::Kind::Refused));
    QVERIFY2(written.error().contains(named), qPrintable(written.error()));
    // A command queued afterwards is the first and only one on the wire.
    QCOMPARE(await(api->getConnectStatus()), 1);
    const auto frames = f.frames();
    QCOMPARE(frames.size(), 1);
    // Position 2 holds the command number, and 237 is the connection status request sent just
    // above. A refused write that had slipped through would have been the first frame, with 15, 9
    // or 33 here.
    QCOMPARE(quint8(frames.first()[2]), quint8(237));
    QVERIFY(f.firmware().keySlots == slotsBefore);
}

void TestMouseApi::requestFrames() {
    QFETCH(ApiCall, call);
    QFETCH(QByteArray, frame);
    VirtualMouseFixture f;
    auto api = f.api();
    // The lambda waits for its command to finish, so the frame is already recorded when the call
    // returns and no further waiting is needed.
    call(*api);
    const auto frames = f.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().size(), CommandChannel::kFrameSize);
    // The size is checked first, and the bytes are compared as spaced hex so that a mismatch can
    // be read off position by position.
    QCOMPARE(frames.first().toHex(' '), frame.toHex(' '));
}

// The rows change a few bytes of one good reply and state the fields that must change with them;
// the rest of the expected record stays kSettings, so a byte that leaks into another field is
// caught. An empty MaybeConfig means that the reply must yield no record at all.
void TestMouseApi::settingsReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<MaybeConfig>("expected");

    QTest::newRow("settings") << kSettingsReply << MaybeConfig(kSettings);
    // Whether the mouse is blank is decided from bytes 13 to 15 alone, when all three are 0 or all
    // three are 255. The whole record is then replaced by fixed defaults: the light mode byte is
    // still 3 in this reply, yet the expected light_mode is 0.
    QTest::newRow("blank: 13-15 all 0") << with(kSettingsReply, {{13, 0}, {14, 0}, {15, 0}}) << MaybeConfig(kBlank);
    QTest::newRow("blank: 13-15 all 255")
        << with(kSettingsReply, {{13, 255}, {14, 255}, {15, 255}}) << MaybeConfig(kBlank);
    // A notification taken as the reply has zeros there; the header is not examined.
    QTest::newRow("blank: notification as reply")
        << payload({{0, 170}, {1, 250}, {8, 16}, {9, 3}, {10, 4}}) << MaybeConfig(kBlank);
    // One differing byte is enough to make the reply count as real settings. Bytes 13 and 14 then
    // give 65535, which is held at 50000, and the second value is made of 0 and the untouched
    // 0x03: 3 * 256 = 768.
    QTest::newRow("not blank: 255,255,0")
        << with(kSettingsReply, {{13, 255}, {14, 255}, {15, 0}})
        << MaybeConfig(record({{"dpi1_value", 50000}, {"dpi2_value", 768}}, kSettings));
    // Byte 15 is still 0x20, so this is not the blank pattern. The first DPI value is 0 and is
    // raised to the lowest one allowed, 50.
    QTest::newRow("not blank: 0,0,x, dpi1 0 reads 50")
        << with(kSettingsReply, {{13, 0}, {14, 0}}) << MaybeConfig(record({{"dpi1_value", 50}}, kSettings));
    QTest::newRow("dpi1 0x20,0x03") << with(kSettingsReply, {{13, 0x20}, {14, 0x03}})
                                    << MaybeConfig(record({{"dpi1_value", 800}}, kSettings));
    QTest::newRow("dpi2 0,0 with byte 13 set")
        << with(kSettingsReply, {{15, 0}, {16, 0}}) << MaybeConfig(record({{"dpi2_value", 50}}, kSettings));
    // Tries both ends of the range, 50 to 50000, from both sides. 50 stays and 49 is raised to 50;
    // 0xC350 is 50000 and stays, 0xC351 is 50001 and is lowered to 50000.
    QTest::newRow("dpi at the limits")
        << with(kSettingsReply, {{17, 50}, {18, 0}, {19, 49}, {20, 0}, {21, 0x50}, {22, 0xC3}, {23, 0x51}, {24, 0xC3}})
        << MaybeConfig(record({{"dpi3_value", 50}, {"dpi4_value", 50}, {"dpi5_value", 50000}, {"dpi6_value", 50000}},
                              kSettings));
    // An index byte of 0 would give -1 after taking off one, but the index is held at 0, so bytes
    // 0 and 1 read the same. Such a reply does not come back unchanged when it is written again.
    QTest::newRow("dpi index byte 0") << with(kSettingsReply, {{12, 0}})
                                      << MaybeConfig(record({{"dpi_index", 0}}, kSettings));
    QTest::newRow("dpi index byte 1") << with(kSettingsReply, {{12, 1}})
                                      << MaybeConfig(record({{"dpi_index", 0}}, kSettings));
    QTest::newRow("dpi index byte 3") << with(kSettingsReply, {{12, 3}})
                                      << MaybeConfig(record({{"dpi_index", 2}}, kSettings));
    // The rate has no such lower bound: byte 0 reads as -1, which the write side turns back into
    // 0.
    QTest::newRow("report rate byte 0") << with(kSettingsReply, {{10, 0}})
                                        << MaybeConfig(record({{"report_rate", -1}}, kSettings));
    QTest::newRow("report rate byte 4") << with(kSettingsReply, {{10, 4}})
                                        << MaybeConfig(record({{"report_rate", 3}}, kSettings));
    QTest::newRow("dpi count feeds both fields")
        << with(kSettingsReply, {{11, 6}}) << MaybeConfig(record({{"dpi_count", 6}, {"dpi_flag", 6}}, kSettings));
    QTest::newRow("byte 54 = 0x10") << with(kSettingsReply, {{54, 0x10}})
                                    << MaybeConfig(record({{"wakeup_flag", 1}, {"move_light_flag", 0}}, kSettings));
    QTest::newRow("byte 54 = 0xA5") << with(kSettingsReply, {{54, 0xA5}})
                                    << MaybeConfig(record({{"wakeup_flag", 10}, {"move_light_flag", 5}}, kSettings));
    // Byte 54 is the last one the decoder needs, so 55 bytes make a complete reply. With 54 bytes
    // there is no record at all, rather than one with a field left out.
    QTest::newRow("exactly 55 bytes") << kSettingsReply.left(55) << MaybeConfig(kSettings);
    QTest::newRow("54 bytes") << kSettingsReply.left(54) << MaybeConfig();
    QTest::newRow("empty") << QByteArray() << MaybeConfig();

    // 0x5A is 90, so the fields of one byte read 90, and rate and index 89. Two such bytes make
    // 23130, inside the DPI range and therefore not limited. Byte 54 splits into 5 and 10, which
    // shows which half is which.
    const int j = 0x5A;
    QTest::newRow("junk read as it stands") << QByteArray(64, char(j))
                                            << MaybeConfig(record({{"light_mode", j},
                                                                   {"report_rate", j - 1},
                                                                   {"dpi_index", j - 1},
                                                                   {"dpi_flag", j},
                                                                   {"dpi_count", j},
                                                                   {"dpi1_value", 0x5A5A},
                                                                   {"dpi2_value", 0x5A5A},
                                                                   {"dpi3_value", 0x5A5A},
                                                                   {"dpi4_value", 0x5A5A},
                                                                   {"dpi5_value", 0x5A5A},
                                                                   {"dpi6_value", 0x5A5A},
                                                                   {"scroll_flag", j},
                                                                   {"lod_value", j},
                                                                   {"sensor_flag", j},
                                                                   {"key_respond", j},
                                                                   {"sleep_light", j},
                                                                   {"highspeed_mode", j},
                                                                   {"wakeup_flag", 5},
                                                                   {"move_light_flag", 10}}));
}

// The device is kept silent so that the crafted reply is the one the request receives. The row's
// bytes go straight to the decoder, including replies the firmware model would not produce itself.
void TestMouseApi::settingsReply() {
    QFETCH(QByteArray, reply);
    QFETCH(MaybeConfig, expected);
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    const MaybeConfig config = answeredWith(f, api->getMouseConfigInfo(), reply, 0);
    QCOMPARE(describe(config), describe(expected));
}

// A record read from the mouse and written back unchanged reproduces the mouse's bytes, the wake-up
// and lighting nibbles of byte 54 included.
void TestMouseApi::settingsReadWritesBackUnchanged_data() {
    // The expected halves are written out for each byte, so that two mistakes cancelling each
    // other in reading and writing cannot pass. 0xF7 is the telling row: 15 in the upper four bits
    // and 7 in the lower.
    QTest::addColumn<int>("byte54");
    QTest::addColumn<int>("wakeup");
    QTest::addColumn<int>("moveLight");
    QTest::newRow("0x10") << 0x10 << 1 << 0;
    QTest::newRow("0x01") << 0x01 << 0 << 1;
    QTest::newRow("0x11") << 0x11 << 1 << 1;
    QTest::newRow("0x00") << 0x00 << 0 << 0;
    QTest::newRow("0xF7") << 0xF7 << 15 << 7;
}

void TestMouseApi::settingsReadWritesBackUnchanged() {
    QFETCH(int, byte54);
    QFETCH(int, wakeup);
    QFETCH(int, moveLight);
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    const QByteArray reply = with(kSettingsReply, {{54, byte54}});
    // The first exchange is answered by hand, which allows any value in byte 54. The model is then
    // allowed to answer again, because the write that follows has to reach it and change its
    // stored settings.
    const MaybeConfig config = answeredWith(f, api->getMouseConfigInfo(), reply, 0);
    QVERIFY(config);
    QCOMPARE(config->wakeup_flag, wakeup);
    QCOMPARE(config->move_light_flag, moveLight);

    f.device->silent = false;
    QVERIFY(await(api->setMouseConfigData(*config)).ok());
    const QByteArray written = f.frames().last();
    QCOMPARE(quint8(written[55]), quint8(byte54));
    // Frame position k+1 carries reply byte k for the whole record (positions 10-55).
    QCOMPARE(written.mid(10, 46).toHex(' '), reply.mid(9, 46).toHex(' '));
    // The model numbers its settings like a reply, so what was sent at frame position 55 is looked
    // up as byte 54.
    QCOMPARE(f.firmware().settingByte(54), byte54);
}

void TestMouseApi::settingsRoundTripThroughFirmware_data() {
    // A record used here has to set each field, since the checks read the fields directly and the
    // one read back is always complete. Its dpi_flag must equal its dpi_count, because the flag is
    // not sent and comes back as a copy of the count, and its DPI values must lie within 50 to
    // 50000 to return unchanged.
    QTest::addColumn<MouseConfig>("config");
    QTest::newRow("typical") << kSettings;
    // 255 and 256 lie on either side of the step from the low to the high byte: they are stored as
    // 0xFF, 0x00 and 0x00, 0x01. The first value of 50 does not make the mouse look blank, since
    // bytes 13 to 15 are then 50, 0 and 255.
    QTest::newRow("extremes") << record({{"light_mode", 9},
                                         {"report_rate", 0},
                                         {"dpi_index", 5},
                                         {"dpi_flag", 6},
                                         {"dpi_count", 6},
                                         {"dpi1_value", 50},
                                         {"dpi2_value", 255},
                                         {"dpi3_value", 256},
                                         {"dpi4_value", 12345},
                                         {"dpi5_value", 49999},
                                         {"dpi6_value", 50000},
                                         {"scroll_flag", 0},
                                         {"lod_value", 0},
                                         {"sensor_flag", 53},
                                         {"key_respond", 0},
                                         {"sleep_light", 0},
                                         {"highspeed_mode", 0},
                                         {"wakeup_flag", 1},
                                         {"move_light_flag", 1}});
}

// Looks at the bytes in the model before reading the record back. A round trip alone would also
// pass if reading and writing shared the same mistake, such as leaving out the shift by one on
// both sides.
void TestMouseApi::settingsRoundTripThroughFirmware() {
    QFETCH(MouseConfig, config);
    VirtualMouseFixture f;
    auto api = f.api();
    QVERIFY(await(api->setMouseConfigData(config)).ok());

    const MouseFirmware &fw = f.firmware();
    QCOMPARE(fw.settingByte(9), *config.light_mode);
    QCOMPARE(fw.settingByte(10), *config.report_rate + 1);
    QCOMPARE(fw.settingByte(11), *config.dpi_count);
    QCOMPARE(fw.settingByte(12), *config.dpi_index + 1);
    QCOMPARE(fw.settingByte(13) + 256 * fw.settingByte(14), *config.dpi1_value);
    QCOMPARE(fw.settingByte(23) + 256 * fw.settingByte(24), *config.dpi6_value);
    QCOMPARE(fw.settingByte(50), *config.sensor_flag);
    QCOMPARE(fw.settingByte(54), *config.wakeup_flag * 16 + *config.move_light_flag);

    const MaybeConfig back = await(api->getMouseConfigInfo());
    QCOMPARE(describe(back), describe(config));
}

void TestMouseApi::versionReply_data() {
    // The three parts of the version are characters at bytes 23 to 25, so 49, 48, 49 gives 1.0.1.
    // Anything that is not a digit counts as 0, as does a byte past the end of the reply. The
    // header is not looked at: the row with the digit bounds has none.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("version");
    QTest::newRow("1.0.1") << payload({{0, 170}, {1, 3}, {23, 49}, {24, 48}, {25, 49}}) << "1.0.1";
    QTest::newRow("space counts as 0") << payload({{0, 170}, {1, 3}, {23, 50}, {24, 0x20}, {25, 48}}) << "2.0.0";
    QTest::newRow("digit bounds") << payload({{23, '9'}, {24, '0'}, {25, '9'}}) << "9.0.9";
    // 47 and 58 are the codes directly below '0' and above '9', so a range check that is off by
    // one would let one of them through. 255 covers a byte that is negative when read as a signed
    // char.
    QTest::newRow("just outside the digits") << payload({{23, '0' - 1}, {24, '9' + 1}, {25, 255}}) << "0.0.0";
    QTest::newRow("reply ends after byte 23")
        << bytes({170, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '7'}) << "7.0.0";
    QTest::newRow("empty reply") << QByteArray() << "0.0.0";
}

void TestMouseApi::versionReply() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, version);
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    QCOMPARE(answeredWith(f, api->getVersionInfo(), reply, 0).version, version);
}

void TestMouseApi::connectStatusReply_data() {
    // The status is byte 8, read as an unsigned number, so 255 stays 255. Nine bytes are just
    // enough; with eight there is no such byte and the result is 0. The 7 at the end of that reply
    // would show up if the neighbouring byte were read.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::newRow("1") << payload({{0, 170}, {1, 237}, {8, 1}}) << 1;
    QTest::newRow("255") << payload({{0, 170}, {1, 237}, {8, 255}}) << 255;
    QTest::newRow("nine bytes") << bytes({170, 237, 165, 11, 3, 0, 0, 0, 2}) << 2;
    QTest::newRow("no byte 8") << bytes({170, 237, 165, 11, 3, 0, 0, 7}) << 0;
    QTest::newRow("empty reply") << QByteArray() << 0;
}

void TestMouseApi::connectStatusReply() {
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    QCOMPARE(answeredWith(f, api->getConnectStatus(), reply, 0), status);
}

void TestMouseApi::keysFromFirmwareSlots() {
    VirtualMouseFixture f;
    // The pattern runs from 1 to 118 without repeating a value, so a key built from the wrong slot
    // or with its codes swapped cannot match. Key 1, for example, has to come out as 13, 16, 19,
    // 22.
    for (int i = 0; i < 40; ++i)
        f.firmware().keySlots[i] = quint8(3 * i + 1);
    auto api = f.api();
    const auto keys = await(api->getMouseKeys());
    QVERIFY(keys);
    QCOMPARE(keys->size(), 6);
    for (int i = 0; i < 6; ++i) {
        const MouseKey &k = keys->at(i);
        // A reply holds just the four bytes per key, so index and keyValue are both filled from
        // the position in the table, and the name and language fields stay empty.
        QCOMPARE(k.index, i);
        QCOMPARE(k.keyValue, i);
        QVERIFY(k.keyName.isEmpty());
        QVERIFY(k.lang.isEmpty());
        const QList<quint8> slot{quint8(k.action.type), quint8(k.action.code1), quint8(k.action.code2),
                                 quint8(k.action.code3)};
        QCOMPARE(slot, slotBytes(f.firmware(), 4 * i, 4));
    }
}

void TestMouseApi::nonKeyReplyYieldsNoKeys_data() {
    // A key reply must begin with 170 followed by 8. The rows break that in different ways:
    // another command after 170, the request's 85 in front, the two bytes swapped, or too few
    // bytes to tell. Without this check the notifications would be read as key assignments.
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("statu notification") << payload({{0, 170}, {1, 250}, {8, 16}, {9, 3}, {10, 4}});
    QTest::newRow("battery notification") << payload({{0, 170}, {1, 48}, {8, 80}});
    QTest::newRow("key write echo 170,9") << payload({{0, 170}, {1, 9}, {8, 32}, {9, 1}});
    QTest::newRow("request echo 85,8") << payload({{0, 85}, {1, 8}, {8, 32}, {9, 1}});
    QTest::newRow("8,170") << payload({{0, 8}, {1, 170}});
    QTest::newRow("one byte 170") << bytes({170});
    QTest::newRow("empty reply") << QByteArray();
}

void TestMouseApi::nonKeyReplyYieldsNoKeys() {
    QFETCH(QByteArray, reply);
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    QVERIFY(!answeredWith(f, api->getMouseKeys(), reply, 0));
}

// A DPI-button notification that overtakes the key reply is taken as the reply (no keys); the real
// reply that comes after it must not be handed to the next command.
void TestMouseApi::notificationBeforeKeyReplyIsNotMistakenLater() {
    VirtualMouseFixture f;
    // The delay holds the real key reply back, so that the notification sent below arrives first
    // and ends the query.
    f.device->latencyMs = 30;
    auto api = f.api();
    auto first = api->getMouseKeys();
    QVERIFY(QTest::qWaitFor([&] { return !f.device->written().isEmpty(); }, 1000));
    f.device->emitReportNow(f.firmware().pressDpiButton());
    QVERIFY(!await(std::move(first)));
    QTest::qWait(60); // the late key reply arrives now

    // A settings reply is not checked by its header, so a leftover key reply would be decoded as
    // settings without an error. The two values below are what rules that out. The wait before
    // this call is twice the delay, so the late reply has arrived by then.
    const MaybeConfig config = await(api->getMouseConfigInfo());
    QVERIFY(config);
    QCOMPARE(config->dpi_index, 3);
    QCOMPARE(config->dpi6_value, 12800);
}

void TestMouseApi::setMouseKeysSendsFirstSixInListOrder() {
    VirtualMouseFixture f;
    auto api = f.api();
    // The index fields run backwards and a seventh entry follows: position in the list decides.
    QList<MouseKey> keys;
    // Entry i carries 16, 4 + i, i, 0 and the index 6 - i. Sorting by index would put the seventh
    // entry into slot 0 with code1 10, where the list order puts 4.
    for (int i = 0; i < 7; ++i)
        keys.append(key(16, 4 + i, i, 0, 6 - i));
    QVERIFY(await(api->setMouseKeys(keys)).ok());
    for (int i = 0; i < 6; ++i)
        QCOMPARE(slotBytes(f.firmware(), 4 * i, 4), (QList<quint8>{16, quint8(4 + i), quint8(i), 0}));
    // Bytes 24 to 39 are slots 6 to 9, which hold the command's fixed assignments. The seventh
    // list entry would have landed at byte 24 if it had not been dropped.
    QCOMPARE(slotBytes(f.firmware(), 24, 16),
             (QList<quint8>{33, 56, 1, 0, 33, 56, 255, 0, 33, 170, 0, 0, 33, 97, 0, 0}));

    // Run on the table just changed, so that the reset visibly replaces all ten slots, the last
    // four included.
    QVERIFY(await(api->resetAllMouseKeys()).ok());
    QCOMPARE(slotBytes(f.firmware(), 0, 40),
             (QList<quint8>{32, 1,  0, 0, 32, 2,  0, 0, 32, 4,  0,   0, 32, 8,   0, 0, 32, 16, 0, 0,
                            33, 85, 0, 0, 33, 56, 1, 0, 33, 56, 255, 0, 33, 170, 0, 0, 0,  0,  0, 0}));
}

void TestMouseApi::setMouseKeysWithFewerThanSixSendsNothing_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("five") << 5;
}

// A short list is refused as a whole instead of being filled up: the frame writes the entire
// table, so made-up entries would overwrite real assignments. As with values that do not fit, the
// proof is that the next command's frame is the first one recorded.
void TestMouseApi::setMouseKeysWithFewerThanSixSendsNothing() {
    QFETCH(int, count);
    VirtualMouseFixture f;
    const auto slotsBefore = f.firmware().keySlots;
    auto api = f.api();
    QVERIFY(!await(api->setMouseKeys(kSixKeys.mid(0, count))).ok());
    // A command queued afterwards is the first and only one on the wire.
    QCOMPARE(await(api->getConnectStatus()), 1);
    const auto frames = f.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(quint8(frames.first()[2]), quint8(237));
    QVERIFY(f.firmware().keySlots == slotsBefore);
}

void TestMouseApi::connectMode_data() {
    // An id of -1 leaves the ids as the plugged-in device reports them. The other rows put vendor
    // and product ids together that contradict each other, which shows that the vendor id alone
    // decides the text.
    QTest::addColumn<bool>("dongle");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("productId");
    QTest::addColumn<QString>("mode");
    QTest::newRow("cable as plugged") << false << -1 << -1 << QStringLiteral("有线连接");
    QTest::newRow("dongle as plugged") << true << -1 << -1 << QStringLiteral("2.4G连接");
    QTest::newRow("43172 with the dongle's product id") << true << 43172 << 2 << QStringLiteral("有线连接");
    QTest::newRow("43173 with the cable's product id") << false << 43173 << 1 << QStringLiteral("2.4G连接");
    QTest::newRow("14391") << false << 14391 << 1 << QStringLiteral("2.4G连接");
}

void TestMouseApi::connectMode() {
    QFETCH(bool, dongle);
    QFETCH(int, vendorId);
    QFETCH(int, productId);
    QFETCH(QString, mode);
    VirtualMouseFixture f(dongle ? MouseFirmware::Flavour::Dongle : MouseFirmware::Flavour::Cable);
    auto api = f.api();
    QCOMPARE(api->vendorId, f.firmware().vendorId());
    QCOMPARE(api->productId, f.firmware().productId());
    // The first two checks show that the ids were taken from the device; here they are overwritten
    // in the command set, which bases its answer on these fields rather than asking the device
    // again.
    if (vendorId >= 0) {
        api->vendorId = vendorId;
        api->productId = productId;
    }
    QCOMPARE(api->getConnectMode(), mode);
}

void TestMouseApi::batteryAnswered_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("charging");
    QTest::newRow("42% charging") << 42 << true;
    QTest::newRow("100% on battery") << 100 << false;
}

// Checks the answer and also what the query leaves behind. It listens for a "battery" notification
// while it runs, and that listener must be removed without disturbing others that were there
// before.
void TestMouseApi::batteryAnswered() {
    QFETCH(int, percent);
    QFETCH(bool, charging);
    VirtualMouseFixture f;
    f.firmware().battery = percent;
    f.firmware().charging = charging;
    auto api = f.api();
    int statuCalls = 0;
    api->addListener(QStringLiteral("statu"), [&](const Notification &) { ++statuCalls; });

    const auto battery = await(api->getBatteryInfo());
    QVERIFY(battery);
    QCOMPARE(battery->battery_value, percent);
    QCOMPARE(battery->charge_flag, charging ? 1 : 0);
    // One entry is left, the "statu" listener added by the test, so the query has taken out its
    // own and nothing else.
    QCOMPARE(api->onListeners.size(), 1);
    QCOMPARE(api->onListeners.first().name, QStringLiteral("statu"));

    // The query's one-shot listener is gone: a listener added now is the first "battery" one.
    std::optional<int> heard;
    api->addListener(QStringLiteral("battery"), [&](const Notification &n) { heard = n.battery; });
    // The report is delivered during this call, so the result can be checked on the next line
    // without running an event loop. Starting from an empty optional tells "not called" from a
    // level of 0.
    f.device->emitReportNow(f.firmware().changeBattery(7, false));
    QCOMPARE(heard, std::optional<int>(7));
    QCOMPARE(statuCalls, 0);
}

// The same cleaning up has to happen when no answer comes. A listener left behind by the query
// would still be waiting for a "battery" report after its caller has gone.
void TestMouseApi::batteryFromSilentMouseGivesUp() {
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!await(api->getBatteryInfo()));
    // An upper bound on the wait, so that a query which hangs or retries for long fails the test
    // instead of merely slowing it down.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    QVERIFY(std::none_of(api->onListeners.cbegin(), api->onListeners.cend(),
                         [](const MouseApi::Listener &l) { return l.name == QLatin1String("battery"); }));

    std::optional<int> heard;
    api->addListener(QStringLiteral("battery"), [&](const Notification &n) { heard = n.battery; });
    f.device->emitReportNow(f.firmware().changeBattery(55, true));
    QCOMPARE(heard, std::optional<int>(55));
}

void TestMouseApi::batteryLevelRange_data() {
    // Tests 100 and 101 as the two sides of the upper limit, and 255 as the largest value a byte
    // can carry.
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("100") << 100 << true;
    QTest::newRow("101") << 101 << false;
    QTest::newRow("255") << 255 << false;
}

// A level is a percentage: a report with any other value is refused and logged, and a listener
// keeps what it heard last.
void TestMouseApi::batteryLevelRange() {
    QFETCH(int, level);
    QFETCH(bool, taken);
    VirtualMouseFixture f;
    f.firmware().battery = level;
    auto api = f.api();
    // The warning has to be announced before the report that causes it. An announced message that
    // does not come fails the test, so this checks that the refusal is logged as well as keeping
    // the output quiet.
    const QRegularExpression logged(QStringLiteral("^Bad battery report, level %1 out of 0-100").arg(level));
    if (!taken)
        QTest::ignoreMessage(QtWarningMsg, logged);
    const auto battery = await(api->getBatteryInfo());
    QCOMPARE(battery.ok(), taken);
    if (taken)
        QCOMPARE(battery->battery_value, level);

    std::optional<int> heard;
    api->addListener(QStringLiteral("battery"), [&](const Notification &n) { heard = n.battery; });
    // First a good level of 42, so that there is something to keep. The listener then gets the
    // row's level: 100 replaces the 42, while 101 is dropped and 42 remains. The refused report
    // logs again, which is why the warning is announced a second time.
    f.device->emitReportNow(f.firmware().changeBattery(42, false));
    if (!taken)
        QTest::ignoreMessage(QtWarningMsg, logged);
    f.device->emitReportNow(f.firmware().changeBattery(level, false));
    QCOMPARE(heard, std::optional<int>(taken ? level : 42));
}

void TestMouseApi::batteryQueryCancelled_data() {
    QTest::addColumn<QString>("gone");
    QTest::newRow("mouse unplugged and released") << QStringLiteral("device");
    QTest::newRow("channels reset") << QStringLiteral("channels");
    QTest::newRow("command set deleted") << QStringLiteral("api");
}

// A battery query whose request waits for its reply when the device, the channels or the command
// set go ends as cancelled instead of staying suspended.
void TestMouseApi::batteryQueryCancelled() {
    // Each row removes a different part from under the suspended query. The outcome is held by
    // shared ownership outside the command set, so it can still be read after the command set has
    // been deleted.
    QFETCH(QString, gone);
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    auto outcome = trackBattery(api->getBatteryInfo());
    // The removal must hit a query that is already waiting for its reply. Without this wait the
    // request might still be in the queue, and a different case would be tested.
    QTRY_COMPARE(f.device->written().size(), 1);
    QVERIFY(!outcome->has_value());

    if (gone == QLatin1String("device")) {
        f.hid.unplug(f.device);
        HidRegistry::instance().release(f.device);
    } else if (gone == QLatin1String("channels")) {
        CommandChannel::resetAll();
    } else {
        api.reset();
    }
    // The end may arrive through the event loop, hence the wait. The kind must be Cancelled, which
    // a query that merely ran into its time-out would not show.
    QTRY_VERIFY(outcome->has_value());
    QVERIFY((*outcome)->failedAs(Failure::Kind::Cancelled));
}

// A mouse that never answers: reads give their fallback after the reply time-out, and a write is
// not an error.
void TestMouseApi::silentMouseYieldsEmptyReplies() {
    VirtualMouseFixture f;
    f.device->silent = true;
    auto api = f.api();
    // Both commands are started before either is awaited, so the write is queued while the version
    // query is still without a reply. The two frames at the end show that an unanswered command
    // does not keep the next one from going out.
    auto version = api->getVersionInfo();
    auto written = api->setMouseConfigData(kSettings);
    QCOMPARE(await(std::move(version)).version, QStringLiteral("0.0.0"));
    QVERIFY(await(std::move(written)).ok());
    QCOMPARE(f.frames().size(), 2);
}

// The handle behind the channel is bound to no device: every read fails at once.
void TestMouseApi::channelFailure() {
    VirtualMouseFixture f;
    auto api = f.api();
    api->addListener(QStringLiteral("statu"), [](const Notification &) {});
    // The fixture's device stays plugged in, but the command set now points at a path that belongs
    // to no device. The final check on the device's written frames confirms that nothing reaches
    // it by the old path.
    api->api.refresh(QStringLiteral("virtual:gone"));

    QCOMPARE(await(api->getConnectStatus()), 0);
    QCOMPARE(await(api->getVersionInfo()).version, QStringLiteral("0.0.0"));
    QVERIFY(!await(api->getMouseKeys()));
    QVERIFY(!await(api->getMouseConfigInfo()));
    QVERIFY(!await(api->getBatteryInfo()));
    // The battery query has failed before any answer could come, and its listener must be gone on
    // this path too, leaving the one the test added.
    QCOMPARE(api->onListeners.size(), 1);
    QCOMPARE(api->onListeners.first().name, QStringLiteral("statu"));

    // Here the writes do report an error, unlike those to a silent mouse: a frame that could not
    // be sent is a failure, while a settings frame that was sent and not answered is not.
    QVERIFY(!await(api->setMouseConfigData(kSettings)).ok());
    QVERIFY(!await(api->setMouseKeys(kSixKeys)).ok());
    QVERIFY(!await(api->resetAllMouseKeys()).ok());
    QVERIFY(!await(api->setLightMode(3)).ok());
    QVERIFY(f.device->written().isEmpty());
}

QTEST_GUILESS_MAIN(TestMouseApi)
#include "test_mouseapi.moc"
