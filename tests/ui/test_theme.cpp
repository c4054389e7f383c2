// The theme's colours as style sheets paint them, and pages whose style sheets name only colours
// and sizes that the theme has.

#include "ui/UiEnvironment.h"
#include "ui/common/StyleState.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/detail/DetailPage.h"
#include "ui/home/HomePage.h"
#include "ui/keys/FunctionPalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QColor>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace kv20;
using namespace kv20::test;

namespace {

// The pixel that a colour leaves on black, painted directly or through a style sheet.
QRgb paintedDirectly(const QColor &color) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter(&image).fillRect(image.rect(), color);
    return image.pixel(2, 2);
}

QRgb paintedByStyleSheet(const QString &css) {
    QWidget widget;
    widget.setAttribute(Qt::WA_StyledBackground);
    widget.setStyleSheet(QStringLiteral("QWidget { background: %1; }").arg(css));
    widget.resize(4, 4);
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixel(2, 2);
}

QStringList unfilledStyleSheets(const QWidget &root) {
    QStringList found;
    for (const QWidget *w : root.findChildren<QWidget *>())
        if (w->styleSheet().contains(QLatin1String("{{")))
            found << w->objectName() + QLatin1Char(':') + w->styleSheet();
    return found;
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_storeDir;

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
        KeyValueStore::setInstancePath(m_storeDir.filePath(QStringLiteral("store.json")));
        theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void styleSheetPaintsTheColour_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("css");
        QTest::newRow("opaque") << theme::accent << "#ff5019";
        QTest::newRow("opaque from numbers") << theme::accentHover << "#ffa500";
        QTest::newRow("accent at 0.55") << theme::accentMuted << "rgba(255, 80, 25, 0.55)";
        QTest::newRow("white at 0.06") << theme::veil << "rgba(255, 255, 255, 0.06)";
        QTest::newRow("white at 0.8") << theme::disabledText << "rgba(255, 255, 255, 0.8)";
        QTest::newRow("alpha 220 of 255") << theme::tabHover << "rgba(255, 255, 255, 0.863)";
        QTest::newRow("alpha 26 of 255") << theme::withAlpha(theme::fieldTop, 26) << "rgba(0, 4, 40, 0.102)";
    }

    // The text is what a person would write, and the sheet paints what the painter paints.
    void styleSheetPaintsTheColour() {
        QFETCH(QColor, color);
        QFETCH(QString, css);
        QCOMPARE(theme::css(color), css);
        QCOMPARE(QColor::fromRgba(paintedByStyleSheet(css)), QColor::fromRgba(paintedDirectly(color)));
    }

    // Widgets that name a style role take their look from the one global sheet.
    void rolesPaintTheirBackground_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("label");
        QTest::addColumn<QColor>("color");
        QTest::newRow("the detail page's header") << "detailHeader" << false << theme::detailBackground;
        QTest::newRow("the device panel") << "devicePanel" << false << theme::detailBackground;
        QTest::newRow("a divider") << "divider" << false << theme::border;
        QTest::newRow("the online dot") << "onlineDot" << true << theme::online;
    }
    void rolesPaintTheirBackground() {
        QFETCH(QString, role);
        QFETCH(bool, label);
        QFETCH(QColor, color);
        QWidget window;
        window.resize(40, 40);
        QWidget *w = label ? new QLabel(&window) : new QWidget(&window);
        w->setProperty("role", role);
        w->setGeometry(10, 10, 8, 8);
        const QImage image = window.grab().toImage();
        QCOMPARE(image.pixelColor(14, 14), color);
        QVERIFY(image.pixelColor(30, 30) != color);
    }

    void rolesSetTheirText_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::newRow("the device's name") << "deviceName" << theme::kTitleFontPx << int(QFont::Bold);
        QTest::newRow("a status text") << "statusText" << theme::kSmallFontPx << int(QFont::Medium);
        QTest::newRow("a note") << "note" << theme::kSmallFontPx << int(QFont::Normal);
        QTest::newRow("no role") << QString() << theme::kFontPx << int(QFont::Normal);
    }
    void rolesSetTheirText() {
        QFETCH(QString, role);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QLabel label;
        if (!role.isEmpty())
            label.setProperty("role", role);
        label.ensurePolished();
        QCOMPARE(label.font().pixelSize(), pixelSize);
        QCOMPARE(int(label.font().weight()), weight);
    }

    // A widget whose look follows a state takes the state's colour each time the state changes, and
    // its own again when it changes back: the global sheet's rule is read anew on every change.
    void stateFollowsItsProperty_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QColor>("off");
        QTest::addColumn<QColor>("on");
        QTest::newRow("a name's counter past the limit")
            << "fieldCounter" << false << QByteArray("error") << theme::hintText << theme::error;
        QTest::newRow("the macro memory nearly full")
            << "macroGauge" << false << QByteArray("nearlyFull") << theme::paletteText << theme::warning;
        QTest::newRow("a device card's name under the pointer")
            << "cardName" << false << QByteArray("hovered") << theme::cardName << theme::cardNameHover;
        QTest::newRow("the record button while recording")
            << "macroRecord" << true << QByteArray("recording") << theme::accent << theme::recording;
    }
    void stateFollowsItsProperty() {
        QFETCH(QString, role);
        QFETCH(bool, button);
        QFETCH(QByteArray, property);
        QFETCH(QColor, off);
        QFETCH(QColor, on);
        QWidget window;
        window.resize(60, 60);
        QWidget *w = button ? static_cast<QWidget *>(new QPushButton(&window))
                            : static_cast<QWidget *>(new QLabel(QStringLiteral("12/20"), &window));
        w->setProperty("role", role);
        w->setGeometry(10, 10, 40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const bool state : {false, true, false, true}) {
            theme::setStyleState(w, property.constData(), state);
            // A button's state is its background; a label's its text.
            const QColor shown =
                button ? window.grab().toImage().pixelColor(30, 30) : w->palette().color(w->foregroundRole());
            QCOMPARE(shown, state ? on : off);
        }
    }

    // The function panel scrolls with a bar 6 px wide, not the window's 10 px one, although its
    // scroll area lays out, and so polishes, its bars before it is given its role.
    void functionPanelScrollBarIsThin() {
        UiEnvironment env;
        FunctionPalette palette(FunctionPalette::Kind::System, nullptr, &env.language);
        palette.resize(300, 200);
        palette.show();
        QVERIFY(QTest::qWaitForWindowExposed(&palette));
        QScrollBar *bar = palette.findChild<QScrollArea *>()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->width(), 6);
    }

    void toastTakesItsStatusColour_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("color");
        QTest::newRow("success") << int(Toast::Status::Success) << theme::success;
        QTest::newRow("error") << int(Toast::Status::Error) << theme::error;
        QTest::newRow("warning") << int(Toast::Status::Warning) << theme::warning;
        QTest::newRow("info") << int(Toast::Status::Info) << theme::info;
    }
    void toastTakesItsStatusColour() {
        QFETCH(int, status);
        QFETCH(QColor, color);
        QWidget window;
        window.resize(400, 200);
        Toast::Options options = Toast::info(QStringLiteral("Saved"));
        options.status = Toast::Status(status);
        Toast *toast = Toast::show(&window, options);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        // Just inside the left edge, halfway down: beside the text, clear of the rounded corners.
        QCOMPARE(image.pixelColor(toast->geometry().left() + 4, toast->geometry().center().y()), color);
    }

    void indicatorsTakeTheAccent_data() {
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("checked");
        QTest::newRow("check box") << false << false;
        QTest::newRow("check box, checked") << false << true;
        QTest::newRow("radio button") << true << false;
        QTest::newRow("radio button, checked") << true << true;
    }
    // A check box or radio button is outlined in the accent, and filled with it when checked (the
    // tick or the inner dot white), on the window's dark background.
    void indicatorsTakeTheAccent() {
        QFETCH(bool, radio);
        QFETCH(bool, checked);
        QWidget window;
        window.resize(40, 40);
        QAbstractButton *button = radio ? static_cast<QAbstractButton *>(new QRadioButton(&window))
                                        : static_cast<QAbstractButton *>(new QCheckBox(&window));
        button->setChecked(checked);
        button->setGeometry(2, 2, 30, 30);
        const QImage image = window.grab().toImage();
        int accent = 0, white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                accent += std::abs(c.red() - theme::accent.red()) < 40 &&
                          std::abs(c.green() - theme::accent.green()) < 40 &&
                          std::abs(c.blue() - theme::accent.blue()) < 40;
                white += c.red() > 220 && c.green() > 220 && c.blue() > 220;
            }
        // A smoothed 1 px outline leaves a dozen or more pixels of the full accent; a filled mark well
        // over 100.
        QVERIFY2(accent >= (checked ? 100 : 12), qPrintable(QString::number(accent)));
        if (!checked)
            QVERIFY2(accent < 100, qPrintable(QString::number(accent)));
        QCOMPARE(white > 4, checked);
    }

    void tokens_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("filled");
        QTest::newRow("colour and size") << "a { color: {{accent}}; font-size: {{smallFontPx}}px; }"
                                         << "a { color: #ff5019; font-size: 14px; }";
        QTest::newRow("blocks stay") << "a { b: c; }"
                                     << "a { b: c; }";
        QTest::newRow("unknown name stays") << "color: {{nothing}};"
                                            << "color: {{nothing}};";
        QTest::newRow("one name is not the start of another") << "{{accentMuted}} {{accent}}"
                                                              << "rgba(255, 80, 25, 0.55) #ff5019";
    }

    void tokens() {
        QFETCH(QString, sheet);
        QFETCH(QString, filled);
        QCOMPARE(theme::sheet(sheet), filled);
    }

    // A misspelt name would leave its property unset without a word; every sheet is filled.
    // Text in a data colour stays that colour where it reads on the dark page, and is lightened
    // towards white, keeping its hue, where it would not.
    void readableOn_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the second DPI level's green") << QColor("#00ff00") << true;
        QTest::newRow("the fifth level's yellow") << QColor("#ffff00") << true;
        QTest::newRow("the first level's red, a little dark") << QColor("#ff0000") << false;
        QTest::newRow("white") << QColor(Qt::white) << true;
        QTest::newRow("the third level's blue") << QColor("#0000ff") << false;
        QTest::newRow("the sixth level's purple") << QColor("#800080") << false;
        QTest::newRow("black") << QColor(Qt::black) << false;
    }
    void readableOn() {
        QFETCH(QColor, color);
        QFETCH(bool, kept);
        const QColor shown = theme::readableOn(color, theme::detailBackground);
        const auto luminance = [](const QColor &c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double ratio = (luminance(shown) + 0.05) / (luminance(theme::detailBackground) + 0.05);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 reads at %2 : 1").arg(shown.name()).arg(ratio)));
        QCOMPARE(shown == color, kept);
        if (!kept && color != QColor(Qt::black)) {
            QCOMPARE(shown.hsvHue(), color.hsvHue());
        }
    }

    // Icons are kept once drawn; asked again with another size, colour or ratio, each is its own.
    void svgIconsAreKeptForTheirLook_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("white") << 16 << QColor(Qt::white) << 1.0;
        QTest::newRow("red") << 16 << QColor(Qt::red) << 1.0;
        QTest::newRow("larger") << 20 << QColor(Qt::red) << 1.0;
        QTest::newRow("ratio 2") << 16 << QColor(Qt::red) << 2.0;
        QTest::newRow("ratio 1.5") << 16 << QColor(Qt::red) << 1.5;
    }
    void svgIconsAreKeptForTheirLook() {
        QFETCH(int, size);
        QFETCH(QColor, color);
        QFETCH(qreal, ratio);
        const QString plus = QStringLiteral(":/assets/svgs/plus.svg");
        // Drawn in another colour and at another ratio first: neither may come back for this one.
        theme::svgPixmap(plus, size, QColor(Qt::blue), ratio);
        theme::svgPixmap(plus, size, color, ratio == 1.0 ? 2.0 : 1.0);
        const QPixmap first = theme::svgPixmap(plus, size, color, ratio);
        QCOMPARE(theme::svgPixmap(plus, size, color, ratio).cacheKey(), first.cacheKey());
        QCOMPARE(first.size(), QSize(size, size) * ratio);
        QCOMPARE(first.devicePixelRatio(), ratio);
        const QImage image = first.toImage();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) {
                    ++painted;
                    QCOMPARE(c.rgb(), color.rgb());
                }
        QVERIFY(painted > 0);
    }

    void pagesNameOnlyTheThemesValues() {
        QVERIFY(!theme::styleSheet().contains(QLatin1String("{{")));
        UiEnvironment env;
        HomePage home(nullptr, &env.language);
        QCOMPARE(unfilledStyleSheets(home), QStringList());
        DetailPage detail(nullptr, &env.language, QStringLiteral("KV20"));
        QCOMPARE(unfilledStyleSheets(detail), QStringList());
    }
};

QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
