#include "ui/macros/MacroItems.h"

#include "protocol/MouseRules.h"

#include <QUuid>

#include <algorithm>

namespace kv20 {

namespace {

constexpr int kEmptyPauseMs = 50;

MacroAction item(int type) {
    MacroAction a;
    a.id = MacroItems::newId();
    a.type = type;
    return a;
}

} // namespace

namespace MacroItems {

QString newId() {
    // QUuid::createUuid() draws a random (version 4) UUID; its text form is lower-case hexadecimal.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

MacroAction key(const QString &code, const QString &action) {
    MacroAction a = item(MouseRules::kKeyEvent);
    a.webCode = QJsonValue(code);
    a.action = action;
    return a;
}

MacroAction mouseText(const QString &button, const QString &action) {
    MacroAction a = item(MouseRules::kButtonEvent);
    a.webCode = QJsonValue(button);
    a.action = action;
    return a;
}

MacroAction mouseNumber(int button, const QString &action) {
    MacroAction a = item(MouseRules::kButtonEvent);
    a.webCode = QJsonValue(button);
    a.action = action;
    return a;
}

MacroAction pause(int delayMs, const QString &action) {
    MacroAction a = item(MouseRules::kPauseEvent);
    a.action = action;
    a.delay = delayMs;
    return a;
}

int typedPause(const QString &text) {
    // Read like a typed number field: leading blanks, an optional sign, then the digits up to the
    // first other character. Long digit runs saturate instead of overflowing.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    bool anyDigit = false;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        anyDigit = true;
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - u'0'), qint64(MouseRules::kPauseMs.high) * 10);
        ++i;
    }
    if (!anyDigit)
        return 0;
    return int(std::clamp<qint64>(negative ? -value : value, MouseRules::kPauseMs.low, MouseRules::kPauseMs.high));
}

int storedPause(int typed) {
    return typed == 0 ? kEmptyPauseMs : typed;
}

} // namespace MacroItems

} // namespace kv20
