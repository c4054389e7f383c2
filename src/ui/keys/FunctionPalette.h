#pragma once

#include "context/KeyAssignment.h"
#include "protocol/KeyTables.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QScrollArea;

namespace kv20 {

class DeviceContext;
class LanguageService;
class PaletteGroup;
class PaletteItem;

// One tab of the function panel: a tip line and a scrolling column of collapsible groups of
// ready-made functions. A click on a function assigns it to the selected button; a drag carries
// it to any button of the mouse picture.
class FunctionPalette : public QWidget {
    Q_OBJECT
public:
    enum class Kind { System, Keyboard, Instruction };

    FunctionPalette(Kind kind, DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    const KeySection &section() const;

    const QList<PaletteGroup *> &groups() const { return m_groups; }
    PaletteItem *item(int group, int position) const;
    // The item clicked last (group and position in it), whichever button it went to.
    std::optional<std::pair<int, int>> marked() const { return m_marked; }

    // What the palette shows for an entry, and what an assignment of it stores: the system keys'
    // names translated (the name a button shows then stays in the language of the moment), the
    // keyboard's and the instructions' names as they stand.
    QString label(const KeyEntry &entry) const;
    KeyAssignment assignment(const KeyEntry &entry) const;

    // Assigns the entry of `position` in `group` to the selected button, as a click on it does.
    void activate(int group, int position);

private:
    void retranslate();
    void showToast(const QString &title);

    Kind m_kind;
    DeviceContext *m_context;
    LanguageService *m_language;
    QLabel *m_tip;
    QScrollArea *m_scroll;
    QList<PaletteGroup *> m_groups;
    std::optional<std::pair<int, int>> m_marked;
};

} // namespace kv20
