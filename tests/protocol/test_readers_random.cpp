// Random and damaged texts against the readers of stored profile lists, stored macro lists and
// imported profile files. Samples are random bytes, truncations, byte flips and token swaps of
// valid texts, values of the wrong type put anywhere in a valid tree, huge numbers and deep
// nesting. The seed is fixed and printed; KV20_TEST_SEED=<n> replays another one.

#include "profiles/ProfileFile.h"
#include "protocol/Macro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

using namespace kv20;

namespace {

// Each of the three tests draws this many samples. The minimum number of successful imports in
// profileImport is derived from it, so changing it moves that limit too.
constexpr int kSamples = 1000;

// The variable is read as a decimal number, the form in which the seed is printed. Unset, empty or
// unreadable text leaves ok false and gives the fixed seed. Since ok decides and not the value, 0
// is a usable seed.
quint32 baseSeed() {
    bool ok = false;
    const quint32 fromEnv = qEnvironmentVariable("KV20_TEST_SEED").toUInt(&ok);
    return ok ? fromEnv : 0x5256u;
}

const QString kCable = QStringLiteral("Gaming Mouse KV20");

// The profile is deliberately incomplete: five buttons and no dpi_count, which the list reader
// must accept. profileImport fills both in again before it exports the profile.
Profile customProfile() {
    Profile p = Profile::builtIn();
    // Typographic quotation marks: the ASCII one is no character of a name.
    p.name = QStringLiteral("Tir « précis » 射击");
    p.active = false;
    p.mouseKeys[3] = MouseKey{3, 3, QStringLiteral("Combo"), QStringLiteral("Combo"), 112, 1, 0, 4};
    p.mouseKeys[4] = MouseKey{4, 4, QStringLiteral("Ctrl + C"), QStringLiteral("Ctrl + C"), 16, 1, 6, 0};
    p.defaultConfig.light_mode = 2;
    p.defaultConfig.dpi_count.reset();
    // Indices 3 and 4 are assigned above, so five is the smallest size that keeps both changed
    // buttons.
    p.mouseKeys.resize(5);
    return p;
}

// The actions cover the three states of webCode: a text such as "2", a number such as 2, and none
// at all. The last macro has an empty name and no actions.
MacroList sampleMacros() {
    auto action = [](const char *id, int type, std::optional<QJsonValue> webCode, const char *act,
                     std::optional<int> delay = std::nullopt) {
        return MacroAction{QString::fromLatin1(id), type, webCode, QString::fromLatin1(act), delay};
    };
    return {
        Macro{QStringLiteral("Clicks"),
              2,
              {action("7d1f3c2a-4b5e-4f60-8a71-92b3c4d5e6f7", 3, QJsonValue(QStringLiteral("2")), "mousedown"),
               action("0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d", 2, std::nullopt, "time", 16000),
               action("1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e", 3, QJsonValue(2), "mouseup")}},
        Macro{QStringLiteral("未命名"),
              4,
              {action("2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f", 1, QJsonValue(QStringLiteral("ShiftLeft")), "keydown"),
               action("3d4e5f6a-7b8c-4d9e-8f0a-2b3c4d5e6f7a", 2, std::nullopt, "", 37),
               action("4e5f6a7b-8c9d-4e0f-9a1b-3c4d5e6f7a8b", 1, QJsonValue(QStringLiteral("ShiftLeft")), "keyup")}},
        Macro{QString(), 0, {}}};
}

// Values put where the readers expect something else.
// clang-format off
const QList<QByteArray> kOddValues{
    "null", "true", "false", "0", "-1", "2147483647", "2147483648", "-2147483649", "9007199254740993", "1.5",
    "-0.0", "1e308", "1e-308", "\"\"", "\"2\"", "\"x\\u0000y\"", "[]", "[1]", "{}", "{\"name\":\"x\"}",
    "\"\\ud800\"", "\" padded \"", "\"\\t\\n\""};
// These are spliced in as raw text and need not parse: 1e309 is beyond the range of a double, and
// the last one is one below the smallest 64-bit integer. Entries of kOddValues are also parsed by
// oddValue, so those must stay valid JSON.
const QList<QByteArray> kHugeNumbers{"1e309", "-1e309", "123456789012345678901234567890", "1e99999",
                                     "0.0000000000000000000000000000000001", "-9223372036854775809"};
// clang-format on
const QByteArray kJsonBytes = "{}[]\",:\\0123456789-+.eEtrufalsn ";

// Every random choice comes from the single generator m_rng, so a sample depends on the seed and
// on all draws before it. Adding, removing or reordering a draw changes every later sample for the
// same seed.
class Mutator {
public:
    explicit Mutator(quint32 seed) : m_rng(seed) {}

