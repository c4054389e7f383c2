#pragma once

#include "protocol/Macro.h"

#include <QObject>

#include <functional>

namespace kv20 {

class KeyValueStore;

// The macros of one product, saved whole after every change under "macro_" + product name.
class MacroStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKeyPrefix = "macro_";
    static constexpr int kMaxMacros = 32;

    explicit MacroStore(KeyValueStore *store = nullptr, QObject *parent = nullptr);

    const MacroList &macroList() const { return m_macros; }
    bool isLoaded() const { return m_loaded; }
    QString storageKey() const;

    // Every change below is made to the list as stored right now (another process may have changed
    // it since it was loaded) and saved at once; savedOk() tells whether the last one reached the disk.
    void setMacroList(MacroList list);
    void setMacroList(const std::function<MacroList(const MacroList &)> &change);
    MacroList initMacro(const QString &productName);
    void createMacro(const QString &name);
    void changeMacroAction(int position, const QList<MacroAction> &actions);
    void changeMacroName(int position, const QString &name);
    MacroList changeMacroType(int position, int type);
    MacroList changeMacro(int position, const Macro &macro);
    bool checkName(const QString &name) const;
    void deleteMacro(int position);
    // False when the last change could not be saved (the list in memory holds it either way).
    bool savedOk() const { return m_savedOk; }
    // Where unreadable stored text is kept when it is set aside.
    QString setAsideKey() const { return storageKey() + QStringLiteral(".unreadable"); }

signals:
    // The list changed, by this store or, once noticed, by another process.
    void macroListChanged();

private:
    void mutate(const std::function<bool(MacroList &)> &change);
    void reloadStored();
    KeyValueStore *m_store;
    QString m_productName;
    bool m_loaded = false;
    bool m_savedOk = true;
    MacroList m_macros;
};

} // namespace kv20
