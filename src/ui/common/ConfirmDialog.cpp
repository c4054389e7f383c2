/*
 * Builds a modal question with a title, a body and two centred buttons, and lets a caller extend
 * it with a warning mark and a corner close button. The constructor lays out empty labels and
 * buttons; setTexts then fills them along with the window title and what screen readers hear. The
 * optional parts are inserted into the same column later, at positions found from what is already
 * there.
 */
#include "ui/common/ConfirmDialog.h"

#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace kv20 {

ConfirmDialog::ConfirmDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    setModal(true);
    setMaximumWidth(400);
    setProperty("role", QStringLiteral("confirm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("confirmTitle"));
    m_body = new QLabel(this);
    m_body->setObjectName(QStringLiteral("confirmBody"));
    // Both labels start as plain text, so markup characters inside a name show literally;
    // setBodyFormat can lift this for the body only.
    for (QLabel *label : {m_title, m_body}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
    }
    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("confirmCancel"));
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("confirmAction"));
    footer->addStretch(1);
    footer->addWidget(m_cancel);
    footer->addWidget(m_action);
    footer->addStretch(1);
    column->addSpacing(8);
    column->addLayout(footer);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, &ConfirmDialog::actionRequested);
    // Enter right after opening answers the harmless choice.
    m_cancel->setFocus();
    m_cancel->setDefault(true);
}

void ConfirmDialog::setBodyFormat(Qt::TextFormat format) {
    m_body->setTextFormat(format);
}

void ConfirmDialog::addWarningMark() {
    constexpr int kSize = 40;
    // The pixmap holds physical pixels while the painting below uses logical ones: at a ratio of
    // 1.5 it is 60 pixels wide, yet the circle is still drawn as 40.
    const qreal dpr = devicePixelRatioF();
    QPixmap mark(QSize(kSize, kSize) * dpr);
    mark.setDevicePixelRatio(dpr);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::danger);
    p.drawEllipse(QRectF(0, 0, kSize, kSize));
    p.setBrush(Qt::white);
    // The bar and the dot of an exclamation mark, both centred on x = 20: the bar spans 18 to 22,
    // the dot 17.5 to 22.5.
    p.drawRoundedRect(QRectF(kSize / 2.0 - 2, 9, 4, 15), 2, 2);
    p.drawEllipse(QRectF(kSize / 2.0 - 2.5, 27, 5, 5));
    p.end();
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("confirmWarning"));
    label->setPixmap(mark);
    label->setAlignment(Qt::AlignCenter);
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Taking the body's current index puts the mark between title and body, whether or not a close
    // button has already shifted the column. The cast relies on the constructor having installed a
    // QVBoxLayout.
    column->insertWidget(column->indexOf(m_body), label);
}

QPushButton *ConfirmDialog::addCloseButton() {
    // A second call returns the existing button, so there is never more than one.
    if (m_close)
        return m_close;
    m_close = new QPushButton(QStringLiteral("×"), this);
    m_close->setObjectName(QStringLiteral("confirmClose"));
    // Push buttons in a dialog are auto-default, and this one would otherwise take the default
    // role from Cancel while focused.
    m_close->setAutoDefault(false);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAccessibleName(m_cancel->text());
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(0, m_close, 0, Qt::AlignRight);
    return m_close;
}

void ConfirmDialog::setTexts(const QString &title, const QString &body, const QString &cancel, const QString &action) {
    setWindowTitle(title);
    setAccessibleName(title);
    // Rich text is reduced to its words for the description: "<b>A</b>?" is announced as "A?".
    setAccessibleDescription(m_body->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(body).toPlainText()
                                                                  : body);
    m_title->setText(title);
    m_body->setText(body);
    m_cancel->setText(cancel);
    m_action->setText(action);
    // Keeps the close button's name in step with Cancel, so addCloseButton may be called before or
    // after the texts are set.
    if (m_close)
        m_close->setAccessibleName(cancel);
}

QString ConfirmDialog::title() const {
    return m_title->text();
}

QString ConfirmDialog::body() const {
    return m_body->text();
}

} // namespace kv20
