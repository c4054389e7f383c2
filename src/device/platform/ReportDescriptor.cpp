#include "device/platform/ReportDescriptor.h"

namespace kv20 {

ReportDescriptorSummary parseReportDescriptor(const QByteArray &d) {
    ReportDescriptorSummary summary;
    quint32 usagePage = 0;
    quint32 usage = 0; // first local usage since the last main item
    bool hasUsage = false;
    int usageSize = 0;
    int depth = 0;
    int i = 0;
    const int n = d.size();
    while (i < n) {
        const quint8 prefix = quint8(d[i]);
        if (prefix == 0xFE) { // long item: size in the next byte, skip it
            if (i + 1 >= n)
                break;
            i += 3 + quint8(d[i + 1]);
            continue;
        }
        const int sizeCode = prefix & 0x03;
        const int size = sizeCode == 3 ? 4 : sizeCode;
        const int type = (prefix >> 2) & 0x03;
        const int tag = (prefix >> 4) & 0x0F;
        if (i + 1 + size > n)
            break;
        quint32 value = 0;
        for (int b = 0; b < size; ++b)
            value |= quint32(quint8(d[i + 1 + b])) << (8 * b);
        i += 1 + size;

        if (type == 1) { // global
            if (tag == 0)
                usagePage = value;
            else if (tag == 8)
                summary.usesReportIds = true;
        } else if (type == 2) { // local
            if (tag == 0 && !hasUsage) {
                usage = value;
                hasUsage = true;
                usageSize = size;
            }
        } else if (type == 0) { // main
            if (tag == 0x0A) {  // collection
                if (depth == 0) {
                    quint32 u = hasUsage ? usage : 0;
                    quint32 page = usagePage;
                    if (usageSize == 4 && hasUsage) { // an extended usage carries its own page
                        page = u >> 16;
                        u &= 0xFFFF;
                    }
                    // A usage page is 16 bits; a 4-byte page item's high half is ignored, as the
                    // kernel and hidapi ignore it.
                    summary.collections.append({int(page & 0xFFFF), int(u & 0xFFFF)});
                }
                ++depth;
            } else if (tag == 0x0C) { // end collection
                if (depth > 0)
                    --depth;
            }
            hasUsage = false;
        }
    }
    return summary;
}

} // namespace kv20
