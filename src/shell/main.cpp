#include "device/HidRegistry.h"
#include "device/platform/LinuxHid.h"
#include "device/virtual/VirtualHid.h"
#include "i18n/LanguageService.h"
#include "shell/Shell.h"
#include "shell/SingleInstance.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {
constexpr char kApplicationId[] = "io.github.kv20.configurator";

QString virtualPreset(const QStringList &arguments) {
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--virtual"))
            return QStringLiteral("cable");
        if (arg.startsWith(QLatin1String("--virtual=")))
            return arg.mid(10);
    }
    return qEnvironmentVariable("KV20_VIRTUAL_MOUSE");
}
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Gaming Mouse KV20"));
    QApplication::setApplicationVersion(QStringLiteral("1.3.1"));
    QApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setQuitOnLastWindowClosed(false);

    kv20::SingleInstance instance(QString::fromLatin1(kApplicationId));
    if (instance.handOverToRunningCopy(QApplication::arguments(), QDir::currentPath()))
        return 0;
    if (!instance.listen())
        std::fputs("Gaming Mouse KV20: cannot listen for later starts; a second start will open a second window\n", stderr);

    std::unique_ptr<kv20::PlatformHid> platform;
    const QString preset = virtualPreset(QApplication::arguments());
    if (!preset.isEmpty()) {
        auto virtualHid = std::make_unique<kv20::VirtualHid>();
        if (const kv20::Status plugged = virtualHid->plugPreset(preset); !plugged.ok()) {
            std::fprintf(stderr, "Gaming Mouse KV20: %s\n", qPrintable(plugged.error()));
            return 2;
        }
        platform = std::move(virtualHid);
    } else {
        platform = std::make_unique<kv20::LinuxHid>();
    }
    kv20::HidRegistry::instance().setPlatform(platform.get());

    kv20::theme::apply(app);
    int code = 0;
    {
        kv20::Shell shell(&kv20::LanguageService::instance(), &instance);
        code = app.exec();
        shell.window()->hide();
    }
    kv20::HidRegistry::instance().setPlatform(nullptr);
    return code;
}
