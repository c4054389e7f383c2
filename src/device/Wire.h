#pragma once

#include <array>

// The numbers of the mouse's vendor HID protocol, named once for both ends of the wire: the command
// set that builds the frames and the firmware model that answers them. It lives in the device
// layer, below the protocol, because the virtual mouse speaks it too.
namespace kv20::wire {

// USB vendor ids.
inline constexpr int kCableVendorId = 43172;    // the mouse on its cable
inline constexpr int kReceiverVendorId = 43173; // the 2.4 GHz receiver
inline constexpr int kSharedVendorId = 14391;   // admitted both as a mouse and as a keyboard
inline constexpr int kKeyboardVendorId = 43174; // the maker's keyboards, classed as keyboards

// The vendor-defined collection the configurator talks on.
inline constexpr int kUsagePage = 65281; // 0xFF01
inline constexpr int kUsage = 16;

// An output frame is the report id followed by 64 data bytes. Data byte k of a request is frame
// position k + 1, so a reply that mirrors its request carries at k what the request had at k + 1.
inline constexpr int kReportSize = 64;
inline constexpr int kFrameSize = 1 + kReportSize;

// Report ids.
inline constexpr int kCommandReport = 0;     // the command set
inline constexpr int kMacroMemoryReport = 6; // macro memory read and erase

// First data byte of every command, and of every reply and most notifications.
inline constexpr int kRequest = 85; // 0x55
inline constexpr int kReply = 170;  // 0xAA

// Command codes, the data byte after kRequest (frame position 2); replies repeat them after kReply.
namespace command {
inline constexpr int kVersion = 3;
inline constexpr int kKeyRead = 8;
inline constexpr int kKeyWrite = 9;
inline constexpr int kMacroWrite = 13;
inline constexpr int kSettingsRead = 14;
inline constexpr int kSettingsWrite = 15;
inline constexpr int kMacroCommit = 16;
inline constexpr int kLightMode = 33;
inline constexpr int kBattery = 48;
inline constexpr int kConnectStatus = 237;
} // namespace command

// Commands of the macro memory report, its first data byte.
namespace macroCommand {
inline constexpr int kRead = 12;
inline constexpr int kErase = 15;
} // namespace macroCommand

// The mouse's macro memory: two slots of 2048 bytes, written and read in pieces of 56.
inline constexpr int kMacroMemorySize = 4096;
inline constexpr int kMacroSlotSize = 2048;
inline constexpr int kMacroPieceSize = 56;

// Connection status, as the status reply and the link notification give it.
namespace linkStatus {
inline constexpr int kUnknown = 0; // also what an unanswered query yields
inline constexpr int kCable = 1;
inline constexpr int kReceiverLinked = 2; // a receiver that reaches its mouse
} // namespace linkStatus

// Reports the mouse sends on its own, told apart by their first two bytes.
namespace notification {
inline constexpr int kStatus = 250;                         // after kReply; byte 8 says which
inline constexpr int kStatusDpiRate = 16;                   // byte 8: DPI level and polling rate
inline constexpr int kStatusLight = 17;                     // byte 8: lighting effect
inline constexpr int kBattery = command::kBattery;          // after kReply
inline constexpr int kLinkStatus = command::kConnectStatus; // after kReply
inline constexpr int kMatchHeader = 19;                     // "match" is 19, 226
inline constexpr int kMatch = 226;
} // namespace notification

// Replies and notifications carry their values from data byte 8 on (key slots, battery, link
// status, the kind of a status report, macro memory read back); a macro memory write its piece.
inline constexpr int kDataAt = 8;
// The version's three ASCII digits in the version reply.
inline constexpr int kVersionAt = 23;
// The effect in the light mode command.
inline constexpr int kLightModeAt = 10;

// The settings record, as data indices of the settings write; the read answers each field at the
// same index. Level and rate codes travel plus 1; the six DPI values little-endian, two bytes each.
namespace settings {
inline constexpr int kLightMode = 9;
inline constexpr int kReportRate = 10;
inline constexpr int kDpiCount = 11;
inline constexpr int kDpiIndex = 12;
inline constexpr int kDpiValues = 13;
inline constexpr int kScrollFlag = 48;
inline constexpr int kLodValue = 49;
inline constexpr int kSensorFlag = 50;
inline constexpr int kKeyRespond = 51;
inline constexpr int kSleepLight = 52;
inline constexpr int kHighspeedMode = 53;
inline constexpr int kWakeupMoveLight = 54; // wake-up method in the high four bits, move light in the low
inline constexpr int kRecordEnd = kWakeupMoveLight;
} // namespace settings

// The first byte of a key action: what a button does.
namespace keyType {
inline constexpr int kNone = 0; // 0 and 255 read back from the mouse mean no assignment
inline constexpr int kKeyboard = 16;
inline constexpr int kMouseButton = 32;
inline constexpr int kMouseFunction = 33;
inline constexpr int kConsumer = 48;
inline constexpr int kMacro = 112;
inline constexpr int kDpi = 240;
inline constexpr int kErased = 255;
} // namespace keyType

// The ten key slots of the key read and write, four bytes each (type, code1, code2, code3) from
// data byte 8; the first six are the buttons, the rest belong to the wheel and the firmware.
inline constexpr int kKeySlotsAt = kDataAt;
inline constexpr int kKeySlots = 10;
inline constexpr int kButtons = 6;
inline constexpr int kKeySlotSize = 4;

// What the slots hold from the factory: the five mouse buttons, the DPI cycle, wheel up and down
// and two functions of the firmware's own.
inline constexpr std::array<std::array<int, kKeySlotSize>, kKeySlots> kFactoryKeySlots{{
    {keyType::kMouseButton, 1, 0, 0},      // left button
    {keyType::kMouseButton, 2, 0, 0},      // right button
    {keyType::kMouseButton, 4, 0, 0},      // middle button
    {keyType::kMouseButton, 8, 0, 0},      // backward
    {keyType::kMouseButton, 16, 0, 0},     // forward
    {keyType::kMouseFunction, 85, 0, 0},   // DPI cycle
    {keyType::kMouseFunction, 56, 1, 0},   // wheel up
    {keyType::kMouseFunction, 56, 255, 0}, // wheel down
    {keyType::kMouseFunction, 170, 0, 0},
    {keyType::kMouseFunction, 97, 0, 0},
}};

} // namespace kv20::wire
