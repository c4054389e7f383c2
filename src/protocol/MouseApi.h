#pragma once

#include "common/Result.h"
#include "protocol/CommandChannel.h"
#include "protocol/Macro.h"
#include "protocol/MouseConfig.h"
#include "protocol/MouseKey.h"
#include "protocol/Notification.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kv20 {

struct VersionInfo {
    QString version;
};

struct BatteryInfo {
    int battery_value = 0;
    int charge_flag = 0;
};

// The product's defaults from its definition file.
struct DefaultConfig {
    QJsonArray keysLayout;
    QList<MouseKey> keys;
    MouseConfig config;
    QJsonArray dpi;
    QJsonObject dpiConfig;
    QList<int> pollingRates; // Hz by record code, over the receiver (MouseRules::pollingRates)
};

// The mouse's command set on one channel. Every operation goes through the channel's queue, so
// operations run in the order they are called.
class MouseApi : public QObject {
    Q_OBJECT
public:
    struct Listener {
        QString name;
        std::function<void(const Notification &)> fb;
    };

    explicit MouseApi(CommandChannel channel, QObject *parent = nullptr);

    CommandChannel api;
    int vendorId = -1;
    int productId = -1;
    QString productName;
    QList<Listener> onListeners;
    // Writes whose reply never came. The replies are not used, but a mouse that took a command
    // answers it; one that is not there, or ignores the command, does not.
    int unansweredWrites = 0;

    QString getConnectMode() const;
    QCoro::Task<VersionInfo> getVersionInfo();
    // Fails when no battery report answers in time, and as cancelled when this object or its
    // channel goes first.
    QCoro::Task<Result<BatteryInfo>> getBatteryInfo();
    QCoro::Task<int> getConnectStatus();
    QCoro::Task<std::optional<QList<MouseKey>>> getMouseKeys();
    QCoro::Task<std::optional<MouseConfig>> getMouseConfigInfo();
    // The writes refuse (Failure::Kind::Refused, naming the field) a value that does not fit its
    // place on the wire (WireRange) before anything is sent; a value is never cut to fit.
    QCoro::Task<Status> setMouseKeys(QList<MouseKey> keys);
    QCoro::Task<Status> resetAllMouseKeys();
    QCoro::Task<Status> setMouseConfigData(MouseConfig config);
    QCoro::Task<Status> setLightMode(int mode);
    QCoro::Task<std::optional<DefaultConfig>> loadDefaultConfig();

    // Macro memory. setMacro compiles the list into the image and writes it in 56-byte pieces,
    // then commits; a list that does not fit one slot is refused before anything is sent. A piece
    // the mouse does not answer ends the upload there, without the commit: the mouse either is
    // gone or did not take it, and committing a partial image would leave it playing garbage.
    QCoro::Task<Status> setMacro(MacroList macros, int slot = 0);
    QCoro::Task<Status> setMacroData(QByteArray image);
    QCoro::Task<QByteArray> getMacroData();
    // The first `length` bytes of the macro memory, read in 56-byte pieces queued at once, each
    // reply giving exactly the bytes asked for. Fails when a read goes unanswered or comes back
    // short, naming its address, so that no byte is ever compared at the wrong address.
    QCoro::Task<Result<QByteArray>> readMacroMemory(int length);
    QCoro::Task<Status> resetMacroData();
    static Bytes macroPieceFrame(const QByteArray &piece, int address, bool withChecksum);
    static Bytes macroCommitFrame();

    void addListeners();
    void addListener(const QString &name, std::function<void(const Notification &)> fb);
    void removeListeners(const QString &name);
    // Calls the first listener registered under the notification's name.
    void dispatch(const Notification &notification);

    static int validateDpiValue(double value);

    // Request frames and reply parsers, kept free of I/O.
    static Bytes versionRequest();
    static Bytes batteryRequest();
    static Bytes connectStatusRequest();
    static Bytes keysRequest();
    static Bytes configRequest();
    static Bytes configWrite(const MouseConfig &config);
    static Bytes keysWrite(const QList<MouseKey> &keys);
    static Bytes keysReset();
    static Bytes lightModeWrite(int mode);

    static QString parseVersion(const QByteArray &reply);
    static int parseConnectStatus(const QByteArray &reply);
    static std::optional<QList<MouseKey>> parseKeys(const QByteArray &reply);
    static std::optional<MouseConfig> parseConfig(const QByteArray &reply);

private:
    QCoro::Task<Status> sendIgnoringReply(Bytes bytes);
    static QCoro::Task<Status> send(CommandChannel channel, QPointer<MouseApi> self, Bytes bytes);
};

} // namespace kv20
