// "Start at login": the XDG autostart entry that the tray menu writes and removes, in a scratch
// XDG_CONFIG_HOME; its text and its Exec key for paths that need quoting, held to
// desktop-file-validate; entries the desktop's settings switched off; the tray item in every
// language, and a change that cannot be made.
#include "i18n/LanguageService.h"
#include "shell/Autostart.h"
#include "shell/TrayController.h"
#include "storage/KeyValueStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace kv20;

namespace {

const QString kEntryName = QStringLiteral("autostart/io.github.kv20.configurator.desktop");

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QAction *autostartItem(TrayController &tray) {
    QMenu *menu = tray.icon()->contextMenu();
    return menu ? menu->findChild<QAction *>(QStringLiteral("autostart")) : nullptr;
}

} // namespace

class AutostartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_store.isValid());
        KeyValueStore::setInstancePath(m_store.filePath(QStringLiteral("store.json")));
    }

    // Every test gets a configuration folder of its own, so the user's autostart folder is never
    // touched.
    void init() {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }

    void entryWrittenAndRemoved() {
        Autostart autostart(QStringLiteral("/usr/bin/kv20"));
        const QString path = m_config->filePath(kEntryName);
        QCOMPARE(autostart.entryPath(), path);
        QVERIFY(!autostart.isEnabled());

        QVERIFY2(autostart.setEnabled(true).ok(), qPrintable(autostart.setEnabled(true).error()));
        QVERIFY(autostart.isEnabled());
        QCOMPARE(readAll(path), QByteArray("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Gaming Mouse KV20\n"
                                           "Comment=Keeps the Gaming Mouse KV20 configurator in the system tray\n"
                                           "Exec=/usr/bin/kv20 --hidden\n"
                                           "Icon=io.github.kv20.configurator\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n"));
        // Turning it on again leaves one entry as it was.
        QVERIFY(autostart.setEnabled(true).ok());
        QCOMPARE(QDir(m_config->filePath(QStringLiteral("autostart"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

        QVERIFY(autostart.setEnabled(false).ok());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!autostart.isEnabled());
        // Off when already off is no failure.
        QVERIFY(autostart.setEnabled(false).ok());
    }

    // Paths with characters that the Exec key reserves: quoted, escaped inside the quotes, and
    // escaped again as a string value (a backslash becomes four); a literal % is doubled.
    void execArgument_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/kv20"
                               << "/usr/bin/kv20";
        QTest::newRow("space") << "/opt/Gaming Mouse/kv20"
                               << "\"/opt/Gaming Mouse/kv20\"";
        QTest::newRow("percent") << "/opt/100%/kv20"
                                 << "/opt/100%%/kv20";
        QTest::newRow("double quote") << "/opt/a\"b/kv20"
                                      << "\"/opt/a\\\\\"b/kv20\"";
        QTest::newRow("dollar and backtick") << "/opt/$x`y/kv20"
                                             << "\"/opt/\\\\$x\\\\`y/kv20\"";
        QTest::newRow("backslash") << "/opt/a\\b/kv20"
                                   << "\"/opt/a\\\\\\\\b/kv20\"";
        QTest::newRow("single quote") << "/opt/it's/kv20"
                                      << "\"/opt/it's/kv20\"";
    }
    void execArgument() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::execArgument(path), exec);
    }

    // The entry as written passes desktop-file-validate for each of those paths.
    void entryIsValid_data() { execArgument_data(); }
    void entryIsValid() {
        QFETCH(QString, path);
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        Autostart autostart(path);
        QVERIFY(autostart.setEnabled(true).ok());
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {autostart.entryPath()});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray out = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && out.isEmpty(), out.constData());
    }

    // An entry the desktop's settings switched off is off; keys of other groups do not count.
    void switchedOffByTheDesktop_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("enabled");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Gaming Mouse KV20\nExec=kv20 --hidden\n";
        QTest::newRow("as written") << head << true;
        QTest::newRow("Hidden=true") << head + "Hidden=true\n" << false;
        QTest::newRow("Hidden=false") << head + "Hidden=false\n" << true;
        QTest::newRow("GNOME switched off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
    }
    void switchedOffByTheDesktop() {
        QFETCH(QByteArray, text);
        QFETCH(bool, enabled);
        QVERIFY(writeText(m_config->filePath(kEntryName), text));
        QCOMPARE(Autostart(QStringLiteral("/usr/bin/kv20")).isEnabled(), enabled);
    }

    // The tray item writes and removes the entry for this program and shows what is in place,
    // also after the file changed behind it.
    void trayItem() {
        QWidget window;
        TrayController tray(&window);
        QAction *item = autostartItem(tray);
        QVERIFY(item);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        const QString path = m_config->filePath(kEntryName);

        item->trigger();
        QVERIFY(item->isChecked());
        QVERIFY(readAll(path).contains(
            "\nExec=" + Autostart::execArgument(QCoreApplication::applicationFilePath()).toUtf8() + " --hidden\n"));

        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!QFile::exists(path));

        QVERIFY(writeText(path, "[Desktop Entry]\nType=Application\nName=x\nExec=kv20\n"));
        emit tray.icon()->contextMenu()->aboutToShow();
        QVERIFY(item->isChecked());

        // Relabelling the Quit item keeps the entry's state in the new menu.
        tray.updateTrayLanguage(QStringLiteral("fr_FR"));
        QVERIFY(autostartItem(tray));
        QVERIFY(autostartItem(tray)->isChecked());
    }

    // Where the entry cannot be written, the item stays off and the failure is told.
    void trayItemCannotWrite() {
        QVERIFY(writeText(m_config->filePath(QStringLiteral("autostart")), "a file where the folder belongs"));
        QWidget window;
        TrayController tray(&window);
        QSignalSpy failed(&tray, &TrayController::autostartFailed);
        QAction *item = autostartItem(tray);
        QVERIFY(item);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Start at login: ")));
        item->trigger();
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains(QStringLiteral("autostart")),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(!item->isChecked());
    }

    void trayItemLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("label");
        QTest::newRow("en_US") << "en_US"
                               << "Start at login";
        QTest::newRow("es_ES") << "es_ES"
                               << "Iniciar al iniciar sesión";
        QTest::newRow("fr_FR") << "fr_FR"
                               << "Lancer à l'ouverture de session";
        QTest::newRow("ru_RU") << "ru_RU"
                               << "Запускать при входе в систему";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "登录时启动";
    }
    void trayItemLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, label);
        LanguageService &language = LanguageService::instance();
        QWidget window;
        TrayController tray(&window);
        tray.setLanguage(&language);
        language.changeLanguage(locale);
        QCOMPARE(autostartItem(tray)->text(), label);
    }

private:
    QTemporaryDir m_store;
    std::unique_ptr<QTemporaryDir> m_config;
};

QTEST_MAIN(AutostartTest)
#include "test_autostart.moc"
