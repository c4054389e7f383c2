/*
 * Compares values written to the mouse with those read back and returns each difference as a line
 * of text. carriedFields yields names in the form settingsNotHeld looks up in both records, while
 * buttonsNotHeld goes by list position. An empty result means that no checked entry differed.
 */
#include "protocol/ReadBack.h"

namespace kv20 {

namespace {
QString codes(const MouseKey &k) {
    return QStringLiteral("%1,%2,%3,%4").arg(k.action.type).arg(k.action.code1).arg(k.action.code2).arg(k.action.code3);
}
} // namespace

QStringList ReadBack::carriedFields(const MouseConfig &config) {
    QStringList fields;
    for (const auto &f : MouseConfig::fields())
        if ((config.*f.member).has_value() && QLatin1String(f.name) != QLatin1String("dpi_flag"))
            fields.append(QString::fromLatin1(f.name));
    return fields;
}

QStringList ReadBack::settingsNotHeld(const MouseConfig &wanted, const std::optional<MouseConfig> &held,
                                      const QStringList &fields) {
    QStringList missing;
    for (const QString &name : fields) {
        const std::optional<int> *want = wanted.field(name);
        // An unknown name, or a field that `wanted` leaves absent, was not asked for and is
        // skipped.
        if (!want || !want->has_value())
            continue;
        const QString item = QStringLiteral("%1=%2").arg(name).arg(**want);
        if (!held) {
            missing.append(item);
            continue;
        }
        // Dereferenced unchecked because the same name has already resolved on `wanted`, a record
        // of the same type.
        const std::optional<int> &has = *held->field(name);
        if (has != *want)
            missing.append(
                item + QStringLiteral(" (it holds %1)").arg(has ? QString::number(*has) : QStringLiteral("nothing")));
    }
    return missing;
}

QStringList ReadBack::buttonsNotHeld(const QList<MouseKey> &wanted, const std::optional<QList<MouseKey>> &held,
                                     const QList<int> &positions) {
    QStringList missing;
    for (int position : positions) {
        if (position < 0 || position >= wanted.size())
            continue;
        const QString item = QStringLiteral("button %1 = %2").arg(position).arg(codes(wanted[position]));
        // A held list too short for the position counts as not holding the button: with 4 entries,
        // position 5 is listed without an "it holds" part.
        if (!held || position >= held->size())
            missing.append(item);
        else if (held->at(position).action != wanted[position].action)
            missing.append(item + QStringLiteral(" (it holds %1)").arg(codes(held->at(position))));
    }
    return missing;
}

} // namespace kv20