    // The result lies in 0 to n - 1. For n of zero or less it is 0 and nothing is drawn, so a
    // caller that indexes with it must still know that its container is not empty.
    int below(int n) { return n <= 0 ? 0 : int(m_rng.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }

    // The length is 0 to 299, so an empty sample is possible. The alphabet is chosen once per
    // sample: bytes that occur in JSON get further into a parser than arbitrary ones do.
    QByteArray randomBytes() {
        QByteArray bytes(below(300), '\0');
        const bool jsonish = chance(60);
        for (char &c : bytes)
            c = jsonish ? kJsonBytes[below(kJsonBytes.size())] : char(below(256));
        return bytes;
    }

    // At least one byte is lost from a non-empty text, because below stops at size - 1. The cut
    // counts bytes and may fall inside a UTF-8 sequence; "[]" becomes "[" or nothing.
    QByteArray truncated(const QByteArray &text) { return text.left(below(text.size())); }

    QByteArray flipped(QByteArray text) {
        // One to four edits are made. The position is drawn anew each time because removals and
        // insertions change the size, and the loop ends early if a removal has emptied the text.
        for (int n = 1 + below(4); n > 0 && !text.isEmpty(); --n) {
            const int at = below(text.size());
            switch (below(4)) {
            case 0:
                text[at] = char(below(256));
                break;
            case 1:
                text[at] = kJsonBytes[below(kJsonBytes.size())];
                break;
            case 2:
                text.remove(at, 1 + below(8));
                break;
            default:
                // A piece of 1 to 16 bytes from elsewhere in the text is repeated here, which can
                // double keys, brackets or quotes. Near the end mid returns a shorter piece.
                text.insert(at, text.mid(below(text.size()), 1 + below(16)));
            }
        }
        return text;
    }

    // One number of the text replaced by a huge or odd one.
    QByteArray numberSwapped(const QByteArray &text) {
        // This matches digit runs anywhere, also inside strings and ids, and 1.5 counts as two
        // numbers. A swap can therefore break the syntax as well as change a value.
        static const QRegularExpression number(QStringLiteral("-?\\d+"));
        // Match positions count UTF-16 units, so the cutting is done on the QString and not on the
        // bytes, where non-ASCII names would shift the offsets.
        const QString s = QString::fromUtf8(text);
        QList<QRegularExpressionMatch> matches;
        for (auto it = number.globalMatch(s); it.hasNext();)
            matches.append(it.next());
        if (matches.isEmpty())
            return text;
        const auto &m = matches[below(matches.size())];
        const QByteArray replacement =
            chance(50) ? kHugeNumbers[below(kHugeNumbers.size())] : kOddValues[below(kOddValues.size())];
        return (s.left(m.capturedStart()) + QString::fromUtf8(replacement) + s.mid(m.capturedEnd())).toUtf8();
    }

    QByteArray nested() {
        // The middle depths lie around 1024, where Qt's JSON parser stops with a nesting error;
        // 4000 is far past it.
        static const QList<int> depths{2, 64, 1023, 1024, 1025, 4000};
        const int depth = depths[below(depths.size())];
        QByteArray open, close;
        const bool objects = chance(50);
        // Openers and closers grow together, so the text is balanced until it is truncated. Depth
        // 2 with arrays around 0 gives [[0]].
        for (int i = 0; i < depth; ++i) {
            open += objects ? "{\"profileData\":" : "[";
            close += objects ? "}" : "]";
        }
        QByteArray text = open + (chance(50) ? "{}" : "0") + close;
        return chance(30) ? truncated(text) : text;
    }

    // A valid tree with one node replaced by a value of another kind, or removed.
    QByteArray treeSwapped(const QByteArray &validJson) {
        const QJsonDocument doc = QJsonDocument::fromJson(validJson);
        const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        // Depth 0 keeps a non-empty root from being replaced as a whole. An empty one, such as the
        // macro list "[]", still becomes an odd value, which may be a scalar.
        const QJsonValue changed = swapIn(root, 0);
        if (changed.isArray())
            return QJsonDocument(changed.toArray()).toJson(QJsonDocument::Compact);
        if (changed.isObject())
            return QJsonDocument(changed.toObject()).toJson(QJsonDocument::Compact);
        return jsonScalar(changed);
    }

    QByteArray next(const QList<QByteArray> &valid) {
        const QByteArray &seed = valid[below(valid.size())];
        // Flips and tree swaps get two of the eight cases each, the other four kinds one each.
        switch (below(8)) {
        case 0:
            return randomBytes();
        case 1:
            return truncated(seed);
        case 2:
        case 3:
            return flipped(seed);
        case 4:
            return numberSwapped(seed);
        case 5:
            return nested();
        default:
            return treeSwapped(seed);
        }
    }

private:
    // QJsonDocument takes only an array or object as its root, so the value is written inside an
    // array and the brackets are cut off: [1.5] gives 1.5. This relies on the compact form, which
    // adds no whitespace.
    static QByteArray jsonScalar(const QJsonValue &v) {
        const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    }

    QJsonValue oddValue() {
        const QByteArray text = "[" + kOddValues[below(kOddValues.size())] + "]";
        return QJsonDocument::fromJson(text).array().at(0);
    }

    // The walk follows one random path and changes one place on it. Qt's JSON containers are
    // values, so each level edits its own copy and returns it for the caller to store. Scalars are
    // always replaced; a container below the root is replaced whole in a quarter of cases, which
    // lets changes land at every level.
    QJsonValue swapIn(const QJsonValue &node, int depth) {
        const bool container = node.isArray() || node.isObject();
        if (!container || (depth > 0 && chance(25)))
            return oddValue();
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            if (array.isEmpty())
                return oddValue();
            const int at = below(array.size());
            // Removing an element shifts the later ones down, so this also tests lists that are
            // shorter than expected.
            if (chance(10))
                array.removeAt(at);
            else
                array[at] = swapIn(array[at], depth + 1);
            return array;
        }
        QJsonObject object = node.toObject();
        if (object.isEmpty())
            return oddValue();
        const QString key = object.keys()[below(object.size())];
        if (chance(15))
            object.remove(key);
        else
            object[key] = swapIn(object[key], depth + 1);
        return object;
    }

