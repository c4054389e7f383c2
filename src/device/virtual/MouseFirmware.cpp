/*
 * Plays the mouse's side of the wire protocol on plain in-memory state. handleOutput picks a
 * branch by report id and command, reads or changes the key slots, settings and macro memory, and
 * returns the answers; the methods for button presses and status changes alter the same state and
 * return a notification. Delivery is left to the caller. Settings are addressed by their position
 * in the report, which settingByte and setSettingByte shift to an array index. changesState sorts
 * the same commands without running them, so it has to stay in step with handleOutput.
 */
#include "device/virtual/MouseFirmware.h"

#include <algorithm>

namespace kv20 {

using namespace wire;
using namespace wire::settings;

namespace {
// Must not exceed the size of the version array, which the version reply indexes up to this count.
constexpr int kVersionDigits = 3;
constexpr int kSlotBytes = kKeySlots * kKeySlotSize;

// Full length and zero-filled, so bytes a handler does not set go out as 0.
QByteArray blankReport() {
    return QByteArray(kReportSize, '\0');
}
} // namespace

MouseFirmware::MouseFirmware(Flavour flavour) : m_flavour(flavour) {
    factoryReset();
    connectStatus = flavour == Flavour::Dongle ? linkStatus::kReceiverLinked : linkStatus::kCable;
}

QByteArray MouseFirmware::productName() const {
    return m_flavour == Flavour::Cable ? QByteArrayLiteral("Gaming Mouse KV20") : QByteArrayLiteral("KV20 USB DONGLE");
}

// Restores key slots, settings and macro memory only. Battery, link status, version, the counters
// and corruptMacroAt keep their values, which is why the constructor sets connectStatus itself.
void MouseFirmware::factoryReset() {
    for (int slot = 0; slot < kKeySlots; ++slot)
        for (int i = 0; i < kKeySlotSize; ++i)
            keySlots[kKeySlotSize * slot + i] = quint8(kFactoryKeySlots[slot][i]);
    settings.fill(0);
    setSettingByte(kLightMode, 0);
    setSettingByte(kReportRate, 4); // 1000 Hz, sent as code + 1
    setSettingByte(kDpiCount, 6);
    setSettingByte(kDpiIndex, 3); // level 2, sent as level + 1
    const int dpis[6] = {800, 1600, 2400, 3200, 6400, 12800};
    for (int i = 0; i < 6; ++i) {
        // Low byte first: 1600 is 0x0640 and is stored as 0x40, 0x06.
        setSettingByte(kDpiValues + 2 * i, dpis[i] & 0xFF);
        setSettingByte(kDpiValues + 2 * i + 1, dpis[i] >> 8);
    }
    setSettingByte(kScrollFlag, 0);
    setSettingByte(kLodValue, 1);
    setSettingByte(kSensorFlag, 0);
    setSettingByte(kKeyRespond, 8);
    setSettingByte(kSleepLight, 10); // minutes
    setSettingByte(kHighspeedMode, 0);
    setSettingByte(kWakeupMoveLight, 0);
    macroMemory.fill(0xFF);
}

// Echoes the request at full report size: a longer request is cut, a shorter one padded with
// zeros. Handlers then overwrite just the bytes that carry their answer.
QByteArray MouseFirmware::reply(const QByteArray &request) const {
    QByteArray r = blankReport();
    for (int i = 0; i < std::min<int>(request.size(), kReportSize); ++i)
        r[i] = request[i];
    r[0] = char(kReply);
    return r;
}

bool MouseFirmware::changesState(quint8 reportId, const QByteArray &data) {
    // A missing command byte becomes -1, which is outside the range of a byte.
    const int command = data.size() > 1 ? quint8(data[1]) : -1;
    if (reportId == kMacroMemoryReport)
        return !data.isEmpty() && quint8(data[0]) == macroCommand::kErase;
    if (reportId != kCommandReport || data.isEmpty() || quint8(data[0]) != kRequest)
        return false;
    // These are the commands whose cases in handleOutput write state, the commit counter included.
    // A new writing command must be added here too, or the write faults of VirtualHidDevice will
    // treat it as a query.
    return command == command::kKeyWrite || command == command::kMacroWrite || command == command::kSettingsWrite ||
           command == command::kMacroCommit || command == command::kLightMode;
}

QList<QByteArray> MouseFirmware::handleOutput(quint8 reportId, const QByteArray &data) {
    // Bytes past the end of a short report read as 0, so the handlers below can index without
    // checking the length.
    auto at = [&](int i) -> int { return i < data.size() ? quint8(data[i]) : 0; };

    if (reportId == kMacroMemoryReport) {
        // Macro memory access: read n bytes at an address, or erase it all.
        if (at(0) == macroCommand::kRead) {
            const int n = std::min(at(1), kMacroPieceSize);
            // The address is low byte first: bytes 0x10, 0x02 give 16 + 512 = 528. Positions past
            // the end of the memory stay 0 in the reply, while the length byte still reports n.
            const int address = at(2) + 256 * at(3);
            QByteArray r = blankReport();
            r[0] = char(kReply);
            r[1] = char(macroCommand::kRead);
            r[2] = char(n);
            r[3] = char(at(2));
            r[4] = char(at(3));
            for (int i = 0; i < n && address + i < kMacroMemorySize; ++i)
                r[kDataAt + i] = char(macroMemory[address + i]);
            return {r};
        }
        if (at(0) == macroCommand::kErase) {
            macroMemory.fill(0xFF);
            QByteArray r = blankReport();
            r[0] = char(kReply);
            r[1] = char(macroCommand::kErase);
            return {r};
        }
        return {};
    }
    if (reportId != kCommandReport || at(0) != kRequest)
        return {};

    QByteArray r = reply(data);
    switch (at(1)) {
    case command::kVersion:
        for (int i = 0; i < kVersionDigits; ++i)
            r[kVersionAt + i] = char(version[i]);
        return {r};
    case command::kKeyRead:
        for (int i = 0; i < kSlotBytes; ++i)
            r[kKeySlotsAt + i] = char(keySlots[i]);
        return {r};
    case command::kKeyWrite:
        // All slots are replaced at once; a short report therefore zeroes the slots it does not
        // reach.
        for (int i = 0; i < kSlotBytes; ++i)
            keySlots[i] = quint8(at(kKeySlotsAt + i));
        return {r};
    case command::kMacroWrite: { // checksum, length, address, then the piece
        const int n = std::min(at(4), kMacroPieceSize);
        const int address = at(5) + 256 * at(6);
        // The checksum is the low byte of this sum over length, both address bytes, byte 7 and the
        // data. With length 2, zeros in bytes 5 to 7 and data 128 and 144, the sum is 274 and the
        // checksum 18.
        int sum = n + at(5) + at(6) + at(7);
        for (int i = 0; i < n; ++i) {
            sum += at(kDataAt + i);
            // The flip affects just the stored byte, not the sum, so 0x41 is kept as 0x40 while
            // the checksum still matches; reading the memory back is what reveals it.
            if (address + i < kMacroMemorySize)
                macroMemory[address + i] = quint8(at(kDataAt + i) ^ (address + i == corruptMacroAt ? 1 : 0));
        }
        // A checksum byte of 0 skips the comparison. A mismatch is merely counted: the piece is
        // already stored and the reply is the same.
        if (at(3) != 0 && (sum & 0xFF) != at(3))
            ++checksumErrors;
        return {r};
    }
    case command::kSettingsRead:
        for (int i = kLightMode; i <= kRecordEnd; ++i)
            r[i] = char(settingByte(i));
        return {r};
    case command::kSettingsWrite:
        // The whole record is overwritten, up to and including kRecordEnd, so a sender that wants
        // to change one setting must send the others with their current values.
        for (int i = kLightMode; i <= kRecordEnd; ++i)
            setSettingByte(i, at(i));
        return {r};
    case command::kMacroCommit:
        ++macroCommits;
        return {r};
    case command::kLightMode:
        setSettingByte(kLightMode, at(kLightModeAt));
        return {r};
    case command::kBattery: // answered with the battery notification itself
        r[kDataAt] = char(battery);
        r[kDataAt + 1] = char(charging ? 1 : 0);
        return {r};
    case command::kConnectStatus:
        r[kDataAt] = char(connectStatus);
        return {r};
    default:
        return {};
    }
}

QByteArray MouseFirmware::statusNotification() const {
    QByteArray r = blankReport();
    r[0] = char(kReply);
    r[1] = char(notification::kStatus);
    r[kDataAt] = char(notification::kStatusDpiRate);
    // Both values go out as stored, one higher than the level and the rate code.
    r[kDataAt + 1] = char(settingByte(kDpiIndex));
    r[kDataAt + 2] = char(settingByte(kReportRate));
    return r;
}

QByteArray MouseFirmware::pressDpiButton() {
    // The clamp keeps the modulo below from dividing by 0 when the stored count is 0.
    const int count = std::clamp(settingByte(kDpiCount), 1, 6);
    const int level = std::max(settingByte(kDpiIndex) - 1, 0);
    // The stored index starts at 1. With six levels, 3 is level 2 and steps to 4, while 6 is level
    // 5 and wraps round to 1.
    setSettingByte(kDpiIndex, (level + 1) % count + 1);
    return statusNotification();
}

QByteArray MouseFirmware::changeReportRate(int code) {
    // Code 3 is stored as 4, the form the settings record uses.
    setSettingByte(kReportRate, code + 1);
    return statusNotification();
}

QByteArray MouseFirmware::changeLight(int effect) {
    setSettingByte(kLightMode, effect);
    QByteArray r = blankReport();
    r[0] = char(kReply);
    r[1] = char(notification::kStatus);
    r[kDataAt] = char(notification::kStatusLight);
    r[kDataAt + 1] = char(effect);
    return r;
}

QByteArray MouseFirmware::changeBattery(int percent, bool isCharging) {
    battery = percent;
    charging = isCharging;
    QByteArray r = blankReport();
    r[0] = char(kReply);
    r[1] = char(notification::kBattery);
    r[kDataAt] = char(battery);
    r[kDataAt + 1] = char(charging ? 1 : 0);
    return r;
}

QByteArray MouseFirmware::changeLinkStatus(int status) {
    // Kept so that a later kConnectStatus query gives the same value as this notification.
    connectStatus = status;
    QByteArray r = blankReport();
    r[0] = char(kReply);
    r[1] = char(notification::kLinkStatus);
    r[kDataAt] = char(status);
    return r;
}

} // namespace kv20
