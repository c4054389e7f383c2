#include "ui/detail/DetailPage.h"

#include "context/DeviceContext.h"
#include "context/HotPlugSubscription.h"
#include "device/ProductCatalog.h"
#include "i18n/LanguageService.h"
#include "ui/common/Logo.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/detail/DpiPage.h"
#include "ui/detail/OtherSettingsPage.h"
#include "ui/detail/PerformancePage.h"
#include "ui/detail/StatusArea.h"
#include "ui/keys/KeyAssignmentPage.h"
#include "ui/profiles/ProfilePanel.h"
#include "ui/detail/TabBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv20 {

namespace {
// The device panel is 250 px wide on a desktop-sized window and gives 18 px to the pages on a
// half-screen one; its divider keeps 25 px from either edge.
constexpr int kWidePanel = 250;
constexpr int kNarrowPanel = 232; // the Create and Import buttons, 96 px each, 8 px apart, 16 px in
constexpr int kWideWindow = 1200;
constexpr int kDividerInset = 25;
constexpr int kMainMargin = 12;
constexpr int kStatusRight = 24;
} // namespace

// The header, and below it the device panel and the main area. These keep their minimum sizes and
// scroll when the window is smaller, so that a small screen still reaches all of them.
QWidget *DetailPage::buildFrame() {
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *scroll = new QScrollArea(m_frame);
    // Scrolled by the focus moving through what it holds: not a Tab stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("bodyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // The body goes into the scroll area before anything is built into it: moving a built tree to a
    // new parent polishes every widget of it again.
    auto *bodyWidget = new QWidget;
    bodyWidget->setObjectName(QStringLiteral("body"));
    scroll->setWidget(bodyWidget);
    bodyWidget->setAutoFillBackground(false); // setWidget() turned it on; the page's background shows
    auto *body = new QHBoxLayout(bodyWidget);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildDevicePanel(bodyWidget));
    body->addWidget(buildMainArea(bodyWidget), 1);
    column->addWidget(scroll, 1);
    return m_frame;
}

