// The five text tables read from the data files, lookups with their fallbacks and placeholders,
// and the stored language choice with the tray command.

#include "i18n/LanguageService.h"
#include "i18n/LanguageTable.h"
#include "i18n/QtTranslations.h"
#include "storage/KeyValueStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace kv20;

namespace {

// The keys the Spanish, French and Russian tables leave to English.
const QStringList kNotInEsFrRu =
    QStringLiteral(
        "shooting highPrecision addDpiTitle dpiPlaceholder customColor hexValue colorPreview confirm loading "
        "fireKeyTip1 fireKeyTip2 fireKeyText1 fireKeyText2 fireKeyText3 fireKeyBtn fireKeySelectFirst "
        "fireKeyNotLeftBtn fireKeyConfigSuccess fireKeyConfigFail red green blue cyan yellow purple white "
        "rainbowFlash waveAndFlowingLight colorfulStretch yoYoFlash horseRacing mixedColorBreathing "
        "brilliantAndColorful colorfulCoverage1 colorfulCoverage2 colorfulBreath meteorShower neonFlashing "
        "colorfulFollow")
        .split(QLatin1Char(' '));

// A file that can't be opened gives an empty object, and so does text that doesn't parse, because
// the null document's object() is empty. Callers therefore have to check the size or the keys, or
// a missing table would compare equal to another empty one.
QJsonObject dataTable(const QString &localeId) {
    QFile file(QStringLiteral(KV20_DATA_DIR "/i18n/") + localeId + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Returned as a set, so a translation may move a placeholder or use it twice and still match the
// English text. "Found {{count}} devices" gives {count}; a text without double braces gives an
// empty set.
QSet<QString> placeholderNames(const QString &text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
    QSet<QString> names;
    // The first capture group holds the name without its braces, and only word characters count as
    // a name.
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// Takes its own copy, so the caller's list keeps its order. QJsonObject::keys() is sorted already;
// this brings the key lists of the service into the same order before the two are compared.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Stands in for the shell: records every update_tray_language and can fail it.
struct TrayRecorder {
    // Languages in the order the service sent them, so a test can check both how many calls were
    // made and what each carried.
    QStringList langs;
    // While this is non-empty, each command fails at once, before it returns to the service; while
    // it is empty, the failure callback is kept instead.
    QString failWith;
    // Holds just the latest callback. A test that wants to fail an earlier command has to copy it
    // before the next language change overwrites it.
    std::function<void(const QString &)> pendingFailure;

    // The returned function captures this, so the recorder must outlive the service that holds the
    // command. The tests declare the recorder first, which makes it the last of the two to be
    // destroyed.
    LanguageService::TrayCommand command() {
        return [this](const QString &lang, std::function<void(const QString &)> failed) {
            langs.append(lang);
            if (!failWith.isEmpty())
                failed(failWith);
            else
                pendingFailure = std::move(failed);
        };
    }
};

} // namespace

// Each test function and each data row works on a store file of its own. A test puts a choice into
// m_kv or leaves the file absent, builds a LanguageService on it, and then checks three separate
// results: the language in use, the text on disk and the commands the tray received.
class TestLanguageService : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Kept beside m_kv so that a test can open the same file a second time, as a restarted program
    // would.
    QString m_path;
    std::unique_ptr<KeyValueStore> m_kv;

    // Opens a new store on the file instead of asking m_kv, so the answer is what was really
    // written to disk. The marker "<absent>" keeps a key that isn't there apart from one that
    // holds an empty string.
    QString storedLanguage() const {
        return KeyValueStore(m_path).value(QStringLiteral("language")).value_or(QStringLiteral("<absent>"));
    }

private slots:
    // Runs once, before any store is built. Test mode moves the standard locations away from the
    // user's own settings, and the instance path points into the temporary directory, which is
    // deleted with the test object.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        KeyValueStore::setInstancePath(m_dir.filePath(QStringLiteral("instance.json")));
    }

    // Qt Test calls this before every test function and again before every data row, so nothing
    // stored by one row is seen by the next.
    void init() {
        // Static because the count has to go on across calls. It is raised before use, so the
        // first file is store-1.json.
        static int run = 0;
        m_path = m_dir.filePath(QStringLiteral("store-%1.json").arg(++run));
        m_kv = std::make_unique<KeyValueStore>(m_path);
    }

    // Each size is the English count less the keys left out: 397 - 1 = 396 for Chinese and 397 -
    // 39 = 358 for the three that share the long list. A key added to or taken from the data files
    // needs both the size and the list brought up to date.
    void tableKeySets_data() {
        QTest::addColumn<QString>("localeId");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("notInTable");

        QTest::newRow("en_US") << "en_US" << 397 << QStringList();
        QTest::newRow("zh_CN") << "zh_CN" << 396 << QStringList{"loading"};
        QTest::newRow("es_ES") << "es_ES" << 358 << kNotInEsFrRu;
        QTest::newRow("fr_FR") << "fr_FR" << 358 << kNotInEsFrRu;
        QTest::newRow("ru_RU") << "ru_RU" << 358 << kNotInEsFrRu;
    }

    void tableKeySets() {
        QFETCH(QString, localeId);
        QFETCH(int, size);
        QFETCH(QStringList, notInTable);

        // English is the reference for the others: its keys are the full set, and its placeholders
        // are the ones a translation must carry.
        const QJsonObject english = dataTable(QStringLiteral("en_US"));
        const QJsonObject table = dataTable(localeId);
        QCOMPARE(english.size(), 397);
        QCOMPARE(table.size(), size);
        // A key listed twice would pass the loop below unnoticed, since contains() looks in the
        // English table and removeAll() simply finds nothing the second time. Comparing the set's
        // size with the list's catches it.
        QCOMPARE(QSet<QString>(notInTable.begin(), notInTable.end()).size(), notInTable.size());

        // keys() is sorted and removing entries keeps the order, so the result can be compared
        // with the translated table's keys directly.
        QStringList expected = english.keys();
        for (const QString &key : notInTable) {
            QVERIFY2(english.contains(key), qPrintable(key));
            expected.removeAll(key);
        }
        // Compares in both directions: a key missing from the translation fails, and so does one
        // that the English table doesn't know.
        QCOMPARE(table.keys(), expected);

        for (auto it = table.begin(); it != table.end(); ++it) {
            // Checked before the text is read, because toString() turns a number or an object into
            // an empty string and would hide the wrong type.
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
            // Translations keep the placeholders of the English text.
            QCOMPARE(placeholderNames(it.value().toString()), placeholderNames(english.value(it.key()).toString()));
        }

        // What the program looks up is what the data file holds.
        LanguageService service(m_kv.get());
        // The service's key order is not relied on, so its list is sorted first.
        QCOMPARE(sorted(service.keys(localeId)), table.keys());
        for (auto it = table.begin(); it != table.end(); ++it)
            QCOMPARE(service.tIn(localeId, it.key()), it.value().toString());
    }

    // Each language of the table is reached by its short code and by its locale id, is named in the
    // menu, and has its text table compiled in as the data file holds it.
    void everyLanguageOfTheTable_data() {
        // The rows come from the language table itself, so a language added there is covered
        // without a change here. The row carries an index, because the test needs the entry's own
        // address and its position.
        QTest::addColumn<int>("row");
        for (int i = 0; i < LanguageTable::languages().size(); ++i)
            QTest::newRow(qPrintable(LanguageTable::languages()[i].localeId)) << i;
    }

    void everyLanguageOfTheTable() {
        QFETCH(int, row);
        // Taken by reference because the next two checks compare pointers: find() has to return
        // this very entry for both spellings, not an equal one.
        const Language &language = LanguageTable::languages()[row];
        QCOMPARE(LanguageTable::find(language.code), &language);
        QCOMPARE(LanguageTable::find(language.localeId), &language);
        QCOMPARE(LanguageService::localeFor(language.code), language.localeId);
        QCOMPARE(LanguageService::localeFor(language.localeId), language.localeId);
        QCOMPARE(LanguageService::displayName(language.localeId), language.menuName);
        QVERIFY(!language.menuName.isEmpty());
        // localeIds() has to keep the order of languages(), so that a position in one list means
        // the same language in the other.
        QCOMPARE(LanguageService::localeIds().at(row), language.localeId);

        const QJsonObject table = dataTable(language.localeId);
        // Without this, an unreadable data file and a service without keys would both give an
        // empty list, and the last comparison would pass.
        QVERIFY2(!table.isEmpty(), qPrintable(language.localeId));
        LanguageService service(m_kv.get());
        QCOMPARE(sorted(service.keys(language.localeId)), table.keys());
    }

    // Codes are matched exactly: no change of case, no hyphen for the underscore, no falling back
    // from a region to its language and no match on the name shown in the menu.
    void codesOutsideTheTable_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << "";
        QTest::newRow("upper case") << "ZH";
        QTest::newRow("hyphen") << "zh-CN";
        QTest::newRow("other region") << "en_GB";
        QTest::newRow("menu name") << "English";
    }

