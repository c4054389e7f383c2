// The per-user key-value store on files in a temporary directory: texts survive into a second
// store object, damaged files are set aside with their bytes intact, and writes leave nothing but
// the store file behind.

#include "storage/KeyValueStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kv20;

namespace {

QByteArray readHead(const QString &path, qint64 length = 4096) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open ") + path.toUtf8() + '>';
    return file.read(length);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

const QString kAbsent = QStringLiteral("<absent>");
QString shown(const std::optional<QString> &value) {
    return value.value_or(kAbsent);
}

// Past the size the store accepts; the tail stays sparse so the file costs nothing on disk.
constexpr qint64 kHugeSize = 64 * 1024 * 1024 + 1;

void expectSetAsideWarning() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read.*kept as")));
}

} // namespace

class TestKeyValueStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("instance.json")));
    }

    void init() {
        const QString dir = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + '-' +
                                           QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(dir));
        m_path = dir + QStringLiteral("/store.json");
    }

    void roundTripAcrossStoreObjects() {
        const QString json = QStringLiteral("[{\"name\":\"a\\\"b\",\"n\":[1,2]}]");
        const QString unicode = QStringLiteral("板载配置 — Встроеная «ü» 🖱\n\ttab");
        {
            KeyValueStore first(m_path);
            QVERIFY(first.setValue(QStringLiteral("json"), json));
            QVERIFY(first.setValue(QStringLiteral("unicode"), unicode));
            QVERIFY(first.setValue(QStringLiteral("empty"), QString()));
            QVERIFY(first.setValue(QStringLiteral("with.dot and space"), QStringLiteral("x")));
            QVERIFY(first.setValue(QStringLiteral("overwritten"), QStringLiteral("old")));
            QVERIFY(first.setValue(QStringLiteral("overwritten"), QStringLiteral("new")));
            QVERIFY(first.setValue(QStringLiteral("removed"), QStringLiteral("gone soon")));
            QVERIFY(first.remove(QStringLiteral("removed")));
        }
        KeyValueStore second(m_path);
        QCOMPARE(second.setAsidePath(), QString());
        QCOMPARE(shown(second.value(QStringLiteral("json"))), json);
        QCOMPARE(shown(second.value(QStringLiteral("unicode"))), unicode);
        // An empty text is a stored value, not an absent one.
        QCOMPARE(shown(second.value(QStringLiteral("empty"))), QString());
        QCOMPARE(shown(second.value(QStringLiteral("with.dot and space"))), QStringLiteral("x"));
        QCOMPARE(shown(second.value(QStringLiteral("overwritten"))), QStringLiteral("new"));
        QCOMPARE(shown(second.value(QStringLiteral("removed"))), kAbsent);
        QCOMPARE(shown(second.value(QStringLiteral("never written"))), kAbsent);

        // A second writer keeps what the first wrote.
        QVERIFY(second.setValue(QStringLiteral("later"), QStringLiteral("y")));
        KeyValueStore third(m_path);
        QCOMPARE(shown(third.value(QStringLiteral("json"))), json);
        QCOMPARE(shown(third.value(QStringLiteral("later"))), QStringLiteral("y"));
    }

    void missingFileStartsEmptyAndCreatesItOnWrite() {
        const QString path = QFileInfo(m_path).absolutePath() + QStringLiteral("/not/yet/there/store.json");
        KeyValueStore store(path);
        QCOMPARE(shown(store.value(QStringLiteral("language"))), kAbsent);
        QCOMPARE(store.setAsidePath(), QString());
        QVERIFY2(!QFileInfo::exists(path), "reading alone must not create the file");

        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("fr_FR")));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(shown(KeyValueStore(path).value(QStringLiteral("language"))), QStringLiteral("fr_FR"));
    }

    void unreadableFileIsSetAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("size");    // 0: the content as it is; else padded to this size
        QTest::addColumn<QByteArray>("pad"); // the padding byte; empty: a sparse run of zeros

        QTest::newRow("not JSON") << QByteArray("{\"language\":\"zh_CN\",") << qint64(0) << QByteArray();
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\"a\":\"b\"}", 11) << qint64(0) << QByteArray();
        QTest::newRow("JSON array") << QByteArray("[\"language\",\"zh_CN\"]") << qint64(0) << QByteArray();
        QTest::newRow("JSON text") << QByteArray("\"language\"") << qint64(0) << QByteArray();
        QTest::newRow("empty file") << QByteArray() << qint64(0) << QByteArray();
        QTest::newRow("object then garbage")
            << QByteArray("{\"language\":\"zh_CN\"} trailing") << qint64(0) << QByteArray();
        QTest::newRow("huge with zeros") << QByteArray("{\"language\":\"zh_CN\"}") << kHugeSize << QByteArray();
        // Valid JSON, but far larger than any store this program writes.
        QTest::newRow("huge valid") << QByteArray("{\"language\":\"zh_CN\"}") << kHugeSize << QByteArray(" ");
    }

    void unreadableFileIsSetAside() {
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        QFETCH(QByteArray, pad);
        writeFile(m_path, content);
        if (size > 0 && pad.isEmpty())
            QVERIFY(QFile::resize(m_path, size));
        if (size > 0 && !pad.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::Append));
            const QByteArray chunk(1024 * 1024, pad[0]);
            for (qint64 left = size - content.size(); left > 0; left -= chunk.size())
                QVERIFY(file.write(chunk.constData(), qMin(left, qint64(chunk.size()))) > 0);
        }
        const qint64 originalSize = QFileInfo(m_path).size();
        const QByteArray head = readHead(m_path);

        expectSetAsideWarning();
        KeyValueStore store(m_path);

        const QString aside = store.setAsidePath();
        QVERIFY2(aside.startsWith(m_path + QStringLiteral(".unreadable-")), qPrintable(aside));
        QVERIFY2(QFileInfo::exists(aside), qPrintable(aside));
        QCOMPARE(QFileInfo(aside).size(), originalSize);
        QCOMPARE(readHead(aside), head);
        QVERIFY(!QFileInfo::exists(m_path));
        QCOMPARE(shown(store.value(QStringLiteral("language"))), kAbsent);

        // The fresh store is usable, and writing it leaves the set-aside file alone.
        QVERIFY(store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        KeyValueStore reopened(m_path);
        QCOMPARE(reopened.setAsidePath(), QString());
        QCOMPARE(shown(reopened.value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        QCOMPARE(QFileInfo(aside).size(), originalSize);
        QCOMPARE(readHead(aside), head);
    }

    void secondSetAsideKeepsTheFirst() {
        // Two damaged files in quick succession (the same second) must not land on one name.
        writeFile(m_path, "first damage");
        expectSetAsideWarning();
        const QString firstAside = KeyValueStore(m_path).setAsidePath();
        writeFile(m_path, "second damage");
        expectSetAsideWarning();
        const QString secondAside = KeyValueStore(m_path).setAsidePath();

        QVERIFY(!firstAside.isEmpty());
        QVERIFY(!secondAside.isEmpty());
        QVERIFY(firstAside != secondAside);
        QCOMPARE(readHead(firstAside), QByteArray("first damage"));
        QCOMPARE(readHead(secondAside), QByteArray("second damage"));
    }

    void storeThatCannotBeOpenedIsLeftAlone() {
        // A directory where the file should be: it cannot be read, and is neither moved nor replaced.
        QVERIFY(QDir().mkpath(m_path + QStringLiteral("/inside")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read the settings store")));
        KeyValueStore store(m_path);
        QCOMPARE(store.setAsidePath(), QString());
        QVERIFY(!store.setValue(QStringLiteral("language"), QStringLiteral("ru_RU")));
        // The session goes on with the value in memory.
        QCOMPARE(shown(store.value(QStringLiteral("language"))), QStringLiteral("ru_RU"));
        QVERIFY(QFileInfo(m_path).isDir());
        QVERIFY(QFileInfo::exists(m_path + QStringLiteral("/inside")));
    }

    void writesLeaveNoTemporaryFiles() {
        const QDir dir = QFileInfo(m_path).absoluteDir();
        KeyValueStore store(m_path);
        for (int i = 0; i < 20; ++i)
            QVERIFY(store.setValue(QStringLiteral("key%1").arg(i % 3), QString(i * 100, QLatin1Char('x'))));
        QVERIFY(store.remove(QStringLiteral("key0")));
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"store.json"});
        const KeyValueStore reopened(m_path);
        QCOMPARE(shown(reopened.value(QStringLiteral("key0"))), kAbsent);
        QCOMPARE(shown(reopened.value(QStringLiteral("key1"))), QString(1900, QLatin1Char('x')));
        QCOMPARE(shown(reopened.value(QStringLiteral("key2"))), QString(1700, QLatin1Char('x')));
    }

    void nonStringMembersAreIgnored() {
        writeFile(m_path, R"({"language":"es_ES","number":5,"object":{"a":"b"},"array":["x"],)"
                          R"("flag":true,"nothing":null,"macro_X":"[]"})");
        KeyValueStore store(m_path);
        // A readable object is not set aside for holding members of other types.
        QCOMPARE(store.setAsidePath(), QString());
        QVERIFY(QFileInfo::exists(m_path));
        QCOMPARE(shown(store.value(QStringLiteral("language"))), QStringLiteral("es_ES"));
        QCOMPARE(shown(store.value(QStringLiteral("macro_X"))), QStringLiteral("[]"));
        for (const char *key : {"number", "object", "array", "flag", "nothing"})
            QVERIFY2(!store.value(QString::fromLatin1(key)).has_value(), key);
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "test_keyvaluestore.moc"
