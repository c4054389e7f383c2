#include "macros/MacroStore.h"

#include "storage/KeyValueStore.h"

#include <QDateTime>

namespace kv20 {

MacroStore::MacroStore(KeyValueStore *store, QObject *parent)
    : QObject(parent), m_store(store ? store : &KeyValueStore::instance()) {}

QString MacroStore::storageKey() const { return QLatin1String(kKeyPrefix) + m_productName; }

void MacroStore::commit(MacroList list) {
    m_macros = std::move(list);
    if (m_loaded)
        m_store->setValue(storageKey(), macroListToJsonText(m_macros));
    emit macroListChanged();
}

void MacroStore::setMacroList(MacroList list) { commit(std::move(list)); }

void MacroStore::setMacroList(const std::function<MacroList(const MacroList &)> &change) { commit(change(m_macros)); }

MacroList MacroStore::initMacro(const QString &productName) {
    m_productName = productName;
    m_loaded = true;
    const auto stored = m_store->value(storageKey());
    if (!stored)
        return {};
    auto list = macroListFromJsonText(*stored);
    if (!list) {
        // The next change writes a fresh list under the key; the old text is kept beside it.
        QString backupKey;
        if (!stored->isEmpty()) {
            backupKey = storageKey() + QStringLiteral(".unreadable-") +
                        QString::number(QDateTime::currentMSecsSinceEpoch());
            m_store->setValue(backupKey, *stored);
        }
        qCWarning(lcStorage).noquote() << "Stored macros under" << storageKey() << "are not a macro list; kept as"
                                       << backupKey;
        return {};
    }
    m_macros = *list;
    emit macroListChanged();
    return m_macros;
}

void MacroStore::createMacro(const QString &name) {
    MacroList list = m_macros;
    list.append(Macro{name, 0, {}});
    commit(std::move(list));
}

void MacroStore::changeMacroAction(int position, const QList<MacroAction> &actions) {
    if (position < 0 || position >= m_macros.size())
        return;
    MacroList list = m_macros;
    list[position].actions = actions;
    commit(std::move(list));
}

void MacroStore::changeMacroName(int position, const QString &name) {
    if (position < 0 || position >= m_macros.size())
        return;
    MacroList list = m_macros;
    list[position].name = name;
    commit(std::move(list));
}

MacroList MacroStore::changeMacroType(int position, int type) {
    if (position >= 0 && position < m_macros.size()) {
        MacroList list = m_macros;
        list[position].type = type;
        commit(std::move(list));
    }
    return m_macros;
}

MacroList MacroStore::changeMacro(int position, const Macro &macro) {
    if (position >= 0 && position < m_macros.size()) {
        MacroList list = m_macros;
        list[position] = macro;
        commit(std::move(list));
    }
    return m_macros;
}

bool MacroStore::checkName(const QString &name) const {
    return std::any_of(m_macros.begin(), m_macros.end(), [&](const Macro &m) { return m.name == name; });
}

void MacroStore::deleteMacro(int position) {
    if (position < 0 || position >= m_macros.size())
        return;
    MacroList list = m_macros;
    list.removeAt(position);
    commit(std::move(list));
}

} // namespace kv20