    // The two functions answer an unknown code differently. find() reports it with a null pointer,
    // so its callers must check, while localeFor() always has a usable answer and gives English
    // here.
    void codesOutsideTheTable() {
        QFETCH(QString, code);
        QCOMPARE(LanguageTable::find(code), nullptr);
        QCOMPARE(LanguageService::localeFor(code), QStringLiteral("en_US"));
    }

    // kv20ctl names the codes it takes with this list.
    void codeList() { QCOMPARE(LanguageTable::codeList(), QStringLiteral("en, es, fr, ru or zh")); }

    // Pins a few English texts by value, among them the awkward cases: a key with a dot, a key
    // made of digits, texts with placeholders and one that is meant to be empty.
    void englishHoldsTheKeysTheProgramUses() {
        const QJsonObject english = dataTable(QStringLiteral("en_US"));
        const QList<std::pair<const char *, const char *>> texts{
            {"onboardConfig", "Onboard configuration"},
            {"importFail", "Import fail"},
            {"failTypeError", "Fail type error"},
            {"maxLimit", "Max limit"},
            {"errorType", "Error type"},
            {"notApplicable", "Not applicable"},
            {"importSuccess", "Import successful"},
            {"2.4GConnect", "2.4G"},
            {"lessThan", "Less than {{val}}"},
            {"findDevice", "Found {{count}} devices"},
            {"confirm", "Confirm"},
            {"loading", "Loading..."},
            {"102", "Left Button"},
            {"moveLight", ""},
        };
        for (const auto &[key, text] : texts) {
            // Needed for moveLight above all: an absent key also reads as an empty string, so
            // comparing the text alone couldn't tell the two apart.
            QVERIFY2(english.contains(QString::fromLatin1(key)), key);
            QCOMPARE(english.value(QString::fromLatin1(key)).toString(), QString::fromUtf8(text));
        }
    }

