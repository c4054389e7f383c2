/*
 * Turns settings, key assignments and macros into report frames for the mouse, and its replies
 * back into structs. A call builds its frame, awaits the command channel and hands the reply to a
 * parser. Notifications take another way: the device's listener parses them and dispatch passes
 * them to a callback registered by name. Offsets are data indexes, which the builders shift by one
 * for the report id. The object may be deleted during an await, so code that touches its members
 * afterwards checks a QPointer first. Writes that get an empty reply are counted in
 * unansweredWrites.
 */
#include "protocol/MouseApi.h"

#include "common/Completion.h"
#include "device/ProductCatalog.h"
#include "device/Wire.h"
#include "protocol/MacroImage.h"
#include "protocol/MouseRules.h"
#include "protocol/WireRange.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <cmath>
#include <optional>
#include <vector>

namespace kv20 {

namespace {

using namespace wire;

// An index past the end reads as 0, which lets the parsers take short or empty replies without a
// length check for each field. The index must not be negative.
int byteAt(const QByteArray &p, int i) {
    return i < p.size() ? quint8(p[i]) : 0;
}

// Low byte first: bytes 32 and 3 give 32 + 256 * 3 = 800.
int le16(const QByteArray &p, int low) {
    return byteAt(p, low) + 256 * byteAt(p, low + 1);
}

// The counterpart of le16: 800 is stored as 32, then 3. The high part is not masked, so the value
// has to lie within 0-65535 before it gets here.
void put16(Bytes &frame, int position, int value) {
    frame[position] = value & 0xFF;
    frame[position + 1] = value >> 8;
}

Bytes zeroFrame() {
    return Bytes(kFrameSize, 0);
}

// A frame position of a data index: the report id comes first.
constexpr int position(int dataIndex) {
    // Replies are indexed without this shift, so one set of offsets serves both directions:
    // configWrite uses position(s::kLightMode) where parseConfig reads s::kLightMode itself.
    return 1 + dataIndex;
}

// The ten key slots the firmware holds; slots 6-9 are not user assignable.
void putSlot(Bytes &frame, int slot, int type, int code1, int code2, int code3) {
    const int at = position(kKeySlotsAt + kKeySlotSize * slot);
    frame[at] = type;
    frame[at + 1] = code1;
    frame[at + 2] = code2;
    frame[at + 3] = code3;
}

void putFactorySlot(Bytes &frame, int slot) {
    const auto &s = kFactoryKeySlots[slot];
    putSlot(frame, slot, s[0], s[1], s[2], s[3]);
}

// Shared by keysWrite and keysReset, whose frames differ just in the slots they fill in
// afterwards.
Bytes keysHeader() {
    Bytes frame = zeroFrame();
    frame[1] = kRequest;
    frame[2] = command::kKeyWrite;
    frame[3] = 165;
    frame[4] = 34;
    frame[5] = 44;
    return frame;
}

// The battery query's hold on its answer, owned by its listener. A listener dropped unanswered
// (removed by another query's answer, or with the MouseApi) ends the query as cancelled, but from
// the event loop: dropped inside ~MouseApi, the query's callers would still see their pointers to
// it set, as QObject clears them last.
struct BatteryAnswer {
    explicit BatteryAnswer(Completion<Result<BatteryInfo>>::Resolver r) : resolver(std::move(r)) {}
    // Copies are barred so that the destructor acts once per listener. std::function needs a
    // copyable callable, which is why getBatteryInfo holds this object through a shared_ptr.
    BatteryAnswer(const BatteryAnswer &) = delete;
    BatteryAnswer &operator=(const BatteryAnswer &) = delete;
    // The queued lambda has an empty body on purpose: what counts is its copy of the resolver,
    // which keeps the query open until the event loop has run and destroyed the lambda.
    ~BatteryAnswer() {
        // Without an application the resolver goes here, and the query ends at once.
        if (!resolver.isResolved() && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [last = resolver] {}, Qt::QueuedConnection);
    }
    Completion<Result<BatteryInfo>>::Resolver resolver;
};

} // namespace

// The channel must already have its device, since the ids and the product name are copied from it
// here. getConnectMode and loadDefaultConfig later work from these copies.
MouseApi::MouseApi(CommandChannel channel, QObject *parent) : QObject(parent), api(std::move(channel)) {
    auto hid = api.getHID();
    vendorId = hid->vendorId;
    productId = hid->productId;
    productName = hid->productName;
    addListeners();
}

QString MouseApi::getConnectMode() const {
    return MouseRules::connectMode(vendorId);
}

int MouseApi::validateDpiValue(double value) {
    constexpr MouseRules::Range dpi = MouseRules::kDefaultDpiRange;
    // NaN compares false with everything, so without its own test it would pass both limits and
    // reach the int conversion, which is undefined for it. In-range fractions are cut off, not
    // rounded.
    if (std::isnan(value) || value < dpi.low)
        return dpi.low;
    if (value > dpi.high)
        return dpi.high;
    return int(value);
}

Bytes MouseApi::versionRequest() {
    return {kCommandReport, kRequest, command::kVersion};
}
Bytes MouseApi::batteryRequest() {
    return {kCommandReport, kRequest, command::kBattery, 165, 11, 46, 1, 1, 1};
}
Bytes MouseApi::connectStatusRequest() {
    return {kCommandReport, kRequest, command::kConnectStatus, 165, 11, 3};
}
Bytes MouseApi::keysRequest() {
    return {kCommandReport, kRequest, command::kKeyRead, 165, 11, 44};
}
Bytes MouseApi::configRequest() {
    return {kCommandReport, kRequest, command::kSettingsRead, 165, 11, 48, 1, 1, 1};
}

// The frame builders place values as they are; setMouseConfigData and setMouseKeys refuse a value
// that does not fit its place (WireRange) before a frame is built.
Bytes MouseApi::configWrite(const MouseConfig &c) {
    Bytes frame = zeroFrame();
    const int header[] = {kCommandReport, kRequest, command::kSettingsWrite, 174, 10, 47, 1, 1, 1};
    for (int i = 0; i < int(std::size(header)); ++i)
        frame[i] = header[i];
    namespace s = settings;
    // An unset field goes out as 0, because the frame has no way to say "leave this as it is". A
    // caller that changes one setting therefore has to supply the others as well.
    auto v = [](const std::optional<int> &field) { return field.value_or(0); };
    frame[position(s::kLightMode)] = v(c.light_mode);
    // The wire value is one above the field, so rate 0 is sent as 1 and an unset rate as 0.
    // parseConfig takes the one off again.
    frame[position(s::kReportRate)] = c.report_rate ? *c.report_rate + 1 : 0;
    frame[position(s::kDpiCount)] = v(c.dpi_count);
    frame[position(s::kDpiIndex)] = c.dpi_index ? *c.dpi_index + 1 : 0;
    const std::optional<int> dpis[] = {c.dpi1_value, c.dpi2_value, c.dpi3_value,
                                       c.dpi4_value, c.dpi5_value, c.dpi6_value};
    // Two bytes per stage: the third value (i = 2) starts four bytes after the first.
    for (int i = 0; i < int(std::size(dpis)); ++i)
        put16(frame, position(s::kDpiValues + 2 * i), v(dpis[i]));
    frame[position(s::kScrollFlag)] = v(c.scroll_flag);
    frame[position(s::kLodValue)] = v(c.lod_value);
    frame[position(s::kSensorFlag)] = v(c.sensor_flag);
    frame[position(s::kKeyRespond)] = v(c.key_respond);
    frame[position(s::kSleepLight)] = v(c.sleep_light);
    frame[position(s::kHighspeedMode)] = v(c.highspeed_mode);
    // Two settings share this byte, four bits each: wakeup_flag 1 and move_light_flag 3 give 16 +
    // 3 = 19. A move_light_flag above 15 would spill into the other's bits.
    frame[position(s::kWakeupMoveLight)] = (v(c.wakeup_flag) << 4) | v(c.move_light_flag);
    return frame;
}

// Slots are filled by list position; the index stored in a MouseKey is not consulted. The list
// must hold at least kButtons entries in slot order.
Bytes MouseApi::keysWrite(const QList<MouseKey> &keys) {
    Bytes frame = keysHeader();
    for (int i = 0; i < kButtons; ++i)
        putSlot(frame, i, keys[i].action.type, keys[i].action.code1, keys[i].action.code2, keys[i].action.code3);
    // The frame carries all the firmware's slots, so those the user cannot assign are sent with
    // their factory values rather than left as zeros.
    for (int i = kButtons; i < kKeySlots; ++i)
        putFactorySlot(frame, i);
    return frame;
}

Bytes MouseApi::keysReset() {
    Bytes frame = keysHeader();
    // The reset leaves the last slot empty, where a key write sends its factory value.
    for (int i = 0; i < kKeySlots - 1; ++i)
        putFactorySlot(frame, i);
    return frame;
}

// Sets the light mode by itself, without resending the whole settings record as configWrite does.
Bytes MouseApi::lightModeWrite(int mode) {
    Bytes frame = zeroFrame();
    frame[1] = kRequest;
    frame[2] = command::kLightMode;
    frame[5] = 3;
    frame[position(kLightModeAt)] = mode;
    return frame;
}

// Reads three ASCII digits: bytes 49, 50, 51 give "1.2.3". A byte that is no digit, or lies past
// the end, counts as 0, so an empty reply gives "0.0.0".
QString MouseApi::parseVersion(const QByteArray &reply) {
    QString version;
    for (int i = kVersionAt; i < kVersionAt + 3; ++i) {
        const int b = byteAt(reply, i);
        if (i > kVersionAt)
            version += QLatin1Char('.');
        version += (b >= '0' && b <= '9') ? QChar(b) : QLatin1Char('0');
    }
    return version;
}

int MouseApi::parseConnectStatus(const QByteArray &reply) {
    return byteAt(reply, kDataAt);
}

std::optional<QList<MouseKey>> MouseApi::parseKeys(const QByteArray &reply) {
    // The first two bytes must name this as the answer to a key read, which also turns away the
    // empty reply of a time-out. Slot bytes past the end of a shorter reply read as 0.
    if (byteAt(reply, 0) != kReply || byteAt(reply, 1) != command::kKeyRead || reply.size() < 2)
        return std::nullopt;
    QList<MouseKey> keys;
    for (int i = 0; i < kButtons; ++i) {
        const int at = kKeySlotsAt + kKeySlotSize * i;
        MouseKey key;
        // The reply holds bare actions without an id, so the position in the reply is what
        // identifies the button.
        key.index = i;
        key.keyValue = i;
        key.action = {byteAt(reply, at), byteAt(reply, at + 1), byteAt(reply, at + 2), byteAt(reply, at + 3)};
        keys.append(key);
    }
    return keys;
}

std::optional<MouseConfig> MouseApi::parseConfig(const QByteArray &r) {
    // A reply that cannot hold the record (a time-out) says nothing about the mouse's settings.
    namespace s = settings;
    if (r.size() <= s::kRecordEnd)
        return std::nullopt;
    // The first DPI value and the low byte of the second all 0 or all 255: the mouse holds no record.
    const int b13 = byteAt(r, s::kDpiValues), b14 = byteAt(r, s::kDpiValues + 1), b15 = byteAt(r, s::kDpiValues + 2);
    // A blank config is still a value, so callers can tell a mouse without a record from one that
    // did not answer. A first stage of 800 reads as 32 and 3 here and does not match.
    if ((b13 == 0 && b14 == 0 && b15 == 0) || (b13 == 255 && b14 == 255 && b15 == 255))
        return MouseConfig::blank();
    MouseConfig c;
    c.light_mode = byteAt(r, s::kLightMode);
    // A stored 0 becomes -1, which the + 1 in configWrite turns back into 0. The DPI index below
    // is held at 0 instead, so stored 0 and 1 both read as the first stage.
    c.report_rate = byteAt(r, s::kReportRate) - 1;
    const int index = byteAt(r, s::kDpiIndex) - 1;
    c.dpi_index = index > 0 ? index : 0;
    c.dpi_flag = byteAt(r, s::kDpiCount);
    c.dpi_count = byteAt(r, s::kDpiCount);
    std::optional<int> *dpis[] = {&c.dpi1_value, &c.dpi2_value, &c.dpi3_value,
                                  &c.dpi4_value, &c.dpi5_value, &c.dpi6_value};
    // A stage outside the DPI range comes back as the nearest limit, so the config may differ from
    // the bytes the mouse holds.
    for (int i = 0; i < int(std::size(dpis)); ++i)
        *dpis[i] = validateDpiValue(le16(r, s::kDpiValues + 2 * i));
    c.scroll_flag = byteAt(r, s::kScrollFlag);
    c.lod_value = byteAt(r, s::kLodValue);
    c.sensor_flag = byteAt(r, s::kSensorFlag);
    c.key_respond = byteAt(r, s::kKeyRespond);
    c.sleep_light = byteAt(r, s::kSleepLight);
    c.highspeed_mode = byteAt(r, s::kHighspeedMode);
    c.wakeup_flag = (byteAt(r, s::kWakeupMoveLight) >> 4) & 15;
    c.move_light_flag = byteAt(r, s::kWakeupMoveLight) & 15;
    return c;
}

// Failure is not reported separately: a failed send is parsed as an empty reply and yields
// "0.0.0".
QCoro::Task<VersionInfo> MouseApi::getVersionInfo() {
    auto reply = co_await api.sendDeviceData(versionRequest());
    co_return VersionInfo{parseVersion(reply.ok() ? reply.value() : QByteArray())};
}

QCoro::Task<Result<BatteryInfo>> MouseApi::getBatteryInfo() {
    // The mouse answers with a battery notification, not in the command's reply; the listener is
    // in place before the request is queued so that the answer cannot be missed.
    auto answer = Completion<Result<BatteryInfo>>::abandonedAs(
        Failure::cancelled(QStringLiteral("cancelled: the battery query's listener is gone")));
    // Listeners are matched by name alone, so parallel battery queries share this one. The first
    // report answers the oldest query, and the removal below cancels the others.
    addListener(QStringLiteral("battery"),
                [this, guard = std::make_shared<BatteryAnswer>(answer.resolver())](const Notification &n) {
                    qCDebug(lcProtocol).noquote() << "[getBatteryInfo] 收到目标数据:" << n.describe();
                    auto resolver = guard->resolver;
                    // Removal comes before resolve: if the resumed caller starts another battery
                    // query, its new listener must not be swept away here.
                    removeListeners(QStringLiteral("battery"));
                    resolver.resolve(BatteryInfo{n.battery.value_or(0), n.charge_flag.value_or(0)});
                });
    QPointer<MouseApi> self(this);
    auto sent = co_await api.sendDeviceData(batteryRequest());
    // The object may have been deleted during the await, so no member may be touched before this
    // test.
    if (!self)
        co_return Failure::cancelled(QStringLiteral("cancelled: the connection went away"));
    if (!sent.ok()) {
        removeListeners(QStringLiteral("battery"));
        qCWarning(lcProtocol).noquote() << "getBatteryInfo failed:" << sent.error();
        co_return sent.failure();
    }
    // The report may have come while the request was still being sent. Starting the time limit
    // only now keeps the wait in the channel's queue from counting against it.
    if (!answer.isResolved())
        answer.resolveAfter(HidDevice::kReadTimeoutMs, Failure{QStringLiteral("no battery report came")});
    auto result = co_await answer;
    // A cancelled query lost its listener already, possibly with this object.
    if (!result && !result.failedAs(Failure::Kind::Cancelled) && self)
        removeListeners(QStringLiteral("battery"));
    co_return result;
}

// Returns 0 when the send fails and also when the reply is empty, so callers cannot tell either
// from a mouse that reports 0.
QCoro::Task<int> MouseApi::getConnectStatus() {
    auto reply = co_await api.sendDeviceData(connectStatusRequest());
    if (!reply.ok()) {
        qCWarning(lcProtocol).noquote() << "获取连接状态失败:" << reply.error();
        co_return 0;
    }
    co_return parseConnectStatus(reply.value());
}

// Nothing is returned both for a failed send and for a reply that parseKeys rejects.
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
    return send(api, this, std::move(bytes));
}

