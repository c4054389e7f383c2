// Random byte strings against every parser of device input: notifications, command replies and
// report descriptors. The seed is fixed and printed; KV20_TEST_SEED=<n> replays another one.

#include "device/platform/ReportDescriptor.h"
#include "protocol/MouseApi.h"
#include "protocol/Notification.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

using namespace kv20;

namespace {

// The range extends past the 55 bytes a configuration reply needs, so lengths 55 to 64 produce
// full records and shorter ones test the refusal.
constexpr int kMaxLength = 64;
constexpr int kPerLength = 400;

// The variable is read as a decimal number, the same form in which initTestCase() prints the seed.
// If it is unset, not a number or too large for 32 bits, ok stays false and the fixed seed is
// used.
quint32 baseSeed() {
    bool ok = false;
    const quint32 fromEnv = qEnvironmentVariable("KV20_TEST_SEED").toUInt(&ok);
    return ok ? fromEnv : 0x4B563230u;
}

using Overlay = QList<std::pair<int, int>>;

// Bytes the parsers branch on, placed where they look, so that random tails reach deep branches.
const QList<Overlay> kOverlays{
    {{0, 170}, {1, 250}},
    {{0, 170}, {1, 250}, {8, 16}},
    {{0, 170}, {1, 250}, {8, 17}},
    {{0, 170}, {1, 48}},
    {{0, 170}, {1, 237}},
    {{0, 19}, {1, 226}},
    {{0, 170}, {1, 8}},
    {{13, 0}, {14, 0}, {15, 0}},
    {{13, 255}, {14, 255}, {15, 255}},
    {{0, 170}, {1, 250}, {2, 170}, {3, 250}, {4, 170}, {5, 250}, {6, 170}, {7, 250}},
};

// Byte values with a meaning somewhere in the protocol, and the edges of the ranges that are read.
const QList<int> kInteresting{0,  1,  2,  3,  8,    14,   15,  16,  17,  18,  19,  47,
                              48, 49, 57, 58, 0x50, 0xC3, 170, 226, 237, 250, 254, 255};

// A heap copy of exactly the sample's size, seen through a QByteArray that does not own it: no
// terminator or spare capacity follows the last byte, so a sanitizer reports any read past it.
// Moving one keeps the heap block, so the view stays valid.
class ExactBytes {
public:
    ExactBytes() = default;
    explicit ExactBytes(const QByteArray &source) : m_storage(new char[std::size_t(source.size())]) {
        // An empty source may have no data to copy from, so memcpy is skipped; the zero-length
        // allocation itself is allowed.
        if (!source.isEmpty())
            std::memcpy(m_storage.get(), source.constData(), std::size_t(source.size()));
        // fromRawData() makes no copy, so the view is valid only while m_storage holds this block.
        m_view = QByteArray::fromRawData(m_storage.get(), source.size());
    }
    const QByteArray &bytes() const { return m_view; }

private:
    std::unique_ptr<char[]> m_storage;
    QByteArray m_view;
};

// Samples of every length 0..64, kPerLength of each: uniformly random bytes, bytes drawn from the
// interesting values, and either of those under one of the overlays.
class Samples {
public:
    Samples(quint32 seed, int perLength = kPerLength) : m_rng(seed), m_perLength(perLength) {}

