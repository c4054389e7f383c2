#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <optional>

namespace kv20::test {

// What the firmware model inside a uhid device holds, as it reported it.
struct FirmwareState {
    long outputs = 0; // output reports the device received
    int connectStatus = 0;
    int battery = 0;
    bool charging = false;
    int macroCommits = 0;
    int checksumErrors = 0;
    QByteArray version;
    QByteArray keySlots;
    QByteArray settings; // data bytes 9..54 of the settings record
    QByteArray macroMemory;

    int settingByte(int dataIndex) const { return quint8(settings.at(dataIndex - 9)); }
};

// One uhid device played by the uhid_mouse program, driven over its standard input. Every call
// waits for the program's answer, with a generous limit: the machine may be slow.
class UhidProcess {
public:
    // kind is cable, dongle, keyboard or other; uniq names the device among its siblings.
    UhidProcess(QString kind, QString uniq);
    ~UhidProcess();
    UhidProcess(const UhidProcess &) = delete;
    UhidProcess &operator=(const UhidProcess &) = delete;

    // Starts the program and waits until the kernel made the device's hidraw node.
    bool start();
    // Destroys the device and waits for the program to end.
    bool stop();
    QString node() const { return m_node; }
    QString error() const { return m_error; }

    // Sends one command line and returns the answer line, or nothing.
    std::optional<QString> command(const QString &line);
    // Sends the command and reports whether the device answered "ok".
    bool tell(const QString &line);
    std::optional<FirmwareState> state();

    // The program: $KV20_UHID_MOUSE, else uhid_mouse beside the running test.
    static QString program();

private:
    std::optional<QString> readLine(int timeoutMs);

    QString m_kind;
    QString m_uniq;
    QProcess m_process;
    QByteArray m_buffer;
    QString m_node;
    QString m_error;
};

} // namespace kv20::test
