/*
 * Turns a text such as "both,latency=50" into the kind of mouse and the faults to plug in. parse
 * checks the first comma-separated part as the kind, then each later part as a fault, and returns
 * a refusal at the first one it cannot accept, so no partial setup gets out.
 */
#include "device/virtual/VirtualMouseSetup.h"

#include "device/Wire.h"

#include <QStringList>

namespace kv20 {

// Quoted in the refusals below; keep it in step with the branches of parse.
QString VirtualMouseSetup::syntax() {
    return QStringLiteral("KIND[,FAULT...] with KIND cable, dongle or both and FAULT silent, mute-writes, fail-writes, "
                          "latency=MS or corrupt-macro[=ADDRESS]");
}

Result<VirtualMouseSetup> VirtualMouseSetup::parse(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(','));
    VirtualMouseSetup setup;
    // split() returns at least one part even for an empty text, so first() is valid and an empty
    // kind is refused below.
    setup.kind = parts.first().trimmed();
    if (setup.kind != QLatin1String("cable") && setup.kind != QLatin1String("dongle") &&
        setup.kind != QLatin1String("both"))
        return Failure::refused(
            QStringLiteral("the virtual mouse is cable, dongle or both, not '%1' (%2)").arg(setup.kind, syntax()));
    // A repeated fault overwrites the earlier one: "latency=50,latency=20" gives 20. A trailing
    // comma leaves an empty part, which is refused as unknown.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString fault = parts[i].trimmed();
        if (fault == QLatin1String("silent")) {
            setup.silent = true;
        } else if (fault == QLatin1String("mute-writes")) {
            setup.muteWrites = true;
        } else if (fault == QLatin1String("fail-writes")) {
            setup.failWrites = true;
        } else if (fault.startsWith(QLatin1String("latency="))) {
            bool ok = false;
            // 8 is the length of "latency="; if no number follows, ok becomes false.
            const int ms = fault.mid(8).toInt(&ok);
            if (!ok || ms < 0 || ms > kMaxLatencyMs)
                return Failure::refused(
                    QStringLiteral("latency takes milliseconds, 0-%1, not '%2'").arg(kMaxLatencyMs).arg(fault.mid(8)));
            setup.latencyMs = ms;
        } else if (fault == QLatin1String("corrupt-macro")) {
            setup.corruptMacroAt = kDefaultCorruptMacroAt;
        } else if (fault.startsWith(QLatin1String("corrupt-macro="))) {
            bool ok = false;
            // 14 is the length of "corrupt-macro=".
            const QString value = fault.mid(14);
            // toInt reads decimal, so 16 is accepted and 0x10 refused.
            const int address = value.toInt(&ok);
            if (!ok || address < 0 || address >= wire::kMacroMemorySize)
                return Failure::refused(QStringLiteral("corrupt-macro takes a macro memory address, 0-%1, not '%2'")
                                            .arg(wire::kMacroMemorySize - 1)
                                            .arg(value));
            setup.corruptMacroAt = address;
        } else {
            return Failure::refused(
                QStringLiteral("unknown fault '%1' of the virtual mouse (%2)").arg(fault, syntax()));
        }
    }
    return setup;
}

} // namespace kv20