    // Walks the lengths from 0 upwards with m_perLength samples each and returns false once
    // kMaxLength is passed. The index starts at -1, so the first call yields sample 0 of length 0.
    bool next() {
        if (++m_index >= m_perLength) {
            m_index = 0;
            ++m_length;
        }
        if (m_length > kMaxLength)
            return false;
        QByteArray sample(m_length, '\0');
        // The index modulo 4 selects the kind of sample: 0 is random, 1 draws from the interesting
        // values, and 2 and 3 are the same two with an overlay on top.
        const bool interesting = m_index % 2;
        for (char &b : sample)
            b = char(interesting ? kInteresting[m_rng.bounded(int(kInteresting.size()))] : m_rng.bounded(256));
        if (m_index % 4 >= 2) {
            // Overlay positions past the end are dropped, so a short sample gets only the start of
            // a pattern: with 5 bytes, {0,170} {1,250} {8,16} leaves just 170,250.
            for (const auto &[i, v] : kOverlays[m_rng.bounded(int(kOverlays.size()))])
                if (i < sample.size())
                    sample[i] = char(v);
        }
        // This frees the previous sample's block. A QByteArray copied from bytes() still points
        // into that block and must not be used after the next call.
        m_exact = ExactBytes(sample);
        return true;
    }
    const QByteArray &bytes() const { return m_exact.bytes(); }
    QString describe() const {
        return QStringLiteral("%1 bytes: %2").arg(bytes().size()).arg(QString::fromLatin1(bytes().toHex(' ')));
    }
    // With 65 lengths, since 0 is included, and 400 samples of each, this gives 26000.
    int count() const { return (kMaxLength + 1) * m_perLength; }

private:
    QRandomGenerator m_rng;
    int m_perLength;
    int m_length = 0;
    int m_index = -1;
    // A plain member rather than an optional: g++ 12 at -O3 (the Release build) takes the
    // optional's disengaged state for uninitialised memory and warns (-Wmaybe-uninitialized).
    ExactBytes m_exact; // empty until the first next()
};

// Returns the byte as 0 to 255, never negative, or nothing if the sample ends before position i.
// The tests build their expected values from this, so a missing byte stays distinct from a zero
// one.
std::optional<int> byteAt(const QByteArray &s, int i) {
    if (i < s.size())
        return quint8(s[i]);
    return std::nullopt;
}

// Turns both sides of a comparison into text, so a failure prints readable values and "absent"
// cannot be confused with a number.
QString text(const std::optional<int> &v) {
    return v ? QString::number(*v) : QStringLiteral("absent");
}

// Absence is passed through, and 0 becomes -1 just as the notification parser is expected to
// report it.
std::optional<int> minusOne(const std::optional<int> &v) {
    return v ? std::optional<int>(*v - 1) : std::nullopt;
}

// Both numbers are decimal, so page 0xFF01 with usage 16 reads "65281/16".
QString textOf(const HidCollection &c) {
    return QStringLiteral("%1/%2").arg(c.usagePage).arg(c.usage);
}

QStringList textOf(const QList<HidCollection> &list) {
    QStringList out;
    for (const auto &c : list)
        out.append(textOf(c));
    return out;
}

// The record parseConfig() must return for a reply whose bytes 13 to 15 are all 0 or all 255. It
// is built once, on first use.
const MouseConfig &blankRecord() {
    static const MouseConfig blank = [] {
        MouseConfig c;
        const std::pair<const char *, int> values[] = {
            {"light_mode", 0},     {"report_rate", 3},   {"dpi_index", 2},      {"dpi_flag", 6},
            {"dpi_count", 6},      {"dpi1_value", 800},  {"dpi2_value", 1600},  {"dpi3_value", 2400},
            {"dpi4_value", 3200},  {"dpi5_value", 5000}, {"dpi6_value", 12000}, {"scroll_flag", 0},
            {"lod_value", 1},      {"sensor_flag", 53},  {"key_respond", 8},    {"sleep_light", 10},
            {"highspeed_mode", 0}, {"wakeup_flag", 1},   {"move_light_flag", 1}};
        for (const auto &[name, v] : values)
            *c.field(QLatin1String(name)) = v;
        return c;
    }();
    return blank;
}

// The vendor interface's descriptor as the mouse reports it: one application collection on page
// 0xFF01, usage 16, with report id 6.
const QByteArray kVendorDescriptor = QByteArray::fromHex("0601ff0910a1018506150026ff00750895400901810209019102c0");

// A descriptor assembled from real item shapes (with junk mixed in), so that nesting, long items,
// four-byte usages and report ids all occur.
QByteArray randomDescriptor(QRandomGenerator &rng) {
    QByteArray d;
    // The upper bound is exclusive, so a descriptor has 1 to 23 items.
    const int items = rng.bounded(1, 24);
    auto any = [&] { return char(rng.bounded(256)); };
    for (int n = 0; n < items; ++n) {
        // Cases 0 to 11 build items and the remaining two values fall to default. The low two bits
        // of a short item's prefix give its data size, with code 3 meaning four bytes: 0x05 takes
        // one byte, 0x06 two and 0x07 four.
        switch (rng.bounded(14)) {
        case 0:
            d += char(0x05);
            d += any();
            break; // usage page, 1 byte
        case 1:
            d += char(0x06);
            d += any();
            d += any();
            break; // usage page, 2 bytes
        case 2:
            d += char(0x07);
            for (int i = 0; i < 4; ++i)
                d += any();
            break; // usage page, 4 bytes
        case 3:
            d += char(0x09);
            d += any();
            break; // usage
        case 4:
            d += char(0x0A);
            d += any();
            d += any();
            break;
        case 5:
            // In a four-byte usage the upper 16 bits hold a usage page and the lower 16 the usage,
            // so a single item can carry both.
            d += char(0x0B);
            for (int i = 0; i < 4; ++i)
                d += any();
            break; // extended usage
        case 6:
        case 7:
            d += char(0xA1);
            // The type is drawn from 0 to 2, where 1 is an application collection, so the other
            // two types occur as well.
            d += char(rng.bounded(3));
            break; // collection
        case 8:
            // Nothing matches this to an open collection, so the parser also meets surplus ends
            // and collections that are never closed.
            d += char(0xC0);
            break; // end collection
        case 9:
            d += char(0x85);
            d += any();
            break; // report id
        case 10:
            d += QByteArray::fromHex("75089540810291");
            d += any();
            break;
        case 11: { // long item
            // A long item is 0xFE, a size byte, a tag byte and then that many data bytes. A size
            // of 0 is included, in which case the tag comes last.
            const int size = rng.bounded(5);
            d += char(0xFE);
            d += char(size);
            d += any();
            for (int i = 0; i < size; ++i)
                d += any();
            break;
        }
        default:
            // A stray byte may be taken for an item prefix, in which case it swallows the start of
            // what follows and shifts the later item boundaries.
            d += any();
            break;
        }
    }
    // One descriptor in three is cut at a random length from 0 to its full size, often in the
    // middle of an item.
    if (rng.bounded(3) == 0)
        d.truncate(rng.bounded(int(d.size()) + 1));
    return d;
}

} // namespace