    QRandomGenerator m_rng;
};

// The sample as a failure message: its number, and its start with unprintable bytes as '?'.
QByteArray describe(int index, const QByteArray &sample) {
    QByteArray text = sample.left(160);
    for (char &c : text)
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            c = '?';
    // The byte count appears only when the sample was cut: one of 500 bytes shows its first 160
    // and then "... (500 bytes)".
    return "sample " + QByteArray::number(index) + ": " + text +
           (sample.size() > 160 ? "... (" + QByteArray::number(sample.size()) + " bytes)" : QByteArray());
}

// Fails the test with the sample in the message; the message is built only on failure.
#define CHECK_SAMPLE(condition)                                                                                        \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL((describe(i, sample) + " -- failed: " #condition).constData());                                      \
    } while (false)

// Unparsable text, a root that is no array, and "[]" all come out empty. profileListReader relies
// on this, since the reader must return no list in each of these cases.
QJsonArray arrayOrEmpty(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

} // namespace

// The tests seed their generators with m_seed, m_seed + 1 and m_seed + 2, so each one replays the
// same samples when it is run alone.
class TestReadersRandom : public QObject {
    Q_OBJECT

    quint32 m_seed = 0;

private slots:
    // Qt Test calls this before the first test function, so m_seed is set by the time a Mutator is
    // built from it.
    void initTestCase() {
        m_seed = baseSeed();
        qInfo("seed %u (set KV20_TEST_SEED to replay another)", m_seed);
    }