    // A lookup goes through the chosen language, then English, then ends with the key itself. The
    // rows take one case for each step and add one translated text for each language other than
    // English.
    void lookupFallbacks_data() {
        QTest::addColumn<QString>("localeId");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("es confirm falls back to English") << "es_ES"
                                                          << "confirm"
                                                          << "Confirm";
        QTest::newRow("fr loading falls back to English") << "fr_FR"
                                                          << "loading"
                                                          << "Loading...";
        // This is the one key the Chinese table lacks, so it is the only row that can show the
        // fallback for that language.
        QTest::newRow("zh loading falls back to English") << "zh_CN"
                                                          << "loading"
                                                          << "Loading...";
        QTest::newRow("ru rainbowFlash falls back to English") << "ru_RU"
                                                               << "rainbowFlash"
                                                               << "Rainbow Flash";
        // The dot belongs to the key. A lookup that split keys at dots would search for "2" and
        // then "4GConnect" and miss the text.
        QTest::newRow("en 2.4GConnect is one key") << "en_US"
                                                   << "2.4GConnect"
                                                   << "2.4G";
        // An empty text counts as found. Treating it as missing would show the word moveLight on
        // screen.
        QTest::newRow("en moveLight is empty") << "en_US"
                                               << "moveLight"
                                               << "";
        const QStringList locales{"en_US", "es_ES", "fr_FR", "ru_RU", "zh_CN"};
        for (const QString &locale : locales) {
            // addRow builds the row name from a format string, which keeps the names distinct for
            // the five locales.
            QTest::addRow("%s unknown key", qPrintable(locale)) << locale << "noSuchKey"
                                                                << "noSuchKey";
            // "2.4G" is both the start of a real key and the text of that key, yet it is no key
            // itself, so it comes back unchanged.
            QTest::addRow("%s dotted unknown key", qPrintable(locale)) << locale << "2.4G"
                                                                       << "2.4G";
        }
        QTest::newRow("zh onboardConfig") << "zh_CN"
                                          << "onboardConfig"
                                          << "板载配置";
        QTest::newRow("es onboardConfig") << "es_ES"
                                          << "onboardConfig"
                                          << "Configuración integrada";
        QTest::newRow("fr onboardConfig") << "fr_FR"
                                          << "onboardConfig"
                                          << "Configuration intégrée";
        QTest::newRow("ru onboardConfig") << "ru_RU"
                                          << "onboardConfig"
                                          << "Встроеная конфигурация";
    }

