#include "device/virtual/MouseFirmware.h"

#include <algorithm>

namespace kv20 {

namespace {
constexpr quint8 kRequest = 85;
constexpr quint8 kAnswer = 170;

// Settings record positions as data indices of the settings write.
constexpr int kLightMode = 9;
constexpr int kReportRate = 10;
constexpr int kDpiCount = 11;
constexpr int kDpiIndex = 12;
constexpr int kDpiValues = 13;
constexpr int kRecordEnd = 54;
} // namespace

MouseFirmware::MouseFirmware(Flavour flavour) : m_flavour(flavour) {
    factoryReset();
    connectStatus = flavour == Flavour::Dongle ? 2 : 1;
}

QByteArray MouseFirmware::productName() const {
    return m_flavour == Flavour::Cable ? QByteArrayLiteral("Gaming Mouse KV20") : QByteArrayLiteral("KV20 USB DONGLE");
}

void MouseFirmware::factoryReset() {
    const quint8 factorySlots[40] = {32, 1, 0, 0, 32, 2, 0, 0, 32, 4, 0,   0, 32, 8,  0, 0, 32, 16, 0, 0,
                              33, 85, 0, 0, 33, 56, 1, 0, 33, 56, 255, 0, 33, 170, 0, 0, 33, 97, 0, 0};
    std::copy(std::begin(factorySlots), std::end(factorySlots), keySlots.begin());
    settings.fill(0);
    setSettingByte(kLightMode, 0);
    setSettingByte(kReportRate, 4); // 1000 Hz, sent as code + 1
    setSettingByte(kDpiCount, 6);
    setSettingByte(kDpiIndex, 3); // level 2, sent as level + 1
    const int dpis[6] = {800, 1600, 2400, 3200, 6400, 12800};
    for (int i = 0; i < 6; ++i) {
        setSettingByte(kDpiValues + 2 * i, dpis[i] & 0xFF);
        setSettingByte(kDpiValues + 2 * i + 1, dpis[i] >> 8);
    }
    setSettingByte(48, 0);  // scroll_flag
    setSettingByte(49, 1);  // lod_value
    setSettingByte(50, 0);  // sensor_flag
    setSettingByte(51, 8);  // key_respond
    setSettingByte(52, 10); // sleep_light
    setSettingByte(53, 0);  // highspeed_mode
    setSettingByte(54, 0);  // wakeup_flag << 4 | move_light_flag
    macroMemory.fill(0xFF);
}

QByteArray MouseFirmware::reply(const QByteArray &request) const {
    QByteArray r(kReportSize, '\0');
    for (int i = 0; i < std::min<int>(request.size(), kReportSize); ++i)
        r[i] = request[i];
    r[0] = char(kAnswer);
    return r;
}

bool MouseFirmware::changesState(quint8 reportId, const QByteArray &data) {
    const int command = data.size() > 1 ? quint8(data[1]) : -1;
    if (reportId == 6)
        return !data.isEmpty() && quint8(data[0]) == 15; // macro memory erase
    if (reportId != 0 || data.isEmpty() || quint8(data[0]) != kRequest)
        return false;
    // Key write, macro memory write, settings write, macro commit, light mode.
    return command == 9 || command == 13 || command == 15 || command == 16 || command == 33;
}

QList<QByteArray> MouseFirmware::handleOutput(quint8 reportId, const QByteArray &data) {
    auto at = [&](int i) -> int { return i < data.size() ? quint8(data[i]) : 0; };

    if (reportId == 6) {
        // Macro memory access: 12 = read n bytes at an address, 15 = erase.
        if (at(0) == 12) {
            const int n = std::min(at(1), 56);
            const int address = at(2) + 256 * at(3);
            QByteArray r(kReportSize, '\0');
            r[0] = char(kAnswer);
            r[1] = 12;
            r[2] = char(n);
            r[3] = char(at(2));
            r[4] = char(at(3));
            for (int i = 0; i < n && address + i < kMacroMemorySize; ++i)
                r[8 + i] = char(macroMemory[address + i]);
            return {r};
        }
        if (at(0) == 15) {
            macroMemory.fill(0xFF);
            QByteArray r(kReportSize, '\0');
            r[0] = char(kAnswer);
            r[1] = 15;
            return {r};
        }
        return {};
    }
    if (reportId != 0 || at(0) != kRequest)
        return {};

    QByteArray r = reply(data);
    switch (at(1)) {
    case 3: // version
        for (int i = 0; i < 3; ++i)
            r[23 + i] = char(version[i]);
        return {r};
    case 8: // key read
        for (int i = 0; i < 40; ++i)
            r[8 + i] = char(keySlots[i]);
        return {r};
    case 9: // key write
        for (int i = 0; i < 40; ++i)
            keySlots[i] = quint8(at(8 + i));
        return {r};
    case 13: { // macro memory write: checksum, length, address, then the piece
        const int n = std::min(at(4), 56);
        const int address = at(5) + 256 * at(6);
        int sum = n + at(5) + at(6) + at(7);
        for (int i = 0; i < n; ++i) {
            sum += at(8 + i);
            if (address + i < kMacroMemorySize)
                macroMemory[address + i] = quint8(at(8 + i));
        }
        if (at(3) != 0 && (sum & 0xFF) != at(3))
            ++checksumErrors;
        return {r};
    }
    case 14: // settings read
        for (int i = kLightMode; i <= kRecordEnd; ++i)
            r[i] = char(settingByte(i));
        return {r};
    case 15: // settings write
        for (int i = kLightMode; i <= kRecordEnd; ++i)
            setSettingByte(i, at(i));
        return {r};
    case 16: // macro commit
        ++macroCommits;
        return {r};
    case 33: // light mode
        setSettingByte(kLightMode, at(10));
        return {r};
    case 48: // battery: answered with the battery notification itself
        r[8] = char(battery);
        r[9] = char(charging ? 1 : 0);
        return {r};
    case 237: // connection status
        r[8] = char(connectStatus);
        return {r};
    default:
        return {};
    }
}

QByteArray MouseFirmware::statusNotification() const {
    QByteArray r(kReportSize, '\0');
    r[0] = char(kAnswer);
    r[1] = char(250);
    r[8] = 16;
    r[9] = char(settingByte(kDpiIndex));
    r[10] = char(settingByte(kReportRate));
    return r;
}

QByteArray MouseFirmware::pressDpiButton() {
    const int count = std::clamp(settingByte(kDpiCount), 1, 6);
    const int level = std::max(settingByte(kDpiIndex) - 1, 0);
    setSettingByte(kDpiIndex, (level + 1) % count + 1);
    return statusNotification();
}

QByteArray MouseFirmware::changeReportRate(int code) {
    setSettingByte(kReportRate, code + 1);
    return statusNotification();
}

QByteArray MouseFirmware::changeLight(int effect) {
    setSettingByte(kLightMode, effect);
    QByteArray r(kReportSize, '\0');
    r[0] = char(kAnswer);
    r[1] = char(250);
    r[8] = 17;
    r[9] = char(effect);
    return r;
}

QByteArray MouseFirmware::changeBattery(int percent, bool isCharging) {
    battery = percent;
    charging = isCharging;
    QByteArray r(kReportSize, '\0');
    r[0] = char(kAnswer);
    r[1] = 48;
    r[8] = char(battery);
    r[9] = char(charging ? 1 : 0);
    return r;
}

QByteArray MouseFirmware::changeLinkStatus(int status) {
    connectStatus = status;
    QByteArray r(kReportSize, '\0');
    r[0] = char(kAnswer);
    r[1] = char(237);
    r[8] = char(status);
    return r;
}

} // namespace kv20
