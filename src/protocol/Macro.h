#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kv20 {

// One event of a macro: a key, a pause or a mouse button (`type`, its kind as MouseRules names it).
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
    // The playback modes (`type`) the mouse plays: 0 repeat once more on a second press, 2 loop
    // while held, 3 loop until another key is pressed, 4 loop until the same key is pressed (firmware
    // 2.0.0 and later). The mode reaches the mouse only as code3 of a button bound to the macro.
    static constexpr int kPlaybackModes[] = {0, 2, 3, 4};
    static constexpr bool isPlaybackMode(int type) {
        for (const int mode : kPlaybackModes)
            if (type == mode)
                return true;
        return false;
    }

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
