// The one reader of files that a user names, under kv20ctl's import and upload and the window's
// import: a regular file up to the limit is read; anything else is refused at once, without
// waiting on it.
#include "common/RegularFile.h"
#include "support/WaitingFifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <future>

using namespace kv20;
using kv20::test::WaitingFifo;

namespace {
constexpr qint64 kLimit = 16;
}

class TestRegularFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

private slots:
    void readsOnlyRegularFilesUpToTheLimit_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content"); // what is read
        QTest::addColumn<QString>("refusal");    // the failure after the path; empty: read
        QTest::newRow("regular file") << "regular" << QByteArray("{\"a\":1}") << QString();
        QTest::newRow("empty file") << "regular" << QByteArray() << QString();
        QTest::newRow("at the limit") << "regular" << QByteArray(kLimit, 'x') << QString();
        QTest::newRow("one byte over the limit")
            << "regular" << QByteArray(kLimit + 1, 'x') << " is larger than 16 bytes";
        QTest::newRow("symbolic link to a regular file") << "link" << QByteArray("[]") << QString();
        QTest::newRow("FIFO") << "fifo" << QByteArray() << " is not a regular file";
        QTest::newRow("directory") << "directory" << QByteArray() << " is not a regular file";
        QTest::newRow("device that never ends") << "/dev/zero" << QByteArray() << " is not a regular file";
        QTest::newRow("missing") << "missing" << QByteArray() << ": No such file or directory";
    }
    void readsOnlyRegularFilesUpToTheLimit() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, refusal);
        QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        std::unique_ptr<WaitingFifo> fifo;
        if (kind == QLatin1String("regular")) {
            path = write(QFileInfo(path).fileName(), content);
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(write(QStringLiteral("target.json"), content), path));
        } else if (kind == QLatin1String("fifo")) {
            fifo = std::make_unique<WaitingFifo>(path);
            QVERIFY(fifo->made());
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind.startsWith(QLatin1Char('/'))) {
            path = kind;
        }
        QVERIFY(!path.isEmpty());

        // On a thread of its own, so that a read that waits is seen past a deadline, not as a hang.
        auto reading = std::async(std::launch::async, [path] { return RegularFile::read(path, kLimit); });
        QVERIFY(reading.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
        const Result<QByteArray> read = reading.get();
        if (fifo)
            QVERIFY2(!fifo->readerWaited(), "the open waited for a writer");
        if (refusal.isEmpty()) {
            QVERIFY2(read.ok(), qPrintable(read.error()));
            QCOMPARE(read.value(), content);
        } else {
            QVERIFY(!read.ok());
            QCOMPARE(read.error(), refusal.startsWith(QLatin1Char(':'))
                                       ? QStringLiteral("cannot read ") + path + refusal
                                       : path + refusal);
        }
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "test_regularfile.moc"
