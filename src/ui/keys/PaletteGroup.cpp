/*
 * Builds a collapsible group: a checkable header button over a body widget whose maximum height is
 * animated to slide the items in and out. A click on the header, from mouse, keyboard or assistive
 * technology, ends in setExpanded(), which keeps the header's checked state, m_expanded and the
 * body in step and emits expandedChanged. When a slide ends, the finished handler lifts the height
 * limit or hides the body. An accessibility factory, installed once before the first header is
 * created, describes headers as expandable.
 */
#include "ui/keys/PaletteGroup.h"

#include "ui/common/FlowLayout.h"
#include "ui/common/Theme.h"
#include "ui/keys/PaletteItem.h"

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace kv20 {

namespace {
constexpr int kHeaderHeight = 36;
constexpr int kChevron = 20;
constexpr int kItemGap = 8;
constexpr int kAnimationMs = 180;

// The group's header row: its title at the left and the chevron at the right; a click anywhere on
// the row toggles the group.
class GroupHeader : public QAbstractButton {
public:
    // Checked means open; it starts checked to match m_expanded, which starts true.
    explicit GroupHeader(QWidget *parent) : QAbstractButton(parent) {
        // Named before any state change, which may already ask for the accessible interface.
        setProperty("kv20PaletteGroupHeader", true);
        setCheckable(true);
        setChecked(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(kHeaderHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The 40 beyond the text covers the 32 that paintEvent() keeps clear for the chevron and
        // leaves 8 spare.
        return {QFontMetrics(titleFont()).horizontalAdvance(text()) + 40, kHeaderHeight};
    }
    QSize minimumSizeHint() const override { return {kChevron + 16, kHeaderHeight}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(titleFont());
        p.setPen(Qt::white);
        const QRect titleRect(0, 0, width() - kChevron - 12, height());
        p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(titleFont()).elidedText(text(), Qt::ElideRight, titleRect.width()));
        const QString icon = isChecked() ? QStringLiteral(":/assets/svgs/chevron-up.svg")
                                         : QStringLiteral(":/assets/svgs/chevron-down.svg");
        const QColor colour = underMouse() ? theme::accentHover : QColor(Qt::white);
        p.drawPixmap(width() - kChevron - 4, (height() - kChevron) / 2,
                     theme::svgPixmap(icon, kChevron, colour, devicePixelRatioF()));
        if (hasFocus()) {
            p.setPen(QPen(theme::accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
    void keyPressEvent(QKeyEvent *event) override {
        // Return and Enter act on the press. Auto-repeat is swallowed, so holding the key does not
        // flap the group open and shut.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (!event->isAutoRepeat())
                click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent *event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QFont titleFont() const {
        QFont f = font();
        f.setPixelSize(18);
        f.setWeight(QFont::DemiBold);
        return f;
    }
};

// To assistive technology a header is an expandable item named by its title; pressing or
// toggling it opens or closes the group.
class GroupHeaderAccessible : public QAccessibleWidget {
public:
    explicit GroupHeaderAccessible(QAbstractButton *header) : QAccessibleWidget(header, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return header()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = header()->isChecked();
        s.collapsed = !header()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
    }
    void doAction(const QString &name) override {
        // click() emits clicked, so the group reacts as it does to the mouse; setChecked() alone
        // would turn the chevron and leave the body as it was.
        if (name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction())
            header()->click();
    }

private:
    QAbstractButton *header() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *groupHeaderAccessible(const QString &, QObject *object) {
    // qobject_cast: a header being destroyed is asked about once more as a plain widget.
    auto *header = qobject_cast<QAbstractButton *>(object);
    // GroupHeader has no Q_OBJECT and reports its class as QAbstractButton, so the property is
    // what tells it from other buttons. Null leaves the object to Qt's other factories.
    if (header && header->property("kv20PaletteGroupHeader").toBool())
        return new GroupHeaderAccessible(header);
    return nullptr;
}
} // namespace

PaletteGroup::PaletteGroup(bool flowing, QWidget *parent) : QWidget(parent) {
    static const bool factoryInstalled = (QAccessible::installFactory(groupHeaderAccessible), true);
    Q_UNUSED(factoryInstalled);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kItemGap);
    m_header = new GroupHeader(this);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    if (flowing) {
        new FlowLayout(m_body, kItemGap);
    } else {
        auto *items = new QVBoxLayout(m_body);
        items->setSpacing(kItemGap);
    }
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body);

    m_animation = new QPropertyAnimation(m_body, "maximumHeight", this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The outcome follows m_expanded at the end of the slide. When open, the limit is removed so
    // the body can grow if a narrower width wraps its items into more rows; when closed, hiding it
    // also takes the layout's gap away.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        if (m_expanded)
            m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            m_body->hide();
    });
    // The click has already flipped the checkable header, so the new state is derived from
    // m_expanded, and setChecked() then changes nothing.
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void PaletteGroup::setTitle(const QString &title) {
    m_header->setText(title);
    m_header->update();
}

QString PaletteGroup::title() const {
    return m_header->text();
}

// The body becomes the item's parent and owner; m_items holds plain pointers in the order of
// adding, and nothing here removes them.
void PaletteGroup::addItem(PaletteItem *item) {
    item->setParent(m_body);
    m_body->layout()->addWidget(item);
    m_items.append(item);
}

void PaletteGroup::setExpanded(bool expanded, bool animated) {
    // Runs before the early return so the header matches even when the group is already in the
    // wanted state.
    m_header->setChecked(expanded);
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // A slide stopped midway does not emit finished, so an earlier closing cannot hide a body that
    // is being opened again.
    m_animation->stop();
    const int open = m_body->layout()->hasHeightForWidth() ? m_body->layout()->heightForWidth(m_body->width())
                                                           : m_body->sizeHint().height();
    if (expanded) {
        // Limited to 0 before it is shown, so the items do not flash at full height.
        m_body->setMaximumHeight(0);
        m_body->show();
    }
    // A group that is not visible, on a hidden page for instance, takes its final state at once.
    // Closing starts from the present height: a body at 90 slides from 90 to 0.
    if (animated && isVisible()) {
        m_animation->setStartValue(expanded ? 0 : m_body->height());
        m_animation->setEndValue(expanded ? open : 0);
        m_animation->start();
    } else if (expanded) {
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_body->hide();
    }
    m_header->update();
    emit expandedChanged(expanded);
}

} // namespace kv20