// The way back (arrow and title) and the logo.
QWidget *DetailPage::buildHeader() {
    auto *header = new QWidget(m_frame);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(theme::kHeaderHeight);
    header->setProperty("role", QStringLiteral("detailHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 0, 24, 0);
    // The way back: the arrow and the title are one flat button, reached by Tab, and Alt+Left
    // goes back from anywhere on the page.
    auto *back = new QPushButton(header);
    back->setObjectName(QStringLiteral("backTitle"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFlat(true);
    back->setIcon(
        QIcon(theme::svgPixmap(QStringLiteral(":/assets/svgs/arrow-left.svg"), 24, QColor(), devicePixelRatioF())));
    back->setIconSize(QSize(24, 24));
    connect(back, &QPushButton::clicked, this, &DetailPage::goBack);
    auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &DetailPage::goBack);
    m_title = back;
    headerRow->addWidget(back);
    headerRow->addStretch();
    headerRow->addWidget(new Logo(header));
    return header;
}

// The device's name with its online dot; the profile panel takes the area under it.
QWidget *DetailPage::buildDevicePanel(QWidget *parent) {
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("devicePanel"));
    panel->setFixedWidth(kWidePanel);
    panel->setMinimumHeight(708);
    m_devicePanel = panel;
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setProperty("role", QStringLiteral("devicePanel"));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    auto *nameRow = new QWidget(panel);
    nameRow->setFixedHeight(theme::kHeaderHeight);
    auto *nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(25, 0, 25, 0);
    nameLayout->setSpacing(8);
    auto *dot = new QLabel(nameRow);
    dot->setObjectName(QStringLiteral("onlineDot"));
    dot->setFixedSize(8, 8);
    dot->setProperty("role", QStringLiteral("onlineDot"));
    m_onlineDot = dot;
    m_displayName = new QLabel(nameRow);
    m_displayName->setObjectName(QStringLiteral("displayName"));
    m_displayName->setProperty("role", QStringLiteral("deviceName"));
    nameLayout->addWidget(dot);
    nameLayout->addWidget(m_displayName, 1);
    panelColumn->addWidget(nameRow);
    auto *divider = new QWidget(panel);
    divider->setFixedSize(kWidePanel - 2 * kDividerInset, 1);
    m_divider = divider;
    divider->setProperty("role", QStringLiteral("divider"));
    panelColumn->addWidget(divider, 0, Qt::AlignHCenter);
    m_profilePanel = new ProfilePanel(m_context.get(), m_language, panel);
    panelColumn->addWidget(m_profilePanel, 1);
    return panel;
}

// The tabs with the status area, then the tab pages.
QWidget *DetailPage::buildMainArea(QWidget *parent) {
    auto *mainArea = new QWidget(parent);
    mainArea->setObjectName(QStringLiteral("mainArea"));
    m_mainArea = mainArea;
    auto *mainColumn = new QVBoxLayout(mainArea);
    mainColumn->setContentsMargins(kMainMargin, kMainMargin, kMainMargin, kMainMargin);
    mainColumn->setSpacing(16);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, kStatusRight, 0);
    m_tabs = new TabBar(m_language, mainArea);
    m_status = new StatusArea(m_context.get(), m_language, mainArea);
    tabRow->addWidget(m_tabs, 1);
    tabRow->addWidget(m_status, 0, Qt::AlignVCenter);
    mainColumn->addLayout(tabRow);
    m_pages = new QStackedWidget(mainArea);
    // Every page is made now and lives as long as the frame, so that a hidden one keeps following
    // the device context.
    DeviceContext *context = m_context.get();
    const QList<QWidget *> pages{
        new KeyAssignmentPage(context, m_language, m_pages), new DpiPage(context, m_language, m_pages),
        new PerformancePage(context, m_language, m_pages), new OtherSettingsPage(context, m_language, m_pages)};
    for (qsizetype i = 0; i < pages.size(); ++i) {
        pages[i]->setObjectName(TabBar::tabs()[i].id + QStringLiteral("Page"));
        m_pages->addWidget(pages[i]);
    }
    mainColumn->addWidget(m_pages, 1);
    return mainArea;
}

DetailPage::DetailPage(Router *router, LanguageService *language, const QString &productName, QWidget *parent)
    : QWidget(parent), m_router(router), m_language(language), m_productName(productName),
      m_context(std::make_unique<DeviceContext>(nullptr, nullptr, language)) {
    setObjectName(QStringLiteral("detailPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, theme::detailBackground);
    setPalette(p);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_loading = new QLabel(QStringLiteral("Loading..."), this);
    m_loading->setObjectName(QStringLiteral("loading"));
    m_loading->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_loading);
    stack->addWidget(buildFrame());

    // Undo and redo of this device's destructive changes (a deleted macro or profile, a reset);
    // what the mouse does not take is told in a toast, as for any change.
    auto *undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    undo->setObjectName(QStringLiteral("undoShortcut"));
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, [this] { Toast::afterChange(this, m_context->undo()); });
    auto *redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    redo->setObjectName(QStringLiteral("redoShortcut"));
    redo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(redo, &QShortcut::activated, this, [this] { Toast::afterChange(this, m_context->redo()); });

    connect(m_tabs, &TabBar::currentChanged, this, [this](int index, const QString &id) {
        showPage(index);
        m_context->setCurrentTab(id);
    });
    showPage(0);
    connect(m_context.get(), &DeviceContext::deviceStatusChanged, this,
            [this] { setState(m_context->deviceStatus() ? State::Connected : State::NotConnected); });
    connect(m_context.get(), &DeviceContext::deviceNameChanged, this, &DetailPage::showDisplayName);
    connect(language, &LanguageService::languageChanged, this, &DetailPage::retranslate);

    m_hotPlug = new HotPlugSubscription(HotPlugSubscription::Sources::Monitor, this);
    connect(m_hotPlug, &HotPlugSubscription::hotPlugged, this, [this](const HotPlugEvent &event) {
        if (event.kind == HotPlugEvent::Kind::Connected) {
            m_context->connectMouse(kVendorInterface, QString());
            return;
        }
        m_context->disconnectMouse();
        if (m_router)
            m_router->back();
    });
    if (router)
        connect(router, &Router::leaving, this, [this](QWidget *page) {
            if (page == this)
                m_hotPlug->release();
        });

    // The mouse's Back button goes back wherever on the page it is pressed, also over widgets that
    // take every button press for themselves.
    qApp->installEventFilter(this);

    retranslate();
    setState(State::Loading);
    connectOnEntry();
}

DetailPage::~DetailPage() = default;

void DetailPage::goBack() {
    if (m_router)
        m_router->back();
}

void DetailPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int panelWidth = width() >= kWideWindow ? kWidePanel : kNarrowPanel;
    m_devicePanel->setFixedWidth(panelWidth);
    m_divider->setFixedWidth(panelWidth - 2 * kDividerInset);
}

