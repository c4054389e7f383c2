#include "device/PlatformFactory.h"

#include "device/platform/LinuxHid.h"
#include "device/virtual/VirtualHid.h"
#include "device/virtual/VirtualMouseSpec.h"

namespace kv20 {

Result<std::unique_ptr<PlatformHid>> PlatformFactory::create(const QString &virtualSpec) {
    if (virtualSpec.isEmpty())
        return std::unique_ptr<PlatformHid>(std::make_unique<LinuxHid>());
    const Result<VirtualMouseSpec> spec = VirtualMouseSpec::parse(virtualSpec);
    if (!spec.ok())
        return spec.failure();
    auto virtualHid = std::make_unique<VirtualHid>();
    virtualHid->plug(spec.value());
    return std::unique_ptr<PlatformHid>(std::move(virtualHid));
}

QString PlatformFactory::virtualSyntax() {
    return VirtualMouseSpec::syntax();
}

} // namespace kv20
