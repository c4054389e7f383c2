#pragma once

#include "device/platform/PlatformHidDevice.h"

#include <QByteArray>
#include <QList>

namespace kv20 {

struct ReportDescriptorSummary {
    QList<HidCollection> collections; // top-level collections, in descriptor order
    bool usesReportIds = false;
};

// Walks the short items of a HID report descriptor and collects the usage page and usage of
// every top-level collection. Malformed input ends the walk; it never reads past the end.
ReportDescriptorSummary parseReportDescriptor(const QByteArray &descriptor);

} // namespace kv20
