// Every page in a half-screen window of 960 x 600 and up, in each language: nothing reaches past the window
// or needs a sideways scroll bar, nothing laid out overlaps, no text or control gets less room than
// it needs, and long names
// (the product's, a profile's of 20 characters) are shown whole.
#include "context/DeviceContext.h"
#include "profiles/ProfileStore.h"
#include "shell/MainWindow.h"
#include "ui/LayoutChecks.h"
#include "ui/PageRig.h"
#include "ui/UiEnvironment.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/detail/DetailPage.h"
#include "ui/detail/TabBar.h"
#include "ui/home/DeviceCard.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroItems.h"
#include "ui/profiles/ProfileNameButton.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTest>

#include <memory>

using namespace kv20;
using namespace kv20::test;

namespace {

const QString kCable = QStringLiteral("Gaming Mouse KV20");
// A laptop's half screen, a small window, and the window's first size.
const QList<QSize> kSizes{{960, 600}, {1100, 700}, {1550, 810}};

enum class Page { Home, Keys, KeysWithFunctions, Dpi, Performance, Others, MacroEditor };

// Two names the create dialog takes, of its 20 characters: words, and one word without a break.
const QStringList kLongNames{QStringLiteral("Configuración de FPS"), QStringLiteral("WWWWWWWWWWWWWWWWWWWW")};

bool synchronised(DetailPage &page) {
    return QTest::qWaitFor(
        [&page] {
            return page.state() == DetailPage::State::Connected && page.context()->mouseConfigInfo().has_value();
        },
        5000);
}

// A macro with every kind of tile, the longest pause among them.
Macro sampleMacro() {
    Macro m;
    m.name = QStringLiteral("Twenty characters!!!");
    m.type = 2;
    m.actions = {MacroItems::key(QStringLiteral("ShiftLeft")),
                 MacroItems::pause(16000, QString()),
                 MacroItems::key(QStringLiteral("ShiftLeft"), QStringLiteral("keyup")),
                 MacroItems::mouseNumber(4),
                 MacroItems::pause(50, QString()),
                 MacroItems::mouseNumber(4, QStringLiteral("mouseup"))};
    return m;
}

} // namespace

class PageLayoutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_storeDir;

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    // Each row starts from an empty store: the profiles one row creates must not pile up in the
    // next one's list.
    void init() {
        m_storeDir = std::make_unique<QTemporaryDir>();
        KeyValueStore::setInstancePath(m_storeDir->filePath(QStringLiteral("store.json")));
    }

    void fitsTheWindow_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Page>("page");
        QTest::addColumn<QSize>("size");
        const QList<std::pair<const char *, Page>> pages{{"home", Page::Home},
                                                         {"keys", Page::Keys},
                                                         {"keys with the function panel", Page::KeysWithFunctions},
                                                         {"DPI", Page::Dpi},
                                                         {"performance", Page::Performance},
                                                         {"others", Page::Others},
                                                         {"macro editor", Page::MacroEditor}};
        for (const QSize &size : kSizes)
            for (const char *language : {"en_US", "zh_CN", "es_ES", "fr_FR", "ru_RU"})
                for (const auto &[name, page] : pages)
                    QTest::addRow("%dx%d, %s, %s", size.width(), size.height(), language, name)
                        << QString::fromLatin1(language) << page << size;
    }
    void fitsTheWindow() {
        QFETCH(QString, language);
        QFETCH(Page, page);
        QFETCH(QSize, size);
        UiEnvironment env;
        env.plug(MouseFirmware::Flavour::Cable);
        QVERIFY(env.language.changeLanguage(language));
        MainWindow window(&env.language);
        window.router()->navigate(QStringLiteral("/"));
        if (page != Page::Home)
            window.router()->navigate(Router::detailAddress(kCable));
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<MacroEditor> editor;
        if (auto *detail = qobject_cast<DetailPage *>(window.router()->currentPage())) {
            QVERIFY(synchronised(*detail));
            DeviceContext *context = detail->context();
            for (const QString &name : kLongNames)
                QVERIFY(context->profile()->createProfile(name, 0));
            const QMap<Page, int> tabs{{Page::Keys, 0},   {Page::KeysWithFunctions, 0},
                                       {Page::Dpi, 1},    {Page::Performance, 2},
                                       {Page::Others, 3}, {Page::MacroEditor, 0}};
            detail->tabBar()->setCurrentIndex(tabs.value(page));
            if (page == Page::KeysWithFunctions)
                context->setSelKeyIndex(1);
            if (page == Page::MacroEditor)
                editor = MacroEditor::openEdit(
                    &window, context, &env.language, sampleMacro(), [](Macro) -> QCoro::Task<bool> { co_return true; },
                    [] {});
        } else {
            QTRY_VERIFY(!window.findChildren<DeviceCard *>().isEmpty());
        }
        QTRY_COMPARE(window.size(), size);
        QTest::qWait(50); // layouts settle

        const QStringList bars = sidewaysScrollBars(&window);
        QVERIFY2(bars.isEmpty(), qPrintable(bars.join(QLatin1Char('\n'))));
        const QStringList cut = cutOff(&window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        const QStringList over = overlapping(&window);
        QVERIFY2(over.isEmpty(), qPrintable(over.join(QLatin1Char('\n'))));
        const QStringList small = squeezed(&window);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QLatin1Char('\n'))));

        // The names are shown whole, on more than one line where one does not hold them.
        for (auto *card : window.findChildren<DeviceCard *>()) {
            auto *name = card->findChild<QLabel *>(QStringLiteral("cardName"));
            QCOMPARE(name->text().split(QLatin1Char('\n')).join(QLatin1Char(' ')), card->productName());
        }
        // A line ends between two words or inside a word that no line holds.
        QStringList shownNames;
        for (auto *button : window.findChildren<ProfileNameButton *>()) {
            const QString text = button->text();
            shownNames << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << QString(text).remove('\n');
        }
        for (const QString &name : kLongNames)
            if (page != Page::Home)
                QVERIFY2(shownNames.contains(name), qPrintable(shownNames.join(QStringLiteral(" | "))));
        delete editor.data();
    }
};

QTEST_MAIN(PageLayoutTest)
#include "test_pagelayout.moc"
