#pragma once

#include "device/platform/PlatformHidDevice.h"

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace kv20 {

// kv20ctl: the device core for scripts. Parses the command line, talks to the first device and
// prints for people or, with --json, for programs.
class CtlApp {
public:
    enum ExitCode { Ok = 0, NoDevice = 1, Usage = 2, DeviceError = 3 };

    CtlApp(QTextStream &out, QTextStream &err);
    ~CtlApp();

    // Runs one command line (without the program name) and yields the exit status.
    QCoro::Task<int> run(QStringList args);

    static QString helpText();
    // The command that installs the udev rule that grants the logged-in user access.
    static QString udevInstallCommand();

private:
    QCoro::Task<int> list();
    QCoro::Task<int> info(bool json);
    bool setUpPlatform(const QString &virtualPreset);

    QTextStream &m_out;
    QTextStream &m_err;
    std::unique_ptr<PlatformHid> m_platform;
};

} // namespace kv20
