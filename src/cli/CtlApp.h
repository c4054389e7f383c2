#pragma once

#include "device/PlatformFactory.h"
#include "protocol/MouseConfig.h"
#include "protocol/MouseKey.h"

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace kv20 {

class DeviceContext;
class KeyValueStore;
class LanguageService;

// kv20ctl: the device core for scripts. Parses the command line, talks to the first device and
// prints for people or, with --json, for programs. Refused input changes nothing stored.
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
    struct Options {
        QString command;
        QStringList operands;
        QString virtualPreset;
        QString lang;
        bool json = false;
        bool trace = false;
    };

    QCoro::Task<int> dispatch(Options o);
    static bool isReadOnly(const Options &o);
    QCoro::Task<int> list();
    QCoro::Task<int> info(bool json);
    QCoro::Task<int> set(QStringList assignments);
    QCoro::Task<int> key(QStringList operands);
    QCoro::Task<int> profile(QStringList operands);
    QCoro::Task<int> macro(QStringList operands);
    QCoro::Task<int> reset();

    Status setUpPlatform(const QString &virtualPreset);
    // Connects the device context to the first device and synchronises it; false (with the
    // message printed) when there is none.
    QCoro::Task<bool> connect();
    QString displayKeyName(const QString &keyName) const;
    // A profile's name as the window's profile list shows it.
    QString displayProfileName(const QString &name) const;
    // Reads back what a command wrote: the buttons at `buttons` of `keys` and the `fields` of
    // `config`. When the mouse does not hold all of it, or left a write unanswered (the connected
    // MouseApi's count had `unansweredBefore` before the command wrote), prints one line that
    // names what it lacks and yields false. `readBackAlready`: the change's own flow has read it
    // back and found it held, so only unanswered writes are left to look at.
    QCoro::Task<bool> confirmHeld(QList<MouseKey> keys, QList<int> buttons, MouseConfig config, QStringList fields,
                                  int unansweredBefore, bool readBackAlready);
    int unansweredWrites() const;
    int usage(const QString &message);

    QTextStream &m_out;
    QTextStream &m_err;
    std::unique_ptr<PlatformHid> m_platform;
    std::unique_ptr<DeviceContext> m_context;
    LanguageService *m_language = nullptr;
};

} // namespace kv20