// The status texts give way before the tabs lose their icons.
void DetailPage::fitStatus() {
    const int room = m_mainArea->width() - 2 * kMainMargin - kStatusRight;
    m_status->setCompact(room < m_tabs->sizeHint().width() + m_status->fullWidth());
}

bool DetailPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_mainArea && event->type() == QEvent::Resize)
        fitStatus();
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton &&
        watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Only this page's own window: a dialog or an overlay of the window (the macro editor,
        // whose recorder takes the Back button as an event to record) keeps it.
        if (widget == this || isAncestorOf(widget)) {
            goBack();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DetailPage::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Nothing inside the focused part took Esc (an edit to cancel, a popover of its own): it closes
    // what the shown tab has open, wherever the focus is on the page.
    if (auto *keys = qobject_cast<KeyAssignmentPage *>(m_pages->currentWidget()))
        keys->closeInnermost();
    event->accept();
}

// Only the shown page sets how small the main area can get: a hidden page's least size (which it
// also works out while hidden, from values that come and go) never holds the window open.
void DetailPage::showPage(int index) {
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                          QSizePolicy::Preferred);
    m_pages->setCurrentIndex(index);
}

QWidget *DetailPage::tabPage(int index) const {
    return m_pages->widget(index);
}

QString DetailPage::displayName() const {
    return m_displayName->text();
}

void DetailPage::setState(State state) {
    m_state = state;
    m_loading->setVisible(state == State::Loading);
    const bool entering = state == State::Connected && !m_frame->isVisibleTo(this);
    m_frame->setVisible(state == State::Connected);
    // Shown after a card was opened (or the mouse came back), the keyboard starts on the current
    // tab, unless it is already somewhere on the page.
    if (entering && !isAncestorOf(QApplication::focusWidget()))
        if (QAbstractButton *tab = m_tabs->button(m_tabs->currentIndex()))
            tab->setFocus(Qt::OtherFocusReason);
}

void DetailPage::showDisplayName() {
    m_displayName->setText(ProductCatalog::findProduct(m_context->deviceName()).displayName);
}

void DetailPage::retranslate() {
    m_title->setText(m_language->t(QStringLiteral("myEquipment")));
    showDisplayName();
    m_onlineDot->setAccessibleName(m_language->t(QStringLiteral("deviceOnline")));
    fitStatus();
}

QCoro::Task<> DetailPage::connectOnEntry() {
    if (m_connecting)
        co_return;
    QPointer<DetailPage> self(this);
    m_connecting = true;
    setState(State::NotConnected);
    if (!m_productName.isEmpty() && m_context->deviceStatus()) {
        m_connecting = false;
        co_return;
    }
    co_await m_context->connectMouse(kVendorInterface, m_productName);
    if (self)
        m_connecting = false;
}

} // namespace kv20
