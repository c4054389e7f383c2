/*
 * Keeps a system tray icon whose context menu is built by installMenu and replaced as a whole when
 * the Quit label changes language. Menu items are looked up by object name in the current menu, so
 * no pointer to an item of a replaced menu is kept. The last battery reading and the language
 * service are held as state, and a change in either redraws the tooltip. The tick of the autostart
 * item is read back from the Autostart object rather than remembered here. Quitting and failures
 * leave as signals.
 */
#include "shell/TrayController.h"

#include "i18n/LanguageService.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>

namespace kv20 {

Q_LOGGING_CATEGORY(lcTray, "kv20.shell.tray")

namespace {
constexpr char kAutostartItem[] = "autostart";
} // namespace

QString TrayController::quitLabelFor(const QString &lang) {
    struct Row {
        const char *label;
        QStringList codes;
    };
    static const QList<Row> rows{
        {"Quit", {"en", "en_US"}},
        {"Quitter", {"fr", "fr_FR", "fr_CA", "fr_BE"}},
        {"Salir", {"es", "es_ES", "es_MX"}},
        {"Sair", {"pt", "pt_PT", "pt_BR"}},
        {"Esci", {"it", "it_IT"}},
        {"Beenden", {"de", "de_DE"}},
        {"Выйти", {"ru", "ru_RU"}},
        {"Вийти", {"uk", "uk-UA"}},
        {"Zakończ", {"pl", "pl_PL"}},
        {"Ukončit", {"cs", "cs_CZ"}},
        {"Έξοδος", {"el", "el_GR"}},
        {"Afsluiten", {"nl", "nl_NL"}},
        {"Avsluta", {"sv", "sv_SE"}},
        {"Afslut", {"da", "da_DK"}},
        {"Lopeta", {"fi", "fi_FI"}},
        {"Avslutt", {"no", "nb_NO", "nn_NO"}},
        {"終了", {"ja", "ja_JP"}},
        {"종료", {"ko", "ko_KR"}},
        {"離開", {"zh_TW", "zh_HK", "zh-Hant"}},
        {"退出", {"zh", "zh_CN", "zh-Hans"}},
    };
    // Codes are compared only with codes of the same length in UTF-8 bytes: 2, 5 or 7.
    const qsizetype length = lang.toUtf8().size();
    // "pt_BR" has 5 bytes and matches the Portuguese row, giving "Sair". The comparison is
    // case-sensitive and does not fall back from region to language.
    if (length == 2 || length == 5 || length == 7) {
        for (const Row &row : rows)
            for (const QString &code : row.codes)
                if (code.toUtf8().size() == length && code == lang)
                    return QString::fromUtf8(row.label);
    }
    // Reached by an empty or unlisted code too: "de_AT" passes the length check but equals no
    // entry, so it gives this label and not "Beenden".
    return QStringLiteral("退出");
}

QImage TrayController::decodeIcon(const QByteArray &data) {
    // Empty data also yields a null image, so an icon file that could not be opened ends in the
    // same warning as a corrupt one.
    QImage image = QImage::fromData(data);
    if (image.isNull()) {
        std::fputs(kIconWarning, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        return {};
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

QString TrayController::batteryToolTip(const LanguageService &language, const BatteryReading &reading) {
    const QString product = QStringLiteral("Gaming Mouse KV20");
    if (!reading.connected)
        return language.t(QStringLiteral("trayNotConnected"), {{QStringLiteral("product"), product}});
    // Connected, but the mouse has not told its level yet.
    if (reading.level <= 0)
        return product;
    // A connected mouse at level 80 uses "trayBattery" with level "80", or "trayBatteryCharging"
    // while it charges.
    return language.t(
        reading.charging ? QStringLiteral("trayBatteryCharging") : QStringLiteral("trayBattery"),
        {{QStringLiteral("product"), product}, {QStringLiteral("level"), QString::number(reading.level)}});
}

TrayController::TrayController(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window), m_autostart(QCoreApplication::applicationFilePath()) {
    // The icon must exist before installMenu, which attaches the menu to it.
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setToolTip(QStringLiteral("Gaming Mouse KV20"));
    installMenu(QStringLiteral("退出"));
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activations, such as a double or middle click, are ignored here.
        if (reason != QSystemTrayIcon::Trigger)
            return;
        bringBackWindow();
        // Tray hosts open the menu only for the right button; the left one opens it too.
        popUpMenu();
    });
}

// Members are destroyed in reverse order, the menu before the icon; hiding first takes the icon
// off the tray while its menu still exists.
TrayController::~TrayController() {
    if (m_icon)
        m_icon->hide();
}

bool TrayController::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// The icon is decoded when the tray is first shown: recognising its format from the data loads
// every image decoder Qt has, which a start does after the window's first frame rather than before.
void TrayController::show() {
    if (!m_iconDecoded) {
        // Set before the attempt, so a failed decode is not repeated and warns once; the icon is
        // shown regardless.
        m_iconDecoded = true;
        QByteArray data;
        QFile file(QString::fromLatin1(kIconResource));
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        const QImage image = decodeIcon(data);
        if (!image.isNull())
            m_icon->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    m_icon->show();
}

QString TrayController::quitLabel() const {
    const QAction *quit = m_menu ? m_menu->findChild<QAction *>(QStringLiteral("quit")) : nullptr;
    return quit ? quit->text() : QString();
}

void TrayController::setAutostart(const Autostart &autostart) {
    m_autostart = autostart;
    showAutostart();
}

// The new menu is attached to the icon before the move into m_menu destroys the old one, since the
// icon does not own its menu. The two refreshing calls come last because they find the item
// through m_menu; until then its text is empty.
void TrayController::installMenu(const QString &label) {
    auto menu = std::make_unique<QMenu>();
    QAction *autostart = menu->addAction(QString());
    autostart->setObjectName(QLatin1String(kAutostartItem));
    autostart->setCheckable(true);
    // triggered comes from a user's choice and not from setChecked, so showAutostart can correct
    // the tick without writing the entry again.
    connect(autostart, &QAction::triggered, this, &TrayController::changeAutostart);
    // The entry is the user's file, which the desktop's settings may change too: the item shows
    // what is there each time the menu opens.
    connect(menu.get(), &QMenu::aboutToShow, this, &TrayController::showAutostart);
    menu->addSeparator();
    QAction *quit = menu->addAction(label);
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QAction::triggered, this, &TrayController::quitRequested);
    m_icon->setContextMenu(menu.get());
    m_menu = std::move(menu);
    retranslate();
    showAutostart();
}

void TrayController::showAutostart() {
    QAction *item = m_menu ? m_menu->findChild<QAction *>(QLatin1String(kAutostartItem)) : nullptr;
    if (item)
        item->setChecked(m_autostart.isEnabled());
}

void TrayController::changeAutostart(bool enabled) {
    const Status changed = m_autostart.setEnabled(enabled);
    // Qt has already flipped the tick when this slot runs; reading the real state back undoes the
    // flip if the change failed.
    showAutostart();
    if (changed.ok())
        return;
    qCWarning(lcTray).noquote() << "Start at login:" << changed.error();
    // The desktop notice needs a language for its title; without one the failure is still logged
    // and signalled.
    if (m_icon && m_language)
        m_icon->showMessage(m_language->t(QStringLiteral("startAtLoginFail")), changed.error(),
                            QSystemTrayIcon::Warning);
    emit autostartFailed(changed.error());
}

void TrayController::updateTrayLanguage(const QString &lang) {
    if (!m_icon)
        return;
    // Only Quit takes its text from this code; the autostart item is retranslated from m_language
    // inside installMenu.
    installMenu(quitLabelFor(lang));
}

void TrayController::setLanguage(LanguageService *language) {
    // The former service must stop triggering retranslate once another is in use. A null language
    // is accepted: the autostart item then returns to its English text and the tooltip stays as it
    // was.
    if (m_language)
        disconnect(m_language, nullptr, this, nullptr);
    m_language = language;
    if (language)
        connect(language, &LanguageService::languageChanged, this, &TrayController::retranslate);
    retranslate();
}

void TrayController::retranslate() {
    QAction *item = m_menu ? m_menu->findChild<QAction *>(QLatin1String(kAutostartItem)) : nullptr;
    if (item)
        item->setText(m_language ? m_language->t(QStringLiteral("startAtLogin")) : QStringLiteral("Start at login"));
    retranslateBattery();
}

void TrayController::showBattery(const BatteryReading &reading) {
    // Kept so that a later language change can rebuild the tooltip without a new reading.
    m_battery = reading;
    retranslateBattery();
}

void TrayController::retranslateBattery() {
    // Until both a language and a first reading are present, the product name set in the
    // constructor remains as the tooltip.
    if (m_icon && m_language && m_battery)
        m_icon->setToolTip(batteryToolTip(*m_language, *m_battery));
}

void TrayController::notifyLowBattery(int level) {
    // Without a language nothing is shown, and lowBatteryNotified is not emitted either.
    if (!m_icon || !m_language)
        return;
    const QString title = m_language->t(QStringLiteral("lowBatteryTitle"));
    const QString text =
        m_language->t(QStringLiteral("lowBatteryText"), {{QStringLiteral("level"), QString::number(level)}});
    m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
    emit lowBatteryNotified(title, text);
}

void TrayController::popUpMenu() {
    if (!m_menu)
        return;
    // The pointer is over the icon: the menu opens where a right click would open it.
    m_menu->popup(QCursor::pos());
}

void TrayController::bringBackWindow() {
    if (!m_window)
        return;
    // Clears only the minimized flag, so a window that was maximized before being minimized comes
    // back maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace kv20
