/*
 * Holds the fixed list of UI languages and finds entries by a linear search. The list is a static
 * constant, so the pointers and references handed out stay valid while the program runs.
 */
#include "i18n/LanguageTable.h"

#include <QStringList>

namespace kv20 {

const QList<Language> &LanguageTable::languages() {
    static const QList<Language> rows{
        {QStringLiteral("en"), QStringLiteral("en_US"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("es_ES"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("fr_FR"), QStringLiteral("Français")},
        {QStringLiteral("ru"), QStringLiteral("ru_RU"), QStringLiteral("Русский язык")},
        {QStringLiteral("zh"), QStringLiteral("zh_CN"), QStringLiteral("简体中文")},
    };
    return rows;
}

const Language *LanguageTable::find(const QString &code) {
    for (const Language &language : languages())
        if (code == language.code || code == language.localeId)
            return &language;
    return nullptr;
}

// Relies on the en_US row: find must not return nullptr here, so that row has to stay.
const Language &LanguageTable::fallback() {
    return *find(QStringLiteral("en_US"));
}

QString LanguageTable::codeList() {
    QStringList codes;
    for (const Language &language : languages())
        codes << language.code;
    // takeLast needs at least one row; with a single row its code stands alone, without " or ".
    const QString last = codes.takeLast();
    return codes.isEmpty() ? last : codes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace kv20
