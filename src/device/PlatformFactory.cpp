/*
 * Picks the HID host from the setup text: empty gives the Linux one, other text goes through the
 * VirtualMouseSetup parser first.
 */
#include "device/PlatformFactory.h"

#include "device/platform/LinuxHid.h"
#include "device/virtual/VirtualHid.h"
#include "device/virtual/VirtualMouseSetup.h"

namespace kv20 {

Result<std::unique_ptr<PlatformHid>> PlatformFactory::create(const QString &virtualSetup) {
    if (virtualSetup.isEmpty())
        return std::unique_ptr<PlatformHid>(std::make_unique<LinuxHid>());
    const Result<VirtualMouseSetup> setup = VirtualMouseSetup::parse(virtualSetup);
    if (!setup.ok())
        return setup.failure();
    // Built only once the setup has parsed, so a bad setup returns its failure with nothing
    // plugged.
    auto virtualHid = std::make_unique<VirtualHid>();
    virtualHid->plug(setup.value());
    return std::unique_ptr<PlatformHid>(std::move(virtualHid));
}

QString PlatformFactory::virtualSyntax() {
    return VirtualMouseSetup::syntax();
}

} // namespace kv20
