// libFuzzer target for every parser of device input: the notification handler, the command reply
// parsers and the report descriptor walk. Each input is fed to all of them as the payload of one
// input report; a broken invariant aborts, an out-of-bounds read is caught by the address sanitizer.
//
//   cmake -S . -B build-fuzz -G Ninja -DKV20_FUZZ=ON -DKV20_BUILD_TESTS=OFF -DKV20_BUILD_BENCH=OFF
//   ninja -C build-fuzz fuzz_parsers && build-fuzz/fuzz_parsers -max_total_time=60 corpus/

#include "device/platform/ReportDescriptor.h"
#include "protocol/CommandChannel.h"
#include "protocol/MouseApi.h"
#include "protocol/Notification.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kv20;

namespace {

void require(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

int byteAt(const QByteArray &p, int i, int missing) {
    return i < p.size() ? quint8(p[i]) : missing;
}

void checkNotification(const QByteArray &p) {
    const auto n = Notification::parse(p);
    const int b0 = byteAt(p, 0, -1), b1 = byteAt(p, 1, -1), b8 = byteAt(p, 8, -1);
    const bool statu = b0 == 170 && b1 == 250 && b8 == 16;
    const bool light = b0 == 170 && b1 == 250 && b8 == 17;
    // A battery level is a percentage: a report with more is garbled and not taken.
    const bool battery = b0 == 170 && b1 == 48 && b8 <= 100;
    const bool known = statu || light || battery || (b0 == 170 && b1 == 237) || (b0 == 19 && b1 == 226);
    require(n.has_value() == known, "a notification is recognised by its leading bytes only");
    if (n && statu && p.size() > 10)
        require(*n->dpi == byteAt(p, 9, 0) - 1 && *n->reportRate == byteAt(p, 10, 0) - 1, "statu counts from 1");
}

void checkReplies(const QByteArray &p) {
    const QString version = MouseApi::parseVersion(p);
    require(version.size() == 5 && version[1] == QLatin1Char('.') && version[3] == QLatin1Char('.'), "version shape");
    for (int i : {0, 2, 4})
        require(version[i] >= QLatin1Char('0') && version[i] <= QLatin1Char('9'), "version digits");

    const int status = MouseApi::parseConnectStatus(p);
    require(status >= 0 && status <= 255, "status is one byte");

    const auto keys = MouseApi::parseKeys(p);
    require(keys.has_value() == (byteAt(p, 0, -1) == 170 && byteAt(p, 1, -1) == 8), "key reply header");
    if (keys) {
        require(keys->size() == 6, "six keys");
        for (const MouseKey &k : *keys)
            for (int v : {k.action.type, k.action.code1, k.action.code2, k.action.code3})
                require(v >= 0 && v <= 255, "key bytes");
    }

    const auto config = MouseApi::parseConfig(p);
    require(config.has_value() == (p.size() >= 55), "a settings record needs 55 bytes");
    if (!config)
        return;
    for (const auto &dpi : {config->dpi1_value, config->dpi2_value, config->dpi3_value, config->dpi4_value,
                            config->dpi5_value, config->dpi6_value})
        require(dpi && *dpi >= 50 && *dpi <= 50000, "DPI within 50..50000");
    require(*config->dpi_index >= 0 && *config->wakeup_flag <= 15 && *config->move_light_flag <= 15, "record ranges");
    // Writing the record back must produce a well-formed frame.
    const QByteArray frame = CommandChannel::buildFrame(MouseApi::configWrite(*config));
    require(frame.size() == CommandChannel::kFrameSize && quint8(frame[2]) == 15, "settings frame");
}

void checkDescriptor(const QByteArray &d) {
    const ReportDescriptorSummary summary = parseReportDescriptor(d);
    int collectionItems = 0;
    for (char c : d)
        collectionItems += (quint8(c) & 0xFC) == 0xA0;
    require(summary.collections.size() <= collectionItems, "no more collections than collection items");
    for (const HidCollection &c : summary.collections)
        require(c.usagePage >= 0 && c.usagePage <= 0xFFFF && c.usage >= 0 && c.usage <= 0xFFFF, "16-bit usages");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // No copy: libFuzzer's buffer has exactly `size` bytes, so any read past it is reported.
    const QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDescriptor(all);
    // Input reports carry at most 64 data bytes.
    const QByteArray report =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(std::min<std::size_t>(size, 64)));
    checkNotification(report);
    checkReplies(report);
    if (size > 64) {
        // Past 64 bytes, the tail end of the buffer is a report too, so its last byte is the buffer's.
        const QByteArray tail = QByteArray::fromRawData(reinterpret_cast<const char *>(data + size - 64), 64);
        checkNotification(tail);
        checkReplies(tail);
    }
    return 0;
}
