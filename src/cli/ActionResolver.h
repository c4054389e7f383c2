#pragma once

#include "common/Result.h"
#include "protocol/KeyTables.h"

#include <QStringList>

namespace kv20 {

// Turns what a user types for a button's function into a key action: a palette item as shown in
// English ("Volume +", "Ctrl + C", "DPI +"), a key-table name ("volumeUp", "A"), or four numbers
// "type,code1,code2,code3".
class ActionResolver {
public:
    explicit ActionResolver(TranslateFn english);

    // A failure names the closest known names.
    Result<KeyAction> resolve(const QString &text) const;
    QStringList suggestions(const QString &text, int count = 3) const;
    QStringList knownNames() const;

private:
    struct Candidate {
        QString name;
        KeyAction action;
    };
    QList<Candidate> m_candidates;
};

} // namespace kv20
