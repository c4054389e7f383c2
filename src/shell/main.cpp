#include "common/LogRules.h"
#include "common/StartupMarks.h"
#include "common/Version.h"
#include "device/HidDevice.h"
#include "device/HidRegistry.h"
#include "device/PlatformFactory.h"
#include "i18n/LanguageService.h"
#include "shell/Autostart.h"
#include "shell/Shell.h"
#include "shell/SingleInstance.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>

#include <cstdio>
#include <memory>

namespace {
// One id for the desktop entry, the Wayland app id, the single-instance socket and the autostart entry.
constexpr const char *kApplicationId = kv20::Autostart::kApplicationId;

QString virtualPreset(const QStringList &arguments) {
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--virtual"))
            return QStringLiteral("cable");
        if (arg.startsWith(QLatin1String("--virtual=")))
            return arg.mid(10);
    }
    return qEnvironmentVariable("KV20_VIRTUAL_MOUSE");
}

// KV20_TRACE=1 writes every report on the wire to standard error, the lines of `kv20ctl --trace`.
void traceWhenAsked() {
    if (qEnvironmentVariable("KV20_TRACE") != QLatin1String("1"))
        return;
    kv20::HidDevice::setTraceSink([](const QString &line) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(line));
        std::fflush(stderr);
    });
}

// Whether Qt can load its Wayland platform (Debian's qt6-wayland), where Qt looks for platforms.
bool waylandPluginPresent() {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")};
    for (const QString &path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH"))
        folders << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const QString &folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

// Qt 6.4 opens its X11 platform by default, which on a Wayland session goes through XWayland. The
// window is a Wayland client wherever a Wayland compositor is announced and Qt's plugin for it is
// installed; X11 stays the fallback when the compositor cannot be reached. A platform the user
// chose (QT_QPA_PLATFORM, -platform) is left alone. Returns whether the choice was made here.
bool preferWayland() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !waylandPluginPresent())
        return false;
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    return true;
}
} // namespace

// --version and --help answer on standard output and need no display.
static bool answeredWithoutWindow(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version") {
            std::printf("Gaming Mouse KV20 %s\n", KV20_VERSION);
            return true;
        }
        if (arg == "-h" || arg == "--help") {
            std::printf("Usage: kv20 [--hidden] [--verbose] [--virtual[=SETUP]]\n"
                        "The configurator of the Gaming Mouse KV20: a window and an icon in the system tray.\n"
                        "A second start brings the running window back.\n\n"
                        "Options:\n"
                        "  --hidden           Start in the system tray without showing the window (as the\n"
                        "                     tray menu's \"Start at login\" does); where the desktop has no\n"
                        "                     tray, the window is shown.\n"
                        "  --verbose          Write the program's debug lines to standard error; without it\n"
                        "                     only warnings and errors are written (Qt's QT_LOGGING_RULES\n"
                        "                     chooses finer).\n"
                        "  --virtual[=SETUP]  Talk to a virtual mouse instead of the real ones (SETUP as for\n"
                        "                     kv20ctl --virtual; cable when none is given). The environment\n"
                        "                     variable KV20_VIRTUAL_MOUSE does the same.\n"
                        "  --version          Show the version.\n"
                        "  -h, --help         Show this help.\n\n"
                        "KV20_TRACE=1 writes every report on the wire to standard error, as kv20ctl --trace does.\n"
                        "On Wayland (WAYLAND_DISPLAY set) the window is a Wayland client when Qt's Wayland\n"
                        "platform is installed; QT_QPA_PLATFORM chooses another.\n");
            return true;
        }
    }
    return false;
}

int main(int argc, char *argv[]) {
    kv20::startupClock();
    if (answeredWithoutWindow(argc, argv))
        return 0;
    bool verbose = false, hidden = false;
    for (int i = 1; i < argc; ++i) {
        verbose = verbose || qstrcmp(argv[i], "--verbose") == 0;
        hidden = hidden || qstrcmp(argv[i], "--hidden") == 0;
    }
    // Before the application exists, so that not even the platform's start-up says more.
    kv20::applyLogRules(verbose);
    const bool waylandChosenHere = preferWayland();
    kv20::startupMark("main");
    QApplication app(argc, argv);
    kv20::startupMark("application and display");
    // After the application, whose own widget descriptions would otherwise be asked first, and
    // before the event loop, in which the accessibility bridge first asks for the root.
    kv20::accessibility::installApplicationRoot();
    // Programs started from the window (the grant helper's prompt) choose their own platform.
    if (waylandChosenHere)
        qunsetenv("QT_QPA_PLATFORM");
    QApplication::setApplicationName(QStringLiteral("Gaming Mouse KV20"));
    QApplication::setApplicationVersion(QStringLiteral(KV20_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setQuitOnLastWindowClosed(false);

    kv20::SingleInstance instance(QString::fromLatin1(kApplicationId));
    if (!instance.isAvailable()) {
        std::fprintf(stderr,
                     "Gaming Mouse KV20: single-instance is off (%s); a second start will open a second window\n",
                     qPrintable(instance.unavailableReason()));
    } else if (instance.handOverToRunningCopy(QApplication::arguments(), QDir::currentPath())) {
        return 0;
    } else if (!instance.listen()) {
        std::fputs("Gaming Mouse KV20: cannot listen for later starts; a second start will open a second window\n",
                   stderr);
    }

    auto created = kv20::PlatformFactory::create(virtualPreset(QApplication::arguments()));
    if (!created.ok()) {
        std::fprintf(stderr, "Gaming Mouse KV20: %s\n", qPrintable(created.error()));
        return 2;
    }
    const std::unique_ptr<kv20::PlatformHid> platform = std::move(created.value());
    kv20::HidRegistry::instance().setPlatform(platform.get());
    traceWhenAsked();
    kv20::startupMark("single instance and devices");

    kv20::theme::apply(app);
    kv20::startupMark("theme");
    kv20::LanguageService &language = kv20::LanguageService::instance();
    kv20::startupMark("store and texts");
    int code = 0;
    {
        kv20::Shell shell(&language, &instance, hidden ? kv20::Shell::Start::InTray : kv20::Shell::Start::Shown);
        code = app.exec();
        shell.window()->hide();
    }
    kv20::HidRegistry::instance().setPlatform(nullptr);
    return code;
}