    void lookupFallbacks() {
        QFETCH(QString, localeId);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        LanguageService service(m_kv.get());
        // Sets the language without storing it, so t() and tIn() can be compared: the first uses
        // the current language, the second the one it is given, and both must take the same
        // fallbacks.
        service.setSessionLanguage(localeId);
        QCOMPARE(service.lang(), localeId);
        QCOMPARE(service.t(key), expected);
        QCOMPARE(service.tIn(localeId, key), expected);
    }

    // Reuses one service for all the languages, so each switch must also replace the texts of the
    // language before it.
    void oneKeyInEveryLanguage() {
        LanguageService service(m_kv.get());
        for (const QString &locale : LanguageService::localeIds()) {
            service.setSessionLanguage(locale);
            // hasKey() is asked as well as t(), because the fallback to English would give a fine
            // text even if this language had no entry of its own.
            QVERIFY2(service.hasKey(locale, QStringLiteral("2.4GConnect")), qPrintable(locale));
            QVERIFY(!service.t(QStringLiteral("2.4GConnect")).isEmpty());
            // An unknown key is returned as its own text, so a result that differs from the key
            // shows that a text was found.
            QVERIFY(service.t(QStringLiteral("2.4GConnect")) != QStringLiteral("2.4GConnect"));
            const QString moveLight = service.t(QStringLiteral("moveLight"));
            QVERIFY2(service.hasKey(locale, QStringLiteral("moveLight")), qPrintable(locale));
            // The English text is deliberately empty while the others have words. An empty result
            // in another language would mean a lost translation, and the key as a result would
            // mean the lookup found nothing.
            if (locale == QLatin1String("en_US"))
                QCOMPARE(moveLight, QString());
            else
                QVERIFY2(!moveLight.isEmpty() && moveLight != QStringLiteral("moveLight"), qPrintable(locale));
        }
    }

    // Covers values that fit, values that are missing or not needed, and values that look like
    // placeholders themselves.
    void placeholders_data() {
        QTest::addColumn<QString>("localeId");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("values"); // name, value, name, value ...
        QTest::addColumn<QString>("expected");

        QTest::newRow("lessThan") << "en_US"
                                  << "lessThan" << QStringList{"val", "25%"} << "Less than 25%";
        QTest::newRow("findDevice") << "en_US"
                                    << "findDevice" << QStringList{"count", "3"} << "Found 3 devices";
        // A placeholder without a value stays visible in the text, and a value that no placeholder
        // asks for is ignored.
        QTest::newRow("missing value") << "en_US"
                                       << "findDevice" << QStringList{"val", "3"} << "Found {{count}} devices";
        QTest::newRow("no values") << "en_US"
                                   << "lessThan" << QStringList() << "Less than {{val}}";
        // The value of val contains {{count}} and a value for count is given too, yet the result
        // keeps {{count}}: inserted text is not searched again. The other marks would be special
        // to a regular expression or to QString::arg and must also come through untouched.
        QTest::newRow("inserted as plain text")
            << "en_US"
            << "lessThan" << QStringList{"val", "{{count}} \\1 $1 %1", "count", "9"} << "Less than {{count}} \\1 $1 %1";
        QTest::newRow("text without placeholders") << "en_US"
                                                   << "confirm" << QStringList{"val", "x"} << "Confirm";
        QTest::newRow("zh lessThan") << "zh_CN"
                                     << "lessThan" << QStringList{"val", "5%"} << "小于 5%";
        QTest::newRow("es findDevice") << "es_ES"
                                       << "findDevice" << QStringList{"count", "2"} << "Dispositivos encontrados: 2";
    }

