#include "ui/home/HomePage.h"

#include "common/TimerSource.h"

#include "context/DeviceContext.h"
#include "context/HotPlugSubscription.h"
#include "device/Wire.h"
#include "i18n/LanguageService.h"
#include "i18n/LanguageTable.h"
#include "ui/common/CachedLayer.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/Logo.h"
#include "ui/common/Router.h"
#include "ui/common/Spinner.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/home/DeviceCard.h"
#include "ui/home/DeviceChooserDialog.h"
#include "ui/home/ParticleField.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kv20 {

// Its debug lines (each listing, the first paint) are off unless QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcHome, "kv20.ui.home", QtInfoMsg)

namespace {
QString describe(const QList<HidDeviceEntry> &list) {
    QStringList names;
    for (const auto &e : list)
        names << QStringLiteral("%1 (%2)").arg(e.productName.value_or(QString())).arg(e.vendorId);
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The language menu's button: the name at its left, a downward chevron at its right end, both clear
// of the border. (A style sheet's text-align ignores its padding, so the button draws them itself.)
class LanguageButton : public QPushButton {
public:
    static constexpr int kPadding = 10;
    static constexpr int kChevron = 16;
    static constexpr int kGap = 8;

    explicit LanguageButton(QWidget *parent) : QPushButton(parent) {}

    QSize sizeHint() const override {
        ensurePolished();
        return {kPadding + fontMetrics().horizontalAdvance(text()) + kGap + kChevron + kPadding, 36};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        option.features &= ~QStyleOptionButton::HasMenu;
        painter.drawControl(QStyle::CE_PushButton, option); // background and border
        painter.setPen(palette().color(QPalette::ButtonText));
        const QRect textArea = rect().adjusted(kPadding, 0, -(kPadding + kChevron + kGap), 0);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, text());
        const qreal ratio = devicePixelRatioF();
        if (m_chevron.isNull() || !qFuzzyCompare(m_chevron.devicePixelRatio(), ratio))
            m_chevron = theme::svgPixmap(QStringLiteral(":/assets/svgs/chevron-down.svg"), kChevron, QColor(), ratio);
        painter.drawPixmap(width() - kPadding - kChevron, (height() - kChevron) / 2, m_chevron);
    }

private:
    QPixmap m_chevron;
};

} // namespace

