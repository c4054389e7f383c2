#pragma once

#include <QList>
#include <QString>

namespace kv20 {

// One UI language: the short code that kv20ctl's --lang takes (the locale id is taken too), the
// locale id that names its text table (data/i18n/<localeId>.json), and its name in the language menu,
// written in the language itself.
struct Language {
    QString code;
    QString localeId;
    QString menuName;
};

// The UI languages, in the order of the language menu. Adding a language is one row here and its
// text table in data/i18n (listed in kv20i18n.qrc); the tray's Quit label comes from the shell's own
// table, which covers many more codes than the UI has.
class LanguageTable {
public:
    static const QList<Language> &languages();
    // The language of a short code or a locale id, compared exactly; nullptr for any other text.
    static const Language *find(const QString &code);
    // The language of every code that the table does not hold, and the fallback of every lookup.
    static const Language &fallback();
    // The short codes for messages: "en, es, fr, ru or zh".
    static QString codeList();
};

} // namespace kv20