    void placeholders() {
        QFETCH(QString, localeId);
        QFETCH(QString, key);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        LanguageService::Values map;
        // Takes two entries at a time, so {"val", "25%"} becomes one pair. The bound i + 1 stops
        // before a name that has no value, and an empty list leaves the map empty.
        for (int i = 0; i + 1 < values.size(); i += 2)
            map.insert(values[i], values[i + 1]);
        LanguageService service(m_kv.get());
        service.setSessionLanguage(localeId);
        QCOMPARE(service.t(key, map), expected);
    }

    // Short codes and locale ids are both accepted as stored values; whatever the table doesn't
    // know, including an empty string and the wrong case, starts in English.
    void storedChoiceAtStartUp_data() {
        QTest::addColumn<QString>("stored"); // "<absent>": nothing stored
        QTest::addColumn<QString>("localeId");

        QTest::newRow("nothing stored") << "<absent>"
                                        << "en_US";
        QTest::newRow("empty") << ""
                               << "en_US";
        QTest::newRow("zh") << "zh"
                            << "zh_CN";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "zh_CN";
        QTest::newRow("es") << "es"
                            << "es_ES";
        QTest::newRow("fr_FR") << "fr_FR"
                               << "fr_FR";
        QTest::newRow("ru") << "ru"
                            << "ru_RU";
        QTest::newRow("en") << "en"
                            << "en_US";
        QTest::newRow("de_DE") << "de_DE"
                               << "en_US";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "en_US";
        QTest::newRow("upper case ZH") << "ZH"
                                       << "en_US";
    }

    void storedChoiceAtStartUp() {
        QFETCH(QString, stored);
        QFETCH(QString, localeId);
        // Skipping the write is a different case from the empty row, which does store a value,
        // namely an empty string.
        if (stored != QLatin1String("<absent>"))
            m_kv->setValue(QStringLiteral("language"), stored);

        TrayRecorder tray;
        LanguageService service(m_kv.get());
        // Set before the stored choice is applied, so the command for the start-up language
        // reaches the recorder.
        service.setTrayCommand(tray.command());
        service.applyStoredChoice();

        QCOMPARE(service.lang(), localeId);
        // Start-up writes the resolved locale id back: "zh" becomes "zh_CN" on disk, "de_DE"
        // becomes "en_US", and a store without a choice gets "en_US".
        QCOMPARE(storedLanguage(), localeId);
        // Exactly one command is sent, with the locale id and not the short code that was stored.
        QCOMPARE(tray.langs, QStringList{localeId});
        // The tag knows just two values. Chinese gives "zh" and every other language here gives
        // "en", so Spanish texts go with the tag "en".
        QCOMPARE(service.uiLanguageTag(),
                 localeId == QLatin1String("zh_CN") ? QStringLiteral("zh") : QStringLiteral("en"));
        QCOMPARE(service.t(QStringLiteral("onboardConfig")),
                 dataTable(localeId).value(QStringLiteral("onboardConfig")).toString());
    }

