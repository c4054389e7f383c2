// The application shell: the Quit label table, the tray icon's image and menu, closing and
// bringing back the window, the single-instance hand-over, and the program's exits, in this
// process, in a copy of this test program running the shell, and as the real kv20 program.
#include "common/Version.h"
#include "i18n/LanguageService.h"
#include "shell/MainWindow.h"
#include "shell/Shell.h"
#include "shell/SingleInstance.h"
#include "shell/TrayController.h"
#include "storage/KeyValueStore.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPixmapCache>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QLoggingCategory>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kv20;
using namespace kv20::test;

namespace {

// The text, which says that the icon could not be loaded, ends with its newline because
// iconDecoding compares it with everything that reached standard error, not with a part of it.
const QByteArray kWarningLine = QByteArrayLiteral("⚠️ 无法加载图标 icons/favicon.png\n");

// Everything this process writes to standard error (file descriptor 2) while it lives.
class StderrCapture {
public:
    // The redirection works on descriptor 2 itself, so it catches stdio, Qt's messages and direct
    // writes alike. The flush comes first: text still buffered from before would otherwise land in
    // the file and count as written during the capture.
    StderrCapture() {
        std::fflush(stderr);
        m_file.open();
        // Keeps the real standard error open under another number while descriptor 2 leads to the
        // temporary file; restore() has nothing else to put back.
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    // A failed QVERIFY or QCOMPARE returns from the test function, so this also gives standard
    // error back to the tests that follow a failure.
    ~StderrCapture() { restore(); }
    // Ends the capture as well as reading it, so later output goes to the real standard error
    // again. The file is opened a second time by name because the redirected writes moved the
    // offset that m_file's own descriptor shares; a fresh descriptor reads from byte 0.
    QByteArray take() {
        restore();
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    // Puts descriptor 2 back and closes the duplicate. It runs from take() and again from the
    // destructor, and only the first call has an effect.
    void restore() {
        if (m_saved < 0)
            return;
        // Must come while descriptor 2 still leads to the file: text flushed after the dup2 would
        // go to the real standard error and be missing from take().
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        // -1 marks the capture as ended, so a second call neither redirects from a closed
        // descriptor nor closes a number that something else may have been given since.
        m_saved = -1;
    }
    // Removes its file when it is destroyed, so the captured bytes can be read only while this
    // object lives.
    QTemporaryFile m_file;
    int m_saved = -1;
};

// A 32 by 24 image of one colour, encoded in memory. It starts as RGB32, which is not the RGBA8888
// that iconDecoding expects back, so the format check there says something about decodeIcon().
QByteArray encoded(const char *format) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(255, 80, 25));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// Finds the action by object name, since its text changes with the language. A language change
// replaces the whole menu (see trayMenu), so fetch the action anew each time instead of keeping
// the pointer. Null if there is no menu or no such action in it.
QAction *quitAction(TrayController &tray) {
    QMenu *menu = tray.icon()->contextMenu();
    return menu ? menu->findChild<QAction *>(QStringLiteral("quit")) : nullptr;
}

// A new UUID for each call, written as 32 hexadecimal digits without braces or hyphens, keeps a
// test's lock apart from other tests, parallel runs and a copy the user is running.
QString uniqueName() {
    return QStringLiteral("kv20-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// A directory as a session's runtime directory is: this user's, closed to everyone else.
QString ownerOnlyDirectory(const QString &path) {
    QDir().mkpath(path);
    // Mode 0700, set on each call: mkpath() leaves the rights of a new directory to the umask and
    // does not touch those of an existing one.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the shell child (below) and the real program are started with: no display, a config
// directory and a temporary directory of their own, so that neither the user's settings nor a
// copy the user is running are touched.
QProcessEnvironment isolatedEnvironment(const QTemporaryDir &dir) {
    // Starts from the inherited environment so that things like library paths still reach the
    // child; the inserts below replace single variables in it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // Two calls with the same dir name the same runtime directory, and so let two processes find
    // each other, as secondStartOfTheProgram needs. A separate QTemporaryDir keeps them apart.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), ownerOnlyDirectory(dir.filePath(QStringLiteral("runtime"))));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    // The same setup name that runShellChild plugs in by hand and that windowTracesTheWire gives
    // to kv20ctl.
    env.insert(QStringLiteral("KV20_VIRTUAL_MOUSE"), QStringLiteral("cable"));
    // Debug lines are off by default: the ones these tests read are turned on by rule.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kv20.shell.debug=true;kv20.protocol.debug=true"));
    return env;
}

// The shell as the program runs it, in a process of its own, ended by a Quit choice or by
// closing the window; the exit code is the event loop's.
int runShellChild(char *argv0, const QByteArray &ending) {
    // QApplication gets the program name alone, without --shell-child and the ending. It keeps
    // references to argc and argv, so both are declared before it and outlive it.
    int argc = 1;
    char *argv[] = {argv0, nullptr};
    QApplication app(argc, argv);
    // With Qt's own rule off, closing the window ends the loop only if the shell asks for it,
    // which is what the "close" ending is there to show.
    QApplication::setQuitOnLastWindowClosed(false);
    theme::apply(app);
    VirtualHid hid;
    hid.plugPreset(QStringLiteral("cable"));
    // The registry is given the address of a local, so the order matters: set before the shell is
    // built, and reset to null below, after the shell is gone and before hid is destroyed.
    HidRegistry::instance().setPlatform(&hid);
    int code = -1;
    {
        // The inner block destroys the shell while the application and the virtual mouse still
        // exist. The null second argument means that no SingleInstance takes part.
        Shell shell(&LanguageService::instance(), nullptr);
        // Fires once exec() is running. If the chosen ending fails to stop the loop, this process
        // stays alive and the parent's wait in programEnds runs out, which fails the test there.
        QTimer::singleShot(300, &shell, [&shell, ending] {
            if (ending == "quit")
                quitAction(*shell.tray())->trigger();
            else
                shell.window()->close();
        });
        code = app.exec();
    }
    HidRegistry::instance().setPlatform(nullptr);
    return code;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with _data added to another's name supplies
// its rows. Tests of windows, menus and locks build the objects in this process. Tests that need
// an event loop to end, an exit code or a whole process's output start a child with
// isolatedEnvironment() and a temporary directory of their own. The store path set in initTestCase
// lies in m_storeDir, which therefore has to last as long as the test object.
class ShellTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_storeDir;

private slots:
    // Runs once before the other slots, so the store path is in place before one of them can build
    // something that uses the store.
    void initTestCase() {
        // A debug line on standard error would end up in a StderrCapture, and trayMenu, for one,
        // compares the captured text with nothing at all.
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        KeyValueStore::setInstancePath(m_storeDir.filePath(QStringLiteral("store.json")));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // Codes are matched whole, with case and separator: "uk-UA" is known while "uk_UA" is not.
    // What is not known gets 退出. That is also the label of zh_CN and zh-Hans, so those two rows
    // alone cannot tell a match from the fallback.
    void quitLabel_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("fr_CA") << "fr_CA"
                               << "Quitter";
        QTest::newRow("pt_BR") << "pt_BR"
                               << "Sair";
        QTest::newRow("zh_TW") << "zh_TW"
                               << "離開";
        QTest::newRow("zh_HK") << "zh_HK"
                               << "離開";
        QTest::newRow("zh-Hant") << "zh-Hant"
                                 << "離開";
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "退出";
        QTest::newRow("uk") << "uk"
                            << "Вийти";
        QTest::newRow("uk-UA") << "uk-UA"
                               << "Вийти";
        // This row and the next three each spoil a code in one respect, separator or case, and
        // must fall back instead of being normalised: "en_US" gives Quit, but "en-US" and "en_us"
        // do not.
        QTest::newRow("uk_UA: underscore instead of hyphen") << "uk_UA"
                                                             << "退出";
        QTest::newRow("en-US: hyphen instead of underscore") << "en-US"
                                                             << "退出";
        QTest::newRow("EN: upper case") << "EN"
                                        << "退出";
        QTest::newRow("en_us: lower-case region") << "en_us"
                                                  << "退出";
        QTest::newRow("unknown language") << "tr_TR"
                                          << "退出";
        QTest::newRow("empty") << ""
                               << "退出";
        QTest::newRow("en") << "en"
                            << "Quit";
        QTest::newRow("en_US") << "en_US"
                               << "Quit";
        QTest::newRow("es_ES") << "es_ES"
                               << "Salir";
        QTest::newRow("es_MX") << "es_MX"
                               << "Salir";
        QTest::newRow("ru_RU") << "ru_RU"
                               << "Выйти";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "退出";
        QTest::newRow("nb_NO") << "nb_NO"
                               << "Avslutt";
        QTest::newRow("no") << "no"
                            << "Avslutt";
        QTest::newRow("ja") << "ja"
                            << "終了";
        QTest::newRow("ko_KR") << "ko_KR"
                               << "종료";
        QTest::newRow("pl_PL") << "pl_PL"
                               << "Zakończ";
        QTest::newRow("el") << "el"
                            << "Έξοδος";
        // "zh-Ha" is the start of "zh-Hant", so a comparison that stopped at the shorter length
        // could answer 離開 here.
        QTest::newRow("a five-letter code among the seven") << "zh-Ha"
                                                            << "退出";
        // As long as "zh-Hant" but beginning with "fr_FR", a known code: cutting it to five
        // characters would answer Quitter.
        QTest::newRow("a seven-letter code among the five") << "fr_FR_x"
                                                            << "退出";
        // Two characters in a QString but four bytes in UTF-8, so a lookup that goes by length
        // sees another length depending on what it counts. The fallback must come out either way.
        QTest::newRow("two characters, four bytes") << "ñé"
                                                    << "退出";
        // A locale's encoding suffix is not stripped: "en_US" gives Quit, the longer form the
        // fallback.
        QTest::newRow("longer code starting with a known one") << "en_US.UTF-8"
                                                               << "退出";
    }
    void quitLabel() {
        QFETCH(QString, lang);
        QFETCH(QString, label);
        QCOMPARE(TrayController::quitLabelFor(lang), label);
    }

    void iconDecoding_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("decodes");
        // Read from the resource path that TrayController itself names, so the first row and the
        // cut-off row use the real icon's bytes.
        QFile shipped(QString::fromLatin1(TrayController::kIconResource));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray icon = shipped.readAll();
        // FF D8 FF is how JPEG data begins. decodeIcon() gets bytes and no file name, so it has to
        // go by the content, and the .png ending cannot mislead it.
        QVERIFY2(icon.startsWith("\xFF\xD8\xFF"), "the shipped icon is JPEG data under a .png name");
        QTest::newRow("shipped icon") << icon << true;
        QTest::newRow("JPEG") << encoded("JPG") << true;
        QTest::newRow("PNG") << encoded("PNG") << true;
        QTest::newRow("junk") << QByteArray("not an image at all, just text") << false;
        // Forty bytes still hold the JPEG signature, so this is recognised as JPEG and fails only
        // later, unlike the junk row. A null image is expected, not a partial one.
        QTest::newRow("cut-off JPEG") << icon.left(40) << false;
        // Empty input counts as a failure like the others: null image and the warning line.
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void iconDecoding() {
        QFETCH(QByteArray, data);
        QFETCH(bool, decodes);
        StderrCapture capture;
        const QImage image = TrayController::decodeIcon(data);
        // Taken before the first comparison, so standard error is back in place before a failure
        // is reported.
        const QByteArray written = capture.take();
        QCOMPARE(!image.isNull(), decodes);
        // Compares the whole output both ways: success must be silent, and a failure must write
        // this one line and nothing beside it, such as a message from Qt's image reader.
        QCOMPARE(written, decodes ? QByteArray() : kWarningLine);
        if (decodes)
            QCOMPARE(image.format(), QImage::Format_RGBA8888);
    }

    void trayMenu() {
        QWidget window;
        // Starts before the controller is built, so a warning from its constructor is caught as
        // well as one from show().
        StderrCapture capture;
        TrayController tray(&window);
        tray.show();
        QCOMPARE(capture.take(), QByteArray()); // the shipped icon decodes
        QVERIFY(!tray.icon()->icon().isNull());
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Gaming Mouse KV20"));
        // No language has been given yet, so the label is the fallback.
        QCOMPARE(tray.quitLabel(), QStringLiteral("退出"));

        // One spy over both menus: the Quit action of each new menu has to be connected again, and
        // the two triggers below must add up to a count of 2.
        QSignalSpy quit(&tray, &TrayController::quitRequested);
        for (const QString &lang : {QStringLiteral("de_DE"), QStringLiteral("zh-Hant")}) {
            // Kept for its address alone; the old menu may be gone after the update and is not
            // touched again.
            QMenu *before = tray.icon()->contextMenu();
            tray.updateTrayLanguage(lang);
            QVERIFY(tray.icon()->contextMenu() != before); // a new menu replaces the old one
            // "Start at login", a separator, and Quit last.
            const auto actions = tray.icon()->contextMenu()->actions();
            QCOMPARE(actions.size(), 3);
            QCOMPARE(actions[0]->objectName(), QStringLiteral("autostart"));
            QVERIFY(actions[1]->isSeparator());
            QCOMPARE(actions[2]->objectName(), QStringLiteral("quit"));
            QCOMPARE(actions[2]->text(), TrayController::quitLabelFor(lang));
            QVERIFY(actions[2]->isEnabled());
            QVERIFY(actions[2]->shortcut().isEmpty());
            actions[2]->trigger();
        }
        // The label of zh-Hant, the last language of the loop.
        QCOMPARE(tray.quitLabel(), QStringLiteral("離開"));
        QCOMPARE(quit.count(), 2);
    }

    void leftClickOnTheTrayBringsTheWindowBack() {
        QWidget window;
        TrayController tray(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Minimising and then hiding leaves two things to undo. A click that only showed the
        // window would bring it back still minimised, which the windowState() check below would
        // catch.
        window.showMinimized();
        window.hide();
        // The signal is emitted by hand, as there need not be a tray host to click in. These two
        // reasons must leave the window hidden; only Trigger, the left click, shows it.
        emit tray.icon()->activated(QSystemTrayIcon::Context);
        emit tray.icon()->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!window.isVisible());
        emit tray.icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        emit tray.icon()->activated(QSystemTrayIcon::Trigger); // again on release: no harm
        QVERIFY(window.isVisible());
    }

    void leftClickOnTheTrayOpensTheMenuToo() {
        QWidget window;
        // The window is not shown here, so finding it visible after the Trigger below proves that
        // the click did it.
        TrayController tray(&window);
        // Gives the menu a label known in advance: fr_FR leads to Quitter, checked once the menu
        // is open.
        tray.updateTrayLanguage(QStringLiteral("fr_FR"));
        QMenu *menu = tray.icon()->contextMenu();
        // The other buttons' menus are the tray host's business.
        emit tray.icon()->activated(QSystemTrayIcon::Context);
        emit tray.icon()->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!menu->isVisible());

        emit tray.icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible()); // brought back first
        // Polled, unlike the window's visibility just above, so the menu may open later from the
        // event loop while the window has to be there at once.
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().constLast()->text(), QStringLiteral("Quitter"));
        QSignalSpy quit(&tray, &TrayController::quitRequested);
        // Choosing Quit in the menu opened this way must reach quitRequested exactly once, as it
        // does from the tray host's menu.
        menu->actions().constLast()->trigger();
        QCOMPARE(quit.count(), 1);
        // An open popup would still be up when the controller and the window go.
        menu->hide();
    }

    void closeHidesWhileATrayCanBringTheWindowBack() {
        UiEnvironment env;
        // On the heap because WA_DeleteOnClose lets Qt delete the window; a local would be
        // destroyed twice. The QPointer turns null at that moment, which is how both halves of the
        // test tell whether the window still exists.
        QPointer<MainWindow> window = new MainWindow(&env.language);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setHideOnClose(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // close() returns false when the close event is ignored, so this checks the refusal itself
        // and the next line the hiding.
        QVERIFY(!window->close()); // refused
        QVERIFY(!window->isVisible());
        // A deletion asked for by the close would only be waiting in the event queue. Delivering
        // such events now keeps the check below from passing just because it came too early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(window, "the window must outlive a close");

        // Where nothing could bring it back, the close goes through (and ends the program, see
        // programEnds).
        window->setHideOnClose(false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->close());
        // The close was accepted, but the deletion comes later from the event loop, hence the
        // wait.
        QTRY_VERIFY(!window);
    }

    // Each insert into Qt's shared pixmap cache starts a timer that trims it every 10 to 30 s for
    // minutes: once the window has shown its first frame, the cache keeps nothing, so no page wakes
    // the program at rest.
    void sharedPixmapCacheEmptyAfterTheFirstFrame() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        // As at the program's start (an earlier window in this process emptied the cache).
        QPixmapCache::setCacheLimit(10240);
        const QString drawnForTheStart = QStringLiteral("kv20-test-start");
        // A marker: as long as it can be found the cache has not been emptied, and its
        // disappearance shows the moment when it was.
        QVERIFY(QPixmapCache::insert(drawnForTheStart, QPixmap(8, 8)));
        MainWindow window(&env.language);
        window.setHideOnClose(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPixmap found;
        QTRY_VERIFY(!QPixmapCache::find(drawnForTheStart, &found));
        // Later drawing (an icon in another mode, a picture of a widget) keeps nothing there either.
        const QIcon icon = window.style()->standardIcon(QStyle::SP_DialogOkButton);
        // For the disabled look Qt works out a changed pixmap that it would normally put in this
        // cache. The picture must still come back non-null when the cache takes nothing.
        QVERIFY(!icon.pixmap(QSize(37, 37), QIcon::Disabled).isNull());
        window.repaint();
        // Both forms of insert are tried: without a key a refusal is an invalid key, with a string
        // key it is false. Nothing stored means no trimming timer started.
        QVERIFY(!QPixmapCache::insert(QPixmap(8, 8)).isValid());
        QVERIFY(!QPixmapCache::insert(drawnForTheStart, QPixmap(8, 8)));
    }

    void shellWindowAndLanguage() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        Shell shell(&env.language, nullptr);
        MainWindow *window = shell.window();
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Gaming Mouse KV20"));
        QCOMPARE(window->size(), QSize(1550, 810));
        QVERIFY(window->isVisible());
        QCOMPARE(window->router()->currentAddress(), QStringLiteral("/"));
        // Offscreen there is no tray: closing must end the program instead of hiding it for good.
        QCOMPARE(window->hidesOnClose(), shell.tray()->isAvailable());
        // The tray's icon follows the window's first frame.
        QTRY_VERIFY(!shell.tray()->icon()->icon().isNull());

        // Quit, not the fallback 退出 that a controller starts with in trayMenu: the shell has
        // already handed the current language on to the tray.
        QCOMPARE(shell.tray()->quitLabel(), QStringLiteral("Quit"));
        QCOMPARE(shell.tray()->icon()->contextMenu()->actions().last()->objectName(), QStringLiteral("quit"));
        env.language.changeLanguage(QStringLiteral("ru_RU"));
        QTRY_COMPARE(shell.tray()->quitLabel(), QStringLiteral("Выйти"));
        // Two changes with no event loop in between, so an update that is carried out later can
        // meet both at once.
        env.language.changeLanguage(QStringLiteral("es_ES"));
        env.language.changeLanguage(QStringLiteral("fr_FR"));
        QTRY_COMPARE(shell.tray()->quitLabel(), QStringLiteral("Quitter")); // the last call wins
        // Gives a late update for es_ES the time to arrive; it would turn the label into Salir
        // after the check above had already passed.
        QTest::qWait(50);
        QCOMPARE(shell.tray()->quitLabel(), QStringLiteral("Quitter"));
    }

    void handOverBringsTheWindowBack() {
        UiEnvironment env;
        const QString name = uniqueName();
        // Declared before the shell, which holds a pointer to it, and so destroyed after it.
        SingleInstance first(name);
        QVERIFY(first.listen());
        Shell shell(&env.language, &first);
        shell.window()->hide();
        QSignalSpy handedOver(&first, &SingleInstance::secondStart);

        bool tookIt = false;
        // "a b" contains a space, so the comparison below fails if the arguments are joined and
        // split again on the way instead of arriving as a list.
        const QStringList arguments{QStringLiteral("kv20"), QStringLiteral("--virtual=dongle"), QStringLiteral("a b")};
        // The hand-over gets its own thread so that this one can keep turning the event loop,
        // through QTRY_VERIFY, in which the first copy takes the message. The jthread is declared
        // after the variables it uses: if a check fails early, its destructor joins before they
        // go.
        std::jthread second([&] {
            SingleInstance later(name);
            tookIt = later.handOverToRunningCopy(arguments, QStringLiteral("/somewhere/else"));
        });
        QTRY_VERIFY(shell.window()->isVisible());
        // tookIt is a plain bool written by the other thread, so it may be read only after the
        // join.
        second.join();
        QVERIFY(tookIt);
        QCOMPARE(handedOver.count(), 1);
        QCOMPARE(handedOver[0][0].toStringList(), arguments);
        QCOMPARE(handedOver[0][1].toString(), QStringLiteral("/somewhere/else"));
    }

    void lockForThisUserOnly() {
        const QString name = uniqueName();
        SingleInstance nobody(name);
        // With nobody listening the hand-over must report false, which tells the caller that it is
        // the first copy.
        QVERIFY(!nobody.handOverToRunningCopy({}, QDir::currentPath()));

        SingleInstance first(name);
        QVERIFY(first.listen());
        // filePath() returns an absolute name unchanged and puts a bare one under the temporary
        // directory, so this finds the socket in either case.
        const QFileInfo socket(QDir::temp().filePath(first.serverName()));
        QVERIFY(socket.exists());
        // Masks out the owner's bits and requires the read and write bits of group and others to
        // be zero.
        QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    void staleLockOfACrashedCopyIsTakenOver() {
        const QString name = uniqueName();
        // Built before the leftover is made because it supplies the socket's name.
        SingleInstance next(name);
        const QByteArray path = QFile::encodeName(QDir::temp().filePath(next.serverName()));
        // A socket bound and never cleaned up, as a crash leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path holds only around a hundred bytes. qstrncpy cuts a longer path and still ends
        // it with a zero; the existence check below looks for the full path, so a cut one fails
        // the test instead of leaving it to run without a leftover.
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        // bind() creates the socket's file and close() does not remove it. Since listen() is not
        // called, a later connection is refused although the file is there.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(path)));

        // The file alone must not pass for a running copy: nobody answers, so the result is the
        // same as with no file.
        QVERIFY(!next.handOverToRunningCopy({}, QDir::currentPath()));
        // Binding to a path that exists fails, so listen() has to get the leftover out of the way
        // first.
        QVERIFY(next.listen());
        SingleInstance later(name);
        // That listen() returned true is not enough; a later start must also reach this copy
        // through the lock it took over.
        QSignalSpy handedOver(&next, &SingleInstance::secondStart);
        bool tookIt = false;
        std::jthread second(
            [&] { tookIt = later.handOverToRunningCopy({QStringLiteral("kv20")}, QStringLiteral("/")); });
        QTRY_COMPARE(handedOver.count(), 1);
        second.join();
        QVERIFY(tookIt);
    }

    void programEnds_data() {
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("Quit chosen in the tray menu") << QByteArray("quit");
        QTest::newRow("window closed where there is no tray") << QByteArray("close");
    }
    void programEnds() {
        QFETCH(QByteArray, ending);
        QTemporaryDir dir;
        QProcess child;
        child.setProcessEnvironment(isolatedEnvironment(dir));
        // Starts this same test binary again; main() sees --shell-child and runs the shell instead
        // of the tests.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--shell-child"), QString::fromLatin1(ending)});
        QVERIFY(child.waitForFinished(20000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // KV20_TRACE=1 makes the window write the wire as kv20ctl --trace does: the same lines for the
    // same connect sequence; without it, none.
    void windowTracesTheWire_data() {
        QTest::addColumn<bool>("traced");
        QTest::newRow("KV20_TRACE=1") << true;
        QTest::newRow("not asked") << false;
    }
    void windowTracesTheWire() {
        QFETCH(bool, traced);
        // Keeps only lines that begin with "> " or "< ", so log lines mixed into the same stream
        // do not disturb the comparison.
        const auto traceLines = [](const QByteArray &text) {
            QStringList lines;
            for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n')))
                if (line.startsWith(QLatin1String("> ")) || line.startsWith(QLatin1String("< ")))
                    lines << line;
            return lines;
        };
        QTemporaryDir dir;
        QProcess ctl;
        ctl.setProcessEnvironment(isolatedEnvironment(dir));
        ctl.start(QStringLiteral(KV20CTL_PATH),
                  {QStringLiteral("--virtual=cable"), QStringLiteral("--trace"), QStringLiteral("info")});
        QVERIFY(ctl.waitForFinished(15000));
        const QStringList ctlTrace = traceLines(ctl.readAllStandardError());
        // Makes sure there are four lines to compare with: the comparison at the end takes the
        // first four of each list, and would say little about shorter ones.
        QVERIFY(ctlTrace.size() >= 4);

        QProcessEnvironment env = isolatedEnvironment(dir);
        if (traced)
            env.insert(QStringLiteral("KV20_TRACE"), QStringLiteral("1"));
        QProcess window;
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(KV20_PATH), QStringList{});
        QVERIFY(window.waitForStarted());
        QByteArray log;
        // The home page's own context connects at once; its battery reply is logged in any case.
        QTRY_VERIFY_WITH_TIMEOUT((log += window.readAllStandardError()).contains("getBatteryInfo"), 15000);
        window.terminate();
        QVERIFY(window.waitForFinished(10000));
        // Picks up what was written between the last poll and the exit.
        log += window.readAllStandardError();
        const QStringList windowTrace = traceLines(log);
        if (!traced) {
            QCOMPARE(windowTrace, QStringList());
            return;
        }
        QVERIFY2(windowTrace.size() >= 4, log.constData());
        // Only the first four lines have to agree, as the two programs may ask the mouse for
        // different things once they are connected.
        QCOMPARE(windowTrace.mid(0, 4), ctlTrace.mid(0, 4));
    }

    // --version and --help answer without a display and without starting a copy.
    void versionAndHelpNeedNoDisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        // KV20_VERSION is a string literal that the compiler joins to its neighbours. The output
        // need only start with the expected text, so the help may go on with further lines.
        QTest::newRow("--version") << QStringLiteral("--version")
                                   << QStringLiteral("Gaming Mouse KV20 " KV20_VERSION "\n");
        QTest::newRow("--help") << QStringLiteral("--help")
                                << QStringLiteral("Usage: kv20 [--hidden] [--verbose] [--virtual[=SETUP]]\n");
    }
    void versionAndHelpNeedNoDisplay() {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QProcessEnvironment env = isolatedEnvironment(dir);
        // The offscreen platform has to go too, or a QApplication could still start without a
        // display. With all three variables removed, a program that built one before answering
        // would abort and fail the exit checks.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KV20_PATH), {option});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(out.startsWith(expected), qPrintable(out));
        // XDG_CONFIG_HOME points at dir/config, so a store file there would show that the program
        // had gone on to a real start.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("config/kv20/store.json"))));
    }

    // A start in the tray (--hidden, as the autostart entry starts it) keeps the window hidden
    // where a tray can bring it back, and shows it where there is none (offscreen, GNOME).
    void startInTheTray() {
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        Shell shell(&env.language, nullptr, Shell::Start::InTray);
        // The two must be opposites. Where isAvailable() is false, the window has to be visible
        // and, by the next line, must not hide on close, or nothing could bring it back.
        QCOMPARE(shell.window()->isVisible(), !shell.tray()->isAvailable());
        QCOMPARE(shell.window()->hidesOnClose(), shell.tray()->isAvailable());
        // Being hidden does not put off the home page: the router stands at "/" as after a normal
        // start.
        QCOMPARE(shell.window()->router()->currentAddress(), QStringLiteral("/"));
    }

    // The program says nothing at debug level unless asked: a plain start writes no debug line,
    // --verbose writes the program's, and Qt's rules still choose one category. The wire trace
    // (KV20_TRACE=1, not a debug line) marks how far the start has come: once the connect sequence
    // has sent its fifth report, the replies before it, the battery's among them, were handled.
    void debugLinesOnlyWhenAsked_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("rules");
        // The categories that must appear. With othersMayShow false nothing else may, and the list
        // must then be in alphabetical order, because it is compared with a sorted one.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("othersMayShow");
        const QStringList none;
        const QStringList protocol{QStringLiteral("kv20.protocol")};
        QTest::newRow("plain start") << none << QString() << none << false;
        QTest::newRow("--verbose") << QStringList{QStringLiteral("--verbose")} << QString()
                                   << QStringList{QStringLiteral("kv20.protocol"), QStringLiteral("kv20.shell")}
                                   << true;
        QTest::newRow("one category by rule")
            << none << QStringLiteral("kv20.protocol.debug=true") << protocol << false;
    }
    void debugLinesOnlyWhenAsked() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, rules);
        QFETCH(QStringList, shown);
        QFETCH(bool, othersMayShow);
        QTemporaryDir dir;
        QProcessEnvironment env = isolatedEnvironment(dir);
        // isolatedEnvironment() turns on two debug categories by rule; left in, they would show up
        // in the plain start as well.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        // Each line says its level, so that warnings (which stay on) are told from debug lines.
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type} %{category}: %{message}"));
        if (!rules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        env.insert(QStringLiteral("KV20_TRACE"), QStringLiteral("1"));
        QProcess window;
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(KV20_PATH), arguments);
        QVERIFY(window.waitForStarted());
        QByteArray log;
        // Follows the message pattern set above: "debug kv20.shell: ..." yields kv20.shell.
        // Warnings begin with another word and trace lines with an arrow, so neither is counted.
        static const QRegularExpression debugLine(QStringLiteral("^debug (kv20(?:\\.\\w+)+): "));
        QSet<QString> categories;
        int writes = 0, replies = 0;
        // Counts from zero over the whole log each time. A read can end in the middle of a line,
        // and counting piece by piece would miss or split such a line.
        const auto readLog = [&] {
            log += window.readAllStandardError();
            categories.clear();
            writes = replies = 0;
            for (const QString &line : QString::fromUtf8(log).split(QLatin1Char('\n'))) {
                writes += line.startsWith(QLatin1String("> "));
                replies += line.startsWith(QLatin1String("< "));
                if (const auto m = debugLine.match(line); m.hasMatch())
                    categories.insert(m.captured(1));
            }
        };
        // True at once when nothing is required, as in the plain start; there the write and reply
        // counts alone decide how long to wait.
        const auto shownAll = [&] {
            for (const QString &category : shown)
                if (!categories.contains(category))
                    return false;
            return true;
        };
        // The comma operator reads first and then judges, on each poll. Four lines each way prove
        // that the start got far enough for debug lines to have had their chance; an empty log
        // would otherwise satisfy the plain row.
        QTRY_VERIFY2_WITH_TIMEOUT((readLog(), writes >= 4 && replies >= 4 && shownAll()), log.constData(), 15000);
        window.terminate();
        QVERIFY(window.waitForFinished(10000));
        // Once more after the exit, so debug lines written while stopping are judged too.
        readLog();
        if (!othersMayShow) {
            QStringList seen(categories.begin(), categories.end());
            seen.sort();
            // For the plain start both lists must be empty, for the rule exactly kv20.protocol.
            QVERIFY2(seen == shown, log.constData());
        }
    }

