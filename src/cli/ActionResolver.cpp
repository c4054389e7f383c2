/*
 * Matches what a user typed for a button against a list of names built once from the key tables.
 * The constructor fills the list in a fixed order and resolve() walks it front to back, so that
 * order decides which action a shared name gets. Four numbers bypass the names; otherwise an exact
 * match is tried, then one without case and spacing, and a miss ends in a failure quoting
 * suggestions(), which ranks by edit distance.
 */
#include "cli/ActionResolver.h"

#include "protocol/MouseRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace kv20 {

namespace {
// Case and spacing do not matter: "ctrl+c" finds "Ctrl + C".
QString folded(const QString &s) {
    QString out;
    for (QChar c : s)
        if (!c.isSpace())
            out += c.toCaseFolded();
    return out;
}

// Counts the single-character insertions, deletions and replacements that turn a into b, keeping
// two rows of the table. The swap leaves the finished row in previous, so the result is read
// there, also when a is empty and the outer loop does not run. "volme" and "volume" give 1.
int distance(const QString &a, const QString &b) {
    QList<int> previous(b.size() + 1), current(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j)
            current[j] =
                std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()];
}
} // namespace

ActionResolver::ActionResolver(TranslateFn english) {
    const KeyTables &tables = KeyTables::instance();
    // An empty name is left out, as it would match empty input in resolve().
    auto add = [&](const QString &name, const KeyEntry &e) {
        if (!name.isEmpty())
            m_candidates.append({name, e.action});
    };
    // Palette order: the first entry of a name wins, as the palettes show them.
    for (const KeyEntry &e : tables.systemKey().entries()) {
        add(english(e.name), e);
        add(e.name, e);
    }
    for (const KeyEntry &e : tables.other().entries()) {
        add(english(e.name), e);
        add(e.name, e);
    }
    for (const KeyEntry &e : tables.keyboard().entries())
        add(e.name, e);
    for (const KeyEntry &e : tables.system().entries()) {
        add(e.name, e);
        if (!e.lang.isEmpty())
            add(english(e.lang), e);
    }
}

QStringList ActionResolver::knownNames() const {
    QStringList names;
    for (const auto &c : m_candidates)
        if (!names.contains(c.name))
            names.append(c.name);
    return names;
}

Result<KeyAction> ActionResolver::resolve(const QString &text) const {
    static const QRegularExpression numbers(
        QStringLiteral("^\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*$"));
    // Input of this shape is settled here and does not reach the names. A minus sign fails the
    // pattern and sends the text on to the name search; "300,0,0,0" fails the 255 check, and a
    // number too long for an int fails through ok.
    if (const auto m = numbers.match(text); m.hasMatch()) {
        KeyAction a;
        int *fields[] = {&a.type, &a.code1, &a.code2, &a.code3};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            const int v = m.captured(i + 1).toInt(&ok);
            if (!ok || v > 255)
                return Failure{QStringLiteral("each of the four numbers must lie in 0-255")};
            *fields[i] = v;
        }
        // The macro directory has 32 entries; a button pointing past them plays whatever the
        // memory after the directory happens to hold.
        if (a.isMacro() && a.code1 >= MouseRules::kMaxMacros)
            return Failure{
                QStringLiteral("a macro's position lies in 0-%1, not %2").arg(MouseRules::kMaxMacros - 1).arg(a.code1)};
        return a;
    }
    // An exact name first (so "A" is the key A, not "a" of some other table), then any case.
    for (const auto &c : m_candidates)
        if (c.name == text)
            return c.action;
    const QString key = folded(text);
    for (const auto &c : m_candidates)
        if (folded(c.name) == key)
            return c.action;
    const QStringList close = suggestions(text);
    return Failure{QStringLiteral("unknown function '%1'%2")
                       .arg(text, close.isEmpty()
                                      ? QString()
                                      : QStringLiteral("; did you mean ") +
                                            QStringLiteral("'%1'?").arg(close.join(QStringLiteral("', '"))))};
}

QStringList ActionResolver::suggestions(const QString &text, int count) const {
    const QString key = folded(text);
    QList<QPair<int, QString>> scored;
    for (const QString &name : knownNames()) {
        const QString candidate = folded(name);
        int score = distance(key, candidate);
        // Part of a name counts as a near miss: "vol" is 5 edits from "volumeup" but scores 1. An
        // empty key is excluded because every string contains it.
        if (!key.isEmpty() && candidate.contains(key))
            score = std::min(score, 1);
        scored.append({score, name});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList best;
    // Short input tolerates 2 edits, longer input half its length: 3 characters give 2, 8 give 4.
    const int limit = std::max<int>(2, int(key.size()) / 2);
    for (const auto &[score, name] : scored) {
        if (best.size() >= count || score > limit)
            break;
        best.append(name);
    }
    return best;
}

} // namespace kv20