    // Qt's own JSON parser serves as the reference: both it and the reader get the same text, and
    // the results must agree.
    void profileListReader() {
        const QList<QByteArray> valid{profileListToJsonText({Profile::builtIn()}).toUtf8(),
                                      profileListToJsonText({Profile::builtIn(), customProfile()}).toUtf8()};
        Mutator mutator(m_seed);
        for (int i = 0; i < kSamples; ++i) {
            // The decoded text, not these bytes, goes to both sides below. Decoding replaces
            // invalid UTF-8, so comparing against the raw bytes could give a different answer.
            const QByteArray sample = mutator.next(valid);
            // Stored texts arrive as text: most as UTF-8, some bytes taken one for one.
            const QString text = mutator.chance(80) ? QString::fromUtf8(sample) : QString::fromLatin1(sample);

            const auto list = profileListFromJsonText(text);
            const QJsonArray array = arrayOrEmpty(text);
            // Only a non-empty array makes a list, whatever its elements are: "[1]" must give one
            // profile, with no buttons and no settings fields.
            CHECK_SAMPLE(list.has_value() == !array.isEmpty());
            if (!list)
                continue;
            // Elements of the wrong type must not be dropped, otherwise the indices below would
            // pair profiles with the wrong stored records.
            CHECK_SAMPLE(list->size() == array.size());
            for (int p = 0; p < list->size(); ++p) {
                const QJsonObject stored = array[p].toObject();
                const QJsonValue keys = stored.value(QLatin1String("mouseKeys"));
                CHECK_SAMPLE((*list)[p].mouseKeys.size() == (keys.isArray() ? keys.toArray().size() : 0));
                // A settings field is there exactly when the stored record has a number for it.
                const QJsonObject config = stored.value(QLatin1String("defaultConfig")).toObject();
                // The loop runs over the field table, so a field added to it is checked here
                // without further work.
                for (const auto &field : MouseConfig::fields())
                    CHECK_SAMPLE(((*list)[p].defaultConfig.*field.member).has_value() ==
                                 config.value(QLatin1String(field.name)).isDouble());
            }
            // What is read is written back so that it reads the same.
            const QString rewritten = profileListToJsonText(*list);
            // The parsed lists are compared, not the texts, because values the reader did not take
            // over are missing from the rewritten text.
            CHECK_SAMPLE(profileListFromJsonText(rewritten) == list);
        }
    }

