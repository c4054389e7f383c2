#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kv20 {

// One event of a macro: a key (type 1), a pause (type 2) or a mouse button (type 3).
struct MacroAction {
    QString id;
    int type = 0;
    std::optional<QJsonValue> webCode; // key code text; for buttons a number or its decimal text
    std::optional<QString> action;     // keydown/keyup, mousedown/mouseup, "" or "time" for pauses
    std::optional<int> delay;          // pauses only, milliseconds

    static MacroAction fromJson(const QJsonObject &object);
    QString toJsonText() const;
    bool operator==(const MacroAction &) const = default;
};

struct Macro {
    QString name;
    int type = 0; // playback mode
    QList<MacroAction> actions;

    static Macro fromJson(const QJsonObject &object);
    QString toJsonText() const;
    bool operator==(const Macro &) const = default;
};

using MacroList = QList<Macro>;

QString macroListToJsonText(const MacroList &list);
// Nothing when the text is not a JSON array.
std::optional<MacroList> macroListFromJsonText(const QString &text);

} // namespace kv20
