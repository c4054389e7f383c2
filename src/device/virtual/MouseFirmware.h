#pragma once

#include "device/Wire.h"

#include <QByteArray>
#include <QList>

#include <array>

namespace kv20 {

// A model of the mouse's firmware: the state it keeps and the replies it sends. It knows nothing
// of transports, so the in-process virtual mouse and the uhid device in the kernel tests share it.
// Replies mirror the request one byte earlier: reply data byte k is what the request carried at
// frame position k+1, with 170 in place of the 85 header.
class MouseFirmware {
public:
    static constexpr int kMacroMemorySize = wire::kMacroMemorySize;

    enum class Flavour { Cable, Dongle };

    explicit MouseFirmware(Flavour flavour = Flavour::Cable);

    Flavour flavour() const { return m_flavour; }
    int vendorId() const { return m_flavour == Flavour::Cable ? wire::kCableVendorId : wire::kReceiverVendorId; }
    int productId() const { return m_flavour == Flavour::Cable ? 0x0001 : 0x0002; }
    QByteArray productName() const;

    // Handles one output report (report id, then the data without it) and returns the input
    // reports the mouse sends in answer, in order; an unknown command gets no answer.
    QList<QByteArray> handleOutput(quint8 reportId, const QByteArray &data);
    // Whether an output report is a command that changes what the mouse holds (buttons, settings,
    // lighting, macro memory) rather than a query (status, version, battery, buttons, settings,
    // macro memory reads).
    static bool changesState(quint8 reportId, const QByteArray &data);

    // Notifications the mouse sends on its own when the user acts on it or its state changes.
    QByteArray pressDpiButton();           // steps to the next DPI level
    QByteArray changeReportRate(int code); // 0 = 125 Hz … 3 = 1000 Hz
    QByteArray changeLight(int effect);
    QByteArray changeBattery(int percent, bool charging);
    QByteArray changeLinkStatus(int status);

    // State, open to tests as the oracle of what the mouse holds.
    std::array<quint8, wire::kKeySlots * wire::kKeySlotSize> keySlots{}; // ten slots of type, code1, code2, code3
    // Data bytes 9..54 of the settings record.
    std::array<quint8, wire::settings::kRecordEnd + 1 - wire::settings::kLightMode> settings{};
    std::array<quint8, kMacroMemorySize> macroMemory{};
    std::array<quint8, 3> version{{'1', '0', '2'}};
    int battery = 85;
    bool charging = false;
    int connectStatus = wire::linkStatus::kCable; // a receiver linked to its mouse reports kReceiverLinked
    int macroCommits = 0;
    int checksumErrors = 0;
    // A fault: a byte written to this macro memory address is stored with its lowest bit flipped,
    // as a worn cell would keep it (-1: none). Reads return what was stored.
    int corruptMacroAt = -1;

    void factoryReset();
    int settingByte(int dataIndex) const { return settings[dataIndex - wire::settings::kLightMode]; }
    void setSettingByte(int dataIndex, int value) { settings[dataIndex - wire::settings::kLightMode] = quint8(value); }

private:
    QByteArray reply(const QByteArray &request) const;
    QByteArray statusNotification() const;

    Flavour m_flavour;
};

} // namespace kv20