    void macroListReader() {
        // Unlike the profile list, an empty macro list is valid: "[]" must give a list with no
        // macros, which is why the check below asks for isArray and not for a non-empty array.
        const QList<QByteArray> valid{macroListToJsonText(sampleMacros()).toUtf8(), QByteArray("[]")};
        Mutator mutator(m_seed + 1);
        for (int i = 0; i < kSamples; ++i) {
            const QByteArray sample = mutator.next(valid);
            const QString text = QString::fromUtf8(sample);

            const auto list = macroListFromJsonText(text);
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            CHECK_SAMPLE(list.has_value() == doc.isArray());
            if (!list)
                continue;
            const QJsonArray array = doc.array();
            CHECK_SAMPLE(list->size() == array.size());
            for (int m = 0; m < list->size(); ++m) {
                const QJsonValue actions = array[m].toObject().value(QLatin1String("actions"));
                CHECK_SAMPLE((*list)[m].actions.size() == (actions.isArray() ? actions.toArray().size() : 0));
                // The size check above makes indexing actions in step with the macro's own list
                // possible. If actions is no array, the count is 0 and the loop does not run.
                for (int a = 0; a < (*list)[m].actions.size(); ++a) {
                    // A button number stays a number and its text stays a text.
                    const QJsonValue webCode = actions.toArray()[a].toObject().value(QLatin1String("webCode"));
                    const auto &read = (*list)[m].actions[a].webCode;
                    // Null, booleans, arrays and objects must all read as no webCode.
                    CHECK_SAMPLE(read.has_value() == (webCode.isString() || webCode.isDouble()));
                    if (read)
                        CHECK_SAMPLE(read->type() == webCode.type() && *read == webCode);
                }
            }
            const QString rewritten = macroListToJsonText(*list);
            CHECK_SAMPLE(macroListFromJsonText(rewritten) == list);
        }
    }