// Reports the sample before the comparison that failed on it.
#define EXPECT_EQ(actual, expected)                                                                                    \
    do {                                                                                                               \
        if (!((actual) == (expected))) {                                                                               \
            qWarning().noquote() << "sample" << samples.describe();                                                    \
            QCOMPARE(actual, expected);                                                                                \
        }                                                                                                              \
    } while (false)
// Both macros need a variable named samples in scope, and both leave the calling function on
// failure, so they belong directly in a test body.
#define EXPECT(condition) QVERIFY2(condition, qPrintable(samples.describe()))

class TestParsersRandom : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void notification();
    void version();
    void connectStatus();
    void keys();
    void config();
    void validateDpiValue();
    void reportDescriptor();

private:
    // Each test passes its own numbers and so gets its own random sequence, whichever other tests
    // run. Running one test alone therefore replays the same samples. The unsigned arithmetic
    // wraps for large seeds.
    quint32 seedFor(int test) const { return m_seed + quint32(test) * 7919u; }
    quint32 m_seed = 0;
};

void TestParsersRandom::initTestCase() {
    // Qt Test calls this before the first test function, so the seed is set before any call of
    // seedFor().
    m_seed = baseSeed();
    qInfo("seed %u (set KV20_TEST_SEED to replay another)", m_seed);
}

void TestParsersRandom::notification() {
    Samples samples(seedFor(1));
    int recognised = 0;
    while (samples.next()) {
        const QByteArray &s = samples.bytes();
        // An empty optional equals no number, so samples too short for a byte simply fail the
        // conditions below.
        const auto b0 = byteAt(s, 0), b1 = byteAt(s, 1), b8 = byteAt(s, 8);
        QString name;
        if (b0 == 170 && b1 == 250 && b8 == 16)
            name = QStringLiteral("statu");
        else if (b0 == 170 && b1 == 250 && b8 == 17)
            name = QStringLiteral("mouse_light");
        else if (b0 == 170 && b1 == 48 && (!b8 || *b8 <= Notification::kMaxBattery))
            name = QStringLiteral("battery"); // a level that is not a percentage is refused
        else if (b0 == 170 && b1 == 237)
            name = QStringLiteral("mouse_status");
        else if (b0 == 19 && b1 == 226)
            name = QStringLiteral("match");

        const auto n = Notification::parse(s);
        // An empty name stands for "not recognised", which lets one comparison cover both the
        // decision and the name.
        EXPECT_EQ(n ? n->name : QString(), name);
        if (!n)
            continue;
        ++recognised;
        const bool statu = name == QLatin1String("statu");
        // From here each field is checked for every kind, so a field that does not belong to the
        // recognised kind must be absent, not just ignored.
        EXPECT_EQ(text(n->dpi), text(statu ? minusOne(byteAt(s, 9)) : std::nullopt));
        EXPECT_EQ(text(n->reportRate), text(statu ? minusOne(byteAt(s, 10)) : std::nullopt));
        EXPECT_EQ(text(n->light), text(name == QLatin1String("mouse_light") ? byteAt(s, 9) : std::nullopt));
        EXPECT_EQ(text(n->battery), text(name == QLatin1String("battery") ? byteAt(s, 8) : std::nullopt));
        EXPECT_EQ(text(n->charge_flag), text(name == QLatin1String("battery") ? byteAt(s, 9) : std::nullopt));
        EXPECT_EQ(text(n->mouse_status), text(name == QLatin1String("mouse_status") ? byteAt(s, 8) : std::nullopt));
    }
    // The overlays make sure every kind was seen many times, not just the "nothing" answer.
    QVERIFY2(recognised > samples.count() / 10, qPrintable(QString::number(recognised)));
}

