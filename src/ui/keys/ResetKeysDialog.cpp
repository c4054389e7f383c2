#include "ui/keys/ResetKeysDialog.h"

#include "i18n/LanguageService.h"
#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv20 {

namespace {

// The red round mark with a white exclamation mark.
QPixmap warningMark(qreal dpr) {
    constexpr int kSize = 40;
    QPixmap mark(QSize(kSize, kSize) * dpr);
    mark.setDevicePixelRatio(dpr);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::danger);
    p.drawEllipse(QRectF(0, 0, kSize, kSize));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(kSize / 2.0 - 2, 9, 4, 15), 2, 2);
    p.drawEllipse(QRectF(kSize / 2.0 - 2.5, 27, 5, 5));
    return mark;
}

} // namespace

ResetKeysDialog::ResetKeysDialog(LanguageService *language, QWidget *parent) : QDialog(parent), m_language(language) {
    setObjectName(QStringLiteral("resetKeysDialog"));
    setModal(true);
    // 400 x 300 as drawn; a longer question in another language may make it taller.
    setMinimumSize(400, 300);
    setMaximumWidth(400);
    setStyleSheet(
        theme::sheet(QStringLiteral(
                         "QDialog#resetKeysDialog { background: {{dialogBackground}}; }"
                         "QLabel { color: white; background: transparent; font-size: {{fontPx}}px; }"
                         "QLabel#resetKeysTitle { font-weight: bold; }"
                         "QPushButton#resetKeysClose { color: white; background: transparent; border: none;"
                         " font-size: 20px; min-width: 32px; min-height: 32px; border-radius: 4px; }"
                         "QPushButton#resetKeysClose:hover { background: {{outlineHover}}; }"
                         "QPushButton#resetKeysClose:focus { border: 2px solid white; }"
                         "QPushButton#resetKeysReset, QPushButton#resetKeysCancel { min-width: 80px;"
                         " min-height: 40px; padding: 0 12px; border-radius: 6px; color: white;"
                         " font-size: {{smallFontPx}}px; }"
                         "QPushButton#resetKeysReset { background: %1; border: 1px solid %1; }"
                         "QPushButton#resetKeysReset:hover { background: %2; border-color: %2; }"
                         "QPushButton#resetKeysReset:pressed { background: %3; border-color: %3; }"
                         "QPushButton#resetKeysCancel { background: transparent; border: 1px solid {{outlineBorder}}; }"
                         "QPushButton#resetKeysCancel:hover { background: {{outlineHover}}; }"
                         "QPushButton#resetKeysReset:focus, QPushButton#resetKeysCancel:focus"
                         " { border: 2px solid white; }"))
            .arg(theme::css(theme::danger), theme::css(theme::dangerHover), theme::css(theme::dangerPressed)));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 12, 0);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("resetKeysTitle"));
    m_close = new QPushButton(QStringLiteral("×"), header);
    m_close->setObjectName(QStringLiteral("resetKeysClose"));
    m_close->setAutoDefault(false);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(m_close);
    column->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(16);
    auto *mark = new QLabel(this);
    mark->setPixmap(warningMark(devicePixelRatioF()));
    mark->setAlignment(Qt::AlignCenter);
    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("resetKeysQuestion"));
    m_question->setWordWrap(true);
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setTextFormat(Qt::PlainText);
    body->addStretch(1);
    body->addWidget(mark);
    body->addWidget(m_question);
    body->addStretch(1);
    column->addLayout(body, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_reset = new QPushButton(this);
    m_reset->setObjectName(QStringLiteral("resetKeysReset"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("resetKeysCancel"));
    footer->addStretch(1);
    footer->addWidget(m_reset);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    column->addLayout(footer);

    connect(m_reset, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter right after opening answers the harmless choice.
    m_cancel->setDefault(true);
    m_cancel->setFocus();

    retranslate();
    connect(m_language, &LanguageService::languageChanged, this, &ResetKeysDialog::retranslate);
}

QString ResetKeysDialog::question() const {
    return m_question->text();
}

void ResetKeysDialog::retranslate() {
    const QString title = m_language->t(QStringLiteral("tips"));
    setWindowTitle(title);
    setAccessibleName(title);
    m_title->setText(title);
    m_question->setText(m_language->t(QStringLiteral("restAllDefaultComfirm")));
    setAccessibleDescription(m_question->text());
    m_reset->setText(m_language->t(QStringLiteral("reset")));
    m_cancel->setText(m_language->t(QStringLiteral("cancel")));
    // The close button does what Cancel does, and is told as such.
    m_close->setAccessibleName(m_cancel->text());
}

} // namespace kv20