    // The test works out from the JSON whether a file should import and compares that with the
    // outcome, so both a wrong refusal and a wrong acceptance fail.
    void profileImport() {
        const auto kCheck = ProfileCheck::forDpiConfig(QJsonObject{{"min", 200}, {"max", 12800}});
        // The custom profile made whole: the six buttons and every settings field the record needs.
        Profile custom = customProfile();
        const Profile builtIn = Profile::builtIn();
        // The custom profile has five buttons, so mid(5) supplies just those it lacks and keeps
        // the changed ones.
        custom.mouseKeys.append(builtIn.mouseKeys.mid(custom.mouseKeys.size()));
        custom.defaultConfig.dpi_count = 4;
        // The third file names another product than kCable, so it must be refused even undamaged.
        QList<QByteArray> valid{ProfileFile::exportText(kCable, Profile::builtIn()).toUtf8(),
                                ProfileFile::exportText(kCable, custom).toUtf8(),
                                ProfileFile::exportText(QStringLiteral("USB DONGLE"), custom).toUtf8()};
        // The same file as an editor may save it: with a byte order mark and indented.
        valid.append("\xEF\xBB\xBF" + valid[1]);
        valid.append(QJsonDocument::fromJson(valid[1]).toJson(QJsonDocument::Indented));

        auto named = [](const QString &name, bool active) {
            Profile p;
            p.name = name;
            p.active = active;
            return p;
        };
        // The second list already holds the custom profile's name, which forces the import to
        // choose a numbered one. The empty list covers a first import.
        const QList<ProfileList> lists{{Profile::builtIn()},
                                       {Profile::builtIn(), named(custom.name, false)},
                                       {named(QStringLiteral("onboardConfig(1)"), true), Profile::builtIn()},
                                       {}};
        // Six profiles fill the list, so even a valid file must be refused. About one sample in
        // ten meets this list.
        auto fullList = ProfileList(6, Profile::builtIn());

        // An outcome without an entry here yields an empty list, which never equals the two keys
        // compared below. A new outcome therefore fails until it is added.
        const QHash<int, QStringList> keys{
            {int(ProfileFile::ImportOutcome::Imported), {"importSuccess", ""}},
            {int(ProfileFile::ImportOutcome::Empty), {"", ""}},
            {int(ProfileFile::ImportOutcome::Unreadable), {"importFail", "failTypeError"}},
            {int(ProfileFile::ImportOutcome::NotAProfile), {"errorType", ""}},
            {int(ProfileFile::ImportOutcome::OtherProduct), {"notApplicable", ""}},
            {int(ProfileFile::ImportOutcome::ListFull), {"importFail", "maxLimit"}},
        };

        Mutator mutator(m_seed + 2);
        int imported = 0;
        for (int i = 0; i < kSamples + int(valid.size()); ++i) {
            // The valid files themselves first, then their damaged forms.
            const QByteArray sample = i < valid.size() ? valid[i] : mutator.next(valid);
            const ProfileList &list = mutator.chance(10) ? fullList : lists[mutator.below(lists.size())];

            const auto result = ProfileFile::parseImport(sample, kCable, list, kCheck);
            const QStringList expectedKeys = keys.value(int(result.outcome));
            CHECK_SAMPLE(QStringList({result.titleKey, result.descriptionKey}) == expectedKeys);

            // What a JSON reader makes of the file, byte order mark aside.
            const QByteArray body = sample.startsWith("\xEF\xBB\xBF") ? sample.mid(3) : sample;
            // A file that holds nothing but a byte order mark counts as empty too.
            CHECK_SAMPLE((result.outcome == ProfileFile::ImportOutcome::Empty) == body.isEmpty());
            const QJsonObject file = QJsonDocument::fromJson(body).object();
            const QJsonObject data = file.value(QLatin1String("profileData")).toObject();
            // All conditions must hold together. A deviceModel that is not a string reads as empty
            // text and so cannot equal kCable, and the size limit applies without the byte order
            // mark.
            const bool importable = QJsonDocument::fromJson(body).isObject() &&
                                    file.value(QLatin1String("deviceModel")).toString() == kCable &&
                                    !kCheck.firstProblem(data).has_value() &&
                                    body.size() <= ProfileFile::kMaxFileSize && list.size() < 6;
            CHECK_SAMPLE((result.outcome == ProfileFile::ImportOutcome::Imported) == importable);
            if (!importable)
                continue;
            ++imported;

            const Profile &p = result.profile;
            // An imported profile arrives inactive, whatever the file says.
            CHECK_SAMPLE(!p.active);
            QSet<QString> taken;
            for (const Profile &existing : list)
                taken.insert(existing.name);
            CHECK_SAMPLE(!taken.contains(p.name));
            const QString base = data.value(QLatin1String("name")).toString();
            // Only a number in parentheses directly after the old name is accepted: "Tir" may
            // become "Tir(1)", but not "Tir (1)".
            static const QRegularExpression suffix(QStringLiteral("^\\((\\d+)\\)$"));
            CHECK_SAMPLE(p.name == base ||
                         (p.name.startsWith(base) && suffix.match(p.name.mid(base.size())).hasMatch()));
            CHECK_SAMPLE(p.mouseKeys.size() == data.value(QLatin1String("mouseKeys")).toArray().size());

            // Exported again and imported into the list that now holds it, it arrives unchanged
            // under the next free name.
            ProfileList grown = list;
            grown.append(p);
            // A sixth profile would fill the list and the second import would be refused. The
            // lists that get this far hold at most two profiles, so the condition matters only if
            // longer ones are added.
            if (grown.size() < 6) {
                const auto again =
                    ProfileFile::parseImport(ProfileFile::exportText(kCable, p).toUtf8(), kCable, grown, kCheck);
                CHECK_SAMPLE(again.outcome == ProfileFile::ImportOutcome::Imported);
                CHECK_SAMPLE(again.profile.mouseKeys == p.mouseKeys && again.profile.defaultConfig == p.defaultConfig);
                // The expected name is computed from p.name, which may already carry a number, and
                // not from the name in the original file.
                CHECK_SAMPLE(again.profile.name == ProfileFile::freeName(p.name, grown) &&
                             again.profile.name != p.name);
            }
        }
        // The damage must leave enough files importable for the checks above to mean something.
        // (The import now also refuses damaged names, button kinds and bytes, so fewer survive.)
        QVERIFY2(imported > kSamples / 40, qPrintable(QString::number(imported)));
    }
};

// The test needs no window system, so it runs with a QCoreApplication. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReadersRandom)
#include "test_readers_random.moc"