// The content scrolls over the field when the window is smaller than it needs.
void HomePage::buildContent() {
    m_scroll = new QScrollArea(this);
    // Scrolled by the focus moving through what it holds: not a Tab stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Its background is transparent: nothing to paint under the field's changes in every frame.
    m_scroll->setAttribute(Qt::WA_NoSystemBackground);
    // The content goes into the scroll area before anything is built into it: moving a built tree
    // to a new parent polishes every widget of it again.
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget() turned it on; the field shows through
    auto *page = new QVBoxLayout(m_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(buildHeader());
    page->addLayout(buildDeviceArea(), 1);
}

QLayout *HomePage::buildHeader() {
    auto *header = new QHBoxLayout;
    header->setContentsMargins(theme::kPageMargin, 20, theme::kPageMargin, 20);
    auto *logo = new Logo(m_content);
    CachedLayer::apply(logo);
    header->addWidget(logo);
    header->addStretch();
    header->addWidget(buildLanguageButton());
    return header;
}

QWidget *HomePage::buildLanguageButton() {
    m_languageButton = new LanguageButton(m_content);
    m_languageButton->setObjectName(QStringLiteral("languageButton"));
    m_languageButton->setFixedHeight(36);
    m_languageButton->setCursor(Qt::PointingHandCursor);
    m_languageButton->setProperty("role", QStringLiteral("languageButton"));
    CachedLayer::apply(m_languageButton);
    m_languageMenu = new QMenu(m_languageButton);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    // Radio marks in the accent colour: a ring on every entry, filled with a white dot on the
    // current language.
    m_languageMenu->setProperty("role", QStringLiteral("languageMenu"));
    m_languageButton->setMenu(m_languageMenu);
    connect(m_languageMenu, &QMenu::aboutToShow, this, &HomePage::rebuildLanguageMenu);
    // A choice made through assistive technology triggers the action without closing the menu.
    connect(m_languageMenu, &QMenu::triggered, m_languageMenu, &QMenu::close);
    return m_languageButton;
}

// The add-device button, with the busy box in its place while the list is read, over the cards.
QLayout *HomePage::buildDeviceArea() {
    auto *main = new QVBoxLayout;
    main->setSpacing(16);
    main->addStretch(1);
    main->addLayout(buildAddButtonRow());
    main->addSpacing(16);
    m_cardArea = new QWidget(m_content);
    m_cardArea->setObjectName(QStringLiteral("cardArea"));
    m_cardArea->setMinimumHeight(500);
    m_cards = new FlowLayout(m_cardArea, 0);
    main->addWidget(m_cardArea);
    main->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addSpacing(theme::kPageMargin);
    centre->addLayout(main, 1);
    centre->addSpacing(theme::kPageMargin);
    return centre;
}

QLayout *HomePage::buildAddButtonRow() {
    m_addButton = new QPushButton(m_content);
    m_addButton->setObjectName(QStringLiteral("primary"));
    m_addButton->setProperty("role", QStringLiteral("addDevice"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setMinimumHeight(theme::kControlHeight);
    m_addButton->setIcon(theme::svgIcon(QStringLiteral(":/assets/svgs/square-plus.svg"), 20));
    m_addButton->setIconSize(QSize(20, 20));
    connect(m_addButton, &QPushButton::clicked, this, [this] { addDevice(); });
    CachedLayer::apply(m_addButton);
    m_busyBox = new QWidget(m_content);
    m_busyBox->setObjectName(QStringLiteral("busyBox"));
    m_busyBox->setProperty("role", QStringLiteral("busyBox"));
    m_busyBox->setMinimumHeight(theme::kControlHeight);
    auto *busyRow = new QHBoxLayout(m_busyBox);
    busyRow->setContentsMargins(12, 0, 12, 0);
    m_spinner = new Spinner(m_busyBox);
    m_busyLabel = new QLabel(m_busyBox);
    m_busyLabel->setProperty("role", QStringLiteral("busyText"));
    busyRow->addWidget(m_spinner);
    busyRow->addWidget(m_busyLabel);
    m_busyBox->hide();
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_addButton);
    buttonRow->addWidget(m_busyBox);
    buttonRow->addStretch();
    return buttonRow;
}

HomePage::HomePage(Router *router, LanguageService *language, QWidget *parent, TimerSource *timers)
    : QWidget(parent), m_router(router), m_language(language),
      m_context(std::make_unique<DeviceContext>(nullptr, nullptr, language)) {
    setObjectName(QStringLiteral("homePage"));
    m_field = new ParticleField(this);
    m_field->setObjectName(QStringLiteral("particleField"));
    buildContent();

    m_debounce = (timers ? *timers : TimerSource::system()).oneShot([this] { refresh(); });

    connect(language, &LanguageService::languageChanged, this, &HomePage::retranslate);
    connect(m_context.get(), &DeviceContext::deviceStatusChanged, this, &HomePage::debouncedRefresh);
    connect(m_context.get(), &DeviceContext::mouseStatusChanged, this, [this] {
        rebuildCards();
        debouncedRefresh();
    });
    connect(m_context.get(), &DeviceContext::connectedMouseChanged, this, &HomePage::maybeAutoConnect);

    // Hot-plug: the monitor's events and the platform's own both ask for a refresh.
    m_hotPlug = new HotPlugSubscription(HotPlugSubscription::Sources::MonitorAndPlatform, this);
    connect(m_hotPlug, &HotPlugSubscription::hotPlugged, this, &HomePage::debouncedRefresh);
    if (router)
        connect(router, &Router::leaving, this, [this](QWidget *page) {
            if (page == this)
                leave();
        });

    retranslate();
    refresh();
    debouncedRefresh();
    maybeAutoConnect();
}

HomePage::~HomePage() {
    leave();
}

void HomePage::leave() {
    if (m_left)
        return;
    m_left = true;
    m_hotPlug->release();
    m_debounce->stop();
}

void HomePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_field->setGeometry(rect());
    m_scroll->setGeometry(rect());
    m_field->lower();
}

bool HomePage::showsCard(const HidDeviceEntry &device, const QList<HidDeviceEntry> &list, int mouseStatus) {
    if (device.vendorId != wire::kReceiverVendorId)
        return true;
    const bool cableListed = std::any_of(list.begin(), list.end(),
                                         [](const HidDeviceEntry &e) { return e.vendorId == wire::kCableVendorId; });
    return mouseStatus == wire::linkStatus::kReceiverLinked && !cableListed;
}

QStringList HomePage::cardNames() const {
    QStringList names;
    for (int i = 0; i < m_cards->count(); ++i)
        if (auto *card = qobject_cast<DeviceCard *>(m_cards->itemAt(i)->widget()))
            names << card->productName();
    return names;
}

void HomePage::rebuildCards() {
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const HidDeviceEntry &device : m_devices) {
        if (!showsCard(device, m_devices, m_context->mouseStatus()))
            continue;
        auto *card = new DeviceCard(device.productName.value_or(QString()), m_cardArea);
        connect(card, &DeviceCard::clicked, this, [this](const QString &name) {
            if (m_router)
                m_router->navigate(Router::detailAddress(name));
        });
        CachedLayer::apply(card);
        m_cards->addWidget(card);
        card->show();
    }
    m_cards->invalidate();
}

