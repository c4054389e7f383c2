#pragma once

#include "macros/MacroDraft.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace kv20 {

class KeyValueStore;

// Where the unsaved macro of one product is kept: "macro_draft_" + product name. A small value
// that holds no more than the store and the name, so that a page going away can still write to it
// after the device context it came from is gone.
class MacroDraftStore {
public:
    static constexpr const char *kKeyPrefix = "macro_draft_";

    MacroDraftStore() = default;
    MacroDraftStore(KeyValueStore *store, QString productName);

    // False before the product is known: nothing is read or written then.
    bool isValid() const;
    QString storageKey() const { return QLatin1String(kKeyPrefix) + m_productName; }

    std::optional<MacroDraft> draft() const;
    // False when the draft could not be saved.
    bool keep(const MacroDraft &draft) const;
    bool drop() const;

private:
    QPointer<KeyValueStore> m_store;
    QString m_productName;
};

} // namespace kv20