    void secondStartOfTheProgram() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
        // The lock's full path in the child's runtime directory. The name ends in the effective
        // user id: for user 1000 it ends in "-1000".
        const QString socket =
            QDir(dir.path()).filePath(QStringLiteral("runtime/io.github.kv20.configurator-%1").arg(::geteuid()));
        QProcess first;
        first.setProcessEnvironment(isolatedEnvironment(dir));
        first.start(QStringLiteral(KV20_PATH), QStringList{});
        QVERIFY(first.waitForStarted());
        // The second copy may start only once the first one's socket exists; started sooner, it
        // could find nobody and become a running copy itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);

        QProcess second;
        second.setProcessEnvironment(isolatedEnvironment(dir));
        // A directory different from the first copy's, so finding it in the first copy's log
        // proves that it came across with the hand-over.
        second.setWorkingDirectory(dir.filePath(QStringLiteral("elsewhere")));
        QElapsedTimer clock;
        clock.start();
        second.start(QStringLiteral(KV20_PATH), {QStringLiteral("--virtual=cable")});
        // The second start has to end by itself and, by the checks below, with code 0: handing
        // over counts as success.
        QVERIFY(second.waitForFinished(15000));
        // For information only; no check depends on the time.
        qInfo("the second start ended after %lld ms", clock.elapsed());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QByteArray log;
        // The log is the first copy's, so the lines below show what the receiver got and did, not
        // what the sender meant to send.
        QTRY_VERIFY_WITH_TIMEOUT((log += first.readAllStandardError()).contains("second start handed over"), 10000);
        QVERIFY2(log.contains(QFile::encodeName(dir.filePath(QStringLiteral("elsewhere")))), log.constData());
        QVERIFY2(log.contains("--virtual=cable"), log.constData());
        QVERIFY2(log.contains("window visible: true"), log.constData());
        // Taking the hand-over must not end or replace the first copy.
        QCOMPARE(first.state(), QProcess::Running);

        // Asked by the system to stop, it stops.
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }
};

int main(int argc, char *argv[]) {
    // Decided before the QApplication below exists, because runShellChild builds its own and a
    // process can have only one. It also keeps Qt Test from seeing an option it does not know.
    if (argc == 3 && qstrcmp(argv[1], "--shell-child") == 0)
        return runShellChild(argv[0], argv[2]);
    QApplication app(argc, argv);
    ShellTest test;
    // Returns 0 only if no test failed, and this becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell.moc"
