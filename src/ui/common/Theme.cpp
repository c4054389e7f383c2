/*
 * Turns the theme's colours and sizes into what Qt draws with: the application's palette, font and
 * style sheet, and icons recoloured from SVG sources. apply() installs the first three, the sheet
 * being a template whose {{name}} tokens sheet() fills from one table. svgIcon() asks svgPixmap()
 * for a picture per screen ratio, which answers from its store or has renderSvg() draw it.
 * Functions that load resources register them first, so they do not depend on apply() having run.
 * The stores are plain statics without a lock, so icons belong to the GUI thread.
 */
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

// Q_INIT_RESOURCE declares a function where it is used and so cannot stand in a namespace; this
// wrapper has to stay outside kv20::theme. The call registers the resources even when they come
// from a static library, whose own initialiser the linker may drop. Registering them again changes
// nothing, so callers need not keep track.
static void initAssetResources() {
    Q_INIT_RESOURCE(kv20assets);
}

namespace kv20::theme {

// A colour as a style sheet writes it. name() gives #rrggbb, which has no place for alpha, so a
// translucent colour takes the rgba() form.
QString css(const QColor &color) {
    if (color.alpha() == 255)
        return color.name();
    // Alpha is a fraction with three significant digits: 128 of 255 is 0.50196 and becomes 0.502.
    // The smallest 8-bit step, 1/255, is written 0.00392, still too large for the 'g' format to
    // use an exponent.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'g', 3));
}

// Fills a template in one pass from left to right. A value put in is not searched for tokens
// again, and the text between tokens, with the single braces of the rules, is copied as it stands.
QString sheet(const QString &styleSheet) {
    // Built on the first call and kept, so later calls only look values up. A new token in a sheet
    // needs an entry here. Sizes are bare numbers, so the template writes the unit after the
    // token, as in {{radius}}px. Derived entries, such as accentLighter with 15% more brightness
    // than accent, follow when their base colour is changed.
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
        {QStringLiteral("success"), css(success)},
        {QStringLiteral("warning"), css(warning)},
        {QStringLiteral("info"), css(info)},
        {QStringLiteral("fieldFocus"), css(fieldFocus)},
        {QStringLiteral("dimmedText"), css(dimmedText)},
        {QStringLiteral("paletteText"), css(paletteText)},
        {QStringLiteral("lightButtonText"), css(lightButtonText)},
        {QStringLiteral("lightButtonTextMuted"), css(withOpacity(lightButtonText, 0.4f))},
        {QStringLiteral("popoverText"), css(withOpacity(Qt::white, 0.6f))},
        {QStringLiteral("popoverHover"), css(popoverHover)},
        {QStringLiteral("accentHalf"), css(withOpacity(accent, 0.5f))},
        {QStringLiteral("accentLighter"), css(accent.lighter(115))},
        {QStringLiteral("macroHint"), css(macroHint)},
        {QStringLiteral("macroSaveExit"), css(macroSaveExit)},
        {QStringLiteral("macroSaveExitHover"), css(macroSaveExit.lighter(115))},
        {QStringLiteral("recording"), css(recording)},
        {QStringLiteral("fontPx"), QString::number(kFontPx)},
        {QStringLiteral("smallFontPx"), QString::number(kSmallFontPx)},
        {QStringLiteral("titleFontPx"), QString::number(kTitleFontPx)},
        {QStringLiteral("radius"), QString::number(kRadius)},
    };
    // The braces must touch the name, which is letters, digits and underscores: {{ text }} with
    // spaces is no token. Group 1 is the name without its braces, group 0 the whole token.
    static const QRegularExpression token(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
    QString filled;
    // Where the text not yet copied begins. In a{{radius}}px the token runs from 1 to 11: the "a"
    // is copied, then the value, last becomes 11, and the "px" is added after the loop.
    qsizetype last = 0;
    for (auto match = token.globalMatch(styleSheet); match.hasNext();) {
        const auto m = match.next();
        filled += styleSheet.mid(last, m.capturedStart() - last);
        // The second argument is the answer for an unknown name: the token itself, braces
        // included. A misspelt name thus stays visible in the result and does not turn into an
        // empty value.
        filled += values.value(m.captured(1), m.captured(0));
        last = m.capturedEnd();
    }
    return filled + styleSheet.mid(last);
}

namespace {
// Relative luminance as WCAG defines it, from 0 for black to 1 for white, as the three weights add
// up to 1. Alpha is not looked at, so a translucent colour counts as if it were opaque.
double luminance(const QColor &c) {
    // Channels are gamma-encoded and have to be made linear before they are weighted: a channel at
    // 0.5 carries only about 0.21 of the full light.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Lighter over darker, so the order of the arguments does not matter and the result is at least 1.
// The 0.05 keeps black from dividing by zero; white on black gives 1.05 / 0.05 = 21, the largest
// ratio.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// Mixes white into the colour, in steps of 5%, until its contrast with the background reaches 4.5,
// WCAG's minimum for normal text. It moves only towards white, so it suits backgrounds darker than
// the colour. A colour that already passes comes back untouched, alpha included; a mixed one is
// opaque, as fromRgbF() is given no alpha.
QColor readableOn(const QColor &color, const QColor &background) {
    QColor shown = color;
    // Contrast is tested before each step, so the loop stops at the first mix that passes. #0000ff
    // on black starts at 2.44, has 4.31 after step 7 and 4.91 after step 8, and comes back as
    // #6666ff. Step 20 gives plain white, which is returned whatever its contrast.
    for (int step = 1; step <= 20 && contrast(shown, background) < 4.5; ++step) {
        const double t = step / 20.0;
        // Each mix starts from color and not from shown, so t is the true share of white. Starting
        // from shown would compound the steps.
        shown = QColor::fromRgbF(float(color.redF() + (1 - color.redF()) * t),
                                 float(color.greenF() + (1 - color.greenF()) * t),
                                 float(color.blueF() + (1 - color.blueF()) * t));
    }
    return shown;
}

// The sheet for the whole application. Its rules pick widgets by type, object name and the dynamic
// property role, and states by further properties such as error, active or recording. Qt applies
// these as it polishes a widget, so a property changed later needs another polish, which
// setStyleState() does.
QString styleSheet() {
    // The raw string ends at the first closing bracket directly followed by a double quote, so no
    // rule may contain that pair. An object name outweighs any number of properties: the rename
    // and create dialogs repeat #primary and #outline in their focus rules because
    // QPushButton:focus alone would lose to QPushButton#primary:focus. Between rules of equal
    // weight the later one wins, so order counts. Several widgets carry a transparent 2px border
    // at rest and only recolour it on focus; without it their content would shift when they gain
    // focus.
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
/* The home page: the language button and its menu, the busy box, a device card's name and picture,
   and the device chooser. */
QPushButton[role="languageButton"] { background: {{veil}}; border: 1px solid {{veilBorder}}; border-radius: 6px; font-size: {{smallFontPx}}px; }
QPushButton[role="languageButton"]:hover { background: {{veilHover}}; }
QPushButton[role="languageButton"]:focus { border: 2px solid {{accent}}; }
QPushButton[role="languageButton"]::menu-indicator { width: 0; }
QMenu[role="languageMenu"] { font-size: {{smallFontPx}}px; }
QMenu[role="languageMenu"]::item { padding: 6px 12px 6px 32px; }
QMenu[role="languageMenu"]::indicator:exclusive { width: 12px; height: 12px; left: 10px; border: 2px solid {{accent}}; border-radius: 8px; background: transparent; }
QMenu[role="languageMenu"]::indicator:exclusive:checked { background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 white, stop: 0.42 white, stop: 0.5 {{accent}}, stop: 1 {{accent}}); }
QMenu[role="languageMenu"]::item:selected { background: {{accent}}; color: white; }
QMenu[role="languageMenu"]::indicator:exclusive:selected { border-color: white; }
QWidget[role="busyBox"] { background: {{accentMuted}}; border-radius: {{radius}}px; }
QLabel[role="busyText"] { background: transparent; color: white; }
QLabel[role="cardName"] { color: {{cardName}}; background: transparent; }
QLabel[role="cardName"][hovered="true"] { color: {{cardNameHover}}; }
QLabel[role="cardPicture"] { background: transparent; }
QLabel[role="chooserTitle"] { font-size: 18px; font-weight: 600; }
QLabel[role="chooserHint"] { font-size: 13px; color: {{hintText}}; }
/* A toast, in its status's colour. */
QFrame[role="toast"] { background: {{info}}; border-radius: 6px; }
QFrame[role="toast"][status="success"] { background: {{success}}; }
QFrame[role="toast"][status="error"] { background: {{error}}; }
QFrame[role="toast"][status="warning"] { background: {{warning}}; }
QFrame[role="toast"] QLabel { color: white; background: transparent; }
QFrame[role="toast"] QPushButton { color: white; background: transparent; border: none; font-size: {{smallFontPx}}px; }
QFrame[role="toast"] QLabel[role="toastTitle"] { font-weight: 600; font-size: 15px; }
QFrame[role="toast"] QLabel[role="toastDescription"] { font-size: {{smallFontPx}}px; }
QFrame[role="toast"] QPushButton[role="toastAction"] { font-weight: 600; text-decoration: underline; }
/* The yes/no question. */
QDialog[role="confirm"] { background: {{dialogBackground}}; border-radius: {{radius}}px; }
QDialog[role="confirm"] QLabel { color: white; background: transparent; }
QDialog[role="confirm"] QLabel#confirmTitle { font-size: {{titleFontPx}}px; font-weight: bold; }
QDialog[role="confirm"] QPushButton { min-height: 36px; min-width: 80px; padding: 0 16px; border-radius: 6px; color: white; font-size: {{fontPx}}px; }
QDialog[role="confirm"] QPushButton#confirmCancel { background: transparent; border: 1px solid {{outlineBorder}}; }
QDialog[role="confirm"] QPushButton#confirmCancel:hover { background: {{outlineHover}}; }
QDialog[role="confirm"] QPushButton#confirmAction { background: {{error}}; border: 1px solid {{error}}; }
QDialog[role="confirm"] QPushButton#confirmAction:hover { background: {{errorHover}}; border-color: {{errorHover}}; }
QDialog[role="confirm"] QPushButton#confirmCancel:focus, QDialog[role="confirm"] QPushButton#confirmAction:focus { border: 2px solid white; }
QDialog[role="confirm"] QPushButton#confirmClose { background: transparent; border: none; font-size: 20px; min-width: 32px; min-height: 32px; padding: 0; border-radius: 4px; }
QDialog[role="confirm"] QPushButton#confirmClose:hover { background: {{outlineHover}}; }
QDialog[role="confirm"] QPushButton#confirmClose:focus { border: 2px solid white; }
/* The profile panel: a row, marked while active and dimmed while a switch runs, its menu, and the
   create and rename dialogs (the footer's buttons framed in white, over their own focus colours). */
QFrame[role="profileRow"] { background: transparent; border: none; border-left: 4px solid transparent; }
QFrame[role="profileRow"]:hover { background: {{veil}}; }
QFrame[role="profileRow"][active="true"] { background: {{card}}; border-left: 4px solid {{accent}}; }
QPushButton#profileName { background: transparent; border: none; text-align: left; padding: 0; font-size: {{smallFontPx}}px; color: white; }
QFrame[role="profileRow"][active="true"] QPushButton#profileName { color: {{accent}}; font-weight: bold; }
QFrame[role="profileRow"][switching="true"] QPushButton#profileName { color: rgba(255, 255, 255, 0.5); }
QFrame[role="profileRow"][active="true"][switching="true"] QPushButton#profileName { color: {{accentHalf}}; }
QPushButton#profileName:focus { border: 2px solid {{accent}}; border-radius: 4px; padding: 0 2px; }
QFrame[role="profileRow"][active="true"] QPushButton#profileName:focus { border-color: white; }
QPushButton#profileMenuButton { background: transparent; border: none; border-radius: 4px; }
QPushButton#profileMenuButton:hover { background: {{veilHover}}; }
QPushButton#profileMenuButton:focus { border: 2px solid {{accent}}; }
/* The top padding leaves room for the arrow drawn above the items (ProfileMenu::kArrowHeight, 6 px). */
QMenu[role="profileMenu"] { font-size: 12px; color: white; padding-top: 10px; }
QMenu[role="profileMenu"]::item { color: white; }
QMenu[role="profileMenu"]::item:disabled { color: {{dimmedText}}; }
QMenu[role="profileMenu"]::item:disabled:selected { background: transparent; }
QDialog[role="renameProfile"] QLabel { color: white; }
QDialog[role="renameProfile"] QLabel[role="renameTitle"] { font-size: {{titleFontPx}}px; font-weight: 600; }
QDialog[role="renameProfile"] QLabel[role="renameError"] { color: {{error}}; }
QDialog[role="renameProfile"] QLineEdit#profileName, QDialog[role="createProfile"] QLineEdit#profileName { background: transparent; border: 1px solid {{menuBorder}}; border-radius: 6px; padding: 0 8px; }
QDialog[role="renameProfile"] QLineEdit#profileName:focus, QDialog[role="createProfile"] QLineEdit#profileName:focus { border: 1px solid {{fieldFocus}}; }
QDialog[role="createProfile"] QLineEdit#profileName[error="true"]:focus { border: 1px solid {{error}}; }
QDialog[role="renameProfile"] QPushButton:focus, QDialog[role="renameProfile"] QPushButton#primary:focus, QDialog[role="renameProfile"] QPushButton#outline:focus,
QDialog[role="createProfile"] QPushButton:focus, QDialog[role="createProfile"] QPushButton#primary:focus, QDialog[role="createProfile"] QPushButton#outline:focus { border: 2px solid white; }
QDialog[role="createProfile"] QPushButton#closeButton { background: transparent; border: none; font-size: 20px; padding: 0; }
QDialog[role="createProfile"] QPushButton#closeButton:hover { background: {{outlineHover}}; }
QDialog[role="createProfile"] QPushButton#closeButton:focus { border: 2px solid {{accent}}; border-radius: 4px; }
/* The device page's tabs: the settings cards and their radio buttons, the restore row, the DPI levels
   (their colours are the product's, set by each level), the function panel and the key page's reset. */
QFrame[role="settingsCard"] { background: {{card}}; border-radius: 12px; }
QFrame[role="settingsCard"] QLabel { background: transparent; font-family: "Microsoft YaHei"; }
QFrame[role="settingsCard"] QLabel#settingsCardTitle { color: white; font-size: 14px; font-weight: 700; }
QFrame[role="settingsCard"] QLabel#settingsCardDescription { color: {{cardTip}}; font-size: 13px; font-weight: 400; }
QRadioButton[role="settingRadio"] { color: white; font-size: 13px; font-family: "Microsoft YaHei"; background: transparent; spacing: 8px; padding: 2px 4px; border: 2px solid transparent; border-radius: 6px; }
QRadioButton[role="settingRadio"]:focus { border-color: {{accent}}; }
QRadioButton[role="settingRadio"]::indicator { width: 14px; height: 14px; border-radius: 8px; border: 1px solid {{accent}}; background: transparent; }
QRadioButton[role="settingRadio"]::indicator:checked { border-color: {{accent}}; background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 white, stop: 0.4 white, stop: 0.5 {{accent}}, stop: 1 {{accent}}); }
QRadioButton[role="settingRadio"]::indicator:hover { border-color: {{accent}}; }
QFrame[role="restoreRow"] { background: {{detailBackground}}; border-radius: 12px; }
QFrame[role="restoreRow"] QLabel { color: white; background: transparent; }
QFrame[role="restoreRow"] QLabel#restoreTitle { font-size: {{fontPx}}px; font-weight: bold; }
QFrame[role="restoreRow"] QLabel#restoreTip { font-size: {{smallFontPx}}px; }
QFrame[role="restoreRow"] QPushButton#restoreButton { background: {{accent}}; color: white; font-size: 13px; border: 2px solid transparent; border-radius: 6px; padding: 6px 16px; min-height: 24px; }
QFrame[role="restoreRow"] QPushButton#restoreButton:hover { background: {{accentHover}}; }
QFrame[role="restoreRow"] QPushButton#restoreButton:focus { border-color: white; }
QRadioButton[role="dpiLevel"] { font-size: {{fontPx}}px; font-weight: 500; border: 2px solid transparent; border-radius: 4px; padding: 0 2px; }
QRadioButton[role="dpiLevel"]:focus { border-color: white; }
QRadioButton[role="dpiLevel"]::indicator { width: 12px; height: 12px; border-radius: 8px; border: 2px solid {{accent}}; background: transparent; }
QRadioButton[role="dpiLevel"]::indicator:checked { background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 white, stop: 0.4 white, stop: 0.5 {{accent}}, stop: 1 {{accent}}); }
QFrame[role="dpiBox"] { border: 1px solid transparent; border-radius: {{radius}}px; }
QSpinBox[role="dpiField"] { background: transparent; font-size: {{smallFontPx}}px; font-weight: normal; border: 2px solid transparent; border-radius: 6px; }
QSpinBox[role="dpiField"][current="true"] { font-size: {{fontPx}}px; font-weight: bold; }
QSpinBox[role="dpiField"]:focus { border-color: white; }
QLabel[role="paletteTip"] { color: {{paletteText}}; font-size: {{smallFontPx}}px; font-weight: 600; }
QScrollArea[role="paletteScroll"], QScrollArea[role="paletteScroll"] > QWidget > QWidget { background: transparent; }
QScrollArea[role="paletteScroll"] QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }
QScrollArea[role="paletteScroll"] QScrollBar::handle:vertical { background: {{veilBorder}}; border-radius: 3px; min-height: 24px; }
QScrollArea[role="paletteScroll"] QScrollBar::add-line:vertical, QScrollArea[role="paletteScroll"] QScrollBar::sub-line:vertical { height: 0; }
QScrollArea[role="paletteScroll"] QScrollBar::add-page:vertical, QScrollArea[role="paletteScroll"] QScrollBar::sub-page:vertical { background: transparent; }
QPushButton[role="resetKeys"] { background: white; color: {{lightButtonText}}; border: 1px solid {{lightButtonText}}; border-radius: {{radius}}px; font-size: {{smallFontPx}}px; font-weight: normal; padding: 0 16px; }
QPushButton[role="resetKeys"]:focus { border: 2px solid {{accent}}; }
QPushButton[role="resetKeys"]:disabled { background: {{dimmedText}}; color: {{lightButtonTextMuted}}; border-color: {{lightButtonTextMuted}}; }
QFrame[role="restorePopover"] { background: {{dialogBackground}}; border: 1px solid {{menuBorder}}; border-radius: 6px; }
QFrame[role="restorePopover"] QPushButton { color: {{popoverText}}; background: transparent; border: none; padding: 4px 8px; border-radius: 4px; font-size: {{smallFontPx}}px; }
QFrame[role="restorePopover"] QPushButton:hover { color: white; background: {{popoverHover}}; }
QFrame[role="restorePopover"] QPushButton:focus { color: white; border: 2px solid white; }
/* The macro panel: its tip, create button, list and memory gauge (in the warning colour when nearly full). */
QLabel[role="macroTip"] { color: white; font-size: {{smallFontPx}}px; font-weight: 600; }
QPushButton[role="createMacro"] { color: {{accent}}; background: transparent; border: 1px solid {{accent}}; border-radius: 6px; padding: 6px 12px; font-weight: normal; }
QPushButton[role="createMacro"]:hover { background: {{outlineHover}}; }
QPushButton[role="createMacro"]:focus { border: 2px solid white; }
QPushButton[role="createMacro"]:disabled { color: {{accentMuted}}; border-color: {{accentMuted}}; }
QLabel[role="macroGauge"] { color: {{paletteText}}; font-size: 12px; }
QLabel[role="macroGauge"][nearlyFull="true"] { color: {{warning}}; }
/* The macro editor. */
QPushButton[role="macroSave"] { background: transparent; color: {{accent}}; border: 1px solid {{accent}}; border-radius: 8px; padding: 0 16px; min-height: 38px; }
QPushButton[role="macroOutline"] { background: transparent; color: white; border: 1px solid {{outlineBorder}}; border-radius: 8px; padding: 0 16px; min-height: 38px; }
QPushButton[role="macroFilled"] { background: {{accent}}; color: white; border: 1px solid {{accent}}; border-radius: 8px; padding: 0 16px; min-height: 38px; }
QPushButton[role="macroSave"]:hover, QPushButton[role="macroOutline"]:hover { background: {{outlineHover}}; }
QPushButton[role="macroFilled"]:hover { background: {{accentLighter}}; }
QPushButton[role="macroSave"]:focus, QPushButton[role="macroOutline"]:focus, QPushButton[role="macroFilled"]:focus { border: 2px solid white; }
QPushButton[role="macroSave"]:disabled, QPushButton[role="macroOutline"]:disabled, QPushButton[role="macroFilled"]:disabled { color: {{dimmedText}}; border-color: {{dimmedText}}; }
QLineEdit[role="macroNameEntry"] { font-size: 30px; font-weight: bold; color: white; background: transparent; border: none; }
QLineEdit[role="macroNameEntry"]:focus { border-bottom: 2px solid {{fieldFocus}}; }
QLabel[role="macroNameCount"] { font-size: 20px; font-weight: bold; color: {{macroHint}}; }
QLabel[role="macroNameHint"] { font-size: 14px; font-weight: bold; color: {{macroHint}}; }
QLabel[role="macroTypeTitle"] { font-size: 24px; font-weight: bold; }
QCheckBox[role="standardDelay"] { spacing: 8px; }
QCheckBox[role="standardDelay"]:focus { border: 2px solid {{accent}}; border-radius: 4px; }
QSpinBox[role="standardDelay"] { background: {{card}}; border: 1px solid {{border}}; border-radius: 4px; padding: 2px; }
QSpinBox[role="standardDelay"]:focus { border: 2px solid {{accent}}; }
QFrame[role="macroPopover"], QDialog[role="macroPopover"] { background: {{dialogBackground}}; border: 1px solid {{menuBorder}}; border-radius: 8px; }
QPushButton[role="macroDanger"] { background: {{error}}; color: white; border: none; border-radius: 8px; padding: 0 12px; }
QPushButton[role="macroDanger"]:hover { background: {{errorHover}}; }
QPushButton[role="macroDanger"]:focus { border: 2px solid white; }
QLabel[role="macroName"] { font-size: 20px; font-weight: 500; }
QLabel[role="macroNameCounter"] { font-size: 12px; color: {{paletteText}}; }
QLabel[role="macroFieldCounter"] { font-size: 12px; color: {{border}}; }
QLineEdit[role="macroNameField"] { font-size: 20px; font-weight: 500; background: transparent; border: none; border-bottom: 2px solid {{fieldFocus}}; }
QToolButton[role="macroIcon"] { border: none; background: transparent; padding: 2px; border-radius: 4px; }
QToolButton[role="macroIcon"]:focus { border: 2px solid {{accent}}; }
QToolButton[role="macroClose"] { border: none; border-radius: 4px; padding: 2px; }
QToolButton[role="macroClose"]:hover { background: {{veilHover}}; }
QToolButton[role="macroClose"]:focus { border: 2px solid {{accent}}; }
QLabel[role="macroExitTitle"] { font-size: 18px; font-weight: bold; }
QPushButton[role="macroSaveExit"] { background: {{macroSaveExit}}; color: white; border: none; border-radius: 8px; padding: 0 16px; }
QPushButton[role="macroSaveExit"]:hover { background: {{macroSaveExitHover}}; }
QPushButton[role="macroDirectExit"] { background: transparent; color: {{macroSaveExit}}; border: 1px solid {{macroSaveExit}}; border-radius: 8px; padding: 0 16px; }
QPushButton[role="macroDirectExit"]:hover { background: {{outlineHover}}; }
QPushButton[role="macroSaveExit"]:focus, QPushButton[role="macroDirectExit"]:focus { border: 2px solid white; }
QPushButton[role="macroRecord"] { background: {{accent}}; color: white; border: none; border-radius: 8px; font-weight: bold; }
QPushButton[role="macroRecord"]:hover { background: {{accentHover}}; }
QPushButton[role="macroRecord"][recording="true"], QPushButton[role="macroRecord"][recording="true"]:hover { background: {{recording}}; }
QPushButton[role="macroRecord"]:focus { border: 2px solid white; }
QToolButton[role="macroDelete"] { background: {{error}}; border: none; border-radius: 10px; }
QToolButton[role="macroDelete"]:hover { background: {{errorHover}}; }
QToolButton[role="macroDelete"]:focus { border: 2px solid white; }
QToolButton[role="macroInsert"] { background: {{card}}; border: 1px solid {{outlineBorder}}; border-radius: 12px; }
QToolButton[role="macroInsert"]:hover { background: {{veilHover}}; }
QToolButton[role="macroInsert"]:focus { border: 2px solid {{accent}}; }
QToolButton[role="macroInsert"]::menu-indicator { image: none; width: 0; }
QLineEdit[role="pauseField"] { background: transparent; border: none; padding: 0; color: {{fieldFocus}}; }
)"));
}

