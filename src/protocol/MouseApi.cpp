#include "protocol/MouseApi.h"

#include "common/Completion.h"
#include "device/ProductCatalog.h"
#include "protocol/MacroImage.h"

#include <QPointer>

#include <cmath>

namespace kv20 {

namespace {

constexpr int kHeader = 85;

int byteAt(const QByteArray &p, int i) { return i < p.size() ? quint8(p[i]) : 0; }

int le16(const QByteArray &p, int low) { return byteAt(p, low) + 256 * byteAt(p, low + 1); }

void put16(Bytes &frame, int position, int value) {
    frame[position] = value & 0xFF;
    frame[position + 1] = value >> 8;
}

Bytes zeroFrame() { return Bytes(CommandChannel::kFrameSize, 0); }

// The ten key slots the firmware holds; slots 6-9 are not user assignable.
void putSlot(Bytes &frame, int slot, int type, int code1, int code2, int code3) {
    const int at = 9 + 4 * slot;
    frame[at] = type;
    frame[at + 1] = code1;
    frame[at + 2] = code2;
    frame[at + 3] = code3;
}

Bytes keysHeader() {
    Bytes frame = zeroFrame();
    frame[1] = kHeader;
    frame[2] = 9;
    frame[3] = 165;
    frame[4] = 34;
    frame[5] = 44;
    return frame;
}

} // namespace

MouseApi::MouseApi(CommandChannel channel, QObject *parent) : QObject(parent), api(std::move(channel)) {
    auto hid = api.getHID();
    vendorId = hid->vendorId;
    productId = hid->productId;
    productName = hid->productName;
    addListeners();
}

QString MouseApi::getConnectMode() const {
    return vendorId == 43172 ? QStringLiteral("有线连接") : QStringLiteral("2.4G连接");
}

int MouseApi::validateDpiValue(double value) {
    if (std::isnan(value) || value < 50)
        return 50;
    if (value > 50000)
        return 50000;
    return int(value);
}

Bytes MouseApi::versionRequest() { return {0, kHeader, 3}; }
Bytes MouseApi::batteryRequest() { return {0, kHeader, 48, 165, 11, 46, 1, 1, 1}; }
Bytes MouseApi::connectStatusRequest() { return {0, kHeader, 237, 165, 11, 3}; }
Bytes MouseApi::keysRequest() { return {0, kHeader, 8, 165, 11, 44}; }
Bytes MouseApi::configRequest() { return {0, kHeader, 14, 165, 11, 48, 1, 1, 1}; }

Bytes MouseApi::configWrite(const MouseConfig &c) {
    Bytes frame = zeroFrame();
    const int header[] = {0, kHeader, 15, 174, 10, 47, 1, 1, 1, 0};
    for (int i = 0; i < 10; ++i)
        frame[i] = header[i];
    auto v = [](const std::optional<int> &field) { return field.value_or(0); };
    frame[10] = v(c.light_mode);
    frame[11] = c.report_rate ? *c.report_rate + 1 : 0;
    frame[12] = v(c.dpi_count);
    frame[13] = c.dpi_index ? *c.dpi_index + 1 : 0;
    put16(frame, 14, v(c.dpi1_value));
    put16(frame, 16, v(c.dpi2_value));
    put16(frame, 18, v(c.dpi3_value));
    put16(frame, 20, v(c.dpi4_value));
    put16(frame, 22, v(c.dpi5_value));
    put16(frame, 24, v(c.dpi6_value));
    frame[49] = v(c.scroll_flag);
    frame[50] = v(c.lod_value);
    frame[51] = v(c.sensor_flag);
    frame[52] = v(c.key_respond);
    frame[53] = v(c.sleep_light);
    frame[54] = v(c.highspeed_mode);
    frame[55] = (v(c.wakeup_flag) << 4) | v(c.move_light_flag);
    return frame;
}

Bytes MouseApi::keysWrite(const QList<MouseKey> &keys) {
    Bytes frame = keysHeader();
    for (int i = 0; i < 6; ++i)
        putSlot(frame, i, keys[i].type, keys[i].code1, keys[i].code2, keys[i].code3);
    putSlot(frame, 6, 33, 56, 1, 0);   // wheel up
    putSlot(frame, 7, 33, 56, 255, 0); // wheel down
    putSlot(frame, 8, 33, 170, 0, 0);
    putSlot(frame, 9, 33, 97, 0, 0);
    return frame;
}

Bytes MouseApi::keysReset() {
    Bytes frame = keysHeader();
    putSlot(frame, 0, 32, 1, 0, 0);
    putSlot(frame, 1, 32, 2, 0, 0);
    putSlot(frame, 2, 32, 4, 0, 0);
    putSlot(frame, 3, 32, 8, 0, 0);
    putSlot(frame, 4, 32, 16, 0, 0);
    putSlot(frame, 5, 33, 85, 0, 0);
    putSlot(frame, 6, 33, 56, 1, 0);
    putSlot(frame, 7, 33, 56, 255, 0);
    putSlot(frame, 8, 33, 170, 0, 0);
    return frame;
}

Bytes MouseApi::lightModeWrite(int mode) {
    Bytes frame = zeroFrame();
    frame[1] = kHeader;
    frame[2] = 33;
    frame[5] = 3;
    frame[11] = mode;
    return frame;
}

QString MouseApi::parseVersion(const QByteArray &reply) {
    QString version;
    for (int i = 23; i <= 25; ++i) {
        const int b = byteAt(reply, i);
        if (i > 23)
            version += QLatin1Char('.');
        version += (b >= '0' && b <= '9') ? QChar(b) : QLatin1Char('0');
    }
    return version;
}

int MouseApi::parseConnectStatus(const QByteArray &reply) { return byteAt(reply, 8); }

std::optional<QList<MouseKey>> MouseApi::parseKeys(const QByteArray &reply) {
    if (byteAt(reply, 0) != 170 || byteAt(reply, 1) != 8 || reply.size() < 2)
        return std::nullopt;
    QList<MouseKey> keys;
    for (int i = 0; i < 6; ++i) {
        MouseKey key;
        key.index = i;
        key.keyValue = i;
        key.type = byteAt(reply, 8 + 4 * i);
        key.code1 = byteAt(reply, 9 + 4 * i);
        key.code2 = byteAt(reply, 10 + 4 * i);
        key.code3 = byteAt(reply, 11 + 4 * i);
        keys.append(key);
    }
    return keys;
}

std::optional<MouseConfig> MouseApi::parseConfig(const QByteArray &r) {
    // A reply that cannot hold the record (a time-out) says nothing about the mouse's settings.
    if (r.size() < 55)
        return std::nullopt;
    const int b13 = byteAt(r, 13), b14 = byteAt(r, 14), b15 = byteAt(r, 15);
    if ((b13 == 0 && b14 == 0 && b15 == 0) || (b13 == 255 && b14 == 255 && b15 == 255))
        return MouseConfig::blank();
    MouseConfig c;
    c.light_mode = byteAt(r, 9);
    c.report_rate = byteAt(r, 10) - 1;
    const int index = byteAt(r, 12) - 1;
    c.dpi_index = index > 0 ? index : 0;
    c.dpi_flag = byteAt(r, 11);
    c.dpi_count = byteAt(r, 11);
    c.dpi1_value = validateDpiValue(le16(r, 13));
    c.dpi2_value = validateDpiValue(le16(r, 15));
    c.dpi3_value = validateDpiValue(le16(r, 17));
    c.dpi4_value = validateDpiValue(le16(r, 19));
    c.dpi5_value = validateDpiValue(le16(r, 21));
    c.dpi6_value = validateDpiValue(le16(r, 23));
    c.scroll_flag = byteAt(r, 48);
    c.lod_value = byteAt(r, 49);
    c.sensor_flag = byteAt(r, 50);
    c.key_respond = byteAt(r, 51);
    c.sleep_light = byteAt(r, 52);
    c.highspeed_mode = byteAt(r, 53);
    c.wakeup_flag = (byteAt(r, 54) >> 4) & 15;
    c.move_light_flag = byteAt(r, 54) & 15;
    return c;
}

QCoro::Task<VersionInfo> MouseApi::getVersionInfo() {
    auto reply = co_await api.sendDeviceData(versionRequest());
    co_return VersionInfo{parseVersion(reply.ok() ? reply.value() : QByteArray())};
}

QCoro::Task<std::optional<BatteryInfo>> MouseApi::getBatteryInfo() {
    // The mouse answers with a battery notification, not in the command's reply; the listener is
    // in place before the request is queued so that the answer cannot be missed.
    Completion<std::optional<BatteryInfo>> answer;
    addListener(QStringLiteral("battery"), [this, answer](const Notification &n) {
        qCDebug(lcProtocol).noquote() << "[getBatteryInfo] 收到目标数据:" << n.describe();
        removeListeners(QStringLiteral("battery"));
        answer.resolve(BatteryInfo{n.battery.value_or(0), n.charge_flag.value_or(0)});
    });
    QPointer<MouseApi> self(this);
    auto sent = co_await api.sendDeviceData(batteryRequest());
    if (!self)
        co_return std::nullopt;
    if (!sent.ok()) {
        removeListeners(QStringLiteral("battery"));
        qCWarning(lcProtocol).noquote() << "getBatteryInfo failed:" << sent.error();
        co_return std::nullopt;
    }
    if (!answer.isResolved())
        answer.resolveAfter(HidDevice::kReadTimeoutMs, std::nullopt);
    auto result = co_await answer;
    if (!result && self)
        removeListeners(QStringLiteral("battery"));
    co_return result;
}

QCoro::Task<int> MouseApi::getConnectStatus() {
    auto reply = co_await api.sendDeviceData(connectStatusRequest());
    if (!reply.ok()) {
        qCWarning(lcProtocol).noquote() << "获取连接状态失败:" << reply.error();
        co_return 0;
    }
    co_return parseConnectStatus(reply.value());
}

QCoro::Task<std::optional<QList<MouseKey>>> MouseApi::getMouseKeys() {
    auto reply = co_await api.sendDeviceData(keysRequest());
    if (!reply.ok())
        co_return std::nullopt;
    co_return parseKeys(reply.value());
}

QCoro::Task<std::optional<MouseConfig>> MouseApi::getMouseConfigInfo() {
    auto reply = co_await api.sendDeviceData(configRequest());
    if (!reply.ok())
        co_return std::nullopt;
    co_return parseConfig(reply.value());
}

QCoro::Task<Status> MouseApi::sendIgnoringReply(Bytes bytes) {
    QPointer<MouseApi> self(this);
    auto reply = co_await api.sendDeviceData(std::move(bytes));
    if (!reply.ok())
        co_return Failure{reply.error()};
    if (self && reply.value().isEmpty())
        ++self->unansweredWrites;
    co_return success();
}

QCoro::Task<Status> MouseApi::setMouseKeys(QList<MouseKey> keys) {
    if (keys.size() < 6)
        co_return Failure{QStringLiteral("setMouseKeys needs six keys, got %1").arg(keys.size())};
    co_return co_await sendIgnoringReply(keysWrite(keys));
}

QCoro::Task<Status> MouseApi::resetAllMouseKeys() { return sendIgnoringReply(keysReset()); }

QCoro::Task<Status> MouseApi::setMouseConfigData(MouseConfig config) { return sendIgnoringReply(configWrite(config)); }

QCoro::Task<Status> MouseApi::setLightMode(int mode) { return sendIgnoringReply(lightModeWrite(mode)); }

QCoro::Task<std::optional<DefaultConfig>> MouseApi::loadDefaultConfig() {
    const CatalogEntry entry = ProductCatalog::findProduct(productName);
    auto loaded = ProductCatalog::loadDeviceDefinition(entry);
    if (!loaded.ok()) {
        qCWarning(lcProtocol).noquote() << "Failed to load mouse config:" << loaded.error();
        co_return std::nullopt;
    }
    const DeviceDefinition &d = *loaded.value();
    DefaultConfig result;
    result.keysLayout = d.keysLayout;
    for (const QJsonValue &key : d.defaultMouseKeys)
        result.keys.append(MouseKey::fromJson(key.toObject()));
    result.config = MouseConfig::fromJson(d.defaultConfig);
    result.dpi = d.dpi;
    result.dpiConfig = d.dpiConfig;
    co_return result;
}

void MouseApi::addListeners() {
    QPointer<MouseApi> self(this);
    api.getHID()->addListeners([self](const QByteArray &payload) {
        if (!self)
            return;
        auto notification = Notification::parse(payload);
        if (!notification)
            return;
        if (notification->name == QLatin1String("mouse_light"))
            qCDebug(lcProtocol).noquote() << "mouse_light====" << notification->describe();
        self->dispatch(*notification);
    });
}

void MouseApi::addListener(const QString &name, std::function<void(const Notification &)> fb) {
    onListeners.append({name, std::move(fb)});
}

void MouseApi::removeListeners(const QString &name) {
    onListeners.removeIf([&](const Listener &l) { return l.name == name; });
}

void MouseApi::dispatch(const Notification &notification) {
    for (const auto &listener : onListeners) {
        if (listener.name == notification.name) {
            auto fb = listener.fb; // the listener may remove itself
            fb(notification);
            return;
        }
    }
}

Bytes MouseApi::macroPieceFrame(const QByteArray &piece, int address, bool withChecksum) {
    Bytes frame{0, kHeader, 13, 0, withChecksum ? MacroImage::checksum(piece, address) : 0, int(piece.size()),
                address & 0xFF, (address >> 8) & 0xFF, 0};
    for (char c : piece)
        frame.append(quint8(c));
    return frame;
}

Bytes MouseApi::macroCommitFrame() { return {0, kHeader, 16, 165, 34, 0, 0, 0, 5}; }

QCoro::Task<Status> MouseApi::setMacro(MacroList macros, int slot) {
    auto image = MacroImage::encode(macros);
    if (!image.ok())
        co_return Failure{image.error()};
    const QByteArray &bytes = image.value();
    for (int offset = 0; offset < bytes.size(); offset += MacroImage::kPieceSize) {
        const QByteArray piece = bytes.mid(offset, MacroImage::kPieceSize);
        Status sent = co_await sendIgnoringReply(macroPieceFrame(piece, MacroImage::kSlotSize * slot + offset, true));
        if (!sent.ok())
            co_return sent;
    }
    co_return co_await sendIgnoringReply(macroCommitFrame());
}

QCoro::Task<Status> MouseApi::setMacroData(QByteArray image) {
    for (int offset = 0; offset < image.size(); offset += MacroImage::kPieceSize) {
        Status sent = co_await sendIgnoringReply(macroPieceFrame(image.mid(offset, MacroImage::kPieceSize), offset, false));
        if (!sent.ok())
            co_return sent;
    }
    co_return co_await sendIgnoringReply(macroCommitFrame());
}

QCoro::Task<QByteArray> MouseApi::getMacroData() {
    constexpr int kMemory = 4096;
    // All reads are queued at once; the channel still runs them one by one.
    std::vector<QCoro::Task<Result<QByteArray>>> reads;
    for (int offset = 0; offset < kMemory; offset += MacroImage::kPieceSize) {
        const int n = std::min(MacroImage::kPieceSize, kMemory - offset);
        reads.push_back(api.getDeviceData({6, 12, n, offset & 0xFF, (offset >> 8) & 0xFF}));
    }
    QByteArray memory;
    for (auto &read : reads) {
        auto reply = co_await read;
        if (reply.ok() && reply.value().size() > 8)
            memory += reply.value().mid(8);
    }
    co_return memory.left(kMemory);
}

QCoro::Task<Status> MouseApi::resetMacroData() { return sendIgnoringReply({6, 15, 4}); }

} // namespace kv20