void TestParsersRandom::version() {
    Samples samples(seedFor(2));
    // The fixed shape of three single digits with dots between them puts the digits at positions
    // 0, 2 and 4, which the loop relies on.
    static const QRegularExpression shape(QStringLiteral("^[0-9]\\.[0-9]\\.[0-9]$"));
    while (samples.next()) {
        const QByteArray &s = samples.bytes();
        const QString v = MouseApi::parseVersion(s);
        EXPECT(shape.match(v).hasMatch());
        for (int i = 0; i < 3; ++i) {
            // The digits come from bytes 23 to 25. A missing byte or one that is not an ASCII
            // digit counts as '0', so '1', 'x' and then the end of the sample gives "1.0.0".
            const auto b = byteAt(s, 23 + i);
            const QChar expected = b && *b >= '0' && *b <= '9' ? QChar(*b) : QLatin1Char('0');
            EXPECT_EQ(v.at(2 * i), expected);
        }
    }
}

void TestParsersRandom::connectStatus() {
    Samples samples(seedFor(3));
    while (samples.next()) {
        const QByteArray &s = samples.bytes();
        // No prefix is required here: byte 8 alone decides, and a reply too short to have it
        // counts as 0.
        EXPECT_EQ(MouseApi::parseConnectStatus(s), byteAt(s, 8).value_or(0));
    }
}

void TestParsersRandom::keys() {
    Samples samples(seedFor(4));
    while (samples.next()) {
        const QByteArray &s = samples.bytes();
        // Only the prefix decides whether there is a result; even the two bytes 170,8 alone must
        // give six keys.
        const bool keyReply = byteAt(s, 0) == 170 && byteAt(s, 1) == 8;
        const auto keys = MouseApi::parseKeys(s);
        EXPECT_EQ(keys.has_value(), keyReply);
        if (!keys)
            continue;
        EXPECT_EQ(keys->size(), 6);
        for (int i = 0; i < 6; ++i) {
            const MouseKey &k = keys->at(i);
            EXPECT_EQ(k.index, i);
            EXPECT_EQ(k.keyValue, i);
            EXPECT(k.keyName.isEmpty() && k.lang.isEmpty());
            const int values[4] = {k.action.type, k.action.code1, k.action.code2, k.action.code3};
            for (int j = 0; j < 4; ++j) {
                EXPECT(values[j] >= 0 && values[j] <= 255);
                // Key i starts at byte 8 + 4 * i, so the last value of key 5 is byte 31. Values
                // past the end of a cut reply are checked only for their range.
                if (const auto b = byteAt(s, 8 + 4 * i + j))
                    EXPECT_EQ(values[j], *b);
            }
        }
    }
}

