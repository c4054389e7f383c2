/*
 * Keeps one product's macro list in memory and in the key-value store. The editing methods hand a
 * small change function to mutate, which applies it to the stored list, saves the result and emits
 * macroListChanged. Changes noticed in the store come in through reloadStored. initMacro has to
 * run first, as it sets the product name that the keys are built from; until then edits stay in
 * memory and upload marks are not stored.
 */
#include "macros/MacroStore.h"

#include "storage/KeyValueStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kv20 {

MacroStore::MacroStore(KeyValueStore *store, QObject *parent)
    : QObject(parent), m_store(store ? store : &KeyValueStore::instance()) {
    connect(m_store, &KeyValueStore::valueChanged, this, [this](const QString &key) {
        if (m_loaded && key == storageKey())
            reloadStored();
    });
}

QString MacroStore::storageKey() const {
    return QLatin1String(kKeyPrefix) + m_productName;
}

// Missing or unreadable text leaves the list in memory as it is, and a list equal to it emits
// nothing.
void MacroStore::reloadStored() {
    const auto stored = m_store->value(storageKey());
    auto list = stored ? macroListFromJsonText(*stored) : std::nullopt;
    if (!list || *list == m_macros)
        return;
    m_macros = *list;
    emit macroListChanged();
}

// change edits the list it is given and returns false to refuse, in which case nothing is
// inserted. Positions are therefore checked against the stored list, which may differ in length
// from m_macros.
void MacroStore::mutate(const std::function<bool(MacroList &)> &change) {
    MacroList result = m_macros;
    bool changed = false;
    m_savedOk = true;
    if (!m_loaded) {
        // Nothing is written before the product is known.
        changed = change(result);
    } else {
        const QString key = storageKey();
        m_savedOk = m_store->update([&](KeyValueStore::Values &values) {
            result = m_macros;
            auto it = values.constFind(key);
            if (it != values.cend())
                if (auto stored = macroListFromJsonText(it.value()))
                    result = std::move(*stored);
            changed = change(result);
            if (!changed)
                return false;
            values.insert(key, macroListToJsonText(result));
            return true;
        });
    }
    // A refused change can still bring in another process's edits: with two macros in memory and
    // three stored, deleting position 5 leaves the store alone, yet the three become the list here
    // and the signal is emitted. After a failed save the change stays in memory too.
    if (changed || result != m_macros) {
        m_macros = std::move(result);
        emit macroListChanged();
    }
}

void MacroStore::setMacroList(MacroList list) {
    mutate([&](MacroList &current) {
        current = list;
        return true;
    });
}

void MacroStore::setMacroList(const std::function<MacroList(const MacroList &)> &change) {
    mutate([&](MacroList &current) {
        current = change(current);
        return true;
    });
}

MacroList MacroStore::initMacro(const QString &productName) {
    m_productName = productName;
    m_loaded = true;
    const QString key = storageKey();
    const QString asideKey = setAsideKey();
    std::optional<MacroList> loaded;
    m_savedOk = m_store->update([&](KeyValueStore::Values &values) {
        auto it = values.constFind(key);
        if (it == values.cend())
            return false;
        loaded = macroListFromJsonText(it.value());
        if (loaded)
            return false;
        // Unreadable text is kept under one key beside the list, which starts empty; the next
        // connect then finds a readable list and sets nothing aside again.
        const QString text = it.value();
        // text is a copy, because the inserts below may invalidate the iterator.
        QString target;
        if (!text.isEmpty()) {
            target = asideKey;
            // When asideKey holds a different text, the next tries end in "-2", "-3" and so on; a
            // key that already holds this same text is reused, so no duplicate is stored.
            for (int n = 2; values.contains(target) && values.value(target) != text; ++n)
                target = asideKey + QStringLiteral("-%1").arg(n);
            values.insert(target, text);
        }
        qCWarning(lcStorage).noquote() << "Stored macros under" << key << "are not a macro list; kept as"
                                       << (target.isEmpty() ? QStringLiteral("nothing (empty text)") : target);
        values.insert(key, macroListToJsonText({}));
        return true;
    });
    if (!loaded)
        return {};
    m_macros = *loaded;
    emit macroListChanged();
    return m_macros;
}

void MacroStore::createMacro(const QString &name) {
    mutate([&](MacroList &list) {
        list.append(Macro{name, 0, {}});
        return true;
    });
}

void MacroStore::changeMacroAction(int position, const QList<MacroAction> &actions) {
    mutate([&](MacroList &list) {
        if (position < 0 || position >= list.size())
            return false;
        list[position].actions = actions;
        return true;
    });
}

void MacroStore::changeMacroName(int position, const QString &name) {
    mutate([&](MacroList &list) {
        if (position < 0 || position >= list.size())
            return false;
        list[position].name = name;
        return true;
    });
}

MacroList MacroStore::changeMacroType(int position, int type) {
    mutate([&](MacroList &list) {
        if (position < 0 || position >= list.size())
            return false;
        list[position].type = type;
        return true;
    });
    return m_macros;
}

MacroList MacroStore::changeMacro(int position, const Macro &macro) {
    mutate([&](MacroList &list) {
        if (position < 0 || position >= list.size())
            return false;
        list[position] = macro;
        return true;
    });
    return m_macros;
}

// True means that the name is already taken, by an exact, case-sensitive match in the list in
// memory.
bool MacroStore::checkName(const QString &name) const {
    return std::any_of(m_macros.begin(), m_macros.end(), [&](const Macro &m) { return m.name == name; });
}

// The returned value keeps the product name of this moment, so ask again after initMacro has
// switched products.
MacroDraftStore MacroStore::drafts() const {
    return m_loaded ? MacroDraftStore(m_store, m_productName) : MacroDraftStore();
}

bool MacroStore::markUploadPending(const QList<MouseKey> &keys) {
    if (!m_loaded)
        return false;
    return m_store->setValue(uploadPendingKey(), MouseKey::listToJsonText(keys));
}

// Callers must tell an empty list from nullopt: the first is a mark without readable keys, the
// second no mark at all.
std::optional<QList<MouseKey>> MacroStore::pendingUpload() const {
    if (!m_loaded)
        return std::nullopt;
    const auto text = m_store->value(uploadPendingKey());
    if (!text)
        return std::nullopt;
    // A mark whose keys cannot be read still says that the upload is due.
    QList<MouseKey> keys;
    for (const QJsonValue &k : QJsonDocument::fromJson(text->toUtf8()).array())
        keys.append(MouseKey::fromJson(k.toObject()));
    return keys;
}

bool MacroStore::clearUploadPending() {
    return !m_loaded || m_store->remove(uploadPendingKey());
}

// Later macros move down by one: after deleting position 1 of three, the former position 2 is
// position 1, so positions held elsewhere go stale.
void MacroStore::deleteMacro(int position) {
    mutate([&](MacroList &list) {
        if (position < 0 || position >= list.size())
            return false;
        list.removeAt(position);
        return true;
    });
}

} // namespace kv20