    void changeLanguageStoresAndTellsTheTray() {
        TrayRecorder tray;
        LanguageService service(m_kv.get());
        service.setTrayCommand(tray.command());
        service.applyStoredChoice();
        // Created after the start-up call, so the count below covers the explicit change alone.
        // The tray recorder was attached earlier and does hold the start-up entry.
        QSignalSpy changed(&service, &LanguageService::languageChanged);

        service.changeLanguage(QStringLiteral("es_ES"));
        QCOMPARE(service.lang(), QStringLiteral("es_ES"));
        QCOMPARE(service.t(QStringLiteral("onboardConfig")), QStringLiteral("Configuración integrada"));
        QCOMPARE(storedLanguage(), QStringLiteral("es_ES"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("es_ES"));

        // A short code is resolved before it is stored, so the file ends up with the locale id.
        service.changeLanguage(QStringLiteral("zh"));
        QCOMPARE(storedLanguage(), QStringLiteral("zh_CN"));
        QCOMPARE(service.uiLanguageTag(), QStringLiteral("zh"));
        // An unknown code isn't refused: the service switches to English and stores that in place
        // of the previous Chinese choice.
        service.changeLanguage(QStringLiteral("pl_PL"));
        QCOMPARE(service.lang(), QStringLiteral("en_US"));
        QCOMPARE(storedLanguage(), QStringLiteral("en_US"));
        // The first entry comes from applyStoredChoice(), the other three from the changes, each
        // already resolved: "zh" was sent as "zh_CN" and "pl_PL" as "en_US".
        QCOMPARE(tray.langs, (QStringList{"en_US", "es_ES", "zh_CN", "en_US"}));

        // The next start begins where the user left off.
        service.changeLanguage(QStringLiteral("fr_FR"));
        // A new store and a new service on the same file share no memory with the first pair, so
        // French can only have come from disk.
        KeyValueStore restartedStore(m_path);
        LanguageService restarted(&restartedStore);
        restarted.applyStoredChoice();
        QCOMPARE(restarted.lang(), QStringLiteral("fr_FR"));
        QCOMPARE(restarted.t(QStringLiteral("onboardConfig")), QStringLiteral("Configuration intégrée"));
    }

    void failingTrayCommandIsOnlyLogged() {
        TrayRecorder tray;
        tray.failWith = QStringLiteral("no tray");
        LanguageService service(m_kv.get());
        service.setTrayCommand(tray.command());
        // Must be registered before the call that logs. Qt Test also fails the test if the message
        // never appears, so this line checks that the warning is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("tray.*no tray")));
        service.applyStoredChoice();
        QCOMPARE(service.lang(), QStringLiteral("en_US"));

        QTest::ignoreMessage(QtWarningMsg, "Failed to update tray language: no tray");
        // The tray fails during this call, yet the language, the stored value and the texts all
        // change. The tray's answer has no say in the choice.
        service.changeLanguage(QStringLiteral("ru_RU"));
        QCOMPARE(service.lang(), QStringLiteral("ru_RU"));
        QCOMPARE(storedLanguage(), QStringLiteral("ru_RU"));
        QCOMPARE(service.t(QStringLiteral("onboardConfig")), QStringLiteral("Встроеная конфигурация"));

        // A failure that arrives after the call returned, and after a later change, is logged too.
        tray.failWith.clear();
        service.changeLanguage(QStringLiteral("fr_FR"));
        // A copy, because the next change puts its own callback into pendingFailure.
        const auto lateFailure = tray.pendingFailure;
        QVERIFY(lateFailure);
        service.changeLanguage(QStringLiteral("es_ES"));
        QTest::ignoreMessage(QtWarningMsg, "Failed to update tray language: socket closed");
        // This failure belongs to the French command but arrives when Spanish is in use. It must
        // not bring French back or undo the later choice.
        lateFailure(QStringLiteral("socket closed"));
        QCOMPARE(service.lang(), QStringLiteral("es_ES"));
        QCOMPARE(tray.langs, (QStringList{"en_US", "ru_RU", "fr_FR", "es_ES"}));
    }

    void unsavedChoiceIsNotReportedAsSaved() {
        // A directory where the store file should be: nothing can be saved this session.
        const QString blocked = m_dir.filePath(QStringLiteral("blocked.json"));
        // The inner directory keeps blocked.json from being empty, so it can't simply be removed
        // or replaced by a file when the store tries to save.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        // Expected from the constructor below, which already tries to read the path.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read the settings store")));
        KeyValueStore store(blocked);
        LanguageService service(&store);
        // Both this warning and the next are expected from the one change below: the first about
        // the failed write, the second about the choice that won't be remembered.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot write the settings store")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
        // The return value tells the caller whether the choice was stored, not whether the
        // language changed; the two differ here.
        QVERIFY(!service.changeLanguage(QStringLiteral("ru_RU")));
        // The session still speaks the chosen language.
        QCOMPARE(service.lang(), QStringLiteral("ru_RU"));
    }

    // No tray command is set, so both calls have to skip that step and still switch and store.
    void noTrayRegisteredIsFine() {
        LanguageService service(m_kv.get());
        service.applyStoredChoice();
        service.changeLanguage(QStringLiteral("zh_CN"));
        QCOMPARE(service.lang(), QStringLiteral("zh_CN"));
        QCOMPARE(storedLanguage(), QStringLiteral("zh_CN"));
    }

    void sessionLanguageStoresNothing() {
        m_kv->setValue(QStringLiteral("language"), QStringLiteral("fr_FR"));
        TrayRecorder tray;
        LanguageService service(m_kv.get());
        service.setTrayCommand(tray.command());
        service.applyStoredChoice();

        // Resolves short codes as changeLanguage() does but leaves the store and the tray alone:
        // French stays on disk, and the recorder still has only the start-up entry.
        service.setSessionLanguage(QStringLiteral("ru"));
        QCOMPARE(service.lang(), QStringLiteral("ru_RU"));
        QCOMPARE(service.t(QStringLiteral("onboardConfig")), QStringLiteral("Встроеная конфигурация"));
        QCOMPARE(storedLanguage(), QStringLiteral("fr_FR"));
        QCOMPARE(tray.langs, QStringList{"fr_FR"});

        // The fallback to English is also for this session only, so the stored French choice
        // survives.
        service.setSessionLanguage(QStringLiteral("xx"));
        QCOMPARE(service.lang(), QStringLiteral("en_US"));
        QCOMPARE(storedLanguage(), QStringLiteral("fr_FR"));
    }

    // Qt's own texts (standard buttons, file dialogs Qt draws, a text field's menu) follow the UI
    // language, including back to English.
    void qtOwnTextsFollowTheLanguage_data() {
        // Two texts from different translation contexts are checked for each language. For English
        // the expected texts are the source strings themselves.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("lookIn");
        QTest::newRow("en") << "en"
                            << "Cancel"
                            << "Look in:";
        QTest::newRow("es") << "es"
                            << "Cancelar"
                            << "Ver en:";
        QTest::newRow("fr") << "fr"
                            << "Annuler"
                            << "Voir dans :";
        QTest::newRow("ru") << "ru"
                            << "Отмена"
                            << "Перейти к:";
        QTest::newRow("zh") << "zh"
                            << "取消"
                            << "查找范围：";
    }
    void qtOwnTextsFollowTheLanguage() {
        QFETCH(QString, code);
        QFETCH(QString, cancel);
        QFETCH(QString, lookIn);
        LanguageService service(m_kv.get());
        // Starting in Chinese means a translation is already installed when the language changes.
        // The rows then show that it is replaced, or for English removed, rather than merely added
        // to.
        service.setSessionLanguage(QStringLiteral("zh"));
        QtTranslations qt(&service);
        service.setSessionLanguage(code);
        // translate() returns its source text when no installed translator has an entry, which is
        // how "Cancel" comes back for English.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
        // English needs no translator, as Qt's source texts are English, so an empty locale is
        // expected for that row and for no other.
        QCOMPARE(qt.installedLocale().isEmpty(), code == QLatin1String("en"));
    }

    void qtTranslationLeavesWithItsOwner() {
        LanguageService service(m_kv.get());
        service.setSessionLanguage(QStringLiteral("fr"));
        {
            // The inner scope destroys this object while the service lives on and still speaks
            // French. If "Cancel" is back afterwards, the object's end removed the translation,
            // not a language change.
            QtTranslations qt(&service);
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        }
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }
};

// Creates a QCoreApplication without a window system. The translation tests need that object,
// because translators are installed on it.
QTEST_GUILESS_MAIN(TestLanguageService)
#include "test_languageservice.moc"