// Static, and given the channel by value: a write runs to its end also when the MouseApi that
// queued it has gone with its page, and counts its silence only on a MouseApi that is still there.
QCoro::Task<Status> MouseApi::send(CommandChannel channel, QPointer<MouseApi> self, Bytes bytes) {
    auto reply = co_await channel.sendDeviceData(std::move(bytes));
    if (!reply.ok())
        co_return reply.failure();
    // An empty reply means the mouse stayed silent. The write still counts as a success; callers
    // can notice the silence through the counter.
    if (self && reply.value().isEmpty())
        ++self->unansweredWrites;
    co_return success();
}

QCoro::Task<Status> MouseApi::setMouseKeys(QList<MouseKey> keys) {
    // keysWrite indexes the list without checking, so a short one has to be stopped here. Entries
    // beyond the sixth are not sent.
    if (keys.size() < kButtons)
        co_return Failure{QStringLiteral("setMouseKeys needs six keys, got %1").arg(keys.size())};
    if (const auto misfit = WireRange::keysMisfit(keys))
        co_return Failure::refused(QStringLiteral("the key write cannot carry %1").arg(misfit->describe()));
    co_return co_await sendIgnoringReply(keysWrite(keys));
}

QCoro::Task<Status> MouseApi::resetAllMouseKeys() {
    return sendIgnoringReply(keysReset());
}