void TestParsersRandom::config() {
    Samples samples(seedFor(5));
    int blanks = 0, records = 0;
    while (samples.next()) {
        const QByteArray &s = samples.bytes();
        const auto config = MouseApi::parseConfig(s);
        // Byte 54 is the last one read, so 55 bytes is the shortest reply that gives a record,
        // whatever its first bytes are.
        EXPECT_EQ(config.has_value(), s.size() >= 55);
        if (!config)
            continue;
        for (auto dpi : {config->dpi1_value, config->dpi2_value, config->dpi3_value, config->dpi4_value,
                         config->dpi5_value, config->dpi6_value})
            EXPECT(dpi && *dpi >= 50 && *dpi <= 50000);

        const auto at = [&](int i) { return int(quint8(s[i])); };
        // Only bytes 13 to 15 decide: the whole first DPI value and the low byte of the second.
        // With 0, 0, 5 the reply is not blank, and the first level is clamped to 50 instead.
        const bool blank =
            (at(13) == 0 && at(14) == 0 && at(15) == 0) || (at(13) == 255 && at(14) == 255 && at(15) == 255);
        if (blank) {
            ++blanks;
            // The JSON text compares all serialised fields at once and shows that the rest of the
            // reply has no influence on a blank record.
            EXPECT_EQ(config->toJsonText(), blankRecord().toJsonText());
            continue;
        }
        ++records;
        EXPECT_EQ(text(config->light_mode), text(at(9)));
        EXPECT_EQ(text(config->report_rate), text(at(10) - 1));
        EXPECT_EQ(text(config->dpi_count), text(at(11)));
        EXPECT_EQ(text(config->dpi_flag), text(at(11)));
        // Reply levels 0 and 1 both become index 0, unlike the report rate above, where 0 becomes
        // -1.
        EXPECT_EQ(text(config->dpi_index), text(std::max(at(12) - 1, 0)));
        // Byte 54 holds two values, the wakeup flag in its upper four bits and the light flag in
        // its lower four: 0x31 gives 3 and 1.
        EXPECT_EQ(text(config->wakeup_flag), text(at(54) >> 4));
        EXPECT_EQ(text(config->move_light_flag), text(at(54) & 15));

        // Written back, the record lands one position later than it was read: frame position k+1
        // carries reply byte k, except where the read changed the value (level 0, DPI clamping).
        const QByteArray frame = CommandChannel::buildFrame(MouseApi::configWrite(*config));
        const auto out = [&](int position) { return int(quint8(frame[position])); };
        // For these bytes the write must undo the read exactly: the rate gets its one added back
        // and the two halves of byte 54 are joined again.
        for (int k : {9, 10, 11, 48, 49, 50, 51, 52, 53, 54})
            EXPECT_EQ(out(k + 1), at(k));
        // Since the read maps 0 and 1 to the same index, a reply level of 0 is written back as 1.
        EXPECT_EQ(out(13), std::max(at(12), 1));
        for (int level = 0; level < 6; ++level) {
            // The low byte comes first: 32 and 3 make 32 + 3 * 256 = 800. A raw 65535 is written
            // back as 50000, so both of its bytes may change.
            const int raw = at(13 + 2 * level) + 256 * at(14 + 2 * level);
            const int kept = std::clamp(raw, 50, 50000);
            EXPECT_EQ(out(14 + 2 * level) + 256 * out(15 + 2 * level), kept);
        }
        // The six DPI values fill positions 14 to 25 and the next carried byte lands at 49, so
        // everything between must be zero.
        for (int position = 26; position <= 48; ++position)
            EXPECT_EQ(out(position), 0);
    }
    // The checks above prove something only if both branches were taken often, so the test fails
    // when the samples miss either one.
    QVERIFY(blanks > 100);
    QVERIFY(records > 1000);
}

