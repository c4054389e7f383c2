#include "ui/home/DeviceCard.h"

#include "ui/common/StyleState.h"
#include "ui/common/Theme.h"
#include "ui/common/TextWrap.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kv20 {

namespace {
constexpr int kWidth = 240;
constexpr int kMargin = 16;
constexpr int kRise = 5;

// To assistive technology a card is a button named after its product, pressed to open it.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(DeviceCard *card) : QAccessibleWidget(card, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        if (name == pressAction())
            static_cast<DeviceCard *>(widget())->activate();
    }
};

QAccessibleInterface *cardAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("kv20::DeviceCard") && object && object->isWidgetType())
        return new CardAccessible(static_cast<DeviceCard *>(object));
    return nullptr;
}

} // namespace

DeviceCard::DeviceCard(const QString &productName, QWidget *parent)
    : QFrame(parent), m_productName(productName), m_rise(this, "lift") {
    setObjectName(QStringLiteral("deviceCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    static const bool factoryInstalled = (QAccessible::installFactory(cardAccessible), true);
    Q_UNUSED(factoryInstalled);
    // The margin around the card is part of the widget, so the 5 px rise stays inside it.
    setFixedWidth(kWidth + 2 * kMargin);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_body = new QWidget(this);
    m_body->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    m_name = new QLabel(m_body);
    m_name->setObjectName(QStringLiteral("cardName"));
    m_name->setAlignment(Qt::AlignCenter);
    const QString shown = productName.isEmpty() ? QStringLiteral("未知设备") : productName;
    QFont font = m_name->font();
    font.setPixelSize(20);
    m_name->setFont(font);
    // The whole name, on a second line (or more) where one does not hold it.
    m_name->setText(wrapLines(shown, QFontMetrics(font), kWidth - 48).join(QLatin1Char('\n')));
    setAccessibleName(shown);
    m_name->setProperty("role", QStringLiteral("cardName"));
    column->addWidget(m_name);
    auto *picture = new QLabel(m_body);
    picture->setObjectName(QStringLiteral("cardPicture"));
    // The picture shows the product: it is named as the card is.
    picture->setAccessibleName(shown);
    picture->setAlignment(Qt::AlignCenter);
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled =
        QPixmap::fromImage(theme::productPicture().scaledToWidth(int(160 * ratio), Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(ratio);
    picture->setPixmap(scaled);
    picture->setProperty("role", QStringLiteral("cardPicture"));
    column->addWidget(picture);
    outer->addWidget(m_body);
    m_rise.setDuration(200);
    m_rise.setEasingCurve(QEasingCurve::OutCubic);
}

void DeviceCard::setLift(int lift) {
    m_lift = lift;
    m_body->move(kMargin, kMargin - lift);
    update();
}

void DeviceCard::setHovered(bool hovered) {
    m_hovered = hovered;
    theme::setStyleState(m_name, "hovered", hovered);
    m_rise.stop();
    m_rise.setStartValue(m_lift);
    m_rise.setEndValue(hovered || m_focused ? kRise : 0);
    m_rise.start();
}

void DeviceCard::enterEvent(QEnterEvent *event) {
    QFrame::enterEvent(event);
    setHovered(true);
}

void DeviceCard::leaveEvent(QEvent *event) {
    QFrame::leaveEvent(event);
    setHovered(false);
}

void DeviceCard::activate() {
    if (!m_productName.isEmpty())
        emit clicked(m_productName);
}

void DeviceCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QFrame::mouseReleaseEvent(event);
}

void DeviceCard::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (!event->isAutoRepeat())
            activate();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

// The keyboard's place is shown as the card risen with an accent outline.
void DeviceCard::focusInEvent(QFocusEvent *event) {
    QFrame::focusInEvent(event);
    m_focused = true;
    setHovered(m_hovered);
}

void DeviceCard::focusOutEvent(QFocusEvent *event) {
    QFrame::focusOutEvent(event);
    m_focused = false;
    setHovered(m_hovered);
}

void DeviceCard::paintEvent(QPaintEvent *) {
    // Drawn only when the card's cached layer takes a new picture of it (its size, hover, rise or
    // focus changed); every frame of the field behind it blends that picture.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(kMargin, kMargin - m_lift, kWidth, height() - 2 * kMargin);
    // A small drop shadow under the card.
    for (int i = 1; i <= 4; ++i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, 1 + i * 0.5).adjusted(-i * 0.5, 0, i * 0.5, i * 0.5), 8 + i, 8 + i);
        p.fillPath(shadow, theme::cardShadow);
    }
    QPainterPath body;
    body.addRoundedRect(card, 8, 8);
    p.fillPath(body, m_hovered ? theme::cardBodyHover : theme::cardBody);
    if (m_hovered) {
        // The inner glow: light blue fading inwards from the edge over 16 px.
        p.setClipPath(body);
        for (int i = 0; i < 16; i += 2) {
            QPainterPath ring;
            ring.addRoundedRect(card.adjusted(i, i, -i, -i), std::max(1, 8 - i / 2), std::max(1, 8 - i / 2));
            p.setPen(QPen(theme::withAlpha(theme::cardGlow, 70 - i * 4), 2));
            p.drawPath(ring);
        }
    }
    if (m_focused) {
        p.setClipping(false);
        p.setPen(QPen(theme::accent, 2));
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 8, 8);
    }
}

} // namespace kv20