QCoro::Task<Status> MouseApi::setMouseConfigData(MouseConfig config) {
    if (const auto misfit = WireRange::settingsMisfit(config))
        co_return Failure::refused(QStringLiteral("the settings write cannot carry %1").arg(misfit->describe()));
    co_return co_await sendIgnoringReply(configWrite(config));
}

QCoro::Task<Status> MouseApi::setLightMode(int mode) {
    // lightModeWrite stores the number as it is, so 256, which needs a second byte, is refused
    // before a frame exists.
    if (!WireRange::kByte.contains(mode))
        co_return Failure::refused(
            QStringLiteral("the light mode write cannot carry %1 (its place on the wire holds 0-255)").arg(mode));
    co_return co_await sendIgnoringReply(lightModeWrite(mode));
}

// Reads the packaged product definition found by name and sends nothing to the mouse. It contains
// no co_await, so it runs through without suspending.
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
    result.pollingRates = MouseRules::pollingRates(d.reportRate);
    co_return result;
}

void MouseApi::addListeners() {
    // The device keeps the callback and may outlive this object, so the callback holds a QPointer
    // and ignores payloads once the object is gone.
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

// Names need not be unique. New entries go to the end, so dispatch reaches the oldest of a name
// first.
void MouseApi::addListener(const QString &name, std::function<void(const Notification &)> fb) {
    onListeners.append({name, std::move(fb)});
}

void MouseApi::removeListeners(const QString &name) {
    // Dropped only once the list is settled: a battery query's listener ends its query when it goes.
    QList<Listener> removed;
    QList<Listener> kept;
    // The member is emptied before the loop, and the removed callbacks live until the function
    // returns. Whatever their destructors set off therefore finds onListeners complete. Those kept
    // stay in their order.
    for (auto &listener : std::exchange(onListeners, {}))
        (listener.name == name ? removed : kept).append(std::move(listener));
    onListeners = std::move(kept);
}

void MouseApi::dispatch(const Notification &notification) {
    for (const auto &listener : onListeners) {
        if (listener.name == notification.name) {
            auto fb = listener.fb; // the listener may remove itself
            fb(notification);
            // Leaving at once is required, not just quicker: the callback may have replaced
            // onListeners, and the loop's iterators would then be invalid.
            return;
        }
    }
}

// Nine header bytes, then the data. The address goes low byte first: 2104 is sent as 56, 8. The
// checksum covers length, address bytes and data, so bytes 1 and 2 at address 256 give 2 + 0 + 1 +
// 1 + 2 = 6. Without a checksum its place holds 0.
Bytes MouseApi::macroPieceFrame(const QByteArray &piece, int address, bool withChecksum) {
    Bytes frame{kCommandReport,
                kRequest,
                command::kMacroWrite,
                0,
                withChecksum ? MacroImage::checksum(piece, address) : 0,
                int(piece.size()),
                address & 0xFF,
                (address >> 8) & 0xFF,
                0};
    for (char c : piece)
        frame.append(quint8(c));
    return frame;
}

Bytes MouseApi::macroCommitFrame() {
    return {kCommandReport, kRequest, command::kMacroCommit, 165, 34, 0, 0, 0, 5};
}

QCoro::Task<Status> MouseApi::setMacro(MacroList macros, int slot) {
    // The whole list is encoded before the first write, so one that is too large is refused while
    // the mouse's memory is still untouched.
    auto image = MacroImage::encode(macros);
    if (!image.ok())
        co_return image.failure();
    const QByteArray bytes = image.value();
    // The upload holds its own channel: leaving the page deletes this MouseApi, and the mouse is
    // better off with the whole image and its commit than with half of it.
    CommandChannel channel = api;
    QPointer<MouseApi> self(this);
    for (int offset = 0; offset < bytes.size(); offset += kMacroPieceSize) {
        const QByteArray piece = bytes.mid(offset, kMacroPieceSize);
        // The image's own offsets count from its start, so the same image suits any slot; the slot
        // shows up just in this write address.
        const int address = kMacroSlotSize * slot + offset;
        auto reply = co_await channel.sendDeviceData(macroPieceFrame(piece, address, true));
        if (!reply.ok())
            co_return reply.failure();
        // Stricter than send, which lets silence pass: a missing answer ends the upload here, so
        // the commit goes out only after all pieces were answered.
        if (reply.value().isEmpty()) {
            if (self)
                ++self->unansweredWrites;
            co_return Failure{QStringLiteral("the mouse did not answer the macro memory write at address %1 "
                                             "(%2 of %3 bytes sent, not committed)")
                                  .arg(address)
                                  .arg(offset)
                                  .arg(bytes.size())};
        }
    }
    co_return co_await send(channel, self, macroCommitFrame());
}

// Writes a ready-made image from address 0 on, without slot or checksum. Silent pieces are counted
// but do not stop it; a failed send does, and then no commit follows.
QCoro::Task<Status> MouseApi::setMacroData(QByteArray image) {
    CommandChannel channel = api;
    QPointer<MouseApi> self(this);
    for (int offset = 0; offset < image.size(); offset += kMacroPieceSize) {
        Status sent = co_await send(channel, self, macroPieceFrame(image.mid(offset, kMacroPieceSize), offset, false));
        if (!sent.ok())
            co_return sent;
    }
    co_return co_await send(channel, self, macroCommitFrame());
}

// Collects what it can: a failed or empty read adds nothing, so the result may be short and later
// bytes move up. Use readMacroMemory where an offset must match its address.
QCoro::Task<QByteArray> MouseApi::getMacroData() {
    // All reads are queued at once; the channel still runs them one by one.
    std::vector<QCoro::Task<Result<QByteArray>>> reads;
    for (int offset = 0; offset < kMacroMemorySize; offset += kMacroPieceSize) {
        // The last piece may be shorter: 10 bytes in pieces of 4 would be read as 4, 4 and 2.
        const int n = std::min(kMacroPieceSize, kMacroMemorySize - offset);
        reads.push_back(
            api.getDeviceData({kMacroMemoryReport, macroCommand::kRead, n, offset & 0xFF, (offset >> 8) & 0xFF}));
    }
    QByteArray memory;
    for (auto &read : reads) {
        auto reply = co_await read;
        if (reply.ok() && reply.value().size() > kDataAt)
            memory += reply.value().mid(kDataAt);
    }
    // Replies are appended whole, padding included, so the end is cut to the memory's size.
    co_return memory.left(kMacroMemorySize);
}

// All or nothing: the result has exactly the requested length, or the call fails. A length of 0
// queues no reads and succeeds with an empty array.
QCoro::Task<Result<QByteArray>> MouseApi::readMacroMemory(int length) {
    if (length < 0 || length > kMacroMemorySize)
        co_return Failure::refused(
            QStringLiteral("the macro memory holds %1 bytes, not %2").arg(kMacroMemorySize).arg(length));
    std::vector<QCoro::Task<Result<QByteArray>>> reads;
    for (int offset = 0; offset < length; offset += kMacroPieceSize) {
        const int n = std::min(kMacroPieceSize, length - offset);
        reads.push_back(
            api.getDeviceData({kMacroMemoryReport, macroCommand::kRead, n, offset & 0xFF, (offset >> 8) & 0xFF}));
    }
    QByteArray memory;
    std::optional<Failure> failure;
    // Every read is awaited, also after a failure: they are queued already and run anyway.
    for (int k = 0; k < int(reads.size()); ++k) {
        const int offset = kMacroPieceSize * k;
        const int n = std::min(kMacroPieceSize, length - offset);
        auto reply = co_await reads[k];
        // The first failure is the one reported; later replies are awaited but dropped.
        if (failure)
            continue;
        if (!reply.ok())
            failure = reply.failure();
        else if (reply.value().size() < kDataAt + n)
            failure =
                Failure{QStringLiteral("the mouse did not answer the macro memory read at address %1").arg(offset)};
        else
            memory += reply.value().mid(kDataAt, n);
    }
    if (failure)
        co_return *failure;
    co_return memory;
}

// Success tells that the erase command was sent, not that the mouse confirmed it; silence shows up
// in unansweredWrites.
QCoro::Task<Status> MouseApi::resetMacroData() {
    return sendIgnoringReply({kMacroMemoryReport, macroCommand::kErase, 4});
}

} // namespace kv20