void TestParsersRandom::validateDpiValue() {
    QRandomGenerator rng(seedFor(6));
    // NaN compares false with both limits and 1e300 or an infinity does not fit an int, so the
    // limits have to be applied before the conversion.
    const double oddValues[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                -0.0,
                                49.999,
                                50,
                                50000,
                                50000.5,
                                1e300};
    for (double v : oddValues) {
        const int r = MouseApi::validateDpiValue(v);
        QVERIFY2(r >= 50 && r <= 50000, qPrintable(QString::number(v)));
    }
    QCOMPARE(MouseApi::validateDpiValue(std::nan("")), 50);
    for (int n = 0; n < 20000; ++n) {
        // The values run from -10000 to just below 110000, which reaches well past both limits of
        // 50 and 50000.
        const double a = rng.bounded(120000.0) - 10000.0;
        const double b = rng.bounded(120000.0) - 10000.0;
        const int ra = MouseApi::validateDpiValue(a), rb = MouseApi::validateDpiValue(b);
        QVERIFY2(ra >= 50 && ra <= 50000, qPrintable(QString::number(a)));
        // Clamping keeps the order of its inputs.
        QVERIFY2((a <= b) ? ra <= rb : ra >= rb, qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
        // Whole numbers inside the range must come back unchanged. The cast drops the fraction, so
        // 799.6 tests 799.
        const int whole = int(a);
        if (whole >= 50 && whole <= 50000)
            QCOMPARE(MouseApi::validateDpiValue(whole), whole);
    }
}

void TestParsersRandom::reportDescriptor() {
    QRandomGenerator rng(seedFor(7));
    // Uses 100 samples per length instead of 400, because every sample is parsed again below at
    // each shorter length.
    Samples samples(seedFor(8), 100);
    // The temporary ExactBytes lives until the end of this statement, so its view stays valid for
    // the whole parse.
    const ReportDescriptorSummary vendor = parseReportDescriptor(ExactBytes(kVendorDescriptor).bytes());
    QCOMPARE(textOf(vendor.collections), QStringList{"65281/16"});
    QVERIFY(vendor.usesReportIds);

    int withCollections = 0;
    while (samples.next()) {
        // Alternate plain random bytes with descriptors built from item shapes.
        const QByteArray source = rng.bounded(2) ? QByteArray(samples.bytes()) : randomDescriptor(rng);
        const ExactBytes exact(source);
        const QByteArray &d = exact.bytes();
        const ReportDescriptorSummary summary = parseReportDescriptor(d);
        const QString context = QString::fromLatin1(source.toHex(' '));

        int collectionItems = 0;
        bool reportIdItem = false;
        for (char c : source) {
            // Counts every byte that could be a collection prefix, with the size bits masked off:
            // 0xA1 & 0xFC is 0xA0. Data bytes can match too, so this is an upper limit and not the
            // expected number.
            collectionItems += (quint8(c) & 0xFC) == 0xA0;
            reportIdItem |= (quint8(c) & 0xFC) == 0x84;
        }
        QVERIFY2(summary.collections.size() <= collectionItems, qPrintable(context));
        QVERIFY2(!summary.usesReportIds || reportIdItem, qPrintable(context));
        withCollections += !summary.collections.isEmpty();
        for (const HidCollection &c : summary.collections) {
            // Both numbers must fit in 16 bits even though the descriptors contain items with four
            // data bytes.
            QVERIFY2(c.usagePage >= 0 && c.usagePage <= 0xFFFF,
                     qPrintable(textOf(c) + QLatin1String(" in ") + context));
            QVERIFY2(c.usage >= 0 && c.usage <= 0xFFFF, qPrintable(textOf(c) + QLatin1String(" in ") + context));
        }

        // The walk only ever looks at whole items: a cut descriptor yields a prefix of the full result.
        const QStringList full = textOf(summary.collections);
        for (int cut = 0; cut < source.size(); ++cut) {
            const ExactBytes part(source.left(cut));
            const ReportDescriptorSummary partial = parseReportDescriptor(part.bytes());
            const QStringList got = textOf(partial.collections);
            // mid() returns fewer entries when the full list is shorter, so this also fails if the
            // cut descriptor yields more collections than the whole one.
            QVERIFY2(full.mid(0, got.size()) == got,
                     qPrintable(QStringLiteral("cut at %1 of %2").arg(cut).arg(context)));
            // A report id found in a part must also be found in the whole; the reverse need not
            // hold, as the cut may come before it.
            QVERIFY2(!partial.usesReportIds || summary.usesReportIds, qPrintable(context));
        }

        // Whatever follows a complete descriptor cannot change what was read before it.
        const ExactBytes joined(kVendorDescriptor + source);
        // The vendor descriptor ends on an item boundary, so the random tail starts with a fresh
        // item. It may add collections after the first but not alter it.
        const ReportDescriptorSummary after = parseReportDescriptor(joined.bytes());
        QVERIFY2(!after.collections.isEmpty() && textOf(after.collections.first()) == QLatin1String("65281/16"),
                 qPrintable(context));
        QVERIFY(after.usesReportIds);
    }
    // Guards against a run in which the loop passes only because hardly any descriptor gave a
    // collection.
    QVERIFY(withCollections > 100);
}

QTEST_GUILESS_MAIN(TestParsersRandom)
#include "test_parsers_random.moc"
