#include "ui/common/Theme.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QSvgRenderer>

static void initAssetResources() {
    Q_INIT_RESOURCE(kv20assets);
}

namespace kv20::theme {

QString css(const QColor &color) {
    if (color.alpha() == 255)
        return color.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'g', 3));
}

QString sheet(const QString &styleSheet) {
    static const QHash<QString, QString> values{
        {QStringLiteral("windowBackground"), css(windowBackground)},
        {QStringLiteral("detailBackground"), css(detailBackground)},
        {QStringLiteral("dialogBackground"), css(dialogBackground)},
        {QStringLiteral("border"), css(border)},
        {QStringLiteral("menuBorder"), css(menuBorder)},
        {QStringLiteral("outlineBorder"), css(outlineBorder)},
        {QStringLiteral("card"), css(card)},
        {QStringLiteral("text"), css(text)},
        {QStringLiteral("hintText"), css(hintText)},
        {QStringLiteral("accent"), css(accent)},
        {QStringLiteral("accentHover"), css(accentHover)},
        {QStringLiteral("accentMuted"), css(accentMuted)},
        {QStringLiteral("accentSelection"), css(accentSelection)},
        {QStringLiteral("online"), css(online)},
        {QStringLiteral("veil"), css(veil)},
        {QStringLiteral("veilHover"), css(veilHover)},
        {QStringLiteral("veilBorder"), css(veilBorder)},
        {QStringLiteral("outlineHover"), css(outlineHover)},
        {QStringLiteral("disabledText"), css(disabledText)},
        {QStringLiteral("cardName"), css(cardName)},
        {QStringLiteral("cardNameHover"), css(cardNameHover)},
        {QStringLiteral("error"), css(error)},
        {QStringLiteral("errorHover"), css(errorHover)},
        {QStringLiteral("cardTip"), css(cardTip)},
        {QStringLiteral("fontPx"), QString::number(kFontPx)},
        {QStringLiteral("smallFontPx"), QString::number(kSmallFontPx)},
        {QStringLiteral("titleFontPx"), QString::number(kTitleFontPx)},
        {QStringLiteral("radius"), QString::number(kRadius)},
    };
    static const QRegularExpression token(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
    QString filled;
    qsizetype last = 0;
    for (auto match = token.globalMatch(styleSheet); match.hasNext();) {
        const auto m = match.next();
        filled += styleSheet.mid(last, m.capturedStart() - last);
        filled += values.value(m.captured(1), m.captured(0));
        last = m.capturedEnd();
    }
    return filled + styleSheet.mid(last);
}

namespace {
double luminance(const QColor &c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

QColor readableOn(const QColor &color, const QColor &background) {
    QColor shown = color;
    for (int step = 1; step <= 20 && contrast(shown, background) < 4.5; ++step) {
        const double t = step / 20.0;
        shown = QColor::fromRgbF(float(color.redF() + (1 - color.redF()) * t),
                                 float(color.greenF() + (1 - color.greenF()) * t),
                                 float(color.blueF() + (1 - color.blueF()) * t));
    }
    return shown;
}

QString styleSheet() {
    return sheet(QStringLiteral(R"(
QWidget { color: {{text}}; font-size: {{fontPx}}px; }
QToolTip { color: {{text}}; background: {{card}}; border: 1px solid {{border}}; }
QPushButton#primary { background: {{accent}}; color: white; border: none; border-radius: {{radius}}px; padding: 0 12px; }
QPushButton#primary:hover { background: {{accentHover}}; }
QPushButton#primary:disabled { background: {{accentMuted}}; color: {{disabledText}}; }
QPushButton#outline { background: transparent; color: white; border: 1px solid {{outlineBorder}}; border-radius: {{radius}}px; padding: 0 12px; }
QPushButton#outline:hover { background: {{outlineHover}}; }
QPushButton#primary:focus { border: 2px solid white; }
QPushButton#outline:focus { border: 2px solid {{accent}}; }
QListWidget:focus { border: 1px solid {{accent}}; }
QMenu { background: {{windowBackground}}; color: {{text}}; border: 1px solid {{menuBorder}}; padding: 4px; }
QMenu::item { padding: 6px 12px; border-radius: 4px; }
QMenu::item:selected { background: {{accent}}; color: white; }
QDialog { background: {{dialogBackground}}; }
QListWidget { background: {{windowBackground}}; border: 1px solid {{menuBorder}}; border-radius: 6px; }
/* Drawn by the sheet in every state, not only when selected: a row's text keeps its place when chosen. */
QListWidget::item { padding: 8px; border: none; }
QListWidget::item:selected { background: {{accentSelection}}; }
QScrollArea { background: transparent; border: none; }
QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid {{accent}}; border-radius: 3px; background: transparent; }
QCheckBox::indicator:checked { background: {{accent}}; image: url(:/assets/svgs/check.svg); }
QCheckBox::indicator:disabled { border-color: {{accentMuted}}; }
QCheckBox::indicator:checked:disabled { background: {{accentMuted}}; }
QRadioButton::indicator { width: 14px; height: 14px; border-radius: 8px; border: 1px solid {{accent}}; background: transparent; }
QRadioButton::indicator:checked { background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 white, stop: 0.4 white, stop: 0.5 {{accent}}, stop: 1 {{accent}}); }
QRadioButton::indicator:disabled { border-color: {{accentMuted}}; }
QScrollBar:vertical { background: {{veil}}; width: 10px; margin: 0; border: none; }
QScrollBar:horizontal { background: {{veil}}; height: 10px; margin: 0; border: none; }
QScrollBar::handle { background: {{veilBorder}}; border-radius: 4px; margin: 1px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: {{accent}}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QWidget[role="detailHeader"] { background: {{detailBackground}}; border-bottom: 1px solid {{border}}; }
QWidget[role="devicePanel"] { background: {{detailBackground}}; border-right: 1px solid {{border}}; }
QWidget[role="divider"] { background: {{border}}; }
QLabel[role="onlineDot"] { background: {{online}}; border-radius: 4px; }
QLabel[role="deviceName"] { font-size: {{titleFontPx}}px; font-weight: bold; color: white; background: transparent; }
QLabel[role="statusText"] { font-size: {{smallFontPx}}px; font-weight: 500; color: white; background: transparent; }
QLabel[role="note"] { color: white; font-size: {{smallFontPx}}px; }
QLabel[role="dialogTitle"] { font-size: {{fontPx}}px; font-weight: 600; }
QLabel[role="fieldError"] { font-size: 12px; color: {{error}}; }
QLabel[role="fieldCounter"] { font-size: 12px; background: transparent; color: {{hintText}}; }
QLabel[role="fieldCounter"][error="true"] { color: {{error}}; }
QPushButton#backTitle { font-weight: bold; font-size: {{fontPx}}px; color: white; background: transparent; border: 2px solid transparent; border-radius: 6px; padding: 4px 6px; text-align: left; }
QPushButton#backTitle:focus { border-color: {{accent}}; }
QPushButton#primary[role="createProfile"], QPushButton#outline[role="importProfile"] { font-size: {{smallFontPx}}px; padding: 0 6px; }
QPushButton#primary[role="createProfile"]:focus, QPushButton#outline[role="importProfile"]:focus { border: 2px solid white; }
)"));
}

void apply(QApplication &app) {
    initAssetResources();
    QPalette p = app.palette();
    p.setColor(QPalette::Window, windowBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, windowBackground);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    app.setPalette(p);
    QFont font = app.font();
    font.setPixelSize(kFontPx);
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

const QImage &productPicture() {
    initAssetResources();
    static const QImage picture(QStringLiteral(":/assets/products/mouse_kv20.png"));
    return picture;
}

QPixmap svgPixmap(const QString &resource, int size, const QColor &color, qreal devicePixelRatio) {
    initAssetResources();
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(resource);
    if (it == sources.end()) {
        QFile file(resource);
        it = sources.insert(resource, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray svg = it.value();
    if (color.isValid())
        svg.replace("#FFFFFF", color.name().toLatin1()).replace("#ffffff", color.name().toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon svgIcon(const QString &resource, int size, const QColor &color) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0, 3.0})
        icon.addPixmap(svgPixmap(resource, size, color, ratio));
    return icon;
}

} // namespace kv20::theme
