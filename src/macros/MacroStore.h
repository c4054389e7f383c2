#pragma once

#include "macros/MacroDraftStore.h"
#include "protocol/Macro.h"
#include "protocol/MouseKey.h"
#include "protocol/MouseRules.h"

#include <QObject>

#include <functional>

namespace kv20 {

class KeyValueStore;

// The macros of one product, saved whole after every change under "macro_" + product name.
class MacroStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKeyPrefix = "macro_";
    static constexpr const char *kUploadPendingPrefix = "macro_upload_pending_";
    static constexpr int kMaxMacros = MouseRules::kMaxMacros;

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

    // The product's unsaved macro of the editor; usable once the product is known.
    MacroDraftStore drafts() const;

    // The mark that the mouse may not hold the stored list: set before an upload starts (or when the
    // list changes without a mouse) and cleared once the mouse holds the list and the buttons bound
    // to it, so that an upload cut off by an unplug is done again at the next connect. It carries
    // the key list the buttons are to have over that list. Nothing is stored before the product is
    // known.
    QString uploadPendingKey() const { return QLatin1String(kUploadPendingPrefix) + m_productName; }
    bool markUploadPending(const QList<MouseKey> &keys);
    // The keys of the mark, or nothing when no upload is pending.
    std::optional<QList<MouseKey>> pendingUpload() const;
    bool clearUploadPending();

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
