#include "shell/Shell.h"

#include "common/MemoryRelease.h"
#include "common/StartupMarks.h"
#include "device/HidRegistry.h"
#include "i18n/LanguageService.h"
#include "shell/FirstFrame.h"
#include "shell/SingleInstance.h"
#include "storage/KeyValueStore.h"
#include "ui/common/Toast.h"
#include "ui/common/Router.h"
#include "ui/home/DeviceChooserDialog.h"

#include <QApplication>
#include <QLoggingCategory>

namespace kv20 {

Q_LOGGING_CATEGORY(lcShell, "kv20.shell")

Shell::Shell(LanguageService *language, SingleInstance *instance, Start start, QObject *parent)
    : QObject(parent), m_language(language), m_qtTranslations(language), m_window(language), m_tray(&m_window),
      m_batteryWatch(m_window.router(), language) {
    startupMark("window built");
    m_tray.setLanguage(language);
    connect(&m_batteryWatch, &BatteryWatch::readingChanged, &m_tray, &TrayController::showBattery);
    connect(&m_batteryWatch, &BatteryWatch::lowBattery, &m_tray, &TrayController::notifyLowBattery);
    m_tray.showBattery(m_batteryWatch.reading());
    HidRegistry::instance().setChooser(
        [this](QList<DeviceFilter>) { return DeviceChooserDialog::choose(&m_window, m_language); });
    m_window.router()->navigate(QStringLiteral("/"));
    // Without a tray nothing could bring a hidden window back, so closing it ends the program and
    // a start in the tray shows the window.
    const bool trayAvailable = m_tray.isAvailable();
    if (start == Start::Shown || !trayAvailable) {
        m_window.show();
        m_window.activateWindow();
    }
    m_window.setHideOnClose(trayAvailable);
    startupMark("home page shown");
    // The tray comes once the window has shown its first frame (or at once without a window).
    afterFirstFrame(&m_window, this, [this] {
        m_tray.show();
        startupMark("tray");
    });
    // What the start built and dropped again (texts read, images decoded and scaled) is given back
    // once the window has shown its first frames.
    releaseFreedMemorySoon();
    qCDebug(lcShell).noquote() << "started on the" << QGuiApplication::platformName() << "platform, tray"
                               << (trayAvailable ? "available" : "absent")
                               << "- window visible:" << m_window.isVisible();
    connect(&m_tray, &TrayController::quitRequested, this, [] { QCoreApplication::exit(0); });
    language->setTrayCommand([this](const QString &lang, std::function<void(const QString &)>) {
        // Fire and forget: the menu is replaced on the next turn of the event loop.
        QMetaObject::invokeMethod(
            &m_tray, [this, lang] { m_tray.updateTrayLanguage(lang); }, Qt::QueuedConnection);
    });
    m_tray.updateTrayLanguage(language->lang());

    // kv20ctl and other sessions change the same store; the pages' stores follow it.
    KeyValueStore &store = KeyValueStore::instance();
    store.watchForChanges();
    connect(&store, &KeyValueStore::writeFailed, this, [this] {
        // Said once: every later change fails the same way until the user makes room.
        if (m_storeFailureShown)
            return;
        m_storeFailureShown = true;
        Toast::show(&m_window, {Toast::Status::Error, m_language->t(QStringLiteral("storeSaveFail")),
                                m_language->t(QStringLiteral("storeSaveFailTip")), 3000});
    });
    if (instance) {
        connect(instance, &SingleInstance::secondStart, this,
                [this](const QStringList &arguments, const QString &workingDirectory) {
                    m_window.show();
                    m_window.raise();
                    m_window.activateWindow();
                    qCDebug(lcShell).noquote()
                        << "second start handed over from" << workingDirectory << "with"
                        << arguments.join(QLatin1Char(' ')) << "- window visible:" << m_window.isVisible();
                });
    }
    connect(qApp, &QApplication::lastWindowClosed, this, [this] {
        if (!m_window.hidesOnClose())
            QCoreApplication::exit(0);
    });
}

Shell::~Shell() {
    m_language->setTrayCommand({});
    HidRegistry::instance().setChooser({});
}

} // namespace kv20