// Gives the application its look; calling it again sets the same values. The palette serves
// whatever is painted without the sheet, and the sheet's rules override it where they match.
void apply(QApplication &app) {
    // The sheet names :/assets/svgs/check.svg as the tick of a checked box, so the resources have
    // to be registered before a widget is drawn with it.
    initAssetResources();
    // Starts from the palette in force, so roles not set here keep their colours. setColor()
    // without a group sets the role for active, inactive and disabled widgets alike; a dimmer look
    // when disabled comes from the sheet's :disabled rules.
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
    // Only the size is changed; the family stays as it was. It is the same kFontPx that the sheet
    // gives QWidget, so widgets and code using the application's font agree on the size. Pixels,
    // unlike points, do not vary with the screen's DPI.
    QFont font = app.font();
    font.setPixelSize(kFontPx);
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

// The picture is decoded on first use and kept until the program ends, so the reference stays good
// and callers share one image. If it cannot be loaded, a null QImage is kept and returned from
// then on, without another try.
const QImage &productPicture() {
    // Has to come before the static below, whose initialiser runs only once: without the resources
    // it would find no file and keep a null image.
    initAssetResources();
    static const QImage picture(QStringLiteral(":/assets/products/mouse_kv20.png"));
    return picture;
}

namespace {
// The icon drawn anew from its source, white in the source replaced by `color`.
QPixmap renderSvg(const QString &resource, int size, const QColor &color, qreal devicePixelRatio) {
    initAssetResources();
    // File contents by resource path, so an icon wanted in another colour, size or ratio is not
    // read again. Unlike the store of finished pixmaps this one is not emptied; it grows by one
    // entry for each distinct path.
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(resource);
    if (it == sources.end()) {
        QFile file(resource);
        // A file that cannot be opened is stored as empty bytes and not tried again. The renderer
        // then has nothing to draw, and the result is a fully transparent pixmap of the size asked
        // for.
        it = sources.insert(resource, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    // Shares its bytes with the stored entry until a replace() changes them and so makes a copy;
    // the source stays uncoloured for the next call.
    QByteArray svg = it.value();
    // Only these two spellings are replaced: white written as #fff or by name keeps its colour, as
    // do other colours. name() is #rrggbb, so the alpha of color is dropped. An invalid color
    // leaves the icon as its source has it.
    if (color.isValid())
        svg.replace("#FFFFFF", color.name().toLatin1()).replace("#ffffff", color.name().toLatin1());
    QSvgRenderer renderer(svg);
    // Sized in real pixels: 24 at a ratio of 2 makes 48 × 48. A fraction is rounded, so 17 at 1.5
    // is 25.5 and becomes 26.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // The pixels of a new pixmap are undefined until filled, and an icon need not cover them all.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Drawn while the pixmap's ratio is still 1, so the painter's coordinates are real pixels and
    // the icon spans the whole pixmap.
    renderer.render(&painter);
    painter.end();
    // From here the 48 real pixels count as 24 logical ones, so the icon takes up its intended
    // size and stays sharp on a screen of that ratio. The painter had to let go of the pixmap
    // first.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
} // namespace

QPixmap svgPixmap(const QString &resource, int size, const QColor &color, qreal devicePixelRatio) {
    // The same few icons are drawn on every opening of a page and on many repaints (the tabs, the
    // battery, the menus): each is rendered once per size, colour and ratio and kept. Qt's shared
    // cache is not used for them, as it wakes the program at rest (see the main window).
    constexpr qsizetype kKeptBytes = 1024 * 1024; // some 100 icons; there are 20 at a few sizes
    static QHash<QString, QPixmap> rendered;
    // The bytes of all pixmaps in `rendered`. The two have to change together, or the limit would
    // be held against a wrong total.
    static qsizetype renderedBytes = 0;
    // The bars keep the fields apart; without them the digits of the size would run into those of
    // the colour. The white check.svg at size 16 and ratio 2 has the key
    // :/assets/svgs/check.svg|16|ffffffff|2. The colour is in hex with its alpha first, and an
    // invalid one goes in as 0.
    const QString key = resource + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(color.isValid() ? color.rgba() : 0, 16) + QLatin1Char('|') +
                        QString::number(devicePixelRatio);
    // A hit returns here, so below this the key is known to be absent and its bytes are counted
    // only once.
    if (const auto kept = rendered.constFind(key); kept != rendered.cend())
        return kept.value();
    const QPixmap pixmap = renderSvg(resource, size, color, devicePixelRatio);
    // Four bytes for each real pixel: an icon of 24 at ratio 2 takes 48 × 48 × 4 = 9216, so 113 of
    // them fit.
    const qsizetype bytes = qsizetype(pixmap.width()) * pixmap.height() * 4;
    // The whole store is emptied when the new pixmap would pass the limit, as no order of use is
    // kept to choose by. 113 of those icons hold 1,041,408 bytes; one more would make 1,050,624,
    // above 1,048,576, so the store starts again with that one alone. Pixmaps handed out earlier
    // keep their pixels, which they share with the store. A pixmap larger than the limit by itself
    // is still stored, until the next miss.
    if (renderedBytes + bytes > kKeptBytes) {
        rendered.clear();
        renderedBytes = 0;
    }
    rendered.insert(key, pixmap);
    renderedBytes += bytes;
    return pixmap;
}

// An icon with three pictures, from which Qt picks by the ratio of the screen: size 16 gives 16,
// 32 and 48 real pixels. Each goes through svgPixmap(), so building the same icon again renders
// nothing while they are in its store. The icon holds its own share of them and is not affected
// when the store is emptied.
QIcon svgIcon(const QString &resource, int size, const QColor &color) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0, 3.0})
        icon.addPixmap(svgPixmap(resource, size, color, ratio));
    return icon;
}

} // namespace kv20::theme
