#include "ui/keys/KeyAssignmentPage.h"

#include "ui/common/Accessibility.h"

#include "context/DeviceCommands.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "protocol/MouseRules.h"
#include "ui/common/KeyPayload.h"
#include "ui/common/Toast.h"
#include "ui/common/UndoToast.h"
#include "ui/keys/FunctionPanel.h"
#include "ui/keys/Hotspot.h"
#include "ui/keys/KeyPictureArea.h"
#include "ui/keys/ResetKeysDialog.h"
#include "ui/keys/RestorePopover.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <numeric>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <variant>

namespace kv20 {

namespace {

// The layout's scroll entries stand for the wheel's turns, which have no button to draw.
bool hidden(const QJsonObject &entry) {
    const QString name = entry.value(QStringLiteral("keyName")).toString();
    return name == QLatin1String("scrollUpButton") || name == QLatin1String("scrollDownButton");
}

// Hotspots never grow past this, whatever the name; the rest of a long name is cut.
constexpr int kMaxHotspotWidth = 200;
constexpr int kMinHotspotWidth = 64;

} // namespace

KeyAssignmentPage::KeyAssignmentPage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("keyAssignmentPage"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_area = new KeyPictureArea(this);
    m_area->installEventFilter(this);
    m_row->addWidget(m_area, 2);

    m_resetButton = new QPushButton(m_area);
    m_resetButton->setObjectName(QStringLiteral("restAllDefault"));
    m_resetButton->setCursor(Qt::PointingHandCursor);
    m_resetButton->setFixedHeight(KeyPictureArea::kButtonHeight);
    m_resetButton->setProperty("role", QStringLiteral("resetKeys"));
    connect(m_resetButton, &QPushButton::clicked, this, &KeyAssignmentPage::openResetDialog);

    m_popover = new RestorePopover(m_area);
    connect(m_popover, &RestorePopover::restoreRequested, this, &KeyAssignmentPage::restore);
    connect(m_popover, &RestorePopover::left, this,
            [this] { QTimer::singleShot(0, this, &KeyAssignmentPage::closeRestoreIfLeft); });
    connect(m_popover, &RestorePopover::focusReturned, this, [this](int position) {
        if (Hotspot *h = hotspot(position))
            h->setFocus(Qt::OtherFocusReason);
    });

    connect(m_context, &DeviceContext::mouseLayoutChanged, this, &KeyAssignmentPage::rebuildHotspots);
    connect(m_context, &DeviceContext::changed, this, &KeyAssignmentPage::keysChanged);
    connect(m_context, &DeviceContext::selKeyIndexChanged, this, &KeyAssignmentPage::refresh);
    connect(m_language, &LanguageService::languageChanged, this, &KeyAssignmentPage::retranslate);
    retranslate();
    rebuildHotspots();
}

bool KeyAssignmentPage::atFactoryFunction(const MouseKey &key) {
    // A button counts as at its factory function by the kind and the first code.
    const auto factory = MouseRules::factoryAction(key.index);
    return factory && key.action.type == factory->type && key.action.code1 == factory->code1;
}

Hotspot *KeyAssignmentPage::hotspot(int position) const {
    for (Hotspot *h : m_hotspots)
        if (h->position() == position)
            return h;
    return nullptr;
}

FunctionPanel *KeyAssignmentPage::functionPanel() const {
    return m_panel;
}

ResetKeysDialog *KeyAssignmentPage::resetDialog() const {
    return m_dialog;
}

bool KeyAssignmentPage::closeInnermost() {
    if (m_popover->isVisible()) {
        const int position = m_popover->position();
        const bool focused = m_popover->isAncestorOf(QApplication::focusWidget());
        m_popover->close();
        if (focused)
            if (Hotspot *h = hotspot(position))
                h->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const int selected = m_context->selKeyIndex();
    if (selected < 0)
        return false;
    // The panel goes with the selection; the focus, when it was there, goes back to the button.
    if (m_panel && m_panel->isAncestorOf(QApplication::focusWidget())) {
        if (Hotspot *h = hotspot(selected))
            h->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    m_context->setSelKeyIndex(-1);
    return true;
}

void KeyAssignmentPage::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && closeInnermost()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KeyAssignmentPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_area && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void KeyAssignmentPage::rebuildHotspots() {
    m_popover->close();
    qDeleteAll(m_hotspots);
    m_hotspots.clear();
    const QJsonArray &layout = m_context->mouseLayout();
    for (int n = 0; n < layout.size(); ++n) {
        if (hidden(layout.at(n).toObject()))
            continue;
        auto *h = new Hotspot(n, m_area);
        connect(h, &QPushButton::clicked, this, [this, n] {
            m_context->setSelKeyIndex(n);
            // The hotspots take the focus only from the keyboard; after a click the page holds it,
            // so that Esc reaches the page.
            if (!isAncestorOf(QApplication::focusWidget()))
                setFocus(Qt::MouseFocusReason);
        });
        connect(h, &Hotspot::hovered, this, [this](int position) { showRestore(position, false); });
        connect(h, &Hotspot::left, this,
                [this] { QTimer::singleShot(0, this, &KeyAssignmentPage::closeRestoreIfLeft); });
        connect(h, &Hotspot::restoreAsked, this, [this](int position) { showRestore(position, true); });
        connect(h, &Hotspot::restoreRequested, this, [this](int position) {
            if (restorable(position))
                restore(position);
        });
        connect(h, &Hotspot::dropped, this, &KeyAssignmentPage::drop);
        m_hotspots << h;
    }
    m_popover->raise();
    refresh();
}

QString KeyAssignmentPage::label(const MouseKey &key) const {
    // A macro is shown by its own name; everything else by the current language's text.
    return key.action.isMacro() ? key.keyName : m_language->t(key.keyName);
}

bool KeyAssignmentPage::restorable(int position) const {
    const QList<MouseKey> &keys = m_context->mouseKeys();
    return position >= 0 && position < keys.size() && !atFactoryFunction(keys.at(position));
}

void KeyAssignmentPage::refresh() {
    const QList<MouseKey> &keys = m_context->mouseKeys();
    const QJsonArray &layout = m_context->mouseLayout();
    const bool shown = !keys.isEmpty();
    const int selected = m_context->selKeyIndex();
    QList<KeyPictureArea::Marks> marks;
    for (Hotspot *h : m_hotspots) {
        const int n = h->position();
        const bool hasKey = n < keys.size();
        h->setVisible(shown && hasKey);
        if (!hasKey)
            continue;
        showKey(h);
        h->setSelected(n == selected);
        marks << KeyPictureArea::Marks{layout.at(n).toObject(), n == selected};
    }
    m_area->setMarks(shown ? marks : QList<KeyPictureArea::Marks>{});
    m_area->setPictureShown(shown);
    m_resetButton->setVisible(shown);
    showRestorable();
    syncPanel();
    fitRow();
    place();
    chainTabs();
}

// An assignment, a restore or the mouse's own change touches a few buttons: only their hotspots
// take their new names. A list of another length is a new list, shown whole.
void KeyAssignmentPage::keysChanged(const ContextChange &change) {
    if (change.record() != ContextChange::Record::Keys)
        return;
    if (change.resized()) {
        refresh();
        return;
    }
    for (const int position : change.buttons())
        if (Hotspot *h = hotspot(position))
            showKey(h);
    showRestorable();
    // A longer or shorter name may move the column over, or the panel under the picture.
    fitRow();
    place();
}

void KeyAssignmentPage::showKey(Hotspot *h) {
    const int n = h->position();
    h->setLabel(label(m_context->mouseKeys().at(n)));
    const bool canRestore = restorable(n);
    h->setRestoreActionName(canRestore ? m_language->t(QStringLiteral("restoreDefault")) : QString());
    h->setAccessibleDescription(canRestore ? m_language->t(QStringLiteral("restoreByDelete")) : QString());
}

void KeyAssignmentPage::showRestorable() {
    const QList<MouseKey> &keys = m_context->mouseKeys();
    m_resetButton->setEnabled(!std::all_of(keys.begin(), keys.end(), &KeyAssignmentPage::atFactoryFunction));
    if (m_popover->isVisible() && !restorable(m_popover->position()))
        m_popover->close();
}

// Tab visits the buttons as the picture shows them, from the top down and left to right, the
// function panel right after the chosen button, then "Reset to default".
void KeyAssignmentPage::chainTabs() {
    const QList<QRect> rects = hotspotRects();
    QList<qsizetype> order(m_hotspots.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&rects](qsizetype a, qsizetype b) {
        const QRect &ra = rects.at(a);
        const QRect &rb = rects.at(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    const int selected = m_context->selKeyIndex();
    QWidget *previous = nullptr;
    for (const qsizetype i : std::as_const(order)) {
        Hotspot *h = m_hotspots.at(i);
        if (previous)
            setTabOrder(previous, h);
        previous = h;
        if (m_panel && h->position() == selected)
            previous = accessibility::chainAfter(h, accessibility::tabStopsIn(m_panel));
    }
    if (previous)
        setTabOrder(previous, m_resetButton);
}

void KeyAssignmentPage::syncPanel() {
    const bool selected = m_context->selKeyIndex() >= 0;
    if (selected && !m_panel) {
        // Made when a button becomes selected and kept while another one is selected.
        m_panel = new FunctionPanel(m_context, m_language, this);
        m_row->insertWidget(0, m_panel, 1);
    } else if (!selected && m_panel) {
        delete m_panel;
        m_row->setDirection(QBoxLayout::LeftToRight);
        m_area->setMinimumHeight(0);
    }
    if (m_panel)
        m_panel->setVisible(!m_context->mouseKeys().isEmpty());
}

QList<QRect> KeyAssignmentPage::hotspotRects() const {
    const QJsonArray &layout = m_context->mouseLayout();
    QList<QRect> rects;
    for (Hotspot *h : m_hotspots) {
        const QJsonObject entry = layout.at(h->position()).toObject();
        const QJsonValue left = entry.value(QStringLiteral("keyLeft"));
        const QJsonValue right = entry.value(QStringLiteral("keyRight"));
        const int top = entry.value(QStringLiteral("keyTop")).toInt();
        int x = 0;
        int width = std::min(h->preferredWidth(), kMaxHotspotWidth);
        if (left.isDouble() && right.isDouble()) {
            x = left.toInt();
            width = std::max(0, KeyPictureArea::kBoxWidth - left.toInt() - right.toInt());
        } else if (right.isDouble()) {
            x = KeyPictureArea::kBoxWidth - right.toInt() - width;
        } else if (left.isDouble()) {
            x = left.toInt();
        }
        rects << QRect(x, top, width, Hotspot::kHeight);
    }
    return rects;
}

std::pair<int, int> KeyAssignmentPage::reach() const {
    int before = 0;
    int after = KeyPictureArea::kBoxWidth;
    const QList<QRect> rects = hotspotRects();
    for (qsizetype i = 0; i < m_hotspots.size(); ++i) {
        if (!m_hotspots[i]->isVisibleTo(this))
            continue;
        const QRect r = rects.at(i);
        before = std::max(before, -r.left());
        after = std::max(after, r.left() + r.width());
    }
    return {before, after};
}

// The function panel stands beside the picture while the page is wide enough for both; on a
// narrower page it goes under the picture, which keeps the whole width for its hotspots, and the
// page scrolls down to it.
void KeyAssignmentPage::fitRow() {
    if (!m_panel)
        return;
    const auto [before, after] = reach();
    const bool beside = width() >= m_panel->sizeHint().width() + before + after;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop;
    if (m_row->direction() == direction)
        return;
    m_row->setDirection(direction);
    m_area->setMinimumHeight(beside ? 0 : KeyPictureArea::kColumnHeight);
    m_row->setAlignment(m_panel, beside ? Qt::Alignment() : Qt::AlignHCenter);
    if (beside)
        return;
    // Under the picture the panel may open below the fold: the page scrolls down to it once the
    // layout has placed it.
    QTimer::singleShot(0, m_panel, [panel = m_panel] {
        for (QWidget *w = panel->parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->ensureWidgetVisible(panel, 0, 0);
                return;
            }
    });
}

void KeyAssignmentPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitRow();
}

void KeyAssignmentPage::place() {
    // The column stands in the middle of the area unless its hotspots need the room on one side:
    // then it moves over as far as that side needs.
    const auto [before, after] = reach();
    const int centred = (m_area->width() - KeyPictureArea::kBoxWidth) / 2;
    m_area->setOriginX(std::max(before, std::min(centred, m_area->width() - after)));
    const QPoint origin = m_area->origin();
    const QList<QRect> rects = hotspotRects();
    for (qsizetype i = 0; i < m_hotspots.size(); ++i) {
        QRect r = rects.at(i).translated(origin);
        // An area too narrow for the hotspot shortens it (to 64 px at least) rather than let it
        // leave the area.
        if (r.right() >= m_area->width() && r.width() > kMinHotspotWidth)
            r.setWidth(std::max(kMinHotspotWidth, m_area->width() - r.left()));
        m_hotspots[i]->setGeometry(r);
    }
    const int buttonWidth = m_resetButton->sizeHint().width();
    m_resetButton->setGeometry(origin.x() + (KeyPictureArea::kBoxWidth - buttonWidth) / 2,
                               origin.y() + KeyPictureArea::kBoxHeight + KeyPictureArea::kButtonGap, buttonWidth,
                               KeyPictureArea::kButtonHeight);
    if (m_popover->isVisible())
        if (Hotspot *h = hotspot(m_popover->position()))
            m_popover->move(popoverPlace(h));
}

QPoint KeyAssignmentPage::popoverPlace(const Hotspot *h) const {
    // Centred under the hotspot, touching it so that the pointer can move across, inside the area.
    const int x = h->geometry().center().x() - m_popover->width() / 2;
    return {std::clamp(x, 0, std::max(0, m_area->width() - m_popover->width())), h->geometry().bottom() + 1};
}

void KeyAssignmentPage::showRestore(int position, bool byKeyboard) {
    Hotspot *h = hotspot(position);
    if (!h || !restorable(position)) {
        m_popover->close();
        return;
    }
    m_popover->adjustSize();
    m_popover->open(position, popoverPlace(h));
    if (byKeyboard)
        m_popover->button()->setFocus(Qt::OtherFocusReason);
}

void KeyAssignmentPage::closeRestoreIfLeft() {
    if (!m_popover->isVisible())
        return;
    // Opened from the keyboard, it stays until Esc, a choice or the focus going elsewhere.
    if (m_popover->isAncestorOf(QApplication::focusWidget()))
        return;
    const Hotspot *h = hotspot(m_popover->position());
    if ((h && h->underMouse()) || m_popover->underMouse())
        return;
    m_popover->close();
}

void KeyAssignmentPage::restore(int position) {
    m_context->setSelKeyIndex(-1);
    // Not waited for; a restore the mouse did not take is told, and the button shows what the
    // mouse holds. One it took can be undone from its toast.
    if (m_context->connectedMouse())
        UndoToast::afterChange(this, m_context, DeviceCommands::resetKeys(*m_context, position),
                               Toast::success(m_language->t(QStringLiteral("restoreDefault"))));
}

void KeyAssignmentPage::drop(int position, const QMimeData *data) {
    const auto refuse = [this](const KeyAssignment::Refusal &refusal) {
        Toast::show(window(), Toast::info(m_language->t(refusal.textKey)));
    };
    // The left button refuses before the payload is even looked at.
    if (const auto refusal = DeviceContext::assignmentRefusal(position)) {
        refuse(*refusal);
        return;
    }
    const std::optional<KeyAssignment> function = KeyPayload::fromMimeData(data);
    if (!function)
        return;
    auto result = m_context->assignKey(position, *function);
    if (const auto *refusal = std::get_if<KeyAssignment::Refusal>(&result)) {
        refuse(*refusal);
        return;
    }
    // The page does not wait for the write; "Have set" is said once the mouse holds the change,
    // and an error instead when it does not.
    const QString name = function->action.isMacro() ? function->keyName : m_language->t(function->keyName);
    Toast::afterChange(this, std::get<QCoro::Task<Status>>(std::move(result)),
                       Toast::info(m_language->t(QStringLiteral("haveSet")) + QStringLiteral("：") + name));
}

void KeyAssignmentPage::openResetDialog() {
    if (m_dialog)
        return;
    m_dialog = new ResetKeysDialog(m_language, window());
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QDialog::accepted, this, [this] {
        m_context->setSelKeyIndex(-1);
        if (m_context->connectedMouse())
            UndoToast::afterChange(this, m_context, DeviceCommands::resetKeys(*m_context, std::nullopt),
                                   Toast::success(m_language->t(QStringLiteral("restAllDefault"))));
    });
    m_dialog->open();
}

void KeyAssignmentPage::retranslate() {
    m_resetButton->setText(m_language->t(QStringLiteral("restAllDefault")));
    m_popover->setText(m_language->t(QStringLiteral("restoreDefault")));
    refresh();
}

} // namespace kv20