void HomePage::setBusy(bool busy) {
    m_busy = busy;
    // The button gives way to the busy mark meanwhile; the keyboard that was on it comes back to it.
    if (busy && m_addButton->hasFocus())
        m_addHadFocus = true;
    m_addButton->setVisible(!busy);
    m_busyBox->setVisible(busy);
    if (busy)
        return;
    if (std::exchange(m_addHadFocus, false)) {
        QWidget *now = window()->focusWidget();
        if (!now || !now->isVisible())
            m_addButton->setFocus(Qt::OtherFocusReason);
    }
    maybeAutoConnect();
}

QCoro::Task<> HomePage::refresh() {
    QPointer<HomePage> self(this);
    setBusy(true);
    ++m_refreshes;
    const auto result = co_await HidRegistry::instance().devices(false, kVendorInterface);
    if (!self)
        co_return;
    qCDebug(lcHome).noquote() << "devices" << describe(result);
    m_devices = result;
    qCDebug(lcHome).noquote() << "deviceList" << describe(m_devices);
    rebuildCards();
    setBusy(false);
}

void HomePage::debouncedRefresh() {
    if (!m_left)
        m_debounce->start(kDebounceMs);
}

void HomePage::maybeAutoConnect() {
    if (m_context->connectedMouse() || m_busy || m_connecting || m_left)
        return;
    m_connecting = true;
    QPointer<HomePage> self(this);
    [](QPointer<HomePage> self) -> QCoro::Task<> {
        auto connected = co_await self->m_context->connectMouse(kVendorInterface, QString());
        if (!self)
            co_return;
        self->m_connecting = false;
        if (!connected.ok())
            qCWarning(lcHome).noquote() << "Auto-connect failed" << connected.error();
    }(self);
}

QCoro::Task<> HomePage::addDevice() {
    if (m_busy)
        co_return;
    QPointer<HomePage> self(this);
    setBusy(true);
    auto request = [this] {
        // The chooser may be shown only in direct answer to this click.
        HidRegistry::UserAction click;
        return HidRegistry::instance().requestDevice(kVendorInterface);
    }();
    auto chosen = co_await std::move(request);
    if (!self)
        co_return;
    if (chosen.ok() && chosen.value()) {
        const std::optional<int> vendor = chosen.value()->info().vendorId;
        co_await refresh();
        if (!self)
            co_return;
        // A receiver chosen where the card rule shows none: say why nothing new appears.
        if (vendor == wire::kReceiverVendorId) {
            const auto receiverShown = std::any_of(m_devices.begin(), m_devices.end(), [this](const HidDeviceEntry &e) {
                return e.vendorId == wire::kReceiverVendorId && showsCard(e, m_devices, m_context->mouseStatus());
            });
            if (!receiverShown) {
                const bool cableListed = std::any_of(m_devices.begin(), m_devices.end(), [](const HidDeviceEntry &e) {
                    return e.vendorId == wire::kCableVendorId;
                });
                Toast::show(window(), Toast::info(m_language->t(cableListed ? QStringLiteral("receiverBehindCable")
                                                                            : QStringLiteral("receiverNotLinked"))));
            }
        }
    } else if (!chosen.ok() && !chosen.failedAs(Failure::Kind::Cancelled)) {
        qCCritical(lcHome).noquote() << "设备授权失败:" << chosen.error();
    }
    setBusy(false);
}

void HomePage::retranslate() {
    m_addButton->setText(m_language->t(QStringLiteral("addDevice")));
    m_busyLabel->setText(m_language->t(QStringLiteral("operationing")));
    m_languageButton->setText(LanguageService::displayName(m_language->lang()));
    rebuildLanguageMenu();
    // Button and list are one width: 120 px, or what the widest entry or the button's text with its
    // chevron needs, so that no name is cut and the text keeps clear of the border. The list then
    // opens right under the button.
    m_languageMenu->ensurePolished();
    const int width = std::max({120, m_languageButton->sizeHint().width(), m_languageMenu->sizeHint().width()});
    m_languageButton->setFixedWidth(width);
    m_languageMenu->setFixedWidth(width);
}

void HomePage::rebuildLanguageMenu() {
    m_languageMenu->clear();
    auto *group = new QActionGroup(m_languageMenu);
    for (const Language &language : LanguageTable::languages()) {
        QAction *action = m_languageMenu->addAction(language.menuName);
        const QString id = language.localeId;
        action->setObjectName(id);
        action->setCheckable(true);
        action->setChecked(id == m_language->lang());
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, id] { m_language->changeLanguage(id); });
    }
}

} // namespace kv20
