#pragma once

#include "common/Result.h"
#include "device/platform/PlatformHidDevice.h"

#include <QString>

#include <memory>

namespace kv20 {

// Builds the host HID facility the program runs on: this machine's hardware, or the virtual mouse
// with its kind and faults. The window and kv20ctl take theirs from here and name no platform class.
class PlatformFactory {
public:
    // An empty setup is the hardware; any other is "KIND[,FAULT...]" of the virtual mouse, whose
    // devices are plugged in before this returns. A setup that does not parse is refused, naming the
    // part that is wrong.
    static Result<std::unique_ptr<PlatformHid>> create(const QString &virtualSetup);
    // The form of a virtual setup, for help texts.
    static QString virtualSyntax();
};

} // namespace kv20
