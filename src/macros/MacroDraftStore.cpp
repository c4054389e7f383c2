/*
 * Saves, reads and removes one product's draft as JSON text, with isValid guarding each access to
 * the store.
 */
#include "macros/MacroDraftStore.h"

#include "storage/KeyValueStore.h"

namespace kv20 {

MacroDraftStore::MacroDraftStore(KeyValueStore *store, QString productName)
    : m_store(store), m_productName(std::move(productName)) {}

// m_store is a QPointer, so it turns null when the store is destroyed and this then returns false.
bool MacroDraftStore::isValid() const {
    return m_store && !m_productName.isNull();
}

std::optional<MacroDraft> MacroDraftStore::draft() const {
    if (!isValid())
        return std::nullopt;
    const auto text = m_store->value(storageKey());
    return text ? MacroDraft::fromJsonText(*text) : std::nullopt;
}

bool MacroDraftStore::keep(const MacroDraft &draft) const {
    if (!isValid())
        return false;
    return m_store->setValue(storageKey(), draft.toJsonText());
}

// Without a valid store there is nothing to remove, which counts as success.
bool MacroDraftStore::drop() const {
    return !isValid() || m_store->remove(storageKey());
}

} // namespace kv20
