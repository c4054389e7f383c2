// The window and the per-user store: a change that could not be saved is said once, in the UI
// language, the window never waits out another process's change, and changes that kv20ctl stores
// reach the window's stores.
#include "shell/Shell.h"
#include "storage/KeyValueStore.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Toast.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <thread>

using namespace kv20;
using namespace kv20::test;

// Each test points the shared store at a path of its own in m_dir before it builds the
// LanguageService and the Shell that use it. Changing the language serves as the change to be
// saved, since changeLanguage() returns whether it was.
class TestShellStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void failedSaveIsToldOnceInTheUiLanguage() {
        // A directory where the store file should be: no change of this session can be saved.
        const QString blocked = m_dir.filePath(QStringLiteral("blocked/store.json"));
        // Creating "inside" makes store.json a directory that is not empty, so it can neither be
        // read as a file nor replaced by one.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        KeyValueStore::setInstancePath(blocked);
        UiEnvironment env;
        LanguageService language(&KeyValueStore::instance());
        // Has to be announced before the message comes. Qt Test also fails the test if an
        // announced message never arrives, so these calls are checks, too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read the settings store")));
        Shell shell(&language, nullptr);
        QVERIFY(Toast::visibleToasts(shell.window()).isEmpty());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot write the settings store")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
        QVERIFY(!language.changeLanguage(QStringLiteral("fr_FR")));
        QList<Toast *> toasts = Toast::visibleToasts(shell.window());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->status(), Toast::Status::Error);
        // French although the save failed: the new language is in force for this session, and the
        // message already uses it.
        QCOMPARE(toasts.first()->title(), QStringLiteral("Impossible d'enregistrer les modifications"));
        QVERIFY(!toasts.first()->description().isEmpty());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot write the settings store")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
        QVERIFY(!language.changeLanguage(QStringLiteral("ru_RU")));
        // The second failure is logged again, as the two announced warnings require, but adds no
        // second toast.
        QCOMPARE(Toast::visibleToasts(shell.window()).size(), 1);
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("store.json")));
    }

    void changeDuringAnotherProcesssChangeIsNotWaitedFor() {
        const QString path = m_dir.filePath(QStringLiteral("busy/store.json"));
        KeyValueStore::setInstancePath(path);
        UiEnvironment env;
        LanguageService language(&KeyValueStore::instance());
        Shell shell(&language, nullptr);

        // Another writer (its own store object, as kv20ctl has) holds the lock for a second.
        QSemaphore holding;
        std::jthread other([&] {
            KeyValueStore store(path);
            store.update([&](KeyValueStore::Values &) {
                // Released from inside update(), while the lock is held. The acquire() below
                // therefore returns only then, and the change that follows is sure to meet the
                // lock.
                holding.release();
                QThread::sleep(1);
                return false;
            });
        });
        holding.acquire();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Cannot write the settings store.*holds")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
        // Must fail while the other writer is still asleep; "holds" in the warning tells this
        // cause from an unwritable file.
        QVERIFY(!language.changeLanguage(QStringLiteral("fr_FR")));
        const QList<Toast *> toasts = Toast::visibleToasts(shell.window());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->status(), Toast::Status::Error);
        QCOMPARE(toasts.first()->title(), QStringLiteral("Impossible d'enregistrer les modifications"));
        // The thread ends after update() has returned, so the next save no longer meets the lock.
        other.join();

        // Once the other is done, the next change saves the language too.
        QVERIFY(KeyValueStore::instance().setValue(QStringLiteral("other"), QStringLiteral("x")));
        // A new store object reads the file itself, not what the shared one remembers. The
        // language whose save failed must have been written along with the unrelated key "other".
        QCOMPARE(KeyValueStore(path).value(QStringLiteral("language")).value_or(QString()), QStringLiteral("fr_FR"));
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("store.json")));
    }

    void savedChangesShowNoToast() {
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("fine/store.json")));
        UiEnvironment env;
        LanguageService language(&KeyValueStore::instance());
        Shell shell(&language, nullptr);
        // The counterpart of the failures above: the save succeeds, so there must be no toast at
        // all.
        QVERIFY(language.changeLanguage(QStringLiteral("fr_FR")));
        QVERIFY(Toast::visibleToasts(shell.window()).isEmpty());
    }
};

QTEST_MAIN(TestShellStore)
#include "test_shell_store.moc"
